/* The SQLite backend's shortcuts for filling a new store in bulk (sqlite_bulk.cpp), on the
 * backend's connection db. Internal to the SQLite backend. */
#ifndef PLATFORM_STORE_SQLITE_SQLITE_BULK_H
#define PLATFORM_STORE_SQLITE_SQLITE_BULK_H

#include <sqlite3.h>

#include "platform/store/backend.h"

/* StoreBulkOps::begin: *temp_beside becomes true once SQLite's (process-wide) temporary folder
 * is the store's own, which closing the connection sets back. A StoreStatus. */
int32_t sqlite_bulk_begin(sqlite3 *db, BackendCall &call, bool *temp_beside);
/* StoreBulkOps::end: the name orders built and the usual settings back; *temp_beside false
 * once the temporary folder is set back. A StoreStatus. */
int32_t sqlite_bulk_end(sqlite3 *db, BackendCall &call, bool *temp_beside);
/* StoreBulkOps::large_cache. */
void sqlite_bulk_large_cache(sqlite3 *db);

#endif
