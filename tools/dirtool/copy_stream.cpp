/* The frames between copy's two processes (see copy_stream.h). */
#include "tools/dirtool/copy_stream.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

namespace {

constexpr size_t FLUSH_AT = 1 << 16; /* bytes gathered before they are written */
constexpr size_t HEADER = 5;         /* type and size */

} // namespace

void frame_put_u32(std::string *out, uint32_t n)
{
    // The lowest byte goes first on any machine: 258 becomes the bytes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out->push_back(static_cast<char>(n >> (8 * i)));
}

void frame_put_i64(std::string *out, int64_t n)
{
    // Shifting the unsigned copy carries a negative number as its two's complement bits: -1
    // becomes eight FF bytes, which frame_i64 turns back into -1.
    const uint64_t u = static_cast<uint64_t>(n);
    for (int i = 0; i < 8; ++i)
        out->push_back(static_cast<char>(u >> (8 * i)));
}

// The caller must know that four bytes stand at at, since the indexing checks nothing; next()
// calls this after fill(HEADER) has succeeded.
uint32_t frame_u32(const std::string &in, size_t at)
{
    uint32_t n = 0;
    // Without the step through unsigned char, a byte from 80 up would be sign-extended where char
    // is signed, and would set the bits of the bytes above it.
    for (int i = 0; i < 4; ++i)
        n |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(i)]))
             << (8 * i);
    return n;
}

int64_t frame_i64(const std::string &in, size_t at)
{
    uint64_t n = 0;
    for (int i = 0; i < 8; ++i)
        n |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + static_cast<size_t>(i)]))
             << (8 * i);
    return static_cast<int64_t>(n);
}

// True does not mean that the frame has left the process: under FLUSH_AT bytes it stays in the
// buffer, so the writer must call flush() after its last frame.
bool FrameWriter::put(char type, const std::string &a, const std::string &b)
{
    if (failed_)
        return false;
    buffer_.push_back(type);
    frame_put_u32(&buffer_, static_cast<uint32_t>(a.size() + b.size()));
    buffer_ += a;
    buffer_ += b;
    return buffer_.size() < FLUSH_AT || flush();
}

bool FrameWriter::flush()
{
    // A pipe may take fewer bytes than offered, so done counts what went and the next write starts
    // there.
    size_t done = 0;
    while (!failed_ && done < buffer_.size()) {
        ssize_t wrote = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            failed_ = true;
        else
            done += static_cast<size_t>(wrote);
    }
    buffer_.clear();
    return !failed_;
}

FrameReader::Result FrameReader::fill(size_t n)
{
    // Erasing once at least half is read keeps the bytes moved about as few as those dropped: with
    // 100 buffered and 60 read, 40 move.
    if (at_ > 0 && at_ >= buffer_.size() / 2) { /* what was read goes, now and then */
        buffer_.erase(0, at_);
        at_ = 0;
    }
    char chunk[1 << 16];
    while (buffer_.size() - at_ < n) {
        if (*stop_)
            return interrupted;
        ssize_t got = read(fd_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue; /* *stop says whether it was the copy's signal */
        if (got < 0) {
            why_ = strerror(errno);
            return failed;
        }
        if (got == 0)
            return ended;
        buffer_.append(chunk, static_cast<size_t>(got));
    }
    return frame;
}

FrameReader::Result FrameReader::next()
{
    Result r = fill(HEADER);
    if (r == ended && buffer_.size() > at_) {
        why_ = "the stream ended inside a frame";
        return failed;
    }
    if (r != frame)
        return r;
    const char type = buffer_[at_];
    const size_t size = frame_u32(buffer_, at_ + 1);
    // strchr also finds the terminating null of its string, so a type byte of 0 needs its own
    // test.
    if (size > FRAME_MOST || !strchr("CRSNEZ", type) || type == '\0') {
        why_ = "the stream holds what is not a frame";
        return failed;
    }
    // The header is counted again because at_ still points at it. This call may move at_ to 0, so
    // the payload's place is worked out from at_ afterwards.
    r = fill(HEADER + size);
    if (r == ended) {
        why_ = "the stream ended inside a frame";
        return failed;
    }
    if (r != frame)
        return r;
    type_ = type;
    payload_.assign(buffer_, at_ + HEADER, size);
    at_ += HEADER + size;
    return frame;
}
