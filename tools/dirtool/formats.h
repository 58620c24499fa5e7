/* The CSV form of each kind of record: one column per record field, named as the field.
 *
 *   text     fixed-width text: written without its trailing blanks, read back blank-padded to
 *            the width; a longer value is refused. Every other byte, NUL included, is kept.
 *   number   a little-endian unsigned integer (flags: 2 bytes, marker: 1) in decimal
 *   hex      bytes the system does not interpret, as two hex digits per byte; written empty
 *            when they are all blanks
 *
 * On import the header names columns in any case ("Code" is code); a column that the header does
 * not name gets its default: blanks for text and hex, 1 for flags and marker (an active record,
 * as the host's forms create them). The key column is required. A doctor or location code must be
 * one that the forms can type and find, and that a list can show: the forms take a code without
 * its leading blanks and type no control byte, so a code that starts with a blank or holds a
 * byte below 0x20 (NUL, BEL, ESC, ...) or 0x7F is refused (a blank code is refused by the store).
 * A name that a lookup shows (an area's name, a doctor's five name parts, a location's name) is
 * shown on one row of a list, where a NUL would cut it short and a CR or LF break the row: such a
 * name is refused too. Other text fields (a doctor's address lines, ...) take every byte.
 *
 * The reader's limits (csv.h) come from the same tables: a record may have as many fields as the
 * header, each as long as its column can be in the CSV, so a line that cannot be a record is
 * refused as soon as it shows it, whatever its length. */
#ifndef TOOLS_DIRTOOL_FORMATS_H
#define TOOLS_DIRTOOL_FORMATS_H

#include <stddef.h>

#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "tools/dirtool/csv.h"

enum class ColumnType { text, number, hex };

struct Column {
    const char *name;   /* header of the column */
    size_t offset;      /* in the full record */
    size_t width;       /* bytes */
    ColumnType type;    /* how the bytes are written */
    unsigned fallback;  /* value of a number column that the CSV does not have */
    bool shown = false; /* a name that a lookup shows: it may hold no NUL, CR or LF */
};

struct Format {
    StoreKind kind;         /* the kind of its records */
    const char *name;       /* "areas", "doctors", "locations" */
    const Column *columns;  /* in record order */
    size_t column_count;    /* of columns */
    const char *key_column; /* the column that holds the key */
    bool key_is_code;       /* the key is a code that the forms type: no leading blank, no NUL */
};

/* The format named on the command line, or null. */
const Format *format_named(const std::string &name);

/* The header record: the column names in order. */
std::vector<std::string> format_header(const Format &format);

/* The CSV fields of one full record. */
std::vector<std::string> format_fields(const Format &format, const unsigned char *record);

/* Which column of the format each header field names, in any case. Returns false with the reason
 * for an unknown or repeated name, or a missing key column. */
bool format_map_header(const Format &format, const std::vector<std::string> &header,
                       std::vector<int> *columns, std::string *error);

/* Builds a full record (store_record_size bytes) from the fields of one CSV record, using the
 * mapping from format_map_header. Returns false with the reason (naming the column) for a field
 * count that differs from the header's, a text longer than its width, a bad number or bad hex, a
 * code that no form can type, a name that no list can show, or a blank key. */
bool format_record(const Format &format, const std::vector<int> &columns,
                   const std::vector<std::string> &fields, unsigned char *record,
                   std::string *error);

/* The limits of the header line: some more fields than the format has columns (so that the
 * first unknown or repeated one can be named), each no longer than a column's name can be. */
CsvLimits format_header_limits(const Format &format);

/* The limits of a record under the header that columns maps (format_map_header): as many fields
 * as the header, each as long as its column can be written (a text's characters at up to four
 * bytes of UTF-8 each; format_record then counts them exactly). */
CsvLimits format_limits(const Format &format, const std::vector<int> &columns);

/* The index of the format's key column. */
size_t format_key_index(const Format &format);

/* bytes in double quotes for a message, every byte outside printable ASCII (and the quote and
 * backslash) written \xNN, so that no control byte of an input reaches the terminal. */
std::string format_quoted(const std::string &bytes);

#endif
