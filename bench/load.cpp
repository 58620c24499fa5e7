/* The load generator: N simulated workstations on one store, each a process of its own with its
 * own station number and its own connection (the store keeps one connection a process, as a
 * host does), doing what a clerk does with the lookups, and the figures of the whole run.
 *
 *   store_load --target STORE --workstations N [--seconds S] [--pace clerk|flat]
 *              [--label TEXT] [--count-connections SERVER] [--json FILE]
 *
 * A workstation repeats a lookup: it opens the doctor list (three in five) or the location list
 * in one of the two display orders, either on its remembered entry (a read of the setting, a read
 * of the record, a page after and a page before it) or on the first page (a first page and a page
 * after it: twenty rows), pages down 0 to 10 times (two list calls each, as the record window makes
 * them), chooses an entry (a setting written) and, every twentieth lookup, creates a location of
 * a code of its own and remembers it. At a clerk's pace it waits between keys (0.3 to 1.5 s, as a
 * person reads a screen); flat out it does not wait at all (a closed loop).
 *
 * Figures: pages (list calls) per second over the measured seconds, the page latency's p50, p99
 * and maximum (from a histogram of 20 buckets a decade; the maximum exact), other calls' count,
 * the errors (every call that did not return 0; there must be none), and, with
 * --count-connections (once for each server), the most client connections the servers (each
 * SERVER a libpq string of one) had at once, summed, and of them the most, and the mean, that
 * were "idle in transaction" (a transaction left open between a workstation's round trips, which
 * holds one of a pooler's server connections), sampled every 250 ms with psql. Every
 * workstation connects before the clock starts, and all start together: flat out at once, at a
 * clerk's pace after a first wait between keys of each one's own. */
#include <errno.h>
#include <math.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/host_library.h"
#include "platform/store/store.h"

namespace {

constexpr int BUCKETS_PER_DECADE = 20;
constexpr int BUCKETS = 9 * BUCKETS_PER_DECADE; /* 1 µs to 1,000 s */
constexpr int PAGE = 10;
constexpr size_t DOCTOR_ENTRY = 130;
constexpr size_t LOCATION_SIZE = 40;

/* What one workstation sends back to the generator at the end. */
struct Tally {                   /* plain bytes: it crosses a pipe */
    uint64_t pages;              /* list calls */
    uint64_t others;             /* reads, settings, writes */
    uint64_t errors;             /* calls that did not return 0 */
    uint64_t created;            /* locations stored */
    double page_max_us;          /* slowest list call */
    uint64_t histogram[BUCKETS]; /* list calls by latency */
    char first_error[200];       /* the text of the first error, "" when none */
};

double now_us()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

int bucket_of(double us)
{
    if (us < 1)
        return 0;
    int b = static_cast<int>(log10(us) * BUCKETS_PER_DECADE);
    return std::min(b, BUCKETS - 1);
}

double bucket_top(int b) { return pow(10.0, (b + 1) / static_cast<double>(BUCKETS_PER_DECADE)); }

struct Options {
    std::string target;
    int workstations = 1;
    double seconds = 30;
    bool clerk = true;
    std::string label;
    std::vector<std::string> count_connections; /* servers whose client connections are summed */
    std::string json;
};

/* One simulated workstation. */
class Workstation {
public:
    Workstation(unsigned station, const Options &o)
        : station_(station), clerk_(o.clerk), random_(station * 2654435761u + 17)
    {
        memset(&tally_, 0, sizeof tally_);
    }

    void run(double until)
    {
        /* clerks do not all press their first key in the same millisecond: each begins after a
         * wait of its own, as between keys */
        think();
        while (now_us() < until)
            lookup(until);
    }

    Tally &tally() { return tally_; }

private:
    void failed(int32_t status, const char *what)
    {
        ++tally_.errors;
        if (!tally_.first_error[0])
            snprintf(tally_.first_error, sizeof tally_.first_error, "%s: status %d: %s", what,
                     static_cast<int>(status), store_last_error());
    }

    void think()
    {
        if (!clerk_)
            return;
        std::uniform_int_distribution<int> ms(300, 1500);
        usleep(static_cast<useconds_t>(ms(random_)) * 1000);
    }

