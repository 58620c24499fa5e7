/* Opening a store's database file (see sqlite_open.h).
 *
 * The steps of sqlite_open_store:
 *   1. the path: a regular file, or missing (then a new store, when the caller may create one);
 *   2. the file's header, its first 100 bytes as they are on disk: when it bears the store's mark
 *      and the current schema version (sqlite_tables.h), the file is taken for a store of the
 *      current version, to be judged on the connection of step 3. Otherwise the file is read
 *      as it is, as an immutable file, which takes no lock and makes no file beside it, and
 *      another program's database is refused here, before anything is written;
 *   3. the connection that may write, the process's one connection to the store. When SQLite
 *      cannot make the log files beside the file (a folder that may only be read, a full disk),
 *      the store is opened for reading instead (open_for_reading: shared_read, else watched);
 *   4. what the file holds now, judged on that connection: nothing (a new store is made), the
 *      current version, or an earlier one (upgraded, or read as it is when it cannot be). A
 *      store of the current version that bears the mark and whose record tables are as this
 *      version makes them (sqlite_schema_in_current_form) is the store's without a look at
 *      their columns; any other is judged by its tables (sqlite_identity.h), so that a header
 *      that claims the mark wrongly, or a table that another tool changed, is found there. */
#include "platform/store/sqlite/sqlite_open.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "platform/store/sqlite/sqlite_identity.h"
#include "platform/store/sqlite/sqlite_schema.h"
#include "platform/store/sqlite/sqlite_sql.h"
#include "platform/store/sqlite/sqlite_tables.h"
#include "platform/store/status.h"

namespace {

/* Bytes of log that a writer leaves on disk: more is cut off when the log starts again, and the
 * last connection empties it on close (the file stays, for readers who may not make it). */
constexpr long long LOG_BYTES_KEPT = 4 << 20;

/* How long a reader who may not write waits, at most, for a writer that is making the log
 * files beside the store (they appear one after the other, in microseconds). */
constexpr int LOG_FILES_TRIES = 50;
constexpr useconds_t LOG_FILES_WAIT_US = 10000;

/* A connection closed with its scope unless released. */
class Connection {
public:
    Connection() = default;
    ~Connection() { sqlite3_close(db_); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    sqlite3 *get() const { return db_; }
    sqlite3 **out()
    {
        sqlite3_close(db_);
        db_ = nullptr;
        return &db_;
    }
    sqlite3 *release()
    {
        sqlite3 *db = db_;
        db_ = nullptr;
        return db;
    }

private:
    sqlite3 *db_ = nullptr;
};

/* Reads user_version into *version; SQLite's result code, with its message in *reason. */
int read_version(sqlite3 *db, int *version, std::string *reason)
{
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        *version = sqlite3_column_int(s, 0);
        rc = SQLITE_OK;
    } else {
        rc = sqlite3_extended_errcode(db);
        *reason = sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
    return rc;
}

/* Reads the store's mark (the database's application_id) into *mark; SQLite's result code. */
int read_mark(sqlite3 *db, int *mark)
{
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &s, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        *mark = sqlite3_column_int(s, 0);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(s);
    return rc;
}

/* A big-endian 32-bit number of SQLite's header. */
int32_t header_number(const unsigned char *at)
{
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) << 24 |
                                static_cast<uint32_t>(at[1]) << 16 |
                                static_cast<uint32_t>(at[2]) << 8 | static_cast<uint32_t>(at[3]));
}

/* Whether the header of the file at path (SQLite's first 100 bytes, read from the file as it is
 * on disk, without SQLite) bears the store's mark and the current schema version: SQLite's
 * magic text, user_version (offset 60) SQLITE_SCHEMA_VERSION and application_id (offset 68)
 * SQLITE_STORE_MARK. False when it cannot be read. */
