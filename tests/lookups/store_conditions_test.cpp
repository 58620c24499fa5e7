// The three lookups end to end on stores that another tool or another process has a hand in:
// rows written with SQL behind the store's back (codes and names as TEXT, records cut short), a
// store that the user may only read, and a store beside another process's write transaction.
// In each the lookup opens on the right page, pages in order and returns the chosen entry; a
// remembered entry that cannot be written is not reported.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "conditions.h"
#include "host/host_context.h"
#include "host/host_library.h"
#include "host/keys.h"
#include "lookup/memory.h"
#include "lookups.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "walk.h"

namespace {

using namespace store_test;

struct Lookup {
    OrderCase order;
    LookupFn lookup;
    const char *order_setting;  // the display-order key, or null for areas
    const char *remembered_key; // for station 0x2C
};

const Lookup LOOKUPS[] = {
    {{STORE_AREAS, 1, "areas"}, lookup_areas, nullptr, "CurrentArea:2C"},
    {{STORE_DOCTORS, 0, "doctors_by_code"},
     lookup_doctors,
     "DocMaint:DisplayOrder",
     "CurrentDoctor:2C"},
    {{STORE_DOCTORS, 1, "doctors_by_name"},
     lookup_doctors,
     "DocMaint:DisplayOrder",
     "CurrentDoctor:2C"},
    {{STORE_LOCATIONS, 0, "locations_by_code"},
     lookup_locations,
     "LocMaint:DisplayOrder",
     "CurrentLocation:2C"},
    {{STORE_LOCATIONS, 1, "locations_by_name"},
     lookup_locations,
     "LocMaint:DisplayOrder",
     "CurrentLocation:2C"},
};

void PrintTo(const Lookup &l, std::ostream *os) { *os << l.order.name; }

class StoreConditions : public testing::TestWithParam<Lookup> {
protected:
    void SetUp() override
    {
        headless_reset();
        hostkit_reset();
        hostkit_set_station_number(0x2C);
        memset(&settings_, 0, sizeof settings_);
        settings_.colour_a = 0x17;
        settings_.colour_border = 0x1F;
        memset(&context_, 0, sizeof context_);
        host_context_put<DisplaySettings *>(&context_, HOST_CONTEXT_SETTINGS, &settings_);
    }
    void TearDown() override
    {
        EXPECT_EQ(lookup_live_blocks(), 0);
        EXPECT_EQ(headless_open_screens(), 0);
        store_close();
    }

    // 300 valid entries and the display order; the keys in the lookup's order.
    std::vector<std::string> fill()
    {
        const Lookup &l = GetParam();
        Model model(l.order);
        for (int i = 0; i < 300; ++i) {
            Bytes r = make(l.order.kind, i);
            add(l.order.kind, r);
            model.add(r);
        }
        if (l.order_setting) {
            EXPECT_EQ(setting_put(l.order_setting, l.order.order ? "1" : "0"), 0);
        }
        return model.keys();
    }

    // The key of the entry that the lookup returns for the keys, or "" when it returns 0.
    std::string chosen(const std::vector<int32_t> &keys)
    {
        const Lookup &l = GetParam();
        std::vector<unsigned char> out(400, 0xAB);
        headless_push_keys(keys.data(), (int32_t)keys.size());
        if (!l.lookup(&context_, 1, 0, out.data()))
            return "";
        return field(out.data(), key_offset(l.order.kind), store_key_width(l.order.kind));
    }

    // Pages of 20 rows: PgDn and PgUp move the view by a page and put the cursor on its top row,
    // End shows the last page with the cursor on its last row.
    void expect_pages(const std::vector<std::string> &keys)
    {
        ASSERT_EQ(keys.size(), 300u);
        EXPECT_EQ(chosen({KEY_ENTER}), keys[0]);
        EXPECT_EQ(chosen({KEY_PGDN, KEY_ENTER}), keys[20]);
        EXPECT_EQ(chosen({KEY_PGDN, KEY_PGDN, KEY_PGUP, KEY_DOWN, KEY_ENTER}), keys[21]);
        EXPECT_EQ(chosen({KEY_END, KEY_ENTER}), keys[299]);
        EXPECT_EQ(chosen({KEY_END, KEY_PGUP, KEY_ENTER}), keys[260]);
    }

