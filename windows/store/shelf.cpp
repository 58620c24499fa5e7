/* The settings store of the Windows stand-in (Keyshelf.dll): text values by key, kept in memory
 * and optionally backed by a plain file (memory_store.h).
 *
 * Keys and values are NUL-terminated texts and are kept whole. setting_get hands a value back in
 * the caller's 100-byte buffer: at most 99 characters and the terminator, so a longer value is
 * cut there and nothing is written beyond the buffer. A key that is not stored leaves the buffer
 * as it was. */
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "host/host_library.h"
#include "windows/store/memory_store.h"
#include "windows/store/store_file.h"

namespace {

enum { VALUE_CAPACITY = 100 }; /* the caller's buffer, terminator included */

const char header[] = "KEYSHELF 1";

struct Shelf {
    bool open = false;                         /* shelf_open succeeded */
    std::string path;                          /* "" when in memory only */
    std::map<std::string, std::string> values; /* key -> value */
    std::string error;                         /* shelf_last_error */
};

Shelf shelf;

/* Rewrites the file after a change; true when there is none or it was written. */
bool save() {
    if (shelf.path.empty())
        return true;
    std::vector<StoreLine> lines;
    for (const auto &item : shelf.values)
        lines.push_back(StoreLine{"setting", {item.first, item.second}});
    return store_file_save(shelf.path, header, lines, shelf.error);
}

/* Applies a change to a copy, saves it and only then keeps it. */
template <typename Change> int32_t change(Change apply) {
    std::map<std::string, std::string> before = shelf.values;
    int32_t status = apply(shelf.values);
    if (status != 0)
        return status;
    if (!save()) {
        shelf.values.swap(before);
        return STORE_SAVE_FAILED;
    }
    return 0;
}

} // namespace

extern "C" {

int32_t HOST_CALL setting_get(const char *key, char *value) {
    if (!key || !value)
        return STORE_BAD_ARGUMENT;
    if (!shelf.open)
        return STORE_NOT_OPEN;
    return guarded([&] {
        auto found = shelf.values.find(key);
        if (found == shelf.values.end())
            return (int32_t)STORE_NOT_FOUND;
        size_t length = std::min<size_t>(found->second.size(), VALUE_CAPACITY - 1);
        memcpy(value, found->second.data(), length);
        value[length] = '\0';
        return (int32_t)0;
    });
}

int32_t HOST_CALL setting_put(const char *key, const char *value) {
    if (!key || !value)
        return STORE_BAD_ARGUMENT;
    if (!shelf.open)
        return STORE_NOT_OPEN;
    return guarded([&] {
        return change([&](std::map<std::string, std::string> &values) {
            values[key] = value;
            return (int32_t)0;
        });
    });
}

int32_t HOST_CALL shelf_remove(const char *key) {
    if (!key)
        return STORE_BAD_ARGUMENT;
    if (!shelf.open)
        return STORE_NOT_OPEN;
    return guarded([&] {
        return change([&](std::map<std::string, std::string> &values) {
            return values.erase(key) ? (int32_t)0 : (int32_t)STORE_NOT_FOUND;
        });
    });
}

int32_t HOST_CALL shelf_open(const char *path) {
    shelf_close();
    return guarded([&] {
        shelf.error.clear();
        std::string file = store_file_in_memory(path) ? std::string() : std::string(path);
        if (!file.empty()) {
            std::vector<StoreLine> lines;
            if (!store_file_load(file, header, lines, shelf.error))
                return (int32_t)STORE_BAD_FILE;
            for (const StoreLine &line : lines) {
                if (line.tag != "setting" || line.fields.size() != 2 ||
                    line.fields[0].find('\0') != std::string::npos ||
                    line.fields[1].find('\0') != std::string::npos) {
                    shelf.error = file + ": a line is not a setting";
                    shelf_close();
                    return (int32_t)STORE_BAD_FILE;
                }
                shelf.values[line.fields[0]] = line.fields[1];
            }
        }
        shelf.path = file;
        shelf.open = true;
        return (int32_t)0;
    });
}

void HOST_CALL shelf_close(void) {
    shelf.values.clear();
    shelf.path.clear();
    shelf.open = false;
}

const char *HOST_CALL shelf_last_error(void) { return shelf.error.c_str(); }

} /* extern "C" */
