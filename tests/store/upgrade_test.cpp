/* Opening a store made by the earlier schema (version 1), whose columns took any value: the
 * store is upgraded in place, once. Every record that can be kept is kept, under the key its own
 * key field gives it, whatever type the row's key had; a row that holds no record of the
 * kind's size or no key, or a second row for a key, is set aside with the reason, byte for byte;
 * settings and the places of departed codes stay. */
#include "conditions.h"
#include "walk.h"

namespace store_test {
namespace {

/* The key that a record's key field gives: its content up to a NUL, blank-padded. */
std::string key_form(StoreKind kind, const std::string &record)
{
    std::string key = record.substr(key_offset(kind), store_key_width(kind));
    size_t nul = key.find('\0');
    if (nul != std::string::npos)
        key.replace(nul, std::string::npos, key.size() - nul, ' ');
    return key;
}

int32_t read_record(StoreKind kind, const std::string &key, Bytes *out)
{
    out->assign(store_record_size(kind), 0);
    switch (kind) {
    case STORE_AREAS: return area_read(key.c_str(), out->data());
    case STORE_DOCTORS: return doctor_read(key.c_str(), out->data());
    case STORE_LOCATIONS: return location_read(key.c_str(), out->data());
    }
    return -1;
}

/* A row of the earlier store and what the upgrade makes of it. */
struct EarlierRow {
    const char *what;
    void (*apply)(StoreKind kind, Row &row);
    const char *set_aside; /* part of the reason it is set aside for, or null when it is kept */
};

const EarlierRow EARLIER_ROWS[] = {
    {"key as TEXT", [](StoreKind, Row &r) { r[0] = text_value(r[0].bytes); }, nullptr},
    {"key as TEXT without its blanks",
     [](StoreKind, Row &r) { r[0] = text_value(rtrim(r[0].bytes)); }, nullptr},
    {"key as an integer", [](StoreKind, Row &r) { r[0] = integer_value(4711); }, nullptr},
    {"key one byte short", [](StoreKind, Row &r) { r[0].bytes.pop_back(); }, nullptr},
    {"key that is not the record's", [](StoreKind, Row &r) { r[0].bytes[0] = '~'; }, nullptr},
    {"key field ending at a NUL",
     [](StoreKind kind, Row &r) { r.back().bytes[key_offset(kind) + 2] = '\0'; }, nullptr},
    {"record as TEXT of its layout's size",
     [](StoreKind, Row &r) { r.back() = text_value(r.back().bytes); }, nullptr},
    {"sort names as TEXT", [](StoreKind, Row &r) { r[1] = text_value(r[1].bytes); }, nullptr},
    {"sort name of other text",
     [](StoreKind, Row &r) { r[1].bytes = fixed("ELSEWHERE", r[1].bytes.size()); }, nullptr},
    {"record one byte short", [](StoreKind, Row &r) { r.back().bytes.pop_back(); }, "bytes"},
    {"record of 12 bytes", [](StoreKind, Row &r) { r.back().bytes.resize(12); }, "12 bytes"},
    {"record one byte long", [](StoreKind, Row &r) { r.back().bytes += 'x'; }, "bytes"},
    {"record as an integer", [](StoreKind, Row &r) { r.back() = integer_value(7); }, "integer"},
    {"blank key in the record",
     [](StoreKind kind, Row &r) {
         r.back().bytes.replace(key_offset(kind), store_key_width(kind), store_key_width(kind),
                                ' ');
     },
     "blank"},
};

/* The values of one column of a table's rows, as (type, bytes) pairs. */
std::vector<std::pair<int, std::string>> column_values(sqlite3 *db, const std::string &sql)
{
    std::vector<std::pair<int, std::string>> out;
    sqlite3_stmt *s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sql;
    while (s && sqlite3_step(s) == SQLITE_ROW) {
        const void *bytes = sqlite3_column_blob(s, 0);
        out.emplace_back(sqlite3_column_type(s, 0),
                         std::string(bytes ? static_cast<const char *>(bytes) : "",
                                     static_cast<size_t>(sqlite3_column_bytes(s, 0))));
    }
    sqlite3_finalize(s);
    return out;
}

int sqlite_type(const SqlValue &v)
{
    switch (v.type) {
    case SqlValue::blob: return SQLITE_BLOB;
    case SqlValue::text: return SQLITE_TEXT;
    case SqlValue::integer: return SQLITE_INTEGER;
    case SqlValue::real: return SQLITE_FLOAT;
    }
    return 0;
}

std::string as_bytes(const SqlValue &v)
{
    return v.type == SqlValue::integer ? std::to_string(v.number) : v.bytes;
}

class Upgrade : public ::testing::TestWithParam<StoreKind> {
protected:
    void TearDown() override { store_close(); }

