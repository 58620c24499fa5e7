/* The column tables of the three CSV forms, and the conversion of records to and from fields. */
#include "tools/dirtool/formats.h"

#include <stdio.h>
#include <string.h>

#include "platform/store/hex.h"
#include "platform/store/layout.h"

namespace {

using namespace store_layout;

// Rows follow the order of the record, and an export writes them in this order. The 0 before the
// optional shown flag is the fallback, which put_field reads for number columns alone, so text and
// hex rows carry it without effect. The last row covers bytes 24 to 83: offset 24, width 60.
const Column AREA_COLUMNS[] = {
    {"bytes_0_3", 0, 4, ColumnType::hex, 0},
    {"name", AREA_NAME, AREA_NAME_WIDTH, ColumnType::text, 0, true},
    {"bytes_24_83", 24, 60, ColumnType::text, 0},
};

// The two number columns fall back to 1 when the CSV lacks them or leaves them empty. The five
// name parts are marked shown, so format_record passes them through showable_name; the detail
// columns are not and keep control bytes.
const Column DOCTOR_COLUMNS[] = {
    {"code", DOCTOR_CODE, CODE_WIDTH, ColumnType::text, 0},
    {"flags", DOCTOR_FLAGS, 2, ColumnType::number, 1},
    {"detail_6", DOCTOR_DETAIL_6, 20, ColumnType::text, 0},
    {"name_part_1", DOCTOR_NAME_PART_1, 30, ColumnType::text, 0, true},
    {"name_part_2", DOCTOR_NAME_PART_2, 30, ColumnType::text, 0, true},
    {"name_part_3", DOCTOR_NAME_PART_3, 30, ColumnType::text, 0, true},
    {"name_part_4", DOCTOR_NAME_PART_4, 10, ColumnType::text, 0, true},
    {"name_part_5", DOCTOR_NAME_PART_5, 20, ColumnType::text, 0, true},
    {"detail_7", DOCTOR_DETAIL_7, 60, ColumnType::text, 0},
    {"detail_8", DOCTOR_DETAIL_8, 60, ColumnType::text, 0},
    {"detail_9", DOCTOR_DETAIL_9, 40, ColumnType::text, 0},
    {"detail_10", DOCTOR_DETAIL_10, 2, ColumnType::text, 0},
    {"detail_11", DOCTOR_DETAIL_11, 10, ColumnType::text, 0},
    {"bytes_322_331", DOCTOR_RESERVED, DOCTOR_RESERVED_WIDTH, ColumnType::hex, 0},
    {"marker", DOCTOR_MARKER, 1, ColumnType::number, 1},
    {"blank_20", DOCTOR_BLANK_20, 20, ColumnType::text, 0},
    {"detail_12", DOCTOR_DETAIL_12, 20, ColumnType::text, 0},
};

const Column LOCATION_COLUMNS[] = {
    {"code", LOCATION_CODE, CODE_WIDTH, ColumnType::text, 0},
    {"flags", LOCATION_FLAGS, 2, ColumnType::number, 1},
    {"name", LOCATION_NAME, LOCATION_NAME_WIDTH, ColumnType::text, 0, true},
};

// Takes the length from the array's type, so a row added to a table is counted without a second
// edit; a plain pointer does not compile here.
template <size_t N> constexpr size_t count_of(const Column (&)[N]) { return N; }

// Each key_column must be spelled exactly as a name in its own table, as format_key_index answers
// 0 when nothing matches. The key of areas is a name, so it skips typeable_code and is held to
// showable_name instead.
const Format FORMATS[] = {
    {STORE_AREAS, "areas", AREA_COLUMNS, count_of(AREA_COLUMNS), "name", false},
    {STORE_DOCTORS, "doctors", DOCTOR_COLUMNS, count_of(DOCTOR_COLUMNS), "code", true},
    {STORE_LOCATIONS, "locations", LOCATION_COLUMNS, count_of(LOCATION_COLUMNS), "code", true},
};

const char HEX[] = "0123456789ABCDEF";

enum {
    // A number padded with zeros beyond this is over the limit that format_limits sets, even if
    // its value would be in range.
    NUMBER_MOST_BYTES = 64,  /* of a number column's field: its digits, leading zeros included */
    HEADER_MOST_BYTES = 512, /* of a column's name in the header */
    HEADER_MORE_FIELDS = 16, /* a header may name this many more columns than its kind has,
                                for the message that names the first one it lacks */
};

std::string field_of(const Column &column, const unsigned char *record)
{
    const unsigned char *bytes = record + column.offset;
    switch (column.type) {
    case ColumnType::text: {
        // Blanks are cut from the end alone: "AB  " becomes "AB", an all-blank column becomes
        // empty, and leading blanks stay. put_field pads the blanks back, so the stored bytes
        // survive a round trip.
        size_t length = column.width;
        while (length > 0 && bytes[length - 1] == ' ')
            --length;
        return std::string(reinterpret_cast<const char *>(bytes), length);
    }
    case ColumnType::number: {
        unsigned value = 0;
        // Runs from the last byte down because the lowest byte is stored first: bytes 34 12 (hex)
        // give 0x12, then 0x1234, written as 4660.
        for (size_t i = column.width; i-- > 0;)
            value = value << 8 | bytes[i];
        return std::to_string(value);
    }
    case ColumnType::hex: {
        std::string out;
        // Blank means every byte is 0x20, not zero: four blanks are written as an empty field,
        // four zero bytes as "00000000". put_field turns the empty field back into blanks.
        bool blank = true;
        for (size_t i = 0; i < column.width; ++i) {
            blank = blank && bytes[i] == ' ';
            out += HEX[bytes[i] >> 4];
            out += HEX[bytes[i] & 15];
        }
        return blank ? std::string() : out;
    }
    }
    return std::string();
}

/* Writes one column's bytes from its field, or from the default when field is null. */
bool put_field(const Column &column, const std::string *field, unsigned char *record,
               std::string *error)
{
    unsigned char *bytes = record + column.offset;
    switch (column.type) {
    case ColumnType::text:
        // Tested before any byte is copied, since a longer field would run over the columns that
        // follow in the record.
        if (field && field->size() > column.width) {
            *error = "column " + std::string(column.name) + " holds " +
                     std::to_string(field->size()) + " characters, more than its width of " +
                     std::to_string(column.width);
            return false;
        }
        // The whole width is blanked first, so a shorter value leaves no old bytes behind it: "AB"
        // in a width of 4 is stored as "AB" and two blanks.
        memset(bytes, ' ', column.width);
        if (field && !field->empty())
            memcpy(bytes, field->data(), field->size());
        return true;
    case ColumnType::number: {
        // Stands both for a column that the header does not name and for one whose field is empty.
        unsigned long value = column.fallback;
        if (field && !field->empty()) {
            // The largest value the bytes can hold: 255 for a width of 1, 65535 for 2. The shift
            // needs a width smaller than that of unsigned long.
            const unsigned long limit = (1ul << (8 * column.width)) - 1;
            value = 0;
            for (char c : *field) {
                // Testing the value before the next digit is added keeps it from overflowing
                // however long the field is: at width 2 it never passes 65535 * 10 + 9. A sign, a
                // blank or a further digit after the limit is passed sets limit + 1, which the
                // test after the loop refuses; "007" passes as 7.
                if (c < '0' || c > '9' || value > limit) {
                    value = limit + 1;
                    break;
                }
                value = value * 10 + static_cast<unsigned long>(c - '0');
            }
            if (value > limit) {
                *error = "column " + std::string(column.name) + " must be a number from 0 to " +
                         std::to_string(limit);
                return false;
            }
        }
        // Lowest byte first, the inverse of field_of: 4660 is stored as 34 12 (hex).
        for (size_t i = 0; i < column.width; ++i, value >>= 8)
            bytes[i] = static_cast<unsigned char>(value & 0xFF);
        return true;
    }
    case ColumnType::hex:
        if (!field || field->empty()) {
            memset(bytes, ' ', column.width);
            return true;
        }
        // The exact length also keeps the index 2 * i + 1 in the loop below inside the field.
        if (field->size() != 2 * column.width) {
            *error = "column " + std::string(column.name) + " must hold " +
                     std::to_string(2 * column.width) + " hex digits";
            return false;
        }
        for (size_t i = 0; i < column.width; ++i) {
            // The first digit of a pair is the high half: "4A" gives 4 << 4 | 10, the byte 0x4A.
            // Bytes before a bad pair are already written by then, so the record is of no use
            // after false.
            int high = hex_value((*field)[2 * i]), low = hex_value((*field)[2 * i + 1]);
            if (high < 0 || low < 0) {
                *error = "column " + std::string(column.name) + " must hold hex digits only";
                return false;
            }
            bytes[i] = static_cast<unsigned char>(high << 4 | low);
        }
        return true;
    }
    return false;
}

/* False, with the reason, for a code that the forms can neither type nor find, or whose bytes
 * would reach the terminal as control codes (ESC, BEL, ...) wherever a list shows it. A blank
 * code passes: the store refuses it, with its own message. */
bool typeable_code(const std::string &code, std::string *error)
{
    // Comes before the loop, which would otherwise report a NUL as just another control byte.
    if (code.find('\0') != std::string::npos) {
        *error = "the code holds a NUL byte, so no form can type or find it";
        return false;
    }
    for (char c : code) {
        // Where char is signed, a byte such as 0x82 would be negative and count as below 0x20; the
        // cast lets the code page's upper half through.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "0x%02X", byte);
            *error = "the code " + format_quoted(code) + " holds the control byte " + hex +
                     ", so no form can type it and a list would send it to the terminal";
            return false;
        }
    }
    // The second search tells a leading blank from a code that is nothing but blanks: " A1" is
    // refused here, "   " goes on to the blank-key test of format_record.
    if (!code.empty() && code[0] == ' ' && code.find_first_not_of(' ') != std::string::npos) {
        *error = "the code " + format_quoted(code) +
                 " starts with a blank, so no form can type or find it";
        return false;
    }
    return true;
}

