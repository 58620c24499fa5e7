/* Rows that the store did not write itself (a damaged or hand-edited database, written by a tool
 * that turned the schema's checks off): a record of the wrong size or with a blank key is never
 * handed out or read past, and it does not shorten a page: the page goes on with the rows after
 * it. */
#include "conditions.h"
#include "support.h"

namespace store_test {
namespace {

enum { FIRST = 0, LAST = 1, AFTER = 2, BEFORE = 3 };

/* Writes a doctor row through db, another program's connection to the store's file. */
void raw_doctor(sqlite3 *db, const std::string &code, const std::string &name, const Bytes &record)
{
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA ignore_check_constraints=ON", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_stmt *s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO doctor (code, sort_name_1, sort_name_2, record) "
                                 "VALUES (?1, ?2, ?3, ?4)",
                                 -1, &s, nullptr),
              SQLITE_OK);
    std::string c = fixed(code, 8), n = fixed(name, 30), blank(30, ' ');
    sqlite3_bind_blob(s, 1, c.data(), 8, SQLITE_TRANSIENT);
    sqlite3_bind_blob(s, 2, n.data(), 30, SQLITE_TRANSIENT);
    sqlite3_bind_blob(s, 3, blank.data(), 30, SQLITE_TRANSIENT);
    sqlite3_bind_blob(s, 4, record.data(), static_cast<int>(record.size()), SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
    sqlite3_finalize(s);
}

class Hostile : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        open_store(Backing::file);
        DirectDb db(path_);
        /* good rows G00..G19, with a bad row after every fourth */
        for (int i = 0; i < 20; ++i) {
            char code[16];
            snprintf(code, sizeof code, "G%02d", i);
            add(STORE_DOCTORS, doctor(code, "Name", ""));
            if (i % 4 == 1) {
                snprintf(code, sizeof code, "G%02dX", i);
                raw_doctor(db, code, "NAME", Bytes(i % 8 == 1 ? 12 : DOCTOR_SIZE + 50, 'b'));
            }
            if (i == 10) {
                Bytes blank_key = doctor("", "Name", "");
                raw_doctor(db, "G10Y", "NAME", blank_key);
            }
        }
    }

    std::vector<std::string> keys(int32_t direction, const char *anchor, int32_t order)
    {
        Bytes page(10 * DOCTOR_ENTRY_SIZE);
        EXPECT_EQ(doctor_list(1, 0, direction, anchor, order, page.data(), 10), 0);
        return page_keys(STORE_DOCTORS, page, 10);
    }
};

std::vector<std::string> good(int from, int to)
{
    std::vector<std::string> out;
    for (int i = from; i < to; ++i) {
        char code[16];
        snprintf(code, sizeof code, "G%02d", i);
        out.push_back(fixed(code, 8));
    }
    return out;
}

TEST_F(Hostile, BadRowsAreSkippedWithoutShorteningPages)
{
    for (int32_t order : {0, 1}) {
        SCOPED_TRACE(order ? "name order" : "code order");
        EXPECT_EQ(keys(FIRST, nullptr, order), good(0, 10));
        EXPECT_EQ(keys(AFTER, "G09     ", order), good(10, 20));
        EXPECT_EQ(keys(LAST, nullptr, order), good(10, 20));
        EXPECT_EQ(keys(BEFORE, "G10     ", order), good(0, 10));
        /* anchored on a bad row: it still has its place */
        EXPECT_EQ(keys(AFTER, "G05X    ", order), good(6, 16));
    }
}

TEST_F(Hostile, WrongSizeRecordIsNotRead)
{
    Bytes out(DOCTOR_SIZE, 0x5A);
    EXPECT_EQ(doctor_read("G01X    ", out.data()), STORE_CORRUPT);
    EXPECT_EQ(doctor_read("G05X    ", out.data()), STORE_CORRUPT);
    EXPECT_EQ(out, Bytes(DOCTOR_SIZE, 0x5A));
}

TEST_F(StoreFixture, NonTextSettingIsReadSafely)
{
    open_store(Backing::file);
    DirectDb db(path_);
    ASSERT_EQ(sqlite3_exec(db,
                           "INSERT INTO setting (key, value) VALUES ('blob', zeroblob(500)),"
                           " ('number', 12345)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    char value[100];
    EXPECT_EQ(setting_get("blob", value), 0);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(setting_get("number", value), 0);
    EXPECT_STREQ(value, "12345");
}

} // namespace
} // namespace store_test
