// The scripted record store (see fake_store.h): the list operations that the window calls.
#include "fake_store.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "host/host_library.h"
#include "lookup/record_window.h"
#include "tests/common/text.h"

namespace fake_store {
namespace {

// A pending script is used up before a pending failure, and both come before the entries; each
// serves one call, while count stays until it is set again or reset.
struct KindStore {
    int32_t count = 0;
    bool scripted = false;
    bool partial = false; // the script leaves the slots it does not name alone
    std::vector<std::string> script;
    int32_t fail_status = 0; // non-zero: the next answer fails with it
};

KindStore stores[ROW_KIND_COUNT];
std::vector<ListCall> call_log;
std::vector<std::string> errors;

const RowKind &kind_of(int32_t kind) { return *window_kind(kind); }

void blank_slot(int32_t kind, unsigned char *slot)
{
    const RowKind &k = kind_of(kind);
    memset(slot, 0xEE, (size_t)k.entry_size);
    memset(slot + k.key_offset, ' ', (size_t)k.key_width);
}

void write_key(int32_t kind, unsigned char *slot, const std::string &key)
{
    const RowKind &k = kind_of(kind);
    std::string text = test_common::fixed(key, (size_t)k.key_width);
    memcpy(slot + k.key_offset, text.data(), text.size());
}

// Logs the call, notes breaches in errors and then still answers. A script or a failure takes the
// place of the entries; otherwise the direction picks a run of entries that is written in
// ascending order from slot 0, also for PAGE_BEFORE and PAGE_LAST, and the remaining slots are
// blanked.
int32_t answer(int32_t kind, int32_t direction, const char *anchor, int32_t order, void *page,
               int32_t count)
{
    const RowKind &k = kind_of(kind);
    // The anchor is copied by length, not up to a NUL, so it has to point at key_width readable
    // characters.
    ListCall call{kind, direction, anchor ? std::string(anchor, (size_t)k.key_width) : "(none)",
                  order};
    call_log.push_back(call);
    if (count != WINDOW_PAGE_SLOTS)
        errors.push_back("count " + std::to_string(count));
    if (page != window_of(kind)->page)
        errors.push_back("not the window's page");
    if ((direction == PAGE_AFTER || direction == PAGE_BEFORE) != (anchor != nullptr))
        errors.push_back("anchor does not fit direction " + std::to_string(direction));

    unsigned char *slots = static_cast<unsigned char *>(page);
    KindStore &store = stores[kind];
    if (store.scripted) {
        store.scripted = false;
        for (size_t slot = 0; slot < WINDOW_PAGE_SLOTS; ++slot) {
            unsigned char *entry = slots + slot * (size_t)k.entry_size;
            if (slot < store.script.size()) {
                // Each scripted slot gets its own filler, 0x40 in slot 0 and 0x41 in slot 1, so
                // entries with equal keys still differ outside the key.
                memset(entry, (int)(0x40 + slot), (size_t)k.entry_size);
                write_key(kind, entry, store.script[slot]);
            } else if (!store.partial) {
                blank_slot(kind, entry);
            }
        }
        return 0;
    }
    if (store.fail_status != 0) {
        int32_t status = store.fail_status;
        store.fail_status = 0;
        return status;
    }

    // Entries first..last (1-based, inclusive) go into slots 0...
    int32_t first = 1, last = 0;
    int32_t anchored = 0; // the entry whose key the anchor is, or where it would stand
    if (anchor) {
        // Keys have two zero-padded digits, so string order is number order. With 25 entries
        // anchor E07 gives 7; with only 5 entries it gives 5, the last key below it.
        for (int32_t n = 1; n <= store.count; ++n)
            if (key_of(kind, n) <= call.anchor)
                anchored = n;
    }
    switch (direction) {
    case PAGE_FIRST:
        first = 1;
        last = std::min(store.count, 10);
        break;
    case PAGE_LAST:
        // 25 entries give 16 to 25 and 4 entries give 1 to 4; the page is counted back from the
        // end, not from a multiple of ten.
        first = std::max(1, store.count - 9);
        last = store.count;
        break;
    case PAGE_AFTER:
        // With 12 entries, anchor E07 gives 8 to 12; after the last entry first passes last and
        // the page is blank.
        first = anchored + 1;
        last = std::min(store.count, anchored + 10);
        break;
    case PAGE_BEFORE: {
        // Entries strictly before the anchor: up to anchored - 1 when the anchor is an entry.
        int32_t before =
            (anchored >= 1 && key_of(kind, anchored) == call.anchor) ? anchored - 1 : anchored;
        // With 25 entries, anchor E15 gives 5 to 14 and E07 gives the short page 1 to 6; before
        // E01 the range is 1 to 0, so the page is blank.
        first = std::max(1, before - 9);
        last = before;
        break;
    }
    default: errors.push_back("direction " + std::to_string(direction)); return 1;
    }
    int32_t slot = 0;
    for (int32_t n = first; n <= last; ++n, ++slot)
        make_entry(kind, n, slots + slot * k.entry_size);
    // Without this, a short page would still show the rows of an earlier answer in its last slots.
    for (; slot < WINDOW_PAGE_SLOTS; ++slot)
        blank_slot(kind, slots + slot * k.entry_size);
    return 0;
}

} // namespace

void reset()
{
    for (KindStore &store : stores)
        store = KindStore{};
    call_log.clear();
    errors.clear();
}

void set_entries(int32_t kind, int32_t count) { stores[kind].count = count; }

void script_page(int32_t kind, const std::vector<std::string> &keys)
{
    stores[kind].scripted = true;
    stores[kind].partial = false;
    stores[kind].script = keys;
}

void script_partial_page(int32_t kind, const std::vector<std::string> &keys)
{
    script_page(kind, keys);
    // Set after script_page, which clears it.
    stores[kind].partial = true;
}

void fail_next(int32_t kind, int32_t status) { stores[kind].fail_status = status; }

std::string key_of(int32_t kind, int32_t number)
{
    char text[16];
    snprintf(text, sizeof text, "E%02d", (int)number);
    return test_common::fixed(text, (size_t)kind_of(kind).key_width);
}

void make_entry(int32_t kind, int32_t number, unsigned char *out)
{
    const RowKind &k = kind_of(kind);
    // Adding 31 per entry gives each byte offset a different value in neighbouring entries: byte 0
    // is 31 for entry 1 and 62 for entry 2. The key is written last, over the pattern.
    for (int32_t i = 0; i < k.entry_size; ++i)
        out[i] = (unsigned char)(number * 31 + i);
    write_key(kind, out, key_of(kind, number));
}

std::string label_of(int32_t kind, const unsigned char *entry)
{
    const RowKind &k = kind_of(kind);
    std::string key(reinterpret_cast<const char *>(entry) + k.key_offset, (size_t)k.key_width);
    key.erase(key.find_last_not_of(' ') + 1);
    return key;
}

bool entry_is(int32_t kind, const unsigned char *entry, int32_t number)
{
    std::vector<unsigned char> expected((size_t)kind_of(kind).entry_size);
    make_entry(kind, number, expected.data());
    return memcmp(entry, expected.data(), expected.size()) == 0;
}

// A reference to the live log: a later list call adds to it and reset empties it.
const std::vector<ListCall> &calls() { return call_log; }
const std::vector<std::string> &protocol_errors() { return errors; }

} // namespace fake_store

extern "C" {

int32_t HOST_CALL area_list(int32_t direction, const char *anchor, void *page, int32_t count)
{
    return fake_store::answer(ROW_AREA, direction, anchor, -1, page, count);
}

int32_t HOST_CALL doctor_list(int32_t one, int32_t zero, int32_t direction, const char *anchor,
                              int32_t order, void *page, int32_t count)
{
    // answer does not receive these two arguments, so they are checked here; the call is answered
    // all the same.
    if (one != 1 || zero != 0)
        fake_store::errors.push_back("doctor_list leading arguments");
    return fake_store::answer(ROW_DOCTOR, direction, anchor, order, page, count);
}

int32_t HOST_CALL location_list(int32_t one, int32_t zero, int32_t direction, const char *anchor,
                                int32_t order, void *page, int32_t count)
{
    if (one != 1 || zero != 0)
        fake_store::errors.push_back("location_list leading arguments");
    return fake_store::answer(ROW_LOCATION, direction, anchor, order, page, count);
}

} // extern "C"
