/* The host's context record and display settings, read in place by byte offset.
 *
 * HostContext, owned by the host. Pointer fields are 32 bits on the host; on a 64-bit build they
 * are pointer-wide at the same offsets (which still do not overlap). Read and written only through
 * the accessors below, which copy bytes and so need no alignment.
 *
 *   offset  field          content
 *   8       settings       DisplaySettings *
 *   16      report_source  pointer to a record whose bytes 18-25 hold the report source id
 *   24      user           pointer to the user record; signed 32-bit language at byte 48
 *   40      active_screen  Screen *: the screen that currently owns the terminal
 *   52      message_text   MessageTextFn: fills a buffer with a numbered message's text
 *
 * DisplaySettings, packed, no pointers, the same on every build:
 *
 *   bytes  field              content
 *   7      error_sound        non-zero = sound the error tone
 *   8-9    error_tone         signed 16-bit tone for sound_tone
 *   28     colour_a           colour attribute
 *   29     colour_border      colour attribute of borders
 *   30     colour_c           colour attribute
 *   31     colour_d           colour attribute (highlight)
 *   97-98  fallback_language  signed 16-bit language number */
#ifndef HOST_HOST_CONTEXT_H
#define HOST_HOST_CONTEXT_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "host/call.h"

typedef struct Screen Screen;

#ifdef __cplusplus
extern "C" {
#endif
/* Fills buffer with the NUL-terminated text of message `index` (host indices start at 0),
 * writing at most `capacity` characters and the terminator. */
typedef void(HOST_CALL *MessageTextFn)(int32_t index, char *buffer, int32_t capacity);
#ifdef __cplusplus
}
#endif

enum {
    HOST_CONTEXT_SETTINGS = 8,
    HOST_CONTEXT_REPORT_SOURCE = 16,
    HOST_CONTEXT_USER = 24,
    HOST_CONTEXT_ACTIVE_SCREEN = 40,
    HOST_CONTEXT_MESSAGE_TEXT = 52,
    HOST_CONTEXT_SIZE = 52 + (int)sizeof(void *), /* 56 on the host */
    HOST_USER_LANGUAGE = 48,                      /* signed 32-bit within the user record */
    HOST_REPORT_SOURCE_ID = 18,                   /* 8 characters within the report source */
    HOST_USER_SIZE = 52,
    HOST_REPORT_SOURCE_SIZE = 26,
};

typedef struct HostContext HostContext;
struct HostContext {
    unsigned char bytes[HOST_CONTEXT_SIZE]; /* the host's record; see the offsets above */
};

typedef struct DisplaySettings DisplaySettings;
#pragma pack(push, 1)
struct DisplaySettings {
    uint8_t host_0[7];         /* bytes 0-6: the host's own */
    uint8_t error_sound;       /* byte 7: non-zero = on */
    int16_t error_tone;        /* bytes 8-9 */
    uint8_t host_10[18];       /* bytes 10-27: the host's own */
    uint8_t colour_a;          /* byte 28 */
    uint8_t colour_border;     /* byte 29 */
    uint8_t colour_c;          /* byte 30 */
    uint8_t colour_d;          /* byte 31 */
    uint8_t host_32[65];       /* bytes 32-96: the host's own */
    int16_t fallback_language; /* bytes 97-98 */
    uint8_t host_99;           /* byte 99: the host's own */
};
#pragma pack(pop)

static_assert(offsetof(DisplaySettings, error_sound) == 7, "error_sound at byte 7");
static_assert(offsetof(DisplaySettings, error_tone) == 8, "error_tone at bytes 8-9");
static_assert(offsetof(DisplaySettings, colour_a) == 28, "colours at bytes 28-31");
static_assert(offsetof(DisplaySettings, colour_d) == 31, "colours at bytes 28-31");
static_assert(offsetof(DisplaySettings, fallback_language) == 97, "fallback at bytes 97-98");
#if defined(__i386__) || defined(_M_IX86)
static_assert(HOST_CONTEXT_SIZE == 56, "HostContext pointer fields are 32 bits on the host");
#endif

/* The library reads the record through these accessors (C++ only; a host written in C fills the
 * record by the offsets above). */
#ifdef __cplusplus
template <typename T> inline T host_context_get(const HostContext *context, int offset)
{
    T value;
    memcpy(&value, context->bytes + offset, sizeof value);
    return value;
}

template <typename T> inline void host_context_put(HostContext *context, int offset, T value)
{
    memcpy(context->bytes + offset, &value, sizeof value);
}

inline DisplaySettings *host_context_settings(const HostContext *context)
{
    return host_context_get<DisplaySettings *>(context, HOST_CONTEXT_SETTINGS);
}

inline const unsigned char *host_context_report_source(const HostContext *context)
{
    return host_context_get<const unsigned char *>(context, HOST_CONTEXT_REPORT_SOURCE);
}

/* The 8-character report source id: bytes 18-25 of the report source record. */
inline const char *host_context_report_source_id(const HostContext *context)
{
    return (const char *)host_context_report_source(context) + HOST_REPORT_SOURCE_ID;
}

inline const unsigned char *host_context_user(const HostContext *context)
{
    return host_context_get<const unsigned char *>(context, HOST_CONTEXT_USER);
}

inline int32_t host_context_user_language(const HostContext *context)
{
    int32_t language;
    memcpy(&language, host_context_user(context) + HOST_USER_LANGUAGE, sizeof language);
    return language;
}

inline Screen *host_context_active_screen(const HostContext *context)
{
    return host_context_get<Screen *>(context, HOST_CONTEXT_ACTIVE_SCREEN);
}

inline void host_context_set_active_screen(HostContext *context, Screen *screen)
{
    host_context_put<Screen *>(context, HOST_CONTEXT_ACTIVE_SCREEN, screen);
}

inline MessageTextFn host_context_message_text(const HostContext *context)
{
    return host_context_get<MessageTextFn>(context, HOST_CONTEXT_MESSAGE_TEXT);
}

#endif /* __cplusplus */

#endif
