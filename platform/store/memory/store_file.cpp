/* The plain file behind a store: loading, hexadecimal coding and the replace-when-complete save
 * (see store_file.h and memory_backend.h). */
#include "platform/store/memory/store_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/store/hex.h"

namespace {

const char hex_digits[] = "0123456789abcdef";

/* Decodes one word of hexadecimal digits; false when it has an odd length or another character. */
bool decode(const std::string &word, std::string &bytes)
{
    if (word.size() % 2 != 0)
        return false;
    bytes.clear();
    bytes.reserve(word.size() / 2);
    for (size_t i = 0; i < word.size(); i += 2) {
        int high = hex_value(word[i]), low = hex_value(word[i + 1]);
        if (high < 0 || low < 0)
            return false;
        bytes.push_back((char)(high * 16 + low));
    }
    return true;
}

void encode(const std::string &bytes, std::string &out)
{
    for (unsigned char c : bytes) {
        out.push_back(hex_digits[c >> 4]);
        out.push_back(hex_digits[c & 15]);
    }
}

/* Splits a line at blanks into words; an empty field is written as "-" so that it stays a word. */
bool parse_line(const std::string &text, StoreLine &line)
{
    line.tag.clear();
    line.fields.clear();
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        if (word.empty())
            return false;
        if (line.tag.empty()) {
            line.tag = word;
            continue;
        }
        std::string bytes;
        if (word != "-" && !decode(word, bytes))
            return false;
        line.fields.push_back(bytes);
    }
    return !line.tag.empty();
}

/* Pushes what was written to the file down to the disk, so that the file that takes the old
 * one's place is complete also after a power loss, not only after a crash of the process. */
bool sync_file(FILE *file)
{
#if defined(_WIN32)
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

/* The same for the directory entry that the rename changed (POSIX; MoveFileEx writes through). */
void sync_directory_of(const std::string &path)
{
#if !defined(_WIN32)
    size_t slash = path.rfind('/');
    std::string directory = slash == std::string::npos ? "."
                            : slash == 0               ? "/"
                                                       : path.substr(0, slash);
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
#else
    (void)path;
#endif
}

bool replace_file(const std::string &from, const std::string &to)
{
#if defined(_WIN32)
    return MoveFileExA(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    return rename(from.c_str(), to.c_str()) == 0;
#endif
}

} // namespace

bool store_file_in_memory(const char *path)
{
    return path == NULL || path[0] == '\0' || strcmp(path, ":memory:") == 0;
}

bool store_file_load(const std::string &path, const char *header, std::vector<StoreLine> &lines,
                     std::string &error)
{
    lines.clear();
    FILE *file = fopen(path.c_str(), "rb");
    if (!file) {
        if (errno == ENOENT) /* a store that has never been saved */
            return true;
        error = "cannot open " + path;
        return false;
    }
    std::string text;
    char chunk[4096];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        text.append(chunk, got);
    bool read_error = ferror(file) != 0;
    fclose(file);
    if (read_error) {
        error = "cannot read " + path;
        return false;
    }

    size_t at = 0, number = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string one = text.substr(at, end - at);
        at = end + 1;
        ++number;
        if (!one.empty() && one.back() == '\r')
            one.pop_back();
        if (number == 1) {
            if (one != header) {
                error = path + ": first line is not \"" + header + "\"";
                return false;
            }
            continue;
        }
        if (one.empty())
            continue;
        StoreLine line;
        if (!parse_line(one, line)) {
            error = path + ": line " + std::to_string(number) + " is malformed";
            return false;
        }
        lines.push_back(line);
    }
    if (number == 0) {
        error = path + ": empty file, no \"" + header + "\" line";
        return false;
    }
    return true;
}

bool store_file_save(const std::string &path, const char *header,
                     const std::vector<StoreLine> &lines, std::string &error)
{
    std::string text = header;
    text += '\n';
    for (const StoreLine &line : lines) {
        text += line.tag;
        for (const std::string &field : line.fields) {
            text += ' ';
            if (field.empty())
                text += '-';
            else
                encode(field, text);
        }
        text += '\n';
    }

    std::string temporary = path + ".tmp";
    FILE *file = fopen(temporary.c_str(), "wb");
    if (!file) {
        error = "cannot create " + temporary;
        return false;
    }
    bool written = fwrite(text.data(), 1, text.size(), file) == text.size();
    written = fflush(file) == 0 && written;
    written = sync_file(file) && written;
    written = fclose(file) == 0 && written;
    if (!written || !replace_file(temporary, path)) {
        remove(temporary.c_str());
        error = "cannot write " + path;
        return false;
    }
    sync_directory_of(path);
    return true;
}
