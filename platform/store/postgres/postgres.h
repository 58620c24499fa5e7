/* The PostgreSQL backend's registry entries (open.cpp), in dirvault itself: they read targets
 * without libpq, and the backend's entry loads the backend, a module of its own
 * (libdirvault_postgres.so, module.h), only when a target needs it. Internal to the store. */
#ifndef PLATFORM_STORE_POSTGRES_POSTGRES_H
#define PLATFORM_STORE_POSTGRES_POSTGRES_H

#include <string>

#include "platform/store/backend.h"

/* True when target names a PostgreSQL server: after any blanks it starts with "postgresql://"
 * or "postgres://", or its first word is one of libpq's connection keywords (postgres_entry.cpp
 * lists them) followed by blanks and "=". */
bool postgres_target(const char *target);

/* True when target is no connection string but looks like one, which taken for a file name would
 * make a file of a mistyped string, password and all; *why names its first word or URI scheme.
 * A target starting with '/' or '.' is a path; else one holding "://", or a blank and a
 * `word=value` pair, looks like one (`hots=db dbname=x`); `a=b.db` and `my store.db` do not. */
bool postgres_lookalike(const char *target, std::string *why);

/* Claims the targets of postgres_target; its open loads the module, connects and makes the
 * store's tables where they are missing. Fails with STORE_BAD_ARGUMENT (a string libpq cannot
 * read; target_session_attrs, LOOKUPS_PG_TIMEOUT or LOOKUPS_PG_POOLER out of range),
 * STORE_NO_MEMORY, or STORE_UNAVAILABLE (also for a missing module or libpq, named in the
 * reason). Its stores are not files. */
extern const StoreBackendEntry POSTGRES_BACKEND;

/* Claims the targets of postgres_lookalike and refuses each at open with STORE_BAD_ARGUMENT,
 * before anything is loaded or made. They count as servers' (store_target_is_server), so that no
 * program makes a directory for one either. */
extern const StoreBackendEntry POSTGRES_LOOKALIKE;

#endif
