/* Making a new store (admin.h store_create) and asking for a bulk run's cache.
 *
 * A backend whose stores are files (StoreBackendEntry::file) gets its new store built beside the
 * name: in a file of a unique name (NAME.new-XXXXXX) that no other process knows of, so the fill
 * may take the backend's shortcuts (StoreBulkOps), which an existing store's records could not
 * survive. The states of such a build:
 *   idle      nothing made
 *   building  the temporary file is made, locked (flock) for as long as this process builds in
 *             it, and open as the store (begin done); the fill runs
 *   placed    the store is closed, synced and has its name; the temporary name is gone
 * Leaving building any other way (a failed step) closes the store and removes the temporary file
 * and the files its backend keeps beside it (StoreBackendEntry::beside). So does SIGINT, SIGTERM
 * or SIGHUP while building: a handler that store_create installs for the build (and only where
 * the signal is not ignored) removes them, puts back the caller's handlers and raises the signal
 * again, so the process ends as it would have (or the caller's handler runs, and the build then
 * fails). A process killed outright (SIGKILL, a crash) leaves its temporary files; the next
 * store_create of that name removes every NAME.new-XXXXXX file (and what the backend kept beside
 * it) that is this user's and that no live process holds locked. No other file is ever removed.
 * A new store's file gets the permissions its backend's engine gives a file it makes
 * (StoreBackendEntry::new_file_mode), not mkstemp's owner-only ones.
 *
 * Any other backend's store (a database on a server, or a target that names no file) is filled
 * in place, in one transaction, while it holds no record.
 *
 * A caller that goes on to use the new store asks store_target_create to leave it open: the
 * store filled in place keeps its connection (":memory:" keeps its records only so), and a file
 * built beside its name is opened once, at the name. store_target_open_or_create does the same
 * for a caller that uses whatever store is there: a store in place is opened once, looked into
 * and filled (or not) on that one connection. */
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/layer.h"

namespace {

/* fsync of a file or directory; false with the reason. */
bool sync_path(const std::string &path, int flags, std::string *error)
{
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        *error = "cannot sync " + path + ": " + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    close(fd);
    return true;
}

std::string directory_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

/* The suffixes of a store's files: "" for the file itself, then those of the files its backend
 * keeps beside it. */
struct StoreFiles {
    const char *suffix[1 + MAX_BESIDE];
    int count; /* in suffix */

