/* The lookups' display order as the settings store holds it: "LocMaint:DisplayOrder" for the
 * location lookup and "DocMaint:DisplayOrder" for the doctor lookup, 0 for code order and 1 for
 * name order. These settings belong to the whole directory, not to a workstation: every
 * workstation on a shared store lists in the order they hold.
 *
 * The order a lookup uses is read as the library reads it: the value as a decimal number
 * (leading blanks, a sign and digits; anything after them ignored); a missing setting gives 1
 * for both lookups; a present one that is not 0 or 1 gives 0 for locations and 1 for doctors. */
#ifndef DEMO_DISPLAY_ORDER_H
#define DEMO_DISPLAY_ORDER_H

#include <stdint.h>

#include "demo/store_condition.h"

enum DisplayOrder {
    ORDER_CODE = 0,
    ORDER_NAME = 1,
    ORDER_MIXED = 2,   /* the two lookups use different orders */
    ORDER_UNKNOWN = 3, /* a setting could not be read (the store failed; *condition says how) */
};

/* The order both lookups use now, ORDER_MIXED, or ORDER_UNKNOWN with the failure noted in
 * condition. */
DisplayOrder display_order_now(StoreCondition *condition);

/* The order that a setting's value (null: no such setting) gives the location lookup
 * (locations true) or the doctor lookup. */
int32_t display_order_of(const char *value, bool locations);

/* Writes order (ORDER_CODE or ORDER_NAME) to both settings. Returns 0, or the first non-zero
 * status of setting_put (a store that refuses writes, or cannot be reached). */
int32_t display_order_set(DisplayOrder order);

#endif
