/* The settings that the lookups library keeps in the store, as dirtool tells them apart:
 *
 *   CurrentArea:N, CurrentDoctor:N, CurrentLocation:N   a workstation's remembered entries: the
 *                          prefix, then the station number N in upper-case hexadecimal without
 *                          leading zeros ("CurrentLocation:2A" for station 42), the value the
 *                          entry's key as stored (20 bytes of an area's name, 8 of a code)
 *   LocMaint:DisplayOrder, DocMaint:DisplayOrder        the directory's display orders, which
 *                          belong to no workstation: every workstation lists in the order they
 *                          hold (0 code, 1 name)
 *
 * Any other key is another program's, or written in a form the library never writes ("
 * CurrentArea:02A", "CurrentArea:2a"), and belongs to no workstation. */
#ifndef TOOLS_DIRTOOL_STATION_KEYS_H
#define TOOLS_DIRTOOL_STATION_KEYS_H

#include <stdint.h>

#include <string>
#include <vector>

enum class SettingClass {
    remembered,    /* a workstation's remembered entry */
    display_order, /* one of the directory's display orders */
    other,         /* anything else */
};

struct SettingKey {
    SettingClass what = SettingClass::other;
    uint32_t station = 0;   /* remembered: the workstation */
    int prefix = -1;        /* remembered: which of STATION_PREFIXES */
    bool locations = false; /* display_order: LocMaint's (else DocMaint's) */
};

constexpr int STATION_PREFIX_COUNT = 3;
extern const char *const STATION_PREFIXES[STATION_PREFIX_COUNT]; /* "CurrentArea:", ... */

/* What the key is. */
SettingKey station_key_read(const std::string &key);

/* The keys of a workstation's remembered entries, as the library writes them. */
std::vector<std::string> station_keys(uint32_t station);

/* A station number as a person reads it: "42 (0x2A)". */
std::string station_shown(uint32_t station);

/* The station number of --station N: decimal, or hexadecimal after 0x (0 to 4294967295);
 * false for anything else. */
bool station_number(const std::string &text, uint32_t *station);

/* The order that a display order's value gives its lookup, as the library reads it: the value's
 * leading number (after blanks and a sign); a value that is neither 0 nor 1 gives code order for
 * locations and name order for doctors. "code order" or "name order". */
const char *station_display_order(const std::string &value, bool locations);

#endif
