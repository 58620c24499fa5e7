/* The demo host's menu and results screen on the headless backend, with the real lookups library
 * loaded by name and a generated store in a temporary file: what a person sees at each step, and
 * that every screen is closed when the menu ends. The tmux scripts beside this file do the same
 * through a real terminal. */
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "demo/main_menu.h"
#include "demo/store_setup.h"
#include "host/keys.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "platform/store/store.h"
#include "tests/common/temp_dir.h"

namespace {

class DemoMenu : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_EQ(library_open(LOOKUPS_LIBRARY, &library_, &error), 0) << error;
        bool created = false;
        ASSERT_EQ(store_prepare(directory_ + "/demo.db", 60, &created, &error), 0) << error;
        ASSERT_TRUE(created);
        hostkit_reset();
        hostkit_set_language_root(SCREENS_DIR "/");
        host_records_init(&host_, 1, 1);
        headless_reset();
    }

    void TearDown() override {
        store_close();
        hostkit_reset();
        library_close(&library_);
    }

    /* Runs the menu over the keys, with a snapshot before each key. */
    void run(const std::vector<int32_t> &keys) {
        for (int32_t key : keys) {
            headless_push_key(HEADLESS_SNAPSHOT);
            headless_push_key(key);
        }
        MenuSession session{&library_, &host_, 1, 0, 1, 1, directory_ + "/demo.db"};
        main_menu_run(session);
    }

    std::string snapshot(int index) {
        const char *text = headless_snapshot(index);
        return text ? text : "";
    }

    const test_common::TempDir temp_;             /* the demo store's, removed with it */
    const std::string &directory_ = temp_.path();
    LookupsLibrary library_;
    DemoHost host_;
};

TEST_F(DemoMenu, ChoosesALocationAndShowsWhatCameBack) {
    run({'1', KEY_PGDN, KEY_ENTER, KEY_ENTER, KEY_ESCAPE});
    ASSERT_EQ(headless_snapshot_count(), 5);
    EXPECT_NE(snapshot(0).find("1 Location lookup"), std::string::npos) << snapshot(0);
    EXPECT_NE(snapshot(0).find("6 Start mode 0 remembered"), std::string::npos) << snapshot(0);
    EXPECT_NE(snapshot(1).find("< Select Location >"), std::string::npos) << snapshot(1);
    /* After PgDn the top row of the list (display row 3) is the one Enter chooses. */
    std::string top = std::string(headless_snapshot(2)).substr(3 * 81 + 7, 10);
    ASSERT_EQ(top[0], '[') << snapshot(2);
    std::string results = snapshot(3);
    EXPECT_NE(results.find("lookup_locations (start mode 0) returned 1"), std::string::npos) << results;
    EXPECT_NE(results.find("Code          code        " + top), std::string::npos) << results;
    EXPECT_NE(results.find("CurrentLocation:1         " + top), std::string::npos) << results;
    EXPECT_NE(snapshot(4).find("< Demo host >"), std::string::npos) << snapshot(4);
    EXPECT_EQ(headless_open_screens(), 0);
    EXPECT_EQ(host_context_active_screen(&host_.context), nullptr);
}

TEST_F(DemoMenu, StartModeItemSwitchesWhatTheLookupsAreGiven) {
    run({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER, '3', KEY_ESCAPE, KEY_ENTER,
         '6', '3', KEY_ESCAPE, KEY_ESCAPE, KEY_ESCAPE});
    ASSERT_EQ(headless_snapshot_count(), 14);
    EXPECT_NE(snapshot(6).find("6 Start mode 1 first page"), std::string::npos) << snapshot(6);
    EXPECT_NE(snapshot(8).find("lookup_areas (start mode 1) returned 0"), std::string::npos) << snapshot(8);
    EXPECT_NE(snapshot(10).find("6 Start mode 0 remembered"), std::string::npos) << snapshot(10);
    EXPECT_NE(snapshot(12).find("lookup_areas (start mode 0) returned 0"), std::string::npos) << snapshot(12);
    EXPECT_EQ(headless_open_screens(), 0);
}

TEST_F(DemoMenu, ResultsOfANewDoctorTurnPages) {
    std::vector<int32_t> keys = {'5'};
    for (char c : std::string("DPAGE1"))
        keys.push_back(c);
    keys.insert(keys.end(), {KEY_F10, KEY_PGDN, KEY_PGDN, KEY_PGUP, KEY_ESCAPE, '7'});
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

} // namespace
