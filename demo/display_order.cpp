/* The lookups' display order in the settings store (see display_order.h). */
#include "demo/display_order.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>

#include "host/host_library.h"
#include "platform/store/status.h"

namespace {

const char location_key[] = "LocMaint:DisplayOrder";
const char doctor_key[] = "DocMaint:DisplayOrder";

/* The order that the setting under key gives its lookup, or ORDER_UNKNOWN when it cannot be
 * read. */
int32_t order_stored(const char *key, bool locations, StoreCondition *condition)
{
    char value[100] = {0};
    int32_t status = store_condition_note(condition, setting_get(key, value));
    // A missing setting goes on as null, which gives name order to both lookups; an unusable value
    // is told apart by lookup instead.
    if (status == STORE_NOT_FOUND)
        return display_order_of(nullptr, locations);
    if (status != 0)
        return ORDER_UNKNOWN;
    value[sizeof value - 1] = '\0';
    return display_order_of(value, locations);
}

} // namespace

int32_t display_order_of(const char *value, bool locations)
{
    if (value == nullptr)
        return ORDER_NAME;
    const int32_t unusable = locations ? ORDER_CODE : ORDER_NAME;
    const char *at = value;
    while (isspace((unsigned char)*at))
        ++at;
    const char *digits = at + (*at == '+' || *at == '-');
    // strtol gives 0 for text without digits, which would pass as ORDER_CODE, so a digit must
    // follow the blanks and sign first. For locations and doctors alike " +1x" gives 1, while
    // "abc", "" and "7" give 0 for locations and 1 for doctors.
    if (!isdigit((unsigned char)*digits))
        return unusable;
    errno = 0;
    long number = strtol(at, nullptr, 10);
    if (errno == ERANGE || number < 0 || number > 1)
        return unusable;
    return (int32_t)number;
}

DisplayOrder display_order_now(StoreCondition *condition)
{
    // Both settings are read before either is judged, so condition hears of both statuses.
    int32_t locations = order_stored(location_key, true, condition);
    int32_t doctors = order_stored(doctor_key, false, condition);
    // Tested before the comparison: two unreadable settings are equal and would otherwise come out
    // as ORDER_NAME.
    if (locations == ORDER_UNKNOWN || doctors == ORDER_UNKNOWN)
        return ORDER_UNKNOWN;
    if (locations != doctors)
        return ORDER_MIXED;
    return locations == ORDER_CODE ? ORDER_CODE : ORDER_NAME;
}

int32_t display_order_set(DisplayOrder order)
{
    const char *value = order == ORDER_CODE ? "0" : "1";
    // The doctor setting is written only once the location setting has been accepted.
    int32_t status = setting_put(location_key, value);
    if (status != 0)
        return status;
    return setting_put(doctor_key, value);
}
