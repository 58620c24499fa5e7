/* The host services stand-in: the four Hostkit operations of host/host_library.h and the control
 * interface of platform/hostkit/hostkit.h.
 *
 * State (module-level, one set for the process):
 *   station_number   what host_station_number answers
 *   language_root    the directory of every language without an entry of its own, or none
 *   language_dirs    per-language directories; an entry without a directory answers null
 *   sender_id        8 characters and a terminator, or none
 *   reports          every report posted since the last clear, decoded
 *   last_block       the raw bytes of the last message block and of the report it carried
 * hostkit_reset puts all of it back to the defaults. */
#include "platform/hostkit/hostkit.h"

#include <string.h>

#include <deque>
#include <map>
#include <optional>
#include <string>

#include "host/host_library.h"
#include "host/host_message.h"

namespace {

const uint32_t DEFAULT_STATION = 1;
const char DEFAULT_SENDER[HOSTKIT_ID_WIDTH + 1] = "HOSTKIT ";

struct LastPost {
    bool valid = false;                              /* a post has happened since the reset */
    unsigned char block[HOST_MESSAGE_SIZE] = {};     /* the message block as posted */
    unsigned char report[HOSTKIT_REPORT_BYTES] = {}; /* the report it pointed to */
};

struct Hostkit {
    uint32_t station_number = DEFAULT_STATION;                   /* host_station_number */
    std::optional<std::string> language_root = std::string();    /* none: null for the rest */
    std::map<int32_t, std::optional<std::string>> language_dirs; /* own entries; none: null */
    bool has_sender_id = true;                                   /* false: host_sender_id null */
    char sender_id[HOSTKIT_ID_WIDTH + 1] = {}; /* 8 characters, then a terminator */
    std::deque<HostkitReport> reports;         /* a deque keeps handed-out records in place */
    LastPost last;                             /* the raw bytes of the last post */

    Hostkit() { memcpy(sender_id, DEFAULT_SENDER, sizeof sender_id); }
};

Hostkit &state()
{
    static Hostkit hostkit;
    return hostkit;
}

/* Copies width bytes into a terminated text without its trailing blanks. */
void copy_trimmed(char *destination, const unsigned char *source, int width)
{
    int length = width;
    while (length > 0 && source[length - 1] == ' ')
        --length;
    memcpy(destination, source, (size_t)length);
    destination[length] = '\0';
}

uint16_t read_u16(const unsigned char *bytes) { return (uint16_t)(bytes[0] | bytes[1] << 8); }

uint32_t read_u32(const unsigned char *bytes)
{
    return (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 | (uint32_t)bytes[2] << 16 |
           (uint32_t)bytes[3] << 24;
}

HostkitReport decode(const unsigned char *block, const unsigned char *report, bool has_report)
{
    HostkitReport decoded = {};
    decoded.has_report = has_report ? 1 : 0;
    decoded.report_length = read_u16(block + HOST_MESSAGE_REPORT_LENGTH);
    decoded.kind = read_u16(report + offsetof(ErrorReport, kind));
    decoded.failure_code = read_u32(report + offsetof(ErrorReport, failure_code));
    copy_trimmed(decoded.source_id, report + offsetof(ErrorReport, source_id), HOSTKIT_ID_WIDTH);
    copy_trimmed(decoded.text, report + offsetof(ErrorReport, text), HOSTKIT_TEXT_WIDTH);
    memcpy(decoded.sender_id, block + HOST_MESSAGE_SENDER_ID, HOSTKIT_ID_WIDTH);
    decoded.sender_id[HOSTKIT_ID_WIDTH] = '\0';
    return decoded;
}

} // namespace

extern "C" {

uint32_t HOST_CALL host_station_number(void) { return state().station_number; }

const char *HOST_CALL host_language_dir(int32_t language)
{
    Hostkit &hostkit = state();
    auto own = hostkit.language_dirs.find(language);
    const std::optional<std::string> &dir =
        own != hostkit.language_dirs.end() ? own->second : hostkit.language_root;
    return dir ? dir->c_str() : nullptr;
}

const char *HOST_CALL host_sender_id(void)
{
    Hostkit &hostkit = state();
    return hostkit.has_sender_id ? hostkit.sender_id : nullptr;
}

/* Keeps the block and the report it points to. A report shorter than 148 bytes by the block's
 * own length is read only that far; the rest of the kept report stays zero. */
int32_t HOST_CALL host_post_message(const void *message)
{
    if (!message)
        return 1;
    Hostkit &hostkit = state();
    LastPost &last = hostkit.last;
    memcpy(last.block, message, sizeof last.block);
    memset(last.report, 0, sizeof last.report);
    const void *report = nullptr;
    memcpy(&report, last.block + HOST_MESSAGE_REPORT, sizeof report);
    uint16_t length = read_u16(last.block + HOST_MESSAGE_REPORT_LENGTH);
    if (report)
        memcpy(last.report, report, length < sizeof last.report ? length : sizeof last.report);
    last.valid = true;
    hostkit.reports.push_back(decode(last.block, last.report, report != nullptr));
    return 0;
}

void HOST_CALL hostkit_reset(void) { state() = Hostkit(); }

void HOST_CALL hostkit_set_station_number(uint32_t number) { state().station_number = number; }

void HOST_CALL hostkit_set_language_root(const char *dir)
{
    state().language_root = dir ? std::optional<std::string>(dir) : std::nullopt;
}

void HOST_CALL hostkit_set_language_dir(int32_t language, const char *dir)
{
    state().language_dirs[language] = dir ? std::optional<std::string>(dir) : std::nullopt;
}

void HOST_CALL hostkit_clear_language_dirs(void) { state().language_dirs.clear(); }

void HOST_CALL hostkit_set_sender_id(const char *id)
{
    Hostkit &hostkit = state();
    hostkit.has_sender_id = id != nullptr;
    memset(hostkit.sender_id, ' ', HOSTKIT_ID_WIDTH);
    hostkit.sender_id[HOSTKIT_ID_WIDTH] = '\0';
    for (int i = 0; id && i < HOSTKIT_ID_WIDTH && id[i]; ++i)
        hostkit.sender_id[i] = id[i];
}

int32_t HOST_CALL hostkit_report_count(void) { return (int32_t)state().reports.size(); }

const HostkitReport *HOST_CALL hostkit_report(int32_t index)
{
    Hostkit &hostkit = state();
    if (index < 0 || (size_t)index >= hostkit.reports.size())
        return nullptr;
    return &hostkit.reports[(size_t)index];
}

void HOST_CALL hostkit_clear_reports(void) { state().reports.clear(); }

const unsigned char *HOST_CALL hostkit_last_message(void)
{
    LastPost &last = state().last;
    return last.valid ? last.block : nullptr;
}

int32_t HOST_CALL hostkit_last_message_size(void) { return HOST_MESSAGE_SIZE; }

const unsigned char *HOST_CALL hostkit_last_report_bytes(void)
{
    LastPost &last = state().last;
    return last.valid ? last.report : nullptr;
}

} /* extern "C" */
