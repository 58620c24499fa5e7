/* The store's shared layer: the open backend, the text of the last failure, whether writes are
 * refused, and transactions (the places of the entries that the lists handed out lately are in
 * places.h). Used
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

/* Notes how a write ended that reached the server's commit (a transaction's commit, a setting
 * stored or removed): its status, the backend's call with its warning or its unknown outcome,
 * and `what` for the text (store_take_write_note). Returns status. */
int32_t store_layer_write_ended(int32_t status, const char *what, const BackendCall &call);
/* Whether a transaction (StoreTransaction) is open: a write inside it ends with its commit. */
bool store_layer_in_transaction(void);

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

/* The test controls' side in the layer (admin.h store_fail_next_write, store_list_calls): the
 * status the next host write is to fail with (0: none), handed out once; and one more list
 * call. */
int32_t store_layer_take_failing_write(void);
void store_layer_count_list_call(void);

#endif