bool header_says_current_store(const char *path)
{
    const int fd = open(path, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char header[100];
    const ssize_t got = pread(fd, header, sizeof header, 0);
    close(fd);
    return got == static_cast<ssize_t>(sizeof header) &&
           memcmp(header, "SQLite format 3", 16) == 0 &&
           header_number(header + 60) == SQLITE_SCHEMA_VERSION &&
           header_number(header + 68) == SQLITE_STORE_MARK;
}

/* "file:" URI of a path with the query (every byte that could be read as a URI's syntax is
 * percent-encoded, so the path says nothing but where the file is). */
std::string file_uri(const char *path, const char *query)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(path); *p; ++p) {
        if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
            strchr("/._-~", *p)) {
            uri += static_cast<char>(*p);
        } else {
            uri += '%';
            uri += HEX[*p >> 4];
            uri += HEX[*p & 15];
        }
    }
    return uri + "?" + query;
}

/* SQLite set up for the store, once, before the process's first connection: without its memory
 * statistics (which the store never asks for, and which cost a lock at every allocation). */
void configure_once(void)
{
    static const bool configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
    (void)configured; /* a process that had SQLite running before keeps its own settings */
}

/* Opens the database file with the connection's settings; false (closed, with the reason)
 * when SQLite refuses. The connection takes no lock of its own around each call
 * (SQLITE_OPEN_NOMUTEX): the store's calls never overlap, as the host's calls of the library do
 * not, and the store's own state is one process-wide connection. */