    explicit StoreFiles(const StoreBackendEntry &entry) : suffix{""}, count(1)
    {
        for (int i = 0; i < MAX_BESIDE && entry.beside[i]; ++i)
            suffix[count++] = entry.beside[i];
    }
};

/* The signals whose arrival while a store is built removes its temporary files. */
const int INTERRUPTS[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int INTERRUPT_COUNT = 3;

/* What the signal handler needs, made ready before it can run: the temporary files' names, and
 * the caller's handlers to put back. Only one build at a time has it (the store is one per
 * process); written only while the signals are blocked, read by the handler. */
struct InterruptState {
    char files[1 + MAX_BESIDE][PATH_MAX + 16]; /* the temporary file and those beside it */
    int file_count;                            /* in files */
    volatile sig_atomic_t armed;               /* files hold the names of this build's files */
    volatile sig_atomic_t interrupted;         /* a signal came; the caller's handler returned */
    struct sigaction saved[INTERRUPT_COUNT];   /* the caller's handlers */
    bool installed[INTERRUPT_COUNT];           /* ours is installed for that signal */
    bool active;                               /* a build holds this state */
};

InterruptState interrupt_state;

/* Removes the build's temporary files, puts the caller's handlers back and raises the signal
 * again, to end the process as it would have ended (or to run the caller's handler). Only
 * async-signal-safe calls. */
void on_interrupt(int signal_number)
{
    const int saved_errno = errno;
    InterruptState &st = interrupt_state;
    if (st.armed)
        for (int i = 0; i < st.file_count; ++i)
            unlink(st.files[i]);
    st.armed = 0;
    st.interrupted = 1;
    for (int i = 0; i < INTERRUPT_COUNT; ++i)
        if (st.installed[i]) {
            sigaction(INTERRUPTS[i], &st.saved[i], nullptr);
            st.installed[i] = false;
        }
    raise(signal_number); /* delivered when this handler returns, to the caller's action */
    errno = saved_errno;
}

/* Blocks the interrupting signals for its scope, so that the handler never sees the state
 * half-written. */
class InterruptsBlocked {
public:
    InterruptsBlocked()
    {
        sigset_t block;
        sigemptyset(&block);
        for (int s : INTERRUPTS)
            sigaddset(&block, s);
        sigprocmask(SIG_BLOCK, &block, &before_);
    }
    ~InterruptsBlocked() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_;
};

/* The handler for the length of a build (see the file's comment). */
class InterruptGuard {
public:
    InterruptGuard()
    {
        InterruptsBlocked blocked;
        InterruptState &st = interrupt_state;
        if (st.active)
            return; /* a build inside a build's fill: the outer one keeps the handler */
        owner_ = st.active = true;
        st.armed = 0;
        st.interrupted = 0;
        struct sigaction ours;
        memset(&ours, 0, sizeof ours);
        ours.sa_handler = on_interrupt;
        ours.sa_flags = SA_RESTART;
        sigemptyset(&ours.sa_mask);
        for (int s : INTERRUPTS)
            sigaddset(&ours.sa_mask, s);
        for (int i = 0; i < INTERRUPT_COUNT; ++i) {
            st.installed[i] = false;
            if (sigaction(INTERRUPTS[i], nullptr, &st.saved[i]) == 0 &&
                st.saved[i].sa_handler != SIG_IGN && sigaction(INTERRUPTS[i], &ours, nullptr) == 0)
                st.installed[i] = true;
        }
    }
    ~InterruptGuard()
    {
        if (!owner_)
            return;
        InterruptsBlocked blocked;
        InterruptState &st = interrupt_state;
        st.armed = 0;
        for (int i = 0; i < INTERRUPT_COUNT; ++i)
            if (st.installed[i]) {
                sigaction(INTERRUPTS[i], &st.saved[i], nullptr);
                st.installed[i] = false;
            }
        st.active = false;
    }
    InterruptGuard(const InterruptGuard &) = delete;
    InterruptGuard &operator=(const InterruptGuard &) = delete;

    /* From now on a signal removes the files of temporary (nothing when a name is too long). */
    void arm(const std::string &temporary, const StoreFiles &files)
    {
        if (!owner_)
            return;
        for (int i = 0; i < files.count; ++i)
            if (temporary.size() + strlen(files.suffix[i]) >= sizeof interrupt_state.files[0])
                return;
        InterruptsBlocked blocked;
        for (int i = 0; i < files.count; ++i)
            snprintf(interrupt_state.files[i], sizeof interrupt_state.files[i], "%s%s",
                     temporary.c_str(), files.suffix[i]);
        interrupt_state.file_count = files.count;
        interrupt_state.armed = 1;
    }
    void disarm()
    {
        if (owner_)
            interrupt_state.armed = 0;
    }
    /* Whether a signal came during the build (and the caller's handler let it go on). */
    bool interrupted() const { return owner_ && interrupt_state.interrupted; }

private:
    bool owner_ = false; /* this guard installed the handler */
};

/* Whether name is one of the files (StoreFiles) of a temporary store of the name `base`
 * (base.new-XXXXXX); *suffix is then the size of its suffix, 0 for the temporary file itself. */
bool temporary_of(const std::string &name, const std::string &base, const StoreFiles &files,
                  size_t *suffix)
{
    const std::string prefix = base + ".new-";
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + 6)
        return false;
    for (size_t i = prefix.size(); i < prefix.size() + 6; ++i)
        if (!isalnum(static_cast<unsigned char>(name[i])))
            return false;
    const std::string rest = name.substr(prefix.size() + 6);
    for (int i = 0; i < files.count; ++i)
        if (rest == files.suffix[i]) {
            *suffix = rest.size();
            return true;
        }
    return false;
}

/* Removes the temporary stores of file that processes killed while building left: those of
 * this user that no live process holds locked, and what the backend kept beside them. */
void remove_abandoned(const std::string &file, const StoreFiles &files)
{
    const std::string directory = directory_of(file);
    const size_t slash = file.find_last_of('/');
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    DIR *d = opendir(directory.c_str());
    if (!d)
        return;
    std::vector<std::string> mains, companions;
    while (dirent *e = readdir(d)) {
        size_t suffix = 0;
        if (temporary_of(e->d_name, base, files, &suffix))
            (suffix == 0 ? mains : companions).push_back(directory + "/" + e->d_name);
    }
    closedir(d);
    auto ours = [](const struct stat &info) {
        return S_ISREG(info.st_mode) && info.st_uid == geteuid();
    };
    for (const std::string &path : mains) {
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat held, named;
        if (fd < 0)
            continue;
        /* a live build holds its file locked; the name must still be the file locked here */
        if (fstat(fd, &held) == 0 && ours(held) && flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            lstat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
            named.st_dev == held.st_dev)
            for (int i = files.count - 1; i >= 0; --i)
                unlink((path + files.suffix[i]).c_str()); /* the file itself last */
        close(fd);
    }
    for (const std::string &path : companions) {
        size_t suffix = 0;
        struct stat info;
        temporary_of(path.substr(path.find_last_of('/') + 1), base, files, &suffix);
        const std::string of = path.substr(0, path.size() - suffix); /* its store's file */
        if (access(of.c_str(), F_OK) != 0 && errno == ENOENT && lstat(path.c_str(), &info) == 0 &&
            ours(info))
            unlink(path.c_str()); /* its file is gone: nothing builds in it */
    }
}

/* A store being built beside its name (see the file's comment); the destructor discards it
 * unless it was placed. */
class Building {
public:
    Building(const StoreBackendEntry &entry, const std::string &file)
        : files_(entry), file_(file), shown_(store_shown_as(entry, file.c_str())),
          what_("cannot create the store " + shown_)
    {
    }
    ~Building() { discard(); }
    Building(const Building &) = delete;
    Building &operator=(const Building &) = delete;

