/* The new-location form: its key handler and save procedure, and its registry (location_registry,
 * form_runner.h), defined beside them, through which the screen library reaches the key handler
 * and which the form hands to run_new_record_form. The export CreateNewLocation is in lookups.h.
 *
 * Fields of the screen "newloc_screen":
 *   0  location code  normalised to 8 characters: the record's code; must not be blank and must
 *                     not exist in the store
 *   1  location name  normalised to 30 characters: the record's name
 *   2  save field     Enter here saves
 *   3  cancel field   Enter here ends the form with 0 */
#ifndef FORMS_NEW_LOCATION_FORM_H
#define FORMS_NEW_LOCATION_FORM_H

#include <stdint.h>

#include "host/call.h"
#include "host/screen_library.h"

/* Key handler, registered as "newloc_special": 1 when the key was consumed. */
extern "C" uint8_t HOST_CALL newloc_special(Screen *screen, int32_t key);

/* Validates the code, builds the record in the caller's buffer, has the store add it and
 * remembers it as the workstation's current location. 1 when stored and remembered; 0 when the
 * code is blank (message 8), exists (message 9) or the store refused it (a failure report, then
 * message 6). */
int save_new_location(Screen *screen);

#endif
