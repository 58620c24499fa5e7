/* The record store of the Windows stand-in (Dirvault.dll): areas, doctors and locations kept in
 * memory, optionally backed by a plain file (memory_store.h).
 *
 * Each kind keeps its whole records byte for byte, indexed by key (area name, 20 characters;
 * doctor or location code, 8 characters), so the store order 0 is the byte order of the key. The
 * order 1 of doctors and locations is the byte order of the name (a doctor's five name parts, bytes
 * 30-149; a location's name, bytes 10-39) and then of the code. Areas have one order, by name.
 *
 * Pages, as the lookups library's record window expects them: a list call writes up to `count`
 * entries into slots 0, 1, ... in store order with no gap, and fills every slot after the last
 * entry with blanks, so its key is blank.
 *
 *   direction  anchor             entries
 *   0 first    none               the first `count` of the store
 *   1 last     none               the last `count`, the store's last entry last
 *   2 after    key of an entry    the `count` that follow the anchor, the next one first
 *   3 before   key of an entry    the `count` that precede it, the one right before it last
 *
 * Under order 0 the anchor need not be stored: it is placed by its own key. Under order 1 the
 * anchor's place is that of its record's name and code; an anchor that is not stored gives an
 * empty page. A doctor list entry is the record's bytes 0-9 and 30-149 (130 bytes); areas and
 * locations are listed whole. Writes: an all-blank previous code adds the record, refused when
 * its code is stored already or blank; another previous code replaces that record (it may change
 * the code, but not to one that another record has). */
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "host/host_library.h"
#include "windows/store/memory_store.h"
#include "windows/store/store_file.h"