bool open_file(const std::string &name, int flags, Connection *db, std::string *reason)
{
    configure_once();
    int rc = sqlite3_open_v2(name.c_str(), db->out(), flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        *reason = db->get() ? sqlite3_errmsg(db->get()) : sqlite3_errstr(rc);
        db->out();
        return false;
    }
    sqlite3 *c = db->get();
    sqlite3_extended_result_codes(c, 1);
    sqlite3_busy_timeout(c, BUSY_TIMEOUT_MS);
    std::string ignored; /* connection settings: they write nothing */
    sqlite_exec(c, "PRAGMA synchronous=FULL", &ignored);
    sqlite_exec(c, "PRAGMA temp_store=MEMORY", &ignored);
    if (flags & SQLITE_OPEN_READWRITE) {
        int keep = 1;
        sqlite3_file_control(c, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
        sqlite_exec(c, "PRAGMA journal_size_limit=" + std::to_string(LOG_BYTES_KEPT), &ignored);
    }
    return true;
}

/* Whether SQLite failed because the disk (or the user's quota) is full: a write that found no
 * room, or the log's index that could not be made the size it needs. */
bool disk_full(sqlite3 *db, int rc)
{
    const int errno_seen = sqlite3_system_errno(db), code = rc & 0xFF;
    return code == SQLITE_FULL || ((code == SQLITE_IOERR || code == SQLITE_CANTOPEN) &&
                                   (errno_seen == ENOSPC || errno_seen == EDQUOT));
}

/* Whether SQLite failed because it could not make or open the log files beside the store. */
bool log_files_refused(int rc)
{
    return rc == SQLITE_READONLY_DIRECTORY || (rc & 0xFF) == SQLITE_CANTOPEN;
}

std::string directory_of(const char *path)
{
    const char *slash = strrchr(path, '/');
    return !slash ? std::string(".") : slash == path ? std::string("/") : std::string(path, slash);
}

bool exists(const std::string &path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

bool readable(const std::string &path)
{
    return faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

/* The log files beside the store (PATH-wal, PATH-shm) that this user may not write, and those it
 * may not even read, each named with its owner and mode ("PATH-wal (user 65533, mode 0600)"),
 * joined by "and". Both empty when each that is there may be written. */
struct LogFilesBarred {
    std::string unwritable, unreadable;
    int unwritable_count = 0, unreadable_count = 0;
};

LogFilesBarred log_files_barred(const char *path)
{
    LogFilesBarred barred;
    for (const char *suffix : {"-wal", "-shm"}) {
        const std::string file = std::string(path) + suffix;
        struct stat info;
        if (stat(file.c_str(), &info) != 0 ||
            faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) == 0)
            continue;
        char mode[8];
        snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        const std::string named =
            file + " (user " + std::to_string(info.st_uid) + ", mode " + mode + ")";
        barred.unwritable += (barred.unwritable_count++ ? " and " : "") + named;
        if (!readable(file))
            barred.unreadable += (barred.unreadable_count++ ? " and " : "") + named;
    }
    return barred;
}

/* What a message says of the log files: "X is the file ... it" or "X and Y are the files ...
 * them". */
std::string log_files_told(const std::string &files, int count, const char *may_not)
{
    return files + (count > 1 ? " are the files" : " is the file") +
           " that SQLite shares between the store's readers and writers, and this user may not " +
           may_not + (count > 1 ? " them" : " it");
}

bool stamp_of(const char *path, SqliteFileStamp *stamp)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return false;
    stamp->device = info.st_dev;
    stamp->inode = info.st_ino;
    stamp->size = info.st_size;
    stamp->modified = info.st_mtim;
    stamp->changed = info.st_ctim;
    return true;
}

bool same_time(const struct timespec &a, const struct timespec &b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

const char *file_type(mode_t mode)
{
    switch (mode & S_IFMT) {
    case S_IFDIR: return "a directory";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    default: return "not a regular file";
    }
}

/* STORE_OK when db (of user_version `version`) holds a store of a version this store reads, or
 * nothing yet (*identity says which); else STORE_DATABASE with the reason, or, when sqlite
 * cannot read the schema, STORE_CORRUPT with SQLite's message (the caller decides). */
int32_t judge(sqlite3 *db, int version, SqliteIdentity *identity, std::string *reason)
{
    int mark = 0;
    if (version == SQLITE_SCHEMA_VERSION && read_mark(db, &mark) == SQLITE_OK &&
        mark == SQLITE_STORE_MARK && sqlite_schema_in_current_form(db)) {
        *identity = SqliteIdentity::store; /* marked, current, and its tables as made */
        return STORE_OK;
    }
    std::string why;
    if (!sqlite_identity(db, version, identity, &why)) {
        *reason = why;
        return STORE_CORRUPT;
    }
    if (*identity == SqliteIdentity::foreign) {
        *reason = "it is another program's database, not a store: " + why;
        return STORE_DATABASE;
    }
    if (*identity == SqliteIdentity::store && version > SQLITE_SCHEMA_VERSION) {
        *reason = "the database was written by a newer store (schema version " +
                  std::to_string(version) + ")";
        return STORE_DATABASE;
    }
    if (*identity == SqliteIdentity::store && version < 0) {
        *reason = "it is not a store: its user_version " + std::to_string(version) +
                  " is none of the store's";
        return STORE_DATABASE;
    }
    return STORE_OK;
}

/* The file as it is on disk, read without taking a lock or making a file: STORE_OK unless it
 * is plainly not a store (judge). A file that cannot be read this way is left to the
 * connection that follows, which says why. */
int32_t judge_as_it_is(const char *path, std::string *reason)
{
    Connection db;
    std::string ignored;
    int version = 0;
    SqliteIdentity identity;
    if (!open_file(file_uri(path, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &db,
                   &ignored) ||
        read_version(db.get(), &version, &ignored) != SQLITE_OK)
        return STORE_OK;
    int32_t status = judge(db.get(), version, &identity, reason);
    return status == STORE_CORRUPT ? STORE_OK : status;
}

/* Waits for other processes' locks until a deadline (the busy handler of an upgrade, whose
 * statements share one bound instead of one each). */
struct Deadline {
    struct timespec at;
};

double seconds_until(const struct timespec &at)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(at.tv_sec - now.tv_sec) +
           static_cast<double>(at.tv_nsec - now.tv_nsec) / 1e9;
}

int wait_until_deadline(void *context, int tries)
{
    const double left = seconds_until(static_cast<Deadline *>(context)->at);
    if (left <= 0)
        return 0;
    const double step = tries < 4 ? 0.002 * (tries + 1) : 0.05;
    const double nap = step < left ? step : left;
    usleep(static_cast<useconds_t>(nap * 1e6));
    return 1;
}

/* Why an upgrade (or a new store's making) did not happen. */
enum class Unmade {
    busy,   /* another process held the lock past the bound, or the file refused the write */
    failed, /* anything else (a full disk, no memory, another program's object) */
};

/* Gives db the current tables, from version (0 for a new store), in one transaction, after the
 * switch to WAL mode; every lock it waits for, it waits for until one deadline. true with
 * *version the current one; else false with the reason and why, having changed nothing. */
bool bring_up_to_date(sqlite3 *db, int *version, Unmade *unmade, std::string *reason)
{
    Deadline deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline.at);
    deadline.at.tv_sec += BUSY_TIMEOUT_MS / 1000;
    sqlite3_busy_handler(db, wait_until_deadline, &deadline);
    struct Usual {
        sqlite3 *db;
        ~Usual() { sqlite3_busy_timeout(db, BUSY_TIMEOUT_MS); }
    } usual{db};

    auto refused = [&](const std::string &why) {
        const int code = sqlite3_extended_errcode(db) & 0xFF;
        *unmade = code == SQLITE_BUSY || code == SQLITE_LOCKED || code == SQLITE_READONLY
                      ? Unmade::busy
                      : Unmade::failed;
        *reason = why;
        return false;
    };
    std::string why;
    /* WAL first: the upgrade then writes its log as every later write does, and the store ends
     * in WAL mode. A store where SQLite cannot have WAL keeps its journal. */
    if (!sqlite_exec(db, "PRAGMA journal_mode=WAL", &why))
        return refused(why);
    if (!sqlite_exec(db, "BEGIN IMMEDIATE", &why))
        return refused(why);
    bool done = false;
    try {
        /* another process may have brought it up to date while this one waited for the lock */
        done = read_version(db, version, &why) == SQLITE_OK &&
               (*version >= SQLITE_SCHEMA_VERSION ||
                (sqlite_schema_bring_up_to_date(db, *version, &why) &&
                 sqlite_exec(db, "PRAGMA user_version=" + std::to_string(SQLITE_SCHEMA_VERSION),
                             &why) &&
                 sqlite_exec(db, "PRAGMA application_id=" + std::to_string(SQLITE_STORE_MARK),
                             &why))) &&
               sqlite_exec(db, "COMMIT", &why);
    } catch (const std::bad_alloc &) {
        why = "out of memory";
    }
    if (done) {
        *version = SQLITE_SCHEMA_VERSION;
        return true;
    }
    const int code = sqlite3_extended_errcode(db);
    if (disk_full(db, code) || why == sqlite3_errstr(SQLITE_FULL))
        why = "the disk is full";
    std::string ignored;
    if (!sqlite3_get_autocommit(db))
        sqlite_exec(db, "ROLLBACK", &ignored);
    *unmade = (code & 0xFF) == SQLITE_BUSY ? Unmade::busy : Unmade::failed;
    *reason = why;
    return false;
}

/* The store at path opened for reading only, because the connection that may write could not
 * be had (`cause`: why, as the read-only reason says it; full: because the disk is full).
 * Fills *opened; STORE_OK, or the status with the reason. */
int32_t open_for_reading(const char *path, const std::string &cause, bool full, bool may_create,
                         SqliteOpened *opened, std::string *reason)
{
    Connection db;
    int version = 0;
    std::string why;
    bool read = false;
    const std::string log = std::string(path) + "-wal", index = std::string(path) + "-shm";
    /* A writer may be making the log files, or changing the file, while this looks: then it
     * looks again, a little later, for a bounded while (LOG_FILES_WAIT). */
    for (int tries = 0; !read && tries < LOG_FILES_TRIES; ++tries) {
        if (tries > 0)
            usleep(LOG_FILES_WAIT_US);
        /* beside writers, through the log and its index as they keep them */
        read = open_file(path, SQLITE_OPEN_READONLY, &db, &why) &&
               read_version(db.get(), &version, &why) == SQLITE_OK;
        if (!read && db.get() && disk_full(db.get(), sqlite3_extended_errcode(db.get())))
            /* the index is there but cannot be made again: read it as it is, or build one in
             * memory from the log, without writing */
            read = open_file(file_uri(path, "readonly_shm=1"),
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &db, &why) &&
                   read_version(db.get(), &version, &why) == SQLITE_OK;
        if (read) {
            opened->access = SqliteAccess::shared_read;
            break;
        }
        if (exists(log)) {
            if (!readable(log) || (exists(index) && !readable(index))) {
                *reason = "it may only be read here (" + cause + "), and this user may not read " +
                          log + " and " + index +
                          ", the files that SQLite shares between the store's readers and "
                          "writers: it needs to be able to read them";
                return STORE_DATABASE;
            }
            continue; /* a writer is making the index, or recovering the log */
        }
        /* No log: the file alone is the store, until it changes or a writer makes the log. */
        SqliteFileStamp before;
        read = stamp_of(path, &before) &&
               open_file(file_uri(path, "immutable=1"), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, &db,
                         &why) &&
               read_version(db.get(), &version, &why) == SQLITE_OK;
        if (read && sqlite_watched_changed(path, before)) {
            read = false;
            why = "it kept changing while it was read";
        }
        opened->stamp = before;
        opened->access = SqliteAccess::watched;
    }
    if (!read && exists(log) && !exists(index)) {
        *reason = "it may only be read here (" + cause + "), and its log " + log +
                  " has no index beside it, which only a user who may write the folder can "
                  "make: open the store once as such a user";
        return STORE_DATABASE;
    }
    if (!read) {
        *reason = why;
        return STORE_DATABASE;
    }
    SqliteIdentity identity;
    int32_t status = judge(db.get(), version, &identity, reason);
    if (status == STORE_CORRUPT)
        status = STORE_DATABASE;
    if (status != STORE_OK)
        return status;
    if (identity == SqliteIdentity::empty) {
        *reason = may_create ? "it holds no store, and " + cause + ", so none can be made"
                             : std::string("it holds no store");
        return may_create ? STORE_DATABASE : STORE_NOT_FOUND;
    }
    if (version < SQLITE_SCHEMA_VERSION)
        opened->read_only =
            "it was made by an earlier version of the store and " +
            (full ? std::string("cannot be upgraded now (the disk is full)") : cause);
    else if (!full)
        opened->read_only = cause;
    opened->writable_later = full && version >= SQLITE_SCHEMA_VERSION;
    opened->version = version;
    opened->db = db.release();
    return STORE_OK;
}

} // namespace

