/* The SQLite store's doctor entries beside their name keys (schema version 3, doctor_by_name):
 *   - a store of version 2 is brought to version 3 with an entry for every doctor the lists can
 *     show and none for a row they cannot, and lists the same pages in name order as before;
 *   - a version 2 store that cannot be upgraded yet (another process holds the write lock) is
 *     listed in name order by its name index, as it is;
 *   - the entries follow every write of the doctor table, another tool's SQL included: insert,
 *     update, rename, delete, REPLACE, and rows the lists cannot show. */
#include "walk.h"

namespace store_test {
namespace {

const OrderCase BY_NAME{STORE_DOCTORS, 1, "doctors_by_name"};

/* The list entry the store hands out for a doctor record. */
std::string entry_of(const Bytes &record)
{
    return field(record.data(), 0, DOCTOR_ENTRY_HEAD) +
           field(record.data(), DOCTOR_ENTRY_NAMES, DOCTOR_ENTRY_NAMES_SIZE);
}

/* Runs sql with the values bound as ?1, ?2, ...; SQLite's result code. */
int run_with(sqlite3 *db, const std::string &sql, const std::vector<SqlValue> &values)
{
    sqlite3_stmt *s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    for (size_t i = 0; rc == SQLITE_OK && i < values.size(); ++i) {
        const SqlValue &v = values[i];
        const int at = static_cast<int>(i) + 1;
        rc = v.type == SqlValue::blob
                 ? sqlite3_bind_blob(s, at, v.bytes.data(), static_cast<int>(v.bytes.size()),
                                     SQLITE_TRANSIENT)
             : v.type == SqlValue::text
                 ? sqlite3_bind_text(s, at, v.bytes.data(), static_cast<int>(v.bytes.size()),
                                     SQLITE_TRANSIENT)
             : v.type == SqlValue::integer ? sqlite3_bind_int64(s, at, v.number)
                                           : sqlite3_bind_double(s, at, v.fraction);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_step(s) == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db);
    sqlite3_finalize(s);
    return rc;
}

class Entries : public ::testing::Test {
protected:
    void TearDown() override { store_close(); }

    /* A store of the current version holding doctors 0..count-1 of make(). */
    void fill(int count)
    {
        ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
        for (int i = 0; i < count; ++i) {
            Bytes r = make(STORE_DOCTORS, i);
            add(STORE_DOCTORS, r);
            model_.add(r);
        }
        store_close();
    }

