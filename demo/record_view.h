/* The demo host's view of the four directory records that the exports return: for each record a
 * table of its fields (offset, width, how to show it), and the text lines that show a record
 * field by field, as the results screen and the headless mode print them.
 *
 * A line reads "  <field name> <value>", the value being one of:
 *   text   the field's bytes as stored, between [ and ], trailing blanks included; a byte outside
 *          0x20-0x7E shows as '.'
 *   flags  "0x0001 (active)": the 16-bit little-endian word and what bit 0 says
 *   byte   "0x01": one byte's value
 *   bytes  bytes the host keeps without interpreting: "(all zero)" when they are; like text when
 *          all are printable or there are more than 10; otherwise "hex 01 00 2A 00"
 *
 * The layouts are the host's wire formats:
 *   AreaRecord 84: host_0 0/4 bytes, name 4/20 text, host_24 24/60 bytes
 *   DoctorEntry 130: code 0/8, flags 8/2, name_part_1 10/30, name_part_2 40/30, name_part_3 70/30,
 *                    name_part_4 100/10, name_part_5 110/20
 *   DoctorRecord 373: code 0/8, flags 8/2, detail_6 10/20, name_part_1 30/30, name_part_2 60/30,
 *                    name_part_3 90/30, name_part_4 120/10, name_part_5 130/20, detail_7 150/60,
 *                    detail_8 210/60, detail_9 270/40, detail_10 310/2, detail_11 312/10,
 *                    reserved 322/10 bytes, marker 332/1 byte, blank_20 333/20, detail_12 353/20
 *   LocationRecord 40: code 0/8, flags 8/2, name 10/30 */
#ifndef DEMO_RECORD_VIEW_H
#define DEMO_RECORD_VIEW_H

#include <stdint.h>

#include <string>
#include <vector>

enum FieldShow {
    SHOW_TEXT,  /* fixed-width text */
    SHOW_FLAGS, /* 16-bit flag word, bit 0 = active */
    SHOW_BYTE,  /* one byte's value */
    SHOW_BYTES, /* uninterpreted bytes */
};

struct FieldView {
    const char *name; /* the field's name in the record layout */
    int offset;       /* first byte within the record */
    int width;        /* bytes */
    FieldShow show;   /* how its value is written */
};

struct RecordView {
    const char *name;         /* "LocationRecord", ... */
    int size;                 /* bytes of the whole record */
    const FieldView *fields;  /* in the order of the record */
    int field_count;          /* entries of fields */
    int key_field;            /* index in fields of the key: the remembered value */
};

extern const RecordView area_record_view;
extern const RecordView doctor_entry_view;
extern const RecordView doctor_record_view;
extern const RecordView location_record_view;

/* Appends one line per field of the record at bytes (view->size bytes are read). */
void record_view_lines(const RecordView *view, const unsigned char *bytes,
                       std::vector<std::string> *lines);

/* bytes shown as the text form above: between [ and ], each byte outside 0x20-0x7E as '.'. */
std::string record_view_text(const unsigned char *bytes, int width);

/* The key field of a record, as stored (trailing blanks included). */
std::string record_view_key(const RecordView *view, const unsigned char *bytes);

#endif
