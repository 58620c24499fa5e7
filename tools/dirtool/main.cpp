/* dirtool: the record store from the command line (usage.h has the command line whole).
 *
 *   dirtool STORE export KIND [OPTIONS] [FILE]             every record of KIND as CSV
 *   dirtool STORE import KIND [--replace] [OPTIONS] [FILE]  a CSV file into the store
 *   dirtool STORE delete KIND KEY                          one record, by code or area name
 *   dirtool STORE generate KIND COUNT [--seed N]           made-up records
 *
 * STORE is the store as store_open takes it: a SQLite file, or a PostgreSQL connection string
 * (postgresql://... or host=... dbname=...; the tables are made at the first open). KIND is
 * areas, doctors or locations.
 *
 * generate makes a new store when STORE holds none yet (admin.h store_create: a SQLite file is
 * built beside its name and given the name when complete, quick, and never over a store that
 * appeared meanwhile; a PostgreSQL database is filled in one transaction); into an existing store
 * it adds the records in one durable transaction. On a terminal it shows how far it has come
 * (progress.h). export and delete never make a store where there is none (store_open_existing).
 *
 * An import is all or nothing, in one transaction: the first bad record stops it with a message
 * naming its line, and nothing of the file is stored. Each line is read within the limits of its
 * header (formats.h), so a line of any length costs bounded memory; the keys read so far are kept
 * (key_lines.h) so that a key the file holds twice is refused with both lines named. Without
 * --replace a key that the store holds already is such an error; with it the stored record is
 * overwritten. An export to a file writes a temporary file beside it and renames it into place
 * only when complete (export_file.h). The CSV's encoding is --encoding utf-8 (the default) with
 * --codepage N (850 by default), or --encoding raw (csv_encoding.h); its separator --separator C.
 *
 * Exit status: 0 done, 1 failed (with a message on standard error; also when memory runs out),
 * 2 a command line that cannot be used. */
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "tools/dirtool/csv.h"
#include "tools/dirtool/csv_encoding.h"
#include "tools/dirtool/export_file.h"
#include "tools/dirtool/formats.h"
#include "tools/dirtool/key_lines.h"
#include "tools/dirtool/progress.h"
#include "tools/dirtool/usage.h"
#include "tools/generate/generate.h"
#include "platform/store/status.h"
#include "platform/store/store.h"

namespace {

int failed(const std::string &message)
{
    fprintf(stderr, "dirtool: %s\n", message.c_str());
    return DIRTOOL_FAILED;
}

/* The store's reason for its last failure, never an empty one. */
std::string store_reason(int32_t status)
{
    const char *reason = store_last_error();
    return reason && *reason ? std::string(reason) : "the store failed with status " + std::to_string(status);
}

std::string quoted(const std::string &argument) { return "'" + argument + "'"; }

/* What export and import take after KIND. */
struct CsvArgs {
    CsvEncoding encoding;   /* --encoding, --codepage */
    char separator = ',';   /* --separator */
    bool replace = false;   /* --replace (import) */
    std::string file;       /* FILE, or "" */
};

const char SEPARATOR_RULE[] = "--separator takes one character (',', ';', '|', ...) or tab";

/* The separator a --separator value names; false for one that cannot be one. */
bool separator_named(const std::string &value, char *separator)
{
    if (value == "tab" || value == "\\t") {
        *separator = '\t';
        return true;
    }
    if (value.size() != 1)
        return false;
    const char c = value[0];
    if (c == '"' || c == '\r' || c == '\n' || static_cast<unsigned char>(c) >= 0x80 ||
        (static_cast<unsigned char>(c) < 0x20 && c != '\t'))
        return false; /* a quote or a line end would be read as CSV of its own */
    *separator = c;
    return true;
}

/* Reads what export (import: with_replace) takes after KIND. 0, or the usage exit status with
 * the problem told. */
int parse_csv_args(const DirtoolCommand &command, std::vector<std::string> args, bool with_replace, CsvArgs *parsed)
{
    std::string problem;
    if (!csv_encoding_options(&args, &parsed->encoding, &problem))
        return usage_error(problem, &command);
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size();) {
        std::string value;
        bool missing = false;
        if (usage_take_value(&args, i, "--separator", &value, &missing)) {
            if (missing || !separator_named(value, &parsed->separator))
                return usage_error(std::string(SEPARATOR_RULE) + (missing ? "" : ", not " + quoted(value)), &command);
        } else if (with_replace && args[i] == "--replace") {
            parsed->replace = true;
            args.erase(args.begin() + static_cast<long>(i));
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return usage_error("unknown option " + quoted(args[i]) + " for " + command.name + ": it takes " +
                                   (with_replace ? "--replace, " : "") +
                                   "--separator, --encoding and --codepage (a FILE of that name is ./" +
                                   args[i] + ")",
                               &command);
        } else {
            positional.push_back(args[i++]);
        }
    }
    if (positional.size() > 1)
        return usage_error("unexpected argument " + quoted(positional[1]) + ": " + command.name +
                               " takes one FILE (standard " + (with_replace ? "input" : "output") +
                               " without one)",
                           &command);
    parsed->file = positional.empty() ? std::string() : positional[0];
    return 0;
}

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
        if (!csv_encoding_write(state.args->encoding, state.header, state.format->key_column, &fields, &state.refused))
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

