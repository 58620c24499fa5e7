/* The memory backend (backend.h): records and settings kept in memory, each part optionally
 * backed by a plain file. The Windows DLLs are built on it (Dirvault.dll on the record part,
 * Keyshelf.dll on the settings part, each with its own data); on Linux it is a third backend
 * beside SQLite and PostgreSQL (store_open_memory in store.h), so the one store test suite runs
 * on it too.
 *
 * A null path, "" or ":memory:" gives an empty part that lives in memory only. Any other path
 * names a plain file: it is read when it exists (a missing file is an empty store) and rewritten
 * in full at the commit of every change, through a temporary file beside it that replaces it
 * only once it is complete, so a failed save leaves the previous file whole. A change whose save
 * fails is undone and its call returns STORE_DATABASE: nothing is reported as stored that is
 * not in the file. A file that cannot be read, or is not in the format below, is left alone and
 * the part is not opened (STORE_BAD_FILE).
 *
 * File format, one item a line, every byte string written as two lower-case hexadecimal digits a
 * byte (so records carry every byte unchanged and texts may hold any character), an empty one
 * as "-":
 *
 *   DIRVAULT 1                     first line of a record store file
 *   area <84 bytes>                one AreaRecord
 *   doctor <373 bytes>             one DoctorRecord
 *   location <40 bytes>            one LocationRecord
 *   doctor-departed <8> <60>       a doctor code deleted or re-keyed away and its sort names
 *   location-departed <8> <30>     then, so that a page anchored on it keeps its place
 *
 *   KEYSHELF 1                     first line of a settings store file
 *   setting <key bytes> <value bytes>
 *
 * Not thread-safe: it serves one caller at a time. Internal to the store. */
#ifndef PLATFORM_STORE_MEMORY_MEMORY_BACKEND_H
#define PLATFORM_STORE_MEMORY_MEMORY_BACKEND_H

#include <stdint.h>

#include <string>

#include "platform/store/backend.h"

/* Opens the record part (closing it first when open). Null on failure, with *status
 * (STORE_BAD_FILE or STORE_NO_MEMORY) and the reason. */
const StoreRecordOps *memory_records_open(const char *path, int32_t *status, std::string *reason);
void memory_records_close(void); /* forgets every record; the file, if any, keeps them */

/* The same for the settings part. */
const StoreSettingOps *memory_settings_open(const char *path, int32_t *status, std::string *reason);
void memory_settings_close(void);
/* Removes one setting: 0, STORE_NOT_OPEN, STORE_NOT_FOUND or STORE_DATABASE (the reason in
 * *reason); may throw std::bad_alloc. */
int32_t memory_settings_remove(const char *key, std::string *reason);

#endif
