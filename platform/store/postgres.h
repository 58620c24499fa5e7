/* The PostgreSQL backend as the store's registry sees it (open.cpp): the rule for its targets,
 * which needs nothing of libpq, and its entry, which loads the backend itself, a module of its
 * own (postgres/, libdirvault_postgres.so, module.h), only when a target needs it. Internal to
 * the store. */
#ifndef PLATFORM_STORE_POSTGRES_H
#define PLATFORM_STORE_POSTGRES_H

#include "platform/store/backend.h"

/* True when target names a PostgreSQL server rather than a file: it starts with "postgresql://"
 * or "postgres://", or it is a libpq keyword string, whose first word (after any blanks) is one
 * of libpq's connection keywords (host, dbname, user, port, service, ...; postgres_entry.cpp
 * lists them) followed by blanks and "=". Everything else is a file path. */
bool postgres_target(const char *target);

/* The entry: it claims the targets of postgres_target; its open loads the module, connects to
 * the server and creates the store's tables there when they are missing, and fails with
 * STORE_UNAVAILABLE (also when the module or libpq is missing: the reason says which, and what
 * to install). Its stores are not files. */
extern const StoreBackendEntry POSTGRES_BACKEND;

#endif
