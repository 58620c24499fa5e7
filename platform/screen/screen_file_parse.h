/* The screen-file parser, between scr_file_open (screen_file.cpp), which reads a file into
 * memory, and the definitions scr_file_load builds screens from. The format is that of
 * docs/screen-files.md. Nothing outside platform/screen includes this header. */
#ifndef PLATFORM_SCREEN_SCREEN_FILE_PARSE_H
#define PLATFORM_SCREEN_SCREEN_FILE_PARSE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "host/screen_library.h"
#include "platform/screen/internal.h"

namespace cscape {

/* One "screen NAME" ... "end" of a file, with every name resolved through the registry. */
struct ScreenDefinition {
    std::string name; /* as scr_file_load asks for it */
    int32_t line = 0; /* where its "screen" line stands */
    std::string title, prompt;
    int32_t row = 1, column = 1; /* position of the interior */
    bool sized = false;          /* size given; else the content's extent */
    int32_t width = 0, height = 0;
    ScreenHandler window_class = nullptr;
    ScreenHandler border = nullptr;
    ScreenHandler mouse_handler = nullptr;
    KeyHandler key_handler = nullptr;
    Layout layout;      /* labels and fields in file order */
    unsigned given = 0; /* directives seen, one bit each, to refuse repeats */
};

/* Parses the whole text of the file at `path` (named only in messages) into *screens, in file
 * order with unique names. Every line, token, number, name and text is held to a limit of its
 * own, so whatever the text holds nothing is read or written past a buffer. True with at least
 * one screen; false at the first problem, after "scr_file_open: path:line: problem" on standard
 * error, with *screens untouched. A null registry resolves no name. May throw std::bad_alloc. */
bool screen_file_parse(const std::string &path, const std::string &text,
                       const HandlerEntry *registry, std::vector<ScreenDefinition> *screens);

} /* namespace cscape */

#endif
