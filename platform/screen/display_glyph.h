/* What one display cell shows for a byte, the same in every backend: the terminal draws it and
 * the headless grid keeps it, so a test or a headless dump reads what a person would see. One
 * cell for every byte, whatever the locale: printable ASCII as it is, NUL as a blank, and every
 * other byte (control bytes such as a line feed or a tab, DEL, bytes from 0x80 up) as '?', so
 * that no byte of a stored text can move the cursor, break a line of a dump or change the
 * terminal's state. Nothing outside platform/screen and its tests includes this header. */
#ifndef PLATFORM_SCREEN_DISPLAY_GLYPH_H
#define PLATFORM_SCREEN_DISPLAY_GLYPH_H

namespace cscape {

inline char display_glyph(char ch) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c <= 0x7E)
        return ch;
    return c == 0 ? ' ' : '?';
}

} /* namespace cscape */

#endif
