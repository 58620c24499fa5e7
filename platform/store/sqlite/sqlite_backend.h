/* The SQLite backend (sqlite_backend.cpp) as the store's registry sees it (open.cpp). Internal
 * to the store: no program and no test includes it; a test that looks at a store's database
 * opens the file with a connection of its own, as another program would.
 *
 * States of its connection: closed (no SQLite store is attached), open (statements are prepared
 * on first use and kept until the store closes) and open for reading only (writes are refused
 * by the layer with STORE_READ_ONLY; see sqlite_backend.cpp for when). */
#ifndef PLATFORM_STORE_SQLITE_SQLITE_BACKEND_H
#define PLATFORM_STORE_SQLITE_SQLITE_BACKEND_H

#include "platform/store/backend.h"

/* The SQLite backend in the registry: it claims every target (the registry asks it last), opens
 * a file path (or ":memory:", a private store in memory), and its stores are files. Its open
 * fails with STORE_NOT_FOUND (no store there, when the caller may not make one) or
 * STORE_DATABASE. */
extern const StoreBackendEntry SQLITE_BACKEND;

#endif
