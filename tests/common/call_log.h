/* Reading the headless screen's call log (platform/screen/headless.h) as lines, and comparing it
 * with the lines a test expects so that a failure shows where the two part. */
#ifndef TESTS_COMMON_CALL_LOG_H
#define TESTS_COMMON_CALL_LOG_H

#include <stddef.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/screen/headless.h"

namespace test_common {

using Lines = std::vector<std::string>;

inline Lines operator+(Lines a, const Lines &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

/* Whether the lines are the expected ones; when not, says where they part and shows both from
 * a few lines before that. */
inline ::testing::AssertionResult same_lines(const Lines &actual, const Lines &expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "the calls part at line " << at + 1 << " (of " << actual.size() << " made, "
            << expected.size() << " expected)\n";
    const size_t from = at > 3 ? at - 3 : 0;
    failure << "made:\n";
    for (size_t i = from; i < actual.size() && i < at + 6; ++i)
        failure << (i == at ? "  > " : "    ") << actual[i] << "\n";
    failure << "expected:\n";
    for (size_t i = from; i < expected.size() && i < at + 6; ++i)
        failure << (i == at ? "  > " : "    ") << expected[i] << "\n";
    return failure;
}

/* The call log as lines, without their '\n'. */
inline Lines call_log_lines()
{
    Lines lines;
    std::string log = headless_call_log();
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos)
            end = log.size();
        lines.push_back(log.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

} // namespace test_common

#endif
