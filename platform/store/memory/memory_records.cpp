/* The record part of the memory backend (memory_backend.h), and the store of it alone (admin.h
 * store_open_memory_records, Dirvault.dll's): every kind's records by key, the departed sort
 * names of codes deleted or re-keyed away, and for the name order an index of places. A place is
 * the order's columns joined; they all have fixed widths, so comparing the joined bytes compares
 * the columns in turn, as the layer's row values do.
 *
 * A transaction works on the live maps and keeps a copy of them from its begin: a rollback, or a
 * commit whose file cannot be saved, puts the copy back. */
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/memory/memory_backend.h"
#include "platform/store/memory/store_file.h"

namespace {

// Keeps fixed-width records of three kinds in ordered maps and serves lookups, ordered walks and
// transactions on them through the RECORDS table. Single rows change through add_row and
// remove_row, which keep the name index in step with the records. begin, commit and rollback must
// pair up, since they push and pop copies on one stack in the shared state. The file is read once,
// at opening, and rewritten in full by an outermost commit; until then a change exists in memory
// only.
const char HEADER[] = "DIRVAULT 1";
// Indexed by StoreKind, like the maps in Data, so the order here must match that enum's values.
const char *const TAGS[] = {"area", "doctor", "location"};
// Kind 0 has no departed tag: load accepts no such line for it, and departed[0] must stay empty,
// or save would build a tag from a null pointer.
const char *const DEPARTED_TAGS[] = {nullptr, "doctor-departed", "location-departed"};

// Copied, moved and reset as one value by begin, rollback and clear, so whatever a transaction
// must be able to undo belongs in here. by_name is not saved; load rebuilds it through add_row.
struct Data {
    std::map<std::string, std::string> records[3];  /* key form -> whole record */
    std::map<std::string, std::string> departed[3]; /* code -> its sort names then, joined */
    std::map<std::string, std::string> by_name[3];  /* name-order place -> key */
};

struct Records {
    bool open = false;
    std::string path; /* "" when in memory only */
    Data data;
    std::vector<Data> saved; /* one copy per open transaction, the innermost last */
};

Records state;

// Keys are bytes of a fixed width with no terminator needed, so the caller must supply at least
// key_width readable bytes.
std::string key_of(StoreKind kind, const unsigned char *key)
{
    return std::string(reinterpret_cast<const char *>(key), kind_def(kind).key_width);
}

/* The joined sort names of a record. */
std::string sort_names(const KindDef &k, const std::string &record)
{
    DerivedColumns derived;
    kind_derive(k, reinterpret_cast<const unsigned char *>(record.data()), &derived);
    std::string names;
    for (int i = 0; i < k.sort_count; ++i)
        names.append(reinterpret_cast<const char *>(derived.sort[i]), k.sort[i].width);
    return names;
}

/* Splits joined sort names (and a key) into the values of a place. */
void split(const KindDef &k, const std::string &joined, Place *at, int columns)
{
    size_t offset = 0;
    for (int i = 0; i < columns; ++i) {
        // The last column is the key, unless only the sort names were asked for.
        size_t width = i < columns - 1 || columns == k.sort_count ? k.sort[i].width : k.key_width;
        at->value[i].tag = 0;
        at->value[i].bytes.assign(joined, offset, width);
        offset += width;
    }
}

// The key must not be present yet: overwriting a record whose sort names differ would leave its
// old place in by_name. insert and load check this first.
void add_row(StoreKind kind, const std::string &key, const std::string &record)
{
    const KindDef &k = kind_def(kind);
    state.data.records[kind][key] = record;
    // The key at the end keeps records with equal sort names apart and orders them by key.
    state.data.by_name[kind][sort_names(k, record) + key] = key;
}

void remove_row(StoreKind kind, const std::string &key)
{
    auto found = state.data.records[kind].find(key);
    if (found == state.data.records[kind].end())
        return;
    // The place is worked out again from the stored record, so this has to come before the record
    // is erased.
    state.data.by_name[kind].erase(sort_names(kind_def(kind), found->second) + key);
    state.data.records[kind].erase(found);
}

bool save(std::string *reason)
{
    if (state.path.empty())
        return true;
    std::vector<StoreLine> lines;
    for (int kind = 0; kind < 3; ++kind) {
        for (const auto &item : state.data.records[kind])
            lines.push_back(StoreLine{TAGS[kind], {item.second}});
        for (const auto &item : state.data.departed[kind])
            lines.push_back(StoreLine{DEPARTED_TAGS[kind], {item.first, item.second}});
    }
    return store_file_save(state.path, HEADER, lines, *reason);
}

// Walks up to limit rows strictly beyond from, in either direction, or from the matching end when
// from is null. With places A, B and C, starting from B visits C going forward and A going
// backward.
int32_t seek(BackendCall &, StoreKind kind, bool by_name, bool forward, const Place *from,
             size_t limit, BackendRowVisit visit, void *context, size_t *rows)
{
    const KindDef &k = kind_def(kind);
    // A kind without a code order is walked by name whatever the caller asked for.
    const bool name_order = by_name || !k.has_code_order;
    const int columns = order_columns(k, by_name);
    /* the order's map: place -> key; under the code order the records themselves */
    const std::map<std::string, std::string> &order =
        name_order ? state.data.by_name[kind] : state.data.records[kind];
    std::string at;
    for (int i = 0; from && i < from->count; ++i)
        at += from->value[i].bytes;
    // A from with fewer columns than a place is a prefix, which sorts before the places it begins.
    // Forward therefore includes the rows with exactly those sort names, and backward leaves them
    // out.
    auto it = !from ? (forward ? order.begin() : order.end())
                    : (forward ? order.upper_bound(at) : order.lower_bound(at));
    Place place;
    place.count = columns;
    *rows = 0;
    while (*rows < limit) {
        if (!forward) {
            if (it == order.begin())
                break;
            // Backward, the iterator stands one past the next row, so it steps before reading;
            // forward it steps after the visit.
            --it;
        } else if (it == order.end()) {
            break;
        }
        const std::string &key = name_order ? it->second : it->first;
        const std::string &record = state.data.records[kind].at(key);
        if (name_order) {
            split(k, it->first, &place, columns);
        } else {
            place.value[0].tag = 0;
            place.value[0].bytes = key;
        }
        // The row only points into the maps and into place, which the next step overwrites, so a
        // visitor must copy what it wants to keep. It must not remove the current row either, as
        // the iterator still stands on it.
        BackendRow row;
        row.record = reinterpret_cast<const unsigned char *>(record.data());
        row.record_size = record.size();
        row.key = reinterpret_cast<const unsigned char *>(key.data());
        row.key_size = key.size();
        row.sort = k.sort_from_key
                       ? reinterpret_cast<const unsigned char *>(place.value[0].bytes.data())
                       : nullptr;
        row.sort_size = k.sort_from_key ? place.value[0].bytes.size() : 0;
        row.place = &place;
        // Counted before the visit, so a row at which the visitor stops is included in *rows.
        ++*rows;
        if (int32_t stop = visit(row, context))
            return stop;
        if (forward)
            ++it;
    }
    return STORE_OK;
}

// Finds where a code stands in the name order, even after its record is gone. A live record wins
// over departed names, and when neither exists at is left untouched.
int32_t anchor(BackendCall &, StoreKind kind, const unsigned char *key, Place *at, bool *found)
{
    const KindDef &k = kind_def(kind);
    const std::string code = key_of(kind, key);
    auto live = state.data.records[kind].find(code);
    if (live != state.data.records[kind].end()) {
        split(k, sort_names(k, live->second), at, k.sort_count);
        *found = true;
        return STORE_OK;
    }
    auto gone = state.data.departed[kind].find(code);
    *found = gone != state.data.departed[kind].end();
    if (*found)
        split(k, gone->second, at, k.sort_count);
    return STORE_OK;
}

int32_t read(BackendCall &, StoreKind kind, const unsigned char *key, std::string *record,
             bool *found)
{
    auto it = state.data.records[kind].find(key_of(kind, key));
    *found = it != state.data.records[kind].end();
    if (*found)
        *record = it->second;
    return STORE_OK;
}

int32_t each(BackendCall &, StoreKind kind, StoreVisit visit, void *context)
{
    for (const auto &item : state.data.records[kind])
        if (int32_t stop = visit(reinterpret_cast<const unsigned char *>(item.second.data()),
                                 item.second.size(), context))
            return stop;
    return STORE_OK;
}

int32_t exists(BackendCall &, StoreKind kind, const unsigned char *key, bool *here)
{
    *here = state.data.records[kind].count(key_of(kind, key)) != 0;
    return STORE_OK;
}

// A key already present gives STORE_EXISTS and leaves the stored record as it was.
int32_t insert(BackendCall &, StoreKind kind, const DerivedColumns &derived,
               const unsigned char *record)
{
    const std::string key = key_of(kind, derived.key);
    if (state.data.records[kind].count(key))
        return STORE_EXISTS;
    add_row(kind, key,
            std::string(reinterpret_cast<const char *>(record), kind_def(kind).record_size));
    return STORE_OK;
}

int32_t update(BackendCall &call, StoreKind kind, const DerivedColumns &derived,
               const unsigned char *record, const unsigned char *previous)
{
    // The old row goes first so that a record keeping its key does not collide with itself. If the
    // new key belongs to another record, insert refuses with the old row already removed, and only
    // a rollback brings it back.
    remove_row(kind, key_of(kind, previous));
    return insert(call, kind, derived, record);
}

int32_t remove(BackendCall &, StoreKind kind, const unsigned char *key, bool *removed)
{
    const std::string code = key_of(kind, key);
    *removed = state.data.records[kind].count(code) != 0;
    remove_row(kind, code);
    return STORE_OK;
}

// Must run before the record is removed or re-keyed, because the names are taken from the live
// record; for an absent key it does nothing. A later departure of the same code replaces the
// earlier names.
int32_t depart(BackendCall &, StoreKind kind, const unsigned char *key)
{
    const std::string code = key_of(kind, key);
    auto live = state.data.records[kind].find(code);
    if (live != state.data.records[kind].end())
        state.data.departed[kind][code] = sort_names(kind_def(kind), live->second);
    return STORE_OK;
}

int32_t undepart(BackendCall &, StoreKind kind, const unsigned char *key)
{
    state.data.departed[kind].erase(key_of(kind, key));
    return STORE_OK;
}

int32_t begin(BackendCall &, bool)
{
    // Copies the whole store, so the cost of a begin grows with all the records held, not with the
    // changes that follow.
    state.saved.push_back(state.data);
    return STORE_OK;
}

int32_t commit(BackendCall &call, bool nested)
{
    std::string reason;
    // A nested commit writes nothing and drops only its own copy, so the outer copy can still undo
    // its changes. When saving fails the copy stays on the stack for the rollback to use.
    if (!nested && !save(&reason))
        return call.fail(STORE_DATABASE, "saving the store: " + reason); /* rolled back */
    state.saved.pop_back();
    return STORE_OK;
}

// Needs an open transaction, since back() on an empty vector is undefined. Moving the copy is
// enough because it is popped straight after.
void rollback(bool)
{
    state.data = std::move(state.saved.back());
    state.saved.pop_back();
}

int32_t count(BackendCall &, StoreKind kind, long long *n)
{
    *n = static_cast<long long>(state.data.records[kind].size());
    return STORE_OK;
}

/* Every record by key, with the place its derived names give it: the memory store keeps no
 * columns of its own besides the record, so every row it holds is as the lists see it. */
int32_t rows(BackendCall &, StoreKind kind, BackendRowVisit visit, void *context)
{
    // Visits in key order, yet each place is built for the name order, sort names and then key.
    const KindDef &k = kind_def(kind);
    Place place;
    place.count = order_columns(k, true);
    for (const auto &item : state.data.records[kind]) {
        split(k, sort_names(k, item.second) + item.first, &place, place.count);
        BackendRow row;
        row.record = reinterpret_cast<const unsigned char *>(item.second.data());
        row.record_size = item.second.size();
        row.key = reinterpret_cast<const unsigned char *>(item.first.data());
        row.key_size = item.first.size();
        row.sort = k.sort_from_key
                       ? reinterpret_cast<const unsigned char *>(place.value[0].bytes.data())
                       : nullptr;
        row.sort_size = k.sort_from_key ? place.value[0].bytes.size() : 0;
        row.place = &place;
        if (int32_t stop = visit(row, context))
            return stop;
    }
    return STORE_OK;
}

int32_t clear(BackendCall &)
{
    // The file, path and saved copies are untouched, so a rollback undoes this and a commit makes
    // it lasting.
    state.data = Data();
    return STORE_OK;
}

/* Loads the lines of a store file into the empty store; false with the reason on a bad line. */
bool load(const std::string &file, const std::vector<StoreLine> &lines, std::string *reason)
{
    for (const StoreLine &line : lines) {
        bool known = false;
        for (int kind = 0; kind < 3 && !known; ++kind) {
            const KindDef &k = kind_def(static_cast<StoreKind>(kind));
            size_t names = 0;
            for (int i = 0; i < k.sort_count; ++i)
                names += k.sort[i].width;
            // The size is checked before kind_derive reads the bytes as a whole record.
            if (line.tag == TAGS[kind] && line.fields.size() == 1 &&
                line.fields[0].size() == k.record_size) {
                DerivedColumns derived;
                kind_derive(k, reinterpret_cast<const unsigned char *>(line.fields[0].data()),
                            &derived);
                std::string key = key_of(static_cast<StoreKind>(kind), derived.key);
                // A blank or repeated key leaves known false, so the break ends in the error
                // below.
                if (key.find_first_not_of(' ') == std::string::npos ||
                    state.data.records[kind].count(key))
                    break;
                add_row(static_cast<StoreKind>(kind), key, line.fields[0]);
                known = true;
            } else if (DEPARTED_TAGS[kind] && line.tag == DEPARTED_TAGS[kind] &&
                       line.fields.size() == 2 && line.fields[0].size() == k.key_width &&
                       line.fields[1].size() == names) {
                state.data.departed[kind][line.fields[0]] = line.fields[1];
                known = true;
            }
        }
        if (!known) {
            *reason = file + ": a line that is not a record of its kind, or a repeated key";
            return false;
        }
    }
    return true;
}

// Filled by position, so the entries must keep the field order of StoreRecordOps, null slots
// included.
const StoreRecordOps RECORDS = {seek,    anchor,  read,   each,     exists, insert, update,
                                nullptr, remove,  depart, undepart, begin,  commit, rollback,
                                nullptr, nullptr, count,  rows,     clear};

} // namespace

