/* Reading a file whole. */
#ifndef TESTS_COMMON_FILES_H
#define TESTS_COMMON_FILES_H

#include <string>

namespace test_common {

/* Every byte of the file at path, or "" when it cannot be read (a test compares it with what
 * it expected, so a missing file shows as an empty text). */
std::string read_all(const std::string &path);

} // namespace test_common

#endif
