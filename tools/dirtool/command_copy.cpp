/* dirtool copy FROM TO [--replace]: a whole store, its records of the three kinds byte for byte
 * and every setting, into a new or empty store, all or nothing.
 *
 * Two processes, since the store is one per process: a child opens FROM only to look at it
 * (admin.h store_target_open_to_look) and writes it into a pipe as frames (copy_stream.h), record
 * by record in key order, then the settings; this process holds TO and stores the frames as they
 * come, a batch at a time. The pipe holds the reader back while the writer is behind, so memory
 * stays bounded whatever the size of the store: a frame and a batch here, one row there (FROM's
 * walk is a cursor: SQLite's statement, PostgreSQL's single-row mode).
 *
 * TO, all or nothing:
 *   - a SQLite file that is not there: store_target_create builds the store beside its name,
 *     with the bulk load's shortcuts, and links it into place only when complete (a failed or
 *     interrupted copy leaves no file; one killed outright leaves a temporary file that the next
 *     creation of that name removes);
 *   - any other (a database on a server, an existing file): opened, and filled in one
 *     transaction that first finds it empty (or, with --replace, empties it: store_clear); a
 *     store that holds records or settings is refused without --replace. A failed or interrupted
 *     copy rolls back; a connection lost while the COMMIT was under way leaves it unknown, and
 *     the message says so.
 * SIGINT, SIGTERM and SIGHUP stop the copy at its next frame or batch (the store's calls are
 * bounded): the copy says so, and then ends as the signal ends a process. The child ends with
 * this process (PR_SET_PDEATHSIG), or when the pipe is closed.
 *
 * What is not copied, and said at the end: stored rows that no store takes (a record of the
 * wrong size, or with a blank key: rows the lists never showed), rows that an upgrade set aside, settings that hold a NUL byte; the departed codes' sort names,
 * which only keep old anchors in place, start afresh in TO. */
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "platform/store/store.h"
#include "tools/dirtool/commands.h"
#include "tools/dirtool/copy_stream.h"
#include "tools/dirtool/formats.h"
#include "tools/dirtool/progress.h"
#include "tools/dirtool/station_keys.h"
#include "tools/dirtool/usage.h"