    /* Makes the temporary file beside the name, locked for as long as this process builds in
     * it, and opens it as the store, ready for the fill. */
    int32_t begin(const StoreBackendEntry &entry)
    {
        /* a signal that comes while the file is made waits until the handler knows its name */
        InterruptsBlocked blocked;
        int fd = -1;
        std::string pattern;
        for (int tries = 0; fd < 0 && tries < 8; ++tries) {
            pattern = file_ + ".new-XXXXXX";
            fd = mkstemp(&pattern[0]);
            if (fd < 0)
                return store_fail_text(STORE_DATABASE, what_.c_str(),
                                       std::string("cannot make a file beside it: ") +
                                           strerror(errno));
            /* Another creation's clean-up may have taken the new file for an abandoned one
             * before it was locked: then it is gone, or going, and another name is made. */
            struct stat held, named;
            if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 ||
                lstat(pattern.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
                named.st_dev != held.st_dev) {
                close(fd);
                fd = -1;
            }
        }
        if (fd < 0)
            return store_fail_text(STORE_DATABASE, what_.c_str(),
                                   "cannot make a file beside it that stays its own");
        if (entry.new_file_mode) {
            const mode_t mask = umask(0);
            umask(mask);
            fchmod(fd, static_cast<mode_t>(entry.new_file_mode) & ~mask);
        }
        lock_ = fd; /* an empty file is a new store; the lock stays while it is built */
        temporary_ = pattern;
        interrupts_.arm(temporary_, files_);
        return open_for_the_fill(entry);
    }

    /* Opens the temporary file as the store and takes the backend's shortcuts for the fill. */
    int32_t open_for_the_fill(const StoreBackendEntry &entry)
    {
        int32_t status = store_open_with(entry, temporary_.c_str());
        const StoreBulkOps *bulk = status == STORE_OK ? store_layer_backend()->bulk : nullptr;
        if (bulk && bulk->begin)
            status =
                store_call(what_.c_str(), [&](BackendCall &call) { return bulk->begin(call); });
        return status;
    }

