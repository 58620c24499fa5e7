/* Store conditions made outside the test's process (see conditions.h). */
#include "conditions.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/store/store.h"

namespace store_test {

namespace {

/* The schema that stores of version 1 were made with: BLOB columns that take any value. */
const char EARLIER_SCHEMA[] =
    "PRAGMA journal_mode=WAL;"
    "BEGIN;"
    "CREATE TABLE area (name BLOB NOT NULL PRIMARY KEY, sort_name BLOB NOT NULL,"
    " record BLOB NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX area_by_name ON area (sort_name, name);"
    "CREATE TABLE doctor (code BLOB NOT NULL PRIMARY KEY, sort_name_1 BLOB NOT NULL,"
    " sort_name_2 BLOB NOT NULL, record BLOB NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX doctor_by_name ON doctor (sort_name_1, sort_name_2, code);"
    "CREATE TABLE doctor_departed (code BLOB NOT NULL PRIMARY KEY, sort_name_1 BLOB NOT NULL,"
    " sort_name_2 BLOB NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE location (code BLOB NOT NULL PRIMARY KEY, sort_name BLOB NOT NULL,"
    " record BLOB NOT NULL) WITHOUT ROWID;"
    "CREATE INDEX location_by_name ON location (sort_name, code);"
    "CREATE TABLE location_departed (code BLOB NOT NULL PRIMARY KEY,"
    " sort_name BLOB NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE setting (key TEXT NOT NULL PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
    "PRAGMA user_version=1;"
    "COMMIT;";

// Used as the group id as well as the user id, both when the tree is handed over and when the
// child changes identity.
constexpr uid_t UNPRIVILEGED = 65534;

/* Gives the tree to the user (under root), or makes it writable by its owner again. */
void hand_over(const std::string &dir, bool to_unprivileged)
{
    namespace fs = std::filesystem;
    std::error_code ignored;
    // Under root only the ownership changes, and lchown changes a symbolic link itself, not its
    // target. The other direction only adds mode bits: read and write for the owner, plus execute
    // on directories, which need it to be entered. It does not take ownership back.
    auto each = [&](const fs::path &p) {
        if (to_unprivileged) {
            if (lchown(p.c_str(), UNPRIVILEGED, UNPRIVILEGED) != 0)
                perror(p.c_str());
        } else {
            fs::permissions(
                p,
                fs::perms::owner_read | fs::perms::owner_write |
                    (fs::is_directory(p, ignored) ? fs::perms::owner_exec : fs::perms::none),
                fs::perm_options::add, ignored);
        }
    };
    // The iterator does not yield dir itself, and dir must be readable before the iterator can
    // open it.
    each(dir);
    // The error_code forms are used throughout because the plain ones, ++ included, would throw on
    // an entry that cannot be read.
    for (auto it = fs::recursive_directory_iterator(dir, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        each(it->path()); /* a directory before what it holds */
}

// Only CHILD_PASSED is tested by the parent. It learns of a skip from the text on the pipe, not
// from the exit code.
enum { CHILD_PASSED = 0, CHILD_FAILED = 1, CHILD_SKIPPED = 77 };

} // namespace

// The values are bound as parameters, so any bytes, NUL included, arrive unchanged with the chosen
// SQLite type. The table name is pasted into the SQL as it stands. Two values for "area" give
// "INSERT INTO area VALUES (?, ?)".
int insert_row(sqlite3 *db, const std::string &table, const std::vector<SqlValue> &values)
{
    std::string sql = "INSERT INTO " + table + " VALUES (";
    for (size_t i = 0; i < values.size(); ++i)
        sql += i ? ", ?" : "?";
    sql += ")";
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    // A failed prepare leaves s null, so there is nothing to finalize.
    if (rc != SQLITE_OK)
        return rc;
    for (size_t i = 0; i < values.size(); ++i) {
        const SqlValue &v = values[i];
        // SQLite numbers parameters from 1, so values[0] goes to parameter 1.
        int at = static_cast<int>(i) + 1;
        switch (v.type) {
        case SqlValue::blob:
            // data() is not null even for an empty string, so an empty value is stored as a
            // zero-length blob and not as NULL.
            sqlite3_bind_blob(s, at, v.bytes.data(), static_cast<int>(v.bytes.size()),
                              SQLITE_TRANSIENT);
            break;
        case SqlValue::text:
            sqlite3_bind_text(s, at, v.bytes.data(), static_cast<int>(v.bytes.size()),
                              SQLITE_TRANSIENT);
            break;
        case SqlValue::integer: sqlite3_bind_int64(s, at, v.number); break;
        case SqlValue::real: sqlite3_bind_double(s, at, v.fraction); break;
        }
    }
    rc = sqlite3_step(s);
    sqlite3_finalize(s);
    // An INSERT gives back no rows, so SQLITE_DONE is its success. Otherwise the code is read from
    // the connection in its extended form, whether or not extended codes were turned on for db.
    return rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db);
}

void run_sql(sqlite3 *db, const std::string &sql)
{
    char *message = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // A non-fatal check: the caller goes on after a failure. message stays null on success, hence
    // the guard.
    EXPECT_EQ(rc, SQLITE_OK) << sql << ": " << (message ? message : "");
    sqlite3_free(message);
}

// The -1 covers a statement that does not prepare, a query without rows and a failing step, so a
// stored -1 looks the same. A NULL column reads as 0.
sqlite3_int64 query_number(sqlite3 *db, const std::string &sql)
{
    sqlite3_stmt *s = nullptr;
    sqlite3_int64 n = -1;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
}

sqlite3 *open_directly(const std::string &path)
{
    sqlite3 *db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    EXPECT_EQ(rc, SQLITE_OK) << path;
    sqlite3_extended_result_codes(db, 1);
    // Waits up to five seconds for another connection's lock before a call gives SQLITE_BUSY.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

void make_earlier_store(const std::string &path)
{
    sqlite3 *db = open_directly(path);
    // The path must not hold these tables yet, since the CREATE statements have no IF NOT EXISTS.
    // The journal mode is set ahead of BEGIN because SQLite cannot switch to WAL inside a
    // transaction.
    run_sql(db, EARLIER_SCHEMA);
    sqlite3_close(db);
}

const char *table_of(StoreKind kind)
{
    switch (kind) {
    case STORE_AREAS: return "area";
    case STORE_DOCTORS: return "doctor";
    case STORE_LOCATIONS: return "location";
    }
    return "?";
}

namespace {

/* Runs body in a child, as the user 65534 when become is set (the test runs as root), with dir
 * (when not empty) reachable for it; as run_unprivileged says. */
/* Starts body in a child, as the user 65534 when become is set (the test runs as root), with dir
 * (when not empty) reachable for it. Returns the child once it runs body as that user, or -1
 * with *skip saying why it cannot. */
pid_t start_child(bool become, const std::string &dir, const std::function<void()> &body,
                  std::string *skip)
{
    int report[2];
    if (pipe(report) != 0) {
        *skip = "cannot make a pipe";
        return -1;
    }
    // Output still buffered at the fork would be copied into the child and printed twice, as the
    // child flushes too.
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        *skip = "cannot fork";
        return -1;
    }
    if (child == 0) {
        close(report[0]);
        auto give_up = [&](const std::string &why) {
            if (write(report[1], why.data(), why.size()) < 0)
                _exit(CHILD_FAILED);
            _exit(CHILD_SKIPPED);
        };
        // The groups must go first: after setuid the process no longer has the right to change
        // them.
        if (become &&
            (setgroups(0, nullptr) != 0 || setgid(UNPRIVILEGED) != 0 || setuid(UNPRIVILEGED) != 0))
            give_up("running as root, and cannot become the unprivileged user 65534 (" +
                    std::string(strerror(errno)) + "), for whom file modes would hold");
        if (become && !dir.empty() && access(dir.c_str(), R_OK | W_OK | X_OK) != 0)
            give_up("the user 65534 cannot reach " + dir +
                    "; set TMPDIR to a directory that every user may enter");
        // Closing the pipe with nothing written is the signal for success: the parent reads end of
        // file and an empty reason, while body runs on beside it.
        close(report[1]); /* the parent goes on */
        body();
        fflush(nullptr);
        // _exit leaves out the exit handlers and static destructors copied from the parent.
        // HasFailure reads the child's copy of the test's result, so a failure recorded before the
        // fork counts as well.
        _exit(::testing::Test::HasFailure() ? CHILD_FAILED : CHILD_PASSED);
    }
    // The parent's own write end must be closed, or the read loop below would not see end of file.
    close(report[1]);
    char buffer[512];
    ssize_t n;
    while ((n = read(report[0], buffer, sizeof buffer)) > 0)
        skip->append(buffer, static_cast<size_t>(n));
    close(report[0]);
    if (skip->empty())
        return child;
    // The child that gave up is reaped here, since the caller gets no pid to wait for.
    waitpid(child, nullptr, 0);
    return -1;
}

/* Waits for a child of start_child: whether its body passed. */
bool child_passed(pid_t child)
{
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal, such as a crash in body, counts as not passed.
    return WIFEXITED(status) && WEXITSTATUS(status) == CHILD_PASSED;
}

} // namespace

bool run_unprivileged(const std::string &dir, const std::function<void()> &body, std::string *skip)
{
    skip->clear();
    // Closed before the fork because an SQLite connection must not be carried into a child
    // process.
    store_close();
    const bool root = geteuid() == 0;
    if (root)
        hand_over(dir, true);
    const pid_t child = start_child(root, dir, body, skip);
    // The test on child keeps -1 from waitpid, where it would mean any child.
    const bool passed = child > 0 && child_passed(child);
    // Done even when the child failed or was skipped, so that modes taken away by the test do not
    // hinder its cleanup.
    hand_over(dir, false);
    return passed;
}

OtherUserProcess::OtherUserProcess(const std::function<void()> &body)
{
    store_close();
    if (geteuid() != 0)
        skip_ = "not running as root, so the test cannot run a reader as another user beside its "
                "own writers (run it as root, as CI does)";
    else
        pid_ = start_child(true, "", body, &skip_);
}

OtherUserProcess::~OtherUserProcess()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool OtherUserProcess::wait()
{
    const bool passed = pid_ > 0 && child_passed(pid_);
    // The child has been reaped, so the destructor must not signal a pid that the system may have
    // given to another process.
    pid_ = -1;
    return passed;
}

SmallDisk::SmallDisk(int megabytes)
{
    char pattern[] = "/tmp/lookups-disk-XXXXXX";
    if (!mkdtemp(pattern)) {
        skip_ = std::string("cannot make a directory to mount on: ") + strerror(errno);
        return;
    }
    // Set before the checks that may fail, so that the destructor removes the directory even when
    // nothing was mounted.
    path_ = pattern;
    if (geteuid() != 0) {
        skip_ = "not running as root, so the test cannot mount a small tmpfs to fill (run it as "
                "root, as CI does)";
        return;
    }
    const std::string options = "size=" + std::to_string(megabytes) + "m,mode=0755";
    if (mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        skip_ = "cannot mount a small tmpfs to fill (" + std::string(strerror(errno)) +
                "): the test needs a machine where root may mount one";
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk()
{
    // The order matters: the store lets go of its files, the file system is detached (MNT_DETACH
    // works even with files still open), and only then can rmdir remove the bare mount point.
    store_close();
    if (mounted_)
        umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty())
        rmdir(path_.c_str());
}

void SmallDisk::fill(size_t room)
{
    const std::string filler = file(".filler");
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    ASSERT_GE(fd, 0) << filler << ": " << strerror(errno);
    static const char block[65536] = {1};
    // Writes each size until one no longer fits, then halves it, from 65536 down to 512 bytes, so
    // the last gaps are filled too.
    for (size_t chunk = sizeof block; chunk >= 512; chunk /= 2)
        while (write(fd, block, chunk) == static_cast<ssize_t>(chunk)) {
        }
    struct stat info;
    if (room && fstat(fd, &info) == 0) {
        // Room is made by shortening the filler. With a filler of 1048576 bytes and room 10000,
        // 1038576 are kept; tmpfs frees whole pages, so with 4096-byte pages 8192 bytes come free.
        // A room larger than the filler empties it.
        const off_t keep =
            info.st_size > static_cast<off_t>(room) ? info.st_size - static_cast<off_t>(room) : 0;
        EXPECT_EQ(ftruncate(fd, keep), 0);
    }
    fsync(fd);
    close(fd);
}

void SmallDisk::free_space() { unlink(file(".filler").c_str()); }

WriterProcess::WriterProcess(const std::string &path, const std::string &begin,
                             const std::string &sql)
{
    // held carries the child's answer to the parent. Nothing is written to release: its closing is
    // the message.
    int held[2], release[2];
    if (pipe(held) != 0 || pipe(release) != 0) {
        error_ = "cannot make a pipe";
        return;
    }
    fflush(nullptr);
    pid_t child = fork();
    if (child < 0) {
        error_ = "cannot fork";
        return;
    }
    if (child == 0) {
        close(held[0]);
        // With its own copy of this end open, the child would wait for ever for the end of file
        // below.
        close(release[1]);
        sqlite3 *db = nullptr;
        std::string answer = "held";
        char *message = nullptr;
        // Opened without SQLITE_OPEN_CREATE, so a missing database is reported as an error and not
        // made.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
            sqlite3_exec(db, (begin + sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK)
            answer = std::string("the writer could not begin: ") +
                     (message ? message : sqlite3_errmsg(db));
        if (write(held[1], answer.data(), answer.size()) < 0)
            _exit(1);
        close(held[1]);
        char c;
        // Blocks until the parent closes its end, which also happens if the parent dies, so the
        // transaction does not outlive the test.
        while (read(release[0], &c, 1) > 0) {
        }
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        _exit(0);
    }
    pid_ = child;
    close(held[1]);
    close(release[0]);
    release_ = release[1];
    std::string answer;
    char buffer[256];
    ssize_t n;
    while ((n = read(held[0], buffer, sizeof buffer)) > 0)
        answer.append(buffer, static_cast<size_t>(n));
    close(held[0]);
    // An empty answer means that the child ended before it wrote one.
    if (answer != "held")
        error_ = answer.empty() ? "the writer ended without an answer" : answer;
}

WriterProcess::~WriterProcess()
{
    // Must come before waitpid: the child ends only once this pipe is closed, so the other order
    // would hang.
    if (release_ >= 0)
        close(release_);
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

} // namespace store_test
