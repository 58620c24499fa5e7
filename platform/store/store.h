/* Opening the record and settings store stand-in. Not part of the host interface that the lookups
 * library sees (host/host_library.h): the demo host, dirtool and the tests call these to say
 * which store holds the records and settings before any store operation runs.
 *
 * The record store (dirvault) and the settings store (keyshelf) live in one store: a SQLite
 * database file (the default, one workstation) or a PostgreSQL database that several
 * workstations share, chosen by what store_open is given (store_target_is_server). */
#ifndef PLATFORM_STORE_STORE_H
#define PLATFORM_STORE_STORE_H

#include <stdint.h>

#include "host/call.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens (creating when missing) the store at path: a SQLite database file (":memory:" gives a
 * private in-memory one), or the PostgreSQL database of a connection string, where the store's
 * tables are created when missing. Blanks before and after path are not part of it. A path that
 * looks like a connection string but is none (store_target_is_server says which) is refused
 * with STORE_BAD_ARGUMENT and never made into a file. Closes any store opened before. Returns 0
 * on success, else non-zero with a message in store_last_error(). Until a database is open
 * every store operation fails with a non-zero status (and the list calls leave an empty page).
 *
 * A store of the current version opens without writing to it, also while another process holds
 * a write transaction. A store that the user may only read (its file or its directory) opens for
 * reading: lists, reads and settings work and every write returns STORE_READ_ONLY. A store made
 * by an earlier version is upgraded on open; when it cannot be (it may only be read, another
 * process holds the write lock past the busy timeout, or the upgrade fails and is rolled back)
 * it opens for reading as it is. A new store is made only of a missing or empty file, and not
 * where the user may only read; a path that is not a regular file, and another program's
 * database, are refused and left as they are. Details in sqlite_open.h and sqlite_schema.cpp.
 *
 * On PostgreSQL a failure to reach the server is STORE_UNAVAILABLE; once open, a call while the
 * server cannot be reached, or that does not finish within the store's bound (another session
 * holds a lock it needs, the server does not answer), returns STORE_UNAVAILABLE, and the next
 * call connects again where the connection was given up (postgres/postgres_open.cpp). A role
 * that may not make the tables of a database that holds none yet is refused with
 * STORE_NOT_FOUND, one that may not upgrade tables of an earlier version with STORE_READ_ONLY,
 * each with a message saying that their owner must first (dirtool STORE init, admin.h
 * store_target_init); a role that may only read the tables opens them, and each of its writes
 * returns STORE_READ_ONLY. No message ever shows the connection string's password. */
PLATFORM_API int32_t HOST_CALL store_open(const char *path);

/* Opens the memory store (the Windows DLLs' backend, memory/memory_backend.h) instead: records
 * and settings in memory, each kept in a plain file when its name is given (null: memory only).
 * Returns 0, or STORE_BAD_FILE / STORE_NO_MEMORY with a message in store_last_error(). */
PLATFORM_API int32_t HOST_CALL store_open_memory(const char *records_file,
                                                 const char *settings_file);
PLATFORM_API void HOST_CALL store_close(void);

/* 1 when store_open takes target as a database on a server (a PostgreSQL connection string),
 * or refuses it as one that only looks like a connection string; 0 when it takes it as a file
 * (SQLite). The store's registry of backends decides, once, for every call that takes a target
 * (open.cpp), on the target without the blanks around it. The rule: a URI that starts with
 * "postgresql://" or "postgres://", or a libpq keyword string, whose first word is one of
 * libpq's connection keywords (host, hostaddr, port, dbname, user, password, passfile, service,
 * connect_timeout, sslmode, options, ...) followed by "=", is a connection string. A target
 * that starts with '/' or '.' is a file path. Any other that holds "://", or a blank and a
 * `word=value` pair ("hots=db dbname=lookups"), is refused (postgres.h postgres_lookalike).
 * Everything else is a file path ("a=b.db", "./host=x", "my store.db"). */
PLATFORM_API int32_t HOST_CALL store_target_is_server(const char *target);

/* target as it may be shown to a person or written to a log: a file path as it is, a connection
 * string with its password (and any other secret) replaced by "***", one that cannot be read as
 * "a connection string that cannot be read"; whatever the target, any `password=...`,
 * `user:password@` or `?password=...` in it is hidden too (target.h). Written NUL-terminated
 * into out, cut to fit capacity bytes. */
PLATFORM_API void HOST_CALL store_target_shown(const char *target, char *out, int32_t capacity);
PLATFORM_API const char *HOST_CALL store_last_error(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif
