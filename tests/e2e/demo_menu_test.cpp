/* The demo host's menu and results screen on the headless backend, with the real lookups library
 * loaded by name and a generated store in a temporary file: what a person sees at each step, and
 * that every screen is closed when the menu ends. The tmux scripts beside this file do the same
 * through a real terminal. */
#include <ctype.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backends.h"
#include "demo/main_menu.h"
#include "demo/store_setup.h"
#include "host/host_library.h"
#include "host/keys.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "platform/screen/terminal.h"
#include "platform/store/admin.h"
#include "platform/store/store.h"
#include "tests/common/temp_dir.h"

namespace {

class DemoMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_EQ(library_open(LOOKUPS_LIBRARY, &library_, &error), 0) << error;
        StoreTarget target;
        bool created = false;
        ASSERT_EQ(store_prepare(directory_ + "/demo.db", 60, &target, &created, &error), 0)
            << error;
        ASSERT_TRUE(created);
        hostkit_reset();
        hostkit_set_language_root(SCREENS_DIR "/");
        host_records_init(&host_, 1, 1);
        headless_reset();
    }

    void TearDown() override
    {
        store_close();
        hostkit_reset();
        library_close(&library_);
    }

    /* Runs the menu over the keys, with a snapshot before each key. */
    void run(const std::vector<int32_t> &keys)
    {
        for (int32_t key : keys) {
            headless_push_key(HEADLESS_SNAPSHOT);
            headless_push_key(key);
        }
        MenuSession session{&library_, &host_, 1, 0, 1, 1, directory_ + "/demo.db"};
        main_menu_run(session);
    }

    std::string snapshot(int index)
    {
        const char *text = headless_snapshot(index);
        return text ? text : "";
    }

    const test_common::TempDir temp_; /* the demo store's, removed with it */
    const std::string &directory_ = temp_.path();
    LookupsLibrary library_;
    DemoHost host_;
};

TEST_F(DemoMenu, ChoosesALocationAndShowsWhatCameBack)
{
    run({'1', KEY_PGDN, KEY_ENTER, KEY_ENTER, KEY_ESCAPE});
    ASSERT_EQ(headless_snapshot_count(), 5);
    EXPECT_NE(snapshot(0).find("1 Location lookup"), std::string::npos) << snapshot(0);
    EXPECT_NE(snapshot(0).find("6 Start mode 0 remembered"), std::string::npos) << snapshot(0);
    EXPECT_NE(snapshot(1).find("< Select Location >"), std::string::npos) << snapshot(1);
    /* After PgDn the top row of the list (display row 3) is the one Enter chooses. */
    std::string top = std::string(headless_snapshot(2)).substr(3 * 81 + 7, 10);
    ASSERT_EQ(top[0], '[') << snapshot(2);
    std::string results = snapshot(3);
    EXPECT_NE(results.find("lookup_locations (start mode 0) returned 1"), std::string::npos)
        << results;
    EXPECT_NE(results.find("Code          code        " + top), std::string::npos) << results;
    EXPECT_NE(results.find("CurrentLocation:1         " + top), std::string::npos) << results;
    EXPECT_NE(snapshot(4).find("< Demo host >"), std::string::npos) << snapshot(4);
    EXPECT_EQ(headless_open_screens(), 0);
    EXPECT_EQ(host_context_active_screen(&host_.context), nullptr);
}

TEST_F(DemoMenu, StartModeItemSwitchesWhatTheLookupsAreGiven)
{
    run({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER, '3', KEY_ESCAPE, KEY_ENTER,
         '6', '3', KEY_ESCAPE, KEY_ESCAPE, KEY_ESCAPE});
    ASSERT_EQ(headless_snapshot_count(), 14);
    EXPECT_NE(snapshot(6).find("6 Start mode 1 first page"), std::string::npos) << snapshot(6);
    EXPECT_NE(snapshot(8).find("lookup_areas (start mode 1) returned 0"), std::string::npos)
        << snapshot(8);
    EXPECT_NE(snapshot(10).find("6 Start mode 0 remembered"), std::string::npos) << snapshot(10);
    EXPECT_NE(snapshot(12).find("lookup_areas (start mode 0) returned 0"), std::string::npos)
        << snapshot(12);
    EXPECT_EQ(headless_open_screens(), 0);
}

