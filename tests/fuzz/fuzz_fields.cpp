/* Fuzz harness of the fixed-width field rules (lookup/records.cpp): field_trimmed_length,
 * field_all_equal, field_normalise and field_keep_alnum, each compared byte by byte with a plain
 * reference written from the rules' definitions with std::string, on every input.
 *
 * Besides the results, it holds the functions to their bounds: nothing at or beyond position
 * width is read or written (for field_keep_alnum nothing past source position 9, nor past its
 * first NUL, and nothing past the 10 destination bytes), and nothing is allocated. Each call runs
 * twice: once on a heap block of exactly the field's size, so that AddressSanitizer reports any
 * byte touched outside it (a width of 0 or less gets a block of 0 bytes), and once inside guard
 * bytes of 'Z', which must stay as they were and which would change the result if read.
 *
 * Input layout:
 *   bytes 0-1  width, signed 16-bit little-endian; above 512 it is taken modulo 513
 *   byte 2     bits 0-1: filler for the width's positions past the given text (blank, NUL, 'A',
 *              0xFF); bit 2: width INT32_MIN instead
 *   byte 3     the character for field_all_equal
 *   rest       the field's text */
#include <sanitizer/allocator_interface.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "lookup/records.h"

namespace {

enum { GUARD = 16, KEEP_WIDTH = 10 };
const char GUARD_BYTE = 'Z';

/* Allocations seen by the sanitizer's malloc hook while `counting` is set. */
bool counting;
long allocations;

void on_malloc(const volatile void *, size_t)
{
    if (counting)
        ++allocations;
}
void on_free(const volatile void *) {}

/* --- The reference, from the definitions --- */

/* The content of a field: its bytes up to the first NUL. */
std::string content(const std::string &field) { return field.substr(0, field.find('\0')); }

int32_t reference_trimmed_length(const std::string &field)
{
    std::string text = content(field);
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? 0 : (int32_t)end + 1;
}

uint8_t reference_all_equal(const std::string &field, char character)
{
    for (char c : field)
        if (c != character)
            return 0;
    return 1;
}

std::string reference_normalise(const std::string &field)
{
    std::string text = content(field);
    size_t first = text.find_first_not_of(' ');
    text = first == std::string::npos ? std::string() : text.substr(first);
    text.resize(field.size(), ' ');
    return text;
}

std::string reference_keep_alnum(const std::string &source)
{
    std::string kept;
    for (char c : content(source.substr(0, KEEP_WIDTH)))
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            kept += c;
    kept.resize(KEEP_WIDTH, ' ');
    return kept;
}

/* --- Buffers --- */

/* A heap block holding exactly `bytes`: AddressSanitizer reports any access outside it. */
struct ExactBlock {
    explicit ExactBlock(const std::string &bytes) : size(bytes.size())
    {
        data = static_cast<char *>(malloc(size));
        if (size)
            memcpy(data, bytes.data(), size);
    }
    ~ExactBlock() { free(data); }
    ExactBlock(const ExactBlock &) = delete;
    ExactBlock &operator=(const ExactBlock &) = delete;
    std::string text() const { return std::string(data, size); }
    char *data;
    size_t size;
};

/* `bytes` between GUARD guard bytes on either side. */
struct GuardedBlock {
    explicit GuardedBlock(const std::string &bytes)
        : block(GUARD + bytes.size() + GUARD, GUARD_BYTE)
    {
        memcpy(block.data() + GUARD, bytes.data(), bytes.size());
        size = bytes.size();
    }
    char *data() { return block.data() + GUARD; }
    std::string text() const { return std::string(block.data() + GUARD, size); }
    bool guards_intact() const
    {
        for (size_t i = 0; i < GUARD; ++i)
            if (block[i] != GUARD_BYTE || block[GUARD + size + i] != GUARD_BYTE)
                return false;
        return true;
    }
    std::vector<char> block;
    size_t size;
};

void check_guards(const GuardedBlock &block, const char *operation, const std::string &input)
{
    if (!block.guards_intact())
        fuzz::fail("%s wrote outside its field; input [%s]", operation, fuzz::shown(input).c_str());
}

void begin_counting()
{
    allocations = 0;
    counting = true;
}

void end_counting(const char *operation)
{
    counting = false;
    if (allocations != 0)
        fuzz::fail("%s allocated %ld blocks", operation, allocations);
}

/* --- The four operations --- */

void check_trimmed_length(const std::string &field, int32_t width)
{
    int32_t expected = width <= 0 ? 0 : reference_trimmed_length(field);
    ExactBlock exact(field);
    GuardedBlock guarded(field);
    begin_counting();
    int32_t got = field_trimmed_length(exact.data, width);
    int32_t got_guarded = field_trimmed_length(guarded.data(), width);
    end_counting("field_trimmed_length");
    if (got != expected || got_guarded != expected)
        fuzz::fail("field_trimmed_length([%s], %d) gave %d (guarded %d), expected %d",
                   fuzz::shown(field).c_str(), width, got, got_guarded, expected);
}

void check_all_equal(const std::string &field, int32_t width, char character)
{
    uint8_t expected = width <= 0 ? 1 : reference_all_equal(field, character);
    ExactBlock exact(field);
    GuardedBlock guarded(field);
    begin_counting();
    uint8_t got = field_all_equal(exact.data, character, width);
    uint8_t got_guarded = field_all_equal(guarded.data(), character, width);
    end_counting("field_all_equal");
    if (got != expected || got_guarded != expected)
        fuzz::fail("field_all_equal([%s], 0x%02X, %d) gave %d (guarded %d), expected %d",
                   fuzz::shown(field).c_str(), (unsigned char)character, width, got, got_guarded,
                   expected);
}

void check_normalise(const std::string &field, int32_t width)
{
    std::string expected = width <= 0 ? field : reference_normalise(field);
    ExactBlock exact(field);
    GuardedBlock guarded(field);
    begin_counting();
    field_normalise(exact.data, width);
    field_normalise(guarded.data(), width);
    end_counting("field_normalise");
    check_guards(guarded, "field_normalise", field);
    if (exact.text() != expected || guarded.text() != expected)
        fuzz::fail("field_normalise([%s], %d) gave [%s] (guarded [%s]), expected [%s]",
                   fuzz::shown(field).c_str(), width, fuzz::shown(exact.text()).c_str(),
                   fuzz::shown(guarded.text()).c_str(), fuzz::shown(expected).c_str());
}

void check_keep_alnum(const std::string &text)
{
    /* The source as a caller may hand it: ten bytes, or fewer when a NUL ends it early. */
    std::string source = text.substr(0, KEEP_WIDTH);
    size_t nul = source.find('\0');
    if (nul != std::string::npos)
        source.resize(nul + 1);
    std::string expected = reference_keep_alnum(source);
    const std::string junk(KEEP_WIDTH, '\x7F');
    ExactBlock exact_source(source), exact_destination(junk);
    GuardedBlock guarded_source(source), guarded_destination(junk);
    begin_counting();
    field_keep_alnum(exact_source.data, exact_destination.data);
    field_keep_alnum(guarded_source.data(), guarded_destination.data());
    end_counting("field_keep_alnum");
    check_guards(guarded_destination, "field_keep_alnum", source);
    check_guards(guarded_source, "field_keep_alnum (source)", source);
    if (exact_source.text() != source || guarded_source.text() != source)
        fuzz::fail("field_keep_alnum changed its source [%s]", fuzz::shown(source).c_str());
    if (exact_destination.text() != expected || guarded_destination.text() != expected)
        fuzz::fail("field_keep_alnum([%s]) gave [%s] (guarded [%s]), expected [%s]",
                   fuzz::shown(source).c_str(), fuzz::shown(exact_destination.text()).c_str(),
                   fuzz::shown(guarded_destination.text()).c_str(), fuzz::shown(expected).c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::keep_stderr();
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::FuzzInput input(data, size);
    int32_t width = (int16_t)input.u16();
    if (width > 512)
        width %= 513;
    uint8_t flags = input.byte();
    if (flags & 4)
        width = INT32_MIN;
    const char fillers[] = {' ', '\0', 'A', '\xFF'};
    char filler = fillers[flags & 3];
    char character = (char)input.byte();
    std::string text = input.rest();

    std::string field = text.substr(0, width > 0 ? (size_t)width : 0);
    if (width > 0)
        field.resize((size_t)width, filler);

    check_trimmed_length(field, width);
    check_all_equal(field, width, character);
    check_normalise(field, width);
    std::string source = text;
    if (source.size() < KEEP_WIDTH)
        source.resize(KEEP_WIDTH, filler);
    check_keep_alnum(source);
    return 0;
}