const StoreRecordOps *memory_records_open(const char *path, int32_t *status, std::string *reason)
{
    // load needs an empty store, so whatever an earlier opening left is dropped first.
    memory_records_close();
    try {
        std::string file = store_file_in_memory(path) ? std::string() : std::string(path);
        if (!file.empty()) {
            std::vector<StoreLine> lines;
            // A missing file yields no lines and so opens as an empty store. A bad line may come
            // after good ones, hence the close, which discards the rows already added.
            if (!store_file_load(file, HEADER, lines, *reason) || !load(file, lines, reason)) {
                memory_records_close();
                *status = STORE_BAD_FILE;
                return nullptr;
            }
        }
        state.path = file;
        state.open = true;
        return &RECORDS;
    } catch (const std::bad_alloc &) {
        memory_records_close();
        *status = STORE_NO_MEMORY;
        *reason = "out of memory";
        return nullptr;
    }
}

// Drops open transactions along with the data and writes nothing to the file.
void memory_records_close(void)
{
    state.data = Data();
    state.saved.clear();
    state.path.clear();
    state.open = false;
}

int32_t store_open_memory_records(const char *file)
{
    // The null settings functions make memory_open attach a store with records only.
    const MemoryParts records = {memory_records_open, memory_records_close, nullptr, nullptr};
    return memory_open(records, file, nullptr);
}
