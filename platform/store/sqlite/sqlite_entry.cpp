/* The SQLite backend's registry entry (see sqlite.h): what the store asks of a file target before
 * the backend opens it, and the files SQLite keeps beside a database. */
#include "platform/store/sqlite/sqlite.h"

#include <string.h>

#include "platform/store/sqlite/sqlite_backend.h"

namespace {

bool claims(const char *) { return true; }

std::string shown(const char *path) { return path; }

std::string file_of(const char *path) { return strcmp(path, ":memory:") == 0 ? "" : path; }

} // namespace

const StoreBackendEntry SQLITE_BACKEND = {
    "sqlite",
    false,
    claims,
    shown,
    sqlite_backend_open,
    file_of,
    {"-journal", "-wal", "-shm"}, /* the rollback journal, the write-ahead log and its index */
    0644,                         /* what SQLite gives a database file it creates */
};
