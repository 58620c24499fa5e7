/* The remembered places of the walks (see places.h): for doctors and locations, one packed
 * memory each of the places that the current walk handed out. */
#include "platform/store/places.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

/* Where the entries of the current walk were handed out, for one kind (see places.h), packed so
 * that a place costs its own bytes and little more:
 *
 *   arena  the places, oldest first, each as
 *            offset  size  meaning
 *            0       1     1 while it is its key's place; 0 once forgotten (a dead entry)
 *            1       W     the key (W: the kind's key width)
 *            1+W     1     n: the place's columns
 *            then n times: 1 the column's tag, 2 its length (low byte first), its bytes
 *   slots  an index from a key to its live entry (open addressing, linear probing): the
 *          entry's offset + 1, 0 for a free slot; a power of two in size, at most half full.
 *
 * Invariants (check() tests each of them): every live entry has exactly one slot and no key two
 * live entries; live_bytes + dead_bytes == arena.size(); arena.capacity() <= ARENA_MOST and
 * slots.size() <= SLOTS_MOST, so that heap() <= PLACES_BYTES. When a new place finds no room
 * (PLACES_KEPT live places, or the arena full), the dead entries are dropped if they are a
 * quarter of the arena, else the oldest live places are forgotten until they are (and until
 * at most three quarters of PLACES_KEPT live), and the arena is compacted: each place moves
 * once per quarter, so a walk of any length costs a constant time a place. reset() returns
 * the memory to the heap. */
class PlaceMemory {
public:
    static constexpr size_t SLOTS_MOST = 2 * PLACES_KEPT;
    static constexpr size_t ARENA_MOST = PLACES_BYTES - SLOTS_MOST * sizeof(uint32_t);

    void reset()
    {
        std::vector<unsigned char>().swap(arena_);
        std::vector<uint32_t>().swap(slots_);
        live_ = live_bytes_ = dead_bytes_ = 0;
    }

    size_t heap() const { return arena_.capacity() + slots_.capacity() * sizeof(uint32_t); }
    size_t live() const { return live_; }

    /* The key's place into *out; false when it has none. */
    bool find(const unsigned char *key, size_t width, Place *out) const
    {
        const size_t at = entry_of(key, width);
        if (at == NONE)
            return false;
        const unsigned char *p = arena_.data() + at + 1 + width;
        out->count = *p++;
        for (int i = 0; i < out->count; ++i) {
            const size_t size = p[1] | static_cast<size_t>(p[2]) << 8;
            out->value[i].tag = p[0];
            out->value[i].bytes.assign(reinterpret_cast<const char *>(p + 3), size);
            p += 3 + size;
        }
        return true;
    }

    /* Whether the key has a place, and whether it is this one. */
    enum Seen { absent, same, other };
    Seen seen(const unsigned char *key, size_t width, const Place &place) const
    {
        const size_t at = entry_of(key, width);
        if (at == NONE)
            return absent;
        const unsigned char *p = arena_.data() + at + 1 + width;
        if (*p++ != place.count)
            return other;
        for (int i = 0; i < place.count; ++i) {
            const size_t size = p[1] | static_cast<size_t>(p[2]) << 8;
            const std::string &bytes = place.value[i].bytes;
            if (p[0] != place.value[i].tag || size != bytes.size() ||
                memcmp(p + 3, bytes.data(), size) != 0)
                return other;
            p += 3 + size;
        }
        return same;
    }

