/* The new-doctor form: its description for the tests of both forms (form_test.cpp), with its
 * key table, and what only it does: the bytes of a new doctor field by field, and detail_11's
 * letters and digits. */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "form_fixture.h"
#include "forms/form_runner.h"
#include "forms/new_doctor_form.h"
#include "host/host_library.h"
#include "host/keys.h"
#include "lookup/records.h"
#include "lookups.h"
#include "platform/hostkit/hostkit.h"
#include "tests/common/text.h"

namespace form_test {
namespace {

using test_common::fixed;

/* Where each screen field goes: offset and width in the DoctorRecord (field 11 kept to its
 * letters and digits, the others normalised). */
const std::vector<Place> doctor_places = {
    {0, 0, 8},    {1, 30, 30},   {2, 60, 30},   {3, 90, 30},  {4, 120, 10},
    {5, 130, 20}, {6, 10, 20},   {7, 150, 60},  {8, 210, 60}, {9, 270, 40},
    {10, 310, 2}, {11, 312, 10}, {12, 353, 20},
};

/* A doctor record with every text field filled from its name. */
std::string seeded_doctor(const std::string &code, uint16_t flags)
{
    std::string record(DOCTOR_RECORD_SIZE, ' ');
    record.replace(0, 8, fixed(code, 8));
    record[8] = (char)(flags & 0xFF);
    record[9] = (char)(flags >> 8);
    record.replace(30, 30, fixed("Aaron " + code, 30));
    record[332] = 1;
    return record;
}

/* A new doctor: the code, flags 1, name_part_1, every other text field blank, the marker 1 and
 * blank_20; bytes 322-331 are not the form's and keep what the buffer held. */
std::string made_doctor(const std::string &code, const std::string &name, const std::string &before)
{
    std::string record(DOCTOR_RECORD_SIZE, ' ');
    record.replace(0, 8, fixed(code, 8));
    record[8] = 1;
    record[9] = 0;
    record.replace(30, 30, fixed(name, 30));
    record.replace(322, 10, before.substr(322, 10));
    record[332] = 1;
    return record;
}

/* The list entry: code and flags, then the five name parts. */
std::string doctor_entry(const std::string &record)
{
    return record.substr(0, 10) + record.substr(30, 120);
}

} // namespace

/* Fields: 0-12 the data, 13 save, 14 cancel. Tab, Shift-Tab and the arrows move between fields. */
const FormKind doctor_form = {
    "doctor",
    CreateNewDoctor,
    newdoc_special,
    doctor_registry,
    "NEWDOC.L01",
    "NewDoctorPopup",
    "CurrentDoctor:1A2B",
    DOCTOR_RECORD_SIZE,
    13,
    14,
    doctor_places,
    {
        {KEY_SHIFT_TAB, 3, 1, KeyAction::field_prev},
        {KEY_LEFT, 3, 1, KeyAction::field_prev},
        {KEY_TAB, 3, 1, KeyAction::field_next},
        {KEY_RIGHT, 3, 1, KeyAction::field_next},
        {KEY_UP, 3, 1, KeyAction::field_up},
        {KEY_DOWN, 3, 1, KeyAction::field_down},
        {KEY_LEFT, 0, 1, KeyAction::field_prev},
        {KEY_RIGHT, 14, 1, KeyAction::field_next},
        {KEY_F10, 0, 1, KeyAction::save},
        {KEY_F10, 7, 1, KeyAction::save},
        {KEY_F10, 13, 1, KeyAction::save},
        {KEY_F10, 14, 1, KeyAction::save},
        {KEY_ENTER, 13, 1, KeyAction::save},
        {KEY_ENTER_ALT, 13, 1, KeyAction::save},
        {KEY_ENTER, 14, 1, KeyAction::cancel},
        {KEY_ENTER_ALT, 14, 1, KeyAction::cancel},
        {KEY_ENTER, 0, 0, KeyAction::none},
        {KEY_ENTER, 12, 0, KeyAction::none},
        {KEY_ENTER_ALT, 0, 0, KeyAction::none},
        {KEY_ENTER_ALT, 12, 0, KeyAction::none},
        {KEY_HOME, 1, 0, KeyAction::none},
        {KEY_END, 1, 0, KeyAction::none},
        {KEY_PGDN, 1, 0, KeyAction::none},
        {KEY_BACKSPACE, 1, 0, KeyAction::none},
        {KEY_ESCAPE, 0, 0, KeyAction::none},
        {'x', 0, 0, KeyAction::none},
    },
    {KEY_ENTER, KEY_ENTER_ALT},
    doctor_read,
    doctor_write,
    seeded_doctor,
    made_doctor,
    lookup_doctors,
    doctor_entry,
};

namespace {

class DoctorForm : public FormFixture {
protected:
    const FormKind &form() const override { return doctor_form; }
};

TEST_F(DoctorForm, NewDoctorBytesFieldByField)
{
    const std::string texts[13] = {
        "  dr 7",     "  Smith",          "John ",  "Paul  George", " Dr", "  Jr.",
        "Practice",   "  1 High  Street", "Flat 2", "Townsville",   "X",   "12-34 ab",
        "  555 1234",
    };
    std::vector<std::pair<int32_t, std::string>> typed;
    for (int32_t field = 0; field < 13; ++field)
        typed.push_back({field, texts[field]});
    memcpy(out.data() + 322, "KEEP322331", 10);

    ASSERT_EQ(run({{KEY_F10, typed}}), 1);

    std::string expected(DOCTOR_RECORD_SIZE, '?');
    for (const Place &place : doctor_places) {
        std::string text = texts[place.field];
        size_t first = text.find_first_not_of(' ');
        text = first == std::string::npos ? "" : text.substr(first);
        expected.replace(place.offset, place.width, fixed(text, place.width));
    }
    expected.replace(312, 10, fixed("1234ab", 10));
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
    EXPECT_TRUE(message_requests().empty());
}

TEST_F(DoctorForm, Detail11KeepsLettersAndDigitsOfItsFirst10Characters)
{
    const struct {
        std::string typed;
        std::string detail_11;
    } cases[] =
        {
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
        EXPECT_EQ(out_bytes().substr(312, 10), fixed(c.detail_11, 10));
    }
}

} // namespace
} // namespace form_test
