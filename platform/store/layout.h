/* The byte layouts of the records that the host hands to the record store and gets back from it,
 * as far as the store needs to know them: sizes, the key of each record, the name fields that the
 * second display order sorts by, and how a doctor list entry is cut from a full doctor record.
 * The store keeps every record whole; every other byte passes through untouched.
 *
 * Text fields are fixed width, left-aligned and blank-padded, with no terminator; a NUL inside the
 * width ends the content early. Integers are unsigned little-endian.
 *
 * AreaRecord, 84 bytes (also the area list entry):
 *   offset  size  meaning
 *   0       4     not interpreted
 *   4       20    name: the key
 *   24      60    not interpreted
 *
 * DoctorRecord, 373 bytes:
 *   offset  size  meaning
 *   0       8     code: the key
 *   8       2     flags (bit 0 = active)
 *   10      20    detail_6
 *   30      30    name_part_1 (surname: first sort field of the name order)
 *   60      30    name_part_2 (second sort field of the name order)
 *   90      30    name_part_3
 *   120     10    name_part_4
 *   130     20    name_part_5
 *   150     60    detail_7
 *   210     60    detail_8
 *   270     40    detail_9
 *   310     2     detail_10
 *   312     10    detail_11
 *   322     10    not set by the host's forms; kept as given
 *   332     1     marker
 *   333     20    blank_20
 *   353     20    detail_12
 *
 * DoctorEntry, 130 bytes, the doctor list entry: record bytes 0-9 (code, flags) followed by record
 * bytes 30-149 (the five name parts).
 *
 * LocationRecord, 40 bytes (also the location list entry):
 *   offset  size  meaning
 *   0       8     code: the key
 *   8       2     flags
 *   10      30    name (sort field of the name order) */
#ifndef PLATFORM_STORE_LAYOUT_H
#define PLATFORM_STORE_LAYOUT_H

#include <stddef.h>

namespace store_layout {

constexpr size_t CODE_WIDTH = 8;       /* doctor and location codes */
constexpr size_t AREA_NAME_WIDTH = 20; /* area names */

constexpr size_t AREA_SIZE = 84;
constexpr size_t AREA_NAME = 4;

constexpr size_t DOCTOR_SIZE = 373;
constexpr size_t DOCTOR_ENTRY_SIZE = 130;
constexpr size_t DOCTOR_CODE = 0;
constexpr size_t DOCTOR_FLAGS = 8;
constexpr size_t DOCTOR_DETAIL_6 = 10;
constexpr size_t DOCTOR_NAME_PART_1 = 30;
constexpr size_t DOCTOR_NAME_PART_2 = 60;
constexpr size_t DOCTOR_NAME_PART_3 = 90;
constexpr size_t DOCTOR_NAME_PART_4 = 120;
constexpr size_t DOCTOR_NAME_PART_5 = 130;
constexpr size_t DOCTOR_DETAIL_7 = 150;
constexpr size_t DOCTOR_DETAIL_8 = 210;
constexpr size_t DOCTOR_DETAIL_9 = 270;
constexpr size_t DOCTOR_DETAIL_10 = 310;
constexpr size_t DOCTOR_DETAIL_11 = 312;
constexpr size_t DOCTOR_RESERVED = 322;
constexpr size_t DOCTOR_RESERVED_WIDTH = 10;
constexpr size_t DOCTOR_MARKER = 332;
constexpr size_t DOCTOR_BLANK_20 = 333;
constexpr size_t DOCTOR_DETAIL_12 = 353;
constexpr size_t DOCTOR_NAME_PART_WIDTH = 30; /* name_part_1 .. name_part_3 */
constexpr size_t DOCTOR_ENTRY_HEAD = 10;      /* entry bytes 0-9 = record bytes 0-9 */
constexpr size_t DOCTOR_ENTRY_NAMES = 30;     /* entry bytes 10-129 = record bytes 30-149 */
constexpr size_t DOCTOR_ENTRY_NAMES_SIZE = 120;

constexpr size_t LOCATION_SIZE = 40;
constexpr size_t LOCATION_CODE = 0;
constexpr size_t LOCATION_FLAGS = 8;
constexpr size_t LOCATION_NAME = 10;
constexpr size_t LOCATION_NAME_WIDTH = 30;

static_assert(DOCTOR_DETAIL_12 + 20 == DOCTOR_SIZE, "doctor record ends with detail_12");
static_assert(DOCTOR_ENTRY_HEAD + DOCTOR_ENTRY_NAMES_SIZE == DOCTOR_ENTRY_SIZE, "doctor entry");
static_assert(LOCATION_NAME + LOCATION_NAME_WIDTH == LOCATION_SIZE, "location record");

} // namespace store_layout

#endif
