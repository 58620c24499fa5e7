/* Opening a store's database file for the SQLite backend (sqlite_backend.cpp): what the file
 * must be, how it is read when it may not be written, and the upgrade of an earlier store.
 * Internal to the SQLite backend.
 *
 * A target is refused, with nothing written, when it is not a regular file (a directory, a
 * device such as /dev/null, a FIFO), when it is another program's database (sqlite_identity.h),
 * or when it is a store of a version this one does not know. Only a missing file, or a file
 * that holds nothing, becomes a new store, and only when the caller may create one.
 *
 * How the connection reads the file (SqliteAccess):
 *   read_write   it may write: the usual case. SQLite keeps the write-ahead log and its index
 *                (PATH-wal, PATH-shm) beside the file after the last connection closes (the log
 *                emptied), so that a reader who may not write the folder finds them there.
 *   shared_read  read only, through the log and its index as writers keep them (SQLite opens the
 *                index read-only, or builds a private one from the log when no writer has it
 *                open): it sees every commit of a writer in another process from the next call
 *                on, and never a page that a writer is changing. For a file or folder that this
 *                user may only read, for log files that another user made and this one may not
 *                write (in a folder that it may write, too), and for a disk too full for the
 *                index to be made again.
 *   watched      read only, as an immutable file, when neither log file is there and none can be
 *                made (a folder that may only be read, or a full disk, beside a store that no
 *                connection of this store has opened yet): before each call the backend asks
 *                sqlite_watched_changed and opens the file again, as shared_read once a writer
 *                has made the log files, when it changed. Where the log files are there but this
 *                user cannot read them, the store is refused with a message naming them and
 *                what they need, never read as an immutable file behind a writer's back; so
 *                is a store whose log files another user made and this one may not read, with
 *                their owners and modes, in a folder that it may write.
 *
 * An earlier store is upgraded in one transaction that waits for other processes' locks no
 * longer than the busy bound (BUSY_TIMEOUT_MS) in all, and switches the store to WAL mode first.
 * When the upgrade cannot be done (another process holds the lock, the store may only be read,
 * the disk is full, memory runs out, another program's object would break), it rolls back
 * whole and the store opens as it is, for reading, with the reason in read_only: the next open
 * that can upgrade it does. */
#ifndef PLATFORM_STORE_SQLITE_SQLITE_OPEN_H
#define PLATFORM_STORE_SQLITE_SQLITE_OPEN_H

#include <sqlite3.h>
#include <stdint.h>
#include <sys/types.h>
#include <time.h>

#include <string>

constexpr int BUSY_TIMEOUT_MS = 5000; /* the longest a call waits for another process's lock */

enum class SqliteAccess { read_write, shared_read, watched };

/* What a watched file was when it was read (sqlite_watched_changed). */
struct SqliteFileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {0, 0};
    struct timespec changed = {0, 0};
};

struct SqliteOpened {
    sqlite3 *db = nullptr; /* the connection, the caller's to close */
    SqliteAccess access = SqliteAccess::read_write;
    std::string read_only; /* why every write is refused; empty when they are not */
    /* Read only because the disk was too full for the log's index: read_only is empty, and a
     * write first opens the store again (sqlite_open_store) to find whether it can be written. */
    bool writable_later = false;
    int version = 0;       /* the schema version of the tables as they are now */
    SqliteFileStamp stamp; /* watched: the file as it was read */
};

/* Opens the store at path (":memory:" for a private one in memory). STORE_OK with *opened;
 * STORE_NOT_FOUND when the file is missing or holds no store and may_create is false;
 * STORE_DATABASE otherwise, with the reason. Nothing is written to a file that is refused. With
 * look_only (and may_create false) nothing is written at all: an earlier store is read as it
 * is, the connection refuses writes (query_only) and moves no log into the file when it
 * closes, so that the file keeps its bytes. */
int32_t sqlite_open_store(const char *path, bool may_create, SqliteOpened *opened,
                          std::string *reason, bool look_only = false);

/* For a watched connection: whether the file at path is no longer what stamp says, or a
 * writer has made its log beside it. */
bool sqlite_watched_changed(const char *path, const SqliteFileStamp &stamp);

#endif
