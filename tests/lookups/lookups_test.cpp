// lookup_areas, lookup_doctors and lookup_locations end to end, through the headless screen
// library, the SQLite store (a fresh in-memory database per case) and the host services stand-in
// (station 0x1A2B, so the remembered keys end in "1A2B"). Covered: an empty store; where the list
// opens for each start mode and remembered entry; the display-order settings; what a choice
// returns and remembers; Escape after scrolling; short keys; the colours and row widths handed
// to the list; the 20-character area name; a page that fails and is asked for again; and every
// allocation failed in turn. Every case ends with no block alive and no screen open.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "host/host_context.h"
#include "host/host_library.h"
#include "host/keys.h"
#include "lookup/memory.h"
#include "lookup/records.h"
#include "lookups.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "platform/store/store.h"
#include "tests/common/temp_dir.h"
#include "tests/common/text.h"
#include "tests/pick_list/list_calls.h"

namespace {

using test_common::fixed;
using test_common::put_fixed;

struct Kind {
    const char *name;
    LookupFn lookup;
    StoreKind store_kind;
    size_t entry_size;
    size_t key_width;
    const char *remembered_key; // the workstation key for station 0x1A2B
    const char *title;
    bool tests_flags;      // a remembered entry must be active (doctors and locations)
    int32_t row_positions; // data positions of a list row
};

const Kind kAreas{"areas",           lookup_areas, STORE_AREAS, 84, 20, "CurrentArea:1A2B",
                  "< Select Area >", false,        22};
const Kind kDoctors{"doctors", lookup_doctors,       STORE_DOCTORS,       130,
                    8,         "CurrentDoctor:1A2B", "< Select Doctor >", true,
                    43};
const Kind kLocations{"locations", lookup_locations,       STORE_LOCATIONS,       40,
                      8,           "CurrentLocation:1A2B", "< Select Location >", true,
                      43};

// A full record of the kind whose key is `key` and whose name is `name` (name_part_1 of a
// doctor); the bytes nobody interprets carry a pattern, so that a copy shows them.
std::vector<unsigned char> make_record(const Kind &kind, const std::string &key, uint16_t flags,
                                       const std::string &name)
{
    std::vector<unsigned char> bytes;
    if (kind.store_kind == STORE_AREAS) {
        AreaRecord r;
        for (size_t i = 0; i < sizeof r.host_0; ++i)
            r.host_0[i] = (char)(0xA0 + i);
        for (size_t i = 0; i < sizeof r.host_24; ++i)
            r.host_24[i] = (char)(i + 1);
        put_fixed(r.name, key, sizeof r.name);
        bytes.assign((unsigned char *)&r, (unsigned char *)&r + sizeof r);
    } else if (kind.store_kind == STORE_DOCTORS) {
        DoctorRecord r;
        memset(&r, ' ', sizeof r);
        put_fixed(r.code, key, sizeof r.code);
        record_set_flags(r.flags, flags);
        put_fixed(r.detail_6, "detail six", sizeof r.detail_6);
        put_fixed(r.name_block.name_part_1, name, sizeof r.name_block.name_part_1);
        put_fixed(r.name_block.name_part_2, "John", sizeof r.name_block.name_part_2);
        put_fixed(r.name_block.name_part_4, "Dr", sizeof r.name_block.name_part_4);
        put_fixed(r.detail_7, "detail seven", sizeof r.detail_7);
        r.marker = 1;
        bytes.assign((unsigned char *)&r, (unsigned char *)&r + sizeof r);
    } else {
        LocationRecord r;
        put_fixed(r.code, key, sizeof r.code);
        record_set_flags(r.flags, flags);
        put_fixed(r.name, name, sizeof r.name);
        bytes.assign((unsigned char *)&r, (unsigned char *)&r + sizeof r);
    }
    return bytes;
}

// The list entry that the lookup hands back for a full record.
std::vector<unsigned char> entry_of(const Kind &kind, const std::vector<unsigned char> &record)
{
    if (kind.store_kind != STORE_DOCTORS)
        return record;
    DoctorEntry entry;
    record_doctor_entry(reinterpret_cast<const DoctorRecord *>(record.data()), &entry);
    return std::vector<unsigned char>((unsigned char *)&entry,
                                      (unsigned char *)&entry + sizeof entry);
}

std::string key_text(const Kind &kind, const std::string &key)
{
    return fixed(key, kind.key_width);
}

std::string number_key(int n)
{
    char text[16];
    snprintf(text, sizeof text, "K%02d", n);
    return text;
}

std::optional<std::string> setting(const char *key)
{
    char value[100];
    memset(value, 0, sizeof value);
    if (setting_get(key, value) != 0)
        return std::nullopt;
    return std::string(value, strnlen(value, sizeof value));
}

class LookupTest : public testing::Test {
protected:
    void SetUp() override
    {
        headless_reset();
        hostkit_reset();
        hostkit_set_station_number(0x1A2B);
        lookup_fail_after(0);
        fresh_store();
        memset(&settings, 0, sizeof settings);
        settings.colour_a = 0x17;
        settings.colour_border = 0x1F;
        settings.colour_d = 0x70;
        memset(&context, 0, sizeof context);
        host_context_put<DisplaySettings *>(&context, HOST_CONTEXT_SETTINGS, &settings);
    }

