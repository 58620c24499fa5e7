// The key that a lookup opened with start mode 0 hands the record store for its remembered
// entry. The settings store may give back a value shorter than the key (written by another
// program, or by an older one that trimmed its blanks); the store takes exactly 20 characters of
// an area name and 8 of a code, so the lookup pads the value with blanks to that width. The
// scripted store here takes keys exactly as given and pads nothing, so that what it records is
// what the lookup passed. Its list pages are empty, so every lookup here returns 0.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "fake_store.h"
#include "host/host_context.h"
#include "host/keys.h"
#include "lookups.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "tests/common/text.h"

namespace {

using test_common::fixed;

struct Kind {
    const char *name;
    LookupFn lookup;
    const char *remembered_key; // the workstation key for station 0x1A2B
    size_t width;               // of the key the store takes
};

const Kind kKinds[] = {
    {"area", lookup_areas, "CurrentArea:1A2B", 20},
    {"doctor", lookup_doctors, "CurrentDoctor:1A2B", 8},
    {"location", lookup_locations, "CurrentLocation:1A2B", 8},
};

TEST(RememberedKey, StoreGetsTheValuePaddedToTheKeyWidth)
{
    const std::string values[] = {
        "K7",                         // shorter than every key: padded
        "K7   ",                      // some trailing blanks kept: padded on
        " K7",                        // a leading blank is part of the key
        "ABCDEFGH",                   // a whole code
        "ABCDEFGHIJKLMNOPQRST",       // a whole area name; a code takes its first 8
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ", // longer than every key: cut
    };
    DisplaySettings settings;
    memset(&settings, 0, sizeof settings);
    HostContext context;
    memset(&context, 0, sizeof context);
    host_context_put<DisplaySettings *>(&context, HOST_CONTEXT_SETTINGS, &settings);
    for (const Kind &kind : kKinds) {
        for (const std::string &value : values) {
            SCOPED_TRACE(std::string(kind.name) + " value \"" + value + "\"");
            headless_reset();
            hostkit_reset();
            hostkit_set_station_number(0x1A2B);
            fake_store::reset();
            fake_store::settings()[kind.remembered_key] = value;
            headless_push_key(KEY_ENTER);
            unsigned char out[400];
            EXPECT_EQ(kind.lookup(&context, 0, 0, out), 0) << "the store lists nothing";
            ASSERT_EQ(fake_store::reads().size(), 1u);
            EXPECT_EQ(fake_store::reads()[0].kind, kind.name);
            EXPECT_EQ(fake_store::reads()[0].key, fixed(value, kind.width));
            EXPECT_EQ(fake_store::settings()[kind.remembered_key], value)
                << "the value was changed";
            EXPECT_EQ(headless_open_screens(), 0);
        }
    }
}

} // namespace
