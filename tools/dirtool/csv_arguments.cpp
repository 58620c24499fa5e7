/* What export and import take after KIND (see csv_arguments.h). */
#include "tools/dirtool/csv_arguments.h"

#include "tools/dirtool/usage.h"

namespace {

const char SEPARATOR_RULE[] = "--separator takes one character (',', ';', '|', ...) or tab";

/* The separator a --separator value names; false for one that cannot be one. */
bool separator_named(const std::string &value, char *separator)
{
    // The second form is a backslash and a t, as a shell passes on a quoted \t.
    if (value == "tab" || value == "\\t") {
        *separator = '\t';
        return true;
    }
    // This also refuses a character that takes several bytes in UTF-8, since the CSV code compares
    // the separator with single bytes.
    if (value.size() != 1)
        return false;
    const char c = value[0];
    if (c == '"' || c == '\r' || c == '\n' || static_cast<unsigned char>(c) >= 0x80 ||
        (static_cast<unsigned char>(c) < 0x20 && c != '\t'))
        return false; /* a quote or a line end would be read as CSV of its own */
    *separator = c;
    return true;
}

} // namespace

int csv_arguments_read(const DirtoolCommand &command, std::vector<std::string> args,
                       bool with_replace, CsvArgs *parsed)
{
    std::string problem;
    // The encoding options are taken out of args first, so the loop below does not meet them as
    // unknown ones.
    if (!csv_encoding_options(&args, &parsed->encoding, &problem))
        return usage_error(problem, &command);
    std::vector<std::string> positional;
    // The index moves on past a FILE alone: an option is removed from args, which brings the next
    // argument to the same i.
    for (size_t i = 0; i < args.size();) {
        std::string value;
        bool missing = false;
        if (usage_take_value(&args, i, "--separator", &value, &missing)) {
            if (missing || !separator_named(value, &parsed->separator))
                return usage_error(std::string(SEPARATOR_RULE) +
                                       (missing ? "" : ", not " + usage_quoted(value)),
                                   &command);
        } else if (with_replace && args[i] == "--replace") {
            parsed->replace = true;
            args.erase(args.begin() + static_cast<long>(i));
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            // A lone "-" has size 1, so it passes this test and is kept as the FILE.
            return usage_error("unknown option " + usage_quoted(args[i]) + " for " + command.name +
                                   ": it takes " + (with_replace ? "--replace, " : "") +
                                   "--separator, --encoding and --codepage (a FILE of that name "
                                   "is ./" +
                                   args[i] + ")",
                               &command);
        } else {
            positional.push_back(args[i++]);
        }
    }
    // The second FILE is the one named: for "a.csv b.csv" the message quotes b.csv.
    if (positional.size() > 1)
        return usage_error("unexpected argument " + usage_quoted(positional[1]) + ": " +
                               command.name + " takes one FILE (standard " +
                               (with_replace ? "input" : "output") + " without one)",
                           &command);
    parsed->file = positional.empty() ? std::string() : positional[0];
    // The code page is loaded last, so a mistake in the arguments is told as a usage error before
    // any loading can fail. On a nonzero return, parsed may be partly filled.
    std::string why;
    if (!csv_encoding_load(&parsed->encoding, &why))
        return command_failed(why);
    return 0;
}
