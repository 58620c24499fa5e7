/* Building a new store beside its name and placing it (see new_store.h). */
#include "platform/store/dirtool/new_store.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/store/sqlite_backend.h"
#include "platform/store/sqlite_schema.h"
#include "platform/store/store.h"

namespace {

bool exec(const char *sql, std::string *error)
{
    char *message = nullptr;
    if (sqlite3_exec(sqlite_connection(), sql, nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    *error = message ? message : sqlite3_errmsg(sqlite_connection());
    sqlite3_free(message);
    return false;
}

/* fsync of a file or directory; false with the reason. */
bool sync_path(const std::string &path, int flags, std::string *error)
{
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        *error = "cannot sync " + path + ": " + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    close(fd);
    return true;
}

std::string directory_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

NewStore::~NewStore() { discard(); }

void NewStore::discard()
{
    if (temporary_.empty())
        return;
    store_close();
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        unlink((temporary_ + suffix).c_str());
    temporary_.clear();
}

bool NewStore::begin(const std::string &path, std::string *error)
{
    discard();
    path_ = path;
    taken_ = false;
    std::string pattern = path + ".new-XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        *error = "cannot make a file beside " + path + ": " + strerror(errno);
        return false;
    }
    /* the permissions SQLite gives a database it creates, not mkstemp's owner-only ones */
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0644 & ~mask);
    close(fd); /* SQLite takes an empty file as a new database */
    temporary_ = pattern;
    if (store_open(temporary_.c_str()) != 0) {
        *error = store_last_error();
        discard();
        return false;
    }
    bool ready = exec("PRAGMA journal_mode=MEMORY", error) && exec("PRAGMA synchronous=OFF", error) &&
                 exec("PRAGMA cache_size=-524288", error) && exec("PRAGMA threads=4", error) &&
                 exec("BEGIN", error) && sqlite_schema_bulk_begin(sqlite_connection(), error) &&
                 exec("COMMIT", error);
    if (!ready)
        discard();
    return ready;
}

/* link(2) gives the file the store's name only where none is; on a file system without hard
 * links, renameat2 with RENAME_NOREPLACE does the same. */
bool NewStore::take_name(std::string *error)
{
    if (link(temporary_.c_str(), path_.c_str()) == 0)
        return true;
    int link_error = errno;
    if (link_error != EEXIST &&
        renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_NOREPLACE) == 0)
        return true; /* the temporary name is gone with the rename */
    taken_ = link_error == EEXIST || errno == EEXIST;
    *error = taken_ ? "a store has appeared at " + path_ + " meanwhile"
                    : "cannot give the store its name " + path_ + ": " + strerror(link_error);
    return false;
}

bool NewStore::finish(std::string *error, void (*indexing)(void))
{
    if (temporary_.empty()) {
        *error = "no store is being built";
        return false;
    }
    if (indexing)
        indexing();
    bool done = exec("BEGIN", error) && sqlite_schema_bulk_end(sqlite_connection(), error) &&
                exec("COMMIT", error) && exec("PRAGMA journal_mode=WAL", error) &&
           exec("PRAGMA synchronous=FULL", error);
    if (done) {
        store_close(); /* the last connection: the log goes into the file and is removed */
        done = sync_path(temporary_, O_RDONLY, error);
    }
    if (done && !take_name(error))
        done = false;
    discard(); /* the temporary name goes in any case; the store, once placed, keeps its own */
    if (done && !sync_path(directory_of(path_), O_RDONLY | O_DIRECTORY, error))
        *error = "the store " + path_ + " is complete, but " + *error;
    return done;
}
