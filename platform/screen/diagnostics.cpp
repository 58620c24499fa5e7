/* Messages for the person running the program (diagnostics.h). */
#include "platform/screen/diagnostics.h"

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace cscape {
namespace {

bool holding;                  /* the terminal backend owns the terminal */
std::vector<std::string> held; /* lines written while holding, oldest first */
long dropped;                  /* lines past DIAGNOSTICS_HELD while holding */

} /* namespace */

void diagnostic(const char *format, ...)
{
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (!holding) {
        fprintf(stderr, "%s\n", line);
        return;
    }
    if (held.size() < DIAGNOSTICS_HELD)
        held.emplace_back(line);
    else
        ++dropped;
}

void diagnostics_hold(void) { holding = true; }

void diagnostics_release(void)
{
    holding = false;
    for (const std::string &line : held)
        fprintf(stderr, "%s\n", line.c_str());
    if (dropped > 0)
        fprintf(stderr, "(%ld more messages of the screen library not shown)\n", dropped);
    held.clear();
    dropped = 0;
}

} /* namespace cscape */