TEST_F(DemoMenu, ResultsOfANewDoctorTurnPages)
{
    std::vector<int32_t> keys = {'5'};
    for (char c : std::string("DPAGE1"))
        keys.push_back(c);
    keys.insert(keys.end(), {KEY_F10, KEY_PGDN, KEY_PGDN, KEY_PGUP, KEY_ESCAPE, '8'});
    run(keys);
    ASSERT_EQ(headless_snapshot_count(), 13);
    std::string first = snapshot(8);
    std::string second = snapshot(9);
    EXPECT_NE(first.find("CreateNewDoctor (page 1 of 2)"), std::string::npos) << first;
    EXPECT_NE(first.find("CreateNewDoctor returned 1"), std::string::npos) << first;
    EXPECT_NE(second.find("CreateNewDoctor (page 2 of 2)"), std::string::npos) << second;
    EXPECT_NE(second.find("CurrentDoctor:1           [DPAGE1  ]"), std::string::npos) << second;
    EXPECT_NE(snapshot(10).find("(page 2 of 2)"), std::string::npos) << "PgDn on the last page";
    EXPECT_NE(snapshot(11).find("(page 1 of 2)"), std::string::npos) << snapshot(11);
    EXPECT_NE(snapshot(12).find("< Demo host >"), std::string::npos) << snapshot(12);
    EXPECT_EQ(headless_open_screens(), 0);
}

/* The codes, and the texts after them, on the list rows of a lookup's snapshot (display rows 3
 * to 22, "[CODE    ] text" from column 7). */
std::vector<std::pair<std::string, std::string>> list_rows(const std::string &snapshot)
{
    std::vector<std::pair<std::string, std::string>> rows;
    for (int row = 3; row < 23; ++row) {
        std::string line = snapshot.substr((size_t)row * 81, 80);
        size_t open = line.find('[');
        size_t close = line.find(']', open);
        if (open == std::string::npos || close == std::string::npos || open > 10)
            continue;
        rows.emplace_back(line.substr(open + 1, close - open - 1), line.substr(close + 2, 30));
    }
    return rows;
}

std::string setting(const char *key)
{
    char value[100] = {0};
    return setting_get(key, value) == 0 ? std::string(value) : std::string("(missing)");
}

TEST_F(DemoMenu, ListOrderItemSwitchesBothLookupsBetweenCodeAndName)
{
    run({'7', '2', KEY_ESCAPE, KEY_ENTER, '7', '2', KEY_ESCAPE, KEY_ENTER, '8'});
    ASSERT_EQ(headless_snapshot_count(), 9);
    /* No setting: both lookups list by name. */
    EXPECT_NE(snapshot(0).find("| 7 List order 1 name      |"), std::string::npos) << snapshot(0);
    EXPECT_NE(snapshot(1).find("| 7 List order 0 code      |"), std::string::npos) << snapshot(1);
    auto by_code = list_rows(snapshot(2));
    ASSERT_GE(by_code.size(), 20u) << snapshot(2);
    for (size_t i = 1; i < by_code.size(); ++i)
        EXPECT_LT(by_code[i - 1].first, by_code[i].first) << "row " << i << " in code order\n"
                                                          << snapshot(2);
    EXPECT_NE(snapshot(5).find("| 7 List order 1 name      |"), std::string::npos) << snapshot(5);
    auto by_name = list_rows(snapshot(6));
    ASSERT_GE(by_name.size(), 20u) << snapshot(6);
    /* Name order sorts by the surname in capitals without blanks or marks ("de Vries" as
     * DEVRIES), then by the given name; the surnames alone must rise. */
    auto surname_key = [](const std::string &text) {
        std::string key;
        for (char c : text.substr(0, text.find(',')))
            if (isalnum((unsigned char)c))
                key += (char)toupper((unsigned char)c);
        return key;
    };
    for (size_t i = 1; i < by_name.size(); ++i)
        EXPECT_LE(surname_key(by_name[i - 1].second), surname_key(by_name[i].second))
            << "row " << i << " in name order\n"
            << snapshot(6);
    EXPECT_NE(by_code.front().first, by_name.front().first);
    EXPECT_EQ(setting("LocMaint:DisplayOrder"), "1");
    EXPECT_EQ(setting("DocMaint:DisplayOrder"), "1");
    EXPECT_EQ(headless_open_screens(), 0);
}

TEST_F(DemoMenu, ListOrderShowsAMixAndSwitchesItToCode)
{
    ASSERT_EQ(setting_put("LocMaint:DisplayOrder", "x"),
              0); /* unusable: code order for locations */
    run({'7', '8'});
    ASSERT_EQ(headless_snapshot_count(), 2);
    EXPECT_NE(snapshot(0).find("| 7 List order mixed       |"), std::string::npos) << snapshot(0);
    EXPECT_NE(snapshot(1).find("| 7 List order 0 code      |"), std::string::npos) << snapshot(1);
    EXPECT_EQ(setting("LocMaint:DisplayOrder"), "0");
    EXPECT_EQ(setting("DocMaint:DisplayOrder"), "0");
}

