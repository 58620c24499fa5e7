/* The host's libraries as the lookups library sees them: the record store (Dirvault.dll), the
 * settings store (Keyshelf.dll) and the host services (Hostkit.dll). Windows ordinals are given
 * with each declaration; the .def files beside this header map the names to them.
 *
 * Keys and codes are fixed-width, blank-padded fields: area names 20 characters, codes 8; the
 * store takes exactly that many characters, whatever follows them. Record arguments are byte
 * buffers in the layouts of lookup/records.h (AreaRecord 84, DoctorEntry 130, DoctorRecord 373,
 * LocationRecord 40 bytes); the message block is that of host/host_message.h.
 *
 * A list call fills a page of `count` consecutive entries in the direction it is given
 * (PAGE_FIRST ... below); unused slots get a blank key. Store and settings calls return 0 for
 * success. */
#ifndef HOST_HOST_LIBRARY_H
#define HOST_HOST_LIBRARY_H

#include <stdint.h>

#include "host/call.h"

/* Page directions of the list calls. */
enum {
    PAGE_FIRST = 0,  /* the store's first entries; the anchor is not read */
    PAGE_LAST = 1,   /* the store's last entries, in order, its last entry last; no anchor */
    PAGE_AFTER = 2,  /* the entries after the anchor, the one right after it first */
    PAGE_BEFORE = 3, /* the entries before the anchor, in order, the one right before it last */
};

#ifdef __cplusplus
extern "C" {
#endif

/* Record store (Dirvault). */
PLATFORM_API int32_t HOST_CALL area_list(int32_t direction, const char *anchor, void *page,
                                         int32_t count); /* 14 */
PLATFORM_API int32_t HOST_CALL doctor_list(int32_t one, int32_t zero, int32_t direction,
                                           const char *anchor, int32_t order, void *page,
                                           int32_t count); /* 5 */
PLATFORM_API int32_t HOST_CALL location_list(int32_t one, int32_t zero, int32_t direction,
                                             const char *anchor, int32_t order, void *page,
                                             int32_t count); /* 9 */
PLATFORM_API int32_t HOST_CALL area_read(const char *name,
                                         void *out); /* 11: 0 = found and copied */
PLATFORM_API int32_t HOST_CALL doctor_read(const char *code, void *out);   /* 1 */
PLATFORM_API int32_t HOST_CALL location_read(const char *code, void *out); /* 6 */
/* An all-blank previous code adds a record; 0 = stored, anything else is the store's status. */
PLATFORM_API int32_t HOST_CALL doctor_write(const char *previous_code, const void *record); /* 3 */
PLATFORM_API int32_t HOST_CALL location_write(const char *previous_code,
                                              const void *record); /* 7 */

/* Settings store (Keyshelf). */
PLATFORM_API int32_t HOST_CALL setting_get(const char *key,
                                           char *value /* 100 bytes */);        /* 2: 0 = found */
PLATFORM_API int32_t HOST_CALL setting_put(const char *key, const char *value); /* 3 */

/* Host services (Hostkit). */
PLATFORM_API uint32_t HOST_CALL host_station_number(void); /* 17 */
PLATFORM_API const char *HOST_CALL
host_language_dir(int32_t language);                     /* 12: ends in a separator */
PLATFORM_API const char *HOST_CALL host_sender_id(void); /* 7: 8 characters, or null */
PLATFORM_API int32_t HOST_CALL host_post_message(const void *message); /* 10: a HostMessage */

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