    /* The earlier store: 40 entries as it wrote them, a row of each of EARLIER_ROWS, and a TEXT
     * twin of entry 0 that another tool added before it (TEXT keys sort first). */
    void make_store()
    {
        const StoreKind kind = GetParam();
        make_earlier_store(path_);
        sqlite3 *db = open_directly(path_);
        for (int i = 0; i < 40; ++i) {
            Bytes r = make(kind, i);
            ASSERT_EQ(insert_row(db, table_of(kind), store_row(kind, r)), SQLITE_OK);
            model_.add(r);
        }
        Bytes twin = make(kind, 0);
        twin.back() = '#';
        Row twin_row = store_row(kind, twin);
        twin_row[0] = text_value(twin_row[0].bytes);
        ASSERT_EQ(insert_row(db, table_of(kind), twin_row), SQLITE_OK);
        aside_.push_back({record_value(twin), "another"});
        int n = 0;
        for (const EarlierRow &e : EARLIER_ROWS) {
            Bytes record = make(kind, 400 + 7 * n++);
            Row row = store_row(kind, record);
            e.apply(kind, row);
            ASSERT_EQ(insert_row(db, table_of(kind), row), SQLITE_OK) << e.what;
            if (e.set_aside) {
                aside_.push_back({row.back(), e.set_aside});
            } else {
                const std::string &bytes = row.back().bytes; /* as the row held it */
                kept_.push_back({e.what, key_form(kind, bytes), Bytes(bytes.begin(), bytes.end())});
                model_.add(kept_.back().record);
            }
        }
        run_sql(db, "INSERT INTO setting VALUES ('CurrentLocation:1F', 'L1      ')");
        /* departed codes: one as the store wrote it, one as TEXT by another tool */
        const std::string name(fixed("PAST", 30)), blank(30, ' ');
        if (kind == STORE_LOCATIONS) {
            ASSERT_EQ(
                insert_row(db, "location_departed", {text_value("L-GONE"), text_value("GONE")}),
                SQLITE_OK);
            ASSERT_EQ(
                insert_row(db, "location_departed", {blob_value("L-PAST  "), blob_value(name)}),
                SQLITE_OK);
        }
        if (kind == STORE_DOCTORS) {
            ASSERT_EQ(insert_row(db, "doctor_departed",
                                 {text_value("D-GONE"), text_value("GONE"), text_value("")}),
                      SQLITE_OK);
            ASSERT_EQ(insert_row(db, "doctor_departed",
                                 {blob_value("D-PAST  "), blob_value(name), blob_value(blank)}),
                      SQLITE_OK);
        }
        sqlite3_close(db);
    }

    struct Kept {
        const char *what;
        std::string key;
        Bytes record;
    };
    struct Aside {
        SqlValue record;
        const char *reason;
    };

