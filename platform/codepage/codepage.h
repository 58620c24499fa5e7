/* Code pages: the 8-bit character sets that the host's records, screens and screen files are
 * written in (850 for the German and other Western European installations, 437 in the US, 858 =
 * 850 with the euro sign, 1252 where the host is an ANSI program), and their conversion to and
 * from Unicode at the edges: the keyboard and the terminal (the screen library stand-in), the
 * headless dump, and CSV files (dirtool). The records and the library move bytes; only these
 * edges convert.
 *
 * A CodePage is a table of the 256 bytes and their characters, filled by codepage_load from
 * tables that the build made from the C library's iconv (codepage_source.h: none is written by
 * hand, and nothing is loaded for them at run time), and the same table sorted by character for
 * the way back. In every supported code page 0x00-0x7F are ASCII; a byte from 0x80
 * up has the character the code page gives it, or none (CP1252 leaves five bytes unused). A byte
 * is printable when it has a character that is not a control character (U+0000-U+001F,
 * U+007F-U+009F): 0x20-0x7E, and in CP850 every byte from 0x80 up.
 *
 * Where the C library has no iconv (the 32-bit Windows build) codepage_load fails and a page is
 * ASCII alone: 0x00-0x7F as themselves, no character from 0x80 up. The lookups library (lookup/,
 * forms/, host/) never includes this header: it moves bytes. */
#ifndef PLATFORM_CODEPAGE_CODEPAGE_H
#define PLATFORM_CODEPAGE_CODEPAGE_H

#include <stddef.h>
#include <stdint.h>

#include <string>

enum {
    CODEPAGE_DEFAULT = 850, /* the German installations' OEM code page */
    CODEPAGE_ASCII = 0,     /* the number of a page that is ASCII alone */
};

/* A byte's character where it has none, and a text's character that is not UTF-8. */
const char32_t CODEPAGE_NO_CHAR = 0xFFFFFFFF;

struct CodePage {
    struct Entry {
        char32_t ch;  /* a character of the code page */
        uint8_t byte; /* its byte */
    };
    int32_t number = CODEPAGE_ASCII; /* 437, 850, 858, 1252, or CODEPAGE_ASCII */
    char32_t chars[256];             /* each byte's character, CODEPAGE_NO_CHAR where it has none */
    Entry by_char[256];              /* the bytes that have a character, by character, ascending */
    int count = 0;                   /* entries of by_char */
};

/* The code pages that codepage_load knows, for messages: "437, 850, 858, 1252". */
const char *codepage_names(void);
bool codepage_known(int32_t number);

/* Makes page ASCII alone. */
void codepage_ascii(CodePage *page);

/* Fills page with code page `number`. Returns true, or false with why saying what
 * went wrong ("code page 999 is not one of 437, 850, 858, 1252", "this build has no code page
 * conversion", ...); page is then ASCII alone. */
bool codepage_load(int32_t number, CodePage *page, std::string *why);

/* The character of a byte, or CODEPAGE_NO_CHAR. */
inline char32_t codepage_char(const CodePage &page, unsigned char byte) { return page.chars[byte]; }

/* The byte of a character, or -1 when the code page lacks it. */
int codepage_byte(const CodePage &page, char32_t ch);

/* Whether the byte has a character that is not a control character. */
bool codepage_printable(const CodePage &page, unsigned char byte);

/* UTF-8: appends the encoding of ch (a Unicode scalar value); decodes the character that starts
 * at text[*at] and moves *at past it. A byte that does not start a well-formed sequence (a stray
 * continuation byte, an overlong form, a surrogate, past U+10FFFF, cut short) decodes as
 * CODEPAGE_NO_CHAR, and *at moves past that one byte. */
void codepage_append_utf8(std::string *out, char32_t ch);
char32_t codepage_next_utf8(const std::string &text, size_t *at);

/* Where a conversion stopped. */
struct CodepageMiss {
    size_t offset = 0;              /* of the character (or byte) in the text converted */
    char32_t ch = CODEPAGE_NO_CHAR; /* from UTF-8: the character the code page lacks; or
                                       CODEPAGE_NO_CHAR for bytes that are not UTF-8 */
    unsigned char byte = 0;         /* the byte that has no character, or the first byte that is
                                       not UTF-8 */
};

/* Text in the code page to UTF-8. Returns false at the first byte without a character (in miss,
 * which may be null), out then holding the text before it. */
bool codepage_to_utf8(const CodePage &page, const std::string &bytes, std::string *out,
                      CodepageMiss *miss);

/* UTF-8 text to the code page. Returns false at the first character that the code page lacks or
 * the first byte that is not UTF-8 (in miss, which may be null), out then holding the text before
 * it. */
bool codepage_from_utf8(const CodePage &page, const std::string &text, std::string *out,
                        CodepageMiss *miss);

/* A miss as a person reads it: "'€' (U+20AC) is not in code page 850", or "byte 0xC3 is not
 * UTF-8" / "byte 0x81 has no character in code page 1252". */
std::string codepage_miss_text(const CodePage &page, const CodepageMiss &miss, bool from_utf8);

#endif