namespace {

enum Kind { AREA, DOCTOR, LOCATION, KINDS };

/* Where each kind keeps its key and name, and how big its record and list entry are. */
struct KindLayout {
    const char *tag;    /* line tag in the file */
    size_t size;        /* whole record */
    size_t key;         /* offset of the key */
    size_t key_width;   /* 20 for area names, 8 for codes */
    size_t name;        /* offset of the name that order 1 sorts by */
    size_t name_width;  /* its width */
    size_t entry_size;  /* list entry: the record, or for doctors bytes 0-9 and 30-149 */
};

const KindLayout layouts[KINDS] = {
    {"area", 84, 4, 20, 4, 20, 84},
    {"doctor", 373, 0, 8, 30, 120, 130},
    {"location", 40, 0, 8, 10, 30, 40},
};

const char header[] = "DIRVAULT 1";

struct Vault {
    bool open = false;
    std::string path;                         /* "" when in memory only */
    std::map<std::string, std::string> records[KINDS]; /* key -> whole record */
    int32_t fail_next_write = 0;              /* vault_fail_next_write */
    int32_t list_calls = 0;                   /* vault_list_calls */
    std::string error;                        /* vault_last_error */
};

Vault vault;

bool blank(const char *text, size_t width) {
    for (size_t i = 0; i < width; ++i)
        if (text[i] != ' ')
            return false;
    return true;
}

/* A key as the store sees it: exactly key_width bytes, whatever follows them. A NUL inside the
 * width ends the content and the rest counts as blanks, as the record fields are read. */
std::string key_of(Kind kind, const char *text) {
    std::string key(text, layouts[kind].key_width);
    size_t nul = key.find('\0');
    if (nul != std::string::npos)
        std::fill(key.begin() + nul, key.end(), ' ');
    return key;
}

std::string record_key(Kind kind, const std::string &record) {
    return key_of(kind, record.data() + layouts[kind].key);
}

std::string sort_key(Kind kind, int32_t order, const std::string &record) {
    const KindLayout &layout = layouts[kind];
    if (order == 0)
        return record_key(kind, record);
    return record.substr(layout.name, layout.name_width) + record_key(kind, record);
}

/* Rewrites the file after a change; true when there is none or it was written. */
bool save() {
    if (vault.path.empty())
        return true;
    std::vector<StoreLine> lines;
    for (int kind = 0; kind < KINDS; ++kind)
        for (const auto &item : vault.records[kind])
            lines.push_back(StoreLine{layouts[kind].tag, {item.second}});
    return store_file_save(vault.path, header, lines, vault.error);
}

/* Stores a record under its key, replacing `previous` when given; undone when the save fails. */
int32_t put(Kind kind, const std::string *previous, const std::string &record) {
    std::map<std::string, std::string> &records = vault.records[kind];
    std::string key = record_key(kind, record);
    if (blank(key.data(), key.size()))
        return STORE_BLANK_KEY;
    std::map<std::string, std::string>::iterator old = records.end();
    if (previous) {
        old = records.find(*previous);
        if (old == records.end())
            return STORE_NOT_FOUND;
    }
    if (key != (previous ? *previous : std::string()) && records.count(key))
        return STORE_EXISTS;

    std::map<std::string, std::string> before = records;
    if (old != records.end())
        records.erase(old);
    records[key] = record;
    if (!save()) {
        records.swap(before);
        return STORE_SAVE_FAILED;
    }
    return 0;
}

void blank_page(Kind kind, void *page, int32_t count) {
    if (page && count > 0)
        memset(page, ' ', layouts[kind].entry_size * (size_t)count);
}

void write_entry(Kind kind, const std::string &record, unsigned char *slot) {
    if (kind == DOCTOR) {
        memcpy(slot, record.data(), 10);
        memcpy(slot + 10, record.data() + 30, 120);
    } else {
        memcpy(slot, record.data(), layouts[kind].size);
    }
}

int32_t list(Kind kind, int32_t direction, const char *anchor, int32_t order, void *page,
             int32_t count) {
    if (!page || count <= 0)
        return STORE_BAD_ARGUMENT;
    blank_page(kind, page, count);
    if (!vault.open)
        return STORE_NOT_OPEN;
    ++vault.list_calls;
    if (direction < 0 || direction > 3 || order < 0 || order > 1 ||
        ((direction == 2 || direction == 3) && !anchor))
        return STORE_BAD_ARGUMENT;

    const std::map<std::string, std::string> &records = vault.records[kind];
    std::vector<std::pair<std::string, const std::string *>> sorted; /* sort key, record */
    sorted.reserve(records.size());
    for (const auto &item : records)
        sorted.emplace_back(sort_key(kind, order, item.second), &item.second);
    std::sort(sorted.begin(), sorted.end());

    size_t first = 0, end = sorted.size(); /* the entries the direction allows */
    if (direction == 2 || direction == 3) {
        std::string place = key_of(kind, anchor);
        if (order != 0) {
            auto found = records.find(place);
            if (found == records.end())
                return 0; /* an empty page: nothing is known to follow or precede it */
            place = sort_key(kind, order, found->second);
        }
        auto cmp = [](const std::pair<std::string, const std::string *> &item,
                      const std::string &value) { return item.first < value; };
        size_t at = std::lower_bound(sorted.begin(), sorted.end(), place, cmp) - sorted.begin();
        if (direction == 2)
            first = (at < sorted.size() && sorted[at].first == place) ? at + 1 : at;
        else
            end = at;
    }
    size_t take = std::min<size_t>((size_t)count, end - first);
    if (direction == 1 || direction == 3)
        first = end - take;

    unsigned char *slot = (unsigned char *)page;
    for (size_t i = 0; i < take; ++i, slot += layouts[kind].entry_size)
        write_entry(kind, *sorted[first + i].second, slot);
    return 0;
}

int32_t read(Kind kind, const char *key, void *out) {
    if (!key || !out)
        return STORE_BAD_ARGUMENT;
    if (!vault.open)
        return STORE_NOT_OPEN;
    auto found = vault.records[kind].find(key_of(kind, key));
    if (found == vault.records[kind].end())
        return STORE_NOT_FOUND;
    memcpy(out, found->second.data(), found->second.size());
    return 0;
}

int32_t write(Kind kind, const char *previous_code, const void *record) {
    if (!previous_code || !record)
        return STORE_BAD_ARGUMENT;
    if (!vault.open)
        return STORE_NOT_OPEN;
    if (vault.fail_next_write != 0) {
        int32_t status = vault.fail_next_write;
        vault.fail_next_write = 0;
        return status;
    }
    std::string bytes((const char *)record, layouts[kind].size);
    std::string previous = key_of(kind, previous_code);
    return put(kind, blank(previous.data(), previous.size()) ? nullptr : &previous, bytes);
}

int32_t add(Kind kind, const void *record) {
    if (!record)
        return STORE_BAD_ARGUMENT;
    if (!vault.open)
        return STORE_NOT_OPEN;
    return put(kind, nullptr, std::string((const char *)record, layouts[kind].size));
}

/* Runs a store operation, turning an allocation failure into a status: no exception crosses the
 * DLL boundary. A failing copy of the records inside put leaves them as they were. */
template <typename Operation> int32_t guarded(Operation operation) {
    try {
        return operation();
    } catch (const std::bad_alloc &) {
        return STORE_NO_MEMORY;
    }
}

} // namespace

