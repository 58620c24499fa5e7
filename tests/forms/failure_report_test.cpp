/* Failure reports and the prompt-line messages: the report's text and source-id rules, the exact
 * bytes of the report and of the message block that carries it, the store failure codes, and
 * show_message's text, host index and tone. */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "form_host.h"
#include "forms/failure_report.h"
#include "host/host_message.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "tests/common/text.h"

namespace {

using form_test::FakeHost;
using test_common::fixed;

/* Taken during static initialisation, before any test can post: the report as the library is
 * loaded. Zero-initialised statics are set before any dynamic initialiser runs. */
bool all_zero(const void *bytes, size_t size)
{
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    for (size_t i = 0; i < size; ++i)
        if (p[i] != 0)
            return false;
    return true;
}
// Kept as a bool because the reports of the tests overwrite error_report; AllZeroAtLoad only looks
// at this saved answer, so it holds in whatever order the tests run.
const bool report_zero_at_load = all_zero(&error_report, sizeof error_report);

// The text field has no terminator, so the length is given explicitly; that way the padding blanks
// are compared too.
std::string report_text() { return std::string(error_report.text, sizeof error_report.text); }

class FailureReport : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The posts, the headless log and the message requests outlive a test, so each test starts
        // by clearing them. error_report is not cleared here: a test that cares about its earlier
        // content fills it itself.
        hostkit_reset();
        headless_reset();
        form_test::clear_message_requests();
    }
};

TEST_F(FailureReport, AllZeroAtLoad) { EXPECT_TRUE(report_zero_at_load); }

struct TextCase {
    const char *name;
    std::string input; /* ignored when null_text */
    bool null_text;
    std::string expected; /* the 128 characters of text */
};

TEST_F(FailureReport, TextKeepsTheLast128CharactersWithoutLeadingBlanks)
{
    // The letters cycle, so a cut at the wrong place shows. The last 128 of 200 characters start
    // at index 200 - 128 = 72, which is a 'U' (72 % 26 = 20).
    std::string two_hundred;
    for (int i = 0; i < 200; ++i)
        two_hundred += (char)('A' + i % 26);
    // Different letters at the two ends make a shift by one visible in either direction; one_more
    // then has to lose just its 'Z'.
    std::string exact(128, 'x');
    exact[0] = 'F';
    exact[127] = 'L';
    std::string one_more = "Z" + exact;
    const TextCase cases[] = {
        {"200 characters", two_hundred, false, two_hundred.substr(72)},
        {"exactly 128", exact, false, exact},
        {"129 loses its first", one_more, false, exact},
        {"leading blanks", "   abc", false, fixed("abc", 128)},
        {"interior and trailing blanks stay", " a b  ", false, fixed("a b", 128)},
        {"empty", "", false, std::string(128, ' ')},
        {"only blanks", std::string(150, ' '), false, std::string(128, ' ')},
        {"129 with a blank first", " " + exact, false, exact},
        {"null", "", true, std::string(128, ' ')},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with '?' so that a character report_failure leaves unwritten shows up, instead of
        // passing on what the previous case left there.
        memset(error_report.text, '?', sizeof error_report.text);
        report_failure("SOURCE01", ERR_SCREEN_FILE, c.null_text ? nullptr : c.input.c_str());
        EXPECT_EQ(report_text(), c.expected);
    }
}

TEST_F(FailureReport, TextIsNotReadPastItsTerminator)
{
    /* A text that ends at the very end of its block: reading one byte further would be past the
     * block, which AddressSanitizer reports. */
    for (size_t length : {size_t(0), size_t(5), size_t(128), size_t(129), size_t(300)}) {
        SCOPED_TRACE(length);
        // The block is exactly as long as the text and its terminator. The lengths cover an empty
        // text, one that needs padding, an exact fit, one character too many and a long text whose
        // end must be found before the last 128 can be taken.
        char *text = new char[length + 1];
        memset(text, 'q', length);
        text[length] = '\0';
        report_failure("SOURCE01", ERR_SCREEN_LOAD, text);
        // At length 5 this expects 5 letters and 123 blanks; from 128 on, 128 letters and no
        // padding.
        EXPECT_EQ(report_text(), fixed(std::string(length < 128 ? length : 128, 'q'), 128));
        delete[] text;
    }
}

