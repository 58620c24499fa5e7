/* The keys an import has read (see key_lines.h). */
#include "tools/dirtool/key_lines.h"

#include <string.h>

namespace {

// Remembers the first line of each key in two parallel arrays, one of key bytes and one of lines,
// both indexed by slot. add makes room first, then lets find step from the key's hash to the slot
// that holds it or to a free one. A line of 0 marks a free slot, so no key may be stored with it.
const size_t FIRST_CAPACITY = 1024; /* slots; always a power of two */

uint64_t hash_of(const unsigned char *key, size_t width)
{
    uint64_t hash = 14695981039346656037ull; /* FNV-1a */
    for (size_t i = 0; i < width; ++i)
        hash = (hash ^ key[i]) * 1099511628211ull;
    return hash;
}

} // namespace

/* The slot that holds key, or the free slot where it would go. */
size_t KeyLines::find(const unsigned char *key, size_t capacity) const
{
    // The mask stands for a modulo, which holds because the capacity is a power of two.
    size_t slot = static_cast<size_t>(hash_of(key, width_)) & (capacity - 1);
    // Ends even for a new key, since add keeps part of the slots free.
    while (lines_[slot] != 0 && memcmp(&keys_[slot * width_], key, width_) != 0)
        slot = (slot + 1) & (capacity - 1);
    return slot;
}

void KeyLines::grow()
{
    const size_t capacity = lines_.empty() ? FIRST_CAPACITY : 2 * lines_.size();
    std::vector<unsigned char> old_keys(capacity * width_);
    std::vector<uint32_t> old_lines(capacity, 0);
    // The swaps come before the loop because find probes the members, which must be the new, empty
    // arrays by then.
    old_keys.swap(keys_);
    old_lines.swap(lines_);
    for (size_t i = 0; i < old_lines.size(); ++i) {
        if (old_lines[i] == 0)
            continue;
        size_t slot = find(&old_keys[i * width_], capacity);
        memcpy(&keys_[slot * width_], &old_keys[i * width_], width_);
        lines_[slot] = old_lines[i];
    }
}

long KeyLines::add(const unsigned char *key, long line)
{
    // An empty table grows here too, so find never gets a capacity of 0. With 1,024 slots the
    // limit is 7,168: 716 keys fit, and the add after them doubles the table.
    if (10 * (count_ + 1) > 7 * lines_.size())
        grow();
    size_t slot = find(key, lines_.size());
    if (lines_[slot] != 0)
        return static_cast<long>(lines_[slot]);
    memcpy(&keys_[slot * width_], key, width_);
    lines_[slot] = line < 1                               ? 1
                   : line > static_cast<long>(UINT32_MAX) ? UINT32_MAX
                                                          : static_cast<uint32_t>(line);
    ++count_;
    return 0;
}
