/* The terminal backend's job-control and ending signals (terminal_signals.cpp). Only the
 * terminal backend's own files include this header.
 *
 * While the backend owns the terminal, SIGINT and SIGTERM give it back before their usual action,
 * SIGTSTP (Ctrl-Z) gives it back and stops the process, and SIGCONT marks it for a resume that
 * the key reader carries out. The backend says how to give the terminal back; this part knows
 * nothing else of it. */
#ifndef PLATFORM_SCREEN_TERMINAL_SIGNALS_H
#define PLATFORM_SCREEN_TERMINAL_SIGNALS_H

#include <string>

namespace cscape {

/* What the handlers do to the terminal; each is called from a signal handler, so it may only do
 * what ncurses' own handlers do (endwin) and set flags. */
struct TerminalSignalActions {
    void (*end)(void);  /* SIGINT, SIGTERM: the terminal is given back for good */
    void (*stop)(void); /* SIGTSTP: the terminal is given back for the stop */
};

/* Saves the program's own handlers of the four signals, once: before ncurses puts its own in
 * their place, so that these are what is restored. Later calls do nothing. */
void terminal_signals_save(void);

/* Puts the backend's handlers in (SIGTSTP's only when the program does not ignore it) and
 * forgets any resume that was pending. keypad_on is the terminal's keypad-transmit string (may
 * be empty), sent from the SIGCONT handler itself. */
void terminal_signals_catch(const TerminalSignalActions *actions, const std::string &keypad_on);

/* Gives the program its own handlers back and forgets any resume that was pending. */
void terminal_signals_restore(void);

/* Whether SIGCONT came since the last call (or the catch): modes and screen are to be set
 * again. Clears the mark. */
bool terminal_signals_take_resume(void);

} /* namespace cscape */

#endif
