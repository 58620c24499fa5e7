/* The export's destination (see export_file.h). */
#include "tools/dirtool/export_file.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <vector>

namespace {

/* The temporary file that a signal must remove, for the handler, which may only read it. */
char temporary_for_signal[PATH_MAX + 32];
const int cleanup_signals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[sizeof cleanup_signals / sizeof cleanup_signals[0]];
bool handled[sizeof cleanup_signals / sizeof cleanup_signals[0]];

void remove_and_die(int signal_number)
{
    if (temporary_for_signal[0])
        unlink(temporary_for_signal);
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

/* While a temporary file exists, the signals that would end dirtool remove it first. A signal
 * that is ignored (nohup) or handled by someone else is left as it is. */
void watch_signals(const std::string &temporary)
{
    if (temporary.size() >= sizeof temporary_for_signal)
        return;
    memcpy(temporary_for_signal, temporary.c_str(), temporary.size() + 1);
    for (size_t i = 0; i < sizeof cleanup_signals / sizeof cleanup_signals[0]; ++i) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        handled[i] = sigaction(cleanup_signals[i], nullptr, &previous[i]) == 0 &&
                     previous[i].sa_handler == SIG_DFL;
        if (!handled[i])
            continue;
        action.sa_handler = remove_and_die;
        sigemptyset(&action.sa_mask);
        for (int s : cleanup_signals)
            sigaddset(&action.sa_mask, s);
        sigaction(cleanup_signals[i], &action, nullptr);
    }
}

void unwatch_signals(void)
{
    for (size_t i = 0; i < sizeof cleanup_signals / sizeof cleanup_signals[0]; ++i)
        if (handled[i])
            sigaction(cleanup_signals[i], &previous[i], nullptr);
    temporary_for_signal[0] = '\0';
}

std::string directory_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

/* Whether name is that of a temporary file of an export to the file named base: base.tmp-XXXXXX,
 * six letters or digits as mkostemp makes them. */
bool temporary_of(const std::string &name, const std::string &base)
{
    const std::string prefix = base + ".tmp-";
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (size_t i = prefix.size(); i < name.size(); ++i)
        if (!isalnum(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

/* Removes the temporary files that exports to path killed outright (SIGKILL, a crash) left:
 * those of this user, regular files, that no live export holds locked (each holds its own for
 * as long as it writes it). Nothing else is touched: another user's file, a link, a file that
 * a live process holds locked stay. */
void remove_abandoned(const std::string &path, const std::string &directory)
{
    const size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    DIR *d = opendir(directory.c_str());
    if (!d)
        return;
    std::vector<std::string> found;
    while (dirent *e = readdir(d))
        if (temporary_of(e->d_name, base))
            found.push_back(directory + "/" + e->d_name);
    closedir(d);
    for (const std::string &file : found) {
        int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, named;
        /* the name must still be the file locked here: not one made since by a live export */
        if (fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_uid == geteuid() &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(file.c_str(), &named) == 0 &&
            named.st_ino == held.st_ino && named.st_dev == held.st_dev)
            unlink(file.c_str());
        close(fd);
    }
}

} // namespace

ExportFile::~ExportFile() { discard(); }

std::string ExportFile::failure(int error_number) const
{
    return "writing " + shown_ + ": " + strerror(error_number);
}

bool ExportFile::open(const std::string &path, std::string *error)
{
    if (path.empty() || path == "-") {
        fd_ = STDOUT_FILENO;
        shown_ = "standard output";
        return true;
    }
    path_ = path;
    shown_ = path;
    directory_ = directory_of(path); /* made now: nothing is allocated once the file has its name */
    struct stat there;
    const bool exists = stat(path.c_str(), &there) == 0;
    if (exists && S_ISDIR(there.st_mode)) {
        *error = failure(EISDIR);
        return false;
    }
    if (exists && !S_ISREG(there.st_mode)) { /* a device or a FIFO: written in place */
        fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd_ < 0) {
            *error = failure(errno);
            return false;
        }
        return true;
    }
    remove_abandoned(path, directory_);
    std::string pattern = path + ".tmp-XXXXXX";
    /* The signals wait until the file is known to their handler: none may come in between. */
    sigset_t blocked, before;
    sigemptyset(&blocked);
    for (int s : cleanup_signals)
        sigaddset(&blocked, s);
    sigprocmask(SIG_BLOCK, &blocked, &before);
    int fd = -1, made = 0;
    for (int tries = 0; fd < 0 && tries < 8; ++tries) {
        pattern = path + ".tmp-XXXXXX";
        /* O_CREAT | O_EXCL: a new file, never a link's target */
        fd = mkostemp(&pattern[0], O_CLOEXEC);
        made = errno;
        if (fd < 0)
            break;
        /* Locked for as long as it is written, so that no other export takes it for an
         * abandoned one; another export's clean-up may have done so before the lock, and then
         * the name is gone, or going, and another is made. */
        struct stat held, named;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 ||
            lstat(pattern.c_str(), &named) != 0 || named.st_ino != held.st_ino ||
            named.st_dev != held.st_dev) {
            close(fd);
            fd = -1;
            made = EEXIST;
        }
    }
    if (fd >= 0) {
        temporary_.swap(pattern); /* nothing allocated between the file and its record */
        watch_signals(temporary_);
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd < 0) {
        *error = failure(made);
        return false;
    }
    mode_t mode;
    if (exists) {
        mode = there.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    fd_ = fd;
    return true;
}

bool ExportFile::write(const std::string &bytes, std::string *error)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            *error = failure(wrote < 0 ? errno : EIO);
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

bool ExportFile::commit(std::string *error, std::string *warning)
{
    warning->clear();
    if (fd_ == STDOUT_FILENO)
        return true;
    if (temporary_.empty()) { /* in place */
        int closed = close(fd_);
        fd_ = -1;
        if (closed != 0 && errno != EINTR) {
            *error = failure(errno);
            return false;
        }
        return true;
    }
    if (fsync(fd_) != 0) {
        *error = failure(errno);
        discard();
        return false;
    }
    /* the lock (of the open file, which a copy of the descriptor shares) stays until the rename:
     * until then the file has its temporary name, which another export's clean-up looks at */
    const int lock = dup(fd_);
    int closed = close(fd_);
    fd_ = lock;
    if (closed != 0) {
        *error = failure(errno);
        discard();
        return false;
    }
    /* A signal after the rename would remove nothing: it waits until the handlers are gone. */
    sigset_t blocked, before;
    sigemptyset(&blocked);
    for (int s : cleanup_signals)
        sigaddset(&blocked, s);
    sigprocmask(SIG_BLOCK, &blocked, &before);
    const bool renamed = rename(temporary_.c_str(), path_.c_str()) == 0;
    const int why = errno;
    if (renamed) {
        temporary_.clear();
        unwatch_signals();
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (fd_ >= 0)
        close(fd_); /* the lock goes with it */
    fd_ = -1;
    if (!renamed) {
        *error = failure(why);
        discard();
        return false;
    }
    int folder = ::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || fsync(folder) != 0) {
        const int sync_error = errno;
        try {
            *warning = "the export " + shown_ + " is complete, but its folder " + directory_ +
                       " could not be synced: " + strerror(sync_error);
        } catch (const std::bad_alloc &) { /* the export is whole all the same */
        }
    }
    if (folder >= 0)
        close(folder);
    return true;
}

void ExportFile::discard()
{
    if (!temporary_.empty()) { /* removed while it is still locked */
        unlink(temporary_.c_str());
        temporary_.clear();
        unwatch_signals();
    }
    if (fd_ >= 0 && fd_ != STDOUT_FILENO)
        close(fd_);
    fd_ = -1;
}
