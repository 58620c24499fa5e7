/* dirtool's commands: one const table (commands.cpp) of each command's name, help and run
 * function, which the dispatcher (main.cpp), the help and the usage errors (usage.cpp) read, so
 * that a command is added in one place. The dispatcher reads what comes before a command's own
 * arguments, by the command's shape ("STORE COMMAND KIND", "STORE COMMAND", or "COMMAND" for
 * copy, which names its two stores itself) and the help options, classifies STORE once (admin.h
 * store_target_classify) and hands the rest to the command's run function, which reads its own
 * arguments, opens the store as it needs it and closes it again. */
#ifndef TOOLS_DIRTOOL_COMMANDS_H
#define TOOLS_DIRTOOL_COMMANDS_H

#include <stdint.h>

#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "platform/store/store.h"
#include "tools/dirtool/formats.h"

/* Exit statuses. The writing commands (import, delete, generate) end with DIRTOOL_UNCONFIRMED
 * where their writes are stored on a PostgreSQL primary whose synchronous standby has not
 * confirmed them (do not run them again: they are there), and with DIRTOOL_UNKNOWN where the
 * connection was lost while their COMMIT was under way (look at the store before running them
 * again); see admin.h store_take_write_note. */
enum {
    DIRTOOL_DONE = 0,
    DIRTOOL_FAILED = 1,
    DIRTOOL_USAGE = 2,
    DIRTOOL_UNCONFIRMED = 3,
    DIRTOOL_UNKNOWN = 4,
};

struct DirtoolCommand;

/* What comes before a command's own arguments. */
enum class CommandShape {
    store_kind, /* dirtool STORE COMMAND KIND ...: the records of one kind */
    store,      /* dirtool STORE COMMAND ...: the store as a whole */
    no_store,   /* dirtool COMMAND ...: it names its stores itself (copy FROM TO) */
};

/* What a command is run with: the command line read up to its own arguments. */
struct CommandLine {
    const DirtoolCommand *command; /* the command named, for its usage errors */
    StoreTarget store;             /* STORE, classified (not for CommandShape::no_store) */
    const Format *format;          /* of KIND (CommandShape::store_kind only; else null) */
    std::vector<std::string> rest; /* the arguments after KIND, STORE COMMAND or COMMAND */
};

/* One command of dirtool. */
struct DirtoolCommand {
    const char *name;           /* "export", ...; null ends the table */
    CommandShape shape;         /* what the command line holds before its own arguments */
    const char *synopsis;       /* its usage lines after "dirtool ", one a line */
    const char *summary;        /* its line in dirtool's own help */
    const char *help;           /* what it does */
    const char *options;        /* its options of its own, one a line, or "" */
    const char *shared_options; /* options it shares with other commands (the CSV's), or "" */
    const char *example;        /* lines of its help's example */
    /* Runs it: an exit status, with a message on standard error for any but DIRTOOL_DONE. */
    int (*run)(const CommandLine &line);
};

/* The commands in the order the help lists them, ended by an entry whose name is null. */
extern const DirtoolCommand DIRTOOL_COMMANDS[];

/* The run functions of the table (command_export.cpp, ...). */
int command_export(const CommandLine &line);
int command_import(const CommandLine &line);
int command_delete(const CommandLine &line);
int command_generate(const CommandLine &line);
int command_copy(const CommandLine &line);
int command_init(const CommandLine &line);
int command_info(const CommandLine &line);
int command_check(const CommandLine &line);
int command_settings(const CommandLine &line);

/* Says "dirtool: message" on standard error; returns DIRTOOL_FAILED. */
int command_failed(const std::string &message);

/* The end of a writing command whose writes returned 0: says "dirtool: done" (unless quiet),
 * and DIRTOOL_DONE; where the store's synchronous standby has not confirmed them, says "done,
 * but not confirmed yet" with the store's words, and DIRTOOL_UNCONFIRMED. */
int command_stored(const std::string &done, bool quiet = false);

/* The end of a writing command whose write failed: says "dirtool: message" and DIRTOOL_FAILED;
 * where the store says that the outcome of its COMMIT is unknown, "dirtool: unknown" and
 * DIRTOOL_UNKNOWN. */
int command_write_failed(const std::string &message, const std::string &unknown);

/* The store's reason for its last failure, never an empty one. */
std::string command_store_reason(int32_t status);

/* Opens STORE (as store_open when may_create, else as store_open_existing), runs work() and
 * closes the store: work's exit status, or DIRTOOL_FAILED with the store's reason when STORE
 * cannot be opened. */
template <typename Work> int command_on_store(const CommandLine &line, bool may_create, Work work)
{
    int32_t status = store_target_open(line.store, may_create);
    if (status != STORE_OK)
        return command_failed(command_store_reason(status));
    const int result = work();
    store_close();
    return result;
}

/* The same for a command that only looks (info, check, settings list): STORE opened as
 * store_target_open_to_look opens it, never made, upgraded or written. */
template <typename Work> int command_looking_at(const CommandLine &line, Work work)
{
    int32_t status = store_target_open_to_look(line.store);
    if (status != STORE_OK)
        return command_failed(command_store_reason(status));
    const int result = work();
    store_close();
    return result;
}

/* A whole number in decimal digits only, within most. */
bool command_number(const std::string &text, unsigned long long most, unsigned long long *value);

#endif