/* False, with the reason, for a name that a list cannot show on its row: one that holds a NUL
 * (where the list's row ends it) or a line end. */
bool showable_name(const Column &column, const std::string &name, std::string *error)
{
    static const struct {
        char byte;
        const char *called;
    } UNSHOWABLE[] = {{'\0', "0x00 (NUL)"}, {'\r', "0x0D (CR)"}, {'\n', "0x0A (LF)"}};
    // The length 3 is needed: built from the literal alone, the string would end at its leading
    // NUL and the search would find nothing.
    const size_t at = name.find_first_of(std::string("\0\r\n", 3));
    if (at == std::string::npos)
        return true;
    // The byte found is one of the three in the table, so exactly one row matches and sets the
    // message.
    for (const auto &u : UNSHOWABLE)
        if (name[at] == u.byte)
            *error = "column " + std::string(column.name) + ": the name " + format_quoted(name) +
                     " holds the byte " + u.called +
                     ": a lookup shows a name on one row, so a name may hold no NUL, CR or LF";
    return false;
}

/* ASCII letters folded to lower case, for the header's names. */
std::string lower(std::string text)
{
    // Plain ranges rather than tolower, so the result does not depend on the locale and bytes
    // outside ASCII stay as they are.
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

/* The bytes a field of the column may hold in the CSV: a text's width in characters, each up
 * to four bytes of UTF-8; two hex digits a byte; a number with room for leading zeros. */
size_t most_bytes(const Column &column)
{
    switch (column.type) {
    // An upper bound, not the rule itself: a width of 30 allows 120 bytes here, and put_field
    // still refuses 31 characters once the field is converted.
    case ColumnType::text: return 4 * column.width;
    case ColumnType::hex: return 2 * column.width;
    case ColumnType::number: return NUMBER_MOST_BYTES;
    }
    return column.width;
}

/* What the refusal of a longer field says: the rule that it breaks. */
std::string too_long(const Column &column)
{
    const std::string name = std::string("column ") + column.name;
    switch (column.type) {
    case ColumnType::text:
        return name + " holds more characters than its width of " + std::to_string(column.width);
    case ColumnType::hex:
        return name + " must hold " + std::to_string(2 * column.width) + " hex digits";
    case ColumnType::number:
        return name + " must be a number from 0 to " +
               std::to_string((1ul << (8 * column.width)) - 1);
    }
    return name;
}

} // namespace

