/* dirtool: maintenance of a record store database from the command line.
 *
 * DATABASE is the store as store_open takes it: a SQLite file, or a PostgreSQL connection string
 * (postgresql://... or host=... dbname=...; the tables are made at the first open).
 *
 *   dirtool DATABASE export KIND [FILE]           the directory as CSV (to standard output)
 *   dirtool DATABASE import KIND [--replace] [FILE]   CSV into the directory (from standard input)
 *   dirtool DATABASE delete KIND KEY              one entry, by code or area name
 *   dirtool DATABASE generate KIND COUNT [--seed N]   a synthetic directory
 *
 * generate into a SQLite DATABASE that does not exist yet builds it beside its name and gives it the
 * name when complete (new_store.h: quick, and never over a store that appeared meanwhile); into
 * an existing store it adds the records in one durable transaction. On a terminal it shows how
 * far it has come (progress.h).
 *
 * KIND is areas, doctors or locations. An import is all or nothing: the first bad record stops
 * it with a message naming its line, and nothing of the file is stored. Without --replace a key
 * that the store holds already is such an error; with it the stored record is overwritten. An
 * export to a file writes a temporary file beside it and renames it into place only when
 * complete. Exit status: 0 done, 1 failed (with a message on standard error), 2 bad usage. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/sqlite_backend.h"
#include "platform/store/layer.h"
#include "platform/store/dirtool/csv.h"
#include "platform/store/dirtool/formats.h"
#include "platform/store/dirtool/generate.h"
#include "platform/store/dirtool/new_store.h"
#include "platform/store/dirtool/progress.h"
#include "platform/store/status.h"
#include "platform/store/store.h"

namespace {

const char USAGE[] =
    "usage: dirtool DATABASE export KIND [FILE]\n"
    "       dirtool DATABASE import KIND [--replace] [FILE]\n"
    "       dirtool DATABASE delete KIND KEY\n"
    "       dirtool DATABASE generate KIND COUNT [--seed N]\n"
    "KIND is areas, doctors or locations; FILE defaults to standard output or input.\n";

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

/* A bulk run keeps more of the database in memory: the name index is written in random order. */
void use_large_cache()
{
    if (sqlite3 *db = sqlite_connection()) /* SQLite only: a server keeps its own cache */
        sqlite3_exec(db, "PRAGMA cache_size=-262144", nullptr, nullptr, nullptr);
}

struct ExportState {
    const Format *format; /* of the directory */
    FILE *out;            /* destination */
    std::string buffer;   /* CSV not yet written */
    long skipped;         /* stored rows of the wrong size */
};

int32_t export_one(const unsigned char *record, size_t size, void *context)
{
    ExportState &state = *static_cast<ExportState *>(context);
    if (size != store_record_size(state.format->kind)) {
        ++state.skipped;
        return 0;
    }
    csv_append_record(&state.buffer, format_fields(*state.format, record));
    if (state.buffer.size() >= 1 << 16) {
        if (fwrite(state.buffer.data(), 1, state.buffer.size(), state.out) != state.buffer.size())
            return -1;
        state.buffer.clear();
    }
    return 0;
}

int run_export(const Format &format, const char *path)
{
    bool to_file = path && strcmp(path, "-") != 0;
    std::string temporary = to_file ? std::string(path) + ".tmp" : std::string();
    FILE *out = to_file ? fopen(temporary.c_str(), "wb") : stdout;
    if (!out)
        return failed("cannot write " + temporary + ": " + strerror(errno));
    ExportState state{&format, out, std::string(), 0};
    csv_append_record(&state.buffer, format_header(format));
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
        return failed(status == STORE_OK ? std::string("cannot write the export: ") + strerror(errno)
                                         : std::string(store_last_error()));
    }
    if (state.skipped)
        fprintf(stderr, "dirtool: %ld stored %s of the wrong size left out\n", state.skipped,
                state.skipped == 1 ? "record" : "records");
    long long set_aside = 0;
    std::string where;
    if (store_set_aside(format.kind, &set_aside, &where) != STORE_OK)
        fprintf(stderr, "dirtool: the export is complete, but whether the store set rows aside "
                        "cannot be told: %s\n", store_last_error());
    else if (set_aside)
        fprintf(stderr,
                "dirtool: %lld %s of %s that the store's upgrade could not keep %s not exported; "
                "%s in %s\n",
                set_aside, set_aside == 1 ? "row" : "rows", format.name,
                set_aside == 1 ? "is" : "are", set_aside == 1 ? "it is" : "they are", where.c_str());
    return 0;
}

int run_import(const Format &format, const char *path, bool replace)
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

    use_large_cache();
    StoreTransaction transaction;
    int32_t status = error.empty() ? transaction.begin() : STORE_OK;
    if (status != STORE_OK)
        error = store_last_error();
    std::vector<unsigned char> record(store_record_size(format.kind));
    while (error.empty() && (got = reader.next(&fields, &line, &error)) > 0) {
        if (fields.size() == 1 && fields[0].empty())
            continue; /* an empty line */
        if (!format_record(format, columns, fields, record.data(), &error)) {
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

void report_indexing() { fprintf(stderr, "dirtool: building the indexes\n"); }

/* Generates into the open store (an existing one: one durable transaction) or, with new_store,
 * into the store being built, which then gets its name. */
int run_generate(const Format &format, const GenerateArgs &args, NewStore *new_store)
{
    if (!new_store)
        use_large_cache();
    const bool terminal = isatty(STDERR_FILENO) == 1;
    ProgressMeter meter(stderr, format.name);
    GenerateProgress progress{report_progress, &meter};
    std::string error;
    int32_t status = generate_directory(format.kind, static_cast<long>(args.count), args.seed,
                                        &error, terminal ? &progress : nullptr);
    meter.finish();
    if (status != STORE_OK)
        return failed(error + "; nothing generated");
    if (new_store) {
        error.clear();
        if (!new_store->finish(&error, terminal && meter.showed() ? report_indexing : nullptr))
            return failed(error + "; nothing generated");
        if (!error.empty())
            fprintf(stderr, "dirtool: %s\n", error.c_str());
    }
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
        struct stat info;
        const bool absent = !store_target_is_server(argv[1]) && strcmp(argv[1], ":memory:") != 0 &&
                            stat(argv[1], &info) != 0 && errno == ENOENT; /* a SQLite file to make */
        if (absent) {
            NewStore new_store;
            std::string error;
            if (!new_store.begin(argv[1], &error))
                return failed(error + "; nothing generated");
            return run_generate(*format, parsed, &new_store);
        }
        if (store_open(argv[1]) != STORE_OK)
            return failed(store_last_error());
        int result = run_generate(*format, parsed, nullptr);
        store_close();
        return result;
    }

    if (store_open(argv[1]) != STORE_OK)
        return failed(store_last_error());
    int result;
    const char *file = args.empty() ? nullptr : args[0].c_str();
    if (command == "export")
        result = run_export(*format, file);
    else if (command == "import")
        result = run_import(*format, file, replace);
    else
        result = run_delete(*format, args[0].c_str());
    store_close();
    return result;
}

} // namespace

int main(int argc, char **argv) { return run(argc, argv); }
