/* The new-doctor form: its key handler and save procedure, and its registry (doctor_registry,
 * form_runner.h), defined beside them, through which the screen library reaches the key handler
 * and which the form hands to run_new_record_form. The export CreateNewDoctor is in lookups.h.
 *
 * Fields of the screen "NewDoctorPopup" and where each goes in the DoctorRecord:
 *
 *   field  record field   bytes    width  treatment
 *   0      code           0-7      8      normalised; must not be blank, must not exist
 *   1      name_part_1    30-59    30     normalised
 *   2      name_part_2    60-89    30     normalised
 *   3      name_part_3    90-119   30     normalised
 *   4      name_part_4    120-129  10     normalised
 *   5      name_part_5    130-149  20     normalised
 *   6      detail_6       10-29    20     normalised
 *   7      detail_7       150-209  60     normalised
 *   8      detail_8       210-269  60     normalised
 *   9      detail_9       270-309  40     normalised
 *   10     detail_10      310-311  2      normalised
 *   11     detail_11      312-321  10     letters and digits of its first 10 characters
 *   12     detail_12      353-372  20     normalised
 *   13     save field                     Enter here saves
 *   14     cancel field                   Enter here ends the form with 0
 *
 * A created record also has flags 1, marker (byte 332) the value 1 and blank_20 (333-352)
 * blank; bytes 322-331 keep what the caller's buffer held, or what the existence test put there. */
#ifndef FORMS_NEW_DOCTOR_FORM_H
#define FORMS_NEW_DOCTOR_FORM_H

#include <stdint.h>

#include "host/call.h"
#include "host/screen_library.h"

/* Key handler, registered as "newdoc_special": 1 when the key was consumed. */
extern "C" uint8_t HOST_CALL newdoc_special(Screen *screen, int32_t key);

/* Validates the code, builds the record in the caller's buffer, has the store add it and
 * remembers it as the workstation's current doctor. 1 when stored and remembered; 0 when the
 * code is blank (message 8), exists (message 9) or the store refused it (a failure report, then
 * message 6). */
int save_new_doctor(Screen *screen);

#endif
