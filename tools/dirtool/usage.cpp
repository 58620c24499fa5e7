/* dirtool's commands and their help (see usage.h). */
#include "tools/dirtool/usage.h"

#include <stdio.h>

namespace {

const char ENCODING_OPTIONS[] =
    "  --separator C  the byte between fields: ',' (the default), ';' or tab (--separator tab)\n"
    "  --encoding E   utf-8 (the default): the CSV is UTF-8 text and the store's text is in the\n"
    "                 code page of --codepage; raw: the CSV holds the stored bytes as they are\n"
    "  --codepage N   the store's code page: 850 (the default), 437, 858 or 1252\n";

const DirtoolCommand COMMANDS[] = {
    {"export", "STORE export KIND [--separator C] [--encoding E] [--codepage N] [FILE]",
     "Writes every record of KIND in STORE as CSV: a header line that names the columns, then\n"
     "one line a record, in key order. To FILE, or to standard output when FILE is missing or -.\n"
     "FILE is replaced only by a whole export: it is written under a new temporary name beside\n"
     "FILE, synced, and then renamed to FILE; a failed export leaves FILE as it was.\n",
     ""},
    {"import", "STORE import KIND [--replace] [--separator C] [--encoding E] [--codepage N] [FILE]",
     "Stores the records of a CSV file of KIND, from FILE or from standard input when FILE is\n"
     "missing or -, all or nothing: the first line that cannot be a record stops the import with a\n"
     "message naming the line, and nothing of the file is stored. The header names the columns,\n"
     "in any order and any case (`dirtool STORE export KIND` shows them); a column it leaves out\n"
     "gets its default. A key that the store holds is refused unless --replace is given; a key\n"
     "that the file holds twice is refused, naming both lines.\n",
     "  --replace      a record whose key the store holds overwrites the stored one\n"},
    {"delete", "STORE delete KIND KEY",
     "Deletes the record of KIND whose key is KEY: the code of a doctor or a location (up to 8\n"
     "characters), the name of an area (up to 20).\n",
     ""},
    {"generate", "STORE generate KIND COUNT [--seed N]",
     "Adds COUNT made-up records of KIND (0 to 1000000000), the same ones for the same COUNT and\n"
     "seed. Where STORE holds no store yet it makes a new one; into an existing store it adds them\n"
     "in one transaction, all or nothing, so codes that the store holds already stop it: another\n"
     "seed gives other codes.\n",
     "  --seed N       a whole number from 0 to 18446744073709551615; 1 when not given\n"},
};

const char *const EXAMPLES[] = {
    /* by command, in COMMANDS' order */
    "  dirtool ~/.local/share/lookups-demo/demo.db export locations locations.csv\n"
    "  dirtool 'postgresql://clerk@dbhost/lookups' export doctors --separator ';' >doctors.csv\n",
    "  dirtool ~/.local/share/lookups-demo/demo.db import locations --replace locations.csv\n",
    "  dirtool ~/.local/share/lookups-demo/demo.db delete locations LX07\n",
    "  dirtool /tmp/large.db generate doctors 1000000 --seed 7\n",
};

const char OVERVIEW[] =
    "dirtool: the record store from the command line.\n"
    "\n"
    "STORE  a SQLite file, or a PostgreSQL connection string ('postgresql://clerk@dbhost/lookups',\n"
    "       'host=dbhost dbname=lookups user=clerk'), as the demo's --store takes it\n"
    "KIND   areas, doctors or locations\n"
    "\n"
    "  export    writes every record of KIND as CSV\n"
    "  import    stores the records of a CSV file, all or nothing\n"
    "  delete    deletes one record by its key\n"
    "  generate  adds made-up records\n"
    "\n"
    "Exit status: 0 done, 1 failed (the message says why), 2 a command line that cannot be used.\n"
    "`dirtool COMMAND --help` says more of each command, with an example.\n";

static_assert(sizeof EXAMPLES / sizeof EXAMPLES[0] == sizeof COMMANDS / sizeof COMMANDS[0],
              "an example for every command");

std::string synopses(const DirtoolCommand *only)
{
    std::string text;
    for (const DirtoolCommand &command : COMMANDS) {
        if (only && only != &command)
            continue;
        text += std::string(text.empty() ? "usage: " : "       ") + "dirtool " + command.synopsis + "\n";
    }
    if (!only)
        text += "       dirtool [COMMAND] --help\n";
    return text;
}

} // namespace

const DirtoolCommand *usage_command(const std::string &name)
{
    for (const DirtoolCommand &command : COMMANDS)
        if (name == command.name)
            return &command;
    return nullptr;
}

const char *usage_command_list(void) { return "export, import, delete or generate"; }

std::string usage_help(const DirtoolCommand *command)
{
    if (!command)
        return synopses(nullptr) + "\n" + OVERVIEW;
    std::string text = synopses(command) + "\n" + command->help;
    const bool csv = std::string(command->name) == "export" || std::string(command->name) == "import";
    if (*command->options || csv)
        text += std::string("\nOptions:\n") + command->options + (csv ? ENCODING_OPTIONS : "");
    text += "\nSTORE is a SQLite file or a PostgreSQL connection string; KIND is areas, doctors or\n"
            "locations.\n\nExample:\n";
    text += EXAMPLES[command - COMMANDS];
    return text;
}

int usage_error(const std::string &problem, const DirtoolCommand *command)
{
    fprintf(stderr, "dirtool: %s\n%s`dirtool %s--help` says more.\n", problem.c_str(), synopses(command).c_str(),
            command ? (std::string(command->name) + " ").c_str() : "");
    return DIRTOOL_USAGE;
}

bool usage_take_value(std::vector<std::string> *args, size_t i, const std::string &name, std::string *value,
                      bool *missing)
{
    std::string &arg = (*args)[i];
    *missing = false;
    if (arg.compare(0, name.size() + 1, name + "=") == 0) {
        *value = arg.substr(name.size() + 1);
        args->erase(args->begin() + static_cast<long>(i));
        return true;
    }
    if (arg != name)
        return false;
    *missing = i + 1 >= args->size();
    if (!*missing)
        *value = (*args)[i + 1];
    args->erase(args->begin() + static_cast<long>(i), args->begin() + static_cast<long>(*missing ? i + 1 : i + 2));
    return true;
}

bool usage_asks_help(const std::string &argument) { return argument == "-h" || argument == "--help"; }

static_assert(sizeof COMMANDS / sizeof COMMANDS[0] == 4, "usage_command_list names every command");