// The match is exact, case included, unlike that of column names. The pointer leads into the
// constant table, so it stays valid and the caller frees nothing.
const Format *format_named(const std::string &name)
{
    for (const Format &format : FORMATS)
        if (name == format.name)
            return &format;
    return nullptr;
}

std::vector<std::string> format_header(const Format &format)
{
    std::vector<std::string> header;
    for (size_t i = 0; i < format.column_count; ++i)
        header.push_back(format.columns[i].name);
    return header;
}

// Fields come in the same order as format_header's names, so the two line up by index. The record
// must reach to the end of the format's last column.
std::vector<std::string> format_fields(const Format &format, const unsigned char *record)
{
    std::vector<std::string> fields;
    for (size_t i = 0; i < format.column_count; ++i)
        fields.push_back(field_of(format.columns[i], record));
    return fields;
}

bool format_map_header(const Format &format, const std::vector<std::string> &header,
                       std::vector<int> *columns, std::string *error)
{
    // One entry per header field, not per column of the format; -1 marks a name not yet matched.
    columns->assign(header.size(), -1);
    bool has_key = false;
    for (size_t h = 0; h < header.size(); ++h) {
        // Only the header's side is folded, so the names in the column tables must be lower case
        // to be found at all.
        const std::string name = lower(header[h]);
        for (size_t c = 0; c < format.column_count; ++c)
            if (name == format.columns[c].name)
                (*columns)[h] = static_cast<int>(c);
        if ((*columns)[h] < 0) {
            *error = "unknown column " + format_quoted(header[h]) + " for " + format.name;
            return false;
        }
        // Compares column indexes, so "code,name,CODE" is refused at its third field. Without
        // this, format_record would let the later field silently replace the earlier one.
        for (size_t earlier = 0; earlier < h; ++earlier)
            if ((*columns)[earlier] == (*columns)[h]) {
                *error = "column " + format_quoted(header[h]) + " appears twice";
                return false;
            }
        has_key = has_key || name == format.key_column;
    }
    // An empty header ends here too, as the loop above never ran.
    if (!has_key) {
        *error = std::string("the header has no ") + format.key_column + " column";
        return false;
    }
    return true;
}

