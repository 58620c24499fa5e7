/* The shared layer's state (see layer.h): one attached backend per process (per DLL on Windows),
 * the error text, the read-only reason, the transaction depth and the remembered places. */
#include "platform/store/layer.h"

#include <string.h>

#include <deque>
#include <unordered_map>
#include <utility>

namespace {

/* Where the entries handed out lately stood, by key (see layer.h). */
struct PlaceMemory {
    struct Kept {
        Place place;
        uint64_t serial; /* when it was remembered; older copies in `order` are stale */
    };
    std::unordered_map<std::string, Kept> by_key;
    std::deque<std::pair<std::string, uint64_t>> order; /* oldest first */
    uint64_t next_serial = 0;

    void clear()
    {
        by_key.clear();
        order.clear();
    }
};

struct Layer {
    const StoreBackend *backend = nullptr;  /* null while closed */
    std::string read_only;                  /* why writes are refused, or empty */
    std::string error = "no store is open"; /* store_layer_error() */
    int depth = 0;                          /* open transactions and savepoints */
    int32_t failing_write = 0;              /* store_layer_fail_next_write */
    int32_t list_calls = 0;                 /* store_layer_list_calls */
    PlaceMemory places[3];                  /* by StoreKind */
};

Layer &layer()
{
    static Layer state;
    return state;
}

std::string key_text(StoreKind kind, const unsigned char *key)
{
    return std::string(reinterpret_cast<const char *>(key), kind_def(kind).key_width);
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
        m.clear();
    l.error = "no store is open";
}

const StoreBackend *store_layer_backend(void) { return layer().backend; }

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
        layer().places[kind].clear();
}

void store_places_remember(StoreKind kind, const unsigned char *key, const Place &place)
{
    if (!kind_keeps_places(kind))
        return;
    PlaceMemory &m = layer().places[kind];
    std::string text = key_text(kind, key);
    PlaceMemory::Kept &kept = m.by_key[text];
    kept.place = place;
    kept.serial = ++m.next_serial;
    m.order.emplace_back(std::move(text), kept.serial);
    while (m.by_key.size() > PLACES_KEPT || m.order.size() > 2 * PLACES_KEPT) {
        auto found = m.by_key.find(m.order.front().first);
        if (found != m.by_key.end() && found->second.serial == m.order.front().second)
            m.by_key.erase(found);
        m.order.pop_front();
    }
}

const Place *store_places_find(StoreKind kind, const unsigned char *key)
{
    if (!kind_keeps_places(kind))
        return nullptr;
    PlaceMemory &m = layer().places[kind];
    if (m.by_key.empty())
        return nullptr;
    auto found = m.by_key.find(key_text(kind, key));
    return found == m.by_key.end() ? nullptr : &found->second.place;
}

void store_places_forget(StoreKind kind, const unsigned char *key)
{
    if (kind_keeps_places(kind) && !layer().places[kind].by_key.empty())
        layer().places[kind].by_key.erase(key_text(kind, key));
}

void store_layer_fail_next_write(int32_t status) { layer().failing_write = status; }

int32_t store_layer_take_failing_write(void)
{
    int32_t status = layer().failing_write;
    layer().failing_write = 0;
    return status;
}

int32_t store_layer_list_calls(void) { return layer().list_calls; }

void store_layer_count_list_call(void) { ++layer().list_calls; }
