/* Keyshelf.dll of the Windows stand-in: the store's shared layer (setting_get, setting_put) on
 * the settings part of the memory backend, with the control functions of memory_store.h. A
 * value comes back in the caller's 100-byte buffer, at most 99 characters and the terminator;
 * a key that is not stored leaves the buffer as it was. */
#include <string>

#include "platform/store/layer.h"
#include "platform/store/memory/memory_backend.h"
#include "windows/store/memory_store.h"

namespace {

StoreBackend backend = {"memory", nullptr, nullptr, nullptr, memory_settings_close, nullptr, nullptr, nullptr};

} // namespace

extern "C" {

int32_t HOST_CALL shelf_open(const char *path)
{
    shelf_close();
    return store_guarded([&] {
        int32_t status = STORE_OK;
        std::string reason;
        backend.settings = memory_settings_open(path, &status, &reason);
        if (!backend.settings)
            return store_fail_text(status, "shelf_open", reason);
        store_layer_attach(&backend, "");
        return static_cast<int32_t>(STORE_OK);
    });
}

void HOST_CALL shelf_close(void) { store_layer_detach(); }

const char *HOST_CALL shelf_last_error(void) { return store_layer_error(); }

int32_t HOST_CALL shelf_remove(const char *key)
{
    if (!key)
        return store_fail(STORE_BAD_ARGUMENT, "removing a setting");
    return store_guarded([&] {
        std::string reason;
        int32_t status = memory_settings_remove(key, &reason);
        return status == STORE_OK ? status : store_fail_text(status, "removing a setting", reason);
    });
}

} /* extern "C" */
