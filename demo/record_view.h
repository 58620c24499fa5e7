/* The demo host's view of the four directory records that the exports return: for each record a
 * table of its fields (offset, width, how to show it, what a person calls it), and the text lines
 * that show a record field by field, as the results screen and the headless mode print them.
 *
 * A line reads "  <label> <field name> <value>": the label is what a person knows the field by
 * (the form's own label where the record's form has the field, in the demo's language), the field
 * name is the record layout's, for integrators. A value that does not fit the width beside them
 * goes on a line of its own below, indented. The value is one of:
 *   text   the field's bytes as stored, between [ and ], trailing blanks included; a byte without
 *          a printable character in the code page (demo_codepage) shows as '.'
 *   flags  "0x0001 (active)": the 16-bit little-endian word and what bit 0 says
 *   byte   "0x01": one byte's value
 *   bytes  bytes the host keeps without interpreting: "(all zero)" when they are; like text when
 *          all are printable or there are more than 10; otherwise "hex 01 00 2A 00"
 *
 * The layouts are the host's wire formats (offset/width, and the field number in the form):
 *   AreaRecord 84: host_0 0/4 bytes, name 4/20 text, host_24 24/60 bytes
 *   DoctorEntry 130 (NEWDOC): code 0/8 (0), flags 8/2, name_part_1 10/30 (1), name_part_2 40/30
 *                    (2), name_part_3 70/30 (3), name_part_4 100/10 (4), name_part_5 110/20 (5)
 *   DoctorRecord 373 (NEWDOC): code 0/8 (0), flags 8/2, detail_6 10/20 (6), name_part_1 30/30 (1),
 *                    name_part_2 60/30 (2), name_part_3 90/30 (3), name_part_4 120/10 (4),
 *                    name_part_5 130/20 (5), detail_7 150/60 (7), detail_8 210/60 (8),
 *                    detail_9 270/40 (9), detail_10 310/2 (10), detail_11 312/10 (11),
 *                    reserved 322/10 bytes, marker 332/1 byte, blank_20 333/20,
 *                    detail_12 353/20 (12)
 *   LocationRecord 40 (NEWLOC): code 0/8 (0), flags 8/2, name 10/30 (1) */
#ifndef DEMO_RECORD_VIEW_H
#define DEMO_RECORD_VIEW_H

#include <stdint.h>

#include <string>
#include <vector>

#include "demo/demo_texts.h"

enum FieldShow {
    SHOW_TEXT,  /* fixed-width text */
    SHOW_FLAGS, /* 16-bit flag word, bit 0 = active */
    SHOW_BYTE,  /* one byte's value */
    SHOW_BYTES, /* uninterpreted bytes */
};

struct FieldView {
    const char *name;                   /* the field's name in the record layout */
    const char *labels[DEMO_LANGUAGES]; /* what a person calls it: English, German */
    int form_field;                     /* its field number in the record's form, -1: none */
    int offset;                         /* first byte within the record */
    int width;                          /* bytes */
    FieldShow show;                     /* how its value is written */
};

struct RecordView {
    const char *name;        /* "LocationRecord", ... */
    int size;                /* bytes of the whole record */
    const FieldView *fields; /* in the order of the record */
    int field_count;         /* entries of fields */
    int key_field;           /* index in fields of the key: the remembered value */
    const char *form;        /* the screen file of its form ("NEWDOC", "NEWLOC"), or null */
};

extern const RecordView area_record_view;
extern const RecordView doctor_entry_view;
extern const RecordView doctor_record_view;
extern const RecordView location_record_view;

/* Appends the lines of every field of the record at bytes (view->size bytes are read), in the
 * demo's language, each at most width characters (a value longer than the width is cut). */
void record_view_lines(const RecordView *view, const unsigned char *bytes, size_t width,
                       std::vector<std::string> *lines);

/* bytes shown as the text form above: between [ and ], each byte without a printable character
 * in the code page as '.'. */
std::string record_view_text(const unsigned char *bytes, int width);

/* The key field of a record, as stored (trailing blanks included). */
std::string record_view_key(const RecordView *view, const unsigned char *bytes);

#endif
