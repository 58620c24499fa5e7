/* Opening the record and settings store stand-in. Not part of the host interface that the lookups
 * library sees (host/host_library.h): the demo host and the tests call these to say which database
 * file holds the records and settings before any store operation runs.
 *
 * The record store (dirvault) and the settings store (keyshelf) live in one SQLite database. */
#ifndef PLATFORM_STORE_STORE_H
#define PLATFORM_STORE_STORE_H

#include <stdint.h>

#include "host/call.h"

extern "C" {

/* Opens (creating when missing) the database at path; ":memory:" gives a private in-memory
 * database. Closes any database opened before. Returns 0 on success, else non-zero with a message
 * in store_last_error(). Until a database is open every store operation fails with a non-zero
 * status (and the list calls leave an empty page).
 *
 * A store of the current version opens without writing to it, also while another process holds
 * a write transaction. A store that the user may only read (its file or its directory) opens for
 * reading: lists, reads and settings work and every write returns STORE_READ_ONLY. A store made
 * by an earlier version is upgraded on open; when it cannot be (it may only be read, or another
 * process holds the write lock past the busy timeout) it opens for reading as it is. A new store
 * cannot be made where the user may only read. Details in connection.cpp and schema.cpp. */
int32_t HOST_CALL store_open(const char *path);

/* Opens the memory store (the Windows DLLs' backend, memory/memory_backend.h) instead: records
 * and settings in memory, each kept in a plain file when its name is given (null: memory only).
 * Returns 0, or STORE_BAD_FILE / STORE_NO_MEMORY with a message in store_last_error(). */
int32_t HOST_CALL store_open_memory(const char *records_file, const char *settings_file);
void HOST_CALL store_close(void);
const char *HOST_CALL store_last_error(void);

} /* extern "C" */

#endif
