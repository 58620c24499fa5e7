/* 16-bit PC keyboard codes: scan code in the high byte, character in the low byte. These are the
 * keys that the library and the screen library handle by code. 0x4606 is handled exactly like
 * Enter everywhere. Escape belongs to the screen library, which ends a screen's run with 0. */
#ifndef HOST_KEYS_H
#define HOST_KEYS_H

enum {
    KEY_ENTER = 0x1C0D,
    KEY_ENTER_ALT = 0x4606,
    KEY_TAB = 0x0F09,
    KEY_SHIFT_TAB = 0x0F00,
    KEY_UP = 0x4800,
    KEY_DOWN = 0x5000,
    KEY_LEFT = 0x4B00,
    KEY_RIGHT = 0x4D00,
    KEY_HOME = 0x4700,
    KEY_END = 0x4F00,
    KEY_PGUP = 0x4900,
    KEY_PGDN = 0x5100,
    KEY_F10 = 0x4400,
    KEY_BACKSPACE = 0x0E08,
    KEY_INSERT = 0x5200,
    KEY_DELETE = 0x5300,
    KEY_ESCAPE = 0x011B,
};

#endif