/* A store that fails every call (none is open): the write sounds the tone, the list order
 * cannot be read, so the item says so rather than showing an order that nothing holds, and the
 * status line says that the store fails. */
TEST_F(DemoMenu, ListOrderThatCannotBeWrittenSoundsTheToneAndShowsWhatHolds)
{
    store_close(); /* every setting_get and setting_put fails */
    run({'7', '8'});
    ASSERT_EQ(headless_snapshot_count(), 2);
    EXPECT_NE(snapshot(0).find("| 7 List order unknown     |"), std::string::npos) << snapshot(0);
    EXPECT_NE(snapshot(1).find("| 7 List order unknown     |"), std::string::npos) << snapshot(1);
    EXPECT_EQ(snapshot(1).rfind(" Store failing | Directory lookups demo | station 1", 0), 0u)
        << snapshot(1);
    EXPECT_EQ(headless_tone_count(), 1);
}

/* The demo on a PostgreSQL server of the test's own, stopped after the demo opened its store: a
 * lookup ends at once with nothing chosen, and the results say why, show the remembered entries
 * as unavailable rather than as none, and the status line says so too; once the server is back,
 * the next call shows the store as it is. */
class DemoMenuOnALostServer : public ::testing::Test {
protected:
    void TearDown() override
    {
        store_close();
        hostkit_reset();
        library_close(&library_);
    }

    LookupsLibrary library_;
    DemoHost host_;
};

TEST_F(DemoMenuOnALostServer, ResultsAndStatusLineSayTheStoreIsUnavailable)
{
    store_test::OwnServer server;
    const std::string skip = server.start();
    if (!skip.empty())
        GTEST_SKIP() << skip;
    std::string error;
    ASSERT_EQ(library_open(LOOKUPS_LIBRARY, &library_, &error), 0) << error;
    StoreTarget target;
    bool created = false;
    ASSERT_EQ(store_prepare(server.target(), 30, &target, &created, &error), 0) << error;
    ASSERT_EQ(setting_put("CurrentLocation:1", "LKEPT   "), 0) << store_last_error();
    hostkit_reset();
    hostkit_set_language_root(SCREENS_DIR "/");
    hostkit_set_station_number(1);
    host_records_init(&host_, 1, 1);
    headless_reset();
    MenuSession session{&library_, &host_, 1, 0, 1, 1, "the shared store"};

    server.control("pause");
    for (int32_t key : std::vector<int32_t>{'1', KEY_ENTER, '8'}) {
        headless_push_key(HEADLESS_SNAPSHOT);
        headless_push_key(key);
    }
    main_menu_run(session);
    ASSERT_EQ(headless_snapshot_count(), 3);
    const std::string results = headless_snapshot(1), menu = headless_snapshot(2);
    EXPECT_NE(results.find("lookup_locations (start mode 0) returned 0"), std::string::npos)
        << results;
    EXPECT_NE(results.find("| Nothing chosen: no record returned.     "), std::string::npos)
        << results;
    EXPECT_NE(results.find("| The store is unavailable: "), std::string::npos) << results;
    EXPECT_NE(results.find("CurrentLocation:1         (store unavailable)"), std::string::npos)
        << results;
    EXPECT_NE(results.find("CurrentArea:1             (store unavailable)"), std::string::npos)
        << results;
    EXPECT_EQ(results.find("(none)"), std::string::npos) << results;
    EXPECT_EQ(results.rfind(" Store unavailable | Directory lookups demo | station 1", 0), 0u)
        << results;
    EXPECT_EQ(menu.rfind(" Store unavailable | Directory lookups demo", 0), 0u) << menu;
    EXPECT_NE(menu.find("| 7 List order unknown     |"), std::string::npos) << menu;
    EXPECT_EQ(headless_open_screens(), 0);

    server.control("resume");
    headless_reset();
    for (int32_t key : std::vector<int32_t>{'3', KEY_ESCAPE, KEY_ENTER, '8'}) {
        headless_push_key(HEADLESS_SNAPSHOT);
        headless_push_key(key);
    }
    main_menu_run(session);
    ASSERT_EQ(headless_snapshot_count(), 4);
    const std::string again = headless_snapshot(2), back = headless_snapshot(3);
    EXPECT_NE(again.find("lookup_areas (start mode 0) returned 0"), std::string::npos) << again;
    EXPECT_EQ(again.find("unavailable"), std::string::npos) << again;
    EXPECT_NE(again.find("CurrentLocation:1         [LKEPT   ]"), std::string::npos) << again;
    EXPECT_NE(again.find("CurrentArea:1             (none)"), std::string::npos) << again;
    EXPECT_EQ(back.rfind(" Directory lookups demo | station 1", 0), 0u) << back;
    EXPECT_NE(back.find("| 7 List order 1 name      |"), std::string::npos) << back;
}

