/* The plain file behind the memory store: one item a line, a tag and byte strings in
 * hexadecimal (format in memory_backend.h). Shared by the record and the settings part, each of
 * which (on Windows, each DLL) keeps a file of its own. */
#ifndef PLATFORM_STORE_MEMORY_STORE_FILE_H
#define PLATFORM_STORE_MEMORY_STORE_FILE_H

#include <stdint.h>

#include <string>
#include <vector>

/* One line of the file: its tag ("area", "setting", ...) and its byte strings. */
struct StoreLine {
    std::string tag;                 /* first word of the line */
    std::vector<std::string> fields; /* the decoded byte strings that follow it */
};

/* True when path asks for a store that lives in memory only (null, "" or ":memory:"). */
bool store_file_in_memory(const char *path);

/* Reads the file at path, whose first line must be `header`. A missing file gives no lines and
 * true. false, with a message in error, when it cannot be read or a line is malformed. May throw
 * std::bad_alloc. */
bool store_file_load(const std::string &path, const char *header, std::vector<StoreLine> &lines,
                     std::string &error);

/* Writes header and lines to a temporary file beside path, syncs it to the disk and then puts it
 * in path's place, so that path holds either the old lines or the new ones, also after a crash
 * or a power loss. false, with a message in error, when any step fails; path then keeps what it
 * held. May throw std::bad_alloc. */
bool store_file_save(const std::string &path, const char *header,
                     const std::vector<StoreLine> &lines, std::string &error);

#endif