    /* Turns the store back into the form of version 2: the name index in place of the entries,
     * and rows that only a tool that turned the checks off could write. */
    void make_version_two()
    {
        sqlite3 *db = open_directly(path_);
        run_sql(db, "DROP TRIGGER doctor_by_name_before_insert; DROP TRIGGER doctor_by_name_insert;"
                    "DROP TRIGGER doctor_by_name_update; DROP TRIGGER doctor_by_name_delete;"
                    "DROP TABLE doctor_by_name;"
                    "CREATE INDEX doctor_by_name ON doctor (sort_name_1, sort_name_2, code);"
                    "PRAGMA user_version=2; PRAGMA ignore_check_constraints=ON;");
        Row cut_short = store_row(STORE_DOCTORS, make(STORE_DOCTORS, 900));
        cut_short.back() = blob_value("a record cut short");
        Row text_code = store_row(STORE_DOCTORS, make(STORE_DOCTORS, 901));
        text_code.front() = text_value(text_code.front().bytes);
        for (const Row &row : {cut_short, text_code})
            EXPECT_EQ(insert_row(db, "doctor", row), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    /* The whole name order, both ways, and the first page's bytes, against the model. */
    void expect_listed_as_the_model()
    {
        EXPECT_EQ(walk_forward(BY_NAME, 7), model_.keys());
        EXPECT_EQ(walk_backward(BY_NAME, 7), model_.keys());
        Bytes page(10 * DOCTOR_ENTRY_SIZE);
        ASSERT_EQ(doctor_list(1, 0, FIRST, nullptr, 1, page.data(), 10), 0);
        const std::vector<std::string> keys = model_.keys();
        for (size_t i = 0; i < 10 && i < keys.size(); ++i)
            EXPECT_EQ(field(page.data(), i * DOCTOR_ENTRY_SIZE, DOCTOR_ENTRY_SIZE),
                      entry_of(model_.record(keys[i])))
                << "slot " << i;
    }

    /* A number that a query gives on the store's file, through a connection of the test's own. */
    sqlite3_int64 number(const std::string &sql) { return query_number(DirectDb(path_), sql); }

    TempDir dir_;
    std::string path_ = dir_.file("store.db");
    Model model_{BY_NAME};
};

TEST_F(Entries, VersionTwoStoreIsBroughtToTheEntries)
{
    fill(60);
    make_version_two();
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    EXPECT_EQ(number("PRAGMA user_version"), 3);
    EXPECT_EQ(number("SELECT count(*) FROM doctor_by_name"), 60)
        << "the two rows that cannot be listed have none";
    EXPECT_EQ(
        number(
            "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'doctor_by_name'"),
        0);
    EXPECT_EQ(number("SELECT count(*) FROM doctor"), 62) << "every row is kept";
    expect_listed_as_the_model();
    /* and the entries follow the store's own writes from then on */
    Bytes renamed = make(STORE_DOCTORS, 3);
    put(renamed, DOCTOR_NAME_PART_1, 30, "Aardvark");
    ASSERT_EQ(store_record_put(STORE_DOCTORS, renamed.data(), true), 0) << store_last_error();
    model_.add(renamed);
    expect_listed_as_the_model();
}

TEST_F(Entries, VersionTwoStoreThatCannotBeUpgradedIsListedByItsIndex)
{
    fill(45);
    make_version_two();
    WriterProcess writer(path_, "SELECT 1");
    ASSERT_EQ(writer.error(), "");
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    EXPECT_EQ(number("PRAGMA user_version"), 2) << "read as it is";
    expect_listed_as_the_model();
}

/* Another tool writes the doctor table with SQL while the store is open. */
TEST_F(Entries, EntriesFollowEveryWriteOfTheDoctorTable)
{
    fill(40);
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    sqlite3 *db = open_directly(path_);
    struct Write {
        const char *what;
        std::string sql;
        Row values;
        int listable_record; /* the make() record that the model then holds under that key, or -1 */
        std::string removed; /* the key the model then no longer holds */
    };
    Bytes renamed = make(STORE_DOCTORS, 7);
    put(renamed, DOCTOR_NAME_PART_1, 30, "Zzyzx");
    put(renamed, DOCTOR_NAME_PART_2, 30, "Quinn");
    const Row renamed_row = store_row(STORE_DOCTORS, renamed);
    Bytes replaced = make(STORE_DOCTORS, 12);
    put(replaced, DOCTOR_NAME_PART_1, 30, "Abbott");
    const Row replaced_row = store_row(STORE_DOCTORS, replaced);
    const std::string code_20 = field(make(STORE_DOCTORS, 20).data(), 0, CODE_WIDTH);
    const std::string code_25 = field(make(STORE_DOCTORS, 25).data(), 0, CODE_WIDTH);
    Row short_row = store_row(STORE_DOCTORS, make(STORE_DOCTORS, 42));
    short_row.back() = blob_value("short");
    const std::vector<Write> writes = {
        {"an insert", "INSERT INTO doctor VALUES (?1, ?2, ?3, ?4)",
         store_row(STORE_DOCTORS, make(STORE_DOCTORS, 41)), 41, ""},
        {"a rename by update",
         "UPDATE doctor SET sort_name_1 = ?2, sort_name_2 = ?3, record = ?4 WHERE code = ?1",
         renamed_row, -1, ""},
        {"a delete", "DELETE FROM doctor WHERE code = ?1", {blob_value(code_20)}, -1, code_20},
        {"a REPLACE under another name", "INSERT OR REPLACE INTO doctor VALUES (?1, ?2, ?3, ?4)",
         replaced_row, -1, ""},
        {"the checks turned off", "PRAGMA ignore_check_constraints=ON", {}, -1, ""},
        {"an update the lists cannot show",
         "UPDATE doctor SET record = ?2 WHERE code = ?1",
         {blob_value(code_25), blob_value("short")},
         -1,
         code_25},
        {"a row the lists cannot show", "INSERT INTO doctor VALUES (?1, ?2, ?3, ?4)", short_row, -1,
         ""},
    };
    for (const Write &w : writes) {
        ASSERT_EQ(run_with(db, w.sql, w.values), SQLITE_OK) << w.what << ": " << sqlite3_errmsg(db);
        if (w.listable_record >= 0)
            model_.add(make(STORE_DOCTORS, w.listable_record));
        if (!w.removed.empty())
            model_.remove(w.removed);
    }
    model_.add(renamed);
    model_.add(replaced);
    sqlite3_close(db);
    expect_listed_as_the_model();
    EXPECT_EQ(number("SELECT count(*) FROM doctor_by_name"),
              static_cast<sqlite3_int64>(model_.keys().size()));
}

} // namespace
} // namespace store_test
