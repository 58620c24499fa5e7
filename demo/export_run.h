/* One call of an export as the demo host makes it, and the text lines that tell its outcome:
 * the result, the record returned (field by field), what came of the store when it failed, the
 * entries that the settings store now remembers for the workstation, and the failure reports
 * that the call posted to the host.
 *
 * Right after the call the demo asks the store for the remembered entries and, when the export
 * returned nothing, for the first entry of the export's kind: a lookup that ends at once because
 * its list calls fail returns nothing, and these calls tell why (store_condition.h). Each
 * remembered entry shows as what was read, "(none)" where the store holds none, or what kept it
 * from being read ("(store unavailable)").
 *
 * What the store noted of the call's writes is kept too (store_condition.h): a save stored on a
 * primary whose synchronous standby has not confirmed it, or one whose outcome is unknown.
 *
 * The caller's buffer is filled with blanks before the call, so the bytes a form does not write
 * (DoctorRecord 322-331) reach the store as blanks. */
#ifndef DEMO_EXPORT_RUN_H
#define DEMO_EXPORT_RUN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "demo/host_records.h"
#include "demo/lookups_library.h"
#include "demo/store_condition.h"

/* One entry remembered for the workstation, as the settings store answered for it. */
struct RememberedEntry {
    std::string key;    /* "CurrentLocation:1", ... */
    int32_t status = 0; /* of setting_get: 0 read, STORE_NOT_FOUND none, else a failure */
    std::string value;  /* when read */
};

struct ExportOutcome {
    ExportId id = EXPORT_LOOKUP_LOCATIONS;   /* what was called */
    int32_t start_mode = 0;                  /* lookups only */
    uint8_t result = 0;                      /* the export's one-byte boolean */
    std::vector<unsigned char> out;          /* the caller's buffer after the call */
    std::vector<RememberedEntry> remembered; /* areas, doctors, locations */
    StoreCondition store;                    /* what the calls after the export met */
};

/* Clears hostkit's report list, calls the export with a fresh buffer of its record's size, asks
 * the store after it as the file's comment says and returns what came back. */
ExportOutcome export_run(const LookupsLibrary *library, ExportId id, DemoHost *host,
                         int32_t start_mode, uint32_t station);

/* The outcome's lines in the demo's language (demo_texts.h), each at most width characters:
 * longer texts are continued on the next line, a record field's value that does not fit beside
 * its names goes on a line of its own. The headless mode prints them EXPORT_LINE_WIDTH wide, as
 * an 80-column results screen shows them. */
enum { EXPORT_LINE_WIDTH = 76 };
void export_outcome_lines(const ExportOutcome &outcome, uint32_t station, size_t width,
                          std::vector<std::string> *lines);

/* The settings key of a remembered entry: prefix and the station in upper-case hexadecimal. */
std::string export_remembered_key(const char *prefix, uint32_t station);

#endif
