/* The host services stand-in: which directory each language gets, the sender id, and how a
 * posted block is kept and decoded. */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "host/host_library.h"
#include "host/host_message.h"
#include "platform/hostkit/hostkit.h"

namespace {

class Hostkit : public ::testing::Test {
protected:
    void SetUp() override { hostkit_reset(); }
    void TearDown() override { hostkit_reset(); }
};

// Null becomes the text "<null>", because a std::string cannot be built from a null pointer and a
// plain "" would look the same as an empty directory.
std::string dir_of(int32_t language)
{
    const char *dir = host_language_dir(language);
    return dir ? dir : "<null>";
}

TEST_F(Hostkit, LanguageDirectories)
{
    EXPECT_EQ(dir_of(1), "") << "the default root";
    hostkit_set_language_root("/screens/");
    hostkit_set_language_dir(2, "/other/");
    hostkit_set_language_dir(3, nullptr);
    // Languages 1 and -1 have no entry of their own and get the root. Language 3 has an entry that
    // is null, and that null wins over the root.
    const struct {
        int32_t language;
        const char *expected;
    } cases[] = {{1, "/screens/"}, {2, "/other/"}, {3, "<null>"}, {-1, "/screens/"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        EXPECT_EQ(dir_of(c.language), c.expected);
    }
    hostkit_set_language_root(nullptr);
    EXPECT_EQ(dir_of(1), "<null>");
    EXPECT_EQ(dir_of(2), "/other/");
    // With the root already null, dropping the entry of language 2 leaves it nothing to fall back
    // on.
    hostkit_clear_language_dirs();
    EXPECT_EQ(dir_of(2), "<null>");
}

TEST_F(Hostkit, StationAndSender)
{
    EXPECT_EQ(host_station_number(), 1u);
    hostkit_set_station_number(0xBEEF);
    EXPECT_EQ(host_station_number(), 0xBEEFu);
    ASSERT_NE(host_sender_id(), nullptr);
    // The length is given explicitly because the id is compared as 8 characters, blank padding
    // included; no terminator is relied on.
    EXPECT_EQ(std::string(host_sender_id(), 8), "HOSTKIT ");
    hostkit_set_sender_id("LONGER THAN EIGHT");
    EXPECT_EQ(std::string(host_sender_id(), 8), "LONGER T");
    hostkit_set_sender_id(nullptr);
    EXPECT_EQ(host_sender_id(), nullptr);
}

TEST_F(Hostkit, KeepsAndDecodesEveryPost)
{
    EXPECT_EQ(hostkit_last_message(), nullptr);
    EXPECT_EQ(hostkit_last_report_bytes(), nullptr);

    ErrorReport report;
    // The blank fill comes first, since it also overwrites the numeric members set below.
    memset(&report, ' ', sizeof report);
    report.kind = 5;
    report.failure_code = 0x80007530u;
    memcpy(report.source_id, "SRC     ", 8);
    memcpy(report.text, "a path", 6);
    unsigned char block[HOST_MESSAGE_SIZE] = {};
    memcpy(block + HOST_MESSAGE_SENDER_ID, "SEND", 4);
    // The block carries the address of the report, not its bytes; memcpy stores it whatever the
    // alignment of that offset.
    const ErrorReport *address = &report;
    memcpy(block + HOST_MESSAGE_REPORT, &address, sizeof address);
    block[HOST_MESSAGE_REPORT_LENGTH] = 148;
    EXPECT_EQ(host_post_message(block), 0);
    memcpy(report.text, "changed", 7); /* what was kept is what was posted */

    ASSERT_EQ(hostkit_report_count(), 1);
    const HostkitReport *kept = hostkit_report(0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->kind, 5);
    EXPECT_EQ(kept->failure_code, 0x80007530u);
    EXPECT_EQ(kept->report_length, 148);
    EXPECT_EQ(kept->has_report, 1);
    // Decoding drops the padding: the 8 characters "SRC" and five blanks read back as "SRC".
    EXPECT_STREQ(kept->source_id, "SRC");
    EXPECT_STREQ(kept->text, "a path");
    EXPECT_STREQ(kept->sender_id, "SEND");
    EXPECT_EQ(hostkit_report(1), nullptr);
    EXPECT_EQ(hostkit_report(-1), nullptr);
    EXPECT_EQ(memcmp(hostkit_last_message(), block, sizeof block), 0);
    EXPECT_EQ(std::string((const char *)hostkit_last_report_bytes() + 20, 6), "a path");

    /* A block without a report is kept too, with an empty report. */
    memset(block + HOST_MESSAGE_REPORT, 0, sizeof address);
    EXPECT_EQ(host_post_message(block), 0);
    ASSERT_EQ(hostkit_report_count(), 2);
    // The length byte in the block is still 148 here, so the null address alone decides that there
    // is no report.
    EXPECT_EQ(hostkit_report(1)->has_report, 0);
    EXPECT_EQ(hostkit_report(1)->failure_code, 0u);
    EXPECT_STREQ(kept->text, "a path") << "earlier records stay in place";

    hostkit_clear_reports();
    EXPECT_EQ(hostkit_report_count(), 0);
}

} // namespace
