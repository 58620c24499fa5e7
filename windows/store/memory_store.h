/* Control of the Windows store stand-in: the record store (Dirvault.dll) and the settings store
 * (Keyshelf.dll) kept in memory, each optionally backed by a plain file. Not part of the host
 * interface that the lookups library sees (host/host_library.h): the test host and any other
 * program that plays the host call these by name; the library never includes this header.
 *
 * Each DLL keeps its own data. Until it is opened every store operation fails with
 * STORE_NOT_OPEN and the list calls leave a blank page, as the SQLite stand-in does on Linux.
 *
 * The data and the file format are those of the memory backend
 * (platform/store/memory/memory_backend.h), under the store's shared layer: the pages, orders
 * and write rules are those of the SQLite and PostgreSQL stand-ins on Linux. Opening with a null
 * path, "" or ":memory:" gives an empty store that lives in memory only; any other path names a
 * plain file, read when it exists and rewritten after every change.
 *
 * Status values are the store's own (platform/store/status.h), the same on every backend; those
 * that these DLLs give:
 *
 *   STORE_NOT_OPEN       1  no store is open
 *   STORE_BAD_ARGUMENT   2  a null pointer, a direction outside 0-3, a count below 1, an order
 *                           other than 0 or 1
 *   STORE_NOT_FOUND      3  no record or setting with that key
 *   STORE_EXISTS         4  adding, or re-keying to, a key that another record holds
 *   STORE_BLANK_KEY      5  the record's key is blank
 *   STORE_DATABASE       7  the file could not be written; nothing was changed
 *   STORE_NO_MEMORY      8  out of memory; nothing was changed
 *   STORE_BAD_FILE       9  vault_open / shelf_open: the file cannot be read or is malformed
 *
 * Not thread-safe: like the host libraries it stands in for, it serves one caller at a time. */
#ifndef WINDOWS_STORE_MEMORY_STORE_H
#define WINDOWS_STORE_MEMORY_STORE_H

#include <stdint.h>

#include "host/call.h"
#include "platform/store/status.h"

extern "C" {

/* Record store (Dirvault.dll). */

/* Opens the record store (see above), closing any store opened before. 0, or STORE_BAD_FILE /
 * STORE_NO_MEMORY with a message in vault_last_error(); after a failure the store is closed. */
int32_t HOST_CALL vault_open(const char *path);
void HOST_CALL vault_close(void); /* forgets every record; the file, if any, keeps them */
const char *HOST_CALL vault_last_error(void);

/* Seeding: adds one whole record (84, 373 or 40 bytes), kept byte for byte. Areas have no write
 * operation in the host interface, so this is the only way to add one. 0, or STORE_NOT_OPEN,
 * STORE_BAD_ARGUMENT, STORE_EXISTS, STORE_BLANK_KEY, STORE_DATABASE, STORE_NO_MEMORY. */
int32_t HOST_CALL vault_add_area(const void *record);
int32_t HOST_CALL vault_add_doctor(const void *record);
int32_t HOST_CALL vault_add_location(const void *record);

/* Makes the next doctor_write or location_write return `status` (when not 0) without storing
 * anything. 0 cancels a pending failure. */
void HOST_CALL vault_fail_next_write(int32_t status);

/* Number of area_list, doctor_list and location_list calls since the store was opened. */
int32_t HOST_CALL vault_list_calls(void);

/* Settings store (Keyshelf.dll). */

/* As vault_open, for the settings. */
int32_t HOST_CALL shelf_open(const char *path);
void HOST_CALL shelf_close(void);
const char *HOST_CALL shelf_last_error(void);
/* Removes one setting: 0, STORE_NOT_OPEN, STORE_BAD_ARGUMENT, STORE_NOT_FOUND,
 * STORE_DATABASE. */
int32_t HOST_CALL shelf_remove(const char *key);

} /* extern "C" */

#endif
