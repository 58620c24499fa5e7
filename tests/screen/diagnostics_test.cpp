// Messages of the screen library reach standard error at once, except while the terminal
// backend owns the terminal: then they wait until it is given back, so none lands on the screen.
#include <gtest/gtest.h>

#include <string>

#include "host/screen_library.h"
#include "platform/screen/diagnostics.h"
#include "platform/screen/headless.h"

namespace {

// One all-null entry makes up the table; the opens below are expected to fail, so no entry is
// needed.
const HandlerEntry no_names[] = {{nullptr, nullptr, nullptr}};

TEST(Diagnostics, AFileThatDoesNotOpenIsReportedAtOnce)
{
    headless_reset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(scr_file_open("/nonexistent/USER/NEWLOC.L07", no_names), nullptr);
    std::string said = testing::internal::GetCapturedStderr();
    // A search rather than an equality check, so text around the path and reason does not matter.
    EXPECT_NE(said.find("/nonexistent/USER/NEWLOC.L07: cannot open"), std::string::npos) << said;
}

TEST(Diagnostics, HeldWhileTheTerminalIsOwnedAndWrittenWhenItIsGivenBack)
{
    headless_reset();
    testing::internal::CaptureStderr();
    cscape::diagnostics_hold();
    EXPECT_EQ(scr_file_open("/nonexistent/NEWDOC.L09", no_names), nullptr);
    cscape::diagnostic("second %d", 2);
    std::string while_held = testing::internal::GetCapturedStderr();
    EXPECT_EQ(while_held, "");

    // GetCapturedStderr ended the first capture, so a new one has to start before the release,
    // which is what writes the held lines.
    testing::internal::CaptureStderr();
    cscape::diagnostics_release();
    std::string released = testing::internal::GetCapturedStderr();
    size_t first = released.find("/nonexistent/NEWDOC.L09: cannot open");
    size_t second = released.find("second 2\n");
    // Both must be found before they are compared: npos is the largest size_t, so a missing second
    // line would otherwise pass the order check.
    ASSERT_NE(first, std::string::npos) << released;
    ASSERT_NE(second, std::string::npos) << released;
    EXPECT_LT(first, second) << "held lines keep their order";

    testing::internal::CaptureStderr();
    cscape::diagnostic("after");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "after\n") << "no longer held";
}

TEST(Diagnostics, AFloodWhileHeldKeepsTheFirstLinesAndCountsTheRest)
{
    testing::internal::CaptureStderr();
    cscape::diagnostics_hold();
    for (int i = 0; i < cscape::DIAGNOSTICS_HELD + 5; ++i)
        cscape::diagnostic("line %d", i);
    cscape::diagnostics_release();
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("line 0\n"), std::string::npos);
    EXPECT_NE(said.find("line 99\n"), std::string::npos);
    EXPECT_EQ(said.find("line 100\n"), std::string::npos);
    EXPECT_NE(said.find("(5 more messages"), std::string::npos) << said;
}

} // namespace
