/* Reading a file whole, and the names in a directory. */
#ifndef TESTS_COMMON_FILES_H
#define TESTS_COMMON_FILES_H

#include <string>
#include <vector>

namespace test_common {

/* Every byte of the file at path, or "" when it cannot be read (a test compares it with what
 * it expected, so a missing file shows as an empty text). */
std::string read_all(const std::string &path);

/* The names in the directory that start with prefix, sorted ("." and ".." never). */
std::vector<std::string> names_in(const std::string &dir, const std::string &prefix = "");

} // namespace test_common

#endif
