/* The byte layouts of the records that the host hands to the record store and gets back from it,
 * as far as the store and its tools need to know them: sizes, the key of each record, the name
 * fields that the second display order sorts by, how a doctor list entry is cut from a full
 * doctor record, and the offsets of the fields that dirtool and the generator read and write.
 * The store keeps every record whole; every other byte passes through untouched.
 *
 * The records are drawn field by field, offset, size and meaning, in lookup/records.h: the
 * library's description of the same bytes. The constants below are the store's own (the library
 * never includes the platform, and the platform does not take its constants from the library),
 * and layout_check.cpp holds each of them to records.h whenever the store is built.
 *
 * What the store itself reads:
 *   AreaRecord, 84 bytes, also the area list entry: name (4-23), the key and the sort field
 *   DoctorRecord, 373 bytes: code (0-7), the key; name_part_1 (30-59, the surname) and
 *     name_part_2 (60-89), the sort fields of the name order
 *   DoctorEntry, 130 bytes, the doctor list entry: record bytes 0-9 (code, flags) followed by
 *     record bytes 30-149 (the five name parts)
 *   LocationRecord, 40 bytes, also the location list entry: code (0-7), the key; name (10-39),
 *     the sort field of the name order
 *
 * Text fields are fixed width, left-aligned and blank-padded, with no terminator; a NUL inside the
 * width ends the content early. Integers are unsigned little-endian. */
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
