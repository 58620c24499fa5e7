/* The store's shared layer: the open backend, the text of the last failure, whether writes are
 * refused, transactions, and the places of the entries that the lists handed out lately. Used
 * by the layer's own files (lists.cpp, records.cpp, settings.cpp, create.cpp, engine_facts.cpp)
 * and by the code that opens a store (open.cpp, memory/memory_store.cpp); never by a backend's
 * operations, nor by a program. Internal to the store.
 *
 * States: closed (no backend: every operation fails with STORE_NOT_OPEN, list calls leave a
 * blank page), open (a backend is attached) and open for reading only (the same, but every
 * write is refused with STORE_READ_ONLY). Single-threaded, like the host that calls the store. */
#ifndef PLATFORM_STORE_LAYER_H
#define PLATFORM_STORE_LAYER_H

#include <stdint.h>

#include <new>
#include <string>

#include "platform/store/backend.h"
#include "platform/store/status.h"

/* Attaches an open backend (closing any attached before); read_only says why writes are refused,
 * empty when they are not. Forgets every remembered place. */
void store_layer_attach(const StoreBackend *backend, const std::string &read_only);
/* Closes the attached backend, if any, and sets the error text to "no store is open". */
void store_layer_detach(void);
/* The attached backend, or null. */
const StoreBackend *store_layer_backend(void);

/* STORE_OK when a backend is attached and ready for an operation called `what`: outside a
 * transaction its ready() may connect again. Else the status, with the error text set. */
int32_t store_layer_ready(const char *what);

/* The text of the most recent failure ("" after a success that reset it). Only the layer (and
 * the code that opens a store) writes it, through these; no backend reads or writes it. */
const char *store_layer_error(void);
void store_set_error(const std::string &text);
/* Records "what: <the status's reason>" and returns status. */
int32_t store_fail(int32_t status, const char *what);
/* Records "what: reason" and returns status. */
int32_t store_fail_text(int32_t status, const char *what, const std::string &reason);
/* The result of a backend call: STORE_OK as it is; else records "what: " and the backend's
 * reason (the status's own when it gave none) and returns the status. */
int32_t store_backend_result(int32_t status, const char *what, const BackendCall &call);

/* Runs one backend operation, op(call), for the layer's operation `what`: its status, with the
 * error text written when it failed. */
template <typename Operation> int32_t store_call(const char *what, Operation op)
{
    BackendCall call;
    return store_backend_result(op(call), what, call);
}

/* STORE_OK when the attached store takes writes; else STORE_READ_ONLY (or STORE_NOT_OPEN), with
 * "what: " and the reason as the error text. Every write asks this first. */
int32_t store_check_writable(const char *what);

/* Runs a store operation so that no exception crosses the C interface: an allocation failure
 * becomes STORE_NO_MEMORY (a write changes nothing, its transaction rolls back as the stack
 * unwinds). */
template <typename Operation> int32_t store_guarded(Operation operation)
{
    try {
        return operation();
    } catch (const std::bad_alloc &) {
        return store_fail(STORE_NO_MEMORY, "store");
    }
}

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
 * oldest forgotten first (a quarter at a time). */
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

/* The test controls' side in the layer (admin.h store_fail_next_write, store_list_calls): the
 * status the next host write is to fail with (0: none), handed out once; and one more list
 * call. */
int32_t store_layer_take_failing_write(void);
void store_layer_count_list_call(void);

#endif