    /* place becomes the key's place. A place that the packed form cannot hold (a tag past
     * 255, a column past 65535 bytes) is not remembered, and the key's old one forgotten: the
     * walk then places the key by the store, as it does any key it has not seen. */
    void remember(const unsigned char *key, size_t width, const Place &place)
    {
        forget(key, width);
        size_t need = 1 + width + 1;
        if (place.count < 1 || place.count > MAX_PLACE_COLUMNS)
            return;
        for (int i = 0; i < place.count; ++i) {
            if (place.value[i].tag < 0 || place.value[i].tag > 255 ||
                place.value[i].bytes.size() > 65535)
                return;
            need += 3 + place.value[i].bytes.size();
        }
        if (need > ARENA_MOST / 4)
            return;
        if (live_ >= PLACES_KEPT || arena_.size() + need > ARENA_MOST)
            make_room(need, width);
        if (arena_.size() + need > arena_.capacity())
            arena_.reserve(
                std::min(ARENA_MOST, std::max({arena_.capacity() * 2, static_cast<size_t>(4096),
                                               arena_.size() + need})));
        if ((live_ + 1) * 2 > slots_.size())
            grow_slots(width);
        const size_t at = arena_.size();
        arena_.push_back(1);
        arena_.insert(arena_.end(), key, key + width);
        arena_.push_back(static_cast<unsigned char>(place.count));
        for (int i = 0; i < place.count; ++i) {
            const std::string &bytes = place.value[i].bytes;
            arena_.push_back(static_cast<unsigned char>(place.value[i].tag));
            arena_.push_back(static_cast<unsigned char>(bytes.size() & 0xFF));
            arena_.push_back(static_cast<unsigned char>(bytes.size() >> 8));
            arena_.insert(arena_.end(), bytes.begin(), bytes.end());
        }
        insert_slot(at, width);
        ++live_;
        live_bytes_ += need;
    }

    void forget(const unsigned char *key, size_t width)
    {
        const size_t slot = slot_of(key, width);
        if (slot == NONE)
            return;
        kill(slots_[slot] - 1, width);
        erase_slot(slot, width);
    }

    /* Whether the invariants above hold, reading every entry and slot; else false, with *what
     * saying the first that does not. */
    bool check(size_t width, std::string *what) const
    {
        auto fail = [&](const std::string &text) {
            *what = text;
            return false;
        };
        /* the entries, end to end: each whole inside the block, marked live or dead */
        size_t live = 0, live_bytes = 0, dead_bytes = 0;
        std::vector<size_t> live_at; /* the live entries' offsets, ascending */
        auto entry = [](size_t at) { return "the place at byte " + std::to_string(at); };
        for (size_t at = 0; at < arena_.size();) {
            size_t end = at + 1 + width + 1;
            if (end > arena_.size())
                return fail(entry(at) + " runs past the block's " + std::to_string(arena_.size()));
            if (arena_[at] > 1)
                return fail(entry(at) + " is marked " + std::to_string(arena_[at]) +
                            ", neither live (1) nor dead (0)");
            const int columns = arena_[end - 1];
            if (columns < 1 || columns > MAX_PLACE_COLUMNS)
                return fail(entry(at) + " has " + std::to_string(columns) + " columns");
            for (int i = 0; i < columns; ++i) {
                if (end + 3 <= arena_.size())
                    end += 3 + (arena_[end + 1] | static_cast<size_t>(arena_[end + 2]) << 8);
                else
                    end = arena_.size() + 1;
                if (end > arena_.size())
                    return fail(entry(at) + ": its column " + std::to_string(i) +
                                " runs past the block's " + std::to_string(arena_.size()));
            }
            if (entry_size(at, width) != end - at)
                return fail(entry(at) + " is " + std::to_string(end - at) +
                            " bytes, entry_size() says " + std::to_string(entry_size(at, width)));
            if (arena_[at]) {
                ++live;
                live_bytes += end - at;
                live_at.push_back(at);
            } else {
                dead_bytes += end - at;
            }
            at = end;
        }
        if (live != live_ || live_bytes != live_bytes_ || dead_bytes != dead_bytes_)
            return fail("the block holds " + std::to_string(live) + " live places in " +
                        std::to_string(live_bytes) + " bytes and " + std::to_string(dead_bytes) +
                        " dead bytes; the counts say " + std::to_string(live_) + " in " +
                        std::to_string(live_bytes_) + " and " + std::to_string(dead_bytes_));
        /* the bounds */
        if (live_ > PLACES_KEPT)
            return fail(std::to_string(live_) + " live places, more than PLACES_KEPT");
        if (arena_.capacity() > ARENA_MOST)
            return fail("the block holds " + std::to_string(arena_.capacity()) +
                        " bytes, more than " + std::to_string(ARENA_MOST));
        if (slots_.size() > SLOTS_MOST || (slots_.size() & (slots_.size() - 1)) != 0)
            return fail(std::to_string(slots_.size()) + " slots: not a power of two up to " +
                        std::to_string(SLOTS_MOST));
        if (heap() > PLACES_BYTES)
            return fail("a heap of " + std::to_string(heap()) + " bytes, more than PLACES_BYTES");
        if (live_ * 2 > slots_.size())
            return fail(std::to_string(live_) + " live places in " + std::to_string(slots_.size()) +
                        " slots: more than half full");
        /* the index: every slot in use leads to a live entry, one slot for each */
        size_t used = 0;
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i])
                continue;
            ++used;
            if (!std::binary_search(live_at.begin(), live_at.end(), size_t{slots_[i] - 1}))
                return fail("slot " + std::to_string(i) + " leads to byte " +
                            std::to_string(slots_[i] - 1) + ", where no live place begins");
        }
        if (used != live)
            return fail(std::to_string(used) + " slots in use for " + std::to_string(live) +
                        " live places");
        /* no key held twice, and every live entry found by its key */
        std::vector<const unsigned char *> keys;
        keys.reserve(live_at.size());
        for (size_t at : live_at)
            keys.push_back(arena_.data() + at + 1);
        auto before = [width](const unsigned char *a, const unsigned char *b) {
            return memcmp(a, b, width) < 0;
        };
        std::sort(keys.begin(), keys.end(), before);
        for (size_t i = 1; i < keys.size(); ++i)
            if (memcmp(keys[i - 1], keys[i], width) == 0)
                return fail("the key " + printable(keys[i], width) + " has two live places");
        for (size_t at : live_at)
            if (entry_of(arena_.data() + at + 1, width) != at)
                return fail(entry(at) + " (key " + printable(arena_.data() + at + 1, width) +
                            ") is live but not found by its key");
        return true;
    }

