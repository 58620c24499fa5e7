/* The new-location form through the headless screen, the shipped screen file and the SQLite
 * store: every row of its key table, blank, existing and new codes, the record and the
 * remembered code it leaves, a code field wider than the code, field texts longer than the work
 * buffer, and the location lookup opening on the location just created. */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "form_host.h"
#include "forms/failure_report.h"
#include "forms/form_runner.h"
#include "forms/new_location_form.h"
#include "host/host_library.h"
#include "host/keys.h"
#include "lookup/records.h"
#include "lookups.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "platform/store/store.h"
#include "tests/common/call_log.h"

namespace {

using form_test::FakeHost;
using form_test::Step;
using form_test::LanguageDir;

const char STATION_KEY[] = "CurrentLocation:1A2B"; /* station 0x1A2B */

std::string record_bytes(const std::string &code, uint16_t flags, const std::string &name) {
    std::string record = code + std::string(8 - code.size(), ' ');
    record += (char)(flags & 0xFF);
    record += (char)(flags >> 8);
    return record + name + std::string(30 - name.size(), ' ');
}

class LocationForm : public ::testing::Test {
  protected:
    void SetUp() override {
        headless_reset();
        hostkit_reset();
        form_test::clear_message_requests();
        ASSERT_EQ(store_open(":memory:"), 0) << store_last_error();
        dir.copy_screen("NEWLOC.L01", "NEWLOC.L01");
        hostkit_set_language_root(dir.prefix().c_str());
        hostkit_set_station_number(0x1A2B);
        headless_record_calls(1);
        memset(out, '?', sizeof out);
    }
    void TearDown() override {
        EXPECT_EQ(headless_open_files(), 0);
        EXPECT_EQ(headless_open_screens(), 0);
        store_close();
    }

    void seed(const std::string &code, uint16_t flags, const std::string &name) {
        std::string record = record_bytes(code, flags, name);
        ASSERT_EQ(location_write("        ", record.data()), 0);
    }
    std::string stored(const std::string &code) {
        std::string key = code + std::string(8 - code.size(), ' ');
        char record[LOCATION_RECORD_SIZE];
        if (location_read(key.c_str(), record) != 0)
            return "<none>";
        return std::string(record, sizeof record);
    }
    std::string remembered() {
        char value[100] = {};
        return setting_get(STATION_KEY, value) == 0 ? std::string(value) : "<none>";
    }
    uint8_t run(const std::vector<Step> &steps) {
        return form_test::run_form(CreateNewLocation, out, host, steps);
    }
    std::string out_bytes() const { return std::string((const char *)out, sizeof out); }

    FakeHost host;
    LanguageDir dir;
    unsigned char out[LOCATION_RECORD_SIZE];
};

/* Every row of the key table, called directly on a loaded screen whose code field is blank, so
 * that a save stops at the blank-code message (with the error tone): every call the handler
 * makes, in order. It asks for the current field only for a key that the field decides. */
TEST_F(LocationForm, KeyTable) {
    std::string path = dir.prefix() + "USER/NEWLOC.L01";
    ScreenFile *file = scr_file_open(path.c_str(), location_registry);
    ASSERT_NE(file, nullptr);
    Screen *screen = scr_file_load(file, "newloc_screen", 0);
    ASSERT_NE(screen, nullptr);
    form_context = &host.context;
    const std::vector<std::string> save = {"screen_field_text(S1, 0) = \"        \"",
                                           "screen_set_prompt(S1, \"Message 7\")", "sound_tone(440, 10)"};
    const std::vector<std::string> cancel = {"screen_set_result(S1, 0)", "screen_exit(S1)"};
    const std::vector<std::string> none;
    const struct {
        int32_t key;
        int32_t field;
        uint8_t consumed;
        const std::vector<std::string> &actions;
    } rows[] = {
        {KEY_F10, 0, 1, save},          {KEY_F10, 1, 1, save},
        {KEY_F10, 2, 1, save},          {KEY_F10, 3, 1, save},
        {KEY_ENTER, 2, 1, save},        {KEY_ENTER_ALT, 2, 1, save},
        {KEY_ENTER, 3, 1, cancel},      {KEY_ENTER_ALT, 3, 1, cancel},
        {KEY_ENTER, 0, 0, none},        {KEY_ENTER, 1, 0, none},
        {KEY_ENTER_ALT, 0, 0, none},    {KEY_ENTER_ALT, 1, 0, none},
        {KEY_TAB, 0, 0, none},          {KEY_SHIFT_TAB, 1, 0, none},
        {KEY_UP, 1, 0, none},           {KEY_DOWN, 0, 0, none},
        {KEY_LEFT, 0, 0, none},         {KEY_RIGHT, 0, 0, none},
        {KEY_ESCAPE, 0, 0, none},       {'a', 0, 0, none},
        {KEY_F10 + 1, 0, 0, none},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message() << "key 0x" << std::hex << row.key << " on field "
                                          << std::dec << row.field);
        screen_set_field_text(screen, "", 0);
        screen_goto_field(screen, row.field);
        headless_clear_call_log();
        EXPECT_EQ(newloc_special(screen, row.key), row.consumed);
        std::vector<std::string> calls;
        if (row.key == KEY_ENTER || row.key == KEY_ENTER_ALT)
            calls.push_back("screen_current_field(S1) = " + std::to_string(row.field));
        calls.insert(calls.end(), row.actions.begin(), row.actions.end());
        EXPECT_TRUE(test_common::same_lines(test_common::call_log_lines(), calls));
    }
    screen_close(screen);
    scr_file_close(file);
}

