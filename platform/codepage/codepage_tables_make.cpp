/* codepage_tables_make FILE: writes the code pages' tables (codepage_source.h) as a C++ source
 * file, each byte's character as the C library's iconv gives it now. The build runs it and
 * compiles what it wrote into the code page library, so that no table is written by hand and no
 * conversion module is loaded at run time. FILE is written under another name beside it and
 * takes its name only when whole; exit status 1, with the reason, when iconv lacks a page or the
 * file cannot be written. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "platform/codepage/codepage_source.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: codepage_tables_make FILE\n");
        return 2;
    }
    const std::string path = argv[1], partial = path + ".partial";
    std::string text = "/* The code pages' characters, made by codepage_tables_make from the C "
                       "library's iconv\n * when the library was built (codepage_source.h): "
                       "not to be edited. */\n#include "
                       "\"platform/codepage/codepage_source.h\"\n\nconst char32_t "
                       "CODEPAGE_TABLES[CODEPAGE_KNOWN_COUNT][256] = {\n";
    for (const CodepageKnown &page : CODEPAGE_KNOWN) {
        char32_t chars[256];
        std::string why;
        if (!codepage_iconv_fill(page.name, chars, &why)) {
            fprintf(stderr,
                    "codepage_tables_make: %s (the code pages are made from the C "
                    "library's iconv when the library is built)\n",
                    why.c_str());
            return 1;
        }
        text += "    /* " + std::to_string(page.number) + " (" + page.name + ") */\n    {";
        for (int byte = 0; byte < 256; ++byte) {
            char value[24];
            snprintf(value, sizeof value, "%s0x%08X,", byte % 8 == 0 ? "\n        " : " ",
                     static_cast<unsigned>(chars[byte]));
            text += value;
        }
        text += "\n    },\n";
    }
    text += "};\n";
    FILE *out = fopen(partial.c_str(), "w");
    if (!out || fwrite(text.data(), 1, text.size(), out) != text.size() || fclose(out) != 0 ||
        rename(partial.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "codepage_tables_make: cannot write %s: %s\n", path.c_str(),
                strerror(errno));
        remove(partial.c_str());
        return 1;
    }
    return 0;
}
