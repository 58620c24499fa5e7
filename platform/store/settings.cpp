/* The settings store (keyshelf): values by key, kept by the store's backend beside the records
 * (on Windows, Keyshelf.dll's own memory store), and their removal (admin.h
 * store_setting_remove).
 *
 * setting_get(key, value): copies the value into the 100-byte buffer, NUL-terminated, cut to its
 *   first 99 bytes when longer; never writes past the 100th byte. Returns 0 when found;
 *   STORE_NOT_FOUND (buffer untouched) when the key has no value; STORE_BAD_ARGUMENT for a null
 *   argument; STORE_NOT_OPEN, STORE_DATABASE, STORE_UNAVAILABLE or STORE_NO_MEMORY (buffer
 *   untouched) otherwise.
 * setting_put(key, value): stores the NUL-terminated value under the key, replacing any earlier
 *   one, durably when it returns 0. Keys and values are bytes (any byte but NUL, compared and
 *   kept as they are): trailing blanks are kept. Returns STORE_READ_ONLY on a store that may
 *   only be read, STORE_BAD_ARGUMENT, STORE_NOT_OPEN, STORE_DATABASE, STORE_UNAVAILABLE or
 *   STORE_NO_MEMORY otherwise. */
#include <string.h>

#include "host/host_library.h"
#include "platform/store/admin.h"
#include "platform/store/layer.h"

namespace {

constexpr size_t VALUE_CAPACITY = 100; /* the host's value buffer, terminator included */

/* STORE_OK when a store with settings is open and ready for `what`. */
int32_t settings_ready(const char *what)
{
    int32_t status = store_layer_ready(what);
    if (status == STORE_OK && !store_layer_backend()->settings)
        status = store_fail(STORE_NOT_OPEN, what);
    return status;
}

} // namespace

int32_t HOST_CALL setting_get(const char *key, char *value)
{
    if (!key || !value)
        return store_fail(STORE_BAD_ARGUMENT, "reading a setting");
    int32_t status = settings_ready("reading a setting");
    if (status != STORE_OK)
        return status;
    return store_guarded([&] {
        std::string stored;
        bool found = false;
        int32_t s = store_call("reading a setting", [&](BackendCall &call) {
            return store_layer_backend()->settings->get(call, key, &stored, &found);
        });
        if (s != STORE_OK)
            return s;
        if (!found)
            return store_fail(STORE_NOT_FOUND, "reading a setting");
        /* a value that another tool stored with a NUL inside ends there */
        size_t size = strnlen(stored.c_str(), stored.size());
        if (size > VALUE_CAPACITY - 1)
            size = VALUE_CAPACITY - 1;
        if (size)
            memcpy(value, stored.data(), size);
        value[size] = '\0';
        return static_cast<int32_t>(STORE_OK);
    });
}

int32_t HOST_CALL setting_put(const char *key, const char *value)
{
    if (!key || !value)
        return store_fail(STORE_BAD_ARGUMENT, "storing a setting");
    int32_t status = settings_ready("storing a setting");
    if (status == STORE_OK)
        status = store_check_writable("storing a setting");
    if (status != STORE_OK)
        return status;
    return store_guarded([&] {
        BackendCall call;
        int32_t s = store_backend_result(store_layer_backend()->settings->put(call, key, value),
                                         "storing a setting", call);
        return store_layer_in_transaction() ? s
                                            : store_layer_write_ended(s, "storing a setting", call);
    });
}

int32_t store_setting_remove(const char *key)
{
    if (!key)
        return store_fail(STORE_BAD_ARGUMENT, "removing a setting");
    int32_t status = settings_ready("removing a setting");
    if (status == STORE_OK)
        status = store_check_writable("removing a setting");
    if (status != STORE_OK)
        return status;
    const StoreSettingOps *ops = store_layer_backend()->settings;
    return store_guarded([&] {
        if (!ops->remove)
            return store_fail_text(STORE_DATABASE, "removing a setting",
                                   std::string("the ") + store_layer_backend()->name +
                                       " store cannot remove a setting");
        bool removed = false;
        BackendCall call;
        int32_t s =
            store_backend_result(ops->remove(call, key, &removed), "removing a setting", call);
        if (!store_layer_in_transaction())
            store_layer_write_ended(s, "removing a setting", call);
        if (s == STORE_OK && !removed)
            s = store_fail(STORE_NOT_FOUND, "removing a setting");
        return s;
    });
}
