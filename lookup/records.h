/* The directory records and the fixed-width field rules that shape their text.
 *
 * Text in a record lives in fixed-width fields: a field of width w is exactly w single-byte
 * characters, left-aligned and padded with blanks (0x20), with no terminator inside the width or
 * after it; the byte after a field is the first byte of the next one. Reading tolerates a NUL:
 * a NUL inside the width ends the content. A field is blank when field_trimmed_length gives 0.
 * Keys handed to the record store are such fields too: the store takes exactly 20 characters of
 * an area name and exactly 8 of a code, whatever follows them. Integers are unsigned and
 * little-endian and are read and written byte by byte (record_flags, record_set_flags).
 *
 * Every record is a struct of byte arrays only, so it has no padding and no alignment: the
 * compile-time checks below hold its size and its field offsets to the wire formats. The record
 * store stand-in describes the same bytes in its own constants (platform/store/layout.h), which
 * its build holds to these structs.
 *
 * AreaRecord, 84 bytes: the area record and also the area list entry.
 *
 *   offset  size  field        meaning
 *   0       4     host_0       not interpreted; carried unchanged
 *   4       20    name         area name; the key
 *   24      60    host_24      not interpreted; carried unchanged
 *
 * DoctorNameBlock, 120 bytes: the five name parts, the same bytes in DoctorEntry (at 10) and in
 * DoctorRecord (at 30).
 *
 *   offset  size  field        meaning
 *   0       30    name_part_1  text (the part shown first, followed by a comma)
 *   30      30    name_part_2  text
 *   60      30    name_part_3  text
 *   90      10    name_part_4  text
 *   100     20    name_part_5  text
 *
 * DoctorEntry, 130 bytes: the doctor list entry.
 *
 *   offset  size  field        meaning
 *   0       8     code         doctor code; the key
 *   8       2     flags        16-bit flag word; bit 0 = active
 *   10      120   name_block   DoctorNameBlock (record bytes 30-149)
 *
 * DoctorRecord, 373 bytes: the full doctor record.
 *
 *   offset  size  field        meaning
 *   0       8     code         doctor code; the key
 *   8       2     flags        16-bit flag word; bit 0 = active
 *   10      20    detail_6     text
 *   30      120   name_block   DoctorNameBlock
 *   150     60    detail_7     text
 *   210     60    detail_8     text
 *   270     40    detail_9     text
 *   310     2     detail_10    text
 *   312     10    detail_11    ASCII letters and digits, then blanks (field_keep_alnum)
 *   322     10    reserved_322 not set by this library; whatever the caller's buffer held
 *   332     1     marker       the value 1 (not the digit) in every record this library creates
 *   333     20    blank_20     20 blanks in every record this library creates
 *   353     20    detail_12    text
 *
 * LocationRecord, 40 bytes: the full location record and also the location list entry.
 *
 *   offset  size  field        meaning
 *   0       8     code         location code; the key
 *   8       2     flags        16-bit flag word; bit 0 = active
 *   10      30    name         location name
 *
 * Records that this library creates carry flags 1. Bit 0 is tested only on the full record of a
 * remembered doctor or location; list entries are shown whatever their flags. */
#ifndef LOOKUP_RECORDS_H
#define LOOKUP_RECORDS_H

#include <stddef.h>
#include <stdint.h>

enum {
    AREA_RECORD_SIZE = 84,
    AREA_NAME = 4, /* offset of the key */
    AREA_NAME_WIDTH = 20,

    DOCTOR_ENTRY_SIZE = 130,
    DOCTOR_RECORD_SIZE = 373,
    DOCTOR_CODE = 0,
    DOCTOR_CODE_WIDTH = 8,
    DOCTOR_FLAGS = 8,
    DOCTOR_ENTRY_NAME_BLOCK = 10,  /* name block within a DoctorEntry */
    DOCTOR_RECORD_NAME_BLOCK = 30, /* name block within a DoctorRecord */
    DOCTOR_NAME_BLOCK_SIZE = 120,

    LOCATION_RECORD_SIZE = 40,
    LOCATION_CODE = 0,
    LOCATION_CODE_WIDTH = 8,
    LOCATION_FLAGS = 8,
    LOCATION_NAME = 10,
    LOCATION_NAME_WIDTH = 30,

    RECORD_FLAG_ACTIVE = 0x0001, /* bit 0 of a flags word */
};

struct AreaRecord {
    char host_0[4];   /* bytes 0-3: carried unchanged */
    char name[20];    /* bytes 4-23: the key */
    char host_24[60]; /* bytes 24-83: carried unchanged */
};

struct DoctorNameBlock {
    char name_part_1[30]; /* block bytes 0-29 */
    char name_part_2[30]; /* block bytes 30-59 */
    char name_part_3[30]; /* block bytes 60-89 */
    char name_part_4[10]; /* block bytes 90-99 */
    char name_part_5[20]; /* block bytes 100-119 */
};

