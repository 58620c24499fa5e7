/* How libkeyshelf.so (the settings' operations, settings.cpp) reaches the store's layer, which
 * lives in libdirvault.so: libdirvault exports one function that hands out the layer's calls that
 * the settings make (layer.h), and keyshelf defines those calls through it (layer_forward.cpp).
 * The layer's state (the open backend, the last failure's text) stays in libdirvault alone, and
 * neither library exports anything else of the layer. Where the settings and the layer are one
 * program or DLL (the store's own tests, the Windows stand-ins), settings.cpp calls the layer
 * directly and neither file is built. Internal to the store. */
#ifndef PLATFORM_STORE_LAYER_TABLE_H
#define PLATFORM_STORE_LAYER_TABLE_H

#include <stdint.h>

#include <string>

#include "host/call.h"
#include "platform/store/backend.h"

/* The layer's calls of layer.h that the settings make, one field each, as layer.h describes. */
struct LayerTable {
    const StoreBackend *(*backend)(void);                  /* store_layer_backend */
    int32_t (*ready)(const char *what);                    /* store_layer_ready */
    int32_t (*fail)(int32_t status, const char *what);     /* store_fail */
    int32_t (*fail_text)(int32_t status, const char *what, /* store_fail_text */
                         const std::string &reason);
    int32_t (*result)(int32_t status, const char *what, /* store_backend_result */
                      const BackendCall &call);
    int32_t (*check_writable)(const char *what);             /* store_check_writable */
    bool (*in_transaction)(void);                            /* store_layer_in_transaction */
    int32_t (*write_ended)(int32_t status, const char *what, /* store_layer_write_ended */
                           const BackendCall &call);
};

/* libdirvault's one table, the same for the process's lifetime. */
PLATFORM_API const LayerTable *dirvault_layer_table(void);

#endif
