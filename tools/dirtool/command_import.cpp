/* dirtool STORE import KIND [--replace] [OPTIONS] [FILE]: a CSV file into the store, all or
 * nothing, in one transaction: the first bad record stops it with a message naming its line, and
 * nothing of the file is stored. Each line is read within the limits of its header (formats.h),
 * so a line of any length costs bounded memory; the keys read so far are kept (key_lines.h) so
 * that a key the file holds twice is refused with both lines named. Without --replace a key that
 * the store holds already is such an error; with it the stored record is overwritten. Makes a
 * store where there is none (store_open). */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "tools/dirtool/commands.h"
#include "tools/dirtool/csv.h"
#include "tools/dirtool/csv_arguments.h"
#include "tools/dirtool/formats.h"
#include "tools/dirtool/key_lines.h"

namespace {

/* Why a header was refused, with a hint where it is one field that another separator would
 * have cut into several: the file was written with that separator. */
std::string header_refusal(const std::vector<std::string> &header, char separator,
                           const std::string &error)
{
    static const struct {
        char separator;
        const char *file;   /* "this looks like a ... file" */
        const char *option; /* what to give */
    } OTHERS[] = {
        {';', "semicolon-separated", "use --separator ';'"},
        {'\t', "tab-separated", "use --separator tab"},
        {',', "comma-separated", "leave out --separator, or give --separator ','"},
    };
    if (header.size() == 1)
        for (const auto &other : OTHERS)
            if (other.separator != separator &&
                header[0].find(other.separator) != std::string::npos)
                return std::string("this looks like a ") + other.file + " file: " + other.option +
                       " (" + error + ")";
    return error;
}

/* The import into the open store. */
int import_records(const Format &format, const CsvArgs &args)
{
    const bool from_file = !args.file.empty() && args.file != "-";
    FILE *in = from_file ? fopen(args.file.c_str(), "rb") : stdin;
    if (!in)
        return command_failed("cannot read " + args.file + ": " + strerror(errno));
    const std::string source = from_file ? args.file : "standard input";
    if (!from_file && isatty(STDIN_FILENO))
        fputs("dirtool: reading the CSV from the terminal (Ctrl-D ends it; or give a FILE)\n",
              stderr);

    CsvReader reader(in, args.separator);
    reader.limit(format_header_limits(format));
    std::vector<std::string> fields;
    std::vector<int> columns;
    std::string error;
    long line = 0, imported = 0;
    int got = reader.next(&fields, &line, &error); /* a byte-order mark before it is skipped */
    if (got == 0)
        error = "the input is empty: a header line is needed";
    else if (got > 0 && !format_map_header(format, fields, &columns, &error))
        error =
            "line " + std::to_string(line) + ": " + header_refusal(fields, args.separator, error);
    const std::vector<std::string> header = fields;
    if (error.empty())
        reader.limit(format_limits(format, columns));

    store_use_large_cache();
    StoreTransaction transaction;
    int32_t status = error.empty() ? transaction.begin() : STORE_OK;
    if (status != STORE_OK)
        error = command_store_reason(status);
    std::vector<unsigned char> record(store_record_size(format.kind));
    const size_t key_offset = format.columns[format_key_index(format)].offset;
    KeyLines keys(store_key_width(format.kind));
    while (error.empty() && (got = reader.next(&fields, &line, &error)) > 0) {
        if (fields.size() == 1 && fields[0].empty())
            continue; /* an empty line */
        if (!csv_encoding_read(args.encoding, header, &fields, &error) ||
            !format_record(format, columns, fields, record.data(), &error)) {
            error = "line " + std::to_string(line) + ": " + error;
            break;
        }
        if (long earlier = keys.add(record.data() + key_offset, line)) {
            error = "line " + std::to_string(line) + ": the " + format.key_column +
                    " exists already, on line " + std::to_string(earlier) +
                    " of this file: a file may hold each " + format.key_column + " once";
            break;
        }
        status = store_record_put(format.kind, record.data(), args.replace);
        if (status == STORE_EXISTS)
            error = "line " + std::to_string(line) + ": the " + format.key_column +
                    " exists already in the store (use --replace to overwrite it)";
        else if (status == STORE_BLANK_KEY)
            error = "line " + std::to_string(line) + ": the " + format.key_column + " is blank";
        else if (status != STORE_OK)
            error = "line " + std::to_string(line) + ": " + command_store_reason(status);
        else
            ++imported;
    }
    if (from_file)
        fclose(in);
    /* made before the commit: once it is stored, running out of memory must not tell otherwise */
    const std::string done = std::to_string(imported) + " " + format.name + " imported";
    if (error.empty() && (status = transaction.commit()) != STORE_OK)
        error = command_store_reason(status);
    if (!error.empty())
        return command_write_failed(source + ": " + error + "; nothing imported",
                                    source + ": " + error + "; whether the " +
                                        std::to_string(imported) + " " + format.name +
                                        " were imported is unknown: look at the store before "
                                        "importing again");
    return command_stored(done);
}

} // namespace

int command_import(const CommandLine &line)
{
    CsvArgs csv;
    if (int bad = csv_arguments_read(*line.command, line.rest, true, &csv))
        return bad;
    return command_on_store(line, true, [&] { return import_records(*line.format, csv); });
}
