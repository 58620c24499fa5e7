/* The records an import keeps until it writes them (see import_spool.h). */
#include "tools/dirtool/import_spool.h"

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

// Packs each record behind its line number into entries of one fixed size, appended to a single
// byte vector. When the next entry would take that vector past its memory limit, its contents move
// to a nameless file, and the same vector becomes the file's write buffer and, after rewind, its
// read buffer. The calls go add, then rewind, then next until it returns 0; another rewind starts
// again at the first record. Adding belongs before the first rewind, which in file mode turns the
// buffer from writing to reading.
constexpr size_t LINE_BYTES = sizeof(int64_t); /* before each record */
constexpr size_t BUFFER_BYTES = 1 << 20;       /* written or read at once, once in the file */

std::string directory_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    // "/a.db" has its slash at 0, where substr would give an empty path, so the root is named
    // outright; a bare "a.db" lies in ".".
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string temporary_folder()
{
    const char *tmpdir = getenv("TMPDIR");
    return tmpdir && *tmpdir ? tmpdir : "/tmp";
}

/* Writes all of size bytes; 0, or the errno of the failure. */
int write_fully(int fd, const unsigned char *bytes, size_t size)
{
    while (size > 0) {
        ssize_t wrote = write(fd, bytes, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so EIO stands in for it; going round again could loop
        // for ever.
        if (wrote <= 0)
            return wrote < 0 ? errno : EIO;
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return 0;
}

/* Reads up to size bytes, fewer only at the end of the file; the count, or -1 (errno set). */
ssize_t read_fully(int fd, unsigned char *bytes, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, bytes + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

// base_ is built from folder_, so folder_ must stay declared before it in the class: members are
// initialised in the order of declaration. For "/data/a.db" the folder is "/data" and a name would
// start "/data/a.db.import-".
ImportSpool::ImportSpool(size_t record_size, const std::string &beside)
    : entry_(LINE_BYTES + record_size),
      folder_(beside.empty() ? temporary_folder() : directory_of(beside)),
      base_(beside.empty() ? folder_ + "/dirtool-import-" : beside + ".import-"),
      shown_(beside.empty() ? folder_ : "the folder of " + beside)
{
}

ImportSpool::~ImportSpool()
{
    if (fd_ >= 0)
        close(fd_);
}

std::string ImportSpool::failure(const char *doing, int error_number) const
{
    return std::string(doing) + " " + shown_ + ": " + strerror(error_number) +
           " (an import keeps the records it has read there until it writes them, " +
           std::to_string(entry_) + " bytes a record)";
}

/* Moves the records from memory to a new file without a name, which is then written through
 * a buffer. */
bool ImportSpool::spill(std::string *error)
{
    int fd = open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These errors mean that O_TMPFILE is not supported here; another one, such as a folder that
    // may not be written, is reported as it is.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        /* a file system without unnamed files: a name of its own, removed at once */
        std::string pattern = base_ + "XXXXXX";
        // mkostemp puts the name it chose into pattern itself, which unlink then removes while the
        // descriptor keeps the file alive.
        fd = mkostemp(&pattern[0], O_CLOEXEC);
        if (fd >= 0)
            unlink(pattern.c_str());
    }
    if (fd < 0) {
        *error = failure("cannot make a file for the records read in", errno);
        return false;
    }
    // Stored before the first write, so that the destructor closes the file also when that write
    // fails.
    fd_ = fd;
    if (int failed = write_fully(fd_, bytes_.data(), bytes_.size())) {
        *error = failure("cannot keep the records read in", failed);
        return false;
    }
    // Swapping with an empty vector gives the memory back, which clear would not do.
    std::vector<unsigned char>().swap(bytes_);
    // add flushes as soon as the size reaches BUFFER_BYTES, so the buffer never holds more than
    // that plus one entry and need not grow again.
    bytes_.reserve(BUFFER_BYTES + entry_);
    return true;
}

bool ImportSpool::flush(std::string *error)
{
    if (int failed = write_fully(fd_, bytes_.data(), bytes_.size())) {
        *error = failure("cannot keep the records read in", failed);
        return false;
    }
    bytes_.clear();
    return true;
}

bool ImportSpool::add(long line, const unsigned char *record, std::string *error)
{
    // With entries of 381 bytes, 44,034 of them take 16,776,954 bytes and fit in the 16,777,216;
    // the next one causes the spill.
    if (fd_ < 0 && bytes_.size() + entry_ > SPOOL_MEMORY_BYTES && !spill(error))
        return false;
    const int64_t at = line;
    const size_t end = bytes_.size();
    bytes_.resize(end + entry_);
    memcpy(&bytes_[end], &at, LINE_BYTES);
    memcpy(&bytes_[end + LINE_BYTES], record, entry_ - LINE_BYTES);
    ++count_;
    return fd_ < 0 || bytes_.size() < BUFFER_BYTES || flush(error);
}

bool ImportSpool::rewind(std::string *error)
{
    read_ = 0;
    at_ = 0;
    if (fd_ < 0) {
        // All records are in bytes_ already, so next hands them out from there and has nothing to
        // refill.
        buffered_ = bytes_.size();
        return true;
    }
    // Done on the first rewind alone: later the buffer holds bytes read from the file, and
    // flushing would write them a second time.
    if (writing_ && !flush(error)) /* the last records */
        return false;
    writing_ = false;
    if (lseek(fd_, 0, SEEK_SET) != 0) {
        *error = failure("cannot read back the records kept in", errno);
        return false;
    }
    // The read buffer holds whole entries: 1,048,576 / 381 gives 2,752 of them, 1,048,512 bytes. A
    // record larger than BUFFER_BYTES still gets room for one.
    const size_t entries = BUFFER_BYTES / entry_ > 0 ? BUFFER_BYTES / entry_ : 1;
    bytes_.resize(entries * entry_);
    // Nothing is buffered yet, which makes the first next read from the file.
    buffered_ = 0;
    return true;
}

int ImportSpool::next(long *line, const unsigned char **record, std::string *error)
{
    if (read_ == count_)
        return 0;
    // Refills when no whole entry is left in the buffer. A record pointer handed out earlier
    // points into this buffer, so its bytes are overwritten here.
    if (fd_ >= 0 && at_ + entry_ > buffered_) {
        const size_t wanted = (count_ - read_) * entry_;
        const ssize_t got =
            read_fully(fd_, bytes_.data(), wanted < bytes_.size() ? wanted : bytes_.size());
        // count_ says that a record is still due, so less than one entry is a failure; a file that
        // ended early sets no errno and is told as EIO.
        if (got < static_cast<ssize_t>(entry_)) {
            *error = failure("cannot read back the records kept in", got < 0 ? errno : EIO);
            return -1;
        }
        // read_fully comes back short just at the end of the file, so a partial entry dropped here
        // makes the next refill fail instead of handing out half a record.
        buffered_ = static_cast<size_t>(got) / entry_ * entry_;
        at_ = 0;
    }
    int64_t at;
    // Copied because entries follow each other without padding, so the number may stand at an
    // address not aligned for int64_t.
    memcpy(&at, &bytes_[at_], LINE_BYTES);
    *line = static_cast<long>(at);
    *record = &bytes_[at_ + LINE_BYTES];
    at_ += entry_;
    ++read_;
    return 1;
}