    /* One list call of ten entries; false when it failed. */
    bool page(bool doctors, int32_t direction, const char *anchor, int32_t order,
              unsigned char *out)
    {
        double start = now_us();
        int32_t status = doctors ? doctor_list(1, 0, direction, anchor, order, out, PAGE)
                                 : location_list(1, 0, direction, anchor, order, out, PAGE);
        double took = now_us() - start;
        ++tally_.pages;
        ++tally_.histogram[bucket_of(took)];
        tally_.page_max_us = std::max(tally_.page_max_us, took);
        if (status != 0)
            failed(status, "a list call");
        return status == 0;
    }

    bool other(int32_t status, const char *what, bool not_found_is_fine = false)
    {
        ++tally_.others;
        if (status != 0 && !(not_found_is_fine && status == 3)) {
            failed(status, what);
            return false;
        }
        return status == 0;
    }

    /* The code of the last entry of a page (entry size `size`), or "" when the page is blank. */
    static std::string last_code(const unsigned char *entries, size_t size)
    {
        for (int i = PAGE - 1; i >= 0; --i)
            if (entries[i * size] != ' ')
                return std::string(reinterpret_cast<const char *>(entries + i * size), 8);
        return "";
    }

    void lookup(double until)
    {
        const bool doctors = std::uniform_int_distribution<int>(0, 4)(random_) < 3;
        const int32_t order = std::uniform_int_distribution<int>(0, 1)(random_);
        const size_t size = doctors ? DOCTOR_ENTRY : LOCATION_SIZE;
        char key[64];
        snprintf(key, sizeof key, "%s%X",
                 doctors ? "CurrentDoctor:" : "CurrentLocation:", station_);
        std::vector<unsigned char> rows(PAGE * size);
        std::string tail;

        char remembered[100];
        int32_t got = setting_get(key, remembered);
        other(got, "reading the remembered entry", true);
        if (got == 0 && std::uniform_int_distribution<int>(0, 1)(random_) == 0) {
            unsigned char record[400];
            int32_t read =
                doctors ? doctor_read(remembered, record) : location_read(remembered, record);
            if (other(read, "reading the remembered record", true)) {
                page(doctors, 2, remembered, order, rows.data());
                tail = last_code(rows.data(), size);
                page(doctors, 3, remembered, order, rows.data());
            }
        }
        if (tail.empty()) {
            if (!page(doctors, 0, nullptr, order, rows.data()))
                return think();
            tail = last_code(rows.data(), size);
            if (!tail.empty() && page(doctors, 2, tail.c_str(), order, rows.data()))
                tail = last_code(rows.data(), size).empty() ? tail : last_code(rows.data(), size);
        }
        think();
        const int pgdns = std::uniform_int_distribution<int>(0, 10)(random_);
        for (int i = 0; i < pgdns && !tail.empty() && now_us() < until; ++i) {
            for (int call = 0; call < 2 && !tail.empty(); ++call) {
                if (!page(doctors, 2, tail.c_str(), order, rows.data()))
                    return think();
                std::string next = last_code(rows.data(), size);
                if (next.empty())
                    tail.clear();
                else
                    tail = next;
            }
            think();
        }
        if (!tail.empty()) {
            char value[100] = {0};
            memcpy(value, tail.data(), 8);
            other(setting_put(key, value), "remembering the chosen entry");
        }
        if (++lookups_ % 20 == 0)
            create_location();
        think();
    }

    void create_location()
    {
        unsigned char record[LOCATION_SIZE];
        memset(record, ' ', sizeof record);
        char code[16];
        const char name[] = "Load Test Clinic";
        int32_t status = 4;
        /* a code this station made in an earlier run is passed over, for the next ones: the runs
         * of one store (direct, then pooled, ...) each create their locations */
        for (int tries = 0; status == 4 && tries < 16; ++tries) {
            /* W, then the station and a running number in hexadecimal: a code of this
             * workstation's own */
            snprintf(code, sizeof code, "W%03X%04X", station_ & 0xFFF, (created_++) & 0xFFFF);
            memcpy(record, code, 8);
            record[8] = 1;
            record[9] = 0;
            memcpy(record + 10, name, sizeof name - 1);
            status = location_write("        ", record);
        }
        if (status == 4)
            return;
        if (other(status, "storing a location")) {
            ++tally_.created;
            char key[64], value[100] = {0};
            snprintf(key, sizeof key, "CurrentLocation:%X", station_);
            memcpy(value, code, 8);
            other(setting_put(key, value), "remembering the new location");
        }
    }

