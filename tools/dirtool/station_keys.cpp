/* The settings that the lookups library keeps (see station_keys.h). */
#include "tools/dirtool/station_keys.h"

#include <stdio.h>

// Sorts setting keys by their exact text, builds the remembered keys of a station, and reads
// station numbers and display order values. station_key_read and station_keys share these prefixes
// and the same hexadecimal form, so a key built by one is recognised by the other. The index in
// this array is what SettingKey::prefix holds.
const char *const STATION_PREFIXES[STATION_PREFIX_COUNT] = {
    "CurrentArea:", "CurrentDoctor:", "CurrentLocation:"};

namespace {

/* The station of "%lX": upper-case hexadecimal digits without a leading zero (but "0"), at
 * most eight of them. */
bool hex_station(const std::string &digits, uint32_t *station)
{
    // Eight hexadecimal digits are the most that fit in 32 bits, so n cannot overflow below.
    if (digits.empty() || digits.size() > 8 || (digits.size() > 1 && digits[0] == '0'))
        return false;
    uint32_t n = 0;
    for (char c : digits) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return false;
        n = n * 16 + static_cast<uint32_t>(d);
    }
    *station = n;
    return true;
}

} // namespace

SettingKey station_key_read(const std::string &key)
{
    SettingKey k;
    if (key == "LocMaint:DisplayOrder" || key == "DocMaint:DisplayOrder") {
        k.what = SettingClass::display_order;
        // Just the two names compared above get here, so the first letter tells them apart.
        k.locations = key[0] == 'L';
        return k;
    }
    for (int i = 0; i < STATION_PREFIX_COUNT; ++i) {
        const std::string prefix = STATION_PREFIXES[i];
        // hex_station sets the station after the last digit has passed, so a key such as
        // "CurrentArea:2a" leaves k at its defaults, class other.
        if (key.compare(0, prefix.size(), prefix) == 0 &&
            hex_station(key.substr(prefix.size()), &k.station)) {
            k.what = SettingClass::remembered;
            k.prefix = i;
            return k;
        }
    }
    return k;
}

std::vector<std::string> station_keys(uint32_t station)
{
    char number[16];
    snprintf(number, sizeof number, "%lX", static_cast<unsigned long>(station));
    std::vector<std::string> keys;
    for (const char *prefix : STATION_PREFIXES)
        keys.push_back(prefix + std::string(number));
    return keys;
}

std::string station_shown(uint32_t station)
{
    char text[32];
    snprintf(text, sizeof text, "%lu (0x%lX)", static_cast<unsigned long>(station),
             static_cast<unsigned long>(station));
    return text;
}

bool station_number(const std::string &text, uint32_t *station)
{
    // A bare "0x" is too short to count as hexadecimal and fails below as a decimal number, at its
    // x.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Ten decimal or eight hexadecimal digits fit easily in 64 bits, so n cannot overflow before
    // the range is checked. Leading zeros count towards the length.
    if (digits.empty() || digits.size() > (hex ? 8u : 10u))
        return false;
    unsigned long long n = 0;
    for (char c : digits) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        if (d < 0)
            return false;
        n = n * (hex ? 16 : 10) + static_cast<unsigned long long>(d);
    }
    // 4294967296 has ten digits and passes the length check, so it is refused here.
    if (n > 0xFFFFFFFFull)
        return false;
    *station = static_cast<uint32_t>(n);
    return true;
}

const char *station_display_order(const std::string &value, bool locations)
{
    size_t at = 0;
    while (at < value.size() && (value[at] == ' ' || (value[at] >= '\t' && value[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < value.size() && (value[at] == '+' || value[at] == '-'))
        negative = value[at++] == '-';
    const size_t digits = at;
    long long n = 0;
    // Stops once n is past 10, which keeps long numbers from overflowing: "12345" ends at 12, and
    // further digits could not bring it back to 0 or 1.
    while (at < value.size() && value[at] >= '0' && value[at] <= '9' && n <= 10)
        n = n * 10 + (value[at++] - '0');
    const bool number = at > digits;
    // The sign does not matter for zero, so "-0" is code order too, while "-1" goes on to the
    // default of its lookup.
    if (number && n == 0)
        return "code order";
    if (number && !negative && n == 1)
        return "name order";
    return locations ? "code order" : "name order";
}
