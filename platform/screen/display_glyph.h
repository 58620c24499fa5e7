/* What one display cell shows for a byte, the same in every backend: the terminal draws it and
 * the headless grid shows it, so a test or a headless dump reads what a person would see. One
 * cell for every byte: printable ASCII as it is, NUL as a blank, a byte from 0x80 up as its
 * character in the code page (screen_codepage.h) when that is a printable one, and every other
 * byte (control bytes such as a line feed or a tab, DEL, a byte that the code page has no
 * printable character for) as '?', so that no byte of a stored text can move the cursor, break a
 * line of a dump or change the terminal's state. The terminal backend draws '?' as well for a
 * character that its locale cannot show. Nothing outside platform/screen and its tests includes
 * this header. */
#ifndef PLATFORM_SCREEN_DISPLAY_GLYPH_H
#define PLATFORM_SCREEN_DISPLAY_GLYPH_H

#include "platform/codepage/codepage.h"

namespace cscape {

const char32_t DISPLAY_STAND_IN = '?'; /* shown for a byte without a printable character */

inline char32_t display_glyph(const CodePage &page, char ch)
{
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0)
        return ' ';
    if (c >= 0x20 && c <= 0x7E)
        return c;
    return c >= 0x80 && codepage_printable(page, c) ? codepage_char(page, c) : DISPLAY_STAND_IN;
}

} /* namespace cscape */

#endif
