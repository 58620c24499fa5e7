/* Fixed-width texts as the records hold them: left-aligned and blank-padded to the width. */
#ifndef TESTS_COMMON_TEXT_H
#define TESTS_COMMON_TEXT_H

#include <stddef.h>

#include <string>

namespace test_common {

/* The text blank-padded to width, or its first width characters when it is longer. */
std::string fixed(const std::string &text, size_t width);

/* Writes fixed(text, width) into the width bytes at field (no terminator). */
void put_fixed(char *field, const std::string &text, size_t width);

} // namespace test_common

#endif