TEST_F(FailureReport, FillsEveryFieldAndPostsOnce)
{
    // A non-zero pattern, so that a field report_failure forgets to set keeps 0x55 and fails the
    // byte checks below.
    memset(&error_report, 0x55, sizeof error_report);
    error_report.unused_10[0] = error_report.unused_10[1] = 0; /* never written by the library */
    report_failure("  XY    ", 0x80011175u, "Cannot create location");

    ASSERT_EQ(hostkit_report_count(), 1);
    const unsigned char *bytes = hostkit_last_report_bytes();
    ASSERT_NE(bytes, nullptr);
    // What was posted is the static record itself, byte for byte; the checks that follow then fix
    // the layout by offset: 2 + 8 + 2 + 4 + 4 + 128 = 148 bytes.
    EXPECT_EQ(memcmp(bytes, &error_report, ERROR_REPORT_SIZE), 0);
    EXPECT_EQ(bytes[0], 5);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(std::string((const char *)bytes + 2, 8), "XY      ");
    EXPECT_EQ(bytes[10], 0);
    EXPECT_EQ(bytes[11], 0);
    // The code 0x80011175 lies in memory with its lowest byte first.
    const unsigned char code[4] = {0x75, 0x11, 0x01, 0x80};
    EXPECT_EQ(memcmp(bytes + 12, code, 4), 0);
    EXPECT_EQ(std::string((const char *)bytes + 16, 4), "    ");
    EXPECT_EQ(std::string((const char *)bytes + 20, 128), fixed("Cannot create location", 128));

    // The same report as hostkit decodes it: here the id and the text come back as terminated
    // strings without their padding.
    const HostkitReport *report = hostkit_report(0);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->kind, 5);
    EXPECT_EQ(report->failure_code, 0x80011175u);
    EXPECT_STREQ(report->source_id, "XY");
    EXPECT_STREQ(report->text, "Cannot create location");
}

