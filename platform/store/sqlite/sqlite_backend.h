/* The SQLite backend's operations (sqlite_backend.cpp) as its registry entry reaches them
 * (sqlite_entry.cpp). Internal to the SQLite backend.
 *
 * States of its connection: closed (no SQLite store is attached), open (statements are prepared
 * on first use and kept until the store closes) and open for reading only (writes are refused
 * by the layer with STORE_READ_ONLY; see sqlite_backend.cpp for when). */
#ifndef PLATFORM_STORE_SQLITE_SQLITE_BACKEND_H
#define PLATFORM_STORE_SQLITE_SQLITE_BACKEND_H

#include "platform/store/backend.h"

/* The entry's open (StoreBackendEntry::open): opens the store at path, closing any SQLite store
 * open before, and hands out the backend's operations. */
int32_t sqlite_backend_open(BackendCall &call, const char *path, BackendOpened *opened);

#endif
