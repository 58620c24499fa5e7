/* dirtool: the record store from the command line (usage.h has the command line whole).
 *
 *   dirtool STORE export KIND [OPTIONS] [FILE]             every record of KIND as CSV
 *   dirtool STORE import KIND [--replace] [OPTIONS] [FILE]  a CSV file into the store
 *   dirtool STORE delete KIND KEY                          one record, by code or area name
 *   dirtool STORE generate KIND COUNT [--seed N]           made-up records
 *   dirtool copy FROM TO [--replace]                       a whole store into a new or empty one
 *   dirtool STORE init                                     makes or upgrades the store's tables
 *   dirtool STORE info [--json]                            what the store is and holds
 *   dirtool STORE check [--full]                           whether the store is sound
 *   dirtool STORE settings list|forget [--station N]       the settings by workstation
 *
 * STORE is the store as store_open takes it: a SQLite file, or a PostgreSQL connection string
 * (postgresql://... or host=... dbname=...; the tables are made by init, or at the first open of
 * a role that may make them). KIND is areas, doctors or locations. The CSV's encoding is
 * --encoding utf-8 (the default) with --codepage N (850 by default), or --encoding raw
 * (csv_encoding.h); its separator --separator C.
 *
 * This file is the dispatcher: it reads what every command line has (the help options, STORE,
 * COMMAND and, for the commands on the records of one kind, KIND), classifies STORE once and
 * runs the command from the table (commands.h), each in a file of its own (command_export.cpp,
 * ...). copy comes first on its command line, and classifies its FROM and TO itself.
 *
 * Exit status: 0 done, 1 failed (with a message on standard error; also when memory runs out),
 * 2 a command line that cannot be used. */
#include <stdio.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "platform/store/store.h"
#include "tools/dirtool/commands.h"
#include "tools/dirtool/formats.h"
#include "tools/dirtool/usage.h"

namespace {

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
        return usage_error(
            "no STORE given: dirtool STORE COMMAND KIND ..., or dirtool copy FROM TO", nullptr);
    const DirtoolCommand *first = usage_command(args[0]);
    if (first && first->shape == CommandShape::no_store)
        return first->run(CommandLine{first, StoreTarget(), nullptr,
                                      std::vector<std::string>(args.begin() + 1, args.end())});
    const DirtoolCommand *command = args.size() > 1 ? usage_command(args[1]) : nullptr;
    if (!command && first)
        return usage_error("STORE comes first, then the command: dirtool STORE " + args[0] +
                               (first->shape == CommandShape::store_kind ? " KIND ..." : " ..."),
                           first);
    if (args.size() == 1)
        return usage_error("no command after STORE: expected " + usage_command_list(), nullptr);
    if (!command)
        return usage_error("unknown command " + usage_quoted(args[1]) + ": expected " +
                               usage_command_list(),
                           nullptr);
    if (command->shape == CommandShape::no_store)
        return usage_error(std::string(command->name) + " names its stores itself: dirtool " +
                               command->synopsis,
                           command);
    const bool of_kind = command->shape == CommandShape::store_kind;
    if (of_kind && args.size() == 2)
        return usage_error(
            std::string(command->name) + " needs a KIND: areas, doctors or locations", command);
    const Format *format = of_kind ? format_named(args[2]) : nullptr;
    if (of_kind && !format)
        return usage_error("KIND must be areas, doctors or locations, not " + usage_quoted(args[2]),
                           command);

    CommandLine line{command, StoreTarget(), format,
                     std::vector<std::string>(args.begin() + (of_kind ? 3 : 2), args.end())};
    int32_t status = store_target_classify(args[0].c_str(), &line.store);
    if (status != STORE_OK)
        return command_failed(command_store_reason(status));
    return command->run(line);
}

} // namespace

int main(int argc, char **argv)
{
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::bad_alloc &) {
        store_close();
        return command_failed(
            "out of memory: the command was stopped, and what it was writing is not stored");
    } catch (const std::exception &e) {
        store_close();
        return command_failed(std::string(e.what()) +
                              ": the command was stopped, and what it was writing is not stored");
    }
}
