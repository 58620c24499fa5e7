/* The store's record layouts (layout.h) held to the library's (lookup/records.h) whenever the
 * store is built: a change to either that the other does not follow stops the build here.
 *
 * Both describe the same bytes, the wire formats of the list and record calls, from the two
 * sides of the host interface. The library never includes the platform, so records.h cannot be
 * derived from layout.h; and layout.h is not derived from records.h, whose enumerators share
 * their names with layout.h's constants, which the store, its backends and the tools use
 * unqualified. So each side keeps its own description and this file, which only checks,
 * includes both: records.h needs nothing of the library but <stddef.h> and <stdint.h>. */
#include <stddef.h>

#include "lookup/records.h"
#include "platform/store/layout.h"

namespace {

namespace s = store_layout;

static_assert(s::AREA_SIZE == sizeof(AreaRecord), "area record size");
static_assert(s::AREA_NAME == offsetof(AreaRecord, name), "area name offset");
static_assert(s::AREA_NAME_WIDTH == sizeof(AreaRecord::name), "area name width");

static_assert(s::CODE_WIDTH == sizeof(DoctorRecord::code) &&
                  s::CODE_WIDTH == sizeof(DoctorEntry::code) &&
                  s::CODE_WIDTH == sizeof(LocationRecord::code),
              "code width");

static_assert(s::DOCTOR_SIZE == sizeof(DoctorRecord), "doctor record size");
static_assert(s::DOCTOR_CODE == offsetof(DoctorRecord, code), "doctor code");
static_assert(s::DOCTOR_FLAGS == offsetof(DoctorRecord, flags), "doctor flags");
static_assert(s::DOCTOR_DETAIL_6 == offsetof(DoctorRecord, detail_6), "detail_6");
static_assert(s::DOCTOR_NAME_PART_1 == offsetof(DoctorRecord, name_block.name_part_1), "name 1");
static_assert(s::DOCTOR_NAME_PART_2 == offsetof(DoctorRecord, name_block.name_part_2), "name 2");
static_assert(s::DOCTOR_NAME_PART_3 == offsetof(DoctorRecord, name_block.name_part_3), "name 3");
static_assert(s::DOCTOR_NAME_PART_4 == offsetof(DoctorRecord, name_block.name_part_4), "name 4");
static_assert(s::DOCTOR_NAME_PART_5 == offsetof(DoctorRecord, name_block.name_part_5), "name 5");
static_assert(s::DOCTOR_NAME_PART_WIDTH == sizeof(DoctorNameBlock::name_part_1) &&
                  s::DOCTOR_NAME_PART_WIDTH == sizeof(DoctorNameBlock::name_part_2) &&
                  s::DOCTOR_NAME_PART_WIDTH == sizeof(DoctorNameBlock::name_part_3),
              "width of the first three names");
static_assert(s::DOCTOR_DETAIL_7 == offsetof(DoctorRecord, detail_7), "detail_7");
static_assert(s::DOCTOR_DETAIL_8 == offsetof(DoctorRecord, detail_8), "detail_8");
static_assert(s::DOCTOR_DETAIL_9 == offsetof(DoctorRecord, detail_9), "detail_9");
static_assert(s::DOCTOR_DETAIL_10 == offsetof(DoctorRecord, detail_10), "detail_10");
static_assert(s::DOCTOR_DETAIL_11 == offsetof(DoctorRecord, detail_11), "detail_11");
static_assert(s::DOCTOR_RESERVED == offsetof(DoctorRecord, reserved_322), "reserved bytes");
static_assert(s::DOCTOR_RESERVED_WIDTH == sizeof(DoctorRecord::reserved_322), "reserved width");
static_assert(s::DOCTOR_MARKER == offsetof(DoctorRecord, marker), "marker");
static_assert(s::DOCTOR_BLANK_20 == offsetof(DoctorRecord, blank_20), "blank_20");
static_assert(s::DOCTOR_DETAIL_12 == offsetof(DoctorRecord, detail_12), "detail_12");

static_assert(s::DOCTOR_ENTRY_SIZE == sizeof(DoctorEntry), "doctor entry size");
static_assert(s::DOCTOR_CODE == offsetof(DoctorEntry, code) &&
                  s::DOCTOR_FLAGS == offsetof(DoctorEntry, flags),
              "an entry's code and flags stand where the record's do");
static_assert(s::DOCTOR_ENTRY_HEAD == offsetof(DoctorEntry, name_block), "entry: names at 10");
static_assert(s::DOCTOR_ENTRY_NAMES == offsetof(DoctorRecord, name_block), "record: names at 30");
static_assert(s::DOCTOR_ENTRY_NAMES_SIZE == sizeof(DoctorNameBlock), "the names' 120 bytes");

static_assert(s::LOCATION_SIZE == sizeof(LocationRecord), "location record size");
static_assert(s::LOCATION_CODE == offsetof(LocationRecord, code), "location code");
static_assert(s::LOCATION_FLAGS == offsetof(LocationRecord, flags), "location flags");
static_assert(s::LOCATION_NAME == offsetof(LocationRecord, name), "location name");
static_assert(s::LOCATION_NAME_WIDTH == sizeof(LocationRecord::name), "location name width");

} // namespace
