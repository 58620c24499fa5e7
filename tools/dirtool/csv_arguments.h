/* What export and import take after KIND: the CSV's encoding (csv_encoding.h) and separator,
 * import's --replace, and one FILE (standard input or output without one, or with "-"). */
#ifndef TOOLS_DIRTOOL_CSV_ARGUMENTS_H
#define TOOLS_DIRTOOL_CSV_ARGUMENTS_H

#include <string>
#include <vector>

#include "tools/dirtool/commands.h"
#include "tools/dirtool/csv_encoding.h"

struct CsvArgs {
    CsvEncoding encoding; /* --encoding, --codepage */
    char separator = ','; /* --separator */
    bool replace = false; /* --replace (import) */
    std::string file;     /* FILE, or "" */
};

/* Reads the arguments of command (with_replace: import's, which takes --replace) and loads the
 * encoding's code page. 0; or the usage exit status with the problem told, or DIRTOOL_FAILED
 * when the code page cannot be loaded. */
int csv_arguments_read(const DirtoolCommand &command, std::vector<std::string> args,
                       bool with_replace, CsvArgs *parsed);

#endif
