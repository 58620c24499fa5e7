/* The store's programs run as a person runs them (see programs.h). */
#include "programs.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/common/files.h"

namespace store_test {

namespace {

/* A temporary file name of its own (removed by the caller). */
std::string temporary_file(const char *what)
{
    std::string pattern = std::string(P_tmpdir) + "/lookups-" + what + "-XXXXXX";
    // mkstemp writes the chosen name over the X's in place, so pattern holds the real name
    // afterwards. It also creates the file, which exec_with relies on: it opens its files without
    // O_CREAT.
    int fd = mkstemp(&pattern[0]);
    if (fd >= 0)
        close(fd);
    return pattern;
}

/* In the child: standard input from `in`, output to the files; then argv. Never returns. */
[[noreturn]] void exec_with(const std::vector<std::string> &argv, const std::string &in,
                            const std::string &out, const std::string &err)
{
    int input = open(in.c_str(), O_RDONLY);
    int output = open(out.c_str(), O_WRONLY | O_TRUNC);
    int errors = open(err.c_str(), O_WRONLY | O_TRUNC);
    // 126 means the redirection failed, 127 below that execv did; a test sees either as the exit
    // status.
    if (input < 0 || output < 0 || errors < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 ||
        dup2(errors, 2) < 0)
        _exit(126);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    // execv finds the end of the arguments by this null pointer. It does not search PATH, so
    // argv[0] must be a path.
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

ProgramRun ended_as(int raw, const std::string &out, const std::string &err)
{
    ProgramRun r;
    // An exit with 3 gives status 3 and signal 0; an end by SIGKILL gives status -1 and signal 9.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    r.out = test_common::read_all(out);
    r.err = test_common::read_all(err);
    return r;
}

} // namespace

ProgramRun run_program(const std::vector<std::string> &argv, const std::string &input)
{
    const std::string in = temporary_file("in"), out = temporary_file("out"),
                      err = temporary_file("err");
    // Input and output go through files, not pipes, so neither side can block on a full pipe while
    // the parent just waits.
    FILE *f = fopen(in.c_str(), "wb");
    if (f) {
        fwrite(input.data(), 1, input.size(), f);
        fclose(f);
    }
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0)
        exec_with(argv, in, out, err);
    int raw = 0;
    if (child > 0)
        waitpid(child, &raw, 0);
    // When fork fails the result is the default one: status -1, signal 0, no output.
    ProgramRun r = child > 0 ? ended_as(raw, out, err) : ProgramRun();
    for (const std::string &name : {in, out, err})
        unlink(name.c_str());
    return r;
}

BackgroundProgram::BackgroundProgram(const std::vector<std::string> &argv)
    : out_(temporary_file("out")), err_(temporary_file("err"))
{
    fflush(nullptr);
    pid_ = fork();
    if (pid_ == 0)
        exec_with(argv, "/dev/null", out_, err_);
}

BackgroundProgram::~BackgroundProgram()
{
    if (pid_ > 0 && !reaped_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &raw_status_, 0);
    }
    unlink(out_.c_str());
    unlink(err_.c_str());
}

void BackgroundProgram::signal(int number)
{
    // Once the child is reaped the system may give its pid to another process, so no signal is
    // sent after that.
    if (pid_ > 0 && !reaped_)
        kill(pid_, number);
}

bool BackgroundProgram::ended()
{
    if (pid_ <= 0 || reaped_)
        return true;
    // WNOHANG makes waitpid return 0 while the child still runs. Once it has ended, raw_status_
    // keeps its status for a later wait().
    if (waitpid(pid_, &raw_status_, WNOHANG) == pid_)
        reaped_ = true;
    return reaped_;
}

ProgramRun BackgroundProgram::wait()
{
    // A child already reaped by ended() is not waited for again; the kept status is used. The
    // output files stay until the destructor, so this can be called repeatedly.
    if (pid_ > 0 && !reaped_ && waitpid(pid_, &raw_status_, 0) == pid_)
        reaped_ = true;
    return ended_as(raw_status_, out_, err_);
}

} // namespace store_test
