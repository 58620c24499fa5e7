/* A store that the user may only read, and a store beside another process's write transaction.
 * A store of the current schema opens without writing: lists, reads and settings work, and
 * every write is refused with STORE_READ_ONLY and changes nothing. Opening never waits for a
 * writer; only an earlier store, which must be upgraded, waits for the write lock, and when it
 * cannot have it opens for reading as it is. Log files that another user made in a folder that
 * every user may write are named, with why they cannot be used. */
#include <sys/stat.h>
#include <unistd.h>

#include "conditions.h"
#include "walk.h"

namespace store_test {
namespace {

const OrderCase LOCATIONS_BY_NAME{STORE_LOCATIONS, 1, "locations_by_name"};

/* Every write of the host and of the tools, each refused with STORE_READ_ONLY. */
void expect_writes_refused()
{
    Bytes d = doctor("NEW-D", "Smith", "Ann"), l = location("NEW-L", "Clinic"),
          a = area("New area");
    EXPECT_EQ(doctor_write("        ", d.data()), STORE_READ_ONLY) << store_last_error();
    EXPECT_EQ(location_write("        ", l.data()), STORE_READ_ONLY) << store_last_error();
    EXPECT_EQ(location_write("C00037  ", l.data()), STORE_READ_ONLY) << "a replace";
    EXPECT_EQ(setting_put("CurrentLocation:1", "NEW-L   "), STORE_READ_ONLY) << store_last_error();
    EXPECT_EQ(store_setting_remove("LocMaint:DisplayOrder"), STORE_READ_ONLY) << store_last_error();
    EXPECT_EQ(store_record_put(STORE_AREAS, a.data(), false), STORE_READ_ONLY);
    EXPECT_EQ(store_record_delete(STORE_LOCATIONS, "C00037  "), STORE_READ_ONLY);
    EXPECT_NE(std::string(store_last_error()).find("read"), std::string::npos)
        << store_last_error();
}

/* Lists, reads and settings of a store filled by fill(). */
void expect_readable(const std::vector<std::string> &locations)
{
    EXPECT_EQ(walk_forward(LOCATIONS_BY_NAME, 10), locations);
    EXPECT_EQ(walk_backward(LOCATIONS_BY_NAME, 10), locations);
    Bytes out(LOCATION_SIZE);
    EXPECT_EQ(location_read("C00037  ", out.data()), 0);
    EXPECT_EQ(out, make(STORE_LOCATIONS, 1));
    char value[100];
    EXPECT_EQ(setting_get("LocMaint:DisplayOrder", value), 0);
    EXPECT_STREQ(value, "1");
}

/* A temporary directory holding the store's directory, which holds the store. */
struct StoreFiles {
    TempDir dir;
    const std::string store_dir = dir.file("store");
    const std::string path = store_dir + "/store.db";
};

/* A store of the current schema at files.path, closed; the keys of its locations by name. */
std::vector<std::string> fill(const StoreFiles &files)
{
    EXPECT_EQ(mkdir(files.store_dir.c_str(), 0755), 0);
    EXPECT_EQ(store_open(files.path.c_str()), 0) << store_last_error();
    Model model(LOCATIONS_BY_NAME);
    for (int i = 0; i < 45; ++i) {
        Bytes r = make(STORE_LOCATIONS, i);
        add(STORE_LOCATIONS, r);
        model.add(r);
    }
    add(STORE_DOCTORS, doctor("D1", "Smith", "Ann"));
    EXPECT_EQ(setting_put("LocMaint:DisplayOrder", "1"), 0);
    store_close();
    return model.keys();
}

/* An earlier store (version 1) of 45 locations at files.path, every fifth keyed as TEXT by
 * another tool when text_keys; the keys by name of those that can be listed before the upgrade. */
std::vector<std::string> fill_earlier(const StoreFiles &files, bool text_keys)
{
    EXPECT_EQ(mkdir(files.store_dir.c_str(), 0755), 0);
    make_earlier_store(files.path);
    sqlite3 *db = open_directly(files.path);
    Model model(LOCATIONS_BY_NAME);
    for (int i = 0; i < 45; ++i) {
        Bytes r = make(STORE_LOCATIONS, i);
        Row row = store_row(STORE_LOCATIONS, r);
        if (text_keys && i % 5 == 2)
            row[0] = text_value(row[0].bytes);
        else
            model.add(r);
        EXPECT_EQ(insert_row(db, "location", row), SQLITE_OK);
    }
    run_sql(db, "INSERT INTO setting VALUES ('LocMaint:DisplayOrder', '1')");
    sqlite3_close(db);
    return model.keys();
}

class ReadOnly : public ::testing::Test {
protected:
    void TearDown() override { store_close(); }

