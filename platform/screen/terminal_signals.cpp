/* The terminal backend's signals (interface: terminal_signals.h).
 *
 * SIGINT, SIGTERM: the terminal is given back, the program's own handler put back, and the
 * signal raised again, so that its usual action (ending the process) follows with the shell left
 * usable. SIGTSTP: the terminal is given back as the shell had it and the process stops; it goes
 * on in the handler on SIGCONT, which marks the resume. The backend blocks SIGTSTP while it
 * draws, so a stop never lands in the middle of a drawing. SIGCONT: besides the mark, the keypad
 * string is sent at once (write(2) is safe in a handler) when this process has the terminal, so
 * that a key typed right away still arrives decoded.
 *
 * States: saved (the program's handlers are known) -> caught (ours are in, between
 * terminal_signals_catch and terminal_signals_restore, or until SIGINT or SIGTERM ends it). */
#include "platform/screen/terminal_signals.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <string>

namespace cscape {

namespace {

struct SignalState {
    bool saved = false; /* program_* hold what the program had */
    struct sigaction program_int, program_term, program_tstp,
        program_cont;                 /* from before ncurses */
    volatile sig_atomic_t caught = 0; /* our handlers are in and the terminal is ours */
    const TerminalSignalActions *actions = nullptr; /* how to give the terminal back */
    std::string keypad_on; /* the terminal's keypad-transmit string (may be empty) */
};

SignalState signals;
volatile sig_atomic_t resume_pending = 0; /* SIGCONT came: modes and screen to be set again */

/* SIGINT, SIGTERM: the terminal is given back before the signal's usual action, so the shell is
 * left usable. endwin here is what ncurses programs do; the process ends right after it. */
void on_signal(int signal_number)
{
    if (signals.caught) {
        signals.caught = 0;
        signals.actions->end();
    }
    sigaction(signal_number, signal_number == SIGINT ? &signals.program_int : &signals.program_term,
              nullptr);
    raise(signal_number);
}

/* SIGTSTP: give the terminal back as the shell had it, then stop; the process goes on here on
 * SIGCONT. endwin in the handler is what ncurses' own stop handler does; drawing blocks SIGTSTP,
 * so it never lands in the middle of one. */
void on_stop(int)
{
    int saved_errno = errno;
    if (signals.caught)
        signals.actions->stop();
    struct sigaction stop_now = {}, ours = {};
    stop_now.sa_handler = SIG_DFL;
    sigemptyset(&stop_now.sa_mask);
    sigaction(SIGTSTP, &stop_now, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(SIGTSTP); /* stopped until SIGCONT */
    sigaction(SIGTSTP, &ours, nullptr);
    resume_pending = 1;
    errno = saved_errno;
}

/* SIGCONT: the key reader sets modes and screen again (the resume). Only the keypad string is
 * sent at once, when this process has the terminal, so a key typed right away still arrives
 * decoded; write(2) is safe here. */
void on_continue(int)
{
    int saved_errno = errno;
    resume_pending = 1;
    if (signals.caught && !signals.keypad_on.empty() && tcgetpgrp(STDIN_FILENO) == getpgrp()) {
        ssize_t ignored = write(STDOUT_FILENO, signals.keypad_on.data(), signals.keypad_on.size());
        (void)ignored;
    }
    errno = saved_errno;
}

void catch_signal(int signal_number, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr); /* no SA_RESTART: a waiting getch returns */
}

} /* namespace */

void terminal_signals_save(void)
{
    if (signals.saved)
        return;
    sigaction(SIGINT, nullptr, &signals.program_int);
    sigaction(SIGTERM, nullptr, &signals.program_term);
    sigaction(SIGTSTP, nullptr, &signals.program_tstp);
    sigaction(SIGCONT, nullptr, &signals.program_cont);
    signals.saved = true;
}

void terminal_signals_catch(const TerminalSignalActions *actions, const std::string &keypad_on)
{
    signals.actions = actions;
    signals.keypad_on = keypad_on;
    resume_pending = 0;
    catch_signal(SIGINT, on_signal);
    catch_signal(SIGTERM, on_signal);
    if (signals.program_tstp.sa_handler != SIG_IGN) /* stopping is ours */
        catch_signal(SIGTSTP, on_stop);
    else
        sigaction(SIGTSTP, &signals.program_tstp, nullptr);
    catch_signal(SIGCONT, on_continue);
    signals.caught = 1;
}

void terminal_signals_restore(void)
{
    signals.caught = 0;
    sigaction(SIGINT, &signals.program_int, nullptr);
    sigaction(SIGTERM, &signals.program_term, nullptr);
    sigaction(SIGTSTP, &signals.program_tstp, nullptr);
    sigaction(SIGCONT, &signals.program_cont, nullptr);
    resume_pending = 0;
}

bool terminal_signals_take_resume(void)
{
    if (!resume_pending)
        return false;
    resume_pending = 0;
    return true;
}

} /* namespace cscape */