    DisplaySettings settings_;
    HostContext context_;
};

// A dozen rows as the sqlite3 command line writes them (codes and names as TEXT, records cut
// short), and a whole record keyed as TEXT, got in past the schema's checks: the lookup passes
// over them.
TEST_P(StoreConditions, RowsWrittenBehindTheStoresBackArePassedOver)
{
    const Lookup &l = GetParam();
    TempDir dir;
    const std::string path = dir.file("store.db");
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    const std::vector<std::string> keys = fill();
    DirectDb db(path); /* another program's connection */
    run_sql(db, "PRAGMA ignore_check_constraints=ON");
    for (int i = 0; i < 13; ++i) {
        char key[16];
        snprintf(key, sizeof key, i % 2 ? "Z%02d" : "A%02d", i);
        Bytes record = make(l.order.kind, 900 + i);
        put(record, key_offset(l.order.kind), store_key_width(l.order.kind), key);
        Row row = store_row(l.order.kind, record);
        for (size_t c = 0; c + 1 < row.size(); ++c) // key and names as TEXT
            row[c] = text_value(c == 0 && i < 12 ? std::string(key) : row[c].bytes);
        if (i < 12)
            row.back().bytes.resize(record.size() / 3); // the last keeps its whole record
        ASSERT_EQ(insert_row(db, table_of(l.order.kind), row), SQLITE_OK);
    }
    long stored = 0; /* the store sees the other program's rows: they are there to pass over */
    ASSERT_EQ(store_record_each(
                  l.order.kind,
                  [](const unsigned char *, size_t, void *n) -> int32_t {
                      ++*static_cast<long *>(n);
                      return 0;
                  },
                  &stored),
              0);
    EXPECT_EQ(stored, static_cast<long>(keys.size()) + 13);
    expect_pages(keys);
}

TEST_P(StoreConditions, StoreThatMayOnlyBeReadIsListed)
{
    TempDir dir;
    const std::string path = dir.file("store.db");
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    const std::vector<std::string> keys = fill();
    store_close();
    EXPECT_UNPRIVILEGED_PASSES(dir.path(), [&] {
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
        ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
        expect_pages(keys);
        char value[100];
        EXPECT_EQ(setting_get(GetParam().remembered_key, value), STORE_NOT_FOUND)
            << "the choice could not be remembered";
        EXPECT_EQ(hostkit_report_count(), 0) << "a lookup reports nothing";
    });
}

INSTANTIATE_TEST_SUITE_P(Lookups, StoreConditions, testing::ValuesIn(LOOKUPS),
                         [](const testing::TestParamInfo<Lookup> &info) {
                             return std::string(info.param.order.name);
                         });

// Beside a writer the lookup lists and returns its choice; remembering it waits for the write
// lock as every write does, and then fails unnoticed.
TEST(StoreConditionsBesideAWriter, LocationLookupWorks)
{
    headless_reset();
    hostkit_reset();
    hostkit_set_station_number(0x2C);
    TempDir dir;
    const std::string path = dir.file("store.db");
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    const OrderCase by_name{STORE_LOCATIONS, 1, "locations_by_name"};
    Model model(by_name);
    for (int i = 0; i < 45; ++i) {
        Bytes r = make(STORE_LOCATIONS, i);
        add(STORE_LOCATIONS, r);
        model.add(r);
    }
    ASSERT_EQ(setting_put("LocMaint:DisplayOrder", "1"), 0);
    store_close();

    WriterProcess writer(path, "INSERT INTO setting VALUES ('other', 'x');");
    ASSERT_EQ(writer.error(), "");
    ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
    DisplaySettings settings;
    memset(&settings, 0, sizeof settings);
    HostContext context;
    memset(&context, 0, sizeof context);
    host_context_put<DisplaySettings *>(&context, HOST_CONTEXT_SETTINGS, &settings);
    std::vector<unsigned char> out(40, 0xAB);
    const int32_t keys[] = {KEY_PGDN, KEY_ENTER};
    headless_push_keys(keys, 2);
    ASSERT_EQ(lookup_locations(&context, 1, 0, out.data()), 1);
    EXPECT_EQ(field(out.data(), 0, 8), model.keys()[20]);
    char value[100];
    EXPECT_EQ(setting_get("CurrentLocation:2C", value), STORE_NOT_FOUND);
    EXPECT_EQ(lookup_live_blocks(), 0);
    EXPECT_EQ(headless_open_screens(), 0);
    store_close();
}

} // namespace
