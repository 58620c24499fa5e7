/* The encoding of dirtool's CSV: which bytes of a CSV file stand for which bytes of a record.
 *
 *   utf-8 (the default)  the CSV is UTF-8 text, as spreadsheets and editors write it; the store's
 *                        text is in the host's code page (--codepage N: 850 by default, 437, 858
 *                        or 1252), so every field is converted at the edge, on import from UTF-8
 *                        to the code page, on export back. A character that the code page lacks
 *                        (a '€' under 850) or bytes that are not UTF-8 refuse the line they are
 *                        on; on export a stored byte without a character in the code page (0x81
 *                        under 1252) refuses the record.
 *   raw                  the CSV holds the stored bytes as they are: a round trip of any bytes,
 *                        and the form of CSV that dirtool wrote before it knew code pages.
 *
 * The CSV structure (quotes, commas, line ends, the byte-order mark) is ASCII in both and is
 * read before any conversion (csv.h); the column rules come after it (formats.h), so a width
 * counts characters of the code page. */
#ifndef TOOLS_DIRTOOL_CSV_ENCODING_H
#define TOOLS_DIRTOOL_CSV_ENCODING_H

#include <string>
#include <vector>

#include "platform/codepage/codepage.h"

struct CsvEncoding {
    bool raw = false;                  /* --encoding raw: no conversion */
    int32_t number = CODEPAGE_DEFAULT; /* --codepage */
    CodePage page;                     /* the store's text; loaded by csv_encoding_load */
};

/* Takes --encoding utf-8|raw and --codepage N (each also as --name=VALUE) out of args, wherever
 * they stand. Returns true, or false with the problem for the usage message (an unknown
 * encoding or code page, a missing value, --codepage with raw). */
bool csv_encoding_options(std::vector<std::string> *args, CsvEncoding *encoding,
                          std::string *problem);

/* Loads the code page that the options named (nothing for raw). false with why: the C library
 * cannot convert it (no iconv module, no memory). */
bool csv_encoding_load(CsvEncoding *encoding, std::string *why);

/* The fields of one CSV record, read, as the store holds them. header names each field's column.
 * Returns false with the reason, naming the column and the character ("column name: '€'
 * (U+20AC) is not in code page 850"). */
bool csv_encoding_read(const CsvEncoding &encoding, const std::vector<std::string> &header,
                       std::vector<std::string> *fields, std::string *error);

/* The fields of one stored record as the CSV writes them. header names each field's column, one
 * of which is key_column. Returns false with the reason, naming the record by its key, the
 * column and the byte ("the record with code \"D1\": column name_part_1: byte 0x81 has no
 * character in code page 1252 ..."). */
bool csv_encoding_write(const CsvEncoding &encoding, const std::vector<std::string> &header,
                        const char *key_column, std::vector<std::string> *fields,
                        std::string *error);

#endif
