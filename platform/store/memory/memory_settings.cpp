/* The settings part of the memory backend (memory_backend.h), and the store of it alone
 * (admin.h store_open_memory_settings, Keyshelf.dll's): values by key, each change saved to the
 * part's file, if any, before it counts. Keys and values are kept whole; the layer cuts a value
 * to the host's buffer. */
#include <map>
#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/memory/memory_backend.h"
#include "platform/store/memory/store_file.h"

namespace {

// Holds text settings in one map, loaded from a file at opening and served through the SETTINGS
// table. A change is worked out apart from the live map, written out as a complete file, and only
// then made live, so a failed save leaves the old values in force. There is no transaction here.
const char HEADER[] = "KEYSHELF 1";

struct Settings {
    bool open = false;
    std::string path;                          /* "" when in memory only */
    std::map<std::string, std::string> values; /* key -> value */
};

Settings state;

// Takes the map to write as an argument because callers save the changed values before they become
// the live ones.
bool save(const std::map<std::string, std::string> &values, std::string *reason)
{
    if (state.path.empty())
        return true;
    std::vector<StoreLine> lines;
    for (const auto &item : values)
        lines.push_back(StoreLine{"setting", {item.first, item.second}});
    return store_file_save(state.path, HEADER, lines, *reason);
}

int32_t get(BackendCall &, const char *key, std::string *value, bool *found)
{
    auto it = state.values.find(key);
    *found = it != state.values.end();
    if (*found)
        *value = it->second;
    return STORE_OK;
}

int32_t put(BackendCall &call, const char *key, const char *value)
{
    std::map<std::string, std::string> changed = state.values;
    changed[key] = value;
    std::string reason;
    if (!save(changed, &reason))
        return call.fail(STORE_DATABASE, reason);
    // Swapping cannot fail for lack of memory, so once the file is written the live map is sure to
    // follow it.
    state.values.swap(changed);
    return STORE_OK;
}

int32_t remove(BackendCall &call, const char *key, bool *removed)
{
    std::map<std::string, std::string> changed = state.values;
    *removed = changed.erase(key) > 0;
    std::string reason;
    // Removing an absent key writes no file and still succeeds, with *removed false.
    if (*removed && !save(changed, &reason))
        return call.fail(STORE_DATABASE, reason);
    state.values.swap(changed);
    return STORE_OK;
}

// Visits in key order. The visitor must not put or remove settings, as their swap destroys the map
// being walked.
int32_t each(BackendCall &, StoreSettingVisit visit, void *context)
{
    for (const auto &item : state.values)
        if (int32_t stop = visit(item.first, item.second, context))
            return stop;
    return STORE_OK;
}

/* Saved at once, as every change of the settings part is: the records' transaction does not
 * hold it back. */
int32_t clear(BackendCall &call)
{
    std::string reason;
    // An empty file, header only, is saved first; if that fails the values stay.
    if (!save({}, &reason))
        return call.fail(STORE_DATABASE, reason);
    state.values.clear();
    return STORE_OK;
}

const StoreSettingOps SETTINGS = {get, put, remove, each, clear};

} // namespace

const StoreSettingOps *memory_settings_open(const char *path, int32_t *status, std::string *reason)
{
    memory_settings_close();
    try {
        std::string file = store_file_in_memory(path) ? std::string() : std::string(path);
        if (!file.empty()) {
            std::vector<StoreLine> lines;
            if (!store_file_load(file, HEADER, lines, *reason)) {
                *status = STORE_BAD_FILE;
                return nullptr;
            }
            for (const StoreLine &line : lines) {
                // put takes C strings, so it could never have stored a zero byte, and get could
                // not look up a key containing one.
                if (line.tag != "setting" || line.fields.size() != 2 ||
                    line.fields[0].find('\0') != std::string::npos ||
                    line.fields[1].find('\0') != std::string::npos) {
                    *reason = file + ": a line is not a setting";
                    memory_settings_close();
                    *status = STORE_BAD_FILE;
                    return nullptr;
                }
                // If a key is repeated in the file, the last line wins.
                state.values[line.fields[0]] = line.fields[1];
            }
        }
        // Set only after every line has been accepted, so a failed opening leaves no path behind.
        state.path = file;
        state.open = true;
        return &SETTINGS;
    } catch (const std::bad_alloc &) {
        memory_settings_close();
        *status = STORE_NO_MEMORY;
        *reason = "out of memory";
        return nullptr;
    }
}

void memory_settings_close(void)
{
    state.values.clear();
    state.path.clear();
    state.open = false;
}

int32_t store_open_memory_settings(const char *file)
{
    const MemoryParts settings = {nullptr, nullptr, memory_settings_open, memory_settings_close};
    return memory_open(settings, nullptr, file);
}
