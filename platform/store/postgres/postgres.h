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

/* True when target is no connection string but looks like one (taken for a file name, it would
 * make a file of a mistyped string, password and all); *why names only its first word or its URI
 * scheme. After any blanks, a target that starts with '/' or '.' is a path, never one; else one
 * that holds "://", or a blank and a `word=value` pair (a word at its start or after a blank,
 * then blanks and '='), is one: `postgressql://x`, `hots=db dbname=x`, `host db dbname=x`.
 * `a=b.db`, `./host=x`, `my store.db` and `./notes=old copy.db` are file names. */
bool postgres_lookalike(const char *target, std::string *why);

/* Claims the targets of postgres_target; its open loads the module, connects, and creates the
 * store's tables where they are missing. It fails with STORE_BAD_ARGUMENT for a string that libpq
 * cannot read, a target_session_attrs it does not know, or a LOOKUPS_PG_TIMEOUT or
 * LOOKUPS_PG_POOLER out of their range (postgres_open.cpp); STORE_NO_MEMORY; else
 * STORE_UNAVAILABLE (also when the module or libpq is missing: the reason names it, and for libpq the package
 * to install).
 * Its stores are not files. */
extern const StoreBackendEntry POSTGRES_BACKEND;

/* Claims the targets of postgres_lookalike and refuses each at open with STORE_BAD_ARGUMENT,
 * before anything is loaded or made. They count as servers' (store_target_is_server), so that no
 * program makes a directory for one either. */
extern const StoreBackendEntry POSTGRES_LOOKALIKE;

#endif
