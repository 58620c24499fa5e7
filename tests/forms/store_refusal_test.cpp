/* Both forms against a scripted store: a refused write gives exactly one failure report and then
 * message 6, leaves the form open and lets a second save try again; a blank code never reaches
 * the store; the record offered and the previous code given; a failing settings store does not
 * change the result. */
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fake_store.h"
#include "form_host.h"
#include "forms/failure_report.h"
#include "host/keys.h"
#include "lookup/records.h"
#include "lookups.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "tests/common/text.h"

namespace {

using form_test::FakeHost;
using form_test::LanguageDir;
using form_test::Step;

/* Each message the form asks for, with the number of reports posted by then. */
std::vector<std::pair<int32_t, int32_t>> messages;

// Reaches the form through the host context in place of real message text. Noting the report count
// at the moment of the request is what lets a test prove the order of report and message.
extern "C" void HOST_CALL noting_message_text(int32_t index, char *buffer, int32_t capacity)
{
    messages.push_back({index, hostkit_report_count()});
    // snprintf counts the terminating null in its size, so capacity is taken as characters without
    // it and the buffer must have room for capacity + 1 bytes.
    snprintf(buffer, (size_t)capacity + 1, "Message %d", (int)index);
}

struct Form {
    const char *name;
    uint8_t(HOST_CALL *create)(void *, HostContext *);
    const char *shipped;
    size_t record_size;
    const char *kind;     /* as the fake store names its writes */
    const char *failure;  /* the report's text */
    const char *remember; /* the settings key prefix */
};

const Form forms[] = {
    {"location", CreateNewLocation, "NEWLOC.L01", LOCATION_RECORD_SIZE, "location",
     "Cannot create location", "CurrentLocation:"},
    {"doctor", CreateNewDoctor, "NEWDOC.L01", DOCTOR_RECORD_SIZE, "doctor", "Cannot create doctor",
     "CurrentDoctor:"},
};

// Runs each test once per row of forms. The fake store and messages outlive a single test, so
// SetUp empties them before a form runs.
class StoreRefusal : public ::testing::TestWithParam<Form> {
protected:
    void SetUp() override
    {
        headless_reset();
        hostkit_reset();
        fake_store::reset();
        messages.clear();
        dir.copy_screen(GetParam().shipped, GetParam().shipped);
        hostkit_set_language_root(dir.prefix().c_str());
        // Gives the two hex digits that key() appends, as in "CurrentDoctor:C3".
        hostkit_set_station_number(0xC3);
        host_context_put<MessageTextFn>(&host.context, HOST_CONTEXT_MESSAGE_TEXT,
                                        noting_message_text);
        // A filler that no expected record contains, so bytes the form leaves unwritten show up
        // when the buffer is compared.
        memset(out, '?', sizeof out);
    }
    void TearDown() override
    {
        EXPECT_EQ(headless_open_files(), 0);
        EXPECT_EQ(headless_open_screens(), 0);
    }
    // Returns the form's own result: 1 once a save is stored, 0 when the script runs out first.
    uint8_t run(const std::vector<Step> &steps)
    {
        return form_test::run_form(GetParam().create, out, host, steps);
    }
    std::string key() const { return std::string(GetParam().remember) + "C3"; }
    std::string out_bytes() const { return std::string((const char *)out, GetParam().record_size); }

