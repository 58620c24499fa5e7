/* dirtool STORE export KIND [OPTIONS] [FILE]: every record of KIND as CSV, in key order, with a
 * header line that names the columns. An export to a file writes a temporary file beside it and
 * renames it into place only when complete (export_file.h); a record that the CSV's encoding
 * cannot write stops it. Stored rows of the wrong size, and rows that an upgrade set aside, are
 * said after it. Never makes a store where there is none (store_open_existing). */
#include <stdio.h>

#include <new>
#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "platform/store/store.h"
#include "tools/dirtool/commands.h"
#include "tools/dirtool/csv.h"
#include "tools/dirtool/csv_arguments.h"
#include "tools/dirtool/export_file.h"
#include "tools/dirtool/formats.h"

namespace {

struct ExportState {
    const Format *format;            /* of the kind */
    ExportFile *out;                 /* destination */
    std::string buffer;              /* CSV not yet written */
    long skipped;                    /* stored rows of the wrong size */
    const CsvArgs *args;             /* the CSV's encoding and separator */
    std::vector<std::string> header; /* the columns */
    std::string refused;             /* why a record cannot be written in the encoding */
    std::string error;               /* why the export could not be written */
};

int32_t export_one(const unsigned char *record, size_t size, void *context)
{
    ExportState &state = *static_cast<ExportState *>(context);
    if (size != store_record_size(state.format->kind)) {
        ++state.skipped;
        return 0;
    }
    try {
        std::vector<std::string> fields = format_fields(*state.format, record);
        if (!csv_encoding_write(state.args->encoding, state.header, state.format->key_column,
                                &fields, &state.refused))
            return -1;
        csv_append_record(&state.buffer, fields, state.args->separator);
        if (state.buffer.size() >= 1 << 16) {
            if (!state.out->write(state.buffer, &state.error))
                return -1;
            state.buffer.clear();
        }
    } catch (const std::bad_alloc &) { /* not through the store's frames */
        state.error = "out of memory";
        return -1;
    }
    return 0;
}

/* What a whole export says after it: a warning of its destination, stored rows it left out. */
void report_export_end(const Format &format, const ExportState &state, const std::string &warning)
{
    if (!warning.empty())
        fprintf(stderr, "dirtool: %s\n", warning.c_str());
    if (state.skipped)
        fprintf(stderr, "dirtool: %ld stored %s of the wrong size left out\n", state.skipped,
                state.skipped == 1 ? "record" : "records");
    long long set_aside = 0;
    std::string where;
    if (store_set_aside(format.kind, &set_aside, &where) != STORE_OK)
        fprintf(stderr,
                "dirtool: the export is complete, but whether the store set rows aside "
                "cannot be told: %s\n",
                store_last_error());
    else if (set_aside)
        fprintf(stderr,
                "dirtool: %lld %s of %s that the store's upgrade could not keep %s not exported; "
                "%s in %s\n",
                set_aside, set_aside == 1 ? "row" : "rows", format.name,
                set_aside == 1 ? "is" : "are", set_aside == 1 ? "it is" : "they are",
                where.c_str());
}

/* The export from the open store. */
int export_records(const Format &format, const CsvArgs &args)
{
    ExportFile out;
    std::string error;
    if (!out.open(args.file, &error))
        return command_failed(error);
    ExportState state{&format,       &out,         std::string(), 0, &args, format_header(format),
                      std::string(), std::string()};
    csv_append_record(&state.buffer, state.header, args.separator);
    int32_t status = store_record_each(format.kind, export_one, &state);
    std::string warning;
    if (status == STORE_OK && !out.write(state.buffer, &state.error))
        status = -1;
    if (status == STORE_OK && !out.commit(&state.error, &warning))
        status = -1;
    if (status != STORE_OK) {
        const bool to_file = !args.file.empty() && args.file != "-";
        const std::string stopped = to_file ? "; nothing exported" : "; the export stopped there";
        if (!state.refused.empty())
            return command_failed(state.refused + stopped);
        if (!state.error.empty())
            return command_failed(state.error +
                                  (to_file ? "; " + out.shown() + " is as it was" : std::string()));
        return command_failed(command_store_reason(status) + stopped);
    }
    try {
        report_export_end(format, state, warning);
    } catch (const std::bad_alloc &) {
        fputs("dirtool: the export is complete; memory ran out before its last checks\n", stderr);
    }
    return DIRTOOL_DONE;
}

} // namespace

int command_export(const CommandLine &line)
{
    CsvArgs csv;
    if (int bad = csv_arguments_read(*line.command, line.rest, false, &csv))
        return bad;
    return command_on_store(line, false, [&] { return export_records(*line.format, csv); });
}