namespace {

const StoreKind KINDS[] = {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS};
const char *const KIND_NAMES[] = {"areas", "doctors", "locations"};

constexpr size_t BATCH = 4096; /* records handed to the store at once */

/* The signal that stopped the copy, or 0. */
volatile sig_atomic_t stopped_by = 0;

void on_stop(int signal_number) { stopped_by = signal_number; }

const int STOPPING[] = {SIGINT, SIGTERM, SIGHUP};

/* The copy's handler of the stopping signals for its length (where they are not ignored): no
 * SA_RESTART, so that a wait for the pipe ends at once. */
class StopSignals {
public:
    StopSignals()
    {
        struct sigaction ours;
        memset(&ours, 0, sizeof ours);
        ours.sa_handler = on_stop;
        sigemptyset(&ours.sa_mask);
        for (int i = 0; i < 3; ++i)
            installed_[i] = sigaction(STOPPING[i], nullptr, &saved_[i]) == 0 &&
                            saved_[i].sa_handler != SIG_IGN &&
                            sigaction(STOPPING[i], &ours, nullptr) == 0;
    }
    ~StopSignals()
    {
        for (int i = 0; i < 3; ++i)
            if (installed_[i])
                sigaction(STOPPING[i], &saved_[i], nullptr);
    }
    /* In the reading process: the default action of the signals this one catches. */
    void to_default()
    {
        for (int i = 0; i < 3; ++i)
            if (installed_[i])
                signal(STOPPING[i], SIG_DFL);
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

private:
    struct sigaction saved_[3];
    bool installed_[3];
};

struct CopyArgs {
    std::string from, to;
    bool replace = false;
};

int parse_copy(const DirtoolCommand &command, const std::vector<std::string> &args,
               CopyArgs *parsed)
{
    std::vector<std::string> stores;
    for (const std::string &a : args) {
        if (a == "--replace")
            parsed->replace = true;
        else if (a.size() > 1 && a[0] == '-')
            return usage_error(
                "unknown option " + usage_quoted(a) + " for copy: it takes --replace", &command);
        else
            stores.push_back(a);
    }
    if (stores.size() < 2)
        return usage_error(std::string("copy needs ") + (stores.empty() ? "FROM and TO" : "TO") +
                               ": the store to copy, then the new or empty store to copy it into",
                           &command);
    if (stores.size() > 2)
        return usage_error("unexpected argument " + usage_quoted(stores[2]) +
                               ": copy takes one FROM and one TO",
                           &command);
    parsed->from = stores[0];
    parsed->to = stores[1];
    return 0;
}

/* ---- The child: FROM into the pipe. ---- */

struct Reading {
    FrameWriter *out;
    StoreKind kind;
    const Column *key;      /* the kind's key field */
    long long left_out = 0; /* records of the kind that no store takes */
    long long settings_left = 0;
};

/* Whether a record's key field has no content (blanks up to its end or a NUL): no store takes
 * such a record, and the lists never showed it. */
bool blank_key(const Column &key, const unsigned char *record)
{
    for (size_t i = 0; i < key.width && record[key.offset + i] != 0; ++i)
        if (record[key.offset + i] != ' ')
            return false;
    return true;
}

int32_t send_record(const unsigned char *record, size_t size, void *context)
{
    Reading &r = *static_cast<Reading *>(context);
    if (size != store_record_size(r.kind) || blank_key(*r.key, record)) {
        ++r.left_out;
        return 0;
    }
    const std::string kind(1, static_cast<char>(r.kind));
    return r.out->put(FRAME_RECORD, kind, std::string(reinterpret_cast<const char *>(record), size))
               ? 0
               : -1;
}

int32_t count_setting(const std::string &, const std::string &, void *context)
{
    ++*static_cast<long long *>(context);
    return 0;
}

int32_t send_setting(const std::string &key, const std::string &value, void *context)
{
    Reading &r = *static_cast<Reading *>(context);
    if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos ||
        key.size() + value.size() + 4 > FRAME_MOST) {
        ++r.settings_left;
        return 0;
    }
    std::string head;
    frame_put_u32(&head, static_cast<uint32_t>(key.size()));
    return r.out->put(FRAME_SETTING, head + key, value) ? 0 : -1;
}

/* Reads FROM whole into the pipe; the child's exit status. A failure is told in an 'E' frame,
 * unless the pipe is gone (the copy stopped). */
int read_source(const StoreTarget &from, int fd)
{
    FrameWriter out(fd);
    auto fail = [&](int32_t status) {
        out.put(FRAME_ERROR, command_store_reason(status));
        out.flush();
        store_close();
        return 1;
    };
    int32_t status = store_target_open_to_look(from);
    if (status != STORE_OK)
        return fail(status);
    std::string counts;
    for (StoreKind kind : KINDS) {
        long long n = 0;
        if ((status = store_record_count(kind, &n)) != STORE_OK)
            return fail(status);
        frame_put_i64(&counts, n);
    }
    long long settings = 0;
    if ((status = store_setting_each(count_setting, &settings)) != STORE_OK)
        return fail(status);
    frame_put_i64(&counts, settings);
    out.put(FRAME_COUNTS, counts);

    Reading r = {&out, STORE_AREAS, nullptr};
    for (int i = 0; i < 3; ++i) {
        const Format &format = *format_named(KIND_NAMES[i]);
        r.kind = KINDS[i];
        r.key = &format.columns[format_key_index(format)];
        r.left_out = 0;
        status = store_record_each(KINDS[i], send_record, &r);
        if (status == -1) /* the pipe is gone */
            return 1;
        if (status != STORE_OK)
            return fail(status);
        if (r.left_out)
            out.put(FRAME_NOTE, std::to_string(r.left_out) + " stored " +
                                    (r.left_out == 1 ? "row" : "rows") + " of " + KIND_NAMES[i] +
                                    " that no store takes (the wrong size, or a blank key) left "
                                    "out (`dirtool FROM check` lists them)");
        long long aside = 0;
        std::string where;
        if ((status = store_set_aside(KINDS[i], &aside, &where)) != STORE_OK)
            return fail(status);
        if (aside)
            out.put(FRAME_NOTE,
                    std::to_string(aside) + " " + (aside == 1 ? "row" : "rows") + " of " +
                        KIND_NAMES[i] + " that FROM's upgrade set aside not copied; " +
                        (aside == 1 ? "it is" : "they are") + " in " + where + " of FROM");
    }
    status = store_setting_each(send_setting, &r);
    if (status == -1)
        return 1;
    if (status != STORE_OK)
        return fail(status);
    if (r.settings_left)
        out.put(FRAME_NOTE, std::to_string(r.settings_left) +
                                (r.settings_left == 1 ? " setting" : " settings") +
                                " that no store takes (a NUL byte in it) left out");
    out.put(FRAME_END, "");
    const bool sent = out.flush();
    store_close();
    return sent ? 0 : 1;
}

/* ---- This process: the frames into TO. ---- */

enum class Cause {
    none,
    refused,     /* TO holds a store, and --replace was not given */
    source,      /* FROM could not be read */
    target,      /* TO refused or failed */
    interrupted, /* a signal stopped it */
    unknown,     /* the commit was under way when TO was lost */
};

struct Copy {
    const CopyArgs *args;
    const StoreTarget *from, *to;
    FrameReader *reader;
    pid_t child;
    long long expected[4] = {0, 0, 0, 0}; /* the counts frame: kinds, then settings */
    long long copied[3] = {0, 0, 0};
    long long settings = 0;
    std::set<uint32_t> stations; /* that have settings in TO */
    std::vector<std::string> notes;
    std::vector<unsigned char> batch;
    StoreKind batch_kind = STORE_AREAS;
    size_t batch_count = 0;
    bool terminal;
    ProgressMeter meter;
    bool filled = false;      /* the fill ran */
    bool reaped = false;      /* the reading process has been waited for */
    std::string ended;        /* how it ended */
    int child_stopped_by = 0; /* the stopping signal that ended it, or 0 */
    Cause cause = Cause::none;
    std::string message;

