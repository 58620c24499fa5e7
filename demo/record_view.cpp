/* Field tables of the four directory records and their text lines (see record_view.h). */
#include "demo/record_view.h"

#include <stdio.h>
#include <string.h>

#include "platform/codepage/codepage.h"

namespace {

// Applies only to SHOW_BYTES fields that are neither all zero nor plain ASCII: a 4-byte or 10-byte
// one is spelled out in hexadecimal, the 60-byte host_24 is shown as bracketed text.
const int SHORT_BYTES = 10; /* uninterpreted fields up to this width show in hexadecimal */

// The offsets run on without gaps, 4 + 20 + 60 = 84, which is the size given in area_record_view;
// a changed width has to move every later offset and that size.
const FieldView area_fields[] = {
    {"host_0", {"Host data", "Hostdaten"}, -1, 0, 4, SHOW_BYTES},
    {"name", {"Area", "Gebiet"}, -1, 4, 20, SHOW_TEXT},
    {"host_24", {"Host data", "Hostdaten"}, -1, 24, 60, SHOW_BYTES},
};

/* The labels of the new-doctor form (screens/USER/NEWDOC.L01, .L02) for the fields it has. */
const FieldView doctor_entry_fields[] = {
    {"code", {"Code", "Kennung"}, 0, 0, 8, SHOW_TEXT},
    {"flags", {"Flags", "Kennzeichen"}, -1, 8, 2, SHOW_FLAGS},
    {"name_part_1", {"Surname", "Nachname"}, 1, 10, 30, SHOW_TEXT},
    {"name_part_2", {"First name", "Vorname"}, 2, 40, 30, SHOW_TEXT},
    {"name_part_3", {"Middle names", "Weitere Namen"}, 3, 70, 30, SHOW_TEXT},
    {"name_part_4", {"Title", "Titel"}, 4, 100, 10, SHOW_TEXT},
    {"name_part_5", {"Suffix", "Namenszusatz"}, 5, 110, 20, SHOW_TEXT},
};

// Not interchangeable with doctor_entry_fields: the practice takes bytes 10 to 29 here, so the
// five name parts start 20 bytes later than in the entry. The last field ends at 353 + 20 = 373,
// the size in doctor_record_view.
const FieldView doctor_record_fields[] = {
    {"code", {"Code", "Kennung"}, 0, 0, 8, SHOW_TEXT},
    {"flags", {"Flags", "Kennzeichen"}, -1, 8, 2, SHOW_FLAGS},
    {"detail_6", {"Practice", "Praxis"}, 6, 10, 20, SHOW_TEXT},
    {"name_part_1", {"Surname", "Nachname"}, 1, 30, 30, SHOW_TEXT},
    {"name_part_2", {"First name", "Vorname"}, 2, 60, 30, SHOW_TEXT},
    {"name_part_3", {"Middle names", "Weitere Namen"}, 3, 90, 30, SHOW_TEXT},
    {"name_part_4", {"Title", "Titel"}, 4, 120, 10, SHOW_TEXT},
    {"name_part_5", {"Suffix", "Namenszusatz"}, 5, 130, 20, SHOW_TEXT},
    {"detail_7", {"Address 1", "Straße"}, 7, 150, 60, SHOW_TEXT},
    {"detail_8", {"Address 2", "Adresszusatz"}, 8, 210, 60, SHOW_TEXT},
    {"detail_9", {"Town", "Ort"}, 9, 270, 40, SHOW_TEXT},
    {"detail_10", {"County code", "Kreis"}, 10, 310, 2, SHOW_TEXT},
    {"detail_11", {"Provider no.", "Arztnummer"}, 11, 312, 10, SHOW_TEXT},
    {"reserved", {"Reserved", "Reserviert"}, -1, 322, 10, SHOW_BYTES},
    {"marker", {"Marker", "Markierung"}, -1, 332, 1, SHOW_BYTE},
    {"blank_20", {"Unused", "Ungenutzt"}, -1, 333, 20, SHOW_TEXT},
    {"detail_12", {"Telephone", "Telefon"}, 12, 353, 20, SHOW_TEXT},
};

/* The labels of the new-location form (screens/USER/NEWLOC.L01, .L02). */
const FieldView location_fields[] = {
    {"code", {"Code", "Kennung"}, 0, 0, 8, SHOW_TEXT},
    {"flags", {"Flags", "Kennzeichen"}, -1, 8, 2, SHOW_FLAGS},
    {"name", {"Name", "Bezeichnung"}, 1, 10, 30, SHOW_TEXT},
};

enum {
    LABEL_COLUMNS = 14, /* "Weitere Namen" and a blank */
    NAME_COLUMNS = 12,  /* "name_part_1" and a blank */
    VALUE_INDENT = 4,   /* a value on a line of its own */
};

// Takes the array by reference, so the count follows the table and a plain pointer does not
// compile.
template <size_t N> constexpr int count_of(const FieldView (&)[N]) { return (int)N; }

// bytes is the start of the whole record, not of the field; the field's own offset is added here.
std::string field_value(const FieldView &field, const unsigned char *bytes)
{
    const unsigned char *at = bytes + field.offset;
    char buffer[32];
    switch (field.show) {
    case SHOW_FLAGS: {
        // Low byte first, put together byte by byte so that neither alignment nor the machine's
        // byte order matters: bytes 01 80 give 0x8001, and bit 0 makes it active.
        unsigned word = (unsigned)at[0] | (unsigned)at[1] << 8;
        snprintf(buffer, sizeof buffer, "0x%04X (%s)", word,
                 demo_text(word & 1 ? TEXT_ACTIVE : TEXT_INACTIVE));
        return buffer;
    }
    case SHOW_BYTE: snprintf(buffer, sizeof buffer, "0x%02X", (unsigned)at[0]); return buffer;
    case SHOW_BYTES: {
        bool zero = true, printable = true;
        for (int i = 0; i < field.width; ++i) {
            zero = zero && at[i] == 0;
            printable = printable && at[i] >= 0x20 && at[i] <= 0x7E;
        }
        // Tested before the width, so a long field of zeros gets the short text too instead of a
        // row of dots or 00s.
        if (zero)
            return demo_text(TEXT_ALL_ZERO);
        // The printable test is ASCII only, narrower than the code page test in record_view_text:
        // one byte of 0xE4 turns a 4-byte field into hexadecimal.
        if (printable || field.width > SHORT_BYTES)
            return record_view_text(at, field.width);
        std::string hex = "hex";
        for (int i = 0; i < field.width; ++i) {
            snprintf(buffer, sizeof buffer, " %02X", (unsigned)at[i]);
            hex += buffer;
        }
        return hex;
    }
    case SHOW_TEXT: break;
    }
    return record_view_text(at, field.width);
}

} // namespace

