/* The terminal backend's keys: which 16-bit PC key code (scan code in the high byte, character
 * in the low byte) each key that ncurses reports becomes (terminal_map.h). The editing and
 * movement keys come from the table of special keys; a printable ASCII character gets the scan
 * code of its key on a US keyboard, both shifts of a key sharing one code. A key in neither
 * (another function key, a control character) has no PC code and is ignored. Any other
 * character (from 0x80 up) comes as bytes in the locale's encoding, is put together here and
 * becomes its byte in the code page, or, where the code page lacks it, nothing. A mouse report
 * becomes a mouse event of the screen library, or nothing. */
#include "platform/screen/terminal_map.h"

#include <string.h>
#include <wchar.h>

#include "platform/codepage/codepage.h"

/* Last: its function-like macros (erase, clear, move, ...) would break the C++ headers. */
#include <curses.h>

namespace cscape {

namespace {

/* PC key codes of the keys the screens handle, by ncurses key. */
struct KeyMap {
    int curses_key; /* as getch() returns it */
    int32_t code;   /* 16-bit PC key code */
};

const KeyMap special_keys[] = {
    {KEY_UP, 0x4800},        {KEY_DOWN, 0x5000}, {KEY_LEFT, 0x4B00},  {KEY_RIGHT, 0x4D00},
    {KEY_HOME, 0x4700},      {KEY_END, 0x4F00},  {KEY_PPAGE, 0x4900}, {KEY_NPAGE, 0x5100},
    {KEY_IC, 0x5200},        {KEY_DC, 0x5300},   {KEY_BTAB, 0x0F00},  {KEY_ENTER, 0x1C0D},
    {KEY_BACKSPACE, 0x0E08}, {'\r', 0x1C0D},     {'\n', 0x1C0D},      {'\t', 0x0F09},
    {0x7F, 0x0E08},          {0x08, 0x0E08},     {0x1B, 0x011B},      {KEY_F(1), 0x3B00},
    {KEY_F(2), 0x3C00},      {KEY_F(3), 0x3D00}, {KEY_F(4), 0x3E00},  {KEY_F(5), 0x3F00},
    {KEY_F(6), 0x4000},      {KEY_F(7), 0x4100}, {KEY_F(8), 0x4200},  {KEY_F(9), 0x4300},
    {KEY_F(10), 0x4400},     {KEY_A1, 0x4700},   {KEY_C1, 0x4F00},    {KEY_A3, 0x4900},
    {KEY_C3, 0x5100},
};

/* Scan codes of the printable keys of a US keyboard, both shifts of a key together. */
struct ScanGroup {
    const char *characters; /* every character that this key gives */
    int32_t scan;           /* its scan code */
};

const ScanGroup printable_keys[] = {
    {"1!", 0x02},  {"2@", 0x03}, {"3#", 0x04}, {"4$", 0x05}, {"5%", 0x06},  {"6^", 0x07},
    {"7&", 0x08},  {"8*", 0x09}, {"9(", 0x0A}, {"0)", 0x0B}, {"-_", 0x0C},  {"=+", 0x0D},
    {"qQ", 0x10},  {"wW", 0x11}, {"eE", 0x12}, {"rR", 0x13}, {"tT", 0x14},  {"yY", 0x15},
    {"uU", 0x16},  {"iI", 0x17}, {"oO", 0x18}, {"pP", 0x19}, {"[{", 0x1A},  {"]}", 0x1B},
    {"aA", 0x1E},  {"sS", 0x1F}, {"dD", 0x20}, {"fF", 0x21}, {"gG", 0x22},  {"hH", 0x23},
    {"jJ", 0x24},  {"kK", 0x25}, {"lL", 0x26}, {";:", 0x27}, {"'\"", 0x28}, {"`~", 0x29},
    {"\\|", 0x2B}, {"zZ", 0x2C}, {"xX", 0x2D}, {"cC", 0x2E}, {"vV", 0x2F},  {"bB", 0x30},
    {"nN", 0x31},  {"mM", 0x32}, {",<", 0x33}, {".>", 0x34}, {"/?", 0x35},  {" ", 0x39},
};

} /* namespace */

int32_t terminal_key_code(int curses_key)
{
    for (const KeyMap &key : special_keys)
        if (key.curses_key == curses_key)
            return key.code;
    if (curses_key >= 0x20 && curses_key <= 0x7E) {
        for (const ScanGroup &group : printable_keys)
            for (const char *c = group.characters; *c != '\0'; ++c)
                if (*c == curses_key)
                    return (group.scan << 8) | curses_key;
        return curses_key;
    }
    return 0;
}

bool terminal_mouse_kind(unsigned long button_state, MouseKind *kind)
{
    const mmask_t state = static_cast<mmask_t>(button_state);
    if (state & (BUTTON_SHIFT | BUTTON_CTRL | BUTTON_ALT))
        return false;
    if (state & (BUTTON1_DOUBLE_CLICKED | BUTTON1_TRIPLE_CLICKED))
        *kind = MOUSE_DOUBLE_CLICK;
    else if (state & (BUTTON1_CLICKED | BUTTON1_RELEASED))
        *kind = MOUSE_CLICK; /* a key right after a click leaves ncurses only the release */
    else if (state & BUTTON4_PRESSED)
        *kind = MOUSE_WHEEL_UP;
    else if (state & BUTTON5_PRESSED)
        *kind = MOUSE_WHEEL_DOWN;
    else
        return false;
    return true;
}

TerminalTyped terminal_decode_byte(TerminalDecoder *decoder, unsigned char byte, char32_t *ch)
{
    char in = static_cast<char>(byte);
    wchar_t wide = 0;
    size_t used = mbrtowc(&wide, &in, 1, &decoder->state);
    if (used == static_cast<size_t>(-2)) {
        decoder->pending = true;
        return TYPED_MORE;
    }
    decoder->pending = false;
    if (used == static_cast<size_t>(-1) || used == 0) {
        memset(&decoder->state, 0, sizeof decoder->state);
        return TYPED_INVALID;
    }
    *ch = static_cast<char32_t>(wide);
    return TYPED_CHAR;
}

int32_t terminal_typed_code(const CodePage &page, char32_t ch)
{
    if (ch < 0x80)
        return terminal_key_code(static_cast<int>(ch)); /* a locale that writes ASCII otherwise */
    int byte = codepage_byte(page, ch);
    if (byte < 0x80 || !codepage_printable(page, static_cast<unsigned char>(byte)))
        return 0; /* not in the code page, or a character that no field takes */
    return byte;
}

} /* namespace cscape */
