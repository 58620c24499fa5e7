/* The code pages as the screen library stand-in and dirtool use them: the characters that the C
 * library gives each byte (spot checks of letters, box drawing and the bytes CP1252 leaves
 * unused), the tables made at build time against what the C library's iconv gives now, the way
 * back for every character, which bytes are printable, UTF-8
 * both ways with its malformed forms, and whole texts with the place and the character where a
 * conversion stops. */
#include <gtest/gtest.h>

#include <string>

#include "platform/codepage/codepage.h"
#include "platform/codepage/codepage_source.h"

namespace {

// Checks the code page tables and the conversions built on them, from single bytes and characters
// up to whole UTF-8 texts. Each test makes its own pages, mostly through loaded(), so no test
// depends on another having run. A number that fails to load is reported with its reason, yet
// loaded() still returns the page, so the mismatches that follow in that test come from the failed
// load. Only the refusal test calls codepage_load directly, since there the failure is what it
// expects.
CodePage loaded(int32_t number)
{
    CodePage page;
    std::string why;
    // EXPECT and not ASSERT: gtest's fatal assertions return without a value, which does not
    // compile in a function that returns a page.
    EXPECT_TRUE(codepage_load(number, &page, &why)) << number << ": " << why;
    return page;
}

TEST(CodePage, BytesHaveTheCharactersOfTheirCodePage)
{
    // Some bytes appear under several pages to tell the pages apart: 0xD5 is ı in 850, ╒ in 437
    // and € in 858, so a mixed-up table shows at once.
    const struct {
        int32_t number;
        unsigned char byte;
        char32_t ch;
    } cases[] = {
        {850, 0x81, U'ü'},
        {850, 0x84, U'ä'},
        {850, 0x94, U'ö'},
        {850, 0x8E, U'Ä'},
        {850, 0x99, U'Ö'},
        {850, 0x9A, U'Ü'},
        {850, 0xE1, U'ß'},
        {850, 0x9B, U'ø'},
        {850, 0xD5, U'ı'},
        {850, 0xC9, U'╔'},
        {850, 0xB0, U'░'},
        {850, 0xDB, U'█'},
        {850, 0xFF, 0xA0},
        {850, 0x41, U'A'},
        {850, 0x00, 0},
        {437, 0x81, U'ü'},
        {437, 0xE1, U'ß'},
        {437, 0x9B, U'¢'},
        {437, 0xD5, U'╒'},
        {858, 0xD5, U'€'},
        {858, 0x81, U'ü'},
        {1252, 0xFC, U'ü'},
        {1252, 0xDF, U'ß'},
        {1252, 0x80, U'€'},
        {1252, 0x9F, U'Ÿ'},
        {1252, 0x81, CODEPAGE_NO_CHAR},
        {1252, 0x8D, CODEPAGE_NO_CHAR},
        {1252, 0x8F, CODEPAGE_NO_CHAR},
        {1252, 0x90, CODEPAGE_NO_CHAR},
        {1252, 0x9D, CODEPAGE_NO_CHAR},
    };
    for (const auto &c : cases) {
        CodePage page = loaded(c.number);
        // The cast to int prints the byte as a number; an unsigned char would go into the message
        // as a raw character.
        EXPECT_EQ(codepage_char(page, c.byte), c.ch) << c.number << " byte " << int(c.byte);
    }
}

TEST(CodePage, TablesMadeAtBuildTimeAreWhatTheCLibraryGives)
{
    // Goes by the library's own list, so a page added there is compared here without an edit,
    // while the way-back test below names its four numbers itself.
    for (const CodepageKnown &known : CODEPAGE_KNOWN) {
        CodePage page = loaded(known.number);
        char32_t from_iconv[256];
        std::string why;
        // Must be an ASSERT: from_iconv has no initial values, and after a failed fill the loop
        // would compare with indeterminate characters.
        ASSERT_TRUE(codepage_iconv_fill(known.name, from_iconv, &why)) << known.name << ": " << why;
        // The counter is an int because an unsigned char wraps from 255 to 0 and would never end
        // the loop.
        for (int byte = 0; byte < 256; ++byte)
            EXPECT_EQ(codepage_char(page, static_cast<unsigned char>(byte)), from_iconv[byte])
                << known.name << " byte " << byte;
    }
}

TEST(CodePage, EveryCharacterLeadsBackToItsByte)
{
    for (int32_t number : {437, 850, 858, 1252}) {
        CodePage page = loaded(number);
        int with_char = 0;
        for (int byte = 0; byte < 256; ++byte) {
            char32_t ch = codepage_char(page, static_cast<unsigned char>(byte));
            if (ch == CODEPAGE_NO_CHAR)
                continue;
            ++with_char;
            // Holds only if no two bytes of a page share a character: the way back gives one byte,
            // so the other of such a pair would fail here.
            EXPECT_EQ(codepage_byte(page, ch), byte) << number << " byte " << byte;
        }
        // CP1252 leaves five bytes without a character (0x81, 0x8D, 0x8F, 0x90, 0x9D), hence 256 -
        // 5 = 251.
        EXPECT_EQ(with_char, number == 1252 ? 251 : 256) << number;
        EXPECT_EQ(page.count, with_char) << number;
        // The result for a missing character is -1 and not 0, because 0 is the proper byte of
        // U+0000. Of the four pages, 437 and 850 have no euro sign.
        EXPECT_EQ(codepage_byte(page, U'€'), number == 858    ? 0xD5
                                             : number == 1252 ? 0x80
                                                              : -1)
            << number;
        EXPECT_EQ(codepage_byte(page, U'中'), -1) << number;
    }
}

TEST(CodePage, PrintableBytesHaveACharacterThatIsNoControl)
{
    // The rows sit on both sides of each edge: 0x1F and 0x20, 0x7E and 0x7F. Byte 0xFF of 850 is
    // the no-break space and counts as printable.
    const struct {
        int32_t number;
        unsigned char byte;
        bool printable;
    } cases[] = {
        {850, 0x1F, false},  {850, 0x20, true},  {850, 0x7E, true},  {850, 0x7F, false},
        {850, 0x80, true},   {850, 0xFF, true},  {437, 0x00, false}, {437, 0xB3, true},
        {1252, 0x81, false}, {1252, 0x80, true}, {1252, 0xA0, true}, {1252, 0xAD, true},
        {0, 0x41, true},     {0, 0x81, false},
    };
    for (const auto &c : cases) {
        CodePage page;
        // Number 0 marks the plain ASCII page in this table; codepage_load refuses 0, so it cannot
        // clash with a real page.
        if (c.number == 0)
            codepage_ascii(&page);
        else
            page = loaded(c.number);
        EXPECT_EQ(codepage_printable(page, c.byte), c.printable)
            << c.number << " byte " << int(c.byte);
    }
}

TEST(CodePage, UnknownNumbersAreRefusedAndLeaveAsciiAlone)
{
    for (int32_t number : {0, 1, 852, 65001, -850}) {
        CodePage page;
        std::string why;
        EXPECT_FALSE(codepage_load(number, &page, &why)) << number;
        // Compared as a whole, so a page added to the supported ones changes the text expected
        // here.
        EXPECT_EQ(why,
                  "code page " + std::to_string(number) + " is not one of 437, 850, 858, 1252");
        // A refused load leaves the page working as ASCII: 'a' is still itself and 0x81 has no
        // character.
        EXPECT_EQ(page.number, CODEPAGE_ASCII);
        EXPECT_EQ(codepage_char(page, 'a'), U'a');
        EXPECT_EQ(codepage_char(page, 0x81), CODEPAGE_NO_CHAR);
    }
    EXPECT_TRUE(codepage_known(858));
    EXPECT_FALSE(codepage_known(852));
}

TEST(CodePage, Utf8DecodesWhatIsWellFormedAndOneByteOfWhatIsNot)
{
    const struct {
        std::string text;
        char32_t ch;   /* the first character */
        size_t length; /* bytes it took */
    } cases[] = {
        {"a", U'a', 1},
        {"\xC3\xBC", U'ü', 2},
        {"\xE2\x82\xAC", U'€', 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
        {"\xBC", CODEPAGE_NO_CHAR, 1},             /* a continuation byte alone */
        {"\xC3", CODEPAGE_NO_CHAR, 1},             /* cut short */
        {"\xC3(", CODEPAGE_NO_CHAR, 1},            /* not continued */
        {"\xC0\xAF", CODEPAGE_NO_CHAR, 1},         /* overlong */
        {"\xE0\x80\xAF", CODEPAGE_NO_CHAR, 1},     /* overlong */
        {"\xED\xA0\x80", CODEPAGE_NO_CHAR, 1},     /* a surrogate */
        {"\xF4\x90\x80\x80", CODEPAGE_NO_CHAR, 1}, /* past U+10FFFF */
        {"\xFF", CODEPAGE_NO_CHAR, 1},
    };
    for (const auto &c : cases) {
        // The position is passed in and moved on by the call. Malformed input moves it by exactly
        // one byte, even when more bytes belong to the bad sequence ("\xE0\x80\xAF" gives 1, not
        // 3), so a loop over a text always gets further.
        size_t at = 0;
        EXPECT_EQ(codepage_next_utf8(c.text, &at), c.ch) << testing::PrintToString(c.text);
        EXPECT_EQ(at, c.length) << testing::PrintToString(c.text);
        // Only rows with a character are encoded again, and that must give back the very bytes
        // that were decoded.
        if (c.ch != CODEPAGE_NO_CHAR) {
            std::string encoded;
            codepage_append_utf8(&encoded, c.ch);
            EXPECT_EQ(encoded, c.text.substr(0, c.length));
        }
    }
}

TEST(CodePage, TextsConvertBothWaysAndStopWhereACharacterIsMissing)
{
    CodePage cp850 = loaded(850), cp1252 = loaded(1252);
    std::string bytes, text;
    CodepageMiss miss;
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows: "\x9Fe" would be read as one escape.
    ASSERT_TRUE(codepage_from_utf8(cp850,
                                   "J\xC3\xBCrgen Stra\xC3\x9F"
                                   "e",
                                   &bytes, &miss));
    EXPECT_EQ(bytes, "J\x81rgen Stra\xE1"
                     "e");
    ASSERT_TRUE(codepage_to_utf8(cp850, bytes, &text, &miss));
    EXPECT_EQ(text, "J\xC3\xBCrgen Stra\xC3\x9F"
                    "e");
    ASSERT_TRUE(codepage_from_utf8(cp1252, "J\xC3\xBCrgen \xE2\x82\xAC", &bytes, &miss));
    EXPECT_EQ(bytes, "J\xFCrgen \x80");

    // bytes still holds the CP1252 text from the step above, so the result "5 " also shows that
    // the output is replaced and not appended to.
    EXPECT_FALSE(codepage_from_utf8(cp850, "5 \xE2\x82\xAC", &bytes, &miss));
    EXPECT_EQ(bytes, "5 ") << "the text before the character";
    // Offsets count bytes of the input: "5" and the blank are at 0 and 1, so the euro sign starts
    // at 2.
    EXPECT_EQ(miss.offset, 2u);
    EXPECT_EQ(miss.ch, U'€');
    EXPECT_EQ(codepage_miss_text(cp850, miss, true),
              "'\xE2\x82\xAC' (U+20AC) is not in code page 850");

    EXPECT_FALSE(codepage_from_utf8(cp850, "ab\xFC", &bytes, &miss));
    EXPECT_EQ(miss.offset, 2u);
    EXPECT_EQ(miss.ch, CODEPAGE_NO_CHAR);
    // With no character in the miss, the message names the offending byte instead. The last
    // argument is true for a miss on the way from UTF-8 and false for one on the way to it.
    EXPECT_EQ(codepage_miss_text(cp850, miss, true), "byte 0xFC is not UTF-8");

    EXPECT_FALSE(codepage_to_utf8(cp1252, "ok\x81", &text, &miss));
    EXPECT_EQ(text, "ok");
    EXPECT_EQ(miss.offset, 2u);
    EXPECT_EQ(codepage_miss_text(cp1252, miss, false),
              "byte 0x81 has no character in code page 1252");

    // The length is given because a string made from the literal alone would end at its leading
    // NUL.
    ASSERT_TRUE(codepage_from_utf8(cp850, std::string("\0\x01\x7F", 3), &bytes, &miss));
    EXPECT_EQ(bytes, std::string("\0\x01\x7F", 3)) << "ASCII, controls included, as it is";
}

} // namespace
