/* Field texts: screen_set_field_text copies at most the field's width, stopping at a NUL, never
 * reading past the width, and pads with blanks; screen_field_text gives exactly the width; texts
 * may come from another field of the same screen; out-of-range field numbers do nothing. */
#include "tests/screen/screen_test_support.h"

#include <string.h>

#include <memory>

using namespace screen_test;

namespace {

// Gives each test three blank fields, numbered in the order listed. The dash in the third template
// is a fixed character: the field takes 9 columns on the display but holds 8 characters.
class FieldTextTest : public HeadlessTest {
protected:
    void SetUp() override
    {
        HeadlessTest::SetUp();
        /* widths 5, 3 and 8, as fields of unequal widths in one screen */
        screen_ = make_screen({{0, 0, "#####", &string_behaviour},
                               {1, 0, "###", &string_behaviour},
                               {2, 0, "##-######", &menu_behaviour}});
        // A fatal failure here skips the test body, but TearDown still runs and then passes a null
        // screen to screen_close.
        ASSERT_NE(screen_, nullptr);
    }
    void TearDown() override
    {
        screen_close(screen_);
        HeadlessTest::TearDown();
    }
    Screen *screen_ = nullptr;
};

TEST_F(FieldTextTest, CopiesUpToNulOrWidthAndPads)
{
    // The cases share one screen, so their order matters: the empty text follows "abcde" in field
    // 0 and has to blank all five characters, not just the first.
    struct {
        const char *text;
        int field;
        const char *expected;
    } const cases[] = {
        {"abc", 0, "abc  "},   {"abcdefgh", 0, "abcde"},    {"", 0, "     "},
        {nullptr, 0, "     "}, {"  x", 1, "  x"},           {"wxyz", 1, "wxy"},
        {"a\0bc", 0, "a    "}, {"12345678", 2, "12345678"},
    };
    for (const auto &c : cases) {
        screen_set_field_text(screen_, c.text, c.field);
        const char *text = screen_field_text(screen_, c.field);
        EXPECT_STREQ(text, c.expected)
            << "text \"" << (c.text ? c.text : "(null)") << "\" field " << c.field;
    }
}

TEST_F(FieldTextTest, NeverReadsPastTheWidthOfAnUnterminatedText)
{
    /* Exactly as many bytes as the field is wide, no terminator: AddressSanitizer reports any
     * read beyond them. */
    std::unique_ptr<char[]> fixed(new char[5]);
    // Copies the five letters without the literal's terminating NUL, so only the field's width can
    // stop the read.
    memcpy(fixed.get(), "vwxyz", 5);
    screen_set_field_text(screen_, fixed.get(), 0);
    EXPECT_STREQ(screen_field_text(screen_, 0), "vwxyz");
    std::unique_ptr<char[]> narrow(new char[3]);
    memcpy(narrow.get(), "pqr", 3);
    screen_set_field_text(screen_, narrow.get(), 1);
    EXPECT_STREQ(screen_field_text(screen_, 1), "pqr");
}

TEST_F(FieldTextTest, TextMayComeFromAFieldOfTheSameScreen)
{
    screen_set_field_text(screen_, "ABCDE", 0);
    screen_set_field_text(screen_, screen_field_text(screen_, 0), 1);
    EXPECT_STREQ(screen_field_text(screen_, 1), "ABC") << "a wider field into a narrower one";
    screen_set_field_text(screen_, screen_field_text(screen_, 1), 2);
    EXPECT_STREQ(screen_field_text(screen_, 2), "ABC     ") << "a narrower field into a wider one";
    // The source starts inside the field being written. The result must be as if the text had been
    // read whole first: "ABCDE" from its third character is "CDE", padded to "CDE  ".
    screen_set_field_text(screen_, screen_field_text(screen_, 0) + 2, 0);
    EXPECT_STREQ(screen_field_text(screen_, 0), "CDE  ") << "a field into itself, shifted";
    screen_set_field_text(screen_, screen_field_text(screen_, 0), 0);
    EXPECT_STREQ(screen_field_text(screen_, 0), "CDE  ");
}

TEST_F(FieldTextTest, OutOfRangeFieldsAreIgnored)
{
    screen_set_field_text(screen_, "keep", 0);
    // The valid numbers are 0 to 2, so -1 and 3 lie just outside, and the two extremes would
    // overflow careless index arithmetic.
    for (int field : {-1, 3, 1000, INT32_MIN, INT32_MAX}) {
        screen_set_field_text(screen_, "zzzzzzzz", field);
        EXPECT_STREQ(screen_field_text(screen_, field), "") << "field " << field;
    }
    // The refused writes must not spill into real fields: field 0 keeps its text and the two never
    // set stay blank.
    EXPECT_STREQ(screen_field_text(screen_, 0), "keep ");
    EXPECT_STREQ(screen_field_text(screen_, 1), "   ");
    EXPECT_STREQ(screen_field_text(screen_, 2), "        ");
}

TEST_F(FieldTextTest, TextIsShownAfterARedraw)
{
    screen_set_position(screen_, 0, 0);
    screen_paint(screen_);
    screen_set_field_text(screen_, "new", 0);
    screen_set_field_text(screen_, "x", 2);
    screen_redraw_fields(screen_);
    display_flush();
    EXPECT_EQ(grid(0, 0, 5), "new  ");
    // The x fills the first # and the second is blank at column 1; the dash stays at column 2,
    // with six blanks after it.
    EXPECT_EQ(grid(2, 0, 9), "x -      ") << "template characters stay in place";
}

TEST_F(FieldTextTest, DataPointerOfAFieldInitialisesItsText)
{
    Menu *menu = menu_create();
    // Four characters and no terminator: the template's width of 4 is what limits the read. Each
    // @f takes two arguments, the data pointer and then the behaviour.
    char unterminated[4] = {'d', 'a', 't', 'a'};
    menu_printf(menu, "@f[####]", unterminated, &string_behaviour);
    menu_printf(menu, "@f[######]", "ab", &string_behaviour);
    Screen *screen = screen_from_menu(menu);
    EXPECT_STREQ(screen_field_text(screen, 0), "data");
    EXPECT_STREQ(screen_field_text(screen, 1), "ab    ");
    screen_close(screen);
}

} /* namespace */
