/* The memory backend's StoreBackend, the one for every store of it (memory_backend.h), and its
 * opening on the parts a store keeps: both on Linux, one in each Windows DLL. */
#include <string>

#include "platform/store/layer.h"
#include "platform/store/memory/memory_backend.h"
#include "platform/store/store.h"

namespace {

MemoryParts attached = {}; /* the parts of the attached store: their close */

void close_parts(void)
{
    if (attached.close_records)
        attached.close_records();
    if (attached.close_settings)
        attached.close_settings();
    attached = MemoryParts{};
}

StoreBackend backend = {"memory",    nullptr, nullptr, nullptr,
                        close_parts, nullptr, nullptr, nullptr};

} // namespace

int32_t memory_open(const MemoryParts &parts, const char *records_file, const char *settings_file)
{
    store_close();
    return store_guarded([&] {
        int32_t status = STORE_OK;
        std::string reason;
        const StoreRecordOps *records =
            parts.open_records ? parts.open_records(records_file, &status, &reason) : nullptr;
        const StoreSettingOps *settings = status == STORE_OK && parts.open_settings
                                              ? parts.open_settings(settings_file, &status, &reason)
                                              : nullptr;
        if (status != STORE_OK) {
            if (records)
                parts.close_records();
            return store_fail_text(status, "cannot open the memory store", reason);
        }
        backend.records = records;
        backend.settings = settings;
        store_layer_attach(&backend, "");
        attached = parts;
        return static_cast<int32_t>(STORE_OK);
    });
}
