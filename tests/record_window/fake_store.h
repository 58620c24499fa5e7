// A scripted record store for the window's tests: the three list operations of
// host/host_library.h over an in-memory ordered set of entries per kind, with every call logged.
//
// Entry n (1..99) of a kind has the key "E" and two digits ("E07"), blank-padded to the kind's key
// width; its other bytes follow a pattern of n, so that a copy can be told from another entry's.
// Slots after the last entry of a page get a blank key over bytes of 0xEE.
//
// Like a real store, an answer writes only the page (the store keeps no page of its own) and
// returns 0 also for a short or empty page. Unlike the window's caller, the page is never
// blanked before an answer: a slot holds what the last answer wrote there until another one
// writes it, which is what shows how the window treats the page.
#ifndef TESTS_RECORD_WINDOW_FAKE_STORE_H
#define TESTS_RECORD_WINDOW_FAKE_STORE_H

#include <stdint.h>

#include <string>
#include <vector>

namespace fake_store {

struct ListCall {
    int32_t kind;       // RowKindId of the operation called
    int32_t direction;  // as passed
    std::string anchor; // exactly key-width characters, or "(none)" for a null anchor
    int32_t order;      // as passed; -1 for area_list, which takes none
};

void reset(); // no entries, no script, no calls, no protocol errors
void set_entries(int32_t kind, int32_t count);
// The next list call of `kind` writes these keys into slots 0.. ("" = a blank key) instead of
// answering from the entries; the slots not named get a blank key.
void script_page(int32_t kind, const std::vector<std::string> &keys);
// The same, but the slots not named keep whatever the page held: a store that breaks the
// contract by writing only some slots.
void script_partial_page(int32_t kind, const std::vector<std::string> &keys);
// The next list call of `kind` (after any scripted page) answers `status` and leaves the page
// exactly as it was: a call that failed before it wrote anything.
void fail_next(int32_t kind, int32_t status);

std::string key_of(int32_t kind, int32_t number); // key-width characters
void make_entry(int32_t kind, int32_t number, unsigned char *out);
std::string label_of(int32_t kind, const unsigned char *entry); // the key without its blanks
bool entry_is(int32_t kind, const unsigned char *entry, int32_t number); // every byte matches

const std::vector<ListCall> &calls();
// Breaches of the list-call contract that the store saw: a count other than 10, leading
// arguments other than (1, 0), a page that is not the kind's window page, an unknown direction.
const std::vector<std::string> &protocol_errors();

} // namespace fake_store

#endif
