/* Code pages (codepage.h): the known pages, their tables both ways, UTF-8, and the conversion of
 * whole texts. The characters themselves come from codepage_source_fill: from the tables made at
 * build time, or none in a build without iconv. */
#include "platform/codepage/codepage.h"

#include <stdio.h>

#include <algorithm>

#include "platform/codepage/codepage_source.h"

namespace {

const CodepageKnown *known(int32_t number)
{
    for (const CodepageKnown &page : CODEPAGE_KNOWN)
        if (page.number == number)
            return &page;
    return nullptr;
}

/* The way back from characters to bytes, from chars. */
void index_by_char(CodePage *page)
{
    // Starting from zero matters because codepage_load indexes the same page twice, first as ASCII
    // and then with its real table.
    page->count = 0;
    for (int byte = 0; byte < 256; ++byte)
        if (page->chars[byte] != CODEPAGE_NO_CHAR)
            page->by_char[page->count++] = {page->chars[byte], static_cast<uint8_t>(byte)};
    // codepage_byte does a binary search here, so the entries must be in ascending order of
    // character. Byte order is not enough, since bytes from 0x80 up need not have ascending
    // characters.
    std::sort(page->by_char, page->by_char + page->count,
              [](const CodePage::Entry &a, const CodePage::Entry &b) { return a.ch < b.ch; });
}

// The test is on the character, not the byte. CODEPAGE_NO_CHAR passes as no control character, so
// callers must rule it out first.
bool is_control(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F); }