    FakeHost host;
    LanguageDir dir;
    // Shared by both forms, so it must hold the larger record; out_bytes() looks only at the first
    // record_size bytes.
    unsigned char out[DOCTOR_RECORD_SIZE];
};

TEST_P(StoreRefusal, Status5GivesOneReportThenMessage6AndTheFormStaysOpen)
{
    fake_store::queue_write_status(5);
    /* One save refused; the script then runs out, which leaves the form as Escape would. */
    EXPECT_EQ(run({{KEY_F10, {{0, "NEW1"}}}}), 0);

    ASSERT_EQ(hostkit_report_count(), 1);
    const HostkitReport *report = hostkit_report(0);
    // The expected code moves with the status: 0x80011170 + 5 here, and 0x80011170 - 1 =
    // 0x8001116F for status -1.
    EXPECT_EQ(report->failure_code, 0x80011175u);
    EXPECT_EQ(report->kind, 5);
    EXPECT_STREQ(report->source_id, "FORMTEST");
    // The text starts 20 bytes into the report. Taking all 128 bytes by length checks the padding
    // as well as the words.
    const std::string text((const char *)hostkit_last_report_bytes() + 20, 128);
    const std::string failure = GetParam().failure;
    EXPECT_EQ(text, test_common::fixed(failure, 128));
    ASSERT_EQ(messages.size(), 1u);
    // Indexes count from zero, so 5 is message 6. The 1 shows the report was already posted; a
    // message asked for first would give 0.
    EXPECT_EQ(messages[0], std::make_pair(5, 1)) << "message 6, after the report";
    EXPECT_TRUE(fake_store::settings().empty()) << "nothing remembered";

    ASSERT_EQ(fake_store::writes().size(), 1u);
    const fake_store::Write &write = fake_store::writes()[0];
    EXPECT_EQ(write.kind, GetParam().kind);
    EXPECT_EQ(write.previous_code, "        ") << "a blank previous code adds a record";
    EXPECT_EQ(write.record, out_bytes()) << "the buffer holds the record that was offered";
    // The explicit length of 10 keeps the final zero byte, which would otherwise end the string.
    EXPECT_EQ(out_bytes().substr(0, 10), std::string("NEW1    \x01\x00", 10));
}

TEST_P(StoreRefusal, ASecondSaveTriesAgain)
{
    // Only one status is queued, so the refusal applies to the first write and the second goes
    // through.
    fake_store::queue_write_status(5);
    EXPECT_EQ(run({{KEY_F10, {{0, "NEW1"}}}, {KEY_F10, {{0, "NEW2"}}}}), 1);
    EXPECT_EQ(hostkit_report_count(), 1);
    ASSERT_EQ(fake_store::writes().size(), 2u);
    EXPECT_EQ(fake_store::writes()[1].record.substr(0, 8), "NEW2    ");
    EXPECT_EQ(fake_store::settings().at(key()), "NEW2    ");
    EXPECT_EQ(out_bytes(), fake_store::writes()[1].record);
}

TEST_P(StoreRefusal, StatusMinusOne)
{
    fake_store::queue_write_status(-1);
    EXPECT_EQ(run({{KEY_F10, {{0, "NEW1"}}}}), 0);
    ASSERT_EQ(hostkit_report_count(), 1);
    EXPECT_EQ(hostkit_report(0)->failure_code, 0x8001116Fu);
}

TEST_P(StoreRefusal, BlankCodeNeverReachesTheStore)
{
    // The second F10 types nothing, so the code is still blank and the same message is asked for
    // again.
    EXPECT_EQ(run({{KEY_F10, {{0, "        "}}}, {KEY_F10, {}}}), 0);
    // The blank code is turned away before even the lookup for an existing record.
    EXPECT_EQ(fake_store::read_count(), 0);
    EXPECT_TRUE(fake_store::writes().empty());
    EXPECT_EQ(messages, (std::vector<std::pair<int32_t, int32_t>>{{7, 0}, {7, 0}}));
    EXPECT_EQ(hostkit_report_count(), 0);
}

TEST_P(StoreRefusal, FailingSettingsStoreIsNotNoticed)
{
    fake_store::fail_setting_put(true);
    // The record is already stored when remembering its code fails, so the form still returns 1
    // and asks for no message.
    EXPECT_EQ(run({{KEY_F10, {{0, "NEW1"}}}}), 1);
    EXPECT_EQ(fake_store::writes().size(), 1u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(hostkit_report_count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Forms, StoreRefusal, ::testing::ValuesIn(forms),
                         [](const ::testing::TestParamInfo<Form> &info) {
                             // Becomes the end of the test's name, as in StatusMinusOne/doctor, so
                             // each row needs a distinct name made of letters, digits or
                             // underscores.
                             return std::string(info.param.name);
                         });

} // namespace
