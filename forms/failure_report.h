/* The two ways in which the forms tell of trouble.
 *
 * What the host must learn of (a screen file that does not open, a screen missing from it, a
 * record the store refuses) goes to the host as a failure report: report_failure fills the one
 * ErrorReport of the library (layout: host/host_message.h) and post_report hands it to
 * host_post_message inside a message block built for that one post.
 *
 * What the user must see (a blank code, a code that exists, a refused store write) is a numbered
 * host message on the form's prompt line, with the error tone when the host's settings ask for
 * it: show_message.
 *
 * Only the forms use these; the lookups show no messages and post no reports. */
#ifndef FORMS_FAILURE_REPORT_H
#define FORMS_FAILURE_REPORT_H

#include <stdint.h>

#include "host/host_context.h"
#include "host/host_message.h"
#include "host/screen_library.h"

/* Failure codes of a report. Every code has bit 31 set. */
const uint32_t ERR_FAILURE_BIT = 0x80000000u;
const uint32_t ERR_SCREEN_FILE = 0x80007530u; /* the screen file opens for neither language */
const uint32_t ERR_SCREEN_LOAD = 0x80007531u; /* the opened file has no screen of that name */
const uint32_t ERR_STORE_BASE = 70000u;       /* a refused store write: status + base, bit 31 */

/* Host message numbers shown on the prompt line; the texts belong to the host. */
enum {
    MSG_STORE_FAILED = 6, /* the record store refused the new record */
    MSG_CODE_BLANK = 8,   /* the code field is blank */
    MSG_CODE_EXISTS = 9,  /* a record with that code exists already */
};

/* The one failure report, from load to unload; all zero at load. Every report rewrites all of
 * it but bytes 10-11, which stay zero; the host keeps its address and so always sees the last
 * report. */
extern ErrorReport error_report;

/* The context of the form that is running, or of the last one: set by run_new_record_form at the
 * start of every form call and left in place afterwards. show_message reads it, since the screen
 * library calls a form's key handler with the screen and the key alone. */
extern HostContext *form_context;

/* The failure code of a store write refused with status: status + ERR_STORE_BASE as a 32-bit
 * value, with bit 31 set (status 5 gives 0x80011175, status -1 gives 0x8001116F). */
uint32_t store_failure_code(int32_t status);

/* Fills error_report and posts it.
 *   source_id  8 characters, not terminated: the context's report source id
 *   text       NUL-terminated, or null for none. The report keeps its last 128 characters
 *              without their leading blanks, blank-padded; null gives 128 blanks. Nothing past
 *              the terminator is read. */
void report_failure(const char *source_id, uint32_t failure_code, const char *text);

/* Posts error_report as it stands, in a message block built on the stack for this one call. */
void post_report(void);

/* Shows host message `number` (0: an empty text, clearing the prompt line) on the screen's prompt
 * line, and sounds the error tone when form_context's settings have error_sound on. */
void show_message(int32_t number, Screen *screen);

#endif