std::string hex(const char *format, unsigned value)
{
    char text[16];
    snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

const char *codepage_names(void) { return "437, 850, 858, 1252"; }

bool codepage_known(int32_t number) { return known(number) != nullptr; }

void codepage_ascii(CodePage *page)
{
    page->number = CODEPAGE_ASCII;
    for (int byte = 0; byte < 256; ++byte)
        page->chars[byte] = byte < 0x80 ? static_cast<char32_t>(byte) : CODEPAGE_NO_CHAR;
    index_by_char(page);
}

bool codepage_load(int32_t number, CodePage *page, std::string *why)
{
    // The page becomes ASCII before anything can fail, so each early return below leaves it
    // usable.
    codepage_ascii(page);
    const CodepageKnown *wanted = known(number);
    if (!wanted) {
        *why = "code page " + std::to_string(number) + " is not one of " + codepage_names();
        return false;
    }
    // The table goes into a local array first, so one that fails the ASCII check never reaches
    // page.
    char32_t chars[256];
    if (!codepage_source_fill(wanted->name, chars, why))
        return false;
    for (int byte = 0; byte < 0x80; ++byte)
        if (chars[byte] != static_cast<char32_t>(byte)) { /* every page here keeps ASCII */
            *why = std::string("the C library's ") + wanted->name + " does not keep ASCII";
            return false;
        }
    std::copy(chars, chars + 256, page->chars);
    page->number = number;
    // The index still describes the ASCII table at this point and must be rebuilt from the new
    // chars, or codepage_byte would miss every character beyond ASCII.
    index_by_char(page);
    return true;
}

int codepage_byte(const CodePage &page, char32_t ch)
{
    // Only the first count entries are valid; the search must not run to the end of the array.
    const CodePage::Entry *end = page.by_char + page.count;
    const CodePage::Entry *found =
        std::lower_bound(page.by_char, end, ch, [](const CodePage::Entry &entry, char32_t wanted) {
            return entry.ch < wanted;
        });
    // lower_bound stops at the first character not below ch, which may be a larger one, hence the
    // equality test. Zero is a real byte, so a miss is -1.
    return found != end && found->ch == ch ? found->byte : -1;
}

bool codepage_printable(const CodePage &page, unsigned char byte)
{
    char32_t ch = page.chars[byte];
    return ch != CODEPAGE_NO_CHAR && !is_control(ch);
}

void codepage_append_utf8(std::string *out, char32_t ch)
{
    // Each branch puts the top bits in the lead byte and six bits in each following byte. U+20AC
    // takes the three-byte branch and becomes 0xE2 0x82 0xAC.
    if (ch < 0x80) {
        *out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        *out += static_cast<char>(0xC0 | ch >> 6);
        *out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        *out += static_cast<char>(0xE0 | ch >> 12);
        *out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | ch >> 18);
        *out += static_cast<char>(0x80 | (ch >> 12 & 0x3F));
        *out += static_cast<char>(0x80 | (ch >> 6 & 0x3F));
        *out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

// The caller must ensure that *at is below text.size(). Every path advances *at by at least one,
// so a loop over the text ends.
char32_t codepage_next_utf8(const std::string &text, size_t *at)
{
    const unsigned char lead = static_cast<unsigned char>(text[*at]);
    size_t length;
    char32_t ch, least;
    if (lead < 0x80) {
        ++*at;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
        length = 2, ch = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, ch = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, ch = lead & 0x07, least = 0x10000;
    } else {
        ++*at; /* a continuation byte, or a lead byte that no character has */
        return CODEPAGE_NO_CHAR;
    }
    // A sequence cut short by the end of the text is caught before its missing bytes are read.
    if (text.size() - *at < length) {
        ++*at;
        return CODEPAGE_NO_CHAR;
    }
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = static_cast<unsigned char>(text[*at + i]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded
            // afresh: 0xE2 0x41 gives CODEPAGE_NO_CHAR, then 'A'.
            ++*at;
            return CODEPAGE_NO_CHAR;
        }
        ch = ch << 6 | (next & 0x3F);
    }
    // These values are known only once all bits are joined: 0xE0 0x80 0xAF gives 0x2F, below the
    // least of 0x800, and 0xF4 0x90 0x80 0x80 gives 0x110000.
    if (ch < least || ch > 0x10FFFF || (ch >= 0xD800 && ch <= 0xDFFF)) {
        ++*at;
        return CODEPAGE_NO_CHAR;
    }
    *at += length;
    return ch;
}

bool codepage_to_utf8(const CodePage &page, const std::string &bytes, std::string *out,
                      CodepageMiss *miss)
{
    // Clearing comes before reading, so out must not be the same string as bytes.
    out->clear();
    for (size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (page.chars[byte] == CODEPAGE_NO_CHAR) {
            if (miss)
                *miss = {i, CODEPAGE_NO_CHAR, byte};
            return false;
        }
        codepage_append_utf8(out, page.chars[byte]);
    }
    return true;
}

bool codepage_from_utf8(const CodePage &page, const std::string &text, std::string *out,
                        CodepageMiss *miss)
{
    out->clear();
    size_t at = 0;
    while (at < text.size()) {
        // Decoding moves at onward, so the start is kept for the offset and byte of a miss.
        const size_t start = at;
        const char32_t ch = codepage_next_utf8(text, &at);
        const int byte = ch == CODEPAGE_NO_CHAR ? -1 : codepage_byte(page, ch);
        if (byte < 0) {
            if (miss)
                *miss = {start, ch, static_cast<unsigned char>(text[start])};
            return false;
        }
        *out += static_cast<char>(byte);
    }
    return true;
}

std::string codepage_miss_text(const CodePage &page, const CodepageMiss &miss, bool from_utf8)
{
    const std::string where = page.number == CODEPAGE_ASCII
                                  ? std::string("ASCII")
                                  : "code page " + std::to_string(page.number);
    if (!from_utf8)
        return hex("byte 0x%02X", miss.byte) + " has no character in " + where;
    if (miss.ch == CODEPAGE_NO_CHAR)
        return hex("byte 0x%02X", miss.byte) + " is not UTF-8";
    std::string shown = "'";
    // Control characters would disturb the message, so they show as '?' and are told apart by
    // number: a line feed reads '?' (U+000A).
    if (miss.ch >= 0x20 && !(miss.ch >= 0x7F && miss.ch <= 0x9F))
        codepage_append_utf8(&shown, miss.ch);
    else
        shown = "'?";
    return shown + "' (" + hex("U+%04X", static_cast<unsigned>(miss.ch)) + ") is not in " + where;
}
