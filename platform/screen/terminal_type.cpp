/* Which terminal types the terminal backend can show the screens on (terminal_map.h). Apart from
 * terminal.cpp because term.h defines a macro for every terminfo capability (columns, lines,
 * ...), which must not meet the backend's own names. */
#include "platform/screen/terminal_map.h"
#include "platform/screen/terminal_status.h"

#include <unistd.h>

#include <string>

/* Last: the capability macros must not meet the headers above. */
#include <curses.h>
#include <term.h>

namespace cscape {

int32_t terminal_type_check(const char *type, std::string *why)
{
    if (type == nullptr || type[0] == '\0') {
        *why = "TERM is not set: the terminal type is unknown";
        return TERMINAL_UNKNOWN;
    }
    std::string name = type;
    TERMINAL *before = cur_term; /* a terminal set up earlier stays what it was */
    int error = 0;
    if (setupterm(type, STDOUT_FILENO, &error) != OK) {
        *why = "the terminal type '" + name + "' is unknown (" +
               (error == 0 ? "no terminfo entry describes TERM=" + name
                           : "no terminfo database found for TERM=" + name) +
               ")";
        set_curterm(before);
        return TERMINAL_UNKNOWN;
    }
    const char *address = tigetstr("cup");
    bool moves =
        address != nullptr && address != reinterpret_cast<char *>(-1) && tigetflag("hc") <= 0;
    TERMINAL *checked = set_curterm(before);
    del_curterm(checked);
    if (!moves) {
        *why = "the terminal type '" + name + "' (TERM=" + name +
               ") cannot move the cursor, which the screens need";
        return TERMINAL_NO_CURSOR;
    }
    return TERMINAL_OK;
}

} /* namespace cscape */
