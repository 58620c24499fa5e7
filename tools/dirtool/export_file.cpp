/* The export's destination (see export_file.h). */
#include "tools/dirtool/export_file.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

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
    std::string pattern = path + ".tmp-XXXXXX";
    /* The signals wait until the file is known to their handler: none may come in between. */
    sigset_t blocked, before;
    sigemptyset(&blocked);
    for (int s : cleanup_signals)
        sigaddset(&blocked, s);
    sigprocmask(SIG_BLOCK, &blocked, &before);
    int fd =
        mkostemp(&pattern[0], O_CLOEXEC); /* O_CREAT | O_EXCL: a new file, never a link's target */
    const int made = errno;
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
    int closed = close(fd_);
    fd_ = -1;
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
    if (fd_ >= 0 && fd_ != STDOUT_FILENO)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
        unwatch_signals();
    }
}
