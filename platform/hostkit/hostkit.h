/* Control of the host services stand-in (Hostkit), for the demo host and the tests. Not part of
 * the host interface that the lookups library sees (host/host_library.h): the library never
 * includes this header.
 *
 * The stand-in answers the four host services from settings made here:
 *   host_station_number  the station number (1 until set)
 *   host_language_dir    the directory of a language's screen files: the language's own entry
 *                        when one was set, else the common root ("" until set); either may be
 *                        set to null, and then the call returns null
 *   host_sender_id       8 characters ("HOSTKIT " until set), or null when set to null
 *   host_post_message    keeps every report it is given, decoded, in a list, plus the raw bytes
 *                        of the last message block and of the last report it carried
 *
 * Texts given here are copied. A pointer that host_language_dir or host_sender_id returned stays
 * valid until the setting behind it is changed or hostkit_reset runs. Not thread-safe: like the
 * host it stands in for, it serves one caller at a time. */
#ifndef PLATFORM_HOSTKIT_HOSTKIT_H
#define PLATFORM_HOSTKIT_HOSTKIT_H

#include <stdint.h>

#include "host/call.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    HOSTKIT_REPORT_BYTES = 148, /* an ErrorReport */
    HOSTKIT_TEXT_WIDTH = 128,   /* ErrorReport text */
    HOSTKIT_ID_WIDTH = 8,       /* source id, sender id */
};

/* One posted report as the host understood it. */
typedef struct HostkitReport HostkitReport;
struct HostkitReport {
    uint32_t failure_code;                /* ErrorReport bytes 12-15 */
    uint16_t kind;                        /* ErrorReport bytes 0-1 */
    uint16_t report_length;               /* the length that the message block gave */
    int32_t has_report;                   /* 0 when the block's report pointer was null */
    char source_id[HOSTKIT_ID_WIDTH + 1]; /* ErrorReport bytes 2-9, trailing blanks removed */
    char text[HOSTKIT_TEXT_WIDTH + 1];    /* ErrorReport bytes 20-147, trailing blanks removed */
    char sender_id[HOSTKIT_ID_WIDTH + 1]; /* block bytes 4-11 up to the first zero byte */
};

/* Back to the defaults above; empties the report list and forgets the last block. */
PLATFORM_API void HOST_CALL hostkit_reset(void);

PLATFORM_API void HOST_CALL hostkit_set_station_number(uint32_t number);

/* The root for every language that has no entry of its own; null makes those return null. */
PLATFORM_API void HOST_CALL hostkit_set_language_root(const char *dir);
/* The directory of one language (null: that language returns null). */
PLATFORM_API void HOST_CALL hostkit_set_language_dir(int32_t language, const char *dir);
/* Removes every language's own entry; the root stays. */
PLATFORM_API void HOST_CALL hostkit_clear_language_dirs(void);

/* The first 8 characters of id (blank-padded when shorter); null makes host_sender_id return
 * null. */
PLATFORM_API void HOST_CALL hostkit_set_sender_id(const char *id);

/* Posted reports, oldest first. hostkit_report gives null for an index out of range; the record
 * stays valid until hostkit_clear_reports or hostkit_reset. */
PLATFORM_API int32_t HOST_CALL hostkit_report_count(void);
PLATFORM_API const HostkitReport *HOST_CALL hostkit_report(int32_t index);
PLATFORM_API void HOST_CALL hostkit_clear_reports(void);

/* Raw bytes of the last post, exactly as they were when host_post_message ran: the message block
 * (hostkit_last_message_size bytes: 452 on the 32-bit host, 456 on a 64-bit build) and the 148
 * bytes of the report it pointed to (zero when the pointer was null). Null before the first post. */
PLATFORM_API const unsigned char *HOST_CALL hostkit_last_message(void);
PLATFORM_API int32_t HOST_CALL hostkit_last_message_size(void);
PLATFORM_API const unsigned char *HOST_CALL hostkit_last_report_bytes(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
