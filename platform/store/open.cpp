/* Opening the store on Linux (store.h): the registry of backends, which classifies a target once
 * (the first entry that claims it), and the shared layer (layer.h) attached to the backend that
 * opened it.
 *
 * The registry is a const table of StoreBackendEntry (backend.h), asked in order: PostgreSQL
 * claims connection strings by their text alone, its look-alikes' entry what only looks like one
 * (refused at open, never made into a file), SQLite, last, every other target (a file path). The
 * memory store is not in it: no target names it; its own calls open it (memory/memory_backend.h).
 *
 * Every entry sees a target without the blanks around it (target.h), and every target is shown
 * through the entry's shown and then the one redaction of target.h, whatever claimed it. */
#include "platform/store/store.h"

#include <string.h>

#include <string>

#include "platform/store/admin.h"
#include "platform/store/layer.h"
#include "platform/store/postgres/postgres.h"
#include "platform/store/sqlite/sqlite.h"
#include "platform/store/target.h"

namespace {

const StoreBackendEntry *const REGISTRY[] = {
    &POSTGRES_BACKEND, &POSTGRES_LOOKALIKE, &SQLITE_BACKEND, /* last: claims every target */
};

} // namespace

const StoreBackendEntry &store_backend_for(const char *target)
{
    for (const StoreBackendEntry *entry : REGISTRY)
        if (entry->claims(target))
            return *entry;
    return SQLITE_BACKEND;
}

std::string store_target_text(const char *target) { return target_trimmed(target); }

std::string store_shown_as(const StoreBackendEntry &entry, const char *target)
{
    return target_redacted(entry.shown(target));
}

int32_t HOST_CALL store_open(const char *target)
{
    store_close();
    if (!target)
        return store_fail(STORE_BAD_ARGUMENT, "store_open: no path");
    return store_guarded([&] {
        const std::string text = store_target_text(target);
        return store_open_with(store_backend_for(text.c_str()), text.c_str());
    });
}

int32_t store_open_existing(const char *target)
{
    store_close();
    if (!target)
        return store_fail(STORE_BAD_ARGUMENT, "store_open_existing: no path");
    return store_guarded([&] {
        const std::string text = store_target_text(target);
        return store_open_with(store_backend_for(text.c_str()), text.c_str(), false);
    });
}

int32_t store_target_classify(const char *target, StoreTarget *classified)
{
    if (!target || !classified)
        return store_fail(STORE_BAD_ARGUMENT, "store_target_classify: no target");
    return store_guarded([&] {
        StoreTarget t;
        t.text = store_target_text(target);
        const StoreBackendEntry &entry = store_backend_for(t.text.c_str());
        t.shown = store_shown_as(entry, t.text.c_str());
        if (entry.file)
            t.file = entry.file(t.text.c_str());
        t.server = entry.server;
        t.entry = &entry;
        *classified = std::move(t);
        return static_cast<int32_t>(STORE_OK);
    });
}

int32_t store_target_open(const StoreTarget &target, bool may_create)
{
    store_close();
    if (!target.entry)
        return store_fail(STORE_BAD_ARGUMENT, "store_target_open: a target not classified");
    return store_open_with(*target.entry, target.text.c_str(), may_create);
}

int32_t store_target_open_to_look(const StoreTarget &target)
{
    store_close();
    if (!target.entry)
        return store_fail(STORE_BAD_ARGUMENT, "store_target_open_to_look: a target not classified");
    return store_open_with(*target.entry, target.text.c_str(), false, true);
}

int32_t store_open_with(const StoreBackendEntry &entry, const char *target, bool may_create,
                        bool look_only)
{
    store_close();
    return store_guarded([&] {
        BackendCall call;
        BackendOpened opened;
        opened.may_create = may_create && !look_only;
        opened.look_only = look_only;
        int32_t status = entry.open(call, target, &opened);
        if (status != STORE_OK) /* named as it may be shown: no secret */
            return store_backend_result(
                status, ("cannot open " + store_shown_as(entry, target)).c_str(), call);
        /* a store opened to be looked at refuses every write here, whatever its backend */
        if (look_only && opened.read_only.empty())
            opened.read_only = "it was opened only to be looked at";
        store_layer_attach(opened.backend, opened.read_only);
        return static_cast<int32_t>(STORE_OK);
    });
}

int32_t HOST_CALL store_target_is_server(const char *target)
{
    if (!target)
        return 0;
    try {
        const std::string text = store_target_text(target);
        return store_backend_for(text.c_str()).server ? 1 : 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
}

void HOST_CALL store_target_shown(const char *target, char *out, int32_t capacity)
{
    if (!out || capacity < 1)
        return;
    std::string shown;
    try {
        const std::string text = store_target_text(target);
        shown = target ? store_shown_as(store_backend_for(text.c_str()), text.c_str()) : "";
    } catch (const std::bad_alloc &) {
        shown.clear();
    }
    size_t size = shown.size() < static_cast<size_t>(capacity) - 1
                      ? shown.size()
                      : static_cast<size_t>(capacity) - 1;
    memcpy(out, shown.data(), size);
    out[size] = '\0';
}