int run_export(const Format &format, const CsvArgs &args)
{
    ExportFile out;
    std::string error;
    if (!out.open(args.file, &error))
        return failed(error);
    ExportState state{&format, &out, std::string(), 0, &args, format_header(format), std::string(), std::string()};
    csv_append_record(&state.buffer, state.header, args.separator);
    int32_t status = store_record_each(format.kind, export_one, &state);
    std::string warning;
    if (status == STORE_OK && !out.write(state.buffer, &state.error))
        status = -1;
    if (status == STORE_OK && !out.commit(&state.error, &warning))
        status = -1;
    if (status != STORE_OK) {
        const bool to_file = !args.file.empty() && args.file != "-";
        if (!state.refused.empty())
            return failed(state.refused + (to_file ? "; nothing exported" : "; the export stopped there"));
        if (!state.error.empty())
            return failed(state.error + (to_file ? "; " + out.shown() + " is as it was" : std::string()));
        return failed(store_reason(status) + (to_file ? "; nothing exported" : "; the export stopped there"));
    }
    try {
        report_export_end(format, state, warning);
    } catch (const std::bad_alloc &) {
        fputs("dirtool: the export is complete; memory ran out before its last checks\n", stderr);
    }
    return DIRTOOL_DONE;
}

/* Why a header was refused, with a hint where it is one field that another separator would
 * have cut into several: the file was written with that separator. */
std::string header_refusal(const std::vector<std::string> &header, char separator, const std::string &error)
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
            if (other.separator != separator && header[0].find(other.separator) != std::string::npos)
                return std::string("this looks like a ") + other.file + " file: " + other.option + " (" + error + ")";
    return error;
}

int run_import(const Format &format, const CsvArgs &args)
{
    const bool from_file = !args.file.empty() && args.file != "-";
    FILE *in = from_file ? fopen(args.file.c_str(), "rb") : stdin;
    if (!in)
        return failed("cannot read " + args.file + ": " + strerror(errno));
    const std::string source = from_file ? args.file : "standard input";
    if (!from_file && isatty(STDIN_FILENO))
        fputs("dirtool: reading the CSV from the terminal (Ctrl-D ends it; or give a FILE)\n", stderr);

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
        error = "line " + std::to_string(line) + ": " + header_refusal(fields, args.separator, error);
    const std::vector<std::string> header = fields;
    if (error.empty())
        reader.limit(format_limits(format, columns));

    store_use_large_cache();
    StoreTransaction transaction;
    int32_t status = error.empty() ? transaction.begin() : STORE_OK;
    if (status != STORE_OK)
        error = store_reason(status);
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
            error = "line " + std::to_string(line) + ": the " + format.key_column + " exists already, on line " +
                    std::to_string(earlier) + " of this file: a file may hold each " + format.key_column + " once";
            break;
        }
        status = store_record_put(format.kind, record.data(), args.replace);
        if (status == STORE_EXISTS)
            error = "line " + std::to_string(line) + ": the " + format.key_column +
                    " exists already in the store (use --replace to overwrite it)";
        else if (status == STORE_BLANK_KEY)
            error = "line " + std::to_string(line) + ": the " + format.key_column + " is blank";
        else if (status != STORE_OK)
            error = "line " + std::to_string(line) + ": " + store_reason(status);
        else
            ++imported;
    }
    if (from_file)
        fclose(in);
    if (error.empty() && (status = transaction.commit()) != STORE_OK)
        error = store_reason(status);
    if (!error.empty())
        return failed(source + ": " + error + "; nothing imported");
    fprintf(stderr, "dirtool: %ld %s imported\n", imported, format.name);
    return DIRTOOL_DONE;
}

