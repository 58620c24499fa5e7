/* The new-location form: its description for the tests of both forms (form_test.cpp), with its
 * key table, and what only it does: the code and the name normalised into the record that it
 * stores, returns and remembers. */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "form_fixture.h"
#include "forms/form_runner.h"
#include "forms/new_location_form.h"
#include "host/host_library.h"
#include "host/keys.h"
#include "lookup/records.h"
#include "lookups.h"
#include "platform/hostkit/hostkit.h"
#include "tests/common/text.h"

namespace form_test {
namespace {

using test_common::fixed;

/* A whole location record: code, flags, name. */
std::string record_bytes(const std::string &code, uint16_t flags, const std::string &name)
{
    std::string record = fixed(code, 8);
    record += (char)(flags & 0xFF);
    record += (char)(flags >> 8);
    return record + fixed(name, 30);
}

std::string seeded_location(const std::string &code, uint16_t flags)
{
    return record_bytes(code, flags, "Original " + code);
}

/* Every byte of a new location is the form's: the caller's buffer does not show through. */
std::string made_location(const std::string &code, const std::string &name, const std::string &)
{
    return record_bytes(code, 1, name);
}

std::string location_entry(const std::string &record) { return record; }

} // namespace

/* Fields: 0 code, 1 name, 2 save, 3 cancel. Tab, Shift-Tab and the arrows are the library's. */
const FormKind location_form = {
    "location",
    CreateNewLocation,
    newloc_special,
    location_registry,
    "NEWLOC.L01",
    "newloc_screen",
    "CurrentLocation:1A2B",
    LOCATION_RECORD_SIZE,
    2,
    3,
    {{0, 0, 8}, {1, 10, 30}},
    {
        {KEY_F10, 0, 1, KeyAction::save},       {KEY_F10, 1, 1, KeyAction::save},
        {KEY_F10, 2, 1, KeyAction::save},       {KEY_F10, 3, 1, KeyAction::save},
        {KEY_ENTER, 2, 1, KeyAction::save},     {KEY_ENTER_ALT, 2, 1, KeyAction::save},
        {KEY_ENTER, 3, 1, KeyAction::cancel},   {KEY_ENTER_ALT, 3, 1, KeyAction::cancel},
        {KEY_ENTER, 0, 0, KeyAction::none},     {KEY_ENTER, 1, 0, KeyAction::none},
        {KEY_ENTER_ALT, 0, 0, KeyAction::none}, {KEY_ENTER_ALT, 1, 0, KeyAction::none},
        {KEY_TAB, 0, 0, KeyAction::none},       {KEY_SHIFT_TAB, 1, 0, KeyAction::none},
        {KEY_UP, 1, 0, KeyAction::none},        {KEY_DOWN, 0, 0, KeyAction::none},
        {KEY_LEFT, 0, 0, KeyAction::none},      {KEY_RIGHT, 0, 0, KeyAction::none},
        {KEY_ESCAPE, 0, 0, KeyAction::none},    {'a', 0, 0, KeyAction::none},
        {KEY_F10 + 1, 0, 0, KeyAction::none},
    },
    {KEY_ENTER, KEY_ENTER_ALT},
    location_read,
    location_write,
    seeded_location,
    made_location,
    lookup_locations,
    location_entry,
};

namespace {

class LocationForm : public FormFixture {
protected:
    const FormKind &form() const override { return location_form; }
};

TEST_F(LocationForm, NewLocationIsStoredReturnedAndRemembered)
{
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
        reopen_store();
        out.assign(out.size(), '?');
        clear_message_requests();
        EXPECT_EQ(run({{KEY_F10, {{0, c.code_typed}, {1, c.name_typed}}}}), 1);
        std::string expected = record_bytes(c.code, 1, c.name);
        EXPECT_EQ(out_bytes(), expected);
        EXPECT_EQ(stored(c.code), expected);
        EXPECT_EQ(remembered(), expected.substr(0, 8)) << "the 8 characters, blanks included";
        EXPECT_TRUE(message_requests().empty());
    }
    EXPECT_EQ(hostkit_report_count(), 0);
}

} // namespace
} // namespace form_test
