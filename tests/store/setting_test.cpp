/* The settings store: values come back as they were stored, trailing blanks included, cut to 99
 * characters inside the host's 100-byte buffer, and a missing key leaves the buffer alone. A
 * removed setting goes, durably, and only that key's. */
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "backends.h"

namespace store_test {
namespace {

// Stores, reads and removes settings and checks both the status and the exact bytes left in the
// caller's buffer. Tests on the two fixture classes run once for each entry of ALL_BACKENDS and
// again for CLERK_BACKENDS, while the plain tests at the end open or close the store themselves.
// Where untouched bytes matter, the buffer is filled with a known pattern before the call. The
// removal test puts its rows, removes one key, then reads every row back, both before and after a
// reopen.
class Settings : public BackendFixture {};

TEST_P(Settings, RememberedKeyKeepsTrailingBlanks)
{
    char remembered[100];
    memset(remembered, 0, sizeof remembered);
    // Copies 8 bytes, AB and six blanks, without a terminator; the zeros set above end the string.
    memcpy(remembered, "AB      ", 8);
    ASSERT_EQ(setting_put("CurrentDoctor:1A", remembered), 0);
    char value[100];
    // With no zero byte in the buffer beforehand, the comparison below holds only if setting_get
    // writes the terminator itself.
    memset(value, 'x', sizeof value);
    ASSERT_EQ(setting_get("CurrentDoctor:1A", value), 0);
    EXPECT_STREQ(value, "AB      ");
}

struct LengthCase {
    size_t stored;   /* characters put */
    size_t returned; /* characters got back */
};

// 98, 99 and 100 straddle the cut: 99 characters and the terminator fill 100 bytes, so the 100th
// character is the first one lost. The 0 case shows that an empty value counts as stored, not as
// missing.
const LengthCase LENGTHS[] = {{0, 0}, {1, 1}, {98, 98}, {99, 99}, {100, 99}, {5000, 99}};

TEST_P(Settings, ValueIsCutTo99InsideTheBuffer)
{
    for (const LengthCase &c : LENGTHS) {
        std::string stored;
        for (size_t i = 0; i < c.stored; ++i)
            stored += static_cast<char>('a' + i % 26);
        ASSERT_EQ(setting_put("Long", stored.c_str()), 0);
        /* exactly 100 bytes on the heap: a write past them is caught */
        std::unique_ptr<char[]> value(new char[100]);
        memset(value.get(), 'x', 100);
        ASSERT_EQ(setting_get("Long", value.get()), 0) << "stored " << c.stored;
        // The letters repeat every 26, so the expected text depends on position: of 100 characters
        // the last one kept is 'u' (98 % 26 = 20) and the 'v' after it is dropped.
        EXPECT_EQ(std::string(value.get()), stored.substr(0, c.returned)) << "stored " << c.stored;
    }
}

TEST_P(Settings, MissingKeyLeavesTheBufferAlone)
{
    char value[100];
    memset(value, 'x', sizeof value);
    EXPECT_EQ(setting_get("LocMaint:DisplayOrder", value), STORE_NOT_FOUND);
    // Compared by length, since the buffer holds no terminator; even a single zero byte written at
    // its start would show.
    EXPECT_EQ(std::string(value, 100), std::string(100, 'x'));
    EXPECT_EQ(setting_get(nullptr, value), STORE_BAD_ARGUMENT);
    EXPECT_EQ(setting_put("k", nullptr), STORE_BAD_ARGUMENT);
}

TEST_P(Settings, PutReplacesAndKeysAreExact)
{
    char value[100];
    ASSERT_EQ(setting_put("DocMaint:DisplayOrder", "0"), 0);
    ASSERT_EQ(setting_put("DocMaint:DisplayOrder", "1"), 0);
    ASSERT_EQ(setting_put("DocMaint:DisplayOrder ", "trailing blank in the key"), 0);
    ASSERT_EQ(setting_put("docmaint:displayorder", "other case"), 0);
    // Had the store trimmed blanks or folded case in keys, one of the two puts just above would
    // have replaced the "1".
    ASSERT_EQ(setting_get("DocMaint:DisplayOrder", value), 0);
    EXPECT_STREQ(value, "1");
    ASSERT_EQ(setting_get("docmaint:displayorder", value), 0);
    EXPECT_STREQ(value, "other case");
    /* a key is data, never SQL */
    ASSERT_EQ(setting_put("x'); DROP TABLE setting; --", "still here"), 0);
    ASSERT_EQ(setting_get("x'); DROP TABLE setting; --", value), 0);
    EXPECT_STREQ(value, "still here");
    // Reads an older row again, which fails if the key above had been run as SQL; only the status
    // matters here.
    ASSERT_EQ(setting_get("DocMaint:DisplayOrder", value), 0);
}

TEST_P(Settings, BytesFrom0x80UpAreKeptAsTheyAre)
{
    /* not UTF-8, and not text in any server encoding: the store keeps bytes */
    const std::string key = "CurrentLocation:\xC3\xFF", value = "\x80\xE9t\xE9 \xFE\x01 ";
    // Neither string contains a zero byte, so c_str() passes both in full.
    ASSERT_EQ(setting_put(key.c_str(), value.c_str()), 0) << store_last_error();
    char got[100];
    ASSERT_EQ(setting_get(key.c_str(), got), 0) << store_last_error();
    EXPECT_EQ(std::string(got), value);
    EXPECT_EQ(setting_get("CurrentLocation:\xC3", got), STORE_NOT_FOUND) << "keys are exact";
}

INSTANTIATE_TEST_SUITE_P(Backends, Settings, ::testing::ValuesIn(ALL_BACKENDS), backend_test_name);
INSTANTIATE_TEST_SUITE_P(Clerks, Settings, ::testing::ValuesIn(CLERK_BACKENDS), backend_test_name);

/* store_setting_remove, on every backend. */
class SettingRemove : public BackendFixture {};

// The first three keys differ only in a trailing blank or in case, so a removal that matches
// loosely would take a neighbour too.
const std::pair<std::string, std::string> STORED[] = {
    {"DocMaint:DisplayOrder", "1"},
    {"DocMaint:DisplayOrder ", "trailing blank in the key"},
    {"docmaint:displayorder", "other case"},
    {"CurrentLocation:\xC3\xFF", "\x80\xE9t\xE9 "},
};

struct RemoveCase {
    const char *what;
    std::string key; /* removed */
    int32_t status;
};

const RemoveCase REMOVALS[] = {
    {"a stored key", "DocMaint:DisplayOrder", STORE_OK},
    {"a stored key that ends in a blank", "DocMaint:DisplayOrder ", STORE_OK},
    {"a stored key of bytes from 0x80 up", "CurrentLocation:\xC3\xFF", STORE_OK},
    {"a key never stored", "DocMaint:Other", STORE_NOT_FOUND},
    {"a prefix of stored keys", "DocMaint:", STORE_NOT_FOUND},
    {"a key that as SQL would match every row", "x' OR '1'='1", STORE_NOT_FOUND},
};

TEST_P(SettingRemove, OnlyThatKeysValueGoesAndStaysGone)
{
    for (const RemoveCase &c : REMOVALS) {
        SCOPED_TRACE(c.what);
        // Puts all four rows before each case, because the case before may have removed one; for
        // rows still there, the put merely replaces the value.
        for (const auto &stored : STORED)
            ASSERT_EQ(setting_put(stored.first.c_str(), stored.second.c_str()), 0)
                << store_last_error();
        EXPECT_EQ(store_setting_remove(c.key.c_str()), c.status) << store_last_error();
        if (c.status != STORE_OK) {
            EXPECT_STREQ(store_last_error(), "removing a setting: no such record");
        }
        // The first pass reads the store as the removal left it and ends by reopening it, so the
        // second pass sees only what was kept.
        for (const char *when : {"as removed", "once the store is opened again"}) {
            for (const auto &stored : STORED) {
                // When the removal is refused, gone is false for every row, so all four must still
                // read back.
                const bool gone = c.status == STORE_OK && stored.first == c.key;
                char value[100] = "untouched";
                EXPECT_EQ(setting_get(stored.first.c_str(), value), gone ? STORE_NOT_FOUND : 0)
                    << stored.first << ", " << when;
                EXPECT_EQ(std::string(value), gone ? "untouched" : stored.second)
                    << stored.first << ", " << when;
            }
            store_.reopen();
        }
        if (c.status == STORE_OK) {
            // Removing the same key twice is not silently accepted: the second call finds no row.
            EXPECT_EQ(store_setting_remove(c.key.c_str()), STORE_NOT_FOUND) << "removed already";
        }
    }
    EXPECT_EQ(store_setting_remove(nullptr), STORE_BAD_ARGUMENT);
}

INSTANTIATE_TEST_SUITE_P(Backends, SettingRemove, ::testing::ValuesIn(ALL_BACKENDS),
                         backend_test_name);
INSTANTIATE_TEST_SUITE_P(Clerks, SettingRemove, ::testing::ValuesIn(CLERK_BACKENDS),
                         backend_test_name);

/* A removal that the memory store cannot save (its file's temporary name is taken by a folder)
 * is refused and undone: the value stays, in memory and in the file. */
TEST(SettingRemoveUnsaved, IsRefusedAndTheValueStays)
{
    TempDir dir;
    const std::string file = dir.file("settings.txt");
    ASSERT_EQ(store_open_memory_settings(file.c_str()), 0) << store_last_error();
    ASSERT_EQ(setting_put("DocMaint:DisplayOrder", "1"), 0) << store_last_error();
    // Made only after the put, which has to save its value first.
    ASSERT_EQ(mkdir((file + ".tmp").c_str(), 0755), 0);
    EXPECT_EQ(store_setting_remove("DocMaint:DisplayOrder"), STORE_DATABASE);
    EXPECT_NE(std::string(store_last_error()).find("removing a setting: cannot create " + file),
              std::string::npos)
        << store_last_error();
    char value[100];
    EXPECT_EQ(setting_get("DocMaint:DisplayOrder", value), 0) << "in memory";
    // Opening the file again makes the next read come from what was saved, not from the memory
    // checked just before.
    ASSERT_EQ(store_open_memory_settings(file.c_str()), 0) << store_last_error();
    EXPECT_EQ(setting_get("DocMaint:DisplayOrder", value), 0) << "in the file";
    EXPECT_STREQ(value, "1");
    store_close();
    rmdir((file + ".tmp").c_str());
}

TEST(SettingsClosed, RemoveRefusedWithoutADatabase)
{
    // Closing first keeps the result independent of any store that an earlier test left open.
    store_close();
    EXPECT_EQ(store_setting_remove("k"), STORE_NOT_OPEN);
    EXPECT_STREQ(store_last_error(), "removing a setting: no store is open");
}

TEST(SettingsClosed, RefusedWithoutADatabase)
{
    store_close();
    char value[100] = "untouched";
    EXPECT_EQ(setting_put("k", "v"), STORE_NOT_OPEN);
    EXPECT_EQ(setting_get("k", value), STORE_NOT_OPEN);
    EXPECT_STREQ(value, "untouched");
}

} // namespace
} // namespace store_test
