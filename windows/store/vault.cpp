/* The record store of the Windows stand-in (Dirvault.dll): areas, doctors and locations kept in
 * memory, optionally backed by a plain file (memory_store.h). It keeps the same contract as the
 * SQLite stand-in of platform/store, so the library sees the same pages on either platform.
 *
 * Keys. A key argument is a fixed-width field: exactly 20 (area name) or 8 (code) bytes are
 * read, a NUL ends it early and the rest counts as blanks (the key form). Records are kept whole,
 * byte for byte, under the key form of their key field.
 *
 * Orders (the display_order of a list call). The sort form of a text is its key form with a-z
 * upper-cased, so that "de Vries" and "De Vries" stand together:
 *   areas      one order, whatever the value: sort form of the name, then the name's key form
 *   doctors    0: code; 1: sort forms of name_part_1 and name_part_2 (bytes 30-59, 60-89), code
 *   locations  0: code; 1: sort form of the name (bytes 10-39), code
 * Every order ends with the key, so it is total and a key positions exactly.
 *
 * Pages. A list call writes up to `count` entries into slots 0, 1, ... in the order's sense with
 * no gap, and fills every slot after the last entry with blanks, so its key is blank:
 *
 *   direction  anchor             entries
 *   0 first    not read           the first `count` of the order
 *   1 last     not read           the last `count`, the order's last entry last
 *   2 after    key of an entry    the `count` that follow the anchor, the next one first
 *   3 before   key of an entry    the `count` that precede it, the one right before it last
 *
 * The anchor need not be stored: under the code order and for areas its own bytes place it; under
 * the name order it stands where the record with that code stands, or, for a code that was
 * re-keyed away, where that record stood then (its departed sort names). A code never held has
 * no place and gives an empty page. A doctor list entry is the record's bytes 0-9 and 30-149
 * (130 bytes); areas and locations are listed whole. The result is 0 also for a short or empty
 * page. A null page, a count below 1, a direction outside 0-3, an order other than 0 or 1, or a
 * null anchor for directions 2 and 3 give STORE_BAD_ARGUMENT and leave the page untouched; with
 * no store open the page is left all blank.
 *
 * Writes, by their previous-code argument: all blank adds the record (its code must be new, else
 * STORE_EXISTS); anything else replaces the record of that code (STORE_NOT_FOUND when there is
 * none), and a changed code must not belong to another record (STORE_EXISTS). A blank code in the
 * record is refused (STORE_BLANK_KEY). A write is whole or not at all. */
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "host/host_library.h"
#include "windows/store/memory_store.h"
#include "windows/store/store_file.h"