    /* Builds what the fill left out, closes the store, syncs it and gives it its name. */
    int32_t place(const StoreFill &fill)
    {
        const StoreBulkOps *bulk = store_layer_backend()->bulk;
        if (fill.indexing)
            fill.indexing(fill.context);
        int32_t status = STORE_OK;
        if (bulk && bulk->end)
            status = store_call(what_.c_str(), [&](BackendCall &call) { return bulk->end(call); });
        if (status == STORE_OK && interrupts_.interrupted())
            status = store_fail_text(STORE_DATABASE, what_.c_str(), "interrupted by a signal");
        if (status != STORE_OK)
            return status;
        store_layer_detach(); /* the last connection: the backend's log goes into the file */
        std::string error;
        if (!sync_path(temporary_, O_RDONLY, &error))
            return store_fail_text(STORE_DATABASE, what_.c_str(), error);
        status = take_name();
        if (status != STORE_OK)
            return status;
        discard(); /* the temporary name; the store, placed, keeps its own */
        store_set_error("");
        if (!sync_path(directory_of(file_), O_RDONLY | O_DIRECTORY, &error))
            store_set_error("the store " + shown_ + " is complete, but " + error);
        return STORE_OK;
    }

private:
    /* link(2) gives the file the store's name only where none is; on a file system without hard
     * links, renameat2 with RENAME_NOREPLACE does the same. */
    int32_t take_name()
    {
        if (link(temporary_.c_str(), file_.c_str()) == 0)
            return STORE_OK;
        int link_error = errno;
        if (link_error != EEXIST &&
            renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, file_.c_str(), RENAME_NOREPLACE) == 0)
            return STORE_OK; /* the temporary name is gone with the rename */
        if (link_error == EEXIST || errno == EEXIST)
            return store_fail_text(STORE_EXISTS, what_.c_str(),
                                   "a store has appeared there meanwhile");
        return store_fail_text(STORE_DATABASE, what_.c_str(),
                               std::string("cannot give it its name: ") + strerror(link_error));
    }

    void discard()
    {
        if (temporary_.empty())
            return;
        /* the error text of the failure stays: closing writes its own */
        const std::string error = store_layer_error();
        store_layer_detach();
        store_set_error(error);
        for (int i = 0; i < files_.count; ++i)
            unlink((temporary_ + files_.suffix[i]).c_str());
        interrupts_.disarm();
        temporary_.clear();
        close(lock_); /* only once its files are gone */
        lock_ = -1;
    }

    InterruptGuard interrupts_; /* the signal handler, for the whole build */
    StoreFiles files_;          /* the suffixes of the store's files */
    std::string file_;          /* the store's name */
    std::string shown_;         /* the name as it may be shown (backend.h store_shown_as) */
    std::string what_;          /* "cannot create the store <name>", for its failures */
    std::string temporary_;     /* the file being built, while building */
    int lock_ = -1;             /* the temporary file, held locked (flock) while building */
};

/* Whether the open store holds a record of any kind: the first row of each order. */
int32_t holds_records(bool *any)
{
    *any = false;
    const StoreRecordOps *ops = store_layer_backend()->records;
    for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS}) {
        size_t rows = 0;
        int32_t status = store_call("looking into the store", [&](BackendCall &call) {
            return ops->seek(
                call, kind, false, true, nullptr, 1,
                [](const BackendRow &, void *) -> int32_t { return 0; }, nullptr, &rows);
        });
        if (status != STORE_OK)
            return status;
        if (rows > 0) {
            *any = true;
            return STORE_OK;
        }
    }
    return STORE_OK;
}

/* Fills the store of target in place; with stay_open a store that the fill completed stays
 * open, else it is closed; with keep_held, so does one that held records already (STORE_EXISTS:
 * before the fill, or committed by another workstation first). */
