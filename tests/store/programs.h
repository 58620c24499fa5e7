/* The store's programs (dirtool, demo_host) run as a person runs them, for the tests that look at
 * what they leave behind: to their end with their output kept, or in the background, where the
 * test signals them part way. */
#ifndef TESTS_STORE_PROGRAMS_H
#define TESTS_STORE_PROGRAMS_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace store_test {

struct ProgramRun {
    int status = -1; /* exit status; -1 when it did not exit by itself */
    int signal = 0;  /* the signal that ended it, or 0 */
    std::string out; /* standard output */
    std::string err; /* standard error */
};

/* Runs argv (argv[0] the program's path) with input on standard input and waits for its end. */
ProgramRun run_program(const std::vector<std::string> &argv, const std::string &input = "");

/* A program started in the background, its standard input from /dev/null and its output kept
 * in files of a temporary directory; killed with SIGKILL and waited for when this goes away. */
class BackgroundProgram {
public:
    explicit BackgroundProgram(const std::vector<std::string> &argv);
    ~BackgroundProgram();
    BackgroundProgram(const BackgroundProgram &) = delete;
    BackgroundProgram &operator=(const BackgroundProgram &) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number);
    /* Waits for its end: how it ended, and what it wrote. */
    ProgramRun wait();
    /* Whether it has ended (without waiting), reaping it when it has. */
    bool ended();

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int raw_status_ = 0;
    std::string out_, err_; /* the files its output goes to */
};

} // namespace store_test

#endif
