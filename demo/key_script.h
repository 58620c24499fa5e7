/* Key scripts of the demo host's headless mode: a text that names the keys a person would press,
 * turned into the 16-bit PC key codes that the screen library delivers.
 *
 * Format. Tokens are separated by white space (blanks, tabs, line ends); '#' outside a text
 * starts a comment that runs to the end of the line. A token is one of:
 *
 *   Enter  Esc  Tab  ShiftTab  Up  Down  Left  Right  Home  End  PgUp  PgDn
 *   Backspace  Insert  Delete  Space  F1 ... F10  Enter2
 *                        a named key (case does not matter; Escape, PageUp, PageDown, BackTab,
 *                        Ins, Del are accepted too; Enter2 is the second Enter code 0x4606)
 *   text:"ABC"           one key per character, each the character's byte in the code page
 *                        (character byte only, scan code 0), as typing it gives; the script is
 *                        UTF-8, so text:"Müller" types 'ü' as 0x81 in 850; a character that
 *                        the code page lacks, or bytes that are not UTF-8, are an error;
 *                        \" and \\ stand for " and \
 *   0x1C0D               a key code in hexadecimal (1 to 4 digits)
 *   click ROW COLUMN     a click of the mouse on that cell of the screen (row 0 to 24, column
 *                        0 to 79, from 0 as the printed screen shows them): the two numbers are
 *                        the tokens that follow
 *   double-click ROW COLUMN  a double click there
 *   wheel-up  wheel-down a notch of the mouse wheel
 *   NAME*N               any of the above repeated N times (1 to 999), e.g. Down*5, text:"-"*3,
 *                        wheel-down*3, click*2 7 10
 *
 * Mouse events are entries of the headless key script (headless_mouse), which the screens'
 * mouse handler turns into keys.
 * Example:
 *   # a new location, saved with F10
 *   text:"LX01" Tab text:"Harbour clinic" F10 */
#ifndef DEMO_KEY_SCRIPT_H
#define DEMO_KEY_SCRIPT_H

#include <stdint.h>

#include <string>
#include <vector>

struct CodePage;

/* Parses a whole script into key codes (and mouse events), appended to keys; texts are typed in
 * the code page.
 * Returns 0 when every token was understood; otherwise 1, with keys unchanged and error holding
 * "line N: ..." naming the first token that was not. */
int key_script_parse(const std::string &script, const CodePage &page, std::vector<int32_t> *keys,
                     std::string *error);

/* The key code of one key name ("PgDn", "esc", ...), or -1 when the name is unknown. */
int32_t key_script_named(const std::string &name);

#endif
