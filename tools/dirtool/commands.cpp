/* The table of dirtool's commands (commands.h): what each is called, its help and what runs it. */
#include "tools/dirtool/commands.h"

#include <stdio.h>

namespace {

const char CSV_OPTIONS[] =
    "  --separator C  the byte between fields: ',' (the default), ';' or tab (--separator tab)\n"
    "  --encoding E   utf-8 (the default): the CSV is UTF-8 text and the store's text is in the\n"
    "                 code page of --codepage; raw: the CSV holds the stored bytes as they are\n"
    "  --codepage N   the store's code page: 850 (the default), 437, 858 or 1252\n";

} // namespace

const DirtoolCommand DIRTOOL_COMMANDS[] = {
    {"export", "STORE export KIND [--separator C] [--encoding E] [--codepage N] [FILE]",
     "writes every record of KIND as CSV",
     "Writes every record of KIND in STORE as CSV: a header line that names the columns, then\n"
     "one line a record, in key order. To FILE, or to standard output when FILE is missing or -.\n"
     "FILE is replaced only by a whole export: it is written under a new temporary name beside\n"
     "FILE, synced, and then renamed to FILE; a failed export leaves FILE as it was.\n",
     "", CSV_OPTIONS,
     "  dirtool ~/.local/share/lookups-demo/demo.db export locations locations.csv\n"
     "  dirtool 'postgresql://clerk@dbhost/lookups' export doctors --separator ';' >doctors.csv\n",
     command_export},
    {"import", "STORE import KIND [--replace] [--separator C] [--encoding E] [--codepage N] [FILE]",
     "stores the records of a CSV file, all or nothing",
     "Stores the records of a CSV file of KIND, from FILE or from standard input when FILE is\n"
     "missing or -, all or nothing: the first line that cannot be a record stops the import "
     "with a\n"
     "message naming the line, and nothing of the file is stored. The header names the columns,\n"
     "in any order and any case (`dirtool STORE export KIND` shows them); a column it leaves out\n"
     "gets its default. A key that the store holds is refused unless --replace is given; a key\n"
     "that the file holds twice is refused, naming both lines.\n",
     "  --replace      a record whose key the store holds overwrites the stored one\n", CSV_OPTIONS,
     "  dirtool ~/.local/share/lookups-demo/demo.db import locations --replace locations.csv\n",
     command_import},
    {"delete", "STORE delete KIND KEY", "deletes one record by its key",
     "Deletes the record of KIND whose key is KEY: the code of a doctor or a location (up to 8\n"
     "characters), the name of an area (up to 20).\n",
     "", "", "  dirtool ~/.local/share/lookups-demo/demo.db delete locations LX07\n",
     command_delete},
    {"generate", "STORE generate KIND COUNT [--seed N]", "adds made-up records",
     "Adds COUNT made-up records of KIND (0 to 1000000000), the same ones for the same COUNT and\n"
     "seed. Where STORE holds no store yet it makes a new one; into an existing store it "
     "adds them\n"
     "in one transaction, all or nothing, so codes that the store holds already stop it: another\n"
     "seed gives other codes.\n",
     "  --seed N       a whole number from 0 to 18446744073709551615; 1 when not given\n", "",
     "  dirtool /tmp/large.db generate doctors 1000000 --seed 7\n", command_generate},
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

int command_failed(const std::string &message)
{
    fprintf(stderr, "dirtool: %s\n", message.c_str());
    return DIRTOOL_FAILED;
}

int command_stored(const std::string &done, bool quiet)
{
    std::string note;
    if (store_take_write_note(&note) == STORE_NOTE_UNCONFIRMED) {
        fprintf(stderr, "dirtool: %s, but not confirmed yet: %s\n", done.c_str(), note.c_str());
        return DIRTOOL_UNCONFIRMED;
    }
    if (!quiet)
        fprintf(stderr, "dirtool: %s\n", done.c_str());
    return DIRTOOL_DONE;
}

int command_write_failed(const std::string &message, const std::string &unknown)
{
    if (store_take_write_note(nullptr) == STORE_NOTE_UNKNOWN) {
        fprintf(stderr, "dirtool: %s\n", unknown.c_str());
        return DIRTOOL_UNKNOWN;
    }
    return command_failed(message);
}

std::string command_store_reason(int32_t status)
{
    const char *reason = store_last_error();
    return reason && *reason ? std::string(reason)
                             : "the store failed with status " + std::to_string(status);
}