extern "C" {

int32_t HOST_CALL area_list(int32_t direction, const char *anchor, void *page, int32_t count) {
    return guarded([&] { return list(AREA, direction, anchor, 0, page, count); });
}

int32_t HOST_CALL doctor_list(int32_t, int32_t, int32_t direction, const char *anchor,
                              int32_t order, void *page, int32_t count) {
    return guarded([&] { return list(DOCTOR, direction, anchor, order, page, count); });
}

int32_t HOST_CALL location_list(int32_t, int32_t, int32_t direction, const char *anchor,
                                int32_t order, void *page, int32_t count) {
    return guarded([&] { return list(LOCATION, direction, anchor, order, page, count); });
}

int32_t HOST_CALL area_read(const char *name, void *out) { return read(AREA, name, out); }
int32_t HOST_CALL doctor_read(const char *code, void *out) { return read(DOCTOR, code, out); }
int32_t HOST_CALL location_read(const char *code, void *out) { return read(LOCATION, code, out); }

int32_t HOST_CALL doctor_write(const char *previous_code, const void *record) {
    return guarded([&] { return write(DOCTOR, previous_code, record); });
}

int32_t HOST_CALL location_write(const char *previous_code, const void *record) {
    return guarded([&] { return write(LOCATION, previous_code, record); });
}

int32_t HOST_CALL vault_open(const char *path) {
    vault_close();
    return guarded([&] {
        vault.error.clear();
        std::string file = store_file_in_memory(path) ? std::string() : std::string(path);
        if (!file.empty()) {
            std::vector<StoreLine> lines;
            if (!store_file_load(file, header, lines, vault.error))
                return (int32_t)STORE_BAD_FILE;
            for (const StoreLine &line : lines) {
                int kind = 0;
                while (kind < KINDS && line.tag != layouts[kind].tag)
                    ++kind;
                if (kind == KINDS || line.fields.size() != 1 ||
                    line.fields[0].size() != layouts[kind].size) {
                    vault.error = file + ": a line is not a record of its kind";
                    vault_close();
                    return (int32_t)STORE_BAD_FILE;
                }
                std::string key = record_key((Kind)kind, line.fields[0]);
                if (blank(key.data(), key.size()) || vault.records[kind].count(key)) {
                    vault.error = file + ": a record with a blank or repeated key";
                    vault_close();
                    return (int32_t)STORE_BAD_FILE;
                }
                vault.records[kind][key] = line.fields[0];
            }
        }
        vault.path = file;
        vault.open = true;
        return (int32_t)0;
    });
}

void HOST_CALL vault_close(void) {
    for (auto &records : vault.records)
        records.clear();
    vault.path.clear();
    vault.open = false;
    vault.fail_next_write = 0;
    vault.list_calls = 0;
}

const char *HOST_CALL vault_last_error(void) { return vault.error.c_str(); }

int32_t HOST_CALL vault_add_area(const void *record) {
    return guarded([&] { return add(AREA, record); });
}

int32_t HOST_CALL vault_add_doctor(const void *record) {
    return guarded([&] { return add(DOCTOR, record); });
}

int32_t HOST_CALL vault_add_location(const void *record) {
    return guarded([&] { return add(LOCATION, record); });
}

void HOST_CALL vault_fail_next_write(int32_t status) { vault.fail_next_write = status; }

int32_t HOST_CALL vault_list_calls(void) { return vault.list_calls; }

} /* extern "C" */
