/* Where the code pages' characters come from: the C library's iconv (codepage_iconv.cpp), or
 * nothing in a build whose C library has none (codepage_none.cpp). Only platform/codepage
 * includes this header. */
#ifndef PLATFORM_CODEPAGE_CODEPAGE_SOURCE_H
#define PLATFORM_CODEPAGE_CODEPAGE_SOURCE_H

#include <string>

/* Fills chars with the character of each byte of the character set that iconv calls `name`
 * ("CP850"), CODEPAGE_NO_CHAR where it has none. Returns false, with why, when the set cannot be
 * converted at all. */
bool codepage_source_fill(const char *name, char32_t chars[256], std::string *why);

#endif