namespace {

enum Kind { AREA, DOCTOR, LOCATION, KINDS };
enum { PAGE_FIRST = 0, PAGE_LAST = 1, PAGE_AFTER = 2, PAGE_BEFORE = 3 };

struct SortField {
    size_t offset; /* inside the whole record */
    size_t width;
};

/* What distinguishes the three directories. */
struct KindLayout {
    const char *tag;          /* line tag of a record in the file */
    const char *departed_tag; /* line tag of a re-keyed code, or null (areas) */
    size_t size;              /* whole record */
    size_t entry_size;        /* list entry */
    size_t key;               /* offset of the key */
    size_t key_width;         /* 20 for area names, 8 for codes */
    int sort_count;           /* name-order fields before the key */
    SortField sort[2];        /* name-order fields, most significant first */
    bool has_code_order;      /* order 0 sorts by the key alone */
};

const KindLayout layouts[KINDS] = {
    {"area", nullptr, 84, 84, 4, 20, 1, {{4, 20}, {0, 0}}, false},
    {"doctor", "doctor-departed", 373, 130, 0, 8, 2, {{30, 30}, {60, 30}}, true},
    {"location", "location-departed", 40, 40, 0, 8, 1, {{10, 30}, {0, 0}}, true},
};

const char header[] = "DIRVAULT 1";

struct Vault {
    bool open = false;                                  /* vault_open succeeded */
    std::string path;                                   /* "" when in memory only */
    std::map<std::string, std::string> records[KINDS];  /* key form -> whole record */
    std::map<std::string, std::string> departed[KINDS]; /* re-keyed code -> its sort names then */
    int32_t fail_next_write = 0;                        /* vault_fail_next_write */
    int32_t list_calls = 0;                             /* vault_list_calls */
    std::string error;                                  /* vault_last_error */
};

Vault vault;

std::string key_form(const char *text, size_t width) {
    std::string key(width, ' ');
    for (size_t i = 0; i < width && text[i] != '\0'; ++i)
        key[i] = text[i];
    return key;
}

std::string sort_form(const char *text, size_t width) {
    std::string sort = key_form(text, width);
    for (char &c : sort)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return sort;
}

bool blank(const std::string &key) { return key.find_first_not_of(' ') == std::string::npos; }

std::string record_key(Kind kind, const std::string &record) {
    return key_form(record.data() + layouts[kind].key, layouts[kind].key_width);
}

/* The sort names of a record: its name-order fields in sort form, one after the other. */
std::string sort_names(Kind kind, const std::string &record) {
    const KindLayout &layout = layouts[kind];
    std::string names;
    for (int i = 0; i < layout.sort_count; ++i)
        names += sort_form(record.data() + layout.sort[i].offset, layout.sort[i].width);
    return names;
}

bool by_name(Kind kind, int32_t order) { return order == 1 || !layouts[kind].has_code_order; }

/* A record's place in an order. All parts have fixed widths, so comparing the joined bytes
 * compares the parts in turn. */
std::string place_of(Kind kind, int32_t order, const std::string &record) {
    std::string key = record_key(kind, record);
    return by_name(kind, order) ? sort_names(kind, record) + key : key;
}

/* Where an anchor stands; false when it has no place (a code never held, under the name order). */
bool anchor_place(Kind kind, int32_t order, const char *anchor, std::string &place) {
    std::string key = key_form(anchor, layouts[kind].key_width);
    if (!by_name(kind, order)) {
        place = key;
        return true;
    }
    if (kind == AREA) {
        place = sort_form(key.data(), key.size()) + key;
        return true;
    }
    auto live = vault.records[kind].find(key);
    if (live != vault.records[kind].end()) {
        place = sort_names(kind, live->second) + key;
        return true;
    }
    auto gone = vault.departed[kind].find(key);
    if (gone == vault.departed[kind].end())
        return false;
    place = gone->second + key;
    return true;
}

/* Rewrites the file after a change; true when there is none or it was written. */
bool save() {
    if (vault.path.empty())
        return true;
    std::vector<StoreLine> lines;
    for (int kind = 0; kind < KINDS; ++kind) {
        for (const auto &item : vault.records[kind])
            lines.push_back(StoreLine{layouts[kind].tag, {item.second}});
        for (const auto &item : vault.departed[kind])
            lines.push_back(StoreLine{layouts[kind].departed_tag, {item.first, item.second}});
    }
    return store_file_save(vault.path, header, lines, vault.error);
}

/* The one write path: adds the record (previous null) or replaces the record of `previous`.
 * Works on copies and keeps them only once the file, if any, holds them. */
int32_t put(Kind kind, const std::string *previous, const std::string &record) {
    std::string key = record_key(kind, record);
    if (blank(key))
        return STORE_BLANK_KEY;
    std::map<std::string, std::string> records = vault.records[kind];
    std::map<std::string, std::string> departed = vault.departed[kind];
    bool here = records.count(key) != 0;
    if (!previous) {
        if (here)
            return STORE_EXISTS;
    } else {
        auto old = records.find(*previous);
        if (old == records.end())
            return STORE_NOT_FOUND;
        if (key != *previous) {
            if (here)
                return STORE_EXISTS;
            if (layouts[kind].departed_tag)
                departed[*previous] = sort_names(kind, old->second);
            records.erase(old);
        }
    }
    records[key] = record;
    departed.erase(key);

    records.swap(vault.records[kind]);
    departed.swap(vault.departed[kind]);
    if (!save()) {
        records.swap(vault.records[kind]);
        departed.swap(vault.departed[kind]);
        return STORE_SAVE_FAILED;
    }
    return 0;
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
    if (!page || count < 1 || direction < PAGE_FIRST || direction > PAGE_BEFORE || order < 0 ||
        order > 1 || (direction >= PAGE_AFTER && !anchor))
        return STORE_BAD_ARGUMENT;
    const KindLayout &layout = layouts[kind];
    unsigned char *slots = (unsigned char *)page;
    memset(slots, ' ', layout.entry_size * (size_t)count);
    if (!vault.open)
        return STORE_NOT_OPEN;
    ++vault.list_calls;

    std::vector<std::pair<std::string, const std::string *>> sorted; /* place, record */
    sorted.reserve(vault.records[kind].size());
    for (const auto &item : vault.records[kind])
        sorted.emplace_back(place_of(kind, order, item.second), &item.second);
    std::sort(sorted.begin(), sorted.end());

    size_t first = 0, end = sorted.size(); /* the entries that the direction allows */
    if (direction >= PAGE_AFTER) {
        std::string place;
        if (!anchor_place(kind, order, anchor, place))
            return 0;
        auto below = [](const std::pair<std::string, const std::string *> &item,
                        const std::string &value) { return item.first < value; };
        size_t at = std::lower_bound(sorted.begin(), sorted.end(), place, below) - sorted.begin();
        if (direction == PAGE_AFTER)
            first = (at < sorted.size() && sorted[at].first == place) ? at + 1 : at;
        else
            end = at;
    }
    size_t take = std::min((size_t)count, end - first);
    if (direction == PAGE_LAST || direction == PAGE_BEFORE)
        first = end - take;
    for (size_t i = 0; i < take; ++i)
        write_entry(kind, *sorted[first + i].second, slots + i * layout.entry_size);
    return 0;
}

int32_t read(Kind kind, const char *key, void *out) {
    if (!key || !out)
        return STORE_BAD_ARGUMENT;
    if (!vault.open)
        return STORE_NOT_OPEN;
    auto found = vault.records[kind].find(key_form(key, layouts[kind].key_width));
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
    std::string previous = key_form(previous_code, layouts[kind].key_width);
    return put(kind, blank(previous) ? nullptr : &previous, bytes);
}

int32_t add(Kind kind, const void *record) {
    if (!record)
        return STORE_BAD_ARGUMENT;
    if (!vault.open)
        return STORE_NOT_OPEN;
    return put(kind, nullptr, std::string((const char *)record, layouts[kind].size));
}

/* Loads the lines of a store file into the empty store; false with a message on a bad line. */
bool load(const std::string &file, const std::vector<StoreLine> &lines) {
    for (const StoreLine &line : lines) {
        bool known = false;
        for (int k = 0; k < KINDS && !known; ++k) {
            const KindLayout &layout = layouts[k];
            if (line.tag == layout.tag && line.fields.size() == 1 &&
                line.fields[0].size() == layout.size) {
                std::string key = record_key((Kind)k, line.fields[0]);
                if (blank(key) || !vault.records[k].emplace(key, line.fields[0]).second)
                    break;
                known = true;
            } else if (layout.departed_tag && line.tag == layout.departed_tag &&
                       line.fields.size() == 2 && line.fields[0].size() == layout.key_width &&
                       line.fields[1].size() == layout.sort[0].width + layout.sort[1].width) {
                vault.departed[k][line.fields[0]] = line.fields[1];
                known = true;
            }
        }
        if (!known) {
            vault.error = file + ": a line that is not a record of its kind, or a repeated key";
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" {

int32_t HOST_CALL area_list(int32_t direction, const char *anchor, void *page, int32_t count) {
    return guarded([&] { return list(AREA, direction, anchor, 1, page, count); });
}

int32_t HOST_CALL doctor_list(int32_t, int32_t, int32_t direction, const char *anchor,
                              int32_t order, void *page, int32_t count) {
    return guarded([&] { return list(DOCTOR, direction, anchor, order, page, count); });
}

int32_t HOST_CALL location_list(int32_t, int32_t, int32_t direction, const char *anchor,
                                int32_t order, void *page, int32_t count) {
    return guarded([&] { return list(LOCATION, direction, anchor, order, page, count); });
}

int32_t HOST_CALL area_read(const char *name, void *out) {
    return guarded([&] { return read(AREA, name, out); });
}

int32_t HOST_CALL doctor_read(const char *code, void *out) {
    return guarded([&] { return read(DOCTOR, code, out); });
}

int32_t HOST_CALL location_read(const char *code, void *out) {
    return guarded([&] { return read(LOCATION, code, out); });
}

int32_t HOST_CALL doctor_write(const char *previous_code, const void *record) {
    return guarded([&] { return write(DOCTOR, previous_code, record); });
}

int32_t HOST_CALL location_write(const char *previous_code, const void *record) {
    return guarded([&] { return write(LOCATION, previous_code, record); });
}

int32_t HOST_CALL vault_open(const char *path) {
    vault_close();
    int32_t status = guarded([&] {
        vault.error.clear();
        std::string file = store_file_in_memory(path) ? std::string() : std::string(path);
        if (!file.empty()) {
            std::vector<StoreLine> lines;
            if (!store_file_load(file, header, lines, vault.error) || !load(file, lines))
                return (int32_t)STORE_BAD_FILE;
        }
        vault.path = file;
        vault.open = true;
        return (int32_t)0;
    });
    if (status != 0)
        vault_close();
    return status;
}

void HOST_CALL vault_close(void) {
    for (int kind = 0; kind < KINDS; ++kind) {
        vault.records[kind].clear();
        vault.departed[kind].clear();
    }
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