int32_t fill_in_place(const StoreBackendEntry &entry, const char *target, const StoreFill &fill,
                      bool stay_open, bool keep_held = false)
{
    int32_t status = store_open_with(entry, target);
    bool any = false;
    if (status == STORE_OK && !store_layer_backend()->records)
        status = store_fail(STORE_NOT_OPEN,
                            ("cannot create the store " + store_shown_as(entry, target)).c_str());
    if (status == STORE_OK)
        status = holds_records(&any);
    if (status == STORE_OK && any)
        status = store_fail_text(
            STORE_EXISTS, ("cannot create the store " + store_shown_as(entry, target)).c_str(),
            "it holds records already");
    if (status == STORE_OK) {
        StoreTransaction transaction;
        status = transaction.begin();
        if (status == STORE_OK)
            status = fill.fill(fill.context);
        if (status == STORE_OK)
            status = transaction.commit();
    }
    /* held: a store that is there, and an empty one that this role may only read (a database's
     * reader: docs/store.md), opened as it is */
    if ((status == STORE_OK && stay_open) ||
        (keep_held && (status == STORE_EXISTS || status == STORE_READ_ONLY))) {
        store_set_error("");
        return status;
    }
    /* the close keeps the failure's text */
    const std::string error = status == STORE_OK ? std::string() : std::string(store_layer_error());
    store_layer_detach();
    store_set_error(error);
    return status;
}

int32_t build_beside(const StoreBackendEntry &entry, const std::string &file, const StoreFill &fill)
{
    remove_abandoned(file, StoreFiles(entry));
    struct stat info;
    if (stat(file.c_str(), &info) == 0 || errno != ENOENT)
        return store_fail_text(
            STORE_EXISTS,
            ("cannot create the store " + store_shown_as(entry, file.c_str())).c_str(),
            "a store is there already");
    Building building(entry, file);
    int32_t status = building.begin(entry);
    if (status == STORE_OK)
        status = fill.fill(fill.context);
    if (status == STORE_OK)
        status = building.place(fill);
    return status;
}

} // namespace

int32_t store_create(const char *target, const StoreFill *fill)
{
    store_layer_detach();
    if (!target || !fill || !fill->fill)
        return store_fail(STORE_BAD_ARGUMENT, "creating a store");
    StoreTarget classified;
    const int32_t status = store_target_classify(target, &classified);
    return status != STORE_OK ? status : store_target_create(classified, fill, false);
}

int32_t store_target_create(const StoreTarget &target, const StoreFill *fill, bool stay_open)
{
    store_layer_detach();
    if (!target.entry || !fill || !fill->fill)
        return store_fail(STORE_BAD_ARGUMENT, "creating a store");
    return store_guarded([&] {
        const StoreBackendEntry &entry = *target.entry;
        if (target.file.empty())
            return fill_in_place(entry, target.text.c_str(), *fill, stay_open);
        int32_t status = build_beside(entry, target.file, *fill);
        if (status != STORE_OK || !stay_open)
            return status;
        const std::string warning = store_layer_error(); /* the open clears it */
        status = store_open_with(entry, target.text.c_str());
        if (status == STORE_OK)
            store_set_error(warning);
        return status;
    });
}

int32_t store_target_open_or_create(const StoreTarget &target, const StoreFill *fill, bool *created)
{
    store_layer_detach();
    if (created)
        *created = false;
    if (!target.entry || !fill || !fill->fill || !created)
        return store_fail(STORE_BAD_ARGUMENT, "opening or creating a store");
    return store_guarded([&] {
        const StoreBackendEntry &entry = *target.entry;
        int32_t status = STORE_OK;
        if (target.file.empty()) { /* one open, on which the store is looked into and filled */
            status = fill_in_place(entry, target.text.c_str(), *fill, true, true);
            *created = status == STORE_OK;
            return status == STORE_EXISTS || status == STORE_READ_ONLY
                       ? static_cast<int32_t>(STORE_OK)
                       : status;
        }
        status = store_target_create(target, fill, true);
        *created = status == STORE_OK;
        if (status == STORE_EXISTS) /* a store is there, or came meanwhile */
            status = store_open_with(entry, target.text.c_str());
        return status;
    });
}

void store_use_large_cache(void)
{
    const StoreBackend *backend = store_layer_backend();
    if (backend && backend->bulk && backend->bulk->large_cache)
        backend->bulk->large_cache();
}
