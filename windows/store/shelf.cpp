/* Keyshelf.dll of the Windows stand-in: the store's shared layer (setting_get, setting_put) on a
 * memory store of settings only, with the control functions of memory_store.h, each a call of
 * the store's contract. A value comes back in the caller's 100-byte buffer, at most 99
 * characters and the terminator; a key that is not stored leaves the buffer as it was. */
#include "platform/store/admin.h"
#include "platform/store/store.h"
#include "windows/store/memory_store.h"

extern "C" {

int32_t HOST_CALL shelf_open(const char *path) { return store_open_memory_settings(path); }

void HOST_CALL shelf_close(void) { store_close(); }

const char *HOST_CALL shelf_last_error(void) { return store_last_error(); }

int32_t HOST_CALL shelf_remove(const char *key) { return store_setting_remove(key); }

} /* extern "C" */