    /* How the reading process ended, as a message says it; waits for it once (killed first
     * when it still runs and kill_it is set). */
    std::string reap(bool kill_it)
    {
        if (!reaped) {
            if (kill_it)
                kill(child, SIGTERM);
            int raw = 0;
            while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
            }
            reaped = true;
            ended = WIFSIGNALED(raw) ? std::string("ended by ") + strsignal(WTERMSIG(raw))
                                     : "ended with exit status " + std::to_string(WEXITSTATUS(raw));
            for (int s : STOPPING)
                if (WIFSIGNALED(raw) && WTERMSIG(raw) == s)
                    child_stopped_by = s;
        }
        return ended;
    }

    /* The reading process ended before the end: the failure it is. Ctrl-C reaches both
     * processes of the job, and the reader may be gone before this one's handler has run:
     * ended by a stopping signal, it is the copy that was interrupted. */
    int32_t reader_ended()
    {
        const std::string how = reap(false);
        if (child_stopped_by)
            return fail(Cause::interrupted, "");
        return fail(Cause::source,
                    "reading " + from->shown + ": the reading process " + how + " before the end");
    }

    /* The signal that interrupted the copy: this process's, else the reading process's. */
    int stopping_signal() const { return stopped_by ? stopped_by : child_stopped_by; }

    Copy(const CopyArgs &a, const StoreTarget &f, const StoreTarget &t, FrameReader &r, pid_t c)
        : args(&a), from(&f), to(&t), reader(&r), child(c), terminal(isatty(STDERR_FILENO) == 1),
          meter(stderr, "rows")
    {
    }

    int32_t fail(Cause why, const std::string &text, int32_t status = STORE_DATABASE)
    {
        if (cause == Cause::none) {
            cause = why;
            message = text;
        }
        return status == STORE_OK ? STORE_DATABASE : status;
    }
};

long long done_rows(const Copy &c) { return c.copied[0] + c.copied[1] + c.copied[2] + c.settings; }

/* Hands the batch to the store. */
int32_t flush_batch(Copy &c)
{
    if (c.batch_count == 0)
        return STORE_OK;
    int32_t status = store_records_add(c.batch_kind, c.batch.data(), c.batch_count);
    if (status != STORE_OK)
        return c.fail(Cause::target,
                      "writing " + c.to->shown + ": " + KIND_NAMES[c.batch_kind] + ": " +
                          command_store_reason(status) +
                          (status == STORE_EXISTS
                               ? " (FROM holds two rows whose records have one key: `dirtool "
                                 "FROM check` lists the rows whose key is not their record's)"
                               : ""),
                      status);
    c.copied[c.batch_kind] += static_cast<long long>(c.batch_count);
    c.batch_count = 0;
    if (c.terminal)
        c.meter.update(
            static_cast<long>(done_rows(c)),
            static_cast<long>(c.expected[0] + c.expected[1] + c.expected[2] + c.expected[3]));
    return STORE_OK;
}

