/* Control of the Windows store stand-in: the record store (Dirvault.dll) and the settings store
 * (Keyshelf.dll) kept in memory, each optionally backed by a plain file. Not part of the host
 * interface that the lookups library sees (host/host_library.h): the test host and any other
 * program that plays the host call these by name; the library never includes this header.
 *
 * Each DLL keeps its own data. Until it is opened every store operation fails with
 * STORE_NOT_OPEN and the list calls leave a blank page, as the SQLite stand-in does on Linux.
 *
 * Opening with a null path, "" or ":memory:" gives an empty store that lives in memory only.
 * Any other path names a plain file: it is read when it exists (a missing file is an empty store)
 * and rewritten in full after every change, through a temporary file beside it that replaces it
 * only once it is complete, so a failed save leaves the previous file whole. A change whose save
 * fails is undone and its call returns STORE_SAVE_FAILED: nothing is reported as stored that is
 * not in the file. A file that cannot be read, or is not in the format below, is left alone and
 * the store stays closed.
 *
 * File format, one item a line, every byte string written as two lower-case hexadecimal digits a
 * byte (so records carry every byte unchanged and texts may hold any character), an empty one
 * as "-":
 *
 *   DIRVAULT 1                     first line of a record store file
 *   area <84 bytes>                one AreaRecord
 *   doctor <373 bytes>             one DoctorRecord
 *   location <40 bytes>            one LocationRecord
 *   doctor-departed <8> <60>       a doctor code re-keyed away and its sort names then, so that
 *   location-departed <8> <30>     a page anchored on it keeps its place in the name order
 *
 *   KEYSHELF 1                     first line of a settings store file
 *   setting <key bytes> <value bytes>
 *
 * Status values, the same as those of the SQLite stand-in where they mean the same (every call
 * that returns one gives 0 for success):
 *
 *   STORE_NOT_OPEN       1  no store is open
 *   STORE_BAD_ARGUMENT   2  a null pointer, a direction outside 0-3, a count below 1, an order
 *                           other than 0 or 1
 *   STORE_NOT_FOUND      3  no record or setting with that key
 *   STORE_EXISTS         4  adding, or re-keying to, a key that another record holds
 *   STORE_BLANK_KEY      5  the record's key is blank
 *   STORE_SAVE_FAILED    7  the file could not be written; nothing was changed
 *   STORE_NO_MEMORY      8  out of memory; nothing was changed
 *   STORE_BAD_FILE       9  vault_open / shelf_open: the file cannot be read or is malformed
 *
 * Not thread-safe: like the host libraries it stands in for, it serves one caller at a time. */
#ifndef WINDOWS_STORE_MEMORY_STORE_H
#define WINDOWS_STORE_MEMORY_STORE_H

#include <stdint.h>

#include "host/call.h"

extern "C" {

enum {
    STORE_NOT_OPEN = 1,
    STORE_BAD_ARGUMENT = 2,
    STORE_NOT_FOUND = 3,
    STORE_EXISTS = 4,
    STORE_BLANK_KEY = 5,
    STORE_SAVE_FAILED = 7,
    STORE_NO_MEMORY = 8,
    STORE_BAD_FILE = 9,
};

/* Record store (Dirvault.dll). */

/* Opens the record store (see above), closing any store opened before. 0, or STORE_BAD_FILE /
 * STORE_NO_MEMORY with a message in vault_last_error(); after a failure the store is closed. */
int32_t HOST_CALL vault_open(const char *path);
void HOST_CALL vault_close(void); /* forgets every record; the file, if any, keeps them */
const char *HOST_CALL vault_last_error(void);

/* Seeding: adds one whole record (84, 373 or 40 bytes), kept byte for byte. Areas have no write
 * operation in the host interface, so this is the only way to add one. 0, or STORE_NOT_OPEN,
 * STORE_BAD_ARGUMENT, STORE_EXISTS, STORE_BLANK_KEY, STORE_SAVE_FAILED, STORE_NO_MEMORY. */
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
 * STORE_SAVE_FAILED. */
int32_t HOST_CALL shelf_remove(const char *key);

} /* extern "C" */

#endif
