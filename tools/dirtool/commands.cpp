/* The table of dirtool's commands (commands.h): what each is called, its help and what runs it. */
#include "tools/dirtool/commands.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

// Shared by the export and import entries below, in the field after each command's own options, so
// an edit here changes the help of both. The settings entry does not use it: settings takes
// --codepage for list but neither --separator nor --encoding, so its help words the code pages
// itself and has to be kept in step by hand.
const char CSV_OPTIONS[] =
    "  --separator C  the byte between fields: ',' (the default), ';' or tab (--separator tab)\n"
    "  --encoding E   utf-8 (the default): the CSV is UTF-8 text and the store's text is in the\n"
    "                 code page of --codepage; raw: the CSV holds the stored bytes as they are\n"
    "  --codepage N   the store's code page: 850 (the default), 437, 858 or 1252\n";

} // namespace

// Each entry gives, in order, the name, how the command takes its store, the synopsis, a one-line
// summary, the full help, its own options, the shared CSV options, examples and the function to
// run. A part that a command lacks is "" and not null; null stands only in the last entry, which
// marks the end, so a new command goes before it. The settings synopsis holds two lines parted by
// \n. copy is no_store because it names two stores itself, after the command word.
const DirtoolCommand DIRTOOL_COMMANDS[] = {
    {"export", CommandShape::store_kind,
     "STORE export KIND [--separator C] [--encoding E] [--codepage N] [FILE]",
     "writes every record of KIND as CSV",
     "Writes every record of KIND in STORE as CSV: a header line that names the columns, then\n"
     "one line a record, in key order. To FILE, or to standard output when FILE is missing or -.\n"
     "FILE is replaced only by a whole export: it is written under a new temporary name beside\n"
     "FILE, synced, and then renamed to FILE; a failed export leaves FILE as it was.\n",
     "", CSV_OPTIONS,
     "  dirtool ~/.local/share/lookups-demo/demo.db export locations locations.csv\n"
     "  dirtool 'postgresql://clerk@dbhost/lookups' export doctors --separator ';' >doctors.csv\n",
     command_export},
    {"import", CommandShape::store_kind,
     "STORE import KIND [--replace] [--separator C] [--encoding E] [--codepage N] [FILE]",
     "stores the records of a CSV file, all or nothing",
     "Stores the records of a CSV file of KIND, from FILE or from standard input when FILE is\n"
     "missing or -, all or nothing: the first line that cannot be a record stops the import "
     "with a\n"
     "message naming the line, and nothing of the file is stored. The header names the columns,\n"
     "in any order and any case (`dirtool STORE export KIND` shows them); a column it leaves out\n"
     "gets its default. A key that the store holds is refused unless --replace is given; a key\n"
     "that the file holds twice is refused, naming both lines. The whole input is read and\n"
     "checked before anything is written (the records wait beside the store), so that other\n"
     "workstations go on saving while a slow source sends it.\n",
     "  --replace      a record whose key the store holds overwrites the stored one\n", CSV_OPTIONS,
     "  dirtool ~/.local/share/lookups-demo/demo.db import locations --replace locations.csv\n",
     command_import},
    {"delete", CommandShape::store_kind, "STORE delete KIND KEY", "deletes one record by its key",
     "Deletes the record of KIND whose key is KEY: the code of a doctor or a location (up to 8\n"
     "characters), the name of an area (up to 20).\n",
     "", "", "  dirtool ~/.local/share/lookups-demo/demo.db delete locations LX07\n",
     command_delete},
    {"generate", CommandShape::store_kind, "STORE generate KIND COUNT [--seed N]",
     "adds made-up records",
     "Adds COUNT made-up records of KIND (0 to 1000000000), the same ones for the same COUNT and\n"
     "seed. Where STORE holds no store yet it makes a new one; into an existing store it "
     "adds them\n"
     "in one transaction, all or nothing, so codes that the store holds already stop it: another\n"
     "seed gives other codes.\n",
     "  --seed N       a whole number from 0 to 18446744073709551615; 1 when not given\n", "",
     "  dirtool /tmp/large.db generate doctors 1000000 --seed 7\n", command_generate},
    {"copy", CommandShape::no_store, "copy FROM TO [--replace]",
     "copies a whole store into a new or empty one",
     "Copies the store FROM into the store TO whole: every record of the three kinds, byte for\n"
     "byte, and every setting (each workstation's remembered entries and the display orders).\n"
     "TO must be new or empty: a SQLite file that is not there yet is built under a temporary\n"
     "name beside it and given its name only when complete; a database, or a store that holds\n"
     "nothing, is filled in one transaction. A TO that holds records or settings is refused\n"
     "unless --replace is given. All or nothing: a copy that is interrupted (Ctrl-C, a lost\n"
     "server, a full disk) leaves TO as it was and says so. FROM is only read. On a terminal a\n"
     "progress line shows how far it has come; at the end it says what it copied.\n",
     "  --replace      TO may hold a store: it is emptied and filled with the copy, in one\n"
     "                 transaction\n",
     "",
     "  dirtool copy ~/.local/share/lookups-demo/demo.db 'postgresql://clerk@dbhost/lookups'\n"
     "  dirtool copy 'host=dbhost dbname=lookups' /backup/lookups.db\n",
     command_copy},
    {"init", CommandShape::store, "STORE init",
     "makes or upgrades the store's tables, and nothing else",
     "Makes the store's tables where STORE holds none (a SQLite file that is missing or empty, a\n"
     "database without them), or upgrades those of an earlier version, and does nothing else:\n"
     "no record or setting is read or written, and a store of the current version is left as it\n"
     "is. On a PostgreSQL server run it as the role that is to own the tables, before the\n"
     "workstations connect as clerks, who may read and write the rows but not make or alter\n"
     "tables: a clerk's first open of a database without them, or with tables of an earlier\n"
     "version, is refused until their owner has run it. docs/store.md gives the roles and their\n"
     "grants.\n",
     "", "",
     "  dirtool 'host=dbhost dbname=lookups user=lookups_owner' init\n"
     "  dirtool ~/.local/share/lookups-demo/demo.db init\n",
     command_init},
    {"info", CommandShape::store, "STORE info [--json]", "says what the store is and holds",
     "Says what STORE is and what it holds: its backend and the store as it may be shown (a\n"
     "connection string's password as ***), the version of its tables, the rows of each kind,\n"
     "the settings and the workstations that have them, and its size where the backend knows\n"
     "it; on PostgreSQL also the server's version, whether it is a standby and whether a pooler\n"
     "is in front. It only looks: nothing is made, upgraded or written.\n",
     "  --json         one JSON object, for scripts; what the backend does not know is null\n", "",
     "  dirtool ~/.local/share/lookups-demo/demo.db info\n"
     "  dirtool 'host=dbhost dbname=lookups' info --json\n",
     command_info},
    {"check", CommandShape::store, "STORE check [--full]", "checks whether the store is sound",
     "Checks whether STORE is sound and lists what is wrong: the backend's own check of its\n"
     "files (SQLite's quick_check), the version of its tables, rows that the lists pass over\n"
     "(rows that another program wrote: a record of the wrong size, a key that is not its\n"
     "record's), with their keys, rows whose sort names are not their record's, and rows that an\n"
     "upgrade set aside. It changes nothing. Exit status 0 when the store is sound, 1 when\n"
     "something is wrong or it cannot be checked.\n",
     "  --full         SQLite's integrity_check in place of quick_check: slower, and it also\n"
     "                 checks that every index holds what its table holds\n",
     "", "  dirtool ~/.local/share/lookups-demo/demo.db check\n", command_check},
    {"settings", CommandShape::store,
     "STORE settings list [--station N] [--codepage N]\nSTORE settings forget --station N",
     "lists the settings by workstation, or forgets one workstation's",
     "list shows the settings of STORE: each workstation's remembered entries (CurrentArea:N,\n"
     "CurrentDoctor:N and CurrentLocation:N, N the station number in hexadecimal), the\n"
     "directory's display orders (LocMaint:DisplayOrder and DocMaint:DisplayOrder), then any\n"
     "other setting; list only looks. forget removes one workstation's remembered entries, all\n"
     "or nothing, and nothing else: for a retired workstation.\n",
     "  --station N    the workstation, 0 to 4294967295: decimal, or hexadecimal with 0x (0x2A)\n"
     "  --codepage N   list: the code page of the stored values, to show them: 850 (the\n"
     "                 default), 437, 858 or 1252\n",
     "",
     "  dirtool ~/.local/share/lookups-demo/demo.db settings list\n"
     "  dirtool 'host=dbhost dbname=lookups' settings forget --station 0x2A\n",
     command_settings},
    {nullptr, CommandShape::store, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The common way out for a command that fails: callers pass a message without the "dirtool: "
// prefix or a line end and return the result as their exit status. It goes to standard error, so
// output that a script reads from standard output, such as the JSON of info, is not mixed with it.
int command_failed(const std::string &message)
{
    // The message is an argument and not the format, so a percent sign in a path or in the store's
    // reason is printed as it stands.
    fprintf(stderr, "dirtool: %s\n", message.c_str());
    return DIRTOOL_FAILED;
}

// Reads a whole decimal number from 0 to most, both included. *value may be written even when the
// result is false: "10000" with most 9999 leaves 10000 there, while "12a" leaves it untouched. Use
// it only after true.
bool command_number(const std::string &text, unsigned long long most, unsigned long long *value)
{
    // Checked first because strtoull is more lenient: it skips leading blanks and takes a sign, so
    // "-1" would come back as 18446744073709551615, and an empty text would read as 0.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    char *end = nullptr;
    *value = strtoull(text.c_str(), &end, 10);
    // The errno test matters when most is the largest value of the type: 18446744073709551616
    // overflows and strtoull returns 18446744073709551615, which the comparison with most alone
    // would accept.
    return errno == 0 && *end == '\0' && *value <= most;
}

// Ends a command whose write succeeded, choosing message and exit status by the note that the
// store has on that write. done is a phrase without prefix or full stop, since the unconfirmed
// message goes on after it with a comma.
int command_stored(const std::string &done, bool quiet)
{
    std::string note;
    // Asked before quiet is looked at: quiet silences only the plain success line, so an
    // unconfirmed write is still reported and still has an exit status of its own.
    if (store_take_write_note(&note) == STORE_NOTE_UNCONFIRMED) {
        fprintf(stderr, "dirtool: %s, but not confirmed yet: %s\n", done.c_str(), note.c_str());
        return DIRTOOL_UNCONFIRMED;
    }
    if (!quiet)
        fprintf(stderr, "dirtool: %s\n", done.c_str());
    return DIRTOOL_DONE;
}

// The counterpart of command_stored for a write that returned an error. message is for a write
// known to have failed; unknown replaces it when the store cannot tell whether the write took
// effect, so a caller may say in message that nothing was stored, but not in unknown.
int command_write_failed(const std::string &message, const std::string &unknown)
{
    // Only the kind of note counts here, as the caller has worded the unknown case itself, so no
    // string is passed for its text.
    if (store_take_write_note(nullptr) == STORE_NOTE_UNKNOWN) {
        fprintf(stderr, "dirtool: %s\n", unknown.c_str());
        return DIRTOOL_UNKNOWN;
    }
    return command_failed(message);
}

// Gives the reason for a failed store call as text that callers can extend, as settings forget
// does with "; nothing removed". The text comes from the store's last error and not from status,
// so call it right after the failing call, before another store call.
std::string command_store_reason(int32_t status)
{
    const char *reason = store_last_error();
    // An empty reason counts as none, or the user would see the bare prefix. With status 7 and no
    // reason the text is "the store failed with status 7".
    return reason && *reason ? std::string(reason)
                             : "the store failed with status " + std::to_string(status);
}
