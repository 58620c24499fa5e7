/* dirtool's command line: the help of dirtool and of each command, and the words its messages
 * use, all made from the table of commands (commands.h).
 *
 *   dirtool STORE export KIND [--separator C] [--encoding E] [--codepage N] [FILE]
 *   dirtool STORE import KIND [--replace] [--separator C] [--encoding E] [--codepage N] [FILE]
 *   dirtool STORE delete KIND KEY
 *   dirtool STORE generate KIND COUNT [--seed N]
 *   dirtool copy FROM TO [--replace]
 *   dirtool STORE init
 *   dirtool STORE info [--json]
 *   dirtool STORE check [--full]
 *   dirtool STORE settings list [--station N] [--codepage N]
 *   dirtool STORE settings forget --station N
 *   dirtool [STORE] [COMMAND [KIND]] -h | --help
 *
 * STORE (and FROM and TO) is a store as store_open takes it (a SQLite file, or a PostgreSQL
 * connection string), KIND one of areas, doctors and locations. Options may stand anywhere after
 * KIND (after the command, for a command without one); an argument that starts with '-' and is
 * not one of the command's options is refused (a FILE of such a name is written ./-name), and
 * "-" alone is standard input or output. Exit status: 0 done, 1 failed, 2 a command line that
 * cannot be used (the message says what was expected, then the usage). */
#ifndef TOOLS_DIRTOOL_USAGE_H
#define TOOLS_DIRTOOL_USAGE_H

#include <stddef.h>

#include <string>
#include <vector>

#include "tools/dirtool/commands.h"

/* The command of that name, or null. */
const DirtoolCommand *usage_command(const std::string &name);

/* The words that name the commands that follow STORE, for "expected export, import, delete or
 * generate (with a KIND), or info, check or settings". */
std::string usage_command_list(void);

/* The help of a command (null: of dirtool as a whole), for standard output. */
std::string usage_help(const DirtoolCommand *command);

/* Tells a command line that cannot be used on standard error: the problem, the usage of the
 * command (null: of every command) and where the help is. Returns DIRTOOL_USAGE. */
int usage_error(const std::string &problem, const DirtoolCommand *command);

/* Takes the option "--name VALUE" or "--name=VALUE" at (*args)[i] out of args: true when it was
 * that option, with *value, or *missing set when no value followed it. */
bool usage_take_value(std::vector<std::string> *args, size_t i, const std::string &name,
                      std::string *value, bool *missing);

/* Whether an argument asks for help: -h or --help. */
bool usage_asks_help(const std::string &argument);

/* An argument as a usage message quotes it: 'argument'. */
std::string usage_quoted(const std::string &argument);

#endif