    unsigned station_;
    bool clerk_;
    std::mt19937 random_;
    Tally tally_;
    unsigned lookups_ = 0;
    /* the running number of its next code: from a place of each run's own (its process's), so
     * that the runs on one store seldom meet each other's codes */
    unsigned created_ = static_cast<unsigned>(getpid()) * 0x1F1u;
};

bool write_all(int fd, const void *data, size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool read_all(int fd, void *data, size_t size)
{
    char *p = static_cast<char *>(data);
    while (size) {
        ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

/* The child's life: connect, say so, wait for the start, run, send the tally. */
[[noreturn]] void workstation_main(unsigned station, const Options &o, int ready_fd, int go_fd,
                                   int result_fd)
{
    Tally failed_open;
    memset(&failed_open, 0, sizeof failed_open);
    char ok = store_open(o.target.c_str()) == 0 ? 1 : 0;
    if (!ok) {
        failed_open.errors = 1;
        snprintf(failed_open.first_error, sizeof failed_open.first_error, "opening the store: %s",
                 store_last_error());
    }
    write_all(ready_fd, &ok, 1);
    double start_and_until[2];
    if (!read_all(go_fd, start_and_until, sizeof start_and_until))
        _exit(1);
    if (!ok) {
        write_all(result_fd, &failed_open, sizeof failed_open);
        _exit(0);
    }
    Workstation w(station, o);
    w.run(start_and_until[1]);
    store_close();
    write_all(result_fd, &w.tally(), sizeof(Tally));
    _exit(0);
}

/* Client connections of the server now, and how many of them are "idle in transaction" (a
 * transaction open between a client's round trips, which holds a pooler's server connection),
 * asked of psql (run without a shell); -1 when it cannot be asked. */
long server_connections(const std::string &server, long *idle_in_transaction)
{
    *idle_in_transaction = -1;
    int out[2];
    if (pipe(out) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const char *query = "SELECT count(*), count(*) FILTER (WHERE state = 'idle in "
                            "transaction') FROM pg_stat_activity WHERE backend_type = 'client "
                            "backend' AND pid <> pg_backend_pid()";
        execlp("psql", "psql", "-X", "-Atq", "-d", server.c_str(), "-c", query,
               static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char text[32] = {0};
    long n = -1;
    if (pid > 0 && read_all(out[0], text, 1)) {
        ssize_t more = read(out[0], text + 1, sizeof text - 2);
        (void)more;
        char *end = nullptr;
        n = strtol(text, &end, 10);
        *idle_in_transaction = *end == '|' ? strtol(end + 1, nullptr, 10) : -1;
    }
    close(out[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return n;
}

int usage(const char *problem)
{
    fprintf(stderr,
            "store_load: %s\nusage: store_load --target STORE --workstations N [--seconds S] "
            "[--pace clerk|flat] [--label TEXT] [--count-connections SERVER] [--json FILE]\n",
            problem);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char * { return i + 1 < argc ? argv[++i] : nullptr; };
        const char *v = nullptr;
        if (a == "--target" && (v = value()))
            o.target = v;
        else if (a == "--workstations" && (v = value()))
            o.workstations = atoi(v);
        else if (a == "--seconds" && (v = value()))
            o.seconds = atof(v);
        else if (a == "--pace" && (v = value()))
            o.clerk = strcmp(v, "flat") != 0;
        else if (a == "--label" && (v = value()))
            o.label = v;
        else if (a == "--count-connections" && (v = value()))
            o.count_connections.push_back(v);
        else if (a == "--json" && (v = value()))
            o.json = v;
        else
            return usage(("unknown or incomplete option " + a).c_str());
    }
    if (o.target.empty() || o.workstations < 1 || o.workstations > 5000 || o.seconds <= 0)
        return usage("--target and --workstations (1 to 5000) are needed");

    int ready[2], go[2], result[2];
    if (pipe(ready) || pipe(go) || pipe(result)) {
        perror("store_load: pipe");
        return 1;
    }
    std::vector<pid_t> children;
    for (int i = 0; i < o.workstations; ++i) {
        pid_t pid = fork();
        if (pid < 0) {
            perror("store_load: fork");
            for (pid_t c : children)
                kill(c, SIGKILL);
            return 1;
        }
        if (pid == 0) {
            close(ready[0]);
            close(go[1]);
            close(result[0]);
            workstation_main(static_cast<unsigned>(0x1000 + i), o, ready[1], go[0], result[1]);
        }
        children.push_back(pid);
    }
    close(ready[1]);
    close(go[0]);
    close(result[1]);
    int opened = 0;
    for (int i = 0; i < o.workstations; ++i) {
        char ok = 0;
        if (!read_all(ready[0], &ok, 1))
            break;
        opened += ok;
    }
    const double start = now_us() + 100000, until = start + o.seconds * 1e6;
    const double times[2] = {start, until};
    for (int i = 0; i < o.workstations; ++i)
        write_all(go[1], times, sizeof times);
    close(go[1]);

    long most_connections = -1, most_idle = -1, samples = 0;
    double idle_sum = 0;
    if (!o.count_connections.empty())
        while (now_us() < until) {
            long sum = 0, idle = 0;
            for (const std::string &server : o.count_connections) {
                long in_transaction = -1;
                long n = server_connections(server, &in_transaction);
                sum = n < 0 || sum < 0 ? -1 : sum + n;
                idle = in_transaction < 0 || idle < 0 ? -1 : idle + in_transaction;
            }
            most_connections = std::max(most_connections, sum);
            if (idle >= 0) {
                most_idle = std::max(most_idle, idle);
                idle_sum += static_cast<double>(idle);
                ++samples;
            }
            usleep(250000);
        }
    const double mean_idle = samples ? idle_sum / static_cast<double>(samples) : -1;

    Tally all;
    memset(&all, 0, sizeof all);
    std::string first_error;
    int reported = 0;
    for (int i = 0; i < o.workstations; ++i) {
        Tally t;
        if (!read_all(result[0], &t, sizeof t))
            break;
        ++reported;
        all.pages += t.pages;
        all.others += t.others;
        all.errors += t.errors;
        all.created += t.created;
        all.page_max_us = std::max(all.page_max_us, t.page_max_us);
        for (int b = 0; b < BUCKETS; ++b)
            all.histogram[b] += t.histogram[b];
        if (first_error.empty() && t.first_error[0])
            first_error = t.first_error;
    }
    for (pid_t c : children)
        waitpid(c, nullptr, 0);
    all.errors += static_cast<uint64_t>(o.workstations - reported);

    auto percentile = [&](double p) {
        uint64_t want = static_cast<uint64_t>(ceil(p * all.pages)), seen = 0;
        for (int b = 0; b < BUCKETS; ++b)
            if ((seen += all.histogram[b]) >= want && want)
                return std::min(bucket_top(b), all.page_max_us);
        return 0.0;
    };
    const double p50 = percentile(0.50), p99 = percentile(0.99);
    const double rate = all.pages / o.seconds;
    printf("%s: %d workstations (%d connected), %s pace, %.0f s: %.0f pages/s, page p50 %.0f us, "
           "p99 %.0f us, max %.0f us; %llu other calls, %llu locations created; server "
           "connections %ld, idle in transaction at most %ld (%.1f on average); errors "
           "%llu%s%s\n",
           o.label.empty() ? o.target.c_str() : o.label.c_str(), o.workstations, opened,
           o.clerk ? "clerk" : "flat", o.seconds, rate, p50, p99, all.page_max_us,
           static_cast<unsigned long long>(all.others),
           static_cast<unsigned long long>(all.created), most_connections, most_idle, mean_idle,
           static_cast<unsigned long long>(all.errors), first_error.empty() ? "" : " (first: ",
           first_error.empty() ? "" : (first_error + ")").c_str());
    if (!o.json.empty()) {
        FILE *f = fopen(o.json.c_str(), "a");
        if (!f) {
            perror(("store_load: " + o.json).c_str());
            return 1;
        }
        fprintf(f,
                "{\"label\": \"%s\", \"workstations\": %d, \"pace\": \"%s\", \"seconds\": %.1f, "
                "\"pages\": %llu, \"pages_per_second\": %.1f, \"p50_us\": %.1f, \"p99_us\": %.1f, "
                "\"max_us\": %.1f, \"other_calls\": %llu, \"created\": %llu, "
                "\"server_connections\": %ld, \"idle_in_transaction\": %ld, "
                "\"idle_in_transaction_mean\": %.2f, \"errors\": %llu}\n",
                o.label.c_str(), o.workstations, o.clerk ? "clerk" : "flat", o.seconds,
                static_cast<unsigned long long>(all.pages), rate, p50, p99, all.page_max_us,
                static_cast<unsigned long long>(all.others),
                static_cast<unsigned long long>(all.created), most_connections, most_idle,
                mean_idle, static_cast<unsigned long long>(all.errors));
        fclose(f);
    }
    return all.errors == 0 ? 0 : 1;
}
