/* The SQLite backend's connection, for the store's SQLite code (sqlite_backend.cpp, sqlite_schema.cpp),
 * the dirtool command and the tests that look at the database itself. Not part of the host's
 * interface: the lookups library never includes this header. The backend's operations are in
 * sqlite_backend.cpp; the shared layer above it in layer.h.
 *
 * States: closed (sqlite_connection() is null: no SQLite store is attached), open (statements are
 * prepared on first use and kept until the store closes) and open for reading only (writes are
 * refused by the layer with STORE_READ_ONLY; see sqlite_backend.cpp for when). */
#ifndef PLATFORM_STORE_SQLITE_BACKEND_H
#define PLATFORM_STORE_SQLITE_BACKEND_H

#include <sqlite3.h>
#include <stdint.h>

#include <string>

#include "platform/store/backend.h"

/* The open SQLite connection, or null (also while another backend is attached). */
sqlite3 *sqlite_connection(void);

/* The SQLite backend in the registry: it claims every target (the registry asks it last), opens
 * a file path (or ":memory:", a private store in memory), and its stores are files. Its open
 * fails with STORE_DATABASE. */
extern const StoreBackendEntry SQLITE_BACKEND;

#endif
