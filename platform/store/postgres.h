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

/* Connects to the server of target and creates the store's tables there when they are missing:
 * STORE_OK with the backend to attach in *opened; else STORE_UNAVAILABLE (or STORE_NO_MEMORY)
 * with the reason in call, which names no secret. */
int32_t postgres_backend_open(BackendCall &call, const char *target, BackendOpened *opened);

#endif