    StoreFiles files_;
    const std::string &store_dir_ = files_.store_dir;
    const std::string &path_ = files_.path;
};

TEST(ReadOnlyStore, StoreThatMayOnlyBeReadOpensForReading)
{
    const struct {
        const char *what;
        bool file_read_only;
        bool directory_read_only;
    } cases[] = {
        {"file 0444", true, false},
        {"directory 0555", false, true},
        {"file 0444 in a directory 0555", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        StoreFiles files;
        const std::vector<std::string> locations = fill(files);
        EXPECT_UNPRIVILEGED_PASSES(files.dir.path(), [&] {
            if (c.file_read_only) {
                ASSERT_EQ(chmod(files.path.c_str(), 0444), 0);
            }
            if (c.directory_read_only) {
                ASSERT_EQ(chmod(files.store_dir.c_str(), 0555), 0);
            }
            ASSERT_EQ(store_open(files.path.c_str()), 0) << store_last_error();
            expect_readable(locations);
            expect_writes_refused();
            store_close();
            ASSERT_EQ(store_open(files.path.c_str()), 0) << "a second time: " << store_last_error();
            expect_readable(locations);
            store_close();
        });
        ASSERT_EQ(store_open(files.path.c_str()), 0);
        EXPECT_EQ(walk_forward(LOCATIONS_BY_NAME, 10), locations) << "nothing changed";
        char value[100];
        EXPECT_EQ(setting_get("CurrentLocation:1", value), STORE_NOT_FOUND);
        store_close();
    }
}

/* A store in a folder that every user may write, whose log files (NAME-wal, NAME-shm) another
 * user made: a user who may not write them reads the store, or cannot, and is told which files
 * stand in the way and why; never that the folder may not be written. */
TEST(ReadOnlyStore, LogFilesOfAnotherUserAreNamed)
{
    const struct {
        const char *what;
        mode_t mode;      /* of the log files, which belong to the user 65533 */
        int32_t opened;   /* what store_open returns to the user 65534 */
        const char *says; /* part of the reason (of the refused open or write), or null: the
                             store works as usual */
    } cases[] = {
        {"log files 0644", 0644, STORE_OK, "this user may not write them"},
        {"log files 0600", 0600, STORE_DATABASE, "this user may not read them"},
        {"log files 0666", 0666, STORE_OK, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 01777), 0) << "a folder that every user may write";
        const std::string path = dir.file("store.db"), log = path + "-wal", index = path + "-shm";
        ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
        add(STORE_LOCATIONS, location("L1", "Harbour Clinic"));
        store_close();
        ASSERT_EQ(chmod(path.c_str(), 0666), 0);
        for (const std::string &file : {log, index}) {
            if (geteuid() == 0) { /* else the other user's part is skipped, and says why */
                ASSERT_EQ(chown(file.c_str(), 65533, 65533), 0) << file;
            }
            ASSERT_EQ(chmod(file.c_str(), c.mode), 0) << file;
        }
        OtherUserProcess other([&] {
            const int32_t status = store_open(path.c_str());
            ASSERT_EQ(status, c.opened) << store_last_error();
            std::string reason = store_last_error();
            if (status == STORE_OK) {
                Bytes out(LOCATION_SIZE);
                EXPECT_EQ(location_read("L1      ", out.data()), 0) << store_last_error();
                Bytes l = location("L2", "Saved");
                EXPECT_EQ(location_write("        ", l.data()), c.says ? STORE_READ_ONLY : 0)
                    << store_last_error();
                reason = store_last_error();
            }
            if (c.says) {
                EXPECT_NE(reason.find(log), std::string::npos) << reason;
                EXPECT_NE(reason.find(index), std::string::npos) << reason;
                EXPECT_NE(reason.find("user 65533"), std::string::npos) << reason;
                EXPECT_NE(reason.find(c.says), std::string::npos) << reason;
                EXPECT_EQ(reason.find("directory may not be written"), std::string::npos) << reason;
            }
            store_close();
        });
        if (!other.skip().empty())
            GTEST_SKIP() << other.skip();
        EXPECT_TRUE(other.wait()) << "the other user's part failed (its messages are above)";
        struct stat info;
        ASSERT_EQ(stat(index.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 65533u) << "the other user's file is left as it was";
        EXPECT_EQ(info.st_mode & 07777, c.mode);
    }
}

TEST_F(ReadOnly, NewStoreInADirectoryThatMayOnlyBeReadIsRefused)
{
    ASSERT_EQ(mkdir(store_dir_.c_str(), 0755), 0);
    const std::string path = path_, store_dir = store_dir_;
    EXPECT_UNPRIVILEGED_PASSES(files_.dir.path(), [&] {
        ASSERT_EQ(chmod(store_dir.c_str(), 0555), 0);
        EXPECT_NE(store_open(path.c_str()), 0);
        EXPECT_NE(std::string(store_last_error()).find(path), std::string::npos)
            << store_last_error();
        Bytes page(10 * LOCATION_SIZE);
        EXPECT_EQ(location_list(1, 0, FIRST, nullptr, 0, page.data(), 10), STORE_NOT_OPEN);
    });
}

TEST_F(ReadOnly, EmptyFileThatMayOnlyBeReadIsRefused)
{
    ASSERT_EQ(mkdir(store_dir_.c_str(), 0755), 0);
    FILE *f = fopen(path_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    const std::string path = path_;
    EXPECT_UNPRIVILEGED_PASSES(files_.dir.path(), [&] {
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        EXPECT_NE(store_open(path.c_str()), 0) << "there is no store in it to read";
        EXPECT_NE(std::string(store_last_error()).find(path), std::string::npos)
            << store_last_error();
    });
}

/* An earlier store with foreign rows that cannot be upgraded: read as it is. */
TEST_F(ReadOnly, EarlierStoreThatMayOnlyBeReadIsReadAsItIs)
{
    /* the rows keyed as TEXT are not listed until the store is upgraded */
    const std::vector<std::string> listed = fill_earlier(files_, true);
    const std::string path = path_;
    EXPECT_UNPRIVILEGED_PASSES(files_.dir.path(), [&] {
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
        EXPECT_EQ(walk_forward(LOCATIONS_BY_NAME, 10), listed);
        EXPECT_EQ(walk_backward(LOCATIONS_BY_NAME, 10), listed);
        expect_writes_refused();
        store_close();
    });
    sqlite3 *db = open_directly(path_);
    EXPECT_EQ(query_number(db, "PRAGMA user_version"), 1) << "not upgraded";
    sqlite3_close(db);
}

TEST_F(ReadOnly, StoreOpensAndListsBesideAWriter)
{
    const std::vector<std::string> locations = fill(files_);
    WriterProcess writer(path_, "INSERT INTO setting VALUES ('LocMaint:Other', 'x');");
    ASSERT_EQ(writer.error(), "");
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    expect_readable(locations);
    char value[100];
    EXPECT_EQ(setting_get("LocMaint:Other", value), STORE_NOT_FOUND)
        << "the writer's work is not committed";
}

TEST_F(ReadOnly, EarlierStoreBesideAWriterOpensForReadingAsItIs)
{
    const std::vector<std::string> locations = fill_earlier(files_, false);
    {
        WriterProcess writer(path_, "INSERT INTO setting VALUES ('w', 'x');");
        ASSERT_EQ(writer.error(), "");
        /* the upgrade waits for the lock as long as any write would, then gives up */
        ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
        EXPECT_EQ(walk_forward(LOCATIONS_BY_NAME, 10), locations);
        Bytes l = location("NEW-L", "Clinic");
        EXPECT_EQ(location_write("        ", l.data()), STORE_READ_ONLY) << store_last_error();
        EXPECT_EQ(query_number(DirectDb(path_), "PRAGMA user_version"), 1);
        store_close();
    }
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    EXPECT_EQ(query_number(DirectDb(path_), "PRAGMA user_version"), 3)
        << "upgraded once it could be";
    EXPECT_EQ(walk_forward(LOCATIONS_BY_NAME, 10), locations);
}

} // namespace
} // namespace store_test