/* One record frame into the batch. */
int32_t take_record(Copy &c, const std::string &payload)
{
    const unsigned char kind = payload.empty() ? 0xFF : static_cast<unsigned char>(payload[0]);
    if (kind > STORE_LOCATIONS ||
        payload.size() - 1 != store_record_size(static_cast<StoreKind>(kind)))
        return c.fail(Cause::source, "reading " + c.from->shown + ": a record frame of no kind");
    if (c.batch_count > 0 && (kind != c.batch_kind || c.batch_count == BATCH)) {
        int32_t status = flush_batch(c);
        if (status != STORE_OK)
            return status;
    }
    c.batch_kind = static_cast<StoreKind>(kind);
    const size_t size = payload.size() - 1;
    if (c.batch.size() < BATCH * size)
        c.batch.resize(BATCH * size);
    memcpy(c.batch.data() + c.batch_count * size, payload.data() + 1, size);
    ++c.batch_count;
    return STORE_OK;
}

int32_t take_setting(Copy &c, const std::string &payload)
{
    const size_t key_size = payload.size() >= 4 ? frame_u32(payload, 0) : 0;
    if (payload.size() < 4 || key_size > payload.size() - 4)
        return c.fail(Cause::source, "reading " + c.from->shown + ": a setting frame cut short");
    const std::string key = payload.substr(4, key_size), value = payload.substr(4 + key_size);
    int32_t status = store_setting_set(key, value);
    if (status != STORE_OK)
        return c.fail(Cause::target,
                      "writing " + c.to->shown + ": settings: " + command_store_reason(status),
                      status);
    ++c.settings;
    const SettingKey k = station_key_read(key);
    if (k.what == SettingClass::remembered)
        c.stations.insert(k.station);
    return STORE_OK;
}

/* The frames after the counts, into the open store (TO), in a transaction of its own (a
 * savepoint inside the caller's): the store's fill (admin.h StoreFill). */
int32_t copy_fill(void *context)
{
    Copy &c = *static_cast<Copy *>(context);
    c.filled = true;
    StoreTransaction transaction;
    int32_t status = transaction.begin();
    if (status != STORE_OK)
        return c.fail(Cause::target, "writing " + c.to->shown + ": " + command_store_reason(status),
                      status);
    for (;;) {
        if (stopped_by)
            return c.fail(Cause::interrupted, "");
        FrameReader::Result got = c.reader->next();
        if (got == FrameReader::interrupted)
            return c.fail(Cause::interrupted, "");
        if (got == FrameReader::ended)
            return c.reader_ended();
        if (got == FrameReader::failed)
            return c.fail(Cause::source, "reading " + c.from->shown + ": " + c.reader->why());
        const std::string &payload = c.reader->payload();
        switch (c.reader->type()) {
        case FRAME_RECORD: status = take_record(c, payload); break;
        case FRAME_SETTING:
            status = flush_batch(c);
            if (status == STORE_OK)
                status = take_setting(c, payload);
            break;
        case FRAME_NOTE: c.notes.push_back(payload); break;
        case FRAME_ERROR: return c.fail(Cause::source, "reading " + c.from->shown + ": " + payload);
        case FRAME_END:
            status = flush_batch(c);
            if (status == STORE_OK && stopped_by)
                return c.fail(Cause::interrupted, "");
            if (status == STORE_OK)
                status = transaction.commit();
            if (status != STORE_OK)
                return c.fail(Cause::target,
                              "writing " + c.to->shown + ": " + command_store_reason(status),
                              status);
            if (c.terminal)
                c.meter.finish();
            return STORE_OK;
        default:
            return c.fail(Cause::source, "reading " + c.from->shown + ": a frame out of place");
        }
        if (status != STORE_OK)
            return status;
    }
}

/* Before the store builds its indexes: said only after a copy long enough to show progress. */
void report_indexing(void *context)
{
    Copy &c = *static_cast<Copy *>(context);
    if (c.terminal && c.meter.showed()) {
        c.meter.update(static_cast<long>(done_rows(c)), static_cast<long>(done_rows(c)));
        fprintf(stderr, "dirtool: building the indexes\n");
    }
}

