/* Questions about the open store that only its backend can answer (admin.h): the rows an upgrade
 * set aside, and the engine's facts about itself. */
#include <string.h>

#include "platform/store/admin.h"
#include "platform/store/layer.h"

// Both results are cleared before the store is looked at, so a backend that has no set_aside
// function yields STORE_OK with a count of 0 and an empty place.
int32_t store_set_aside(StoreKind kind, long long *count, std::string *where)
{
    if (!kind_valid(kind) || !count || !where)
        return store_fail(STORE_BAD_ARGUMENT, "counting the rows set aside");
    *count = 0;
    where->clear();
    int32_t status = store_layer_ready("counting the rows set aside");
    const StoreBackend *backend = store_layer_backend();
    // The status is tested first, so the backend is dereferenced only when the layer is ready.
    if (status != STORE_OK || !backend->set_aside)
        return status;
    return store_guarded([&] {
        return store_call("counting the rows set aside", [&](BackendCall &call) {
            return backend->set_aside(call, kind, count, where);
        });
    });
}

// Needs a ready store even for the name "backend", which is then answered without a call into the
// engine.
int32_t store_engine_fact(const char *name, std::string *value)
{
    if (!name || !value)
        return store_fail(STORE_BAD_ARGUMENT, "asking the store's engine");
    int32_t status = store_layer_ready("asking the store's engine");
    if (status != STORE_OK)
        return status;
    const StoreBackend *backend = store_layer_backend();
    if (strcmp(name, "backend") == 0) { /* the layer's own answer, the same for every backend */
        *value = backend->name;
        return static_cast<int32_t>(STORE_OK);
    }
    return store_guarded([&] {
        // Tells an unknown name apart from a failed call. A backend without a fact function leaves
        // it false with STORE_OK, so each name asked of it ends as STORE_NOT_FOUND below, while an
        // error from the call itself is returned as it is.
        bool found = false;
        int32_t s = !backend->fact
                        ? STORE_OK
                        : store_call("asking the store's engine", [&](BackendCall &call) {
                              return backend->fact(call, name, value, &found);
                          });
        if (s == STORE_OK && !found)
            s = store_fail_text(STORE_NOT_FOUND, "asking the store's engine",
                                std::string("the ") + backend->name + " store has no fact \"" +
                                    name + "\"");
        return s;
    });
}