TEST_F(FailureReport, SourceIdIsNormalisedToWidth8)
{
    // The last case has a zero byte inside the 8 characters: the id ends there, and the letters
    // after it must not reach the report.
    const struct {
        const char *id; /* 8 characters, not terminated in the report source */
        const char *expected;
    } cases[] = {
        {"  XY    ", "XY      "},
        {"ABCDEFGH", "ABCDEFGH"},
        {"        ", "        "},
        {"A\0ZZZZZZ", "A       "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        // Copied into an array of just 8 characters, with no terminator behind them, so
        // report_failure has to stop at the width by itself.
        char id[8];
        memcpy(id, c.id, 8);
        report_failure(id, ERR_SCREEN_FILE, "x");
        EXPECT_EQ(std::string(error_report.source_id, 8), c.expected);
    }
}

TEST_F(FailureReport, StoreFailureCodes)
{
    // The expected codes are 0x11170 plus the status, with the top bit set: 5 gives 0x80011175 and
    // -1 gives 0x8001116F. The largest status gives 0x8001116F as well; added to 0x80011170 it
    // would wrap to 0x0001116F and lose the top bit.
    const struct {
        int32_t status;
        uint32_t code;
    } cases[] = {
        {5, 0x80011175u},
        {-1, 0x8001116Fu},
        {1, 0x80011171u},
        {0x7FFFFFFF, 0x8001116Fu},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        EXPECT_EQ(store_failure_code(c.status), c.code);
    }
}

struct BlockCase {
    const char *name;
    const char *sender_id; /* null: host_sender_id returns null */
    unsigned char expected_sender[8];
};

TEST_F(FailureReport, MessageBlockBytes)
{
    // A short id is padded with blanks, while a null one leaves its 8 bytes zero, not blank.
    const BlockCase cases[] = {
        {"sender id", "SENDER01", {'S', 'E', 'N', 'D', 'E', 'R', '0', '1'}},
        {"short sender id", "AB", {'A', 'B', ' ', ' ', ' ', ' ', ' ', ' '}},
        {"null sender id", nullptr, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const BlockCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, so that the count of one below means this case's post alone.
        hostkit_reset();
        hostkit_set_sender_id(c.sender_id);
        report_failure("SOURCE01", ERR_SCREEN_FILE, "path");
        ASSERT_EQ(hostkit_report_count(), 1) << "the post happens whatever the sender id";
        ASSERT_EQ(hostkit_last_message_size(), (int32_t)HOST_MESSAGE_SIZE);
        const unsigned char *block = hostkit_last_message();
        ASSERT_NE(block, nullptr);

        // Starts as zeros and gets only the bytes that are set below, so the comparison also
        // demands that the rest of the block is zero.
        unsigned char expected[HOST_MESSAGE_SIZE] = {};
        memcpy(expected + 4, c.expected_sender, 8);
        // The block carries the address of error_report, not a copy of it. The pointer is copied
        // in as bytes, as wide as this build's pointers.
        const ErrorReport *address = &error_report;
        memcpy(expected + HOST_MESSAGE_REPORT, &address, sizeof address);
        // The size of the report, 148, fits in one byte; the bytes after it stay zero.
        expected[HOST_MESSAGE_REPORT_LENGTH] = 148;
        expected[HOST_MESSAGE_MARK] = 0xFF;
        expected[HOST_MESSAGE_MARK + 1] = 0xFF;
        for (int i = 0; i < HOST_MESSAGE_SIZE; ++i)
            EXPECT_EQ(block[i], expected[i]) << "block byte " << i;
    }
}

TEST_F(FailureReport, MessageBlockOffsetsOfThisBuild)
{
    /* The 32-bit host's layout, widened by the pointer on a 64-bit build. */
    const int widen = (int)sizeof(void *) - 4;
    // With 4-byte pointers widen is 0; with 8-byte pointers it is 4, which gives 24, 48 and 456.
    EXPECT_EQ(HOST_MESSAGE_REPORT_LENGTH, 20 + widen);
    EXPECT_EQ(HOST_MESSAGE_MARK, 44 + widen);
    EXPECT_EQ(HOST_MESSAGE_SIZE, 452 + widen);
}

TEST_F(FailureReport, EveryReportRewritesTheOneRecord)
{
    // The first text is longer than the second, so any part of it that is not overwritten would
    // show behind "short".
    report_failure("FIRST   ", ERR_SCREEN_FILE, "a long first text that must not survive");
    report_failure("SECOND  ", ERR_SCREEN_LOAD, "short");
    ASSERT_EQ(hostkit_report_count(), 2);
    EXPECT_EQ(error_report.failure_code, ERR_SCREEN_LOAD);
    EXPECT_EQ(report_text(), fixed("short", 128));
    // hostkit keeps each post's content apart, so the first report is still readable after
    // error_report has been rewritten.
    EXPECT_STREQ(hostkit_report(0)->text, "a long first text that must not survive");
    EXPECT_STREQ(hostkit_report(1)->source_id, "SECOND");
    // Nothing in the library sets these two bytes, so the zeros here also rely on
    // FillsEveryFieldAndPostsOnce putting them back after its 0x55 fill.
    EXPECT_EQ(error_report.unused_10[0], 0);
    EXPECT_EQ(error_report.unused_10[1], 0);
}

/* The quoted text of a logged screen_set_prompt(S<n>, "text") line. */
std::string prompt_text(const std::string &line)
{
    // Finds the comma, blank and opening quote before the text. The text starts 3 characters
    // further on and ends before the closing quote and bracket, hence the 5 taken off: with S1 and
    // the text Hi, open is 20, the line has 27 characters and 27 - 20 - 5 = 2 remain.
    size_t open = line.find(", \"");
    // A shorter line would make the unsigned subtraction below wrap round. An empty text has
    // exactly open + 5 characters and passes.
    if (open == std::string::npos || line.size() < open + 5)
        return "<not a prompt line: " + line + ">";
    return line.substr(open + 3, line.size() - open - 5);
}

/* show_message needs a screen with a prompt line. */
class ShowMessage : public FailureReport {
protected:
    void SetUp() override
    {
        FailureReport::SetUp();
        Menu *menu = menu_create();
        menu_printf(menu, "@p[0,0]Label");
        menu_finish(menu);
        screen = screen_from_menu(menu);
        ASSERT_NE(screen, nullptr);
        screen_set_border(screen, bd_prompt);
        // show_message finds the host's functions and settings through this pointer, so host is a
        // member of the fixture and lives as long as the test does.
        form_context = &host.context;
        // Recording starts only once the screen is ready, so the log holds no calls from this
        // setup.
        headless_record_calls(1);
    }
    void TearDown() override { screen_close(screen); }

    FakeHost host;
    Screen *screen = nullptr;
};

TEST_F(ShowMessage, TextIndexAndTone)
{
    // Message number n is asked of the host as index n - 1, so 8 asks for 7. Number 0 asks for
    // nothing and blanks the prompt, yet still sounds the tone when error_sound is on. Any
    // non-zero error_sound counts as on, as the 5 shows.
    const struct {
        int32_t number;
        uint8_t error_sound;
        int16_t tone;
        int expected_index; /* -1: the host is not asked */
        const char *expected_prompt;
    } cases[] = {
        {0, 1, 440, -1, ""},         {0, 0, 440, -1, ""},          {8, 1, -300, 7, "Message 7"},
        {9, 0, 440, 8, "Message 8"}, {1, 5, 1000, 0, "Message 0"}, {6, 1, 440, 5, "Message 5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        // Each case needs an empty log and a tone count of zero; recording is switched on again
        // after the reset.
        headless_reset();
        headless_record_calls(1);
        form_test::clear_message_requests();
        host.settings.error_sound = c.error_sound;
        host.settings.error_tone = c.tone;

        show_message(c.number, screen);

        if (c.expected_index < 0) {
            EXPECT_TRUE(form_test::message_requests().empty());
        } else {
            ASSERT_EQ(form_test::message_requests().size(), 1u);
            EXPECT_EQ(form_test::message_requests()[0], c.expected_index);
        }
        auto prompts = form_test::log_lines_starting("screen_set_prompt(");
        // One call is expected for number 0 too: it is what removes an earlier message from the
        // prompt line.
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompt_text(prompts[0]), c.expected_prompt);
        EXPECT_EQ(headless_tone_count(), c.error_sound ? 1 : 0);
        if (c.error_sound) {
            EXPECT_EQ(headless_last_tone(), c.tone) << "the tone is widened with its sign";
        }
        /* The tone sounds for the duration 10. */
        const std::vector<std::string> tone_calls = form_test::log_lines_starting("sound_tone(");
        if (c.error_sound) {
            EXPECT_EQ(tone_calls,
                      std::vector<std::string>{"sound_tone(" + std::to_string(c.tone) + ", 10)"});
        } else {
            EXPECT_TRUE(tone_calls.empty());
        }
    }
}

/* The host may write 41 characters and the terminator; the longest text reaches the prompt. */
extern "C" void HOST_CALL longest_message(int32_t, char *buffer, int32_t capacity)
{
    // capacity does not count the terminator: 41 letters fill indexes 0 to 40 and the zero goes to
    // index 41, so the caller's buffer needs 42 bytes.
    memset(buffer, 'M', (size_t)capacity);
    buffer[capacity] = '\0';
}

TEST_F(ShowMessage, LongestHostText)
{
    // Replaces the fake host's own text function. Nothing has to be put back, because each test
    // gets a new fixture with its own host.
    host_context_put<MessageTextFn>(&host.context, HOST_CONTEXT_MESSAGE_TEXT, longest_message);
    show_message(MSG_CODE_EXISTS, screen);
    auto prompts = form_test::log_lines_starting("screen_set_prompt(");
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompt_text(prompts[0]), std::string(41, 'M'));
}

} // namespace
