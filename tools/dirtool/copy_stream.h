/* The stream between the two processes of dirtool copy: the source's reader (a child process,
 * which opens FROM, the store being one per process) writes the store into a pipe as frames,
 * and the copy (the parent, which holds TO) reads them as they come, so that neither holds more
 * than a frame and a batch, whatever the size of the store.
 *
 * A frame is a type byte, the payload's size (4 bytes, little-endian) and the payload:
 *   'C'  counts: the rows of areas, doctors and locations, and the settings (4 x 8 bytes,
 *        little-endian), first, for the progress line
 *   'R'  a record: the kind (a StoreKind byte), then the record's bytes as stored
 *   'S'  a setting: the key's size (4 bytes), the key, the value
 *   'N'  a note for the end of a copy that succeeds (rows left out), as text
 *   'E'  the reading failed: why, as text; nothing follows
 *   'Z'  the end: the whole store was read
 * A stream that ends without 'Z' or 'E' is a reader that died: the copy is not complete. */
#ifndef TOOLS_DIRTOOL_COPY_STREAM_H
#define TOOLS_DIRTOOL_COPY_STREAM_H

#include <signal.h>
#include <stddef.h>
#include <stdint.h>

#include <string>

enum : char {
    FRAME_COUNTS = 'C',
    FRAME_RECORD = 'R',
    FRAME_SETTING = 'S',
    FRAME_NOTE = 'N',
    FRAME_ERROR = 'E',
    FRAME_END = 'Z',
};

constexpr size_t FRAME_MOST = 1 << 20; /* bytes of a payload, at most */

/* The writing side: frames gathered in a buffer and written whole. */
class FrameWriter {
public:
    explicit FrameWriter(int fd) : fd_(fd) {}
    /* Adds a frame of payload a then b (b may be empty); false once a write failed (the reader
     * has gone), and from then on. */
    bool put(char type, const std::string &a, const std::string &b = std::string());
    bool flush();

private:
    int fd_;
    std::string buffer_;
    bool failed_ = false;
};

/* The reading side. */
class FrameReader {
public:
    enum Result {
        frame,       /* a frame is in type() and payload() */
        ended,       /* the stream ended (the writer closed it) */
        interrupted, /* *stop was set while it waited */
        failed,      /* reading failed, or the stream is not one of frames: why() */
    };
    /* Reads from fd; a wait for data ends early when *stop is set (by a signal handler, with
     * the read interrupted). */
    FrameReader(int fd, volatile sig_atomic_t *stop) : fd_(fd), stop_(stop) {}
    Result next();
    char type() const { return type_; }
    const std::string &payload() const { return payload_; }
    const std::string &why() const { return why_; }

private:
    /* Makes at least n bytes stand in the buffer from at_ on. */
    Result fill(size_t n);

    int fd_;
    volatile sig_atomic_t *stop_;
    std::string buffer_;
    size_t at_ = 0; /* the first byte of buffer_ not yet read */
    char type_ = 0;
    std::string payload_, why_;
};

/* Little-endian integers of the payloads. */
void frame_put_u32(std::string *out, uint32_t n);
void frame_put_i64(std::string *out, int64_t n);
uint32_t frame_u32(const std::string &in, size_t at);
int64_t frame_i64(const std::string &in, size_t at);

#endif
