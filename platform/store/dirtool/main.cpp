/* dirtool: maintenance of a record store database from the command line.
 *
 * DATABASE is the store as store_open takes it: a SQLite file, or a PostgreSQL connection string
 * (postgresql://... or host=... dbname=...; the tables are made at the first open).
 *
 *   dirtool DATABASE export KIND [ENCODING] [FILE]    the directory as CSV (to standard output)
 *   dirtool DATABASE import KIND [--replace] [ENCODING] [FILE]   CSV into the directory (from
 *                                                     standard input)
 *   dirtool DATABASE delete KIND KEY              one entry, by code or area name
 *   dirtool DATABASE generate KIND COUNT [--seed N]   a synthetic directory
 *
 * generate makes a new store when DATABASE holds none yet (admin.h store_create: a SQLite file is
 * built beside its name and given the name when complete, quick, and never over a store that
 * appeared meanwhile; a PostgreSQL database is filled in one transaction); into an existing store
 * it adds the records in one durable transaction. On a terminal it shows how far it has come
 * (progress.h). export and delete never make a store where there is none (store_open_existing).
 *
 * KIND is areas, doctors or locations. An import is all or nothing: the first bad record stops
 * it with a message naming its line, and nothing of the file is stored. Without --replace a key
 * that the store holds already is such an error; with it the stored record is overwritten. An
 * export to a file writes a temporary file beside it and renames it into place only when
 * complete. ENCODING is --encoding utf-8 (the default) with --codepage N (850 by default), or
 * --encoding raw (csv_encoding.h). Exit status: 0 done, 1 failed (with a message on standard
 * error), 2 bad usage. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/dirtool/csv.h"
#include "platform/store/dirtool/csv_encoding.h"
#include "platform/store/dirtool/formats.h"
#include "platform/store/dirtool/progress.h"
#include "platform/store/generate/generate.h"
#include "platform/store/status.h"
#include "platform/store/store.h"

namespace {

const char USAGE[] =
    "usage: dirtool DATABASE export KIND [ENCODING] [FILE]\n"
    "       dirtool DATABASE import KIND [--replace] [ENCODING] [FILE]\n"
    "       dirtool DATABASE delete KIND KEY\n"
    "       dirtool DATABASE generate KIND COUNT [--seed N]\n"
    "KIND is areas, doctors or locations; FILE defaults to standard output or input.\n"
    "ENCODING is --encoding utf-8 (the default: UTF-8 CSV, the store's text in --codepage N,\n"
    "850 unless given: 437, 850, 858 or 1252) or --encoding raw (the stored bytes as they are).\n";

int usage(const char *problem)
{
    fprintf(stderr, "dirtool: %s\n%s", problem, USAGE);
    return 2;
}

int failed(const std::string &message)
{
    fprintf(stderr, "dirtool: %s\n", message.c_str());
    return 1;
}

struct ExportState {
    const Format *format;        /* of the directory */
    FILE *out;                   /* destination */
    std::string buffer;          /* CSV not yet written */
    long skipped;                /* stored rows of the wrong size */
    const CsvEncoding *encoding; /* of the CSV */
    std::vector<std::string> header; /* the columns */
    std::string refused;         /* why a record cannot be written in the encoding */
};

int32_t export_one(const unsigned char *record, size_t size, void *context)
{
    ExportState &state = *static_cast<ExportState *>(context);
    if (size != store_record_size(state.format->kind)) {
        ++state.skipped;
        return 0;
    }
    std::vector<std::string> fields = format_fields(*state.format, record);
    if (!csv_encoding_write(*state.encoding, state.header, state.format->key_column, &fields, &state.refused))
        return -1;
    csv_append_record(&state.buffer, fields);
    if (state.buffer.size() >= 1 << 16) {
        if (fwrite(state.buffer.data(), 1, state.buffer.size(), state.out) != state.buffer.size())
            return -1;
        state.buffer.clear();
    }
    return 0;
}

