/* Binding of the lookups library by name (see lookups_library.h). */
#include "demo/lookups_library.h"

#include <dlfcn.h>
#include <string.h>

namespace {

/* In ExportId order. */
const ExportInfo exports[EXPORT_COUNT] = {
    {"lookup_locations", "Location lookup", true, &location_record_view, "CurrentLocation:"},
    {"lookup_doctors", "Doctor lookup", true, &doctor_entry_view, "CurrentDoctor:"},
    {"lookup_areas", "Area lookup", true, &area_record_view, "CurrentArea:"},
    {"CreateNewLocation", "New location", false, &location_record_view, "CurrentLocation:"},
    {"CreateNewDoctor", "New doctor", false, &doctor_record_view, "CurrentDoctor:"},
};

// Reading dlerror also clears it, so call this once per failure; the fallback keeps a null pointer
// out of the string concatenation.
const char *dl_message(void)
{
    const char *message = dlerror();
    return message ? message : "unknown reason";
}

} // namespace

const ExportInfo *export_info(ExportId id) { return &exports[id]; }

// The match is exact, including case; the position found is the ExportId, and -1 means no such
// export.
int export_find(const char *name)
{
    for (int id = 0; id < EXPORT_COUNT; ++id)
        if (strcmp(exports[id].name, name) == 0)
            return id;
    return -1;
}

// All or nothing: a library already open is closed first, and after a failure *library is empty,
// even if some functions had been found.
int library_open(const char *path, LookupsLibrary *library, std::string *error)
{
    library_close(library);
    // RTLD_NOW resolves the library's undefined functions here, so a missing dependency fails the
    // open rather than a later call.
    void *handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = std::string("cannot load the lookups library ") + path + ": " + dl_message();
        return 1;
    }
    for (int id = 0; id < EXPORT_COUNT; ++id) {
        // Drops any older error, so that dl_message tells about this dlsym.
        dlerror();
        void *function = dlsym(handle, exports[id].name);
        if (!function) {
            *error = std::string("the lookups library ") + path + " has no export " +
                     exports[id].name + ": " + dl_message();
            // Closed only after the message is built, because dlclose may replace the dlerror
            // text.
            dlclose(handle);
            *library = LookupsLibrary();
            return 1;
        }
        library->functions[id] = function;
    }
    library->handle = handle;
    return 0;
}

// Resetting the record also drops the function pointers, which must not be called once the library
// is unloaded.
void library_close(LookupsLibrary *library)
{
    if (library->handle)
        dlclose(library->handle);
    *library = LookupsLibrary();
}

// Needs a successful library_open before it, as the pointer is not checked. The two kinds take
// context and out in opposite order, and start_mode is ignored for the create exports.
uint8_t library_call(const LookupsLibrary *library, ExportId id, HostContext *context,
                     int32_t start_mode, void *out)
{
    void *function = library->functions[id];
    if (exports[id].is_lookup)
        return reinterpret_cast<LookupFn>(function)(context, start_mode, 0, out);
    return reinterpret_cast<CreateFn>(function)(out, context);
}
