/* The code pages' characters from the tables made at build time (codepage_source.h). */
#include <string.h>

#include <algorithm>

#include "platform/codepage/codepage_source.h"

bool codepage_source_fill(const char *name, char32_t chars[256], std::string *why)
{
    for (int page = 0; page < CODEPAGE_KNOWN_COUNT; ++page)
        if (strcmp(CODEPAGE_KNOWN[page].name, name) == 0) {
            std::copy(CODEPAGE_TABLES[page], CODEPAGE_TABLES[page] + 256, chars);
            return true;
        }
    *why = std::string("this build has no table of ") + name;
    return false;
}
