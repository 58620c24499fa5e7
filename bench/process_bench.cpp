/* The whole-process benchmark: what a program costs from its start to its end (the dynamic
 * loader's work, the libraries' start-up, the store's open, the call itself and the exit), as a
 * person at the terminal pays it, beside an empty program that pays only for starting a process.
 *
 *   process_bench [--runs N] [--json FILE] -- LABEL COMMAND [ARGS...] [-- LABEL COMMAND ...]
 *
 * Each command runs N times (200 unless given), after 5 runs that warm the caches; the commands
 * take turns (A B A B ...), so that whatever else the machine does falls on all of them alike.
 * Standard input, output and error go to /dev/null; a run that does not exit with status 0 stops
 * the benchmark (status 1). Figures per command: the median and the 90th percentile of the wall
 * time (fork to reaped), and the median peak resident memory (the child's ru_maxrss), as a
 * Markdown table on standard output and, with --json, as JSON. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int WARMUP = 5;

struct Command {
    std::string label;
    std::vector<std::string> argv;
    std::vector<double> ms;   /* wall time of each run */
    std::vector<long> rss_kb; /* peak resident memory of each run */
};

double now_ms()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

/* One run of the command; false (with the reason on standard error) when it did not exit 0. */
bool run_once(Command &c, bool keep)
{
    std::vector<char *> argv;
    for (std::string &a : c.argv)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const double start = now_ms();
    pid_t child = fork();
    if (child < 0) {
        perror("process_bench: fork");
        return false;
    }
    if (child == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage;
    if (wait4(child, &status, 0, &usage) != child) {
        perror("process_bench: wait4");
        return false;
    }
    const double elapsed = now_ms() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "process_bench: %s (%s) ended with status %d\n", c.label.c_str(),
                c.argv[0].c_str(), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        return false;
    }
    if (keep) {
        c.ms.push_back(elapsed);
        c.rss_kb.push_back(usage.ru_maxrss);
    }
    return true;
}

template <typename T> T quantile(std::vector<T> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

int usage()
{
    fprintf(stderr, "usage: process_bench [--runs N] [--json FILE] -- LABEL COMMAND [ARGS...] "
                    "[-- LABEL COMMAND [ARGS...]] ...\n");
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
        else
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

    printf("| program | median | 90th percentile | peak memory (median) |\n|---|---|---|---|\n");
    for (const Command &c : commands)
        printf("| %s | %.2f ms | %.2f ms | %.1f MB |\n", c.label.c_str(), quantile(c.ms, 0.5),
               quantile(c.ms, 0.9), static_cast<double>(quantile(c.rss_kb, 0.5)) / 1024.0);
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
                    "%s\n  {\"label\": \"%s\", \"median_ms\": %.3f, \"p90_ms\": %.3f, "
                    "\"peak_rss_kb\": %ld}",
                    k ? "," : "", c.label.c_str(), quantile(c.ms, 0.5), quantile(c.ms, 0.9),
                    quantile(c.rss_kb, 0.5));
        }
        fprintf(out, "\n]}\n");
        fclose(out);
    }
    return 0;
}
