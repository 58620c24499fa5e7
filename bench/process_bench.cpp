/* The whole-process benchmark: what a program costs from its start to its end (the dynamic
 * loader's work, the libraries' start-up, the store's open, the call itself and the exit), as a
 * person at the terminal pays it, beside an empty program that pays only for starting a process.
 *
 *   process_bench [--runs N] [--json FILE] -- LABEL [--phases] [--terminal KEYS] COMMAND [ARGS...]
 *                                            [-- LABEL ...]
 *
 * Each command runs N times (200 unless given), after 5 runs that warm the caches; the commands
 * take turns (A B A B ...), so that whatever else the machine does falls on all of them alike.
 * Standard input, output and error go to /dev/null; a run that does not exit with status 0, or
 * that takes longer than 30 s, stops the benchmark (status 1). Figures per command: the median,
 * the 10th and the 90th percentile of the wall time (fork to reaped) and the median's ratio to
 * the first command's, the median processor time (the child's user and system time: what it
 * cost the machine, whatever else ran meanwhile) and its ratio likewise, and the median peak
 * resident memory (the child's ru_maxrss), as a Markdown table on standard output and, with
 * --json, as JSON.
 *
 * --phases gives each run of the command a pipe on descriptor 3, named by PROCESS_BENCH_PHASES=3
 * in its environment; a program that writes "NAME NANOSECONDS" lines to it (the moment each phase ended,
 * on CLOCK_MONOTONIC: demo/phase_marks.h) has the median of each phase in a second table, from
 * the start to the first mark, from mark to mark, and from the last mark to the end ("exit").
 *
 * --terminal KEYS runs the command on a pseudo-terminal of 25 rows and 80 columns (TERM=xterm-
 * 256color, standard error to /dev/null), and its figure is the time until its first screen was
 * drawn: from the start to the last byte it wrote before it first waited for a key (blocked in a
 * read or a poll of the terminal with nothing more to write). Then KEYS are typed (C escapes:
 * \e, \r, \n, \t, \\) and the run waits for the end, which is not timed; its peak memory is
 * that of the whole run. */
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int WARMUP = 5;
constexpr int PHASES_FD = 3;
constexpr double RUN_LIMIT_MS = 30000; /* a run that takes longer is stopped, and so is the bench */

struct Phase {
    std::string name;
    std::vector<double> ms;
};

struct Command {
    std::string label;
    std::vector<std::string> argv;
    bool phases_wanted = false; /* --phases */
    bool terminal = false;
    std::string keys;           /* --terminal: typed once the first screen is drawn */
    std::vector<double> ms;     /* wall time of each run (terminal: until the first screen) */
    std::vector<long> rss_kb;   /* peak resident memory of each run */
    std::vector<double> cpu_ms; /* the processor time of each run, user and system */
    std::vector<Phase> phases;
};

double now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

/* "\e" and the like of --terminal's KEYS as bytes. */
std::string unescaped(const char *text)
{
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (*p != '\\' || !p[1]) {
            out += *p;
            continue;
        }
        switch (*++p) {
        case 'e': out += '\x1b'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        default: out += *p; break;
        }
    }
    return out;
}

/* Whether the child is blocked in a system call that waits for input (read, poll, select and
 * their kin): what /proc/PID/syscall shows while it sleeps in one. */
bool waits_for_input(pid_t child)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/syscall", static_cast<int>(child));
    FILE *f = fopen(path, "r");
    if (!f)
        return false;
    char line[256] = "";
    const bool got = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    if (!got || line[0] < '0' || line[0] > '9')
        return false; /* "running" */
    const long number = strtol(line, nullptr, 10);
    return number == SYS_read || number == SYS_poll || number == SYS_ppoll ||
           number == SYS_select || number == SYS_pselect6 || number == SYS_epoll_wait ||
           number == SYS_epoll_pwait;
}

/* Puts fd on descriptor `to` in a child, also when it is there already or in the way. */
void place(int fd, int to)
{
    if (fd == to) {
        fcntl(fd, F_SETFD, 0);
        return;
    }
    dup2(fd, to);
}

/* The phases of one run from the marks' text: each mark's distance from the one before (the
 * first from the start), and the end's from the last (named `last`). Marks after the end (a
 * terminal's, after its first screen) are left out. */
void add_phases(Command &c, const std::string &marks, double start_ms, double end_ms,
                const char *last)
{
    double before = start_ms;
    size_t at = 0, index = 0;
    auto add = [&](const std::string &name, double ms) {
        if (index >= c.phases.size())
            c.phases.push_back(Phase{name, {}});
        if (c.phases[index].name == name)
            c.phases[index].ms.push_back(ms);
        ++index;
    };
    while (at < marks.size()) {
        size_t end = marks.find('\n', at);
        if (end == std::string::npos)
            break;
        const std::string line = marks.substr(at, end - at);
        at = end + 1;
        const size_t space = line.rfind(' ');
        if (space == std::string::npos)
            continue;
        const double moment = static_cast<double>(atoll(line.c_str() + space + 1)) / 1e6;
        if (moment > end_ms)
            break;
        add(line.substr(0, space), moment - before);
        before = moment;
    }
    if (index > 0)
        add(last, end_ms - before);
}

