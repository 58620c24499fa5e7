/* The code pages' characters from the C library's iconv (codepage_source.h), for the tables that
 * the build makes: each byte alone is converted to UTF-32 in little-endian order; a byte that
 * iconv refuses has no character. */
#include "platform/codepage/codepage_source.h"

#include <errno.h>
#include <iconv.h>
#include <string.h>

#include "platform/codepage/codepage.h"

bool codepage_iconv_fill(const char *name, char32_t chars[256], std::string *why)
{
    iconv_t convert = iconv_open("UTF-32LE", name);
    if (convert == reinterpret_cast<iconv_t>(-1)) {
        *why = std::string("the C library cannot convert ") + name + ": " + strerror(errno);
        return false;
    }
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        unsigned char out[8];
        char *in_at = &in, *out_at = reinterpret_cast<char *>(out);
        size_t in_left = 1, out_left = sizeof out;
        iconv(convert, nullptr, nullptr, nullptr, nullptr); /* no state from the byte before */
        chars[byte] = CODEPAGE_NO_CHAR;
        if (iconv(convert, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) ||
            in_left != 0 || sizeof out - out_left != 4)
            continue;
        chars[byte] = static_cast<char32_t>(out[0]) | static_cast<char32_t>(out[1]) << 8 |
                      static_cast<char32_t>(out[2]) << 16 | static_cast<char32_t>(out[3]) << 24;
    }
    iconv_close(convert);
    return true;
}
