/* Rows that another tool wrote with SQL, behind the store's back: keys and names as TEXT,
 * integers or reals, records shorter or longer than their layout, keys that are not the record's.
 * The schema refuses every such row; where one gets in all the same (a tool that turns the
 * checks off), a list walks past it: every page stays in order, the walk ends, and no valid
 * entry is hidden or shown twice. */
#include "conditions.h"
#include "walk.h"

namespace store_test {
namespace {

SqlValue &key_of(Row &row) { return row.front(); }
SqlValue &record_of(Row &row) { return row.back(); }

/* One way of spoiling a row. */
struct Spoil {
    const char *what;
    void (*apply)(StoreKind kind, Row &row);
    bool in_walk; /* also among the rows that the walk meets */
    bool listed;  /* a list shows the row in its place */
    bool areas_only;
};

const Spoil SPOILS[] = {
    {"key as TEXT", [](StoreKind, Row &r) { key_of(r) = text_value(key_of(r).bytes); }, true, false,
     false},
    {"key as TEXT without its blanks",
     [](StoreKind, Row &r) { key_of(r) = text_value(rtrim(key_of(r).bytes)); }, true, false, false},
    {"key as an integer", [](StoreKind, Row &r) { key_of(r) = integer_value(4711); }, true, false,
     false},
    {"key as a real", [](StoreKind, Row &r) { key_of(r) = real_value(0.5); }, true, false, false},
    {"key one byte short", [](StoreKind, Row &r) { key_of(r).bytes.pop_back(); }, true, false,
     false},
    {"key that is not the record's", [](StoreKind, Row &r) { key_of(r).bytes[0] = '~'; }, true,
     false, false},
    {"key with a NUL inside",
     [](StoreKind kind, Row &r) {
         key_of(r).bytes[2] = '\0';
         record_of(r).bytes[key_offset(kind) + 2] = '\0';
     },
     true, false, false},
    {"blank key, in the row and in the record",
     [](StoreKind kind, Row &r) {
         std::string blank(store_key_width(kind), ' ');
         key_of(r).bytes = blank;
         record_of(r).bytes.replace(key_offset(kind), blank.size(), blank);
     },
     true, false, false},
    {"record one byte short", [](StoreKind, Row &r) { record_of(r).bytes.pop_back(); }, true, false,
     false},
    {"record of 12 bytes", [](StoreKind, Row &r) { record_of(r).bytes.resize(12); }, true, false,
     false},
    {"record one byte long", [](StoreKind, Row &r) { record_of(r).bytes += ' '; }, true, false,
     false},
    {"record as an integer", [](StoreKind, Row &r) { record_of(r) = integer_value(7); }, true,
     false, false},
    {"record as TEXT of its layout's size",
     [](StoreKind, Row &r) { record_of(r) = text_value(record_of(r).bytes); }, true, true, false},
    {"sort name as TEXT", [](StoreKind, Row &r) { r[1] = text_value(r[1].bytes); }, false, false,
     false},
    {"sort name one byte short", [](StoreKind, Row &r) { r[1].bytes.pop_back(); }, false, false,
     false},
    {"sort name that is not the name's",
     [](StoreKind, Row &r) { r[1].bytes = fixed("SOMEWHERE ELSE", r[1].bytes.size()); }, true,
     false, true},
};

/* A dozen rows as the sqlite3 command line writes them: codes and names as TEXT, records cut
 * short. */
void add_text_rows(sqlite3 *db, StoreKind kind)
{
    for (int i = 0; i < 12; ++i) {
        char key[16];
        snprintf(key, sizeof key, i % 2 ? "Z%02d" : "A%02d", i);
        Bytes record = make(kind, 900 + i);
        put(record, key_offset(kind), store_key_width(kind), key);
        Row row = store_row(kind, record);
        for (size_t c = 0; c + 1 < row.size(); ++c)
            row[c] = text_value(c == 0 ? std::string(key) : row[c].bytes);
        record_of(row).bytes.resize(record.size() / 2);
        EXPECT_EQ(insert_row(db, table_of(kind), row), SQLITE_OK);
    }
}

TEST_F(StoreFixture, SchemaRefusesRowsThatCannotBeListed)
{
    open_store(Backing::file);
    DirectDb db(path_);
    int n = 0;
    for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS}) {
        for (const Spoil &spoil : SPOILS) {
            if (spoil.areas_only && kind != STORE_AREAS)
                continue;
            Row row = store_row(kind, make(kind, 500 + n++));
            spoil.apply(kind, row);
            EXPECT_EQ(insert_row(db, table_of(kind), row), SQLITE_CONSTRAINT_CHECK)
                << table_of(kind) << ": " << spoil.what;
        }
        /* what the store writes itself goes in, also a record whose key field ends at a NUL */
        Bytes record = make(kind, 700 + n++);
        EXPECT_EQ(insert_row(db, table_of(kind), store_row(kind, record)), SQLITE_OK)
            << table_of(kind);
        Bytes cut = make(kind, 700 + n++);
        Row cut_row = store_row(kind, cut);
        std::string key = key_of(cut_row).bytes;
        record_of(cut_row).bytes.replace(key_offset(kind) + 3, 2, std::string("\0Q", 2));
        key_of(cut_row).bytes = key.substr(0, 3) + std::string(key.size() - 3, ' ');
        if (kind == STORE_AREAS)
            cut_row[1].bytes = fold(key_of(cut_row).bytes);
        EXPECT_EQ(insert_row(db, table_of(kind), cut_row), SQLITE_OK) << table_of(kind) << ", NUL";
    }
    const std::string code(8, 'D'), name(30, 'N');
    EXPECT_EQ(
        insert_row(db, "doctor_departed", {blob_value(code), blob_value(name), blob_value(name)}),
        SQLITE_OK);
    EXPECT_EQ(insert_row(db, "location_departed", {blob_value(code), blob_value(name)}), SQLITE_OK);
    const struct {
        const char *what;
        const char *table;
        Row row;
    } departed[] = {
        {"code as TEXT", "location_departed", {text_value("L1"), blob_value(name)}},
        {"code of 9 bytes", "location_departed", {blob_value("L12345678"), blob_value(name)}},
        {"sort name as TEXT", "location_departed", {blob_value("L2      "), text_value(name)}},
        {"second sort name short",
         "doctor_departed",
         {blob_value("D2      "), blob_value(name), blob_value("N")}},
    };
    for (const auto &d : departed)
        EXPECT_EQ(insert_row(db, d.table, d.row), SQLITE_CONSTRAINT_CHECK)
            << d.table << ": " << d.what;
}