TEST_F(LocationForm, BlankCodeIsRefusedWithMessage8) {
    for (const char *code : {"", " ", "        "}) {
        SCOPED_TRACE(std::string("code \"") + code + "\"");
        headless_clear_call_log();
        form_test::clear_message_requests();
        EXPECT_EQ(run({{KEY_F10, {{0, code}, {1, "Somewhere"}}}}), 0);
        EXPECT_EQ(form_test::message_requests(), std::vector<int32_t>{7});
        EXPECT_EQ(form_test::prompts(), std::vector<std::string>{"Message 7"});
        EXPECT_EQ(stored(""), "<none>");
        EXPECT_EQ(remembered(), "<none>");
    }
    EXPECT_EQ(hostkit_report_count(), 0);
}

TEST_F(LocationForm, ExistingCodeIsRefusedWithMessage9WhateverItsFlags) {
    for (uint16_t flags : {uint16_t(1), uint16_t(0)}) {
        SCOPED_TRACE(flags);
        store_close();
        ASSERT_EQ(store_open(":memory:"), 0);
        seed("LOC1", flags, "Original");
        headless_clear_call_log();
        form_test::clear_message_requests();
        /* The code is typed with a leading blank: it is normalised before the test. */
        EXPECT_EQ(run({{KEY_F10, {{0, " LOC1"}, {1, "Replacement"}}}}), 0);
        EXPECT_EQ(form_test::message_requests(), std::vector<int32_t>{8});
        EXPECT_EQ(stored("LOC1"), record_bytes("LOC1", flags, "Original"));
        EXPECT_EQ(out_bytes(), record_bytes("LOC1", flags, "Original"))
            << "the caller's buffer was the target of the existence test";
        EXPECT_EQ(remembered(), "<none>");
    }
    EXPECT_EQ(hostkit_report_count(), 0);
}

TEST_F(LocationForm, NewLocationIsStoredReturnedAndRemembered) {
    const struct {
        std::string code_typed;
        std::string name_typed;
        std::string code;
        std::string name;
    } cases[] = {
        {"  abc", "  Main  street ", "abc", "Main  street"},
        {"  ABCDEFGH", "Ward 7", "ABCDEF", "Ward 7"}, /* the field holds 8: "  ABCDEF" */
        {"Ab1 X", "", "Ab1 X", ""},
        {"12345678", std::string(30, 'n'), "12345678", std::string(30, 'n')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code_typed);
        store_close();
        ASSERT_EQ(store_open(":memory:"), 0);
        memset(out, '?', sizeof out);
        form_test::clear_message_requests();
        EXPECT_EQ(run({{KEY_F10, {{0, c.code_typed}, {1, c.name_typed}}}}), 1);
        std::string expected = record_bytes(c.code, 1, c.name);
        EXPECT_EQ(out_bytes(), expected);
        EXPECT_EQ(stored(c.code), expected);
        EXPECT_EQ(remembered(), expected.substr(0, 8)) << "the 8 characters, blanks included";
        EXPECT_TRUE(form_test::message_requests().empty());
    }
    EXPECT_EQ(hostkit_report_count(), 0);
}