bool sqlite_watched_changed(const char *path, const SqliteFileStamp &stamp)
{
    SqliteFileStamp now;
    return !stamp_of(path, &now) || now.device != stamp.device || now.inode != stamp.inode ||
           now.size != stamp.size || !same_time(now.modified, stamp.modified) ||
           !same_time(now.changed, stamp.changed) || exists(std::string(path) + "-wal");
}

int32_t sqlite_open_store(const char *path, bool may_create, SqliteOpened *opened,
                          std::string *reason, bool look_only)
{
    *opened = SqliteOpened();
    const bool in_memory = strcmp(path, ":memory:") == 0 || *path == '\0';
    if (!in_memory) {
        struct stat info;
        if (stat(path, &info) != 0) {
            if (errno != ENOENT) {
                *reason = strerror(errno);
                return STORE_DATABASE;
            }
            if (!may_create) {
                *reason = "there is no store there (no such file)";
                return STORE_NOT_FOUND;
            }
        } else if (!S_ISREG(info.st_mode)) {
            *reason = std::string("it is ") + file_type(info.st_mode) + ", not a store's file";
            return STORE_DATABASE;
        } else if (info.st_size == 0 && !may_create) {
            *reason = "the file is empty: it holds no store";
            return STORE_NOT_FOUND;
        } else if (info.st_size > 0 && !header_says_current_store(path)) {
            int32_t status = judge_as_it_is(path, reason);
            if (status != STORE_OK)
                return status;
        }
    }

    /* A folder that may not be written holds a store that may only be read, also where its
     * files could be written: a store's files are made and removed there. */
    if (!in_memory && faccessat(AT_FDCWD, directory_of(path).c_str(), W_OK, AT_EACCESS) != 0 &&
        (errno == EACCES || errno == EROFS) && exists(path))
        return open_for_reading(path, "its directory may not be written", false, may_create, opened,
                                reason);

    /* Log files that another user made beside the store, in a folder that this user may write:
     * named, with why they cannot be used, rather than taken for a folder that may not be
     * written. */
    const LogFilesBarred barred =
        in_memory || !exists(path) ? LogFilesBarred() : log_files_barred(path);
    if (barred.unreadable_count) {
        *reason = log_files_told(barred.unreadable, barred.unreadable_count, "read") +
                  ", so it cannot read the store (let it read " +
                  (barred.unreadable_count > 1 ? "them" : "it") + ", or remove " +
                  (barred.unreadable_count > 1 ? "them" : "it") +
                  " while no program has the store open)";
        return STORE_DATABASE;
    }
    if (barred.unwritable_count && faccessat(AT_FDCWD, path, W_OK, AT_EACCESS) == 0)
        return open_for_reading(path,
                                log_files_told(barred.unwritable, barred.unwritable_count, "write"),
                                false, may_create, opened, reason);

    Connection db;
    const int flags = SQLITE_OPEN_READWRITE | (may_create ? SQLITE_OPEN_CREATE : 0);
    if (!open_file(path, flags, &db, reason))
        return STORE_DATABASE;
    int version = 0;
    const int rc = read_version(db.get(), &version, reason);
    if (rc != SQLITE_OK && !in_memory) {
        const bool full = disk_full(db.get(), rc);
        if (full || log_files_refused(rc)) {
            db.out(); /* closed first: its files beside the store are then as it left them */
            return open_for_reading(path,
                                    full ? "the disk is full" : "its directory may not be written",
                                    full, may_create, opened, reason);
        }
    }
    if (rc != SQLITE_OK)
        return STORE_DATABASE;

    SqliteIdentity identity;
    int32_t status = judge(db.get(), version, &identity, reason);
    if (status != STORE_OK)
        return status == STORE_CORRUPT ? STORE_DATABASE : status;
    const bool file_read_only = sqlite3_db_readonly(db.get(), "main") == 1;
    if (identity == SqliteIdentity::empty) {
        if (!may_create) {
            *reason = "it holds no store";
            return STORE_NOT_FOUND;
        }
        if (file_read_only) {
            *reason = "it holds no store, and the file may not be written, so none can be made";
            return STORE_DATABASE;
        }
        Unmade unmade;
        if (!bring_up_to_date(db.get(), &version, &unmade, reason))
            return STORE_DATABASE;
    } else if (version < SQLITE_SCHEMA_VERSION && look_only) {
        opened->read_only = "it was made by an earlier version of the store, and is read as it is";
    } else if (version < SQLITE_SCHEMA_VERSION) {
        Unmade unmade = Unmade::busy;
        std::string why = "the file may not be written";
        if (!file_read_only && bring_up_to_date(db.get(), &version, &unmade, &why)) {
            /* upgraded */
        } else {
            /* read the earlier store as it is, and never write to it */
            opened->read_only = "it was made by an earlier version of the store and " +
                                (file_read_only           ? why
                                 : unmade == Unmade::busy ? "cannot be upgraded now (" + why + ")"
                                                          : "could not be upgraded (" + why +
                                                                "); nothing of it was changed");
            if (!sqlite_exec(db.get(), "PRAGMA query_only=1", reason))
                return STORE_DATABASE;
        }
    } else if (file_read_only) {
        opened->read_only = "the file may not be written";
    }
    if (look_only) { /* nothing written, not even the log into the file at the close */
        int no_checkpoint = 1;
        sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &no_checkpoint);
        if (!sqlite_exec(db.get(), "PRAGMA query_only=1", reason))
            return STORE_DATABASE;
    }
    opened->access = SqliteAccess::read_write;
    opened->version = version;
    opened->db = db.release();
    return STORE_OK;
}