    void TearDown() override
    {
        lookup_fail_after(0);
        EXPECT_EQ(lookup_live_blocks(), 0);
        EXPECT_EQ(headless_open_screens(), 0);
        store_close();
    }

    void fresh_store() { ASSERT_EQ(store_open(":memory:"), 0) << store_last_error(); }

    void put(const Kind &kind, const std::string &key, uint16_t flags, const std::string &name,
             bool replace = false)
    {
        std::vector<unsigned char> record = make_record(kind, key, flags, name);
        ASSERT_EQ(store_record_put(kind.store_kind, record.data(), replace), STORE_OK)
            << kind.name << " " << key;
    }

    // Entries K01..Kcount, all active, named so that both display orders agree.
    void seed(const Kind &kind, int count)
    {
        for (int n = 1; n <= count; ++n)
            put(kind, number_key(n), 1, "Name " + number_key(n));
    }

    // Runs the lookup over a key script; out starts filled with 0xAB.
    uint8_t run(const Kind &kind, int32_t start_mode, const std::vector<int32_t> &keys)
    {
        out.assign(400, 0xAB);
        headless_push_keys(keys.data(), (int32_t)keys.size());
        return kind.lookup(&context, start_mode, 12345, out.data());
    }

    bool out_untouched() const
    {
        for (unsigned char byte : out)
            if (byte != 0xAB)
                return false;
        return true;
    }

    std::string out_key(const Kind &kind) const
    {
        size_t offset = kind.store_kind == STORE_AREAS ? 4 : 0;
        std::string key((const char *)out.data() + offset, kind.key_width);
        return key.substr(0, key.find_last_not_of(' ') + 1);
    }

    bool out_is(const Kind &kind, const std::vector<unsigned char> &entry) const
    {
        return entry.size() == kind.entry_size &&
               memcmp(out.data(), entry.data(), entry.size()) == 0 && out[kind.entry_size] == 0xAB;
    }

