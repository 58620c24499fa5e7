/* Dirvault.dll of the Windows stand-in: the store's shared layer (platform/store: pages, orders,
 * write rules, status values) on a memory store of records only, with the control functions of
 * memory_store.h, each a call of the store's contract. The host's operations (area_list,
 * doctor_read, doctor_write, ...) are the layer's own. */
#include "platform/store/admin.h"
#include "platform/store/store.h"
#include "windows/store/memory_store.h"

extern "C" {

int32_t HOST_CALL vault_open(const char *path) { return store_open_memory_records(path); }

void HOST_CALL vault_close(void) { store_close(); }

const char *HOST_CALL vault_last_error(void) { return store_last_error(); }

int32_t HOST_CALL vault_add_area(const void *record)
{
    return store_record_put(STORE_AREAS, record, false);
}
int32_t HOST_CALL vault_add_doctor(const void *record)
{
    return store_record_put(STORE_DOCTORS, record, false);
}
int32_t HOST_CALL vault_add_location(const void *record)
{
    return store_record_put(STORE_LOCATIONS, record, false);
}

void HOST_CALL vault_fail_next_write(int32_t status) { store_fail_next_write(status); }

int32_t HOST_CALL vault_list_calls(void) { return store_list_calls(); }

} /* extern "C" */
