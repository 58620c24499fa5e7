/* Where the code pages' characters come from. Only platform/codepage includes this header.
 *
 * The pages are those of CODEPAGE_KNOWN. Their tables are made when the library is built:
 * codepage_tables_make (a program of the build, run by it) asks the C library's iconv for each
 * byte's character (codepage_iconv_fill) and writes the tables out as constants
 * (codepage_tables_made.cpp in the build directory), which codepage_tables.cpp hands out. No
 * table is written by hand, and nothing is loaded to fill one at run time. A build whose C
 * library has no iconv (the 32-bit Windows build) takes codepage_none.cpp instead: no page at
 * all, so every page is ASCII alone there. */
#ifndef PLATFORM_CODEPAGE_CODEPAGE_SOURCE_H
#define PLATFORM_CODEPAGE_CODEPAGE_SOURCE_H

#include <stdint.h>

#include <string>

/* A code page as the host numbers it and as iconv names it. */
struct CodepageKnown {
    int32_t number;
    const char *name;
};

constexpr CodepageKnown CODEPAGE_KNOWN[] = {
    {437, "CP437"},
    {850, "CP850"},
    {858, "CP858"},
    {1252, "CP1252"},
};
constexpr int CODEPAGE_KNOWN_COUNT = sizeof CODEPAGE_KNOWN / sizeof CODEPAGE_KNOWN[0];

/* Fills chars with the character of each byte of the known page called `name` ("CP850"),
 * CODEPAGE_NO_CHAR where it has none. Returns false, with why, when this build has no such page. */
bool codepage_source_fill(const char *name, char32_t chars[256], std::string *why);

/* The same from the C library's iconv, asked now (codepage_iconv.cpp): what the build's tables
 * are made of. */
bool codepage_iconv_fill(const char *name, char32_t chars[256], std::string *why);

/* The tables that codepage_tables_make wrote, in CODEPAGE_KNOWN's order. */
extern const char32_t CODEPAGE_TABLES[CODEPAGE_KNOWN_COUNT][256];

#endif