/* Reads what is there on fd into out; false at its end (or an error). */
bool drain(int fd, std::string *out)
{
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
        if (out)
            out->append(buffer, static_cast<size_t>(n));
        return true;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN);
}

/* The environment of the command: this one's, with `set` ("NAME=value") in place of NAME's. */
std::vector<std::string> environment_with(std::vector<std::string> set)
{
    std::vector<std::string> out;
    for (char **e = environ; *e; ++e) {
        bool replaced = false;
        for (const std::string &s : set)
            replaced = replaced || strncmp(*e, s.c_str(), s.find('=') + 1) == 0;
        if (!replaced)
            out.push_back(*e);
    }
    out.insert(out.end(), set.begin(), set.end());
    return out;
}

std::vector<char *> pointers(std::vector<std::string> &texts)
{
    std::vector<char *> out;
    for (std::string &t : texts)
        out.push_back(&t[0]);
    out.push_back(nullptr);
    return out;
}

/* One run of the command; false (with the reason on standard error) when it did not exit 0.
 * A command without --phases or --terminal runs as plainly as can be (fork, its descriptors on
 * /dev/null, exec, wait), so that nothing of the benchmark's own falls on an empty program. */
bool run_once(Command &c, bool keep)
{
    std::vector<std::string> variables;
    if (c.phases_wanted)
        variables.push_back("PROCESS_BENCH_PHASES=3");
    if (c.terminal)
        variables.push_back("TERM=xterm-256color");
    std::vector<std::string> environment = environment_with(variables);
    std::vector<char *> argv = pointers(c.argv), envp = pointers(environment);
    int marks[2] = {-1, -1};
    if (c.phases_wanted && pipe2(marks, O_CLOEXEC) != 0) {
        perror("process_bench: pipe");
        return false;
    }
    int master = -1, slave = -1;
    if (c.terminal) {
        struct winsize size = {25, 80, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
            perror("process_bench: openpty");
            return false;
        }
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    const double start = now_ms();
    pid_t child = fork();
    if (child < 0) {
        perror("process_bench: fork");
        return false;
    }
    if (child == 0) {
        int null = open("/dev/null", O_RDWR | O_CLOEXEC);
        const int marks_out = c.phases_wanted ? fcntl(marks[1], F_DUPFD_CLOEXEC, 10) : -1;
        if (c.terminal) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
            place(slave, 0);
            place(slave, 1);
        } else {
            place(null, 0);
            place(null, 1);
        }
        place(null, 2);
        if (marks_out >= 0)
            place(marks_out, PHASES_FD);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (marks[1] >= 0)
        close(marks[1]);
    std::string text;
    double measured = -1;
    bool failed = false;
    if (c.terminal) {
        close(slave);
        /* the screen until the program waits for a key, then the keys, then the rest */
        bool drawn = false, open_master = true, open_marks = marks[0] >= 0;
        double last_output = start;
        while (open_master || open_marks) {
            if (now_ms() - start > RUN_LIMIT_MS) {
                failed = true;
                break;
            }
            pollfd fds[2] = {{open_master ? master : -1, POLLIN, 0},
                             {open_marks ? marks[0] : -1, POLLIN, 0}};
            const int ready = poll(fds, 2, drawn ? 100 : 0);
            if (ready < 0 && errno != EINTR)
                break;
            if (fds[0].revents) {
                open_master = drain(master, nullptr); /* EIO once every slave end is closed */
                last_output = now_ms();
                continue;
            }
            if (fds[1].revents) {
                open_marks = drain(marks[0], &text);
                continue;
            }
            if (!drawn && last_output > start && waits_for_input(child)) {
                pollfd again = {master, POLLIN, 0};
                if (poll(&again, 1, 0) > 0)
                    continue; /* it wrote more before it waited: the screen goes on */
                measured = last_output - start;
                drawn = true;
                if (write(master, c.keys.data(), c.keys.size()) < 0)
                    break;
            } else if (!drawn) {
                usleep(20);
            }
        }
        close(master);
        if (failed)
            kill(child, SIGKILL);
    } else if (marks[0] >= 0) {
        /* the marks until the child's end closes the pipe, within the run's bound */
        for (bool open_marks = true; open_marks;) {
            const double left = RUN_LIMIT_MS - (now_ms() - start);
            if (left <= 0) {
                failed = true;
                kill(child, SIGKILL);
                break;
            }
            pollfd fd = {marks[0], POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left) + 1) > 0)
                open_marks = drain(marks[0], &text);
        }
    }
    if (marks[0] >= 0)
        close(marks[0]);
    int status = 0;
    rusage usage;
    if (wait4(child, &status, 0, &usage) != child) {
        perror("process_bench: wait4");
        return false;
    }
    const double end = now_ms();
    if (failed) {
        fprintf(stderr, "process_bench: %s (%s) took longer than %.0f s and was stopped\n",
                c.label.c_str(), c.argv[0].c_str(), RUN_LIMIT_MS / 1000);
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "process_bench: %s (%s) ended with status %d\n", c.label.c_str(),
                c.argv[0].c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return false;
    }
    if (c.terminal && measured < 0) {
        fprintf(stderr, "process_bench: %s (%s) ended before it waited for a key\n",
                c.label.c_str(), c.argv[0].c_str());
        return false;
    }
    if (keep) {
        c.ms.push_back(c.terminal ? measured : end - start);
        c.rss_kb.push_back(usage.ru_maxrss);
        c.cpu_ms.push_back(
            static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
        if (c.phases_wanted)
            add_phases(c, text, start, c.terminal ? start + measured : end,
                       c.terminal ? "first_screen" : "exit");
    }
    return true;
}