/* The demo on a primary whose synchronous standby stops confirming (a cluster of the test's own,
 * the standby stopped): a new location is saved, and the results and the status line say that
 * the standby has not confirmed it yet; the record shows as returned, not as "Nothing created". */
TEST_F(DemoMenuOnALostServer, ResultsAndStatusLineSayTheStandbyHasNotConfirmed)
{
    store_test::ScopedEnv bound("LOOKUPS_PG_TIMEOUT", "0.5");
    store_test::OwnServer cluster;
    const std::string skip = cluster.start("--sync");
    if (!skip.empty())
        GTEST_SKIP() << skip;
    std::string error;
    ASSERT_EQ(library_open(LOOKUPS_LIBRARY, &library_, &error), 0) << error;
    StoreTarget target;
    bool created = false;
    ASSERT_EQ(store_prepare(cluster.target(), 30, &target, &created, &error), 0) << error;
    hostkit_reset();
    hostkit_set_language_root(SCREENS_DIR "/");
    hostkit_set_station_number(1);
    host_records_init(&host_, 1, 1);
    headless_reset();
    MenuSession session{&library_, &host_, 1, 0, 1, 1, "the shared store"};

    store_test::PausedStandby paused(cluster);
    std::vector<int32_t> keys = {'4'};
    for (char c : std::string("LSYNC1"))
        keys.push_back(c);
    keys.insert(keys.end(), {KEY_F10, KEY_ENTER, '8'});
    for (int32_t key : keys) {
        headless_push_key(HEADLESS_SNAPSHOT);
        headless_push_key(key);
    }
    main_menu_run(session);
    ASSERT_EQ(headless_snapshot_count(), (int)keys.size());
    const std::string results = headless_snapshot((int)keys.size() - 2);
    EXPECT_NE(results.find("CreateNewLocation returned 1"), std::string::npos) << results;
    EXPECT_EQ(results.find("Nothing created"), std::string::npos) << results;
    EXPECT_NE(results.find("| Stored, not yet confirmed by the standby: committing a write: "
                           "stored on the  |\n|   primary, but its synchronous standby has not "
                           "confirmed it yet (the server: |"),
              std::string::npos)
        << results;
    EXPECT_NE(results.find("CurrentLocation:1         [LSYNC1  ]"), std::string::npos) << results;
    EXPECT_EQ(results.rfind(" Standby has not confirmed | Directory lookups demo | station 1", 0),
              0u)
        << results;
    EXPECT_EQ(headless_open_screens(), 0);
    paused.resume();
}

/* The headless display never changes size, so a resize key lays everything out as it was: it
 * must not reach the library's handling, nor turn the results' page, nor leave a screen open. */
TEST_F(DemoMenu, ResizeKeysLayTheScreensOutAgainWhereTheyWere)
{
    std::vector<int32_t> keys = {TERMINAL_KEY_RESIZE, '5'};
    for (char c : std::string("DSIZE1"))
        keys.push_back(c);
    keys.insert(keys.end(),
                {KEY_F10, KEY_PGDN, TERMINAL_KEY_RESIZE, KEY_ESCAPE, TERMINAL_KEY_RESIZE, '8'});
    run(keys);
    ASSERT_EQ(headless_snapshot_count(), 14);
    EXPECT_NE(snapshot(1).find(" Directory lookups demo | station 1"), std::string::npos)
        << snapshot(1);
    EXPECT_NE(snapshot(1).find("1 Location lookup"), std::string::npos) << snapshot(1);
    EXPECT_NE(snapshot(10).find("CreateNewDoctor (page 2 of 2)"), std::string::npos)
        << snapshot(10);
    EXPECT_EQ(snapshot(11), snapshot(10)) << "the results page after the resize";
    EXPECT_NE(snapshot(11).find("CurrentDoctor:1           [DSIZE1  ]"), std::string::npos)
        << snapshot(11);
    EXPECT_EQ(snapshot(13), snapshot(12)) << "the menu after the resize";
    EXPECT_NE(snapshot(13).find(" Directory lookups demo | station 1"), std::string::npos)
        << snapshot(13);
    EXPECT_EQ(headless_open_screens(), 0);
}

} // namespace
