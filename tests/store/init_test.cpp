/* store_target_init on SQLite (the server's cases, with the roles that may and may not make the
 * tables, are in roles_test.cpp): a missing or empty file becomes a new store, a current store
 * is left as it is, an earlier one is upgraded; a target that holds no store of ours is refused
 * and left as it was, and an earlier store that may only be read, which an ordinary open reads
 * as it is, is a failure that says why, never told as done. */
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "backends.h"
#include "conditions.h"
#include "tests/common/files.h"

namespace store_test {
namespace {

using test_common::read_all;

struct InitCase {
    const char *name;
    void (*make)(const std::string &path); /* what is at path before */
    int32_t status;
    bool made;
    const char *before, *version; /* of StoreInitDone, when status is STORE_OK */
    const char *said;             /* part of store_last_error() otherwise */
};

void nothing(const std::string &) {}
void empty_file(const std::string &path) { std::ofstream(path.c_str()); }
void current_store(const std::string &path)
{
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    store_close();
}
void another_programs(const std::string &path)
{
    DirectDb db(path);
    run_sql(db, "CREATE TABLE invoices (id INTEGER)");
}
void a_folder(const std::string &path) { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }

const InitCase CASES[] = {
    {"missing", nothing, STORE_OK, true, "", "3", nullptr},
    {"empty", empty_file, STORE_OK, true, "", "3", nullptr},
    {"current", current_store, STORE_OK, false, "3", "3", nullptr},
    {"earlier", make_earlier_store, STORE_OK, false, "1", "3", nullptr},
    {"another program's", another_programs, STORE_BAD_FILE, false, nullptr, nullptr,
     "it is another program's database, not a store"},
    {"a folder", a_folder, STORE_BAD_FILE, false, nullptr, nullptr, "it is a directory"},
};

TEST(InitOnSqlite, MakesOrUpgradesAndNothingElse)
{
    for (const InitCase &c : CASES) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file("store.db");
        ASSERT_NO_FATAL_FAILURE(c.make(path));
        struct stat info;
        const bool file = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        const std::string bytes = file ? read_all(path) : "";
        StoreTarget target;
        ASSERT_EQ(store_target_classify(path.c_str(), &target), 0);
        StoreInitDone done;
        const int32_t status = store_target_init(target, &done);
        EXPECT_NE(status == STORE_OK, c.status != STORE_OK) << store_last_error();
        EXPECT_EQ(store_open(nullptr), STORE_BAD_ARGUMENT) << "no store is left open";
        if (c.status == STORE_OK) {
            EXPECT_EQ(done.made, c.made);
            EXPECT_EQ(done.before, c.before);
            EXPECT_EQ(done.version, c.version);
            DirectDb db(path);
            EXPECT_EQ(query_number(db, "PRAGMA user_version"), 3);
        } else {
            StoreTarget again;
            ASSERT_EQ(store_target_classify(path.c_str(), &again), 0);
            EXPECT_NE(store_target_init(again, &done), STORE_OK);
            EXPECT_NE(std::string(store_last_error()).find(c.said), std::string::npos)
                << store_last_error();
            if (file)
                EXPECT_EQ(read_all(path), bytes) << "left as it was";
            else
                EXPECT_TRUE(test_common::names_in(dir.path(), "store.db").size() == 1)
                    << "nothing made beside it";
        }
    }
}

/* An earlier store in a folder that this user may only read: an open reads it as it is; init
 * fails with the reason, and the file keeps its bytes. */
TEST(InitOnSqlite, AnEarlierStoreThatMayOnlyBeReadIsAFailureThatSaysWhy)
{
    TempDir dir;
    const std::string path = dir.file("store.db");
    make_earlier_store(path);
    const std::string bytes = read_all(path);
    const std::string folder = dir.path();
    EXPECT_UNPRIVILEGED_PASSES(folder, [&] {
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        StoreTarget target;
        ASSERT_EQ(store_target_classify(path.c_str(), &target), 0);
        StoreInitDone done;
        EXPECT_EQ(store_target_init(target, &done), STORE_READ_ONLY);
        const std::string error = store_last_error();
        EXPECT_NE(error.find("upgrading the store: the store may only be read ("),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find("earlier version"), std::string::npos) << error;
        EXPECT_EQ(done.before, "1");
        EXPECT_EQ(done.version, "1");
        chmod(folder.c_str(), 0755);
    });
    EXPECT_EQ(read_all(path), bytes);
}

} // namespace
} // namespace store_test
