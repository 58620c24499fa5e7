/* Screen files: scr_file_open reads a whole file and has it checked and its names resolved
 * through the caller's handler registry (screen_file_parse.cpp; format: docs/screen-files.md);
 * scr_file_load builds a screen from one of its definitions; scr_file_close frees the file. A
 * loaded screen is a copy and stays valid after its file is closed.
 *
 * Whatever a file holds, nothing is read or written past a buffer: the file is read into memory
 * up to a size limit, the parser holds every line, token, number, name and text to a limit of its
 * own, and a file that breaks one is refused whole, with "path:line: problem" on standard error.
 * Only a regular file is opened: a FIFO, a device or a directory is refused without waiting. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/screen/call_log.h"
#include "platform/screen/diagnostics.h"
#include "platform/screen/internal.h"
#include "platform/screen/screen_file_parse.h"

using namespace cscape;

struct ScreenFile {
    int32_t number = 0;                    /* F1, F2, ... in the call log */
    std::string path;                      /* as opened, separators converted */
    std::vector<ScreenDefinition> screens; /* in file order, names unique */
};

namespace {

enum {
    FILE_MAX_BYTES = 1 << 20, /* larger files are refused */
    PATH_MAX_BYTES = 4096,
};

/* Opens the file for reading when it is a regular file. Anything else is refused before a
 * byte is read: a FIFO or a device could block the open or the read for ever, and a
 * directory holds no text. On POSIX systems the open itself does not wait (O_NONBLOCK) and
 * the type is taken from what was opened, so the file cannot be swapped between the two. */
FILE *open_regular(const std::string &path)
{
#ifdef _WIN32
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        diagnostic("scr_file_open: %s: cannot open: %s", path.c_str(), strerror(errno));
        return nullptr;
    }
    if ((info.st_mode & S_IFMT) != S_IFREG) {
        diagnostic("scr_file_open: %s: not a regular file", path.c_str());
        return nullptr;
    }
    FILE *file = fopen(path.c_str(), "rb");
    if (file == nullptr)
        diagnostic("scr_file_open: %s: cannot open: %s", path.c_str(), strerror(errno));
    return file;
#else
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        diagnostic("scr_file_open: %s: cannot open: %s", path.c_str(), strerror(errno));
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        diagnostic("scr_file_open: %s: not a regular file", path.c_str());
        return nullptr;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags != -1)
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    FILE *file = fdopen(fd, "rb");
    if (file == nullptr) {
        diagnostic("scr_file_open: %s: cannot open: %s", path.c_str(), strerror(errno));
        close(fd);
    }
    return file;
#endif
}

/* The whole file into *data; false, with a message, when it cannot be read or is larger than
 * FILE_MAX_BYTES. */
bool read_file(const std::string &path, std::string *data)
{
    FILE *file = open_regular(path);
    if (file == nullptr)
        return false;
    std::vector<char> buffer(FILE_MAX_BYTES + 1);
    size_t got = fread(buffer.data(), 1, buffer.size(), file);
    bool failed = ferror(file) != 0;
    int error = errno;
    fclose(file);
    if (failed) {
        diagnostic("scr_file_open: %s: cannot read: %s", path.c_str(), strerror(error));
        return false;
    }
    if (got > FILE_MAX_BYTES) {
        diagnostic("scr_file_open: %s: larger than %d bytes", path.c_str(), FILE_MAX_BYTES);
        return false;
    }
    data->assign(buffer.data(), got);
    return true;
}

/* The path with '\' separators turned into '/'; false when it is missing or too long. */
bool host_path(const char *path, std::string *out)
{
    if (path == nullptr) {
        diagnostic("scr_file_open: no path given");
        return false;
    }
    size_t length = strnlen(path, PATH_MAX_BYTES + 1);
    if (length == 0 || length > PATH_MAX_BYTES) {
        diagnostic("scr_file_open: path empty or longer than %d characters", PATH_MAX_BYTES);
        return false;
    }
    out->assign(path, length);
    for (char &c : *out)
        if (c == '\\')
            c = '/';
    return true;
}

/* Reads and parses the whole file before the handle exists, so that a refused file, or memory
 * running out on the way, leaves nothing behind. */
ScreenFile *open_file(const char *path, const HandlerEntry *registry)
{
    std::string converted;
    if (!host_path(path, &converted))
        return nullptr;
    std::string text;
    std::vector<ScreenDefinition> screens;
    if (!read_file(converted, &text) || !screen_file_parse(converted, text, registry, &screens))
        return nullptr;
    std::unique_ptr<ScreenFile> file(new ScreenFile);
    file->path = std::move(converted);
    file->screens = std::move(screens);
    handle_add(file.get());
    file->number = handle_next_number('F');
    return file.release();
}

Screen *load_screen(ScreenFile *file, const char *name)
{
    for (const ScreenDefinition &definition : file->screens) {
        if (definition.name != name)
            continue;
        Layout layout = definition.layout;
        Screen *screen = screen_make(std::move(layout));
        if (screen == nullptr)
            return nullptr;
        try {
            screen->title = definition.title;
            screen->prompt = definition.prompt;
        } catch (const std::bad_alloc &) {
            screen_destroy(screen);
            throw;
        }
        screen->row = definition.row;
        screen->column = definition.column;
        if (definition.sized) {
            screen->width = definition.width;
            screen->height = definition.height;
        }
        screen->window_class = definition.window_class;
        screen->border = definition.border;
        screen->mouse_handler = definition.mouse_handler;
        screen->key_handler = definition.key_handler;
        screen_clamp_scroll(screen);
        return screen;
    }
    return nullptr;
}

} /* namespace */

namespace cscape {
int32_t screen_file_number(const ScreenFile *file) { return file->number; }
} /* namespace cscape */

extern "C" {

ScreenFile *HOST_CALL scr_file_open(const char *path, const HandlerEntry *registry)
{
    ScreenFile *file = nullptr;
    if (!headless_take_failure("scr_file_open")) {
        try {
            file = open_file(path, registry);
        } catch (const std::bad_alloc &) {
            diagnostic("scr_file_open: out of memory");
            file = nullptr;
        }
    }
    if (call_log_on())
        call_log_line("scr_file_open(" + log_text(path) + ", " + log_pointer(registry) +
                      ") = " + log_file(file));
    return file;
}

Screen *HOST_CALL scr_file_load(ScreenFile *file, const char *screen_name, int32_t zero)
{
    Screen *screen = nullptr;
    if (handle_live(file) && screen_name != nullptr && !headless_take_failure("scr_file_load")) {
        try {
            screen = load_screen(file, screen_name);
        } catch (const std::bad_alloc &) {
            screen = nullptr; /* screen_make cleans up after itself */
        }
    }
    if (call_log_on())
        call_log_line("scr_file_load(" + log_file(file) + ", " + log_text(screen_name) + ", " +
                      std::to_string(zero) + ") = " + log_screen(screen));
    return screen;
}

void HOST_CALL scr_file_close(ScreenFile *file)
{
    if (call_log_on())
        call_log_line("scr_file_close(" + log_file(file) + ")");
    if (!handle_live(file))
        return;
    handle_remove(file);
    delete file;
}

} /* extern "C" */
