/* The records that the demo host owns and hands to every export: the HostContext, the
 * DisplaySettings it points to, the user record with the user's language and the report source
 * record with the report source id, and the host's message texts.
 *
 * HostContext as the demo fills it (layout: host/host_context.h):
 *   8   settings       -> DemoHost::settings
 *   16  report_source  -> DemoHost::report_source, id "DEMOSRC " at bytes 18-25
 *   24  user           -> DemoHost::user, language (signed 32-bit) at byte 48
 *   40  active_screen  the demo's menu screen while an export runs from it, else null
 *   52  message_text   demo_message_text
 *
 * DisplaySettings: error sound on with tone DEMO_ERROR_TONE, the DEMO_COLOUR_* attributes, the
 * fallback language at bytes 97-98; every other byte zero.
 *
 * Message texts. The host's messages 6, 8 and 9 (indices 5, 7 and 8) are the ones the forms show;
 * the demo has them in English (language 1) and German (language 2). A language without texts
 * of its own uses the fallback language's, and failing that English; an index without a text
 * gives "Message N" (N = index + 1) in the chosen language. */
#ifndef DEMO_HOST_RECORDS_H
#define DEMO_HOST_RECORDS_H

#include <stdint.h>

#include "host/host_context.h"

enum {
    DEMO_ERROR_TONE = 880,
    DEMO_COLOUR_A = 0x30,      /* black on cyan: list windows and rows, form fields */
    DEMO_COLOUR_BORDER = 0x1E, /* yellow on blue: borders, titles, prompts */
    DEMO_COLOUR_C = 0x17,      /* white on blue: form windows, the menu and the results */
    DEMO_COLOUR_D = 0x70,      /* black on white: the cursor row or field */
};

extern const char demo_report_source_id[9]; /* 8 characters and a terminator */

struct DemoHost {
    HostContext context;                                  /* handed to every export */
    DisplaySettings settings;                             /* context offset 8 */
    unsigned char report_source[HOST_REPORT_SOURCE_SIZE]; /* context offset 16 */
    unsigned char user[HOST_USER_SIZE];                   /* context offset 24 */
};

/* Fills every record and links them into the context; also sets the languages that
 * demo_message_text and the demo's own texts (demo_texts.h) answer in. */
void host_records_init(DemoHost *host, int32_t language, int16_t fallback_language);

/* The host's message_text function: the NUL-terminated text of message `index` (from 0) in the
 * user's language, cut to fit `capacity` bytes including the terminator. Nothing is written when
 * buffer is null or capacity is below 1. */
void HOST_CALL demo_message_text(int32_t index, char *buffer, int32_t capacity);

/* The text demo_message_text gives for a language and index, before it is cut. */
const char *host_message_text(int32_t language, int32_t fallback_language, int32_t index,
                              char *scratch, int scratch_size);

#endif