int run_export(const Format &format, const char *path, const CsvEncoding &encoding)
{
    bool to_file = path && strcmp(path, "-") != 0;
    std::string temporary = to_file ? std::string(path) + ".tmp" : std::string();
    FILE *out = to_file ? fopen(temporary.c_str(), "wb") : stdout;
    if (!out)
        return failed("cannot write " + temporary + ": " + strerror(errno));
    ExportState state{&format, out, std::string(), 0, &encoding, format_header(format), std::string()};
    csv_append_record(&state.buffer, state.header);
    int32_t status = store_record_each(format.kind, export_one, &state);
    bool written = status == STORE_OK &&
                   fwrite(state.buffer.data(), 1, state.buffer.size(), out) == state.buffer.size();
    written = (fflush(out) == 0) && written;
    if (to_file)
        written = (fclose(out) == 0) && written;
    if (written && to_file && rename(temporary.c_str(), path) != 0)
        written = false;
    if (!written) {
        if (to_file)
            remove(temporary.c_str());
        if (!state.refused.empty())
            return failed(state.refused + (to_file ? "; nothing exported" : "; the export stopped there"));
        return failed(status == STORE_OK ? std::string("cannot write the export: ") + strerror(errno)
                                         : std::string(store_last_error()));
    }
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
    return 0;
}

int run_import(const Format &format, const char *path, bool replace, const CsvEncoding &encoding)
{
    bool from_file = path && strcmp(path, "-") != 0;
    FILE *in = from_file ? fopen(path, "rb") : stdin;
    if (!in)
        return failed(std::string("cannot read ") + path + ": " + strerror(errno));
    const std::string source = from_file ? path : "standard input";

    CsvReader reader(in);
    std::vector<std::string> fields;
    std::vector<int> columns;
    std::string error;
    long line = 0, imported = 0;
    int got = reader.next(&fields, &line, &error); /* a byte-order mark before it is skipped */
    if (got == 0)
        error = "the input is empty: a header line is needed";
    else if (got > 0 && !format_map_header(format, fields, &columns, &error))
        error = "line " + std::to_string(line) + ": " + error;
    const std::vector<std::string> header = fields;

    store_use_large_cache();
    StoreTransaction transaction;
    int32_t status = error.empty() ? transaction.begin() : STORE_OK;
    if (status != STORE_OK)
        error = store_last_error();
    std::vector<unsigned char> record(store_record_size(format.kind));
    while (error.empty() && (got = reader.next(&fields, &line, &error)) > 0) {
        if (fields.size() == 1 && fields[0].empty())
            continue; /* an empty line */
        if (!csv_encoding_read(encoding, header, &fields, &error) ||
            !format_record(format, columns, fields, record.data(), &error)) {
            error = "line " + std::to_string(line) + ": " + error;
            break;
        }
        status = store_record_put(format.kind, record.data(), replace);
        if (status == STORE_EXISTS)
            error = "line " + std::to_string(line) + ": the " + format.key_column +
                    " exists already (use --replace to overwrite)";
        else if (status == STORE_BLANK_KEY)
            error = "line " + std::to_string(line) + ": the " + format.key_column + " is blank";
        else if (status != STORE_OK)
            error = "line " + std::to_string(line) + ": " + store_last_error();
        else
            ++imported;
    }
    if (from_file)
        fclose(in);
    if (error.empty() && transaction.commit() != STORE_OK)
        error = store_last_error();
    if (!error.empty())
        return failed(source + ": " + error + "; nothing imported");
    fprintf(stderr, "dirtool: %ld %s imported\n", imported, format.name);
    return 0;
}

int run_delete(const Format &format, const char *key)
{
    size_t width = store_key_width(format.kind);
    if (strlen(key) > width)
        return failed(std::string("the ") + format.key_column + " \"" + key + "\" is longer than " +
                      std::to_string(width) + " characters");
    std::string padded(key);
    padded.resize(width, ' ');
    int32_t status = store_record_delete(format.kind, padded.c_str());
    if (status == STORE_NOT_FOUND)
        return failed(std::string("no entry of ") + format.name + " has the " + format.key_column +
                      " \"" + key + "\"");
    if (status != STORE_OK)
        return failed(store_last_error());
    return 0;
}