// Key field 1 is the area's name, since this record has no code; the other three views use field
// 0, their code.
const RecordView area_record_view = {"AreaRecord",          84, area_fields,
                                     count_of(area_fields), 1,  nullptr};
const RecordView doctor_entry_view = {
    "DoctorEntry", 130, doctor_entry_fields, count_of(doctor_entry_fields), 0, "NEWDOC"};
const RecordView doctor_record_view = {
    "DoctorRecord", 373, doctor_record_fields, count_of(doctor_record_fields), 0, "NEWDOC"};
const RecordView location_record_view = {"LocationRecord",          40, location_fields,
                                         count_of(location_fields), 0,  "NEWLOC"};

// One character for each byte plus the brackets, so a 20-byte field gives 22 characters and its
// trailing blanks stay visible.
std::string record_view_text(const unsigned char *bytes, int width)
{
    std::string text = "[";
    for (int i = 0; i < width; ++i)
        text += codepage_printable(demo_codepage(), bytes[i]) ? (char)bytes[i] : '.';
    return text + "]";
}

// The key at its full fixed width: padding is kept and a zero byte does not end it, so it must be
// compared with keys of the same width.
std::string record_view_key(const RecordView *view, const unsigned char *bytes)
{
    const FieldView &key = view->fields[view->key_field];
    return std::string((const char *)bytes + key.offset, (size_t)key.width);
}

// Appends to lines without clearing it, one or two entries for each field in table order.
void record_view_lines(const RecordView *view, const unsigned char *bytes, size_t width,
                       std::vector<std::string> *lines)
{
    for (int i = 0; i < view->field_count; ++i) {
        const FieldView &field = view->fields[i];
        char head[64];
        /* the label in the host's code page, a byte a character, so that it pads to its column */
        const std::string label =
            demo_text_in_codepage(demo_codepage(), field.labels[demo_texts_language()]);
        // The head is 2 + 14 + 12 = 28 characters while label and name fit their columns; a longer
        // one is not cut but pushes the rest right.
        snprintf(head, sizeof head, "  %-*s%-*s", (int)LABEL_COLUMNS, label.c_str(),
                 (int)NAME_COLUMNS, field.name);
        std::string value = field_value(field, bytes);
        // At width 80 a 20-byte text fits beside its head (28 + 22 = 50), while a 60-byte address
        // (28 + 62 = 90) moves to a line of its own.
        if (strlen(head) + value.size() <= width) {
            lines->push_back(head + value);
            continue;
        }
        std::string name_only = head;
        name_only.erase(name_only.find_last_not_of(' ') + 1);
        lines->push_back(name_only.substr(0, width));
        // After the indent a 60-byte text needs 66 columns; on a narrower line its end is cut,
        // closing bracket included.
        lines->push_back((std::string(VALUE_INDENT, ' ') + value).substr(0, width));
    }
}