private:
    static constexpr size_t NONE = static_cast<size_t>(-1);

    /* A key for a message: its printable bytes, the others as \xNN. */
    static std::string printable(const unsigned char *key, size_t width)
    {
        static const char digits[] = "0123456789abcdef";
        std::string text = "\"";
        for (size_t i = 0; i < width; ++i) {
            if (key[i] >= 0x20 && key[i] < 0x7F)
                text += static_cast<char>(key[i]);
            else
                text += {'\\', 'x', digits[key[i] >> 4], digits[key[i] & 15]};
        }
        return text + "\"";
    }

    static uint32_t hash(const unsigned char *key, size_t width)
    {
        uint32_t h = 2166136261u; /* FNV-1a */
        for (size_t i = 0; i < width; ++i)
            h = (h ^ key[i]) * 16777619u;
        return h;
    }

    size_t entry_size(size_t at, size_t width) const
    {
        const unsigned char *count = arena_.data() + at + 1 + width;
        size_t size = 1 + width + 1;
        for (int i = 0; i < *count; ++i) {
            const unsigned char *column = count + size - width - 1; /* its tag */
            size += 3 + (column[1] | static_cast<size_t>(column[2]) << 8);
        }
        return size;
    }

    /* The slot that holds the key, or NONE. */
    size_t slot_of(const unsigned char *key, size_t width) const
    {
        if (slots_.empty())
            return NONE;
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash(key, width) & mask; slots_[i]; i = (i + 1) & mask)
            if (memcmp(arena_.data() + slots_[i] - 1 + 1, key, width) == 0)
                return i;
        return NONE;
    }

    size_t entry_of(const unsigned char *key, size_t width) const
    {
        const size_t slot = slot_of(key, width);
        return slot == NONE ? NONE : slots_[slot] - 1;
    }

    void insert_slot(size_t at, size_t width)
    {
        const size_t mask = slots_.size() - 1;
        size_t i = hash(arena_.data() + at + 1, width) & mask;
        while (slots_[i])
            i = (i + 1) & mask;
        slots_[i] = static_cast<uint32_t>(at + 1);
    }

    /* Frees a slot, moving back the entries after it that may not stay behind a gap. */
    void erase_slot(size_t slot, size_t width)
    {
        const size_t mask = slots_.size() - 1;
        size_t hole = slot;
        for (size_t j = (slot + 1) & mask; slots_[j]; j = (j + 1) & mask) {
            const size_t home = hash(arena_.data() + slots_[j] - 1 + 1, width) & mask;
            const bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
            if (!stays) {
                slots_[hole] = slots_[j];
                hole = j;
            }
        }
        slots_[hole] = 0;
    }

    /* Marks the live entry at `at` dead (its slot is the caller's to free). */
    void kill(size_t at, size_t width)
    {
        const size_t size = entry_size(at, width);
        arena_[at] = 0;
        --live_;
        live_bytes_ -= size;
        dead_bytes_ += size;
    }

    void rebuild_slots(size_t count, size_t width)
    {
        std::vector<uint32_t>(count, 0).swap(slots_);
        for (size_t at = 0; at < arena_.size(); at += entry_size(at, width))
            if (arena_[at])
                insert_slot(at, width);
    }

    void grow_slots(size_t width)
    {
        rebuild_slots(std::min(SLOTS_MOST, std::max<size_t>(64, slots_.size() * 2)), width);
    }

    /* Room for an entry of `need` bytes (see the class's comment). */
    void make_room(size_t need, size_t width)
    {
        if (dead_bytes_ * 4 < arena_.size() || live_ >= PLACES_KEPT) {
            for (size_t at = 0; at < arena_.size(); at += entry_size(at, width)) {
                const bool enough = dead_bytes_ * 4 >= arena_.size() &&
                                    live_ <= PLACES_KEPT / 4 * 3 &&
                                    live_bytes_ + need <= ARENA_MOST;
                if (enough)
                    break;
                if (arena_[at]) {
                    const size_t slot = slot_of(arena_.data() + at + 1, width);
                    kill(at, width);
                    erase_slot(slot, width);
                }
            }
        }
        /* compaction: the live entries slide to the front, in their order */
        size_t to = 0;
        for (size_t at = 0; at < arena_.size();) {
            const size_t size = entry_size(at, width);
            if (arena_[at]) {
                memmove(arena_.data() + to, arena_.data() + at, size);
                to += size;
            }
            at += size;
        }
        arena_.resize(to);
        dead_bytes_ = 0;
        rebuild_slots(slots_.size(), width);
    }

    std::vector<unsigned char> arena_;
    std::vector<uint32_t> slots_;
    size_t live_ = 0;       /* live entries */
    size_t live_bytes_ = 0; /* their bytes in the arena */
    size_t dead_bytes_ = 0; /* the dead entries' */
};

