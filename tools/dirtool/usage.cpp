/* dirtool's help and usage errors (see usage.h), from the table of commands. */
#include "tools/dirtool/usage.h"

#include <stdio.h>

#include <algorithm>

namespace {

// Builds dirtool's help and error texts by walking DIRTOOL_COMMANDS up to the entry whose name is
// null, so a command added to the table appears in them by itself. synopses serves both the help
// and the errors; usage_help adds the texts of one command, or the overview when none is given.
// usage_error prints to standard error and returns the exit status for its caller to pass on.
// usage_take_value works on the arguments instead, removing an option that it recognises.
const char OVERVIEW_HEAD[] =
    "dirtool: the record store from the command line.\n"
    "\n"
    "STORE  a SQLite file, or a PostgreSQL connection string "
    "('postgresql://clerk@dbhost/lookups',\n"
    "       'host=dbhost dbname=lookups user=clerk'), as the demo's --store takes it; so are\n"
    "       FROM and TO of copy\n"
    "KIND   areas, doctors or locations\n"
    "\n";

const char OVERVIEW_TAIL[] =
    "\n"
    "Exit status: 0 done, 1 failed (the message says why), 2 a command line that cannot be used;\n"
    "on a PostgreSQL primary with a synchronous standby, a writing command ends with 3 when its\n"
    "writes are stored but the standby has not confirmed them yet (do not run it again), and 4\n"
    "when the connection was lost while they were committed: the outcome is unknown (look at the\n"
    "store before running it again).\n"
    "`dirtool COMMAND --help` says more of each command, with an example.\n";

/* The overview's lines of the commands: the name in a column of its own, then the summary. */
std::string summaries()
{
    // The longest name sets the column, so it takes a pass of its own: if that is 8 characters,
    // "copy" is followed by 6 blanks.
    size_t width = 0;
    for (const DirtoolCommand *c = DIRTOOL_COMMANDS; c->name; ++c)
        width = std::max(width, std::string(c->name).size());
    std::string text;
    for (const DirtoolCommand *c = DIRTOOL_COMMANDS; c->name; ++c)
        text += "  " + std::string(c->name) +
                std::string(width + 2 - std::string(c->name).size(), ' ') + c->summary + "\n";
    return text;
}

std::string synopses(const DirtoolCommand *only)
{
    std::string text;
    for (const DirtoolCommand *c = DIRTOOL_COMMANDS; c->name; ++c) {
        // Compares addresses, not names, so only must point into the table, as the result of
        // usage_command does.
        if (only && only != c)
            continue;
        const std::string lines = c->synopsis;
        for (size_t at = 0; at < lines.size();) {
            size_t end = lines.find('\n', at);
            if (end == std::string::npos)
                end = lines.size();
            // A synopsis may have several lines, and each becomes a command line of its own. The
            // first of the whole text gets "usage: ", the others seven blanks to stand under it.
            text += std::string(text.empty() ? "usage: " : "       ") + "dirtool " +
                    lines.substr(at, end - at) + "\n";
            // Steps over the line end; after the last line this lies past the size, which ends the
            // loop.
            at = end + 1;
        }
    }
    if (!only)
        text += "       dirtool [COMMAND] --help\n";
    return text;
}

} // namespace

// Takes the full name, in the same case, and gives null for anything else, so callers can also use
// it to test whether a word is a command.
const DirtoolCommand *usage_command(const std::string &name)
{
    for (const DirtoolCommand *c = DIRTOOL_COMMANDS; c->name; ++c)
        if (name == c->name)
            return c;
    return nullptr;
}

namespace {

/* "a, b or c": the names of the commands of one shape. */
std::string names_of(CommandShape shape)
{
    std::vector<const char *> names;
    for (const DirtoolCommand *c = DIRTOOL_COMMANDS; c->name; ++c)
        if (c->shape == shape)
            names.push_back(c->name);
    std::string list;
    // The word before each name depends on its place: none before the first, " or " before the
    // last, a comma before those between. One name alone stands bare.
    for (size_t i = 0; i < names.size(); ++i)
        list += std::string(i == 0 ? "" : i + 1 < names.size() ? ", " : " or ") + names[i];
    return list;
}

} // namespace

// Commands of the shape no_store are left out, since they do not follow a STORE. Without any of
// the shape store, the words that join the two lists go as well.
std::string usage_command_list(void)
{
    const std::string whole = names_of(CommandShape::store);
    return names_of(CommandShape::store_kind) +
           (whole.empty() ? "" : " (with a KIND), or " + whole);
}

std::string usage_help(const DirtoolCommand *command)
{
    if (!command)
        return synopses(nullptr) + "\n" + OVERVIEW_HEAD + summaries() + OVERVIEW_TAIL;
    std::string text = synopses(command) + "\n" + command->help;
    // Both option texts must be strings, empty when there are none, as their first character is
    // read; the heading appears when either has text.
    if (*command->options || *command->shared_options)
        text += std::string("\nOptions:\n") + command->options + command->shared_options;
    switch (command->shape) {
    case CommandShape::store_kind:
        text += "\nSTORE is a SQLite file or a PostgreSQL connection string; KIND is areas, "
                "doctors or\nlocations.\n";
        break;
    case CommandShape::store:
        text += "\nSTORE is a SQLite file or a PostgreSQL connection string.\n";
        break;
    case CommandShape::no_store:
        text += "\nFROM and TO are each a SQLite file or a PostgreSQL connection string.\n";
        break;
    }
    text += "\nExample:\n";
    text += command->example;
    return text;
}

int usage_error(const std::string &problem, const DirtoolCommand *command)
{
    // The temporary strings live until the whole call ends, so their c_str() pointers hold while
    // fprintf reads them. Without a command, all synopses are printed and the hint is `dirtool
    // --help`.
    fprintf(stderr, "dirtool: %s\n%s`dirtool %s--help` says more.\n", problem.c_str(),
            synopses(command).c_str(), command ? (std::string(command->name) + " ").c_str() : "");
    return DIRTOOL_USAGE;
}

// Takes the option at i out of args in either form, "--seed=7" or "--seed 7". True means that the
// option was there, even with its value missing, so the caller must look at missing before using
// value. After a removal i is the index of the following argument, so a loop must not step on.
bool usage_take_value(std::vector<std::string> *args, size_t i, const std::string &name,
                      std::string *value, bool *missing)
{
    std::string &arg = (*args)[i];
    *missing = false;
    // The "=" is part of the comparison, so a longer option that begins with the same name does
    // not match. "--seed=" gives an empty value, which does not count as missing.
    if (arg.compare(0, name.size() + 1, name + "=") == 0) {
        *value = arg.substr(name.size() + 1);
        args->erase(args->begin() + static_cast<long>(i));
        return true;
    }
    if (arg != name)
        return false;
    *missing = i + 1 >= args->size();
    // Copied before the erase, which moves the later arguments down. Whatever follows is taken as
    // the value, also when it looks like an option.
    if (!*missing)
        *value = (*args)[i + 1];
    // Removes the name and its value, or the name alone when it was the last argument.
    args->erase(args->begin() + static_cast<long>(i),
                args->begin() + static_cast<long>(*missing ? i + 1 : i + 2));
    return true;
}

bool usage_asks_help(const std::string &argument)
{
    return argument == "-h" || argument == "--help";
}

std::string usage_quoted(const std::string &argument) { return "'" + argument + "'"; }