bool parse_number(const char *text, unsigned long long *value)
{
    if (!*text || *text == '-')
        return false;
    char *end = nullptr;
    errno = 0;
    *value = strtoull(text, &end, 10);
    return errno == 0 && *end == '\0';
}

struct GenerateArgs {
    unsigned long long count = 0; /* records to make */
    unsigned long long seed = 1;  /* --seed */
};

/* Reads "COUNT [--seed N]"; 0, or the usage exit status with the problem told. */
int parse_generate(const std::vector<std::string> &args, GenerateArgs *parsed)
{
    bool have_count = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--seed") {
            if (i + 1 >= args.size() || !parse_number(args[i + 1].c_str(), &parsed->seed))
                return usage("--seed needs a number");
            ++i;
        } else if (!have_count && parse_number(args[i].c_str(), &parsed->count)) {
            have_count = true;
        } else {
            return usage(("unexpected argument \"" + args[i] + "\"").c_str());
        }
    }
    if (!have_count)
        return usage("generate needs a count");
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
    int32_t status = generate_directory(g.format->kind, static_cast<long>(g.args.count),
                                        g.args.seed, &g.error, g.terminal ? &progress : nullptr);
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
int run_generate(const char *target, const Format &format, const GenerateArgs &args)
{
    Generation g(format, args);
    StoreFill fill = {generate_into_store, report_indexing, &g};
    int32_t status = store_create(target, &fill);
    if (status == STORE_EXISTS && !g.filled) { /* a store is there: add to it */
        if (store_open(target) != STORE_OK)
            return failed(store_last_error());
        store_use_large_cache();
        status = generate_into_store(&g);
        store_close();
    } else if (status == STORE_OK && *store_last_error()) {
        fprintf(stderr, "dirtool: %s\n", store_last_error()); /* placed, with a warning */
    }
    if (status != STORE_OK)
        return failed((g.error.empty() ? std::string(store_last_error()) : g.error) +
                      "; nothing generated");
    fprintf(stderr, "dirtool: %llu %s generated\n", args.count, format.name);
    return 0;
}

int run(int argc, char **argv)
{
    if (argc < 4)
        return usage("too few arguments");
    const std::string command = argv[2];
    const Format *format = format_named(argv[3]);
    if (!format)
        return usage(("unknown directory \"" + std::string(argv[3]) + "\"").c_str());
    std::vector<std::string> args(argv + 4, argv + argc);
    if (command != "export" && command != "import" && command != "delete" && command != "generate")
        return usage(("unknown command \"" + command + "\"").c_str());

    CsvEncoding encoding;
    std::string problem;
    if ((command == "export" || command == "import") && !csv_encoding_options(&args, &encoding, &problem))
        return usage(problem.c_str());
    bool replace = false;
    if (command == "import" && !args.empty() && args[0] == "--replace") {
        replace = true;
        args.erase(args.begin());
    }
    if ((command == "export" || command == "import") && args.size() > 1)
        return usage("too many arguments");
    if (command == "delete" && args.size() != 1)
        return usage("delete needs one key");

    if (command == "generate") {
        GenerateArgs parsed;
        if (int bad = parse_generate(args, &parsed))
            return bad;
        if (parsed.count > static_cast<unsigned long long>(GENERATE_MOST))
            return failed("the count must be at most " + std::to_string(GENERATE_MOST));
        return run_generate(argv[1], *format, parsed);
    }

    /* export and delete never make a store where there is none; import may */
    if ((command == "import" ? store_open(argv[1]) : store_open_existing(argv[1])) != STORE_OK)
        return failed(store_last_error());
    int result;
    const char *file = args.empty() ? nullptr : args[0].c_str();
    if (command == "export")
        result = run_export(*format, file, encoding);
    else if (command == "import")
        result = run_import(*format, file, replace, encoding);
    else
        result = run_delete(*format, args[0].c_str());
    store_close();
    return result;
}

} // namespace

int main(int argc, char **argv) { return run(argc, argv); }