/* What TO holds, for the check that it is empty: "3 areas and 2 settings", or "". */
int32_t what_it_holds(std::string *held)
{
    held->clear();
    std::vector<std::string> parts;
    for (int i = 0; i < 3; ++i) {
        long long n = 0;
        int32_t status = store_record_count(KINDS[i], &n);
        if (status != STORE_OK)
            return status;
        static const char *const ONE[] = {"area", "doctor", "location"};
        if (n)
            parts.push_back(progress_grouped(static_cast<long>(n)) + " " +
                            (n == 1 ? ONE[i] : KIND_NAMES[i]));
    }
    long long settings = 0;
    int32_t status = store_setting_each(count_setting, &settings);
    if (status != STORE_OK)
        return status;
    if (settings)
        parts.push_back(progress_grouped(static_cast<long>(settings)) +
                        (settings == 1 ? " setting" : " settings"));
    for (size_t i = 0; i < parts.size(); ++i)
        *held += (i == 0 ? "" : i + 1 < parts.size() ? ", " : " and ") + parts[i];
    return STORE_OK;
}

/* TO opened and filled in one transaction: found empty, or emptied with --replace. */
void copy_in_place(Copy &c)
{
    const std::string writing = "writing " + c.to->shown + ": ";
    /* A TO that holds a store is refused before it is opened for writing, which would upgrade
     * an earlier one: a look first (a TO without a store has nothing to refuse). */
    std::string held;
    int32_t status = STORE_OK;
    if (!c.args->replace && store_target_open_to_look(*c.to) == STORE_OK) {
        status = what_it_holds(&held);
        store_close();
        if (status != STORE_OK) {
            c.fail(Cause::target, writing + command_store_reason(status));
            return;
        }
        if (!held.empty()) {
            c.fail(Cause::refused, c.to->shown + " holds " + held +
                                       ": copy goes only into a new or empty store (--replace "
                                       "replaces it whole)");
            return;
        }
    }
    status = store_target_open(*c.to, true);
    if (status != STORE_OK) {
        c.fail(Cause::target, writing + command_store_reason(status));
        return;
    }
    store_use_large_cache();
    {
        StoreTransaction transaction;
        status = transaction.begin();
        if (status == STORE_OK) /* again, inside the transaction: another writer may have come */
            status = what_it_holds(&held);
        if (status != STORE_OK) {
            c.fail(Cause::target, writing + command_store_reason(status));
        } else if (!held.empty() && !c.args->replace) {
            c.fail(Cause::refused, c.to->shown + " holds " + held +
                                       ": copy goes only into a new or empty store (--replace "
                                       "replaces it whole)");
        } else if (!held.empty() && (status = store_clear()) != STORE_OK) {
            c.fail(Cause::target, writing + command_store_reason(status));
        } else if (copy_fill(&c) == STORE_OK) {
            if (stopped_by) {
                c.fail(Cause::interrupted, "");
            } else if ((status = transaction.commit()) != STORE_OK) {
                c.fail(status == STORE_UNAVAILABLE ? Cause::unknown : Cause::target,
                       writing + command_store_reason(status));
            }
        }
    }
    store_close();
}

/* The end of a copy, as a person is told it. */
int report_end(const Copy &c, bool made_new)
{
    const std::string to = c.to->shown;
    const std::string left = made_new ? "no store was made at " + to : to + " is as it was";
    switch (c.cause) {
    case Cause::none: break;
    case Cause::refused: return command_failed(c.message + "; nothing copied");
    case Cause::source:
    case Cause::target: return command_failed(c.message + "; nothing copied, and " + left);
    case Cause::unknown:
        return command_failed(c.message +
                              "; the connection was lost while the copy was committed, so "
                              "whether " +
                              to +
                              " holds it cannot be told: `dirtool TO info` says what it holds");
    case Cause::interrupted: {
        const int sig = c.stopping_signal();
        command_failed(std::string("interrupted (") +
                       (sig == SIGINT    ? "SIGINT"
                        : sig == SIGTERM ? "SIGTERM"
                                         : "SIGHUP") +
                       "): nothing copied, and " + left);
        signal(sig, SIG_DFL); /* the process ends as the signal ends it */
        raise(sig);
        return DIRTOOL_FAILED;
    }
    }
    for (const std::string &note : c.notes)
        fprintf(stderr, "dirtool: %s\n", note.c_str());
    std::string kinds;
    for (int i = 0; i < 3; ++i)
        kinds += progress_grouped(static_cast<long>(c.copied[i])) + " " + KIND_NAMES[i] +
                 (i < 2 ? ", " : "");
    std::string settings = "no settings";
    if (c.settings)
        settings = progress_grouped(static_cast<long>(c.settings)) +
                   (c.settings == 1 ? " setting" : " settings");
    if (!c.stations.empty())
        settings += " (the remembered entries of " +
                    progress_grouped(static_cast<long>(c.stations.size())) +
                    (c.stations.size() == 1 ? " workstation" : " workstations") + " among them)";
    fprintf(stderr, "dirtool: copied %s and %s from %s to %s\n", kinds.c_str(), settings.c_str(),
            c.from->shown.c_str(), to.c_str());
    return DIRTOOL_DONE;
}

