/* A new store's fill on SQLite (admin.h store_create, backend.h StoreBulkOps): the shortcuts that
 * only a file no other process can see may take, and what brings the store's usual settings
 * back at the end (sqlite_bulk.h). */
#include "platform/store/sqlite/sqlite_bulk.h"

#include <initializer_list>
#include <string>

#include "platform/store/sqlite/sqlite_schema.h"
#include "platform/store/sqlite/sqlite_sql.h"

namespace {

/* Runs fixed texts in turn; the failure of the first that fails. */
int32_t run_all(sqlite3 *db, BackendCall &call, std::initializer_list<const char *> texts)
{
    for (const char *sql : texts)
        if (!sqlite_exec(db, sql, &call.reason))
            return STORE_DATABASE;
    return STORE_OK;
}

/* Where the sorts of a bulk fill keep what does not fit in memory: beside the store, whose disk
 * has room for it as for the store (a temporary folder may be a small one, or memory), as a
 * PRAGMA of quoted text. */
std::string temp_directory_pragma(sqlite3 *db)
{
    const char *file = sqlite3_db_filename(db, "main");
    std::string path = file ? file : "";
    size_t slash = path.find_last_of('/');
    std::string directory = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    std::string quoted;
    for (char c : directory)
        quoted += c == '\'' ? std::string("''") : std::string(1, c);
    return "PRAGMA temp_store_directory='" + quoted + "'";
}

/* A new store's fill (admin.h store_create): the rollback journal in memory and nothing synced
 * (a crash leaves only the temporary file, never a store), and the name orders dropped for the
 * load (sqlite_schema_bulk_begin), so that each row costs one append. Its memory is bounded
 * whatever the number of records: a cache of 128 MB, and the sorts that build the name orders
 * at the end spill to files beside the store (temp_store=FILE) past the cache, on four threads,
 * each of which sorts within a cache's worth; 10,000,000 doctors take a peak of about 800 MB,
 * and more take no more. */
} // namespace

int32_t sqlite_bulk_begin(sqlite3 *db, BackendCall &call, bool *temp_beside)
{
    int32_t status =
        run_all(db, call,
                {"PRAGMA journal_mode=MEMORY", "PRAGMA synchronous=OFF",
                 "PRAGMA cache_size=-131072", "PRAGMA threads=4", "PRAGMA temp_store=FILE"});
    if (status == STORE_OK && !sqlite_exec(db, temp_directory_pragma(db), &call.reason))
        status = STORE_DATABASE;
    *temp_beside = status == STORE_OK;
    if (status == STORE_OK)
        status = run_all(db, call, {"BEGIN"});
    if (status == STORE_OK && !sqlite_schema_bulk_begin(db, &call.reason))
        status = STORE_DATABASE;
    return status == STORE_OK ? run_all(db, call, {"COMMIT"}) : status;
}

/* The name orders built once, in sorted passes, and the store's usual settings back (WAL,
 * synchronous=FULL); the layer closes the store, which moves the log into the file. */
int32_t sqlite_bulk_end(sqlite3 *db, BackendCall &call, bool *temp_beside)
{
    int32_t status = run_all(db, call, {"BEGIN"});
    if (status == STORE_OK && !sqlite_schema_bulk_end(db, &call.reason))
        status = STORE_DATABASE;
    if (status == STORE_OK)
        status = run_all(db, call,
                         {"COMMIT", "PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL",
                          "PRAGMA temp_store=MEMORY", "PRAGMA temp_store_directory=''"});
    if (status == STORE_OK)
        *temp_beside = false;
    return status;
}

/* A bulk run keeps more of the database in memory: the name index is written in random order. */
void sqlite_bulk_large_cache(sqlite3 *db)
{
    std::string ignored;
    sqlite_exec(db, "PRAGMA cache_size=-262144", &ignored);
}
