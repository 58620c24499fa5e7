/* The keys that an import has read, each with the line it stood on, so that a key that comes
 * twice in one file is told with both lines, also where --replace would let the second
 * overwrite the first without a word.
 *
 * A table of fixed-width keys, open addressing with linear probing: about 20 bytes a record for
 * codes (the key's bytes and a 32-bit line, the table at most 70% full), so that an import of
 * ten million doctors keeps about 200 MB here. */
#ifndef TOOLS_DIRTOOL_KEY_LINES_H
#define TOOLS_DIRTOOL_KEY_LINES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

class KeyLines {
public:
    explicit KeyLines(size_t width) : width_(width) {}

    /* Notes that the key (width bytes) stands on line. Returns 0 when it is new, else the line
     * it stood on first (which it keeps). A line past 4,294,967,295 is kept as that. */
    long add(const unsigned char *key, long line);

private:
    size_t find(const unsigned char *key, size_t capacity) const;
    void grow();

    size_t width_;                    /* of a key */
    size_t count_ = 0;                /* keys held */
    std::vector<unsigned char> keys_; /* width_ bytes a slot */
    std::vector<uint32_t> lines_;     /* a slot's line; 0: the slot is free */
};

#endif
