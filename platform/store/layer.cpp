/* The shared layer's state (see layer.h): one attached backend per process (per DLL on Windows),
 * the error text, the read-only reason and the transaction depth. The remembered places are
 * places.cpp's; a detach forgets them. */
#include "platform/store/layer.h"

#include "platform/store/admin.h"
#include "platform/store/places.h"

#include "platform/store/store.h"

namespace {

struct Layer {
    const StoreBackend *backend = nullptr;  /* null while closed */
    std::string read_only;                  /* why writes are refused, or empty */
    std::string error = "no store is open"; /* store_layer_error() */
    int depth = 0;                          /* open transactions and savepoints */
    int32_t failing_write = 0;              /* store_fail_next_write */
    int32_t list_calls = 0;                 /* store_list_calls */
    /* What store_take_write_note tells, since the last open or its last call (kept when the
     * store is closed, so that a program can ask after store_create): */
    std::string unconfirmed; /* the text of the first write stored without the standby's
                              * confirmation, "" when none, or a later write was confirmed */
    std::string unknown;     /* the text of the last write of unknown outcome, "" when none */
};

Layer &layer()
{
    static Layer state;
    return state;
}

} // namespace

void store_layer_attach(const StoreBackend *backend, const std::string &read_only)
{
    store_layer_detach();
    Layer &l = layer();
    l.backend = backend;
    l.read_only = read_only;
    l.error.clear();
    l.unconfirmed.clear(); /* the notes of the store closed last are kept until then */
    l.unknown.clear();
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
    for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS})
        store_places_reset(kind);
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

int32_t store_layer_write_ended(int32_t status, const char *what, const BackendCall &call)
{
    Layer &l = layer();
    try {
        /* a write that the standby confirmed confirms those before it; of several that it did
         * not, the first is told */
        if (status == STORE_OK && call.warning.empty())
            l.unconfirmed.clear();
        else if (status == STORE_OK && l.unconfirmed.empty())
            l.unconfirmed = std::string(what) + ": " + call.warning;
        else if (status != STORE_OK && call.unknown)
            l.unknown = store_layer_error();
    } catch (const std::bad_alloc &) { /* the text is best effort, its kind is not */
        if (status == STORE_OK && !call.warning.empty() && l.unconfirmed.empty())
            l.unconfirmed = "?";
        else if (status != STORE_OK && call.unknown)
            l.unknown = "?";
    }
    return status;
}

bool store_layer_in_transaction(void) { return layer().depth > 0; }

StoreWriteNote store_take_write_note(std::string *text)
{
    Layer &l = layer();
    const StoreWriteNote note = !l.unknown.empty()       ? STORE_NOTE_UNKNOWN
                                : !l.unconfirmed.empty() ? STORE_NOTE_UNCONFIRMED
                                                         : STORE_NOTE_NONE;
    if (text) {
        try {
            *text = note == STORE_NOTE_UNKNOWN       ? l.unknown
                    : note == STORE_NOTE_UNCONFIRMED ? l.unconfirmed
                                                     : std::string();
        } catch (const std::bad_alloc &) {
            text->clear();
        }
    }
    l.unknown.clear();
    l.unconfirmed.clear();
    return note;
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
    BackendCall call;
    int32_t status =
        store_backend_result(l.backend->records->commit(call, nested_), "committing a write", call);
    if (!nested_)
        store_layer_write_ended(status, "committing a write", call);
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

void store_fail_next_write(int32_t status) { layer().failing_write = status; }

int32_t store_layer_take_failing_write(void)
{
    int32_t status = layer().failing_write;
    layer().failing_write = 0;
    return status;
}

int32_t store_list_calls(void) { return layer().list_calls; }

void store_layer_count_list_call(void) { ++layer().list_calls; }
