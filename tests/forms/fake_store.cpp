/* The scripted store of the refusal tests (fake_store.h). The list calls are here only because
 * the library's lookups call them; they deliver empty pages. */
#include "fake_store.h"

#include <stdio.h>
#include <string.h>

#include <deque>

#include "host/host_library.h"
#include "lookup/records.h"

namespace fake_store {
namespace {

// Statuses still to be handed out, oldest first; doctor and location writes draw from the same
// queue.
std::deque<int32_t> statuses;
std::vector<Read> read_log;
std::vector<Write> write_log;
std::map<std::string, std::string> setting_map;
bool setting_put_fails;

int32_t write(const char *kind, const char *previous_code, const void *record, size_t size)
{
    // Logged before the status is chosen, so a refused write is in the log as well. Exactly 8
    // characters of previous_code are read, with no terminator needed.
    write_log.push_back({kind, std::string(previous_code, 8),
                         std::string(static_cast<const char *>(record), size)});
    // With nothing queued a write succeeds: after queueing a single 5, the first write returns 5
    // and the next one 0.
    if (statuses.empty())
        return 0;
    int32_t status = statuses.front();
    statuses.pop_front();
    return status;
}

int32_t read(const char *kind, const char *key, size_t width)
{
    // The key is taken at its full width, padding included; a null key is logged as "(null)"
    // instead of being read.
    read_log.push_back({kind, key ? std::string(key, width) : std::string("(null)")});
    return 3; /* not found */
}

int32_t empty_page(void *page, size_t entry_size, int32_t count)
{
    // A null page or a count of zero or less is left alone; a negative count would turn into a
    // huge size in the cast.
    if (page && count > 0)
        memset(page, ' ', entry_size * (size_t)count);
    return 0;
}

} // namespace

void reset()
{
    // This state lasts for the whole process, so anything not cleared here would carry over into
    // the next test.
    statuses.clear();
    read_log.clear();
    write_log.clear();
    setting_map.clear();
    setting_put_fails = false;
}

void fail_setting_put(bool on) { setting_put_fails = on; }

void queue_write_status(int32_t status) { statuses.push_back(status); }
int read_count() { return (int)read_log.size(); }
// A reference to the live log, not a snapshot: later reads appear in it.
const std::vector<Read> &reads() { return read_log; }
const std::vector<Write> &writes() { return write_log; }
std::map<std::string, std::string> &settings() { return setting_map; }

} // namespace fake_store

extern "C" {

int32_t HOST_CALL area_list(int32_t, const char *, void *page, int32_t count)
{
    return fake_store::empty_page(page, AREA_RECORD_SIZE, count);
}
int32_t HOST_CALL doctor_list(int32_t, int32_t, int32_t, const char *, int32_t, void *page,
                              int32_t count)
{
    return fake_store::empty_page(page, DOCTOR_ENTRY_SIZE, count);
}
int32_t HOST_CALL location_list(int32_t, int32_t, int32_t, const char *, int32_t, void *page,
                                int32_t count)
{
    return fake_store::empty_page(page, LOCATION_RECORD_SIZE, count);
}
int32_t HOST_CALL area_read(const char *name, void *)
{
    // The record buffer is never touched, which fits the "not found" that every read returns.
    return fake_store::read("area", name, AREA_NAME_WIDTH);
}
int32_t HOST_CALL doctor_read(const char *code, void *)
{
    return fake_store::read("doctor", code, DOCTOR_CODE_WIDTH);
}
int32_t HOST_CALL location_read(const char *code, void *)
{
    return fake_store::read("location", code, LOCATION_CODE_WIDTH);
}
int32_t HOST_CALL doctor_write(const char *previous_code, const void *record)
{
    return fake_store::write("doctor", previous_code, record, DOCTOR_RECORD_SIZE);
}
int32_t HOST_CALL location_write(const char *previous_code, const void *record)
{
    return fake_store::write("location", previous_code, record, LOCATION_RECORD_SIZE);
}
int32_t HOST_CALL setting_get(const char *key, char *value)
{
    auto found = fake_store::setting_map.find(key);
    if (found == fake_store::setting_map.end())
        return 3;
    // Writes at most 99 characters and the terminator, so value must have room for 100 bytes; a
    // longer setting is cut.
    snprintf(value, 100, "%s", found->second.c_str());
    return 0;
}
int32_t HOST_CALL setting_put(const char *key, const char *value)
{
    // Fails before the map is changed, so the setting keeps its former value.
    if (fake_store::setting_put_fails)
        return 7;
    fake_store::setting_map[key] = value;
    return 0;
}

} /* extern "C" */
