/* The SQLite backend as the store's registry sees it (open.cpp): its entry (sqlite_entry.cpp).
 * Internal to the store: no program and no test includes it; a test that looks at a store's
 * database opens the file with a connection of its own, as another program would. */
#ifndef PLATFORM_STORE_SQLITE_SQLITE_H
#define PLATFORM_STORE_SQLITE_SQLITE_H

#include "platform/store/backend.h"

/* It claims every target (the registry asks it last) and opens a file path (":memory:": a
 * private store in memory); its stores are files, with SQLite's journal, write-ahead log and
 * log index beside them. Its open fails with STORE_NOT_FOUND (no store there, when the caller
 * may not make one) or STORE_DATABASE. */
extern const StoreBackendEntry SQLITE_BACKEND;

#endif
