/* Conditions that a store meets outside the test's own process, for the store tests and for the
 * end-to-end tests of the lookups and forms:
 *   - a store made by the earlier schema (version 1, whose columns took any type of value);
 *   - rows written with SQL behind the store's back, with values of every SQLite type;
 *   - a reader who may not write the store's file or directory (file modes do not stop root,
 *     so under root the reader is the unprivileged user 65534);
 *   - another process holding a write transaction on the store. */
#ifndef TESTS_STORE_CONDITIONS_H
#define TESTS_STORE_CONDITIONS_H

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/store/admin.h"

namespace store_test {

/* A value as another tool would write it: its SQLite type and content. */
struct SqlValue {
    enum Type { blob, text, integer, real } type;
    std::string bytes;    /* blob and text */
    sqlite3_int64 number; /* integer */
    double fraction;      /* real */
};

inline SqlValue blob_value(const std::string &bytes) { return {SqlValue::blob, bytes, 0, 0}; }
inline SqlValue text_value(const std::string &text) { return {SqlValue::text, text, 0, 0}; }
inline SqlValue integer_value(sqlite3_int64 n) { return {SqlValue::integer, "", n, 0}; }
inline SqlValue real_value(double x) { return {SqlValue::real, "", 0, x}; }

/* The record bytes as a blob value. */
inline SqlValue record_value(const std::vector<unsigned char> &record)
{
    return blob_value(std::string(record.begin(), record.end()));
}

/* Inserts one row of values, in the table's column order, through db; returns SQLite's
 * (extended) result code. */
int insert_row(sqlite3 *db, const std::string &table, const std::vector<SqlValue> &values);

/* Runs SQL text through db; fails the test (with SQLite's message) when it does not run. */
void run_sql(sqlite3 *db, const std::string &sql);

/* An integer that a query gives back (the first column of its first row), or -1. */
sqlite3_int64 query_number(sqlite3 *db, const std::string &sql);

/* Creates a database at path holding the schema of the earlier store (version 1), empty. */
void make_earlier_store(const std::string &path);

/* Opens the database at path directly, without the store (closed by sqlite3_close). */
sqlite3 *open_directly(const std::string &path);

/* A connection of the test's own to the database at path (open_directly), closed with it: how
 * a test looks at a store that is open, or writes behind its back, as another program would. */
class DirectDb {
public:
    explicit DirectDb(const std::string &path) : db_(open_directly(path)) {}
    ~DirectDb() { sqlite3_close(db_); }
    DirectDb(const DirectDb &) = delete;
    DirectDb &operator=(const DirectDb &) = delete;
    operator sqlite3 *() const { return db_; }

private:
    sqlite3 *db_;
};

/* The record table of a kind: "area", "doctor" or "location". */
const char *table_of(StoreKind kind);

/* Runs body in a child process as a user for whom the file modes of dir hold: the test's own
 * user, or under root the user 65534, to whom dir and everything in it are given first. body
 * runs gtest assertions; the child's failures make the result false. Returns true when the
 * body passed. When the child cannot become an unprivileged user, or cannot reach dir as that
 * user, *skip receives the reason and the result is false. The store must be closed. Afterwards
 * dir and its contents are writable by the test again. */
bool run_unprivileged(const std::string &dir, const std::function<void()> &body, std::string *skip);

/* In a test body: runs body unprivileged, skips the test when that cannot be done, fails it when
 * the child failed. */
#define EXPECT_UNPRIVILEGED_PASSES(dir, body)                                                      \
    do {                                                                                           \
        std::string skip_reason_;                                                                  \
        bool passed_ = ::store_test::run_unprivileged((dir), (body), &skip_reason_);               \
        if (!skip_reason_.empty())                                                                 \
            GTEST_SKIP() << skip_reason_;                                                          \
        EXPECT_TRUE(passed_) << "the unprivileged part failed (its messages are above)";           \
    } while (0)

/* A child process that runs body as the unprivileged user 65534, for whom the file modes of what
 * the test made hold: a reader who may read the test's files and folders (made with the usual
 * modes) but write none of them, while the test's own processes, which may, go on beside it.
 * Only under root: else skip() says why and nothing runs. body runs gtest assertions; killed
 * when this goes away before wait(). The store must be closed. */
class OtherUserProcess {
public:
    explicit OtherUserProcess(const std::function<void()> &body);
    ~OtherUserProcess();
    OtherUserProcess(const OtherUserProcess &) = delete;
    OtherUserProcess &operator=(const OtherUserProcess &) = delete;

    /* Why the child does not run ("" when it does). */
    const std::string &skip() const { return skip_; }
    /* Waits for the child's end: whether body passed. */
    bool wait();

private:
    pid_t pid_ = -1;
    std::string skip_;
};

/* Another process that opens the database at path, begins a write transaction (BEGIN
 * IMMEDIATE), runs sql inside it and holds the transaction until this object goes away; then it
 * rolls back and ends. The constructor returns once the transaction is held. */
class WriterProcess {
public:
    WriterProcess(const std::string &path, const std::string &sql)
        : WriterProcess(path, "BEGIN IMMEDIATE;", sql)
    {
    }
    ~WriterProcess();
    WriterProcess(const WriterProcess &) = delete;
    WriterProcess &operator=(const WriterProcess &) = delete;

    /* Empty when the transaction is held, else why not. */
    const std::string &error() const { return error_; }

protected:
    /* begin is the statement that opens the transaction. */
    WriterProcess(const std::string &path, const std::string &begin, const std::string &sql);

private:
    int pid_ = -1;      /* the child, or -1 */
    int release_ = -1;  /* write end of the pipe whose closing ends the transaction */
    std::string error_; /* why the transaction is not held */
};

/* Another process that holds a read transaction on the database at path (BEGIN, then sql, a
 * query that reads it) until this object goes away: on a store in rollback-journal mode it
 * keeps a shared lock that every write must wait for. */
class ReaderProcess : public WriterProcess {
public:
    ReaderProcess(const std::string &path, const std::string &sql)
        : WriterProcess(path, "BEGIN;", sql)
    {
    }
};

/* A small file system of its own (a tmpfs of `megabytes`, mounted on a fresh directory that every
 * user may enter; only root may mount one), for the tests of a full disk. Unmounted, with
 * everything on it, when this goes away. */
class SmallDisk {
public:
    explicit SmallDisk(int megabytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    /* Why it could not be mounted ("" when it is): the test skips with this. */
    const std::string &skip() const { return skip_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
    /* Takes all of its free space but about `room` bytes with a file of its own. */
    void fill(size_t room = 0);
    /* Gives that space back. */
    void free_space();

private:
    std::string path_; /* the mount point */
    bool mounted_ = false;
    std::string skip_;
};

} // namespace store_test

#endif