bool format_record(const Format &format, const std::vector<int> &columns,
                   const std::vector<std::string> &fields, unsigned char *record,
                   std::string *error)
{
    // Must come first: the loop below uses one index for both fields and columns.
    if (fields.size() != columns.size()) {
        *error = "has " + std::to_string(fields.size()) + " fields, the header " +
                 std::to_string(columns.size());
        return false;
    }
    // Turns header order into column order; null means the CSV lacks the column. For locations
    // under "name,code", columns is {2, 0}: given[2] points to the first field, given[0] to the
    // second, and given[1] stays null, so flags becomes 1. The pointers lead into fields, which
    // must outlive them.
    std::vector<const std::string *> given(format.column_count, nullptr);
    const size_t key = format_key_index(format);
    for (size_t h = 0; h < fields.size(); ++h) {
        const Column &column = format.columns[columns[h]];
        given[static_cast<size_t>(columns[h])] = &fields[h];
        // A code beyond its width skips this test, so that put_field refuses it for its length;
        // the names below are treated the same way.
        if (format.key_is_code && fields[h].size() <= CODE_WIDTH &&
            static_cast<size_t>(columns[h]) == key && !typeable_code(fields[h], error))
            return false;
        if (column.shown && fields[h].size() <= column.width &&
            !showable_name(column, fields[h], error))
            return false;
    }
    // Bytes that no column covers are left as blanks, not as whatever the buffer held.
    memset(record, ' ', store_record_size(format.kind));
    for (size_t c = 0; c < format.column_count; ++c)
        if (!put_field(format.columns[c], given[c], record, error))
            return false;
    // Looks at the built record rather than the field, so an empty key and one typed as blanks are
    // caught alike. The explicit width keeps a NUL from ending the string early; a NUL does not
    // count as blank.
    const Column &key_column = format.columns[key];
    if (std::string(reinterpret_cast<const char *>(record) + key_column.offset, key_column.width)
            .find_first_not_of(' ') == std::string::npos) {
        *error = std::string("the ") + format.key_column + " is blank";
        return false;
    }
    return true;
}

std::string format_quoted(const std::string &bytes)
{
    std::string out = "\"";
    for (char c : bytes) {
        // Without the cast a negative char would be widened with its sign, and %02X would print
        // more than two digits.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\') {
            out += c;
            continue;
        }
        // Room for the four characters of an escape such as \x1B and the closing NUL.
        char escaped[8];
        snprintf(escaped, sizeof escaped, "\\x%02X", byte);
        out += escaped;
    }
    return out + "\"";
}

size_t format_key_index(const Format &format)
{
    // One side is made a std::string so that the text is compared; two char pointers would compare
    // addresses.
    for (size_t c = 0; c < format.column_count; ++c)
        if (format.columns[c].name == std::string(format.key_column))
            return c;
    return 0;
}

CsvLimits format_header_limits(const Format &format)
{
    CsvLimits limits;
    // For doctors this is 17 columns + 16 = 33 fields. One limit on length serves for all of them,
    // since a field's column is not known until format_map_header has read the names.
    limits.most_fields = format.column_count + HEADER_MORE_FIELDS;
    std::string names;
    for (size_t c = 0; c < format.column_count; ++c)
        names += std::string(c ? ", " : "") + format.columns[c].name;
    limits.too_many = "the header has more than " + std::to_string(limits.most_fields) +
                      " fields; " + format.name + " have the columns " + names;
    limits.other_bytes = HEADER_MOST_BYTES;
    limits.other_too_long = "a column's name is longer than " + std::to_string(HEADER_MOST_BYTES) +
                            " bytes; " + format.name + " have the columns " + names;
    return limits;
}

CsvLimits format_limits(const Format &format, const std::vector<int> &columns)
{
    CsvLimits limits;
    limits.most_fields = columns.size();
    limits.too_many = "has more fields than the header's " + std::to_string(columns.size());
    // The limits are added in header order, so entry h belongs to field h of a record. The columns
    // must come from a successful format_map_header: a -1 left by a failed one would index before
    // the table.
    for (int c : columns) {
        limits.most_bytes.push_back(most_bytes(format.columns[c]));
        limits.too_long.push_back(too_long(format.columns[c]));
    }
    return limits;
}
