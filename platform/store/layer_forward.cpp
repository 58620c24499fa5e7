/* libkeyshelf's side of layer_table.h: the calls of layer.h that settings.cpp makes, each passed
 * to the layer in libdirvault through its table, so that the settings act on the store that
 * libdirvault has open. */
#include "platform/store/layer.h"
#include "platform/store/layer_table.h"

namespace {

const LayerTable &vault(void)
{
    static const LayerTable *table = dirvault_layer_table();
    return *table;
}

} // namespace

const StoreBackend *store_layer_backend(void) { return vault().backend(); }

int32_t store_layer_ready(const char *what) { return vault().ready(what); }

int32_t store_fail(int32_t status, const char *what) { return vault().fail(status, what); }

int32_t store_fail_text(int32_t status, const char *what, const std::string &reason)
{
    return vault().fail_text(status, what, reason);
}

int32_t store_backend_result(int32_t status, const char *what, const BackendCall &call)
{
    return vault().result(status, what, call);
}

int32_t store_check_writable(const char *what) { return vault().check_writable(what); }
bool store_layer_in_transaction(void) { return vault().in_transaction(); }
int32_t store_layer_write_ended(int32_t status, const char *what, const BackendCall &call)
{
    return vault().write_ended(status, what, call);
}
