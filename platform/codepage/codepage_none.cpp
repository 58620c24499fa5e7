/* The code pages' characters in a build whose C library has no iconv (the 32-bit Windows build,
 * MinGW): none, so every page is ASCII alone (codepage_source.h). */
#include "platform/codepage/codepage_source.h"

bool codepage_source_fill(const char *name, char32_t *, std::string *why)
{
    *why = std::string("this build has no code page conversion (no iconv for ") + name + ")";
    return false;
}