/* By StoreKind; the areas' stays empty. */
PlaceMemory &memory(StoreKind kind)
{
    static PlaceMemory memories[3];
    return memories[kind];
}

bool kind_keeps_places(StoreKind kind) { return kind == STORE_DOCTORS || kind == STORE_LOCATIONS; }

} // namespace

void store_places_reset(StoreKind kind)
{
    if (kind_keeps_places(kind))
        memory(kind).reset();
}

void store_places_remember(StoreKind kind, const unsigned char *key, const Place &place)
{
    if (kind_keeps_places(kind))
        memory(kind).remember(key, kind_def(kind).key_width, place);
}

bool store_places_claim(StoreKind kind, const unsigned char *key, const Place &place)
{
    if (!kind_keeps_places(kind))
        return true;
    PlaceMemory &m = memory(kind);
    const size_t width = kind_def(kind).key_width;
    switch (m.seen(key, width, place)) {
    case PlaceMemory::other: return false;
    case PlaceMemory::absent: m.remember(key, width, place); return true;
    case PlaceMemory::same: return true;
    }
    return true;
}

bool store_places_find(StoreKind kind, const unsigned char *key, Place *out)
{
    return kind_keeps_places(kind) && memory(kind).find(key, kind_def(kind).key_width, out);
}

void store_places_forget(StoreKind kind, const unsigned char *key)
{
    if (kind_keeps_places(kind))
        memory(kind).forget(key, kind_def(kind).key_width);
}

size_t store_places_heap(StoreKind kind)
{
    return kind_keeps_places(kind) ? memory(kind).heap() : 0;
}

size_t store_places_count(StoreKind kind)
{
    return kind_keeps_places(kind) ? memory(kind).live() : 0;
}

bool store_places_check(StoreKind kind, std::string *what)
{
    std::string reason;
    const bool sound =
        !kind_keeps_places(kind) || memory(kind).check(kind_def(kind).key_width, &reason);
    if (what)
        *what = reason;
    return sound;
}
