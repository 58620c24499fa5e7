/* The memory store of both parts (store.h store_open_memory), the Linux backend that the store's
 * suites run on. A store of one part is opened by that part's file (memory_records.cpp,
 * memory_settings.cpp), so that each Windows DLL links its own part alone. */
#include "platform/store/memory/memory_backend.h"
#include "platform/store/store.h"

int32_t HOST_CALL store_open_memory(const char *records_file, const char *settings_file)
{
    const MemoryParts both = {memory_records_open, memory_records_close, memory_settings_open,
                              memory_settings_close};
    return memory_open(both, records_file, settings_file);
}