    void expect_upgraded()
    {
        const StoreKind kind = GetParam();
        DirectDb db(path_); /* the store's file, as another program sees it */
        EXPECT_EQ(query_number(db, "PRAGMA user_version"), 3) << "the current version";
        for (const Kept &k : kept_) {
            Bytes out;
            EXPECT_EQ(read_record(kind, k.key, &out), 0) << k.what;
            EXPECT_EQ(out, k.record) << k.what;
        }
        Bytes out;
        ASSERT_EQ(read_record(kind, model_.key_of(make(kind, 0)), &out), 0);
        EXPECT_EQ(out, make(kind, 0)) << "the row the store wrote wins over its TEXT twin";

        const std::string table = std::string(table_of(kind)) + "_set_aside";
        auto records = column_values(db, "SELECT record FROM " + table);
        auto reasons = column_values(db, "SELECT reason FROM " + table);
        ASSERT_EQ(records.size(), aside_.size());
        for (const Aside &a : aside_) {
            auto at = std::find(records.begin(), records.end(),
                                std::make_pair(sqlite_type(a.record), as_bytes(a.record)));
            ASSERT_NE(at, records.end()) << "set aside as it was: " << a.reason;
            const std::string &reason = reasons[static_cast<size_t>(at - records.begin())].second;
            EXPECT_NE(reason.find(a.reason), std::string::npos) << reason;
        }

        for (int32_t order : {0, 1}) {
            const OrderCase c{kind, order, ""};
            Model model(c);
            for (const std::string &key : model_.keys())
                model.add(model_.record(key));
            EXPECT_EQ(walk_forward(c, 10), model.keys()) << "order " << order;
            EXPECT_EQ(walk_backward(c, 10), model.keys()) << "order " << order;
        }
        char value[100];
        EXPECT_EQ(setting_get("CurrentLocation:1F", value), 0);
        EXPECT_STREQ(value, "L1      ");

        /* from now on the schema refuses a TEXT key */
        Row row = store_row(kind, make(kind, 990));
        row[0] = text_value(row[0].bytes);
        EXPECT_EQ(insert_row(db, table_of(kind), row), SQLITE_CONSTRAINT_CHECK);
    }

    TempDir dir_;
    const std::string path_ = dir_.file("earlier.db");
    Model model_{OrderCase{GetParam(), 1, ""}};
    std::vector<Kept> kept_;
    std::vector<Aside> aside_;
};

TEST_P(Upgrade, KeepsEveryRecordThatCanBeKeptAndSetsAsideTheRest)
{
    make_store();
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    expect_upgraded();
    store_close();
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    expect_upgraded(); /* a second open finds nothing more to do */
}

/* Doctors and locations: the kinds that the host's forms add, and that keep departed codes. */
class UpgradeOfCodes : public Upgrade {};

TEST_P(UpgradeOfCodes, CodeStoredAsTextCannotBeAddedAgain)
{
    const StoreKind kind = GetParam();
    make_earlier_store(path_);
    sqlite3 *db = open_directly(path_);
    Bytes record = make(kind, 3);
    Row row = store_row(kind, record);
    row[0] = text_value(rtrim(row[0].bytes));
    ASSERT_EQ(insert_row(db, table_of(kind), row), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    const std::string key = model_.key_of(record);
    Bytes out;
    EXPECT_EQ(read_record(kind, key, &out), 0) << "the form's existence check finds it";
    Bytes again = make(kind, 3);
    again.back() = '+';
    int32_t status = kind == STORE_DOCTORS ? doctor_write("        ", again.data())
                                           : location_write("        ", again.data());
    EXPECT_EQ(status, STORE_EXISTS);
    EXPECT_EQ(query_number(DirectDb(path_), std::string("SELECT count(*) FROM ") + table_of(kind)),
              1);
}

TEST_P(UpgradeOfCodes, DepartedCodesKeepTheirPlaces)
{
    const StoreKind kind = GetParam();
    make_store();
    ASSERT_EQ(store_open(path_.c_str()), 0) << store_last_error();
    const std::string prefix = kind == STORE_DOCTORS ? "D-" : "L-";
    for (const char *name : {"GONE", "PAST"}) {
        const std::string anchor = fixed(prefix + name, 8);
        std::vector<std::string> at = {fixed(name, 30)};
        if (kind == STORE_DOCTORS)
            at.push_back(std::string(30, ' '));
        at.push_back(anchor);
        Bytes page(10 * store_entry_size(kind), 0);
        ASSERT_EQ(list(kind, AFTER, anchor.c_str(), 1, page.data(), 10), 0);
        EXPECT_EQ(page_keys(kind, page, 10), model_.around(at, true, 10)) << anchor;
        ASSERT_EQ(list(kind, BEFORE, anchor.c_str(), 1, page.data(), 10), 0);
        EXPECT_EQ(page_keys(kind, page, 10), model_.around(at, false, 10)) << anchor;
    }
}

std::string kind_name(const ::testing::TestParamInfo<StoreKind> &info)
{
    return table_of(info.param);
}

INSTANTIATE_TEST_SUITE_P(Kinds, Upgrade,
                         ::testing::Values(STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS), kind_name);
INSTANTIATE_TEST_SUITE_P(Kinds, UpgradeOfCodes, ::testing::Values(STORE_DOCTORS, STORE_LOCATIONS),
                         kind_name);

} // namespace
} // namespace store_test
