/* What the fuzz harnesses share.
 *
 * Findings. A harness that sees a broken rule calls fuzz_fail, which prints the rule and what it
 * saw, then aborts; libFuzzer turns the abort into a saved crash input (crash-<sha1>) that
 * reproduces the finding when given to the harness as its only argument. The message goes to the
 * standard error that the process started with: the runner passes -close_fd_mask=2, which hides
 * the target's own standard error (the screen library prints a line for every file it refuses)
 * while libFuzzer and the sanitizers keep writing to a copy of it.
 *
 * Input. FuzzInput hands out an input's bytes from the front, one field at a time, and zeros once
 * they are used up, so every input, however short, means something and a seed's layout is easy
 * to write by hand (each harness documents its own). */
#ifndef TESTS_FUZZ_FUZZ_SUPPORT_H
#define TESTS_FUZZ_FUZZ_SUPPORT_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace fuzz {

/* The standard error of the process as it started; set by keep_stderr. */
inline int &report_fd()
{
    static int fd = 2;
    return fd;
}

/* Call from LLVMFuzzerInitialize, which libFuzzer runs before it closes the target's stderr. */
inline void keep_stderr()
{
    int fd = dup(2);
    if (fd >= 0)
        report_fd() = fd;
}

[[noreturn]] inline void fail(const char *format, ...) __attribute__((format(printf, 1, 2)));

[[noreturn]] inline void fail(const char *format, ...)
{
    char message[4096];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(message, sizeof message - 1, format, arguments);
    va_end(arguments);
    if (length < 0)
        length = 0;
    if ((size_t)length > sizeof message - 2)
        length = (int)sizeof message - 2;
    message[length++] = '\n';
    const char prefix[] = "fuzz finding: ";
    ssize_t ignored = write(report_fd(), prefix, sizeof prefix - 1);
    ignored = write(report_fd(), message, (size_t)length);
    (void)ignored;
    abort();
}

/* A byte string shown with its non-printable bytes escaped, for messages. */
inline std::string shown(const void *bytes, size_t size)
{
    std::string out;
    const unsigned char *p = static_cast<const unsigned char *>(bytes);
    for (size_t i = 0; i < size; ++i) {
        if (p[i] >= 0x20 && p[i] < 0x7F && p[i] != '\\') {
            out += (char)p[i];
        } else {
            char escaped[5];
            snprintf(escaped, sizeof escaped, "\\x%02X", p[i]);
            out += escaped;
        }
    }
    return out;
}

inline std::string shown(const std::string &text) { return shown(text.data(), text.size()); }

class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return at_ >= size_; }
    size_t left() const { return size_ - at_; }

    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    /* A value from low to high (inclusive) out of one byte, or two when the range needs them. */
    int32_t in_range(int32_t low, int32_t high)
    {
        uint32_t span = (uint32_t)((int64_t)high - low) + 1;
        uint32_t raw = byte();
        if (span > 256)
            raw = raw | (uint32_t)byte() << 8;
        return (int32_t)((int64_t)low + raw % span);
    }

    /* Little-endian 16 and 32 bits. */
    uint16_t u16() { return (uint16_t)(byte() | byte() << 8); }
    uint32_t u32() { return (uint32_t)u16() | (uint32_t)u16() << 16; }

    /* The next `count` bytes (fewer when the input ends). */
    std::string bytes(size_t count)
    {
        size_t n = count < left() ? count : left();
        std::string out(reinterpret_cast<const char *>(data_ + at_), n);
        at_ += n;
        return out;
    }
    std::string rest() { return bytes(left()); }

private:
    const uint8_t *data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace fuzz

#endif