    DisplaySettings settings;
    HostContext context;
    std::vector<unsigned char> out;
};

class EachLookup : public LookupTest, public testing::WithParamInterface<const Kind *> {
protected:
    const Kind &kind() const { return *GetParam(); }
};

TEST_P(EachLookup, EmptyStoreChoosesNothingAndKeepsTheRememberedSetting)
{
    ASSERT_EQ(setting_put(kind().remembered_key, "K07"), 0);
    EXPECT_EQ(run(kind(), 0, {KEY_ENTER}), 0);
    EXPECT_TRUE(out_untouched());
    EXPECT_EQ(setting(kind().remembered_key), std::optional<std::string>("K07"));
    EXPECT_EQ(run(kind(), 1, {KEY_ENTER}), 0);
    EXPECT_TRUE(out_untouched());
}

// Start mode 0: the list opens on the remembered entry only when it can be used.
TEST_P(EachLookup, StartModeZeroOpensOnAUsableRememberedEntry)
{
    const struct {
        const char *what;
        const char *value;    // the remembered setting, or null for none
        uint16_t flags_of_07; // flags of entry K07
        bool opens_on_07;     // else on the first entry, K01
    } rows[] = {
        {"nothing remembered", nullptr, 1, false},
        {"remembered entry gone from the store", "K99", 1, false},
        {"remembered and active", "K07", 1, true},
        {"remembered with flags 3", "K07", 3, true},
        {"remembered with flags 2 (inactive)", "K07", 2, !kind().tests_flags},
        {"remembered with flags 0 (inactive)", "K07", 0, !kind().tests_flags},
        {"remembered value without its trailing blanks", "K07", 1, true},
        {"remembered value empty", "", 1, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        fresh_store();
        seed(kind(), 25);
        put(kind(), "K07", row.flags_of_07, "Name K07", true);
        if (row.value) {
            // Written as the lookups write it (blank-padded), except in the row that says not.
            std::string value = strstr(row.what, "without") || !*row.value
                                    ? std::string(row.value)
                                    : key_text(kind(), row.value);
            ASSERT_EQ(setting_put(kind().remembered_key, value.c_str()), 0);
        }
        ASSERT_EQ(run(kind(), 0, {KEY_ENTER}), 1);
        EXPECT_EQ(out_key(kind()), row.opens_on_07 ? "K07" : "K01");
    }
}

TEST_P(EachLookup, OtherStartModesOpenOnTheFirstPage)
{
    seed(kind(), 25);
    ASSERT_EQ(setting_put(kind().remembered_key, key_text(kind(), "K07").c_str()), 0);
    for (int32_t start_mode : {1, -1, 7}) {
        SCOPED_TRACE(testing::Message() << "start_mode " << start_mode);
        ASSERT_EQ(run(kind(), start_mode, {KEY_ENTER}), 1);
        EXPECT_EQ(out_key(kind()), "K01");
    }
}

TEST_P(EachLookup, ChoosingTheRememberedEntryReturnsItWholeAndRemembersItAgain)
{
    seed(kind(), 25);
    put(kind(), "K07", 3, "Name K07", true);
    const std::string remembered = key_text(kind(), "K07");
    ASSERT_EQ(setting_put(kind().remembered_key, remembered.c_str()), 0);
    ASSERT_EQ(run(kind(), 0, {KEY_ENTER}), 1);
    EXPECT_TRUE(out_is(kind(), entry_of(kind(), make_record(kind(), "K07", 3, "Name K07"))))
        << "out is not the whole entry, flags included";
    EXPECT_EQ(setting(kind().remembered_key), std::optional<std::string>(remembered));
}

TEST_P(EachLookup, PagingDownThenChoosingRemembersTheChoice)
{
    seed(kind(), 45);
    // Rows 1-20, PgDn shows 21-40 with the cursor on the top row, Down moves it to K22.
    ASSERT_EQ(run(kind(), 1, {KEY_PGDN, KEY_DOWN, KEY_ENTER}), 1);
    EXPECT_TRUE(out_is(kind(), entry_of(kind(), make_record(kind(), "K22", 1, "Name K22"))));
    EXPECT_EQ(setting(kind().remembered_key), std::optional<std::string>(key_text(kind(), "K22")));
    // The next lookup with start mode 0 opens on it.
    ASSERT_EQ(run(kind(), 0, {KEY_ENTER}), 1);
    EXPECT_EQ(out_key(kind()), "K22");
}

TEST_P(EachLookup, EscapeAfterScrollingLeavesNothingBehind)
{
    seed(kind(), 45);
    const std::vector<int32_t> keys = {KEY_PGDN, KEY_PGDN, KEY_DOWN, KEY_DOWN, KEY_END,
                                       KEY_PGUP, KEY_UP,   KEY_HOME, KEY_PGDN, KEY_ESCAPE};
    EXPECT_EQ(run(kind(), 1, keys), 0);
    EXPECT_TRUE(out_untouched());
    EXPECT_EQ(setting(kind().remembered_key), std::nullopt);
    EXPECT_EQ(lookup_live_blocks(), 0);
}

TEST_P(EachLookup, NoMemoryForTheRememberedNodeChoosesNothing)
{
    seed(kind(), 25);
    ASSERT_EQ(setting_put(kind().remembered_key, key_text(kind(), "K07").c_str()), 0);
    lookup_fail_after(2); // the list's rows first, then the remembered node
    EXPECT_EQ(run(kind(), 0, {KEY_ENTER}), 0);
    lookup_fail_after(0);
    EXPECT_TRUE(out_untouched());
    EXPECT_EQ(setting(kind().remembered_key), std::optional<std::string>(key_text(kind(), "K07")));
}

// Every allocation of a busy lookup failed in turn: whatever fails, the call ends cleanly, and
// a choice is always one of the store's entries.
TEST_P(EachLookup, EveryAllocationFailedInTurn)
{
    seed(kind(), 45);
    ASSERT_EQ(setting_put(kind().remembered_key, key_text(kind(), "K30").c_str()), 0);
    const std::vector<int32_t> keys = {KEY_PGDN, KEY_END,  KEY_PGUP, KEY_UP,   KEY_HOME,
                                       KEY_PGDN, KEY_DOWN, KEY_END,  KEY_HOME, KEY_ENTER};
    for (int fail = 1; fail <= 200; ++fail) { // well past the allocations of the run
        SCOPED_TRACE(testing::Message() << "allocation " << fail << " fails");
        headless_reset();
        lookup_fail_after(fail);
        uint8_t chosen = run(kind(), 0, keys);
        lookup_fail_after(0);
        ASSERT_EQ(lookup_live_blocks(), 0);
        ASSERT_EQ(headless_open_screens(), 0);
        if (chosen) {
            std::string key = out_key(kind());
            ASSERT_EQ(key.size(), 3u);
            int n = atoi(key.c_str() + 1);
            ASSERT_TRUE(n >= 1 && n <= 45) << key;
            EXPECT_TRUE(
                out_is(kind(), entry_of(kind(), make_record(kind(), key, 1, "Name " + key))));
        } else {
            EXPECT_TRUE(out_untouched());
        }
        ASSERT_EQ(setting_put(kind().remembered_key, key_text(kind(), "K30").c_str()), 0);
    }
}

TEST_P(EachLookup, ShortKeyIsShownPaddedAndRememberedWithItsBlanks)
{
    put(kind(), "AB", 1, "Short One");
    put(kind(), "CD", 1, "Short Two");
    ASSERT_EQ(run(kind(), 1, {HEADLESS_SNAPSHOT, KEY_ENTER}), 1);
    ASSERT_EQ(headless_snapshot_count(), 1);
    const std::string screen = headless_snapshot(0);
    EXPECT_NE(screen.find(kind().title), std::string::npos) << screen;
    std::string row;
    if (kind().store_kind == STORE_AREAS)
        row = " " + key_text(kind(), "AB") + " ";
    else if (kind().store_kind == STORE_DOCTORS)
        row = " [AB      ] Short One, Dr John ";
    else
        row = " [AB      ] Short One";
    EXPECT_NE(screen.find(row), std::string::npos) << "no row \"" << row << "\" in\n" << screen;
    EXPECT_EQ(setting(kind().remembered_key), std::optional<std::string>(key_text(kind(), "AB")));
}

TEST_P(EachLookup, NoContextOrNoOutOpensNothing)
{
    seed(kind(), 5);
    out.assign(400, 0xAB);
    headless_push_key(KEY_ENTER);
    EXPECT_EQ(kind().lookup(nullptr, 1, 0, out.data()), 0);
    EXPECT_EQ(kind().lookup(&context, 1, 0, nullptr), 0);
    HostContext no_settings;
    memset(&no_settings, 0, sizeof no_settings);
    EXPECT_EQ(kind().lookup(&no_settings, 1, 0, out.data()), 0);
    EXPECT_EQ(headless_keys_left(), 1) << "a list was opened";
    EXPECT_TRUE(out_untouched());
}

// The row text of an entry put by put(kind, key, 1, name), as far as a row shows it: an area's
// name from column 1; a location's or a doctor's code in brackets from column 1 and from column
// 12 the location's name or the doctor's display name (name_part_1, ", ", part 4, " ", part 2).
std::string row_shown(const Kind &kind, const std::string &key, const std::string &name)
{
    std::string row = " ";
    if (kind.store_kind == STORE_AREAS)
        row += key;
    else
        row += "[" + key_text(kind, key) + "] " +
               (kind.store_kind == STORE_DOCTORS ? name + ", Dr John" : name);
    row.resize((size_t)kind.row_positions, ' ');
    return row;
}

// The whole call log of a lookup, from the building of its list to the close after the choice,
// as the list engine must make it with the kind's layout and the host's colours (colour_a twice
// and colour_d for the rows, colour_border for the border): three entries fill three rows (the
// window is made that high), then Down on row 0 (the library's) and Enter on row 1.
TEST_P(EachLookup, CallsFromBuildingTheListToTheChoice)
{
    settings.colour_c = 0x2E; // taken by no lookup
    seed(kind(), 3);
    headless_reset();
    list_calls::name_list_handler();
    headless_record_calls(1);
    ASSERT_EQ(run(kind(), 1, {KEY_DOWN, KEY_ENTER}), 1);
    EXPECT_EQ(out_key(kind()), "K02");

    // colours, border colour, top row, left column, title, visible rows; the segments do not
    // matter here, building() takes the row's positions
    const PickListSpec spec = {0x17, 0x17, 0x70, 0x1F, 3, 5, kind().title, 20, 0, nullptr};
    using list_calls::Lines;
    using list_calls::set_row;
    using list_calls::operator+;
    std::vector<std::string> rows;
    for (int n = 1; n <= 3; ++n)
        rows.push_back(row_shown(kind(), number_key(n), "Name " + number_key(n)));
    const Lines expected = list_calls::building(spec, kind().row_positions) +
                           Lines{set_row(rows[0], 0), set_row(rows[1], 1), set_row(rows[2], 2)} +
                           list_calls::showing(spec, 3, 0) +
                           Lines{"screen_current_field(S1) = 0",
                                 "key 0x5000 -> S1 not consumed",
                                 "screen_current_field(S1) = 1",
                                 "screen_set_result(S1, 2)",
                                 "screen_exit(S1)",
                                 "key 0x1C0D -> S1 consumed",
                                 "screen_run(S1) = 2",
                                 "screen_field_text(S1, 1) = \"" + rows[1] + "\"",
                                 "screen_close(S1)"};
    EXPECT_TRUE(test_common::same_lines(test_common::call_log_lines(), expected));
}

INSTANTIATE_TEST_SUITE_P(Lookups, EachLookup, testing::Values(&kAreas, &kDoctors, &kLocations),
                         [](const testing::TestParamInfo<const Kind *> &info) {
                             return std::string(info.param->name);
                         });

// The display-order settings, read at every call. Two entries whose orders differ: code A named
// "Zeta" and code B named "Alpha"; order 0 (by code) opens on A, order 1 (by name) on B.
TEST_F(LookupTest, DisplayOrderSettings)
{
    const struct {
        const Kind *kind;
        const char *value; // null: no setting
        int32_t order;
    } rows[] = {
        {&kLocations, nullptr, 1},
        {&kLocations, "0", 0},
        {&kLocations, "1", 1},
        {&kLocations, "2", 0},
        {&kLocations, "-1", 0},
        {&kLocations, "", 0},
        {&kLocations, "abc", 0},
        {&kLocations, "1abc", 1},
        {&kLocations, "  1", 1},
        {&kLocations, "\t+1", 1},
        {&kLocations, "0 1", 0},
        {&kLocations, "-0", 0},
        {&kLocations, "+", 0},
        {&kLocations, "99999999999", 0},
        {&kLocations, "4294967297", 0},
        {&kLocations, "-4294967295", 0},
        {&kLocations, "2147483648", 0},
        {&kLocations, "00000000000000000001", 1},
        {&kDoctors, nullptr, 1},
        {&kDoctors, "0", 0},
        {&kDoctors, "1", 1},
        {&kDoctors, "2", 1},
        {&kDoctors, "-1", 1},
        {&kDoctors, "", 1},
        {&kDoctors, "abc", 1},
        {&kDoctors, "0abc", 0},
        {&kDoctors, " \n0", 0},
        {&kDoctors, "99999999999", 1},
        {&kDoctors, "4294967296", 1},
        {&kDoctors, "-2147483648", 1},
        {&kDoctors, "00000000000000000000", 0},
    };
    const char *setting_of[] = {nullptr, "DocMaint:DisplayOrder", "LocMaint:DisplayOrder"};
    put(kLocations, "A", 1, "Zeta");
    put(kLocations, "B", 1, "Alpha");
    put(kDoctors, "A", 1, "Zeta");
    put(kDoctors, "B", 1, "Alpha");
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message()
                     << row.kind->name << " setting "
                     << (row.value ? "\"" + std::string(row.value) + "\"" : "absent"));
        const char *key = setting_of[row.kind->store_kind];
        if (row.value)
            ASSERT_EQ(setting_put(key, row.value), 0);
        else
            ASSERT_EQ(setting(key), std::nullopt) << "a row with no setting must come first";
        ASSERT_EQ(run(*row.kind, 1, {KEY_ENTER}), 1);
        EXPECT_EQ(out_key(*row.kind), row.order == 0 ? "A" : "B");
    }
}