int run_delete(const Format &format, const std::string &key)
{
    size_t width = store_key_width(format.kind);
    if (key.size() > width)
        return failed("the " + std::string(format.key_column) + " \"" + key + "\" is longer than " +
                      std::to_string(width) + " characters");
    std::string padded(key);
    padded.resize(width, ' ');
    int32_t status = store_record_delete(format.kind, padded.c_str());
    if (status == STORE_NOT_FOUND)
        return failed(std::string("no entry of ") + format.name + " has the " + format.key_column + " \"" + key +
                      "\"");
    if (status != STORE_OK)
        return failed(store_reason(status));
    return DIRTOOL_DONE;
}

/* A whole number in decimal digits only, within most. */
bool parse_number(const std::string &text, unsigned long long most, unsigned long long *value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    char *end = nullptr;
    *value = strtoull(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0' && *value <= most;
}

struct GenerateArgs {
    unsigned long long count = 0; /* records to make */
    unsigned long long seed = 1;  /* --seed */
};

/* Reads "COUNT [--seed N]"; 0, or the usage exit status with the problem told. */
int parse_generate(const DirtoolCommand &command, std::vector<std::string> args, GenerateArgs *parsed)
{
    const std::string count_rule = "COUNT must be a whole number from 0 to " + std::to_string(GENERATE_MOST);
    const std::string seed_rule = "--seed takes a whole number from 0 to 18446744073709551615";
    bool have_count = false;
    for (size_t i = 0; i < args.size();) {
        std::string value;
        bool missing = false;
        if (usage_take_value(&args, i, "--seed", &value, &missing)) {
            if (missing || !parse_number(value, ~0ull, &parsed->seed))
                return usage_error(seed_rule + (missing ? "" : ", not " + quoted(value)), &command);
        } else if (args[i].size() > 1 && args[i][0] == '-' && !isdigit(static_cast<unsigned char>(args[i][1]))) {
            return usage_error("unknown option " + quoted(args[i]) + " for generate: it takes --seed N", &command);
        } else if (!have_count) {
            if (!parse_number(args[i], static_cast<unsigned long long>(GENERATE_MOST), &parsed->count))
                return usage_error(count_rule + ", not " + quoted(args[i]), &command);
            have_count = true;
            ++i;
        } else {
            return usage_error("unexpected argument " + quoted(args[i]) + ": generate takes one COUNT", &command);
        }
    }
    if (!have_count)
        return usage_error("generate needs a COUNT: a whole number from 0 to " + std::to_string(GENERATE_MOST),
                           &command);
    return 0;
}

/* The progress line on a terminal (progress.h). */
void report_progress(long done, long count, void *context)
{
    static_cast<ProgressMeter *>(context)->update(done, count);
}

/* One generation run: what it makes, how it shows its progress, and how it went. */
struct Generation {
    const Format *format;
    GenerateArgs args;
    bool terminal;       /* standard error is a terminal: progress is shown */
    ProgressMeter meter; /* on standard error */
    bool filled;         /* the records were generated into a store */
    std::string error;   /* why the generation failed */

    Generation(const Format &f, const GenerateArgs &a)
        : format(&f), args(a), terminal(isatty(STDERR_FILENO) == 1), meter(stderr, f.name),
          filled(false)
    {
    }
};

/* Generates into the open store: the new one that store_create builds, or an existing one. */
int32_t generate_into_store(void *context)
{
    Generation &g = *static_cast<Generation *>(context);
    g.filled = true;
    GenerateProgress progress{report_progress, &g.meter};
    int32_t status;
    try {
        status = generate_directory(g.format->kind, static_cast<long>(g.args.count), g.args.seed, &g.error,
                                    g.terminal ? &progress : nullptr);
    } catch (const std::bad_alloc &) { /* not through the store's frames */
        g.error = "out of memory";
        status = STORE_NO_MEMORY;
    }
    g.meter.finish();
    return status;
}

/* Before a new store builds its indexes: said only after a run long enough to show progress. */
void report_indexing(void *context)
{
    const Generation &g = *static_cast<const Generation *>(context);
    if (g.terminal && g.meter.showed())
        fprintf(stderr, "dirtool: building the indexes\n");
}

/* Makes a new store filled with the generated records where the target holds none, else adds
 * them to the store there in one durable transaction. */
int run_generate(const std::string &target, const Format &format, const GenerateArgs &args)
{
    Generation g(format, args);
    StoreFill fill = {generate_into_store, report_indexing, &g};
    int32_t status = store_create(target.c_str(), &fill);
    bool added = false;
    if (status == STORE_EXISTS && !g.filled) { /* a store is there: add to it */
        if ((status = store_open(target.c_str())) != STORE_OK)
            return failed(store_reason(status));
        store_use_large_cache();
        added = true;
        status = generate_into_store(&g);
        store_close();
    } else if (status == STORE_OK && *store_last_error()) {
        fprintf(stderr, "dirtool: %s\n", store_last_error()); /* placed, with a warning */
    }
    if (status == STORE_EXISTS && added)
        return failed(g.error + ": the store holds " + format.key_column + "s that this run makes (the same COUNT and " +
                      "--seed make the same ones every time; the seed is " + std::to_string(args.seed) +
                      "): give another --seed to add others, or import the records with --replace to " +
                      "overwrite them; nothing generated");
    if (status != STORE_OK)
        return failed((g.error.empty() ? store_reason(status) : g.error) + "; nothing generated");
    fprintf(stderr, "dirtool: %llu %s generated\n", args.count, format.name);
    return DIRTOOL_DONE;
}

/* The help a command line asks for, when it asks: of the first command it names, else of
 * dirtool. */
bool help_asked(const std::vector<std::string> &args)
{
    bool asked = false;
    const DirtoolCommand *command = nullptr;
    for (const std::string &a : args) {
        asked = asked || usage_asks_help(a);
        if (!command)
            command = usage_command(a);
    }
    if (asked)
        fputs(usage_help(command).c_str(), stdout);
    return asked;
}

int run(const std::vector<std::string> &args)
{
    if (help_asked(args))
        return DIRTOOL_DONE;
    if (args.empty())
        return usage_error("no STORE given: dirtool STORE COMMAND KIND ...", nullptr);
    const DirtoolCommand *command = args.size() > 1 ? usage_command(args[1]) : nullptr;
    if (!command && usage_command(args[0]))
        return usage_error("STORE comes first, then the command: dirtool STORE " + args[0] + " KIND ...",
                           usage_command(args[0]));
    if (args.size() == 1)
        return usage_error(std::string("no command after STORE: expected ") + usage_command_list(), nullptr);
    if (!command)
        return usage_error("unknown command " + quoted(args[1]) + ": expected " + usage_command_list(), nullptr);
    if (args.size() == 2)
        return usage_error(std::string(command->name) + " needs a KIND: areas, doctors or locations", command);
    const Format *format = format_named(args[2]);
    if (!format)
        return usage_error("KIND must be areas, doctors or locations, not " + quoted(args[2]), command);
    const std::string &target = args[0];
    const std::vector<std::string> rest(args.begin() + 3, args.end());
    const std::string name = command->name;

    if (name == "generate") {
        GenerateArgs parsed;
        if (int bad = parse_generate(*command, rest, &parsed))
            return bad;
        return run_generate(target, *format, parsed);
    }
    CsvArgs csv;
    if (name == "export" || name == "import") {
        if (int bad = parse_csv_args(*command, rest, name == "import", &csv))
            return bad;
        std::string why;
        if (!csv_encoding_load(&csv.encoding, &why))
            return failed(why);
    } else if (rest.size() != 1) { /* delete */
        return rest.empty() ? usage_error(std::string("delete needs a KEY: the ") + format->key_column +
                                              " of the record of " + format->name + " to delete",
                                          command)
                            : usage_error("unexpected argument " + quoted(rest[1]) + ": delete takes one KEY",
                                          command);
    }

    /* export and delete never make a store where there is none; import may */
    int32_t status = name == "import" ? store_open(target.c_str()) : store_open_existing(target.c_str());
    if (status != STORE_OK)
        return failed(store_reason(status));
    int result = name == "export" ? run_export(*format, csv)
                 : name == "import" ? run_import(*format, csv)
                                    : run_delete(*format, rest[0]);
    store_close();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc &) {
        store_close();
        return failed("out of memory: the command was stopped, and what it was writing is not stored");
    } catch (const std::exception &e) {
        store_close();
        return failed(std::string(e.what()) + ": the command was stopped, and what it was writing is not stored");
    }
}
