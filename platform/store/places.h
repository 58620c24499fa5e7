/* Remembered places (doctors and locations under the name order). An anchor is only a key; the
 * store places it by the sort names of the record that has the key now, so when another
 * workstation deletes that record and adds the code again under another name, the anchor would
 * jump. The layer therefore remembers where each entry it handed out stood (list pages under the
 * name order, and records read), places an anchor there first, and passes over a row whose key
 * it handed out at another place, so that one walk never shows an entry twice. A first or last
 * page and a read begin a new walk of the kind: the old places are forgotten and their memory
 * returned to the heap; this workstation's own writes forget the places of the keys they
 * change. A place is kept as its bytes (key, columns, a few bytes of framing: 87 for a doctor,
 * 54 for a location) in one block, with an index of 4-byte slots; per kind at most PLACES_KEPT
 * places and PLACES_BYTES of heap (about 42,000 doctors' places, or 65,536 locations'), the
 * oldest forgotten first (a quarter at a time). One memory per process (per DLL on Windows);
 * areas keep none, and every call on them does nothing. Internal to the store. */
#ifndef PLATFORM_STORE_PLACES_H
#define PLATFORM_STORE_PLACES_H

#include <stddef.h>

#include <string>

#include "platform/store/backend.h"

constexpr size_t PLACES_KEPT = 65536;
constexpr size_t PLACES_BYTES = 4u << 20;
void store_places_reset(StoreKind kind);
/* place becomes the key's place in the current walk. */
void store_places_remember(StoreKind kind, const unsigned char *key, const Place &place);
/* For a row that a walk is about to hand out at place: false when the walk handed the key out
 * at another place (the row is to be passed over); else true, with the place remembered. */
bool store_places_claim(StoreKind kind, const unsigned char *key, const Place &place);
/* The key's place in the current walk into *out; false when it has none. */
bool store_places_find(StoreKind kind, const unsigned char *key, Place *out);
void store_places_forget(StoreKind kind, const unsigned char *key);
/* The heap that the kind's places hold now, and how many there are (for the tests). */
size_t store_places_heap(StoreKind kind);
size_t store_places_count(StoreKind kind);
/* Whether the kind's memory holds what its packed form promises (places.cpp: every index slot
 * leads to a live place, every live place is found by its key and no key is held twice, the
 * counts and byte totals agree with the block, the bounds hold); false with *what saying the
 * first thing that does not (true for areas, which keep none). Reads the whole memory: for the
 * tests. */
bool store_places_check(StoreKind kind, std::string *what);

#endif
