/* The memory backend (backend.h): records and settings kept in memory, each part optionally
 * backed by a plain file. The Windows DLLs are built on it (Dirvault.dll on the record part,
 * Keyshelf.dll on the settings part, each with its own data, opened through admin.h); on Linux
 * it is a third backend beside SQLite and PostgreSQL (store.h store_open_memory), so the one
 * store test suite runs on it too.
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

/* The record part: opened (closing it first when open) from path, or null on failure with
 * *status (STORE_BAD_FILE or STORE_NO_MEMORY) and the reason; closed, it forgets every record
 * (the file, if any, keeps them). The same for the settings part. */
const StoreRecordOps *memory_records_open(const char *path, int32_t *status, std::string *reason);
void memory_records_close(void);
const StoreSettingOps *memory_settings_open(const char *path, int32_t *status, std::string *reason);
void memory_settings_close(void);

/* The parts a memory store keeps, as memory_open opens them: each one's open and close, null for
 * a part it does not keep. Each Windows DLL links one part alone, so the parts are reached
 * through these. */
struct MemoryParts {
    /* memory_records_open, or null: the store keeps no records */
    const StoreRecordOps *(*open_records)(const char *path, int32_t *status, std::string *reason);
    void (*close_records)(void); /* memory_records_close */
    /* memory_settings_open, or null: the store keeps no settings */
    const StoreSettingOps *(*open_settings)(const char *path, int32_t *status, std::string *reason);
    void (*close_settings)(void); /* memory_settings_close */
};

/* Closes any store, opens the parts from their files and attaches the memory backend on them
 * (memory_store.cpp: the backend's one StoreBackend); closing the store closes them. 0, or the
 * part's status with "cannot open the memory store: <reason>" as the error text, nothing open.
 * store.h store_open_memory, admin.h store_open_memory_records and _settings. */
int32_t memory_open(const MemoryParts &parts, const char *records_file, const char *settings_file);

#endif
