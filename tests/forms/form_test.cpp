/* What both forms do, tested once over each form's description (form_fixture.h): every row of
 * the key table with every call its handler makes, blank and existing codes refused with their
 * messages, the save and cancel keys in a run, a code field wider than the code, field texts
 * longer than the work buffer, and the lookup of the kind opening on the record just created. */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "form_fixture.h"
#include "forms/failure_report.h"
#include "forms/form_runner.h"
#include "host/host_library.h"
#include "host/keys.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "tests/common/call_log.h"
#include "tests/common/text.h"

namespace form_test {
namespace {

using test_common::fixed;
using test_common::Lines;

/* The calls of a key action on a screen whose code field is blank: a save reads the code and
 * stops at message 8 (index 7) with the error tone of the host's settings. */
Lines action_calls(KeyAction action)
{
    switch (action) {
    case KeyAction::none: return {};
    case KeyAction::save:
        return {"screen_field_text(S1, 0) = \"        \"", "screen_set_prompt(S1, \"Message 7\")",
                "sound_tone(440, 10)"};
    case KeyAction::cancel: return {"screen_set_result(S1, 0)", "screen_exit(S1)"};
    case KeyAction::field_prev: return {"screen_field_prev(S1)"};
    case KeyAction::field_next: return {"screen_field_next(S1)"};
    case KeyAction::field_up: return {"screen_field_up(S1)"};
    case KeyAction::field_down: return {"screen_field_down(S1)"};
    }
    return {"?"};
}

/* Every row of the key table, called directly on a loaded screen whose code field is blank, so
 * that a save stops at the blank-code message: every call the handler makes, in order. It asks
 * for the current field only for a key that the field decides. */
TEST_P(EachForm, KeyTable)
{
    std::string path = dir.prefix() + "USER/" + form().screen_file;
    ScreenFile *file = scr_file_open(path.c_str(), form().registry);
    ASSERT_NE(file, nullptr);
    Screen *screen = scr_file_load(file, form().screen_name, 0);
    ASSERT_NE(screen, nullptr);
    form_context = &host.context;
    for (const KeyRow &row : form().keys) {
        SCOPED_TRACE(::testing::Message()
                     << "key 0x" << std::hex << row.key << " on field " << std::dec << row.field);
        screen_set_field_text(screen, "", 0);
        screen_goto_field(screen, row.field);
        headless_clear_call_log();
        EXPECT_EQ(form().special(screen, row.key), row.consumed);
        Lines calls;
        for (int32_t key : form().keys_by_field)
            if (key == row.key)
                calls.push_back("screen_current_field(S1) = " + std::to_string(row.field));
        for (const std::string &call : action_calls(row.action))
            calls.push_back(call);
        EXPECT_TRUE(test_common::same_lines(test_common::call_log_lines(), calls));
    }
    screen_close(screen);
    scr_file_close(file);
}

TEST_P(EachForm, BlankCodeIsRefusedWithMessage8)
{
    for (const char *code : {"", " ", "   ", "        "}) {
        SCOPED_TRACE(std::string("code \"") + code + "\"");
        headless_clear_call_log();
        clear_message_requests();
        EXPECT_EQ(run({{KEY_F10, {{0, code}, {1, "Somewhere"}}}}), 0);
        EXPECT_EQ(message_requests(), std::vector<int32_t>{7});
        EXPECT_EQ(prompts(), std::vector<std::string>{"Message 7"});
        EXPECT_EQ(stored(""), "<none>");
        EXPECT_EQ(remembered(), "<none>");
    }
    EXPECT_EQ(hostkit_report_count(), 0);
}

TEST_P(EachForm, ExistingCodeIsRefusedWithMessage9WhateverItsFlags)
{
    for (uint16_t flags : {uint16_t(1), uint16_t(0), uint16_t(2)}) {
        SCOPED_TRACE(flags);
        reopen_store();
        seed("CODE1", flags);
        clear_message_requests();
        /* The code is typed with a leading blank: it is normalised before the test. */
        EXPECT_EQ(run({{KEY_F10, {{0, " CODE1"}, {1, "Replacement"}}}}), 0);
        EXPECT_EQ(message_requests(), std::vector<int32_t>{8});
        EXPECT_EQ(stored("CODE1"), form().seeded("CODE1", flags));
        EXPECT_EQ(out_bytes(), form().seeded("CODE1", flags))
            << "the caller's buffer was the target of the existence test";
        EXPECT_EQ(remembered(), "<none>");
    }
    EXPECT_EQ(hostkit_report_count(), 0);
}

TEST_P(EachForm, SaveAndCancelKeysInARun)
{
    const int32_t save = form().save_field, cancel = form().cancel_field, last = save - 1;
    const struct {
        const char *name;
        std::vector<Step> steps;
        uint8_t result;
        std::vector<int32_t> messages; /* the message indices asked for */
    } cases[] = {
        {"Enter on the save field", {{KEY_ENTER, {{0, "S1"}}, save}}, 1, {}},
        {"0x4606 on the save field", {{KEY_ENTER_ALT, {{0, "S1"}}, save}}, 1, {}},
        {"F10 on the cancel field saves", {{KEY_F10, {{0, "S1"}}, cancel}}, 1, {}},
        {"Enter on the cancel field", {{KEY_ENTER, {{0, "S1"}}, cancel}}, 0, {}},
        {"Enter on the cancel field, code blank", {{KEY_ENTER, {}, cancel}}, 0, {}},
        {"Enter on the code field is the library's", {{KEY_ENTER, {{0, "S1"}}, 0}}, 0, {}},
        {"Enter on the last data field is the library's", {{KEY_ENTER, {{0, "S1"}}, last}}, 0, {}},
        {"Tab then Enter reaches the save field",
         {{KEY_TAB, {{0, "S1"}}, last}, {KEY_ENTER, {}}},
         1,
         {}},
        {"Escape", {{KEY_ESCAPE, {{0, "S1"}}}}, 0, {}},
        {"blank, then a code", {{KEY_F10, {}}, {KEY_F10, {{0, "S1"}}}}, 1, {7}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reopen_store();
        headless_clear_call_log();
        clear_message_requests();
        EXPECT_EQ(run(c.steps), c.result);
        EXPECT_EQ(stored("S1") != "<none>", c.result == 1);
        EXPECT_EQ(remembered(), c.result == 1 ? fixed("S1", 8) : "<none>");
        EXPECT_EQ(message_requests(), c.messages) << "cancelling checks nothing";
    }
}

/* The mouse on the shipped forms (their screen files name the screen library's mouse handler):
 * a click on a field moves there as Tab does, where typing goes on; a click on Save saves, with
 * the same checks as F10, and a click on Cancel cancels. */
TEST_P(EachForm, TheMouseMovesToFieldsAndPressesTheButtons)
{
    struct Cell {
        int32_t row, column;
    };
    /* Display cells of the code field, the name field (the doctor's surname), Save and Cancel. */
    const bool location = std::string(form().name) == "location";
    const Cell code = location ? Cell{9, 31} : Cell{4, 18};
    const Cell name = location ? Cell{10, 31} : Cell{5, 18};
    const Cell save = location ? Cell{12, 33} : Cell{18, 20};
    const Cell cancel = location ? Cell{12, 50} : Cell{18, 37};
    auto click = [](Cell cell) {
        return headless_mouse(HEADLESS_MOUSE_CLICK, cell.row, cell.column);
    };
    const struct {
        const char *name;
        std::vector<Step> steps;
        uint8_t result;
        const char *typed_name;        /* what the name field holds when saved */
        std::vector<int32_t> messages; /* the message indices asked for */
    } cases[] = {
        {"typed after a click on the name field",
         {{click(name), {{0, "S1"}}}, {'Q', {}}, {'M', {}}, {click(save), {}}},
         1,
         "QM",
         {}},
        {"typed after a click back on the code field",
         {{click(name), {}}, {'N', {}}, {click(code), {}}, {'S', {}}, {'1', {}}, {KEY_F10, {}}},
         1,
         "N",
         {}},
        {"Save with a blank code", {{click(save), {{1, "Blank"}}}}, 0, nullptr, {7}},
        {"Cancel", {{click(cancel), {{0, "S1"}}}}, 0, nullptr, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reopen_store();
        clear_message_requests();
        out.assign(form().record_size, '?');
        EXPECT_EQ(run(c.steps), c.result);
        EXPECT_EQ(message_requests(), c.messages);
        if (c.result == 1) {
            EXPECT_EQ(stored("S1"),
                      form().made("S1", c.typed_name, std::string(form().record_size, '?')));
        } else {
            EXPECT_EQ(stored("S1"), "<none>");
        }
    }
}

/* The code is normalised to its 8 characters whatever the width of the screen's code field. */
TEST_P(EachForm, CodeIsNormalisedToEightCharactersInAWiderField)
{
    dir.write_screen(form().screen_file,
                     with_code_field_width(shipped_screen(form().screen_file), 12));
    for (const WideCode &c : wide_code_cases) {
        SCOPED_TRACE(c.typed);
        reopen_store();
        out.assign(form().record_size, '?');
        clear_message_requests();
        EXPECT_EQ(run({{KEY_F10, {{0, c.typed}, {1, "Wide"}}}}), 1);
        const std::string expected =
            form().made(c.code, "Wide", std::string(form().record_size, '?'));
        EXPECT_EQ(out_bytes(), expected);
        EXPECT_EQ(stored(c.code), expected);
        EXPECT_EQ(remembered(), fixed(c.code, 8));
    }
}

/* Every field template widened to 150 characters, more than the 99 the form takes: each field
 * keeps as many characters as its record field holds. Field 1 starts with two blanks, which
 * count against its width: two blanks leave room for 28 characters. */
TEST_P(EachForm, FieldTextsLongerThanTheWorkBuffer)
{
    const std::string text = shipped_screen(form().screen_file);
    std::string wide;
    size_t from = 0;
    for (size_t at; (at = text.find("\"#", from)) != std::string::npos;) {
        size_t end = text.find('"', at + 1);
        wide += text.substr(from, at - from) + "\"" + std::string(150, '#') + "\"";
        from = end + 1;
    }
    wide += text.substr(from);
    dir.write_screen(form().screen_file, wide);
    std::vector<std::pair<int32_t, std::string>> typed;
    for (const Place &place : form().places) {
        const char letter = (char)('A' + place.field);
        typed.push_back({place.field, place.field == 1 ? "  " + std::string(148, letter)
                                                       : std::string(150, letter)});
    }

    ASSERT_EQ(run({{KEY_F10, typed}}), 1);
    const std::string actual = out_bytes();
    EXPECT_EQ(actual.substr(8, 2), std::string("\x01\x00", 2)) << "flags";
    for (const Place &place : form().places) {
        SCOPED_TRACE(place.field);
        const char letter = (char)('A' + place.field);
        EXPECT_EQ(actual.substr(place.offset, place.width),
                  place.field == 1 ? fixed(std::string(28, letter), place.width)
                                   : std::string(place.width, letter));
    }
}

/* The lookup of the kind, opened with start mode 0 right after the save, stands on the new
 * record among others: Enter chooses it. */
TEST_P(EachForm, LookupOpensOnTheNewRecord)
{
    for (int i = 0; i < 40; ++i)
        seed("A" + std::to_string(100 + i), 1);
    ASSERT_EQ(run({{KEY_F10, {{0, "MMM"}, {1, "Created"}}}}), 1);
    const std::string created = out_bytes();
    EXPECT_EQ(created, form().made("MMM", "Created", std::string(form().record_size, '?')));

    headless_push_key(KEY_ENTER);
    std::string chosen(400, '\0');
    EXPECT_EQ(form().lookup(&host.context, 0, 0, &chosen[0]), 1);
    const std::string entry = form().entry_of(created);
    EXPECT_EQ(chosen.substr(0, entry.size()), entry);
}

INSTANTIATE_TEST_SUITE_P(Forms, EachForm, ::testing::Values(&location_form, &doctor_form),
                         [](const ::testing::TestParamInfo<const FormKind *> &info) {
                             return std::string(info.param->name);
                         });

} // namespace
} // namespace form_test
