/* libdirvault's side of layer_table.h: the layer's calls that libkeyshelf makes. */
#include "platform/store/layer_table.h"

#include "platform/store/layer.h"

// Hands out one constant table of pointers to the layer's functions, so that callers in
// libkeyshelf act on libdirvault's state.
const LayerTable *dirvault_layer_table(void)
{
    // Positional, in LayerTable's field order: swapping store_layer_ready with
    // store_check_writable, or store_backend_result with store_layer_write_ended, would still
    // compile, their types being the same.
    static const LayerTable table = {store_layer_backend,
                                     store_layer_ready,
                                     store_fail,
                                     store_fail_text,
                                     store_backend_result,
                                     store_check_writable,
                                     store_layer_in_transaction,
                                     store_layer_write_ended};
    return &table;
}