// What each lookup hands its list, as a person sees it: the colours of the host's settings (each
// of the four a different value, so that a colour taken from the wrong byte shows), and a row of
// the kind's width (22 or 43 columns between the window's blank edge columns) that shows a
// whole 20-character area name, a whole 30-character location name, or a doctor's display name
// cut after its 30th column.
TEST_F(LookupTest, ListGetsTheHostColoursAndRowsOfTheKindsWidth)
{
    settings.colour_a = 0x17;
    settings.colour_border = 0x1F;
    settings.colour_c = 0x2E;
    settings.colour_d = 0x70;
    const struct {
        const Kind *kind;
        const char *key;
        const char *name;
        std::string row; // the row text the list shows, every column of it
    } rows[] = {
        {&kAreas, "ABCDEFGHIJKLMNOPQRST", "", " ABCDEFGHIJKLMNOPQRST "},
        {&kLocations, "L1", "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234",
         " [L1      ] ABCDEFGHIJKLMNOPQRSTUVWXYZ1234 "},
        // name_part_1 of 24, then ", ", part 4 "Dr", a blank and part 2 "John" from column 29
        {&kDoctors, "D1", "ABCDEFGHIJKLMNOPQRSTUVWX",
         " [D1      ] ABCDEFGHIJKLMNOPQRSTUVWX, Dr J "},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.kind->name);
        fresh_store();
        put(*row.kind, row.key, 1, row.name);
        headless_reset();
        headless_record_calls(1);
        ASSERT_EQ(run(*row.kind, 1, {HEADLESS_SNAPSHOT, KEY_ENTER}), 1);
        ASSERT_EQ(headless_snapshot_count(), 1);
        const std::string screen = headless_snapshot(0);
        // The window's interior is one blank column, the row, one blank column, between borders.
        EXPECT_NE(screen.find("| " + row.row + " |"), std::string::npos)
            << "no row \"" << row.row << "\" in\n"
            << screen;
        const std::string log = headless_call_log();
        EXPECT_NE(log.find("screen_set_colours(S1, 0x17, 0x17, 0x70)\n"), std::string::npos) << log;
        EXPECT_NE(log.find("screen_set_border_colour(S1, 0x1F)\n"), std::string::npos) << log;
        EXPECT_EQ(headless_snapshot_attr(0, 2, 4), 0x1F) << "the border's top left corner";
    }
}