struct DoctorEntry {
    char code[8];               /* bytes 0-7: the key */
    unsigned char flags[2];     /* bytes 8-9: little-endian; bit 0 = active */
    DoctorNameBlock name_block; /* bytes 10-129 */
};

struct DoctorRecord {
    char code[8];               /* bytes 0-7: the key */
    unsigned char flags[2];     /* bytes 8-9: little-endian; bit 0 = active */
    char detail_6[20];          /* bytes 10-29 */
    DoctorNameBlock name_block; /* bytes 30-149 */
    char detail_7[60];          /* bytes 150-209 */
    char detail_8[60];          /* bytes 210-269 */
    char detail_9[40];          /* bytes 270-309 */
    char detail_10[2];          /* bytes 310-311 */
    char detail_11[10];         /* bytes 312-321: letters and digits, then blanks */
    char reserved_322[10];      /* bytes 322-331: not set by this library */
    unsigned char marker;       /* byte 332: 1 in records this library creates */
    char blank_20[20];          /* bytes 333-352: blanks in records this library creates */
    char detail_12[20];         /* bytes 353-372 */
};

struct LocationRecord {
    char code[8];           /* bytes 0-7: the key */
    unsigned char flags[2]; /* bytes 8-9: little-endian; bit 0 = active */
    char name[30];          /* bytes 10-39 */
};

static_assert(sizeof(AreaRecord) == AREA_RECORD_SIZE, "AreaRecord is 84 bytes");
static_assert(offsetof(AreaRecord, name) == AREA_NAME, "area name at byte 4");
static_assert(sizeof(DoctorNameBlock) == DOCTOR_NAME_BLOCK_SIZE, "name block is 120 bytes");
static_assert(offsetof(DoctorNameBlock, name_part_4) == 90, "name_part_4 at block byte 90");
static_assert(offsetof(DoctorNameBlock, name_part_5) == 100, "name_part_5 at block byte 100");
static_assert(sizeof(DoctorEntry) == DOCTOR_ENTRY_SIZE, "DoctorEntry is 130 bytes");
static_assert(offsetof(DoctorEntry, flags) == DOCTOR_FLAGS, "entry flags at byte 8");
static_assert(offsetof(DoctorEntry, name_block) == DOCTOR_ENTRY_NAME_BLOCK, "entry names at 10");
static_assert(sizeof(DoctorRecord) == DOCTOR_RECORD_SIZE, "DoctorRecord is 373 bytes");
static_assert(offsetof(DoctorRecord, flags) == DOCTOR_FLAGS, "record flags at byte 8");
static_assert(offsetof(DoctorRecord, name_block) == DOCTOR_RECORD_NAME_BLOCK, "names at 30");
static_assert(offsetof(DoctorRecord, detail_7) == 150, "detail_7 at byte 150");
static_assert(offsetof(DoctorRecord, detail_10) == 310, "detail_10 at byte 310");
static_assert(offsetof(DoctorRecord, detail_11) == 312, "detail_11 at byte 312");
static_assert(offsetof(DoctorRecord, marker) == 332, "marker at byte 332");
static_assert(offsetof(DoctorRecord, blank_20) == 333, "blank_20 at byte 333");
static_assert(offsetof(DoctorRecord, detail_12) == 353, "detail_12 at byte 353");
static_assert(sizeof(LocationRecord) == LOCATION_RECORD_SIZE, "LocationRecord is 40 bytes");
static_assert(offsetof(LocationRecord, flags) == LOCATION_FLAGS, "location flags at byte 8");
static_assert(offsetof(LocationRecord, name) == LOCATION_NAME, "location name at byte 10");

/* The 16-bit flag word at `flags` (two bytes, little-endian), and writing one there. */
uint16_t record_flags(const unsigned char *flags);
void record_set_flags(unsigned char *flags, uint16_t value);

/* The list entry of a remembered doctor: record bytes 0-9 (code, flags) and 30-149 (the names).
 * detail_6 and everything from byte 150 on stay behind. */
void record_doctor_entry(const DoctorRecord *record, DoctorEntry *entry);

/* Length of the field's content without its trailing blanks, from 0 to width: stops at the first
 * NUL; only 0x20 is a blank. A width of 0 or less gives 0. */
int32_t field_trimmed_length(const char *text, int32_t width);

/* 1 when each of the first width bytes equals `character` (a NUL is compared like any byte),
 * else 0. A width of 0 or less gives 1. */
uint8_t field_all_equal(const char *text, char character, int32_t width);

/* Rewrites the first width bytes in place to the normalised form: leading blanks dropped, the
 * content up to the first NUL moved to the start, blanks after it, no NUL. Nothing at or beyond
 * position width is read or written. A width of 0 or less changes nothing. */
void field_normalise(char *buffer, int32_t width);

/* Writes exactly 10 bytes to destination: the ASCII letters and digits among source positions
 * 0-9 (stopping at a NUL), in order, followed by blanks. Source positions from 10 on are never
 * read. */
void field_keep_alnum(const char *source, char *destination);

#endif
