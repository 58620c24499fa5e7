/* dirtool STORE import KIND [--replace] [OPTIONS] [FILE]: a CSV file into the store, all or
 * nothing, in one transaction: the first bad record stops it with a message naming its line, and
 * nothing of the file is stored. Each line is read within the limits of its header (formats.h),
 * so a line of any length costs bounded memory; the keys read so far are kept (key_lines.h) so
 * that a key the file holds twice is refused with both lines named. Without --replace a key that
 * the store holds already is such an error; with it the stored record is overwritten.
 *
 * The steps, so that no other workstation waits for a slow input:
 *   1. the input opened, and the store (a store that cannot be used is refused before a byte of
 *      the input is read; one that is not there yet is left to step 3);
 *   2. the whole input read and checked, each record kept (import_spool.h) with its line; no
 *      transaction is open and the store is not locked, so other workstations save as usual;
 *   3. one write transaction with every record, which waits for nothing but the store: into the
 *      store that is there, or, where none is, into a new one that store_target_create builds
 *      beside the name and places only whole (a failed import leaves no file). */
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "tools/dirtool/commands.h"
#include "tools/dirtool/csv.h"
#include "tools/dirtool/csv_arguments.h"
#include "tools/dirtool/formats.h"
#include "tools/dirtool/import_spool.h"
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

/* The input, from FILE or standard input; closed with the object. */
struct Input {
    FILE *in = nullptr;
    bool from_file = false;
    std::string shown; /* FILE, or "standard input" */

    ~Input()
    {
        if (from_file && in)
            fclose(in);
    }
};

/* Reads the whole input, each record checked (its fields, its code, a key that the file holds
 * twice), into the spool. "" when every record is one, else why not, naming the line. */
std::string read_records(const Format &format, const CsvArgs &args, FILE *in, ImportSpool *spool)
{
    CsvReader reader(in, args.separator);
    reader.limit(format_header_limits(format));
    std::vector<std::string> fields;
    std::vector<int> columns;
    std::string error;
    long line = 0;
    int got = reader.next(&fields, &line, &error); /* a byte-order mark before it is skipped */
    if (got == 0)
        return "the input is empty: a header line is needed";
    if (got > 0 && !format_map_header(format, fields, &columns, &error))
        return "line " + std::to_string(line) + ": " +
               header_refusal(fields, args.separator, error);
    if (got < 0)
        return error;
    const std::vector<std::string> header = fields;
    reader.limit(format_limits(format, columns));
    std::vector<unsigned char> record(store_record_size(format.kind));
    const size_t key_offset = format.columns[format_key_index(format)].offset;
    KeyLines keys(store_key_width(format.kind));
    while ((got = reader.next(&fields, &line, &error)) > 0) {
        if (fields.size() == 1 && fields[0].empty())
            continue; /* an empty line */
        if (!csv_encoding_read(args.encoding, header, &fields, &error) ||
            !format_record(format, columns, fields, record.data(), &error))
            return "line " + std::to_string(line) + ": " + error;
        if (long earlier = keys.add(record.data() + key_offset, line))
            return "line " + std::to_string(line) + ": the " + format.key_column +
                   " exists already, on line " + std::to_string(earlier) +
                   " of this file: a file may hold each " + format.key_column + " once";
        if (!spool->add(line, record.data(), &error))
            return error;
    }
    return got < 0 ? error : std::string();
}

/* The write of the records read, into the open store. */
struct Writing {
    const Format *format;
    bool replace;       /* --replace */
    ImportSpool *spool; /* the records, with their lines */
    long imported = 0;  /* records written */
    std::string error;  /* why the write failed, naming the line where it is one's */
    std::string done;   /* the closing words, made before the commit */
};