template <typename T> T quantile(std::vector<T> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

/* A phase's name as the table shows it: "store_open" as "store open". */
std::string shown(std::string name)
{
    std::replace(name.begin(), name.end(), '_', ' ');
    return name;
}

int usage()
{
    fprintf(stderr,
            "usage: process_bench [--runs N] [--json FILE] -- LABEL [--phases] [--terminal KEYS] "
            "COMMAND [ARGS...] [-- LABEL ...] ...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 200;
    std::string json;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = atoi(argv[++i]);
        else if (strcmp(argv[i], "--json") == 0 && i + 1 < argc)
            json = argv[++i];
        else
            return usage();
    }
    std::vector<Command> commands;
    for (; i < argc; ++i) {
        if (strcmp(argv[i], "--") == 0) {
            commands.emplace_back();
            continue;
        }
        Command &c = commands.back();
        if (c.label.empty())
            c.label = argv[i];
        else if (c.argv.empty() && strcmp(argv[i], "--phases") == 0)
            c.phases_wanted = true;
        else if (c.argv.empty() && !c.terminal && strcmp(argv[i], "--terminal") == 0) {
            if (i + 1 >= argc)
                return usage();
            c.terminal = true;
            c.keys = unescaped(argv[++i]);
        } else
            c.argv.push_back(argv[i]);
    }
    if (runs < 1 || commands.empty())
        return usage();
    for (const Command &c : commands)
        if (c.argv.empty())
            return usage();

    for (int run = 0; run < WARMUP + runs; ++run)
        for (Command &c : commands)
            if (!run_once(c, run >= WARMUP))
                return 1;

    const double first = quantile(commands[0].ms, 0.5);
    const double first_cpu = quantile(commands[0].cpu_ms, 0.5);
    printf("| program | median | 10th-90th percentile | against %s | processor time (median) | "
           "against %s | peak memory (median) |\n|---|---|---|---|---|---|---|\n",
           commands[0].label.c_str(), commands[0].label.c_str());
    for (const Command &c : commands)
        printf("| %s%s | %.2f ms | %.2f-%.2f ms | %.2fx | %.2f ms | %.2fx | %.1f MB |\n",
               c.label.c_str(), c.terminal ? " (until its first screen)" : "", quantile(c.ms, 0.5),
               quantile(c.ms, 0.1), quantile(c.ms, 0.9), quantile(c.ms, 0.5) / first,
               quantile(c.cpu_ms, 0.5), quantile(c.cpu_ms, 0.5) / first_cpu,
               static_cast<double>(quantile(c.rss_kb, 0.5)) / 1024.0);
    for (const Command &c : commands) {
        if (c.phases.empty())
            continue;
        printf("\n%s, by phase (median of each, ms):\n\n|", c.label.c_str());
        for (const Phase &p : c.phases)
            printf(" %s |", shown(p.name).c_str());
        printf("\n|");
        for (size_t k = 0; k < c.phases.size(); ++k)
            printf("---|");
        printf("\n|");
        for (const Phase &p : c.phases)
            printf(" %.3f |", p.ms.size() == c.ms.size() ? quantile(p.ms, 0.5) : -1.0);
        printf("\n");
    }
    if (!json.empty()) {
        FILE *out = fopen(json.c_str(), "w");
        if (!out) {
            perror(json.c_str());
            return 1;
        }
        fprintf(out, "{\"runs\": %d, \"processes\": [", runs);
        for (size_t k = 0; k < commands.size(); ++k) {
            const Command &c = commands[k];
            fprintf(out,
                    "%s\n  {\"label\": \"%s\", \"terminal\": %s, \"median_ms\": %.3f, "
                    "\"p10_ms\": %.3f, \"p90_ms\": %.3f, \"cpu_ms\": %.3f, \"peak_rss_kb\": %ld, "
                    "\"phases\": {",
                    k ? "," : "", c.label.c_str(), c.terminal ? "true" : "false",
                    quantile(c.ms, 0.5), quantile(c.ms, 0.1), quantile(c.ms, 0.9),
                    quantile(c.cpu_ms, 0.5), quantile(c.rss_kb, 0.5));
            for (size_t p = 0; p < c.phases.size(); ++p)
                if (c.phases[p].ms.size() == c.ms.size())
                    fprintf(out, "%s\"%s\": %.3f", p ? ", " : "", c.phases[p].name.c_str(),
                            quantile(c.phases[p].ms, 0.5));
            fprintf(out, "}}");
        }
        fprintf(out, "\n]}\n");
        fclose(out);
    }
    return 0;
}
