/* The PostgreSQL backend as the store's registry sees it (open.cpp): the rule for its targets,
 * which needs nothing of libpq, and its entry, which loads the backend itself, a module of its
 * own (postgres/, libdirvault_postgres.so, module.h), only when a target needs it; and the entry
 * that refuses what only looks like a connection string. Internal to the store. */
#ifndef PLATFORM_STORE_POSTGRES_POSTGRES_H
#define PLATFORM_STORE_POSTGRES_POSTGRES_H

#include <string>

#include "platform/store/backend.h"

/* True when target names a PostgreSQL server rather than a file: after any blanks it starts with
 * "postgresql://" or "postgres://", or it is a libpq keyword string, whose first word is one of
 * libpq's connection keywords (host, dbname, user, port, service, ...; postgres_entry.cpp lists
 * them) followed by blanks and "=". */
bool postgres_target(const char *target);

/* True when target is not one (postgres_target is false) but looks like a connection string all
 * the same, so that taking it for a file name would make a file of a mistyped connection string,
 * password and all; *why then says why it is neither, naming nothing but its first word or its
 * URI scheme ("the first word `hots` is not a connection keyword"). After any blanks, a target
 * that starts with '/' or '.' is a path and never a look-alike; else it is one when it
 *   - holds "://" (a URI of another scheme, or a misspelt one: `postgressql://...`), or
 *   - holds a blank and a `word=value` pair (a word at its start or after a blank, followed by
 *     blanks and '='): `hots=db dbname=lookups`, `host db dbname=lookups`.
 * Everything else is a file name: `a=b.db`, `./host=x`, `my store.db`, `./notes=old copy.db`. */
bool postgres_lookalike(const char *target, std::string *why);

/* The entry: it claims the targets of postgres_target; its open loads the module, connects to
 * the server and creates the store's tables there when they are missing. It fails with
 * STORE_BAD_ARGUMENT for a string that libpq cannot read (or a bound that
 * LOOKUPS_PG_TIMEOUT cannot give: postgres/postgres_backend.cpp), else with STORE_UNAVAILABLE
 * (also when the module or libpq is missing: the reason says which, and what to install). Its
 * stores are not files. */
extern const StoreBackendEntry POSTGRES_BACKEND;

/* The look-alikes' entry: it claims the targets of postgres_lookalike and refuses every one at
 * open with STORE_BAD_ARGUMENT, before anything is loaded or made ("not a file name and not a
 * connection string: ..."). Its targets count as servers' (store_target_is_server), so that no
 * program makes a directory for one either. */
extern const StoreBackendEntry POSTGRES_LOOKALIKE;

#endif
