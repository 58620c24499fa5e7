/* dirtool STORE generate KIND COUNT [--seed N]: made-up records (tools/generate). Where STORE
 * holds no store yet it makes a new one (admin.h store_target_create: a SQLite file is built
 * beside its name and given the name when complete, quick, and never over a store that appeared
 * meanwhile; a PostgreSQL database is filled in one transaction); into an existing store it adds
 * the records in one durable transaction. On a terminal it shows how far it has come
 * (progress.h). */
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <new>
#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "platform/store/store.h"
#include "tools/dirtool/commands.h"
#include "tools/dirtool/progress.h"
#include "tools/dirtool/usage.h"
#include "tools/generate/generate.h"

namespace {

struct GenerateArgs {
    unsigned long long count = 0; /* records to make */
    unsigned long long seed = 1;  /* --seed */
};

/* Reads "COUNT [--seed N]"; 0, or the usage exit status with the problem told. */
int parse_generate(const DirtoolCommand &command, std::vector<std::string> args,
                   GenerateArgs *parsed)
{
    const std::string count_rule =
        "COUNT must be a whole number from 0 to " + std::to_string(GENERATE_MOST);
    const std::string seed_rule = "--seed takes a whole number from 0 to 18446744073709551615";
    bool have_count = false;
    for (size_t i = 0; i < args.size();) {
        std::string value;
        bool missing = false;
        if (usage_take_value(&args, i, "--seed", &value, &missing)) {
            if (missing || !command_number(value, ~0ull, &parsed->seed))
                return usage_error(seed_rule + (missing ? "" : ", not " + usage_quoted(value)),
                                   &command);
        } else if (args[i].size() > 1 && args[i][0] == '-' &&
                   !isdigit(static_cast<unsigned char>(args[i][1]))) {
            return usage_error("unknown option " + usage_quoted(args[i]) +
                                   " for generate: it takes --seed N",
                               &command);
        } else if (!have_count) {
            if (!command_number(args[i], static_cast<unsigned long long>(GENERATE_MOST),
                                &parsed->count))
                return usage_error(count_rule + ", not " + usage_quoted(args[i]), &command);
            have_count = true;
            ++i;
        } else {
            return usage_error("unexpected argument " + usage_quoted(args[i]) +
                                   ": generate takes one COUNT",
                               &command);
        }
    }
    if (!have_count)
        return usage_error("generate needs a COUNT: a whole number from 0 to " +
                               std::to_string(GENERATE_MOST),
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

/* Generates into the open store: the new one that store_target_create builds, or an existing
 * one. */
int32_t generate_into_store(void *context)
{
    Generation &g = *static_cast<Generation *>(context);
    g.filled = true;
    GenerateProgress progress{report_progress, &g.meter};
    int32_t status;
    try {
        status = generate_directory(g.format->kind, static_cast<long>(g.args.count), g.args.seed,
                                    &g.error, g.terminal ? &progress : nullptr);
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

} // namespace

/* Makes a new store filled with the generated records where STORE holds none, else adds them
 * to the store there in one durable transaction. */
int command_generate(const CommandLine &line)
{
    GenerateArgs args;
    if (int bad = parse_generate(*line.command, line.rest, &args))
        return bad;
    const Format &format = *line.format;
    Generation g(format, args);
    StoreFill fill = {generate_into_store, report_indexing, &g};
    /* made before the records are: once they are stored, no memory must not tell otherwise */
    const std::string done = std::to_string(args.count) + " " + format.name + " generated";
    int32_t status = store_target_create(line.store, &fill, false);
    bool added = false;
    if (status == STORE_EXISTS && !g.filled) { /* a store is there: add to it */
        if ((status = store_target_open(line.store, true)) != STORE_OK)
            return command_failed(command_store_reason(status));
        store_use_large_cache();
        added = true;
        status = generate_into_store(&g);
        store_close();
    } else if (status == STORE_OK && *store_last_error()) {
        fprintf(stderr, "dirtool: %s\n", store_last_error()); /* placed, with a warning */
    }
    if (status == STORE_EXISTS && added)
        return command_failed(g.error + ": the store holds " + format.key_column +
                              "s that this run makes (the same COUNT and " +
                              "--seed make the same ones every time; the seed is " +
                              std::to_string(args.seed) +
                              "): give another --seed to add others, or import the records with "
                              "--replace to overwrite them; nothing generated");
    if (status != STORE_OK) {
        const std::string why = g.error.empty() ? command_store_reason(status) : g.error;
        return command_write_failed(why + "; nothing generated",
                                    why + "; whether the " + std::to_string(args.count) + " " +
                                        format.name +
                                        " were generated is unknown: look at the store before "
                                        "generating again");
    }
    return command_stored(done);
}
