/* Field tables of the four directory records and their text lines (see record_view.h). */
#include "demo/record_view.h"

#include <stdio.h>

namespace {

const int SHORT_BYTES = 10; /* uninterpreted fields up to this width show in hexadecimal */

const FieldView area_fields[] = {
    {"host_0", 0, 4, SHOW_BYTES},
    {"name", 4, 20, SHOW_TEXT},
    {"host_24", 24, 60, SHOW_BYTES},
};

const FieldView doctor_entry_fields[] = {
    {"code", 0, 8, SHOW_TEXT},
    {"flags", 8, 2, SHOW_FLAGS},
    {"name_part_1", 10, 30, SHOW_TEXT},
    {"name_part_2", 40, 30, SHOW_TEXT},
    {"name_part_3", 70, 30, SHOW_TEXT},
    {"name_part_4", 100, 10, SHOW_TEXT},
    {"name_part_5", 110, 20, SHOW_TEXT},
};

const FieldView doctor_record_fields[] = {
    {"code", 0, 8, SHOW_TEXT},
    {"flags", 8, 2, SHOW_FLAGS},
    {"detail_6", 10, 20, SHOW_TEXT},
    {"name_part_1", 30, 30, SHOW_TEXT},
    {"name_part_2", 60, 30, SHOW_TEXT},
    {"name_part_3", 90, 30, SHOW_TEXT},
    {"name_part_4", 120, 10, SHOW_TEXT},
    {"name_part_5", 130, 20, SHOW_TEXT},
    {"detail_7", 150, 60, SHOW_TEXT},
    {"detail_8", 210, 60, SHOW_TEXT},
    {"detail_9", 270, 40, SHOW_TEXT},
    {"detail_10", 310, 2, SHOW_TEXT},
    {"detail_11", 312, 10, SHOW_TEXT},
    {"reserved", 322, 10, SHOW_BYTES},
    {"marker", 332, 1, SHOW_BYTE},
    {"blank_20", 333, 20, SHOW_TEXT},
    {"detail_12", 353, 20, SHOW_TEXT},
};

const FieldView location_fields[] = {
    {"code", 0, 8, SHOW_TEXT},
    {"flags", 8, 2, SHOW_FLAGS},
    {"name", 10, 30, SHOW_TEXT},
};

template <size_t N> constexpr int count_of(const FieldView (&)[N]) { return (int)N; }

std::string field_value(const FieldView &field, const unsigned char *bytes) {
    const unsigned char *at = bytes + field.offset;
    char buffer[32];
    switch (field.show) {
    case SHOW_FLAGS: {
        unsigned word = (unsigned)at[0] | (unsigned)at[1] << 8;
        snprintf(buffer, sizeof buffer, "0x%04X (%s)", word, word & 1 ? "active" : "inactive");
        return buffer;
    }
    case SHOW_BYTE:
        snprintf(buffer, sizeof buffer, "0x%02X", (unsigned)at[0]);
        return buffer;
    case SHOW_BYTES: {
        bool zero = true, printable = true;
        for (int i = 0; i < field.width; ++i) {
            zero = zero && at[i] == 0;
            printable = printable && at[i] >= 0x20 && at[i] <= 0x7E;
        }
        if (zero)
            return "(all zero)";
        if (printable || field.width > SHORT_BYTES)
            return record_view_text(at, field.width);
        std::string hex = "hex";
        for (int i = 0; i < field.width; ++i) {
            snprintf(buffer, sizeof buffer, " %02X", (unsigned)at[i]);
            hex += buffer;
        }
        return hex;
    }
    case SHOW_TEXT:
        break;
    }
    return record_view_text(at, field.width);
}

} // namespace

const RecordView area_record_view = {"AreaRecord", 84, area_fields, count_of(area_fields), 1};
const RecordView doctor_entry_view = {"DoctorEntry", 130, doctor_entry_fields,
                                      count_of(doctor_entry_fields), 0};
const RecordView doctor_record_view = {"DoctorRecord", 373, doctor_record_fields,
                                       count_of(doctor_record_fields), 0};
const RecordView location_record_view = {"LocationRecord", 40, location_fields,
                                         count_of(location_fields), 0};

std::string record_view_text(const unsigned char *bytes, int width) {
    std::string text = "[";
    for (int i = 0; i < width; ++i)
        text += bytes[i] >= 0x20 && bytes[i] <= 0x7E ? (char)bytes[i] : '.';
    return text + "]";
}

std::string record_view_key(const RecordView *view, const unsigned char *bytes) {
    const FieldView &key = view->fields[view->key_field];
    return std::string((const char *)bytes + key.offset, (size_t)key.width);
}

void record_view_lines(const RecordView *view, const unsigned char *bytes,
                       std::vector<std::string> *lines) {
    for (int i = 0; i < view->field_count; ++i) {
        const FieldView &field = view->fields[i];
        char name[24];
        snprintf(name, sizeof name, "  %-12s", field.name);
        lines->push_back(std::string(name) + field_value(field, bytes));
    }
}