/* Writes every record of the spool in one transaction: a StoreStatus, with w.error. */
int32_t write_records(Writing &w)
{
    w.imported = 0;
    StoreTransaction transaction;
    int32_t status = transaction.begin();
    if (status != STORE_OK) {
        w.error = command_store_reason(status);
        return status;
    }
    if (!w.spool->rewind(&w.error))
        return STORE_DATABASE;
    const Format &format = *w.format;
    long line = 0;
    const unsigned char *record = nullptr;
    int got;
    while ((got = w.spool->next(&line, &record, &w.error)) > 0) {
        status = store_record_put(format.kind, record, w.replace);
        if (status == STORE_OK) {
            ++w.imported;
            continue;
        }
        const std::string at = "line " + std::to_string(line) + ": ";
        if (status == STORE_EXISTS)
            w.error = at + "the " + format.key_column +
                      " exists already in the store (use --replace to overwrite it)";
        else if (status == STORE_BLANK_KEY)
            w.error = at + "the " + format.key_column + " is blank";
        else
            w.error = at + command_store_reason(status);
        return status;
    }
    if (got < 0)
        return STORE_DATABASE;
    /* made before the commit: once it is stored, running out of memory must not tell otherwise */
    w.done = std::to_string(w.imported) + " " + format.name + " imported";
    if ((status = transaction.commit()) != STORE_OK)
        w.error = command_store_reason(status);
    return status;
}

/* The write, with memory that runs out told as such rather than thrown through the store. */
int32_t write_guarded(Writing &w)
{
    try {
        return write_records(w);
    } catch (const std::bad_alloc &) {
        w.error = "out of memory";
        return STORE_NO_MEMORY;
    }
}

int32_t fill_new_store(void *context) { return write_guarded(*static_cast<Writing *>(context)); }

/* Writes the records into the store of line: a new one, built beside its name and placed only
 * whole, where make_new and none is there; else (or when one appeared meanwhile) the one that is
 * there, in one transaction. A StoreStatus, with w.error; no store is open afterwards. */
int32_t write_into_store(const CommandLine &line, bool make_new, Writing &w)
{
    if (make_new) {
        StoreFill fill = {fill_new_store, nullptr, &w};
        int32_t status = store_target_create(line.store, &fill, false);
        if (status == STORE_OK) {
            if (*store_last_error()) /* placed, with a warning */
                fprintf(stderr, "dirtool: %s\n", store_last_error());
            return status;
        }
        if (status != STORE_EXISTS || !w.error.empty()) { /* the write failed */
            if (w.error.empty())
                w.error = command_store_reason(status);
            return status;
        }
        /* a store is there, or appeared while the new one was built: the records go into it */
        if ((status = store_target_open(line.store, true)) != STORE_OK) {
            w.error = command_store_reason(status);
            return status;
        }
    }
    store_use_large_cache(); /* a new store's fill has the cache its sorts are sized for */
    const int32_t status = write_guarded(w);
    store_close();
    return status;
}

/* The import: the input read and checked whole, then written. */
int import_records(const CommandLine &line, const CsvArgs &args)
{
    const Format &format = *line.format;
    Input input;
    input.from_file = !args.file.empty() && args.file != "-";
    input.in = input.from_file ? fopen(args.file.c_str(), "rb") : stdin;
    if (!input.in)
        return command_failed("cannot read " + args.file + ": " + strerror(errno));
    input.shown = input.from_file ? args.file : "standard input";
    if (!input.from_file && isatty(STDIN_FILENO))
        fputs("dirtool: reading the CSV from the terminal (Ctrl-D ends it; or give a FILE)\n",
              stderr);

    /* The store is opened first, so that one that cannot be used is refused before the input is
     * read; a store file that is missing (or holds no store) is made only once the input has
     * been read whole, so that an import that fails before it writes leaves no file. */
    int32_t status = store_target_open(line.store, false);
    const bool make_new = status == STORE_NOT_FOUND && !line.store.file.empty();
    if (status != STORE_OK && !make_new)
        return command_failed(command_store_reason(status));

    ImportSpool spool(store_record_size(format.kind), line.store.file);
    const std::string error = read_records(format, args, input.in, &spool);
    if (!error.empty()) {
        store_close();
        return command_failed(input.shown + ": " + error + "; nothing imported");
    }
    Writing w{&format, args.replace, &spool, 0, std::string(), std::string()};
    status = write_into_store(line, make_new, w);
    if (status != STORE_OK)
        return command_write_failed(input.shown + ": " + w.error + "; nothing imported",
                                    input.shown + ": " + w.error + "; whether the " +
                                        std::to_string(w.imported) + " " + format.name +
                                        " were imported is unknown: look at the store before "
                                        "importing again");
    return command_stored(w.done);
}

} // namespace

int command_import(const CommandLine &line)
{
    CsvArgs csv;
    if (int bad = csv_arguments_read(*line.command, line.rest, true, &csv))
        return bad;
    return import_records(line, csv);
}
