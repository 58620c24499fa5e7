/* The new-doctor form through the headless screen, the shipped screen file and the SQLite store:
 * every row of its key table, the bytes of a new doctor field by field, detail_11's letters and
 * digits, blank and existing codes, a code field wider than the code, field texts longer than the
 * work buffer, and the doctor lookup opening on the doctor just created. */
#include <stddef.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "form_host.h"
#include "forms/failure_report.h"
#include "forms/form_runner.h"
#include "forms/new_doctor_form.h"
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

const char STATION_KEY[] = "CurrentDoctor:1A2B"; /* station 0x1A2B */

/* Where each screen field goes: offset and width in the DoctorRecord (field 11 excepted). */
struct Place {
    int32_t field;
    size_t offset;
    size_t width;
};
const Place places[] = {
    {0, 0, 8},     {1, 30, 30},   {2, 60, 30},   {3, 90, 30},   {4, 120, 10},
    {5, 130, 20},  {6, 10, 20},   {7, 150, 60},  {8, 210, 60},  {9, 270, 40},
    {10, 310, 2},  {11, 312, 10}, {12, 353, 20},
};

std::string padded(const std::string &text, size_t width) {
    return text.substr(0, width) + std::string(width - std::min(width, text.size()), ' ');
}

class DoctorForm : public ::testing::Test {
  protected:
    void SetUp() override {
        headless_reset();
        hostkit_reset();
        form_test::clear_message_requests();
        ASSERT_EQ(store_open(":memory:"), 0) << store_last_error();
        dir.copy_screen("NEWDOC.L01", "NEWDOC.L01");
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

    void reopen_store() {
        store_close();
        ASSERT_EQ(store_open(":memory:"), 0);
    }
    /* A doctor record with every text field filled from its name. */
    static std::string seeded_record(const std::string &code, uint16_t flags) {
        std::string record(DOCTOR_RECORD_SIZE, ' ');
        record.replace(0, 8, padded(code, 8));
        record[8] = (char)(flags & 0xFF);
        record[9] = (char)(flags >> 8);
        record.replace(30, 30, padded("Aaron " + code, 30));
        record[332] = 1;
        return record;
    }
    void seed(const std::string &code, uint16_t flags) {
        ASSERT_EQ(doctor_write("        ", seeded_record(code, flags).data()), 0);
    }
    std::string stored(const std::string &code) {
        char record[DOCTOR_RECORD_SIZE];
        if (doctor_read(padded(code, 8).c_str(), record) != 0)
            return "<none>";
        return std::string(record, sizeof record);
    }
    std::string remembered() {
        char value[100] = {};
        return setting_get(STATION_KEY, value) == 0 ? std::string(value) : "<none>";
    }
    uint8_t run(const std::vector<Step> &steps) {
        return form_test::run_form(CreateNewDoctor, out, host, steps);
    }
    std::string out_bytes() const { return std::string((const char *)out, sizeof out); }

    FakeHost host;
    LanguageDir dir;
    unsigned char out[DOCTOR_RECORD_SIZE];
};

/* Every row of the key table, called directly on a loaded screen whose code field is blank, so
 * that a save stops at the blank-code message (with the error tone): every call the handler
 * makes, in order. It asks for the current field only for a key that the field decides. */
TEST_F(DoctorForm, KeyTable) {
    std::string path = dir.prefix() + "USER/NEWDOC.L01";
    ScreenFile *file = scr_file_open(path.c_str(), doctor_registry);
    ASSERT_NE(file, nullptr);
    Screen *screen = scr_file_load(file, "NewDoctorPopup", 0);
    ASSERT_NE(screen, nullptr);
    form_context = &host.context;
    using Lines = std::vector<std::string>;
    const Lines save = {"screen_field_text(S1, 0) = \"        \"", "screen_set_prompt(S1, \"Message 7\")",
                        "sound_tone(440, 10)"};
    const Lines cancel = {"screen_set_result(S1, 0)", "screen_exit(S1)"};
    const Lines prev = {"screen_field_prev(S1)"}, next = {"screen_field_next(S1)"};
    const Lines up = {"screen_field_up(S1)"}, down = {"screen_field_down(S1)"};
    const Lines none;
    const struct {
        int32_t key;
        int32_t field;
        uint8_t consumed;
        const Lines &actions;
    } rows[] = {
        {KEY_SHIFT_TAB, 3, 1, prev},    {KEY_LEFT, 3, 1, prev},
        {KEY_TAB, 3, 1, next},          {KEY_RIGHT, 3, 1, next},
        {KEY_UP, 3, 1, up},             {KEY_DOWN, 3, 1, down},
        {KEY_LEFT, 0, 1, prev},         {KEY_RIGHT, 14, 1, next},
        {KEY_F10, 0, 1, save},          {KEY_F10, 7, 1, save},
        {KEY_F10, 13, 1, save},         {KEY_F10, 14, 1, save},
        {KEY_ENTER, 13, 1, save},       {KEY_ENTER_ALT, 13, 1, save},
        {KEY_ENTER, 14, 1, cancel},     {KEY_ENTER_ALT, 14, 1, cancel},
        {KEY_ENTER, 0, 0, none},        {KEY_ENTER, 12, 0, none},
        {KEY_ENTER_ALT, 0, 0, none},    {KEY_ENTER_ALT, 12, 0, none},
        {KEY_HOME, 1, 0, none},         {KEY_END, 1, 0, none},
        {KEY_PGDN, 1, 0, none},         {KEY_BACKSPACE, 1, 0, none},
        {KEY_ESCAPE, 0, 0, none},       {'x', 0, 0, none},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(::testing::Message() << "key 0x" << std::hex << row.key << " on field "
                                          << std::dec << row.field);
        screen_set_field_text(screen, "", 0);
        screen_goto_field(screen, row.field);
        headless_clear_call_log();
        EXPECT_EQ(newdoc_special(screen, row.key), row.consumed);
        Lines calls;
        if (row.key == KEY_ENTER || row.key == KEY_ENTER_ALT)
            calls.push_back("screen_current_field(S1) = " + std::to_string(row.field));
        calls.insert(calls.end(), row.actions.begin(), row.actions.end());
        EXPECT_TRUE(test_common::same_lines(test_common::call_log_lines(), calls));
    }
    screen_close(screen);
    scr_file_close(file);
}

TEST_F(DoctorForm, NewDoctorBytesFieldByField) {
    const std::string texts[13] = {
        "  dr 7",        "  Smith",  "John ",     "Paul  George", " Dr",
        "  Jr.",         "Practice", "  1 High  Street",          "Flat 2",
        "Townsville",    "X",        "12-34 ab",  "  555 1234",
    };
    std::vector<std::pair<int32_t, std::string>> typed;
    for (int32_t field = 0; field < 13; ++field)
        typed.push_back({field, texts[field]});
    memcpy(out + 322, "KEEP322331", 10);

    ASSERT_EQ(run({{KEY_F10, typed}}), 1);

    std::string expected(DOCTOR_RECORD_SIZE, '?');
    for (const Place &place : places) {
        std::string text = texts[place.field];
        size_t first = text.find_first_not_of(' ');
        text = first == std::string::npos ? "" : text.substr(first);
        expected.replace(place.offset, place.width, padded(text, place.width));
    }
    expected.replace(312, 10, padded("1234ab", 10));
    expected[8] = 1;
    expected[9] = 0;
    expected.replace(322, 10, "KEEP322331");
    expected[332] = 1;
    expected.replace(333, 20, std::string(20, ' '));
    std::string actual = out_bytes();
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ((int)(unsigned char)actual[i], (int)(unsigned char)expected[i]) << "byte " << i;
    EXPECT_EQ(actual.substr(310, 2), "X ");
    EXPECT_EQ(stored("dr 7"), actual) << "the store got the record that was returned";
    EXPECT_EQ(remembered(), "dr 7    ");
    EXPECT_EQ(hostkit_report_count(), 0);
    EXPECT_TRUE(form_test::message_requests().empty());
}

TEST_F(DoctorForm, Detail11KeepsLettersAndDigitsOfItsFirst10Characters) {
    const struct {
        std::string typed;
        std::string detail_11;
    } cases[] = {
        {"12-34 ab", "1234ab"},
        {"  A1", "A1"},
        {"A-B-D-E-F-G", "ABDEF"}, /* the field holds 10: "A-B-D-E-F-" */
        {"-- .. //", ""},
        {"", ""},
        {"ABCDEFGHIJ", "ABCDEFGHIJ"},
        {"\xE9t\xE9 9", "t9"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        std::string code = "D" + std::to_string(n++);
        ASSERT_EQ(run({{KEY_F10, {{0, code}, {11, c.typed}}}}), 1);
        EXPECT_EQ(out_bytes().substr(312, 10), padded(c.detail_11, 10));
    }
}

TEST_F(DoctorForm, BlankCodeIsRefusedWithMessage8) {
    for (const char *code : {"", "        ", "   "}) {
        SCOPED_TRACE(std::string("code \"") + code + "\"");
        form_test::clear_message_requests();
        EXPECT_EQ(run({{KEY_F10, {{0, code}, {1, "Smith"}}}}), 0);
        EXPECT_EQ(form_test::message_requests(), std::vector<int32_t>{7});
        EXPECT_EQ(remembered(), "<none>");
    }
    EXPECT_EQ(hostkit_report_count(), 0);
}

TEST_F(DoctorForm, ExistingCodeIsRefusedWithMessage9WhateverItsFlags) {
    for (uint16_t flags : {uint16_t(1), uint16_t(0), uint16_t(2)}) {
        SCOPED_TRACE(flags);
        reopen_store();
        seed("DOC1", flags);
        form_test::clear_message_requests();
        EXPECT_EQ(run({{KEY_F10, {{0, "DOC1"}, {1, "Other"}}}}), 0);
        EXPECT_EQ(form_test::message_requests(), std::vector<int32_t>{8});
        EXPECT_EQ(stored("DOC1"), seeded_record("DOC1", flags));
        EXPECT_EQ(out_bytes(), seeded_record("DOC1", flags));
        EXPECT_EQ(remembered(), "<none>");
    }
}

TEST_F(DoctorForm, SaveAndCancelKeysInARun) {
    const struct {
        const char *name;
        std::vector<Step> steps;
        uint8_t result;
    } cases[] = {
        {"Enter on the save field", {{KEY_ENTER, {{0, "K"}}, 13}}, 1},
        {"F10 on the cancel field saves", {{KEY_F10, {{0, "K"}}, 14}}, 1},
        {"Enter on the cancel field", {{KEY_ENTER, {{0, "K"}}, 14}}, 0},
        {"Enter on field 12 is the library's", {{KEY_ENTER, {{0, "K"}}, 12}}, 0},
        {"Tab then Enter reaches the save field", {{KEY_TAB, {{0, "K"}}, 12}, {KEY_ENTER, {}}}, 1},
        {"blank, then a code", {{KEY_F10, {}}, {KEY_F10, {{0, "K"}}}}, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reopen_store();
        EXPECT_EQ(run(c.steps), c.result);
        EXPECT_EQ(stored("K") != "<none>", c.result == 1);
    }
}

/* The code is normalised to its 8 characters whatever the width of the screen's code field. */
TEST_F(DoctorForm, CodeIsNormalisedToEightCharactersInAWiderField) {
    dir.write_screen("NEWDOC.L01",
                     form_test::with_code_field_width(form_test::shipped_screen("NEWDOC.L01"), 12));
    for (const form_test::WideCode &c : form_test::wide_code_cases) {
        SCOPED_TRACE(c.typed);
        reopen_store();
        memset(out, '?', sizeof out);
        EXPECT_EQ(run({{KEY_F10, {{0, c.typed}, {1, "Wide"}}}}), 1);
        EXPECT_EQ(out_bytes().substr(0, 8), padded(c.code, 8));
        EXPECT_EQ(stored(c.code), out_bytes());
        EXPECT_EQ(remembered(), padded(c.code, 8));
    }
}

TEST_F(DoctorForm, FieldTextsLongerThanTheWorkBuffer) {
    /* Every field template widened to 150 characters. */
    std::string text = form_test::shipped_screen("NEWDOC.L01");
    std::string wide;
    size_t from = 0;
    for (size_t at; (at = text.find("\"#", from)) != std::string::npos;) {
        size_t end = text.find('"', at + 1);
        wide += text.substr(from, at - from) + "\"" + std::string(150, '#') + "\"";
        from = end + 1;
    }
    wide += text.substr(from);
    dir.write_screen("NEWDOC.L01", wide);
    std::vector<std::pair<int32_t, std::string>> typed;
    for (int32_t field = 0; field < 13; ++field)
        typed.push_back({field, std::string(150, (char)('A' + field))});

    ASSERT_EQ(run({{KEY_F10, typed}}), 1);
    std::string actual = out_bytes();
    for (const Place &place : places) {
        SCOPED_TRACE(place.field);
        EXPECT_EQ(actual.substr(place.offset, place.width),
                  std::string(place.width, (char)('A' + place.field)));
    }
}

TEST_F(DoctorForm, LookupOpensOnTheNewDoctor) {
    for (int i = 0; i < 40; ++i)
        seed("A" + std::to_string(100 + i), 1);
    ASSERT_EQ(run({{KEY_F10, {{0, "NEWDOC"}, {1, "Newman"}, {6, "Detail"}}}}), 1);

    headless_push_key(KEY_ENTER);
    unsigned char chosen[DOCTOR_ENTRY_SIZE] = {};
    EXPECT_EQ(lookup_doctors(&host.context, 0, 0, chosen), 1);
    std::string entry((const char *)chosen, sizeof chosen);
    EXPECT_EQ(entry.substr(0, 10), out_bytes().substr(0, 10));
    EXPECT_EQ(entry.substr(10), out_bytes().substr(30, 120));
}

} // namespace
