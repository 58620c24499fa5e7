/* The failure report and the message block that carries it to the host (host_post_message).
 * This is the one place that documents how the block differs on a 64-bit build.
 *
 * ErrorReport, 148 bytes, packed, integers little-endian, texts blank-padded, no terminator:
 *
 *   bytes   field         content
 *   0-1     kind          always 5
 *   2-9     source_id     report source id, normalised to width 8
 *   10-11   (none)        never written: zero
 *   12-15   failure_code  unsigned 32-bit, bit 31 set
 *   16-19   (none)        four blanks
 *   20-147  text          failure text, normalised to width 128, or 128 blanks
 *
 * HostMessage, 452 bytes on the 32-bit host, all zero except:
 *
 *   bytes   field          content
 *   4-11    sender_id      first 8 characters of host_sender_id(); zero when it is null
 *   12-13   (none)         0
 *   16-19   report         address of the ErrorReport
 *   20-21   report_length  148
 *   44-45   (none)         0xFFFF
 *
 * On a 64-bit build the report pointer is pointer-wide (bytes 16-23), and every field after it
 * moves by the 4 extra bytes: report_length at 24-25, 0xFFFF at 48-49, 456 bytes in all. The
 * HOST_MESSAGE_* offsets below are those of the build. */
#ifndef HOST_HOST_MESSAGE_H
#define HOST_HOST_MESSAGE_H

#include <stddef.h>
#include <stdint.h>

#include "host/call.h"

typedef struct ErrorReport ErrorReport;
#pragma pack(push, 1)
struct ErrorReport {
    uint16_t kind;         /* bytes 0-1: always 5 */
    char source_id[8];     /* bytes 2-9 */
    uint8_t unused_10[2];  /* bytes 10-11: never written */
    uint32_t failure_code; /* bytes 12-15 */
    char blanks_16[4];     /* bytes 16-19: four blanks */
    char text[128];        /* bytes 20-147 */
};
#pragma pack(pop)

static_assert(sizeof(ErrorReport) == 148, "ErrorReport is 148 bytes");
static_assert(offsetof(ErrorReport, text) == 20, "text at byte 20");

enum {
    HOST_MESSAGE_WIDEN = (int)sizeof(void *) - 4, /* 0 on the host, 4 on a 64-bit build */
    HOST_MESSAGE_SENDER_ID = 4,
    HOST_MESSAGE_REPORT = 16,
    HOST_MESSAGE_REPORT_LENGTH = 20 + HOST_MESSAGE_WIDEN,
    HOST_MESSAGE_MARK = 44 + HOST_MESSAGE_WIDEN, /* holds 0xFFFF */
    HOST_MESSAGE_SIZE = 452 + HOST_MESSAGE_WIDEN,
    ERROR_REPORT_SIZE = 148,
    ERROR_REPORT_KIND = 5,
};

#if defined(__i386__) || defined(_M_IX86)
static_assert(HOST_MESSAGE_SIZE == 452 && HOST_MESSAGE_REPORT_LENGTH == 20,
              "HostMessage layout of the 32-bit host");
#endif

#endif
