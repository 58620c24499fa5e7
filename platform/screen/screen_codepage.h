/* The code page of the screen library stand-in. Not part of the real screen library's
 * interface: the demo host and tests call this; the lookups library never includes this header.
 *
 * Every text the screen library holds (labels, titles, prompts, field texts) is bytes in the
 * host's code page, as the records are. The code page decides what a byte from 0x80 up shows in
 * both backends (display_glyph.h), which bytes a text field takes from the keyboard (those with
 * a printable character), and which byte a character typed on the terminal becomes. It is 850
 * until the host sets another; in a build without code page conversion (the Windows DLL) it is
 * ASCII alone, as it always was there: bytes from 0x80 up show as '?' and are not typed. */
#ifndef PLATFORM_SCREEN_SCREEN_CODEPAGE_H
#define PLATFORM_SCREEN_SCREEN_CODEPAGE_H

#include <stdint.h>

#include "host/call.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SCREEN_CODEPAGE_OK = 0,
    SCREEN_CODEPAGE_REFUSED =
        1, /* not one of 437, 850, 858, 1252, or no conversion in this build */
};

/* Makes `number` the code page. Returns SCREEN_CODEPAGE_OK, or SCREEN_CODEPAGE_REFUSED with the
 * reason in why (NUL-terminated, cut to capacity bytes; nothing is written when why is null or
 * capacity below 1) and the code page as it was. */
PLATFORM_API int32_t HOST_CALL screen_set_codepage(int32_t number, char *why, int32_t capacity);

/* The code page in use: 437, 850, 858, 1252, or 0 for ASCII alone. */
PLATFORM_API int32_t HOST_CALL screen_get_codepage(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