TEST_F(LocationForm, SaveAndCancelKeysInARun) {
    const struct {
        const char *name;
        std::vector<Step> steps;
        uint8_t result;
        bool stored;
    } cases[] = {
        {"Enter on the save field", {{KEY_ENTER, {{0, "S1"}}, 2}}, 1, true},
        {"0x4606 on the save field", {{KEY_ENTER_ALT, {{0, "S1"}}, 2}}, 1, true},
        {"F10 on the cancel field saves", {{KEY_F10, {{0, "S1"}}, 3}}, 1, true},
        {"Enter on the cancel field", {{KEY_ENTER, {{0, "S1"}}, 3}}, 0, false},
        {"Enter on the cancel field, code blank", {{KEY_ENTER, {}, 3}}, 0, false},
        {"Enter on the code field moves on", {{KEY_ENTER, {{0, "S1"}}, 0}}, 0, false},
        {"Escape", {{KEY_ESCAPE, {{0, "S1"}}}}, 0, false},
        {"blank, then a code", {{KEY_F10, {}}, {KEY_F10, {{0, "S1"}}}}, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store_close();
        ASSERT_EQ(store_open(":memory:"), 0);
        headless_clear_call_log();
        form_test::clear_message_requests();
        EXPECT_EQ(run(c.steps), c.result);
        EXPECT_EQ(stored("S1") != "<none>", c.stored);
        if (!c.stored) {
            EXPECT_EQ(remembered(), "<none>");
        }
    }
    /* Only the blank save shows a message: cancelling checks nothing. */
    EXPECT_EQ(form_test::message_requests(), std::vector<int32_t>{7});
}

/* The code is normalised to its 8 characters whatever the width of the screen's code field. */
TEST_F(LocationForm, CodeIsNormalisedToEightCharactersInAWiderField) {
    dir.write_screen("NEWLOC.L01",
                     form_test::with_code_field_width(form_test::shipped_screen("NEWLOC.L01"), 12));
    for (const form_test::WideCode &c : form_test::wide_code_cases) {
        SCOPED_TRACE(c.typed);
        store_close();
        ASSERT_EQ(store_open(":memory:"), 0);
        memset(out, '?', sizeof out);
        form_test::clear_message_requests();
        EXPECT_EQ(run({{KEY_F10, {{0, c.typed}, {1, "Wide"}}}}), 1);
        EXPECT_EQ(out_bytes(), record_bytes(c.code, 1, "Wide"));
        EXPECT_EQ(stored(c.code), record_bytes(c.code, 1, "Wide"));
        EXPECT_EQ(remembered(), record_bytes(c.code, 1, "Wide").substr(0, 8));
    }
}

TEST_F(LocationForm, FieldTextsLongerThanTheWorkBuffer) {
    /* A screen whose fields hold 150 characters, more than the 99 the form takes. */
    std::string text = form_test::shipped_screen("NEWLOC.L01");
    for (const char *field : {"\"########\"", "\"##############################\""}) {
        size_t at = text.find(field);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, strlen(field), "\"" + std::string(150, '#') + "\"");
    }
    dir.write_screen("NEWLOC.L01", text);
    const std::string code_text = "LONGCODE" + std::string(142, 'x');
    const std::string name_text = "  " + std::string(148, 'N');
    EXPECT_EQ(run({{KEY_F10, {{0, code_text}, {1, name_text}}}}), 1);
    /* Leading blanks count against the width: two blanks leave room for 28 characters. */
    EXPECT_EQ(out_bytes(), record_bytes("LONGCODE", 1, std::string(28, 'N')));
}

TEST_F(LocationForm, LookupOpensOnTheNewLocation) {
    for (const char *code : {"AAA", "BBB", "CCC", "DDD"})
        seed(code, 1, std::string("A seeded ") + code);
    for (int i = 0; i < 30; ++i)
        seed("Z" + std::to_string(i), 1, "A later " + std::to_string(i));
    ASSERT_EQ(run({{KEY_F10, {{0, "MMM"}, {1, "Created"}}}}), 1);

    /* Enter picks the row the list opened on. */
    headless_push_key(KEY_ENTER);
    unsigned char chosen[LOCATION_RECORD_SIZE] = {};
    EXPECT_EQ(lookup_locations(&host.context, 0, 0, chosen), 1);
    EXPECT_EQ(std::string((const char *)chosen, sizeof chosen), record_bytes("MMM", 1, "Created"));
}

} // namespace