// A list call that fails delivers nothing and marks no end: with the store closed under it, PgDn
// leaves the list as it was, and once the store is back the next PgDn brings the next page.
TEST_F(LookupTest, PageThatFailsIsAskedForAgainOnTheNextStep)
{
    const test_common::TempDir directory;
    const std::string path = directory.file("store.db");
    for (const Kind *kind : {&kAreas, &kDoctors, &kLocations}) {
        SCOPED_TRACE(kind->name);
        store_close();
        unlink(path.c_str());
        ASSERT_EQ(store_open(path.c_str()), 0) << store_last_error();
        seed(*kind, 45);
        struct Outage {
            std::string path;
            int keys = 0;
        } outage{path};
        // Before key 0 (the first PgDn) the store goes away; before key 1 it is back.
        headless_set_key_hook(
            [](Screen *, int32_t, void *context) {
                Outage *o = static_cast<Outage *>(context);
                if (o->keys == 0)
                    store_close();
                if (o->keys == 1)
                    store_open(o->path.c_str());
                ++o->keys;
            },
            &outage);
        EXPECT_EQ(run(*kind, 1, {KEY_PGDN, HEADLESS_SNAPSHOT, KEY_PGDN, KEY_ENTER}), 1);
        headless_set_key_hook(nullptr, nullptr);
        ASSERT_EQ(headless_snapshot_count(), 1);
        const std::string after_failure = headless_snapshot(0);
        EXPECT_NE(after_failure.find("K01"), std::string::npos) << "the list moved\n"
                                                                << after_failure;
        EXPECT_NE(after_failure.find("K20"), std::string::npos) << after_failure;
        EXPECT_EQ(after_failure.find("K21"), std::string::npos) << after_failure;
        EXPECT_EQ(out_key(*kind), "K21") << "the second PgDn did not bring the next page";
        headless_reset();
    }
    store_close();
    fresh_store();
}

TEST_F(LookupTest, TwentyCharacterAreaNameFillsColumnsOneToTwenty)
{
    const std::string name = "ABCDEFGHIJKLMNOPQRST";
    put(kAreas, name, 0, "");
    ASSERT_EQ(run(kAreas, 1, {HEADLESS_SNAPSHOT, KEY_ENTER}), 1);
    const std::string screen = headless_snapshot(0);
    size_t at = screen.find(name);
    ASSERT_NE(at, std::string::npos) << screen;
    EXPECT_EQ(screen[at - 1], ' ') << "row column 0";
    EXPECT_EQ(screen[at + 20], ' ') << "row column 21, the last shown";
    EXPECT_EQ(out_key(kAreas), name);
    EXPECT_EQ(setting(kAreas.remembered_key), std::optional<std::string>(name));
}

} // namespace
