/* Dirvault.dll of the Windows stand-in: the store's shared layer (platform/store: pages, orders,
 * write rules, status values) on the record part of the memory backend, with the control
 * functions of memory_store.h. The host's operations (area_list, doctor_read, doctor_write, ...)
 * are the layer's own. */
#include <string>

#include "platform/store/admin.h"
#include "platform/store/layer.h"
#include "platform/store/memory/memory_backend.h"
#include "windows/store/memory_store.h"

namespace {

StoreBackend backend = {"memory", nullptr, nullptr, nullptr, memory_records_close, nullptr, nullptr, nullptr};

int32_t add(StoreKind kind, const void *record)
{
    if (!record)
        return store_fail(STORE_BAD_ARGUMENT, "adding a record");
    return store_record_put(kind, record, false);
}

} // namespace

extern "C" {

int32_t HOST_CALL vault_open(const char *path)
{
    vault_close();
    return store_guarded([&] {
        int32_t status = STORE_OK;
        std::string reason;
        backend.records = memory_records_open(path, &status, &reason);
        if (!backend.records)
            return store_fail_text(status, "vault_open", reason);
        store_layer_attach(&backend, "");
        return static_cast<int32_t>(STORE_OK);
    });
}

void HOST_CALL vault_close(void) { store_layer_detach(); }

const char *HOST_CALL vault_last_error(void) { return store_layer_error(); }

int32_t HOST_CALL vault_add_area(const void *record) { return add(STORE_AREAS, record); }
int32_t HOST_CALL vault_add_doctor(const void *record) { return add(STORE_DOCTORS, record); }
int32_t HOST_CALL vault_add_location(const void *record) { return add(STORE_LOCATIONS, record); }

void HOST_CALL vault_fail_next_write(int32_t status) { store_layer_fail_next_write(status); }

int32_t HOST_CALL vault_list_calls(void) { return store_layer_list_calls(); }

} /* extern "C" */
