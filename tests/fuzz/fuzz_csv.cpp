/* Fuzz harness of dirtool's CSV reading and writing (tools/dirtool/csv.* and
 * formats.*), the layer under `dirtool import` and `dirtool export`.
 *
 * Every input is read the way the import reads its file: the header through the CSV reader (which
 * passes over a byte-order mark before it) within the header's limits, the header mapped onto the
 * kind's columns, then each record through the reader within the limits the header gives
 * and format_record, empty lines passed over. For what it accepts:
 *   - written back out the way the export writes (header, then format_fields of each record) and
 *     read again, it gives the same records, byte for byte, and writing those out again gives the
 *     same text;
 *   - with a byte-order mark before it, it is accepted too and gives the same records.
 * And for the CSV layer alone: the input's bytes cut into fields at each 0x1F byte, written as
 * one record by csv_append_record and read back, give the same fields and nothing after them.
 *
 * Input layout: byte 0 picks the kind (b % 3: areas, doctors, locations); the rest is the
 * CSV text. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/store/admin.h"
#include "tools/dirtool/csv.h"
#include "tools/dirtool/formats.h"

namespace {

const char BOM[] = "\xEF\xBB\xBF";

/* What a text reads as: the records it gives, or the reason it was refused. */
struct Reading {
    bool accepted = false;
    std::string error;
    std::vector<std::string> records; /* full records, store_record_size bytes each */
};

/* A stream over the text, or null for an empty text (which reads as the end of the input). */
FILE *open_text(std::string &text)
{
    return text.empty() ? nullptr : fmemopen(&text[0], text.size(), "rb");
}

Reading read_as_import(const Format &format, std::string text)
{
    Reading reading;
    FILE *in = open_text(text);
    if (!in) {
        reading.error = "the input is empty";
        return reading;
    }
    CsvReader reader(in);
    reader.limit(format_header_limits(format));
    std::vector<std::string> fields;
    std::vector<int> columns;
    long line = 0;
    int got = reader.next(&fields, &line, &reading.error);
    if (got == 0)
        reading.error = "the input is empty";
    else if (got > 0 && !format_map_header(format, fields, &columns, &reading.error))
        got = -1;
    if (got > 0)
        reader.limit(format_limits(format, columns));
    std::vector<unsigned char> record(store_record_size(format.kind));
    while (got > 0 && (got = reader.next(&fields, &line, &reading.error)) > 0) {
        if (fields.size() == 1 && fields[0].empty())
            continue;
        if (!format_record(format, columns, fields, record.data(), &reading.error)) {
            got = -1;
            break;
        }
        reading.records.emplace_back(reinterpret_cast<const char *>(record.data()), record.size());
    }
    fclose(in);
    reading.accepted = got == 0 && reading.error.empty();
    return reading;
}

std::string write_as_export(const Format &format, const std::vector<std::string> &records)
{
    std::string out;
    csv_append_record(&out, format_header(format));
    for (const std::string &record : records)
        csv_append_record(
            &out, format_fields(format, reinterpret_cast<const unsigned char *>(record.data())));
    return out;
}

void check_same_records(const Reading &first, const Reading &again, const char *what,
                        const std::string &text)
{
    if (!again.accepted)
        fuzz::fail("%s was refused (%s); the input [%s] was accepted", what, again.error.c_str(),
                   fuzz::shown(text).c_str());
    if (again.records.size() != first.records.size())
        fuzz::fail("%s gives %zu records, the input [%s] gave %zu", what, again.records.size(),
                   fuzz::shown(text).c_str(), first.records.size());
    for (size_t i = 0; i < first.records.size(); ++i)
        if (again.records[i] != first.records[i])
            fuzz::fail("%s: record %zu is [%s], the input [%s] gave [%s]", what, i,
                       fuzz::shown(again.records[i]).c_str(), fuzz::shown(text).c_str(),
                       fuzz::shown(first.records[i]).c_str());
}

void check_import_round_trip(const Format &format, const std::string &text)
{
    Reading first = read_as_import(format, text);
    if (!first.accepted)
        return;
    std::string written = write_as_export(format, first.records);
    Reading again = read_as_import(format, written);
    check_same_records(first, again, "the written-back CSV", text);
    std::string rewritten = write_as_export(format, again.records);
    if (rewritten != written)
        fuzz::fail("writing the records read back gives [%s], not [%s]",
                   fuzz::shown(rewritten).c_str(), fuzz::shown(written).c_str());

    if (text.rfind(BOM, 0) != 0) {
        Reading marked = read_as_import(format, BOM + text);
        check_same_records(first, marked, "the input after a byte-order mark", text);
    }
}

/* Fields for a message: shown, separated by '|'. */
std::string joined(const std::vector<std::string> &fields)
{
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i)
        out += (i ? "|" : "") + fuzz::shown(fields[i]);
    return out;
}

void check_field_round_trip(const std::string &text)
{
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == '\x1F')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    /* The reader passes over a byte-order mark at the very start of its input, as a file saved
     * by a spreadsheet may begin with one; a record whose first field begins with those bytes is
     * therefore read back after a mark of its own. */
    std::string written = fields[0].rfind(BOM, 0) == 0 ? BOM : "";
    csv_append_record(&written, fields);
    FILE *in = open_text(written);
    if (!in)
        fuzz::fail("csv_append_record wrote nothing");
    CsvReader reader(in);
    std::vector<std::string> read_back;
    long line = 0;
    std::string error;
    int got = reader.next(&read_back, &line, &error);
    std::vector<std::string> after;
    int end = got > 0 ? reader.next(&after, &line, &error) : 0;
    fclose(in);
    if (got != 1)
        fuzz::fail("the record [%s] written from [%s] reads as %d (%s)",
                   fuzz::shown(written).c_str(), fuzz::shown(text).c_str(), got, error.c_str());
    if (read_back != fields)
        fuzz::fail("the record [%s] reads back as [%s], it was written from [%s]",
                   fuzz::shown(written).c_str(), joined(read_back).c_str(), joined(fields).c_str());
    if (end != 0)
        fuzz::fail("the record [%s] reads as more than one record", fuzz::shown(written).c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::keep_stderr();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::FuzzInput input(data, size);
    static const char *const names[] = {"areas", "doctors", "locations"};
    const char *name = names[input.byte() % 3];
    const Format *format = format_named(name);
    if (!format)
        fuzz::fail("no CSV format named %s", name);
    std::string text = input.rest();
    check_import_round_trip(*format, text);
    check_field_round_trip(text);
    return 0;
}
