/* The shared layer's state (see layer.h): one attached backend per process (per DLL on Windows),
 * the error text, the read-only reason, the transaction depth and the remembered places. */
#include "platform/store/layer.h"

#include <string.h>

#include <algorithm>
#include <vector>

#include "platform/store/store.h"

namespace {

/* Where the entries of the current walk were handed out, for one kind (see layer.h), packed so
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
 * Invariants: every live entry has exactly one slot and no key two live entries;
 * live_bytes + dead_bytes == arena.size(); arena.capacity() <= ARENA_MOST and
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
            arena_.reserve(std::min(ARENA_MOST, std::max({arena_.capacity() * 2,
                                                          static_cast<size_t>(4096),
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

private:
    static constexpr size_t NONE = static_cast<size_t>(-1);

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

struct Layer {
    const StoreBackend *backend = nullptr;  /* null while closed */
    std::string read_only;                  /* why writes are refused, or empty */
    std::string error = "no store is open"; /* store_layer_error() */
    int depth = 0;                          /* open transactions and savepoints */
    int32_t failing_write = 0;              /* store_fail_next_write */
    int32_t list_calls = 0;                 /* store_list_calls */
    PlaceMemory places[3];                  /* by StoreKind */
};

Layer &layer()
{
    static Layer state;
    return state;
}

bool kind_keeps_places(StoreKind kind) { return kind == STORE_DOCTORS || kind == STORE_LOCATIONS; }

} // namespace

void store_layer_attach(const StoreBackend *backend, const std::string &read_only)
{
    store_layer_detach();
    Layer &l = layer();
    l.backend = backend;
    l.read_only = read_only;
    l.error.clear();
}

void store_layer_detach(void)
{
    Layer &l = layer();
    if (l.backend && l.backend->close)
        l.backend->close();
    l.backend = nullptr;
    l.read_only.clear();
    l.depth = 0;
    l.failing_write = 0;
    l.list_calls = 0;
    for (PlaceMemory &m : l.places)
        m.reset();
    l.error = "no store is open";
}

const StoreBackend *store_layer_backend(void) { return layer().backend; }

void HOST_CALL store_close(void) { store_layer_detach(); }

int32_t store_layer_ready(const char *what)
{
    Layer &l = layer();
    if (!l.backend)
        return store_fail(STORE_NOT_OPEN, what);
    if (l.depth == 0 && l.backend->ready)
        return store_call(what, [&](BackendCall &call) { return l.backend->ready(call); });
    return STORE_OK;
}

const char *store_layer_error(void) { return layer().error.c_str(); }

const char *HOST_CALL store_last_error(void) { return store_layer_error(); }

void store_set_error(const std::string &text) { layer().error = text; }

int32_t store_fail(int32_t status, const char *what)
{
    const char *reason = "failed";
    switch (status) {
    case STORE_NOT_OPEN: reason = "no store is open"; break;
    case STORE_BAD_ARGUMENT: reason = "invalid argument"; break;
    case STORE_NOT_FOUND: reason = "no such record"; break;
    case STORE_EXISTS: reason = "the key exists already"; break;
    case STORE_BLANK_KEY: reason = "the key is blank"; break;
    case STORE_CORRUPT: reason = "the stored record has the wrong size"; break;
    case STORE_NO_MEMORY: reason = "out of memory"; break;
    case STORE_READ_ONLY: reason = "the store may only be read"; break;
    case STORE_UNAVAILABLE: reason = "the database server cannot be reached"; break;
    default: break;
    }
    return store_fail_text(status, what, reason);
}

int32_t store_fail_text(int32_t status, const char *what, const std::string &reason)
{
    /* the text is best effort: without memory for it the status still tells */
    try {
        layer().error = std::string(what) + ": " + reason;
    } catch (const std::bad_alloc &) {
        layer().error.clear();
    }
    return status;
}

int32_t store_backend_result(int32_t status, const char *what, const BackendCall &call)
{
    if (status == STORE_OK)
        return status;
    return call.reason.empty() ? store_fail(status, what)
                               : store_fail_text(status, what, call.reason);
}

int32_t store_check_writable(const char *what)
{
    const Layer &l = layer();
    if (!l.backend)
        return store_fail(STORE_NOT_OPEN, what);
    if (l.read_only.empty())
        return STORE_OK;
    return store_fail_text(STORE_READ_ONLY, what,
                           "the store may only be read (" + l.read_only + ")");
}

int32_t StoreTransaction::begin()
{
    int32_t status = store_check_writable("beginning a write");
    if (status != STORE_OK)
        return status;
    Layer &l = layer();
    if (!l.backend->records)
        return store_fail(STORE_NOT_OPEN, "beginning a write");
    nested_ = l.depth > 0;
    status = store_call("beginning a write", [&](BackendCall &call) {
        return l.backend->records->begin(call, nested_);
    });
    if (status != STORE_OK)
        return status;
    active_ = true;
    ++l.depth;
    return STORE_OK;
}

int32_t StoreTransaction::commit()
{
    Layer &l = layer();
    if (!active_ || !l.backend)
        return store_fail(STORE_BAD_ARGUMENT, "commit without a transaction");
    int32_t status = store_call("committing a write", [&](BackendCall &call) {
        return l.backend->records->commit(call, nested_);
    });
    if (status != STORE_OK)
        return status; /* the destructor rolls back */
    active_ = false;
    --l.depth;
    return STORE_OK;
}

StoreTransaction::~StoreTransaction()
{
    Layer &l = layer();
    if (!active_ || !l.backend)
        return;
    l.backend->records->rollback(nested_);
    --l.depth;
}

void store_places_reset(StoreKind kind)
{
    if (kind_keeps_places(kind))
        layer().places[kind].reset();
}

void store_places_remember(StoreKind kind, const unsigned char *key, const Place &place)
{
    if (kind_keeps_places(kind))
        layer().places[kind].remember(key, kind_def(kind).key_width, place);
}

bool store_places_claim(StoreKind kind, const unsigned char *key, const Place &place)
{
    if (!kind_keeps_places(kind))
        return true;
    PlaceMemory &m = layer().places[kind];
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
    return kind_keeps_places(kind) &&
           layer().places[kind].find(key, kind_def(kind).key_width, out);
}

void store_places_forget(StoreKind kind, const unsigned char *key)
{
    if (kind_keeps_places(kind))
        layer().places[kind].forget(key, kind_def(kind).key_width);
}

size_t store_places_heap(StoreKind kind)
{
    return kind_keeps_places(kind) ? layer().places[kind].heap() : 0;
}

size_t store_places_count(StoreKind kind)
{
    return kind_keeps_places(kind) ? layer().places[kind].live() : 0;
}

void store_fail_next_write(int32_t status) { layer().failing_write = status; }

int32_t store_layer_take_failing_write(void)
{
    int32_t status = layer().failing_write;
    layer().failing_write = 0;
    return status;
}

int32_t store_list_calls(void) { return layer().list_calls; }

void store_layer_count_list_call(void) { ++layer().list_calls; }