/* The same store on both sides: one text, or one file. */
bool same_store(const StoreTarget &a, const StoreTarget &b)
{
    if (a.text == b.text)
        return true;
    struct stat x, y;
    return !a.file.empty() && !b.file.empty() && stat(a.file.c_str(), &x) == 0 &&
           stat(b.file.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

int copy_stores(const CopyArgs &args, const StoreTarget &from, const StoreTarget &to)
{
    int pipe_fds[2];
    fflush(nullptr);
    if (pipe(pipe_fds) != 0)
        return command_failed(std::string("cannot make a pipe: ") + strerror(errno));
    const pid_t parent = getpid();
    StopSignals signals; /* before the fork: a signal in between is not lost */
    const pid_t child = fork();
    if (child < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        return command_failed(std::string("cannot start the process that reads FROM: ") +
                              strerror(errno));
    }
    if (child == 0) {
        close(pipe_fds[0]);
        signals.to_default();             /* the reader ends as a signal ends a process */
        prctl(PR_SET_PDEATHSIG, SIGKILL); /* it never outlives the copy */
        int status = 1;
        if (getppid() == parent) { /* else the copy ended before the death signal was set */
            try {
                status = read_source(from, pipe_fds[1]);
            } catch (const std::bad_alloc &) {
                status = 1;
            }
        }
        _exit(status);
    }
    close(pipe_fds[1]);
    FrameReader reader(pipe_fds[0], &stopped_by);
    Copy c(args, from, to, reader, child);
    bool made_new = false;
    FrameReader::Result got = reader.next();
    if (got == FrameReader::interrupted || stopped_by)
        c.fail(Cause::interrupted, "");
    else if (got == FrameReader::frame && reader.type() == FRAME_ERROR)
        c.fail(Cause::source, "reading " + from.shown + ": " + reader.payload());
    else if (got == FrameReader::ended)
        c.reader_ended();
    else if (got != FrameReader::frame || reader.type() != FRAME_COUNTS ||
             reader.payload().size() != 32)
        c.fail(Cause::source,
               "reading " + from.shown + ": " +
                   (got == FrameReader::failed ? reader.why() : "a stream that is not a copy's"));
    for (int i = 0; c.cause == Cause::none && i < 4; ++i)
        c.expected[i] = frame_i64(reader.payload(), 8 * static_cast<size_t>(i));

    struct stat info;
    if (c.cause == Cause::none && !to.file.empty() && stat(to.file.c_str(), &info) != 0 &&
        errno == ENOENT) {
        made_new = true;
        StoreFill fill = {copy_fill, report_indexing, &c};
        int32_t status = store_target_create(to, &fill, false);
        if (status != STORE_OK)
            c.fail(Cause::target, "writing " + to.shown + ": " + command_store_reason(status));
        else if (*store_last_error())
            c.notes.push_back(store_last_error()); /* in place, with a warning */
    } else if (c.cause == Cause::none) {
        copy_in_place(c);
    }
    close(pipe_fds[0]);
    c.reap(c.cause != Cause::none);
    if (c.terminal)
        c.meter.finish();
    return report_end(c, made_new);
}

} // namespace

int command_copy(const CommandLine &line)
{
    CopyArgs args;
    if (int bad = parse_copy(*line.command, line.rest, &args))
        return bad;
    StoreTarget from, to;
    int32_t status = store_target_classify(args.from.c_str(), &from);
    if (status == STORE_OK)
        status = store_target_classify(args.to.c_str(), &to);
    if (status != STORE_OK)
        return command_failed(command_store_reason(status));
    if (same_store(from, to))
        return usage_error("FROM and TO are the same store (" + to.shown +
                               "): copy makes a second store",
                           line.command);
    if (to.file.empty() && !to.server)
        return usage_error("TO must be a store that lasts, a file or a database: " + to.shown +
                               " keeps nothing after dirtool ends",
                           line.command);
    return copy_stores(args, from, to);
}
