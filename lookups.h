/* The five exports of the lookups library, as a host calls them. Windows ordinals: 1
 * lookup_doctors, 2 CreateNewDoctor, 3 lookup_locations, 4 CreateNewLocation, 5 lookup_areas
 * (lookups.def). Every export runs to completion on the caller's thread, releases what it
 * allocated and closes every screen it opened; calls must not overlap.
 *
 * Each returns a one-byte boolean: 1 when an entry was chosen or created, and only then is `out`
 * written (AreaRecord 84, DoctorEntry 130, DoctorRecord 373, LocationRecord 40 bytes; see
 * lookup/records.h). The library's version is LOOKUPS_VERSION ("MAJOR.MINOR.PATCH") and LOOKUPS_VERSION_MAJOR,
 * _MINOR and _PATCH (lookups_version.h). C and C++. */
#ifndef LOOKUPS_H
#define LOOKUPS_H

#include <stdint.h>

#include "host/call.h"
#include "host/host_context.h"
#include "lookups_version.h"

/* start_mode 0 opens on the workstation's remembered entry, any other value on the first page. */
LOOKUP_API uint8_t HOST_CALL lookup_doctors(HostContext *context, int32_t start_mode,
                                            int32_t ignored, void *out);
LOOKUP_API uint8_t HOST_CALL lookup_locations(HostContext *context, int32_t start_mode,
                                              int32_t ignored, void *out);
LOOKUP_API uint8_t HOST_CALL lookup_areas(HostContext *context, int32_t start_mode, int32_t ignored,
                                          void *out);

LOOKUP_API uint8_t HOST_CALL CreateNewDoctor(void *out, HostContext *context);
LOOKUP_API uint8_t HOST_CALL CreateNewLocation(void *out, HostContext *context);

/* The same signatures as pointer types, for a host that binds by name or ordinal. */
typedef uint8_t(HOST_CALL *LookupFn)(HostContext *context, int32_t start_mode, int32_t ignored,
                                     void *out);
typedef uint8_t(HOST_CALL *CreateFn)(void *out, HostContext *context);

#endif
