/* The PostgreSQL backend's entry points, for open.cpp, dirtool and the tests. Not part of the
 * host's interface. */
#ifndef PLATFORM_STORE_POSTGRES_H
#define PLATFORM_STORE_POSTGRES_H

#include <libpq-fe.h>

#include <string>

#include "platform/store/backend.h"

/* True when target names a PostgreSQL server rather than a file: it starts with "postgresql://"
 * or "postgres://", or it is a libpq keyword string, whose first word (after any blanks) is one
 * of libpq's connection keywords (host, dbname, user, port, service, ...) followed by blanks and
 * "=". Everything else is a file path. */
bool postgres_target(const char *target);

/* The connection string as it may be shown: every keyword libpq reads from it, the password (and
 * any other secret) replaced by "***". Never shows what libpq cannot parse. */
std::string postgres_redacted(const char *target);

/* The PostgreSQL backend in the registry: it claims the targets of postgres_target; its open
 * connects to the server and creates the store's tables there when they are missing, and fails
 * with STORE_UNAVAILABLE. */
extern const StoreBackendEntry POSTGRES_BACKEND;

#endif
