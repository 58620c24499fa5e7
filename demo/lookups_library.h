/* The lookups library as the demo host binds it: loaded at run time with dlopen and each of the
 * five exports looked up by name with dlsym, the way the real host binds its DLL. The table of
 * exports says what each returns and under which settings key it remembers the chosen entry.
 *
 * States of a LookupsLibrary: closed (handle null, every function null) and open (handle and all
 * five functions set). library_open moves from closed to open or leaves it closed; library_close
 * moves back. */
#ifndef DEMO_LOOKUPS_LIBRARY_H
#define DEMO_LOOKUPS_LIBRARY_H

#include <stdint.h>

#include <string>

#include "demo/record_view.h"
#include "lookups.h"

enum ExportId {
    EXPORT_LOOKUP_LOCATIONS,
    EXPORT_LOOKUP_DOCTORS,
    EXPORT_LOOKUP_AREAS,
    EXPORT_NEW_LOCATION,
    EXPORT_NEW_DOCTOR,
    EXPORT_COUNT,
};

struct ExportInfo {
    const char *name;         /* the export's symbol name */
    const char *label;        /* what a person picks in the menu */
    bool is_lookup;           /* a lookup (start mode, LookupFn) or a form (CreateFn) */
    const RecordView *record; /* what it writes to the caller's buffer */
    const char *remembered;   /* settings key prefix of the workstation's entry */
};

const ExportInfo *export_info(ExportId id);
/* The export of that symbol name, or -1. */
int export_find(const char *name);

struct LookupsLibrary {
    void *handle = nullptr;             /* from dlopen; null when closed */
    void *functions[EXPORT_COUNT] = {}; /* from dlsym, by ExportId */
};

/* Loads the library at path and binds the five exports. Returns 0, or 1 with error set
 * ("cannot load ...: <dlerror>" or "... has no export <name>: <dlerror>") and the library left
 * closed. */
int library_open(const char *path, LookupsLibrary *library, std::string *error);
void library_close(LookupsLibrary *library);

/* Calls one export: a lookup with (context, start_mode, 0, out), a form with (out, context). */
uint8_t library_call(const LookupsLibrary *library, ExportId id, HostContext *context,
                     int32_t start_mode, void *out);

#endif