class ForeignRowsInTheWalk : public StoreFixture,
                             public ::testing::WithParamInterface<OrderCase> {};

TEST_P(ForeignRowsInTheWalk, EveryValidEntryOnceInOrderBothWays)
{
    const OrderCase c = GetParam();
    open_store(Backing::file);
    Model model(c);
    for (int i = 0; i < 300; ++i) {
        Bytes r = make(c.kind, i);
        add(c.kind, r);
        model.add(r);
    }
    /* a tool that turns the schema's checks off gets them in all the same */
    DirectDb db(path_); /* another program's connection */
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA ignore_check_constraints=ON", nullptr, nullptr, nullptr),
              SQLITE_OK);
    int n = 0;
    for (const Spoil &spoil : SPOILS) {
        if (!spoil.in_walk || (spoil.areas_only && c.kind != STORE_AREAS))
            continue;
        /* 311, 322, ...: names among the valid ones, keys between theirs */
        Bytes record = make(c.kind, 300 + 11 * ++n);
        Row row = store_row(c.kind, record);
        spoil.apply(c.kind, row);
        ASSERT_EQ(insert_row(db, table_of(c.kind), row), SQLITE_OK) << spoil.what;
        if (spoil.listed)
            model.add(record);
    }
    add_text_rows(db, c.kind);

    const std::vector<std::string> expected = model.keys();
    for (int32_t count : {10, 7}) {
        SCOPED_TRACE(testing::Message() << "pages of " << count);
        EXPECT_EQ(walk_forward(c, count), expected);
        EXPECT_EQ(walk_backward(c, count), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, ForeignRowsInTheWalk, ::testing::ValuesIn(ORDERS),
                         [](const ::testing::TestParamInfo<OrderCase> &info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace store_test
