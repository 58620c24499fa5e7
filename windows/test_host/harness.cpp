/* The wine test host's means of checking (test_host.h): one check's output line, byte
 * comparisons, records in the host's byte layouts, and the host's context, built byte by byte in
 * the host's 32-bit layout. */
#include "windows/test_host/test_host.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

namespace test_host {

/* ---- Reporting ----------------------------------------------------------------------------- */

int passed, failed;
const char *running = "start-up";

Check::Check(const char *name) : name_(name) { running = name; }

Check::~Check()
{
    if (detail_.empty()) {
        printf("PASS %s\n", name_);
        ++passed;
    } else {
        printf("FAIL %s: %s\n", name_, detail_.c_str());
        ++failed;
    }
    fflush(stdout);
}

bool Check::expect(bool ok, const char *format, ...)
{
    if (!ok && detail_.empty()) {
        char text[600];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof text, format, args);
        va_end(args);
        detail_ = text;
    }
    return ok;
}

/* Printable form of bytes for a failure line: text as is, other bytes as \xNN. */
std::string show(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            out += (char)c;
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

/* Compares bytes and names the first offset that differs, with the bytes around it. */
bool same_bytes(Check &check, const char *what, const void *got, const std::string &want)
{
    const unsigned char *g = (const unsigned char *)got;
    for (size_t i = 0; i < want.size(); ++i) {
        if (g[i] == (unsigned char)want[i])
            continue;
        size_t from = i < 12 ? 0 : i - 12, length = std::min<size_t>(want.size() - from, 40);
        return check.expect(
            false,
            "%s: byte %u is 0x%02X, expected 0x%02X; bytes %u-%u are \"%s\", expected \"%s\"", what,
            (unsigned)i, g[i], (unsigned char)want[i], (unsigned)from,
            (unsigned)(from + length - 1),
            show(std::string((const char *)g + from, length)).c_str(),
            show(want.substr(from, length)).c_str());
    }
    return true;
}

/* With TEST_HOST_SHOW set in the environment, every snapshot that a check reads and the screen
 * library's call log of every export call are printed, to see what the check saw. */
bool showing() { return getenv("TEST_HOST_SHOW") != nullptr; }

/* ---- Records in the host's byte layouts ---------------------------------------------------- */

std::string text(const std::string &value, size_t width)
{
    std::string field = value.substr(0, width);
    field.resize(width, ' ');
    return field;
}

void place(std::string &record, size_t offset, const std::string &value, size_t width)
{
    record.replace(offset, width, text(value, width));
}

std::string flags(uint16_t value) { return std::string{(char)(value & 0xFF), (char)(value >> 8)}; }

/* LocationRecord: code 0-7, flags 8-9, name 10-39. */
std::string location(const std::string &code, uint16_t flag_word, const std::string &name)
{
    return text(code, 8) + flags(flag_word) + text(name, 30);
}

/* DoctorRecord (373 bytes) with its code, flags and five name parts; details 6-12 patterned so
 * that a lost byte shows. */
std::string doctor(const std::string &code, uint16_t flag_word, const std::string &part_1,
                   const std::string &part_2, const std::string &part_4)
{
    std::string record(373, ' ');
    place(record, 0, code, 8);
    record.replace(8, 2, flags(flag_word));
    place(record, 10, "practice of " + code, 20);
    place(record, 30, part_1, 30);
    place(record, 60, part_2, 30);
    place(record, 90, "", 30);
    place(record, 120, part_4, 10);
    place(record, 130, "", 20);
    for (size_t i = 150; i < 322; ++i)
        record[i] = (char)('a' + i % 26);
    for (size_t i = 322; i < 332; ++i)
        record[i] = (char)(0xF0 + (i - 322)); /* bytes the library never sets */
    record[332] = 1;
    place(record, 353, "0123 456789", 20);
    return record;
}

/* The DoctorEntry that a list page carries for a record: bytes 0-9 and 30-149. */
std::string doctor_entry(const std::string &record)
{
    return record.substr(0, 10) + record.substr(30, 120);
}

/* AreaRecord: bytes 0-3 and 24-83 not interpreted by the library (binary here), name 4-23. */
std::string area(const std::string &name, unsigned char seed)
{
    std::string record(84, '\0');
    for (size_t i = 0; i < 84; ++i)
        record[i] = (char)(seed * 7 + i * 13);
    record[1] = '\0';
    record[83] = (char)0xFF;
    place(record, 4, name, 20);
    return record;
}

/* ---- The host's context -------------------------------------------------------------------- */

Host host;
std::vector<int32_t> messages_asked;

/* The host's message-text function, whose address the context carries at byte 52. */

static void HOST_CALL message_text(int32_t index, char *buffer, int32_t capacity)
{
    messages_asked.push_back(index);
    snprintf(buffer, (size_t)capacity, "Host message %d", (int)index + 1);
}

void put32(unsigned char *at, uint32_t value) { memcpy(at, &value, 4); }
uint32_t get32(const unsigned char *at)
{
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}

HostContext *context() { return reinterpret_cast<HostContext *>(host.context); }
uint32_t address(const void *p) { return (uint32_t)(uintptr_t)p; }

/* A fresh context: user language `language`, fallback `fallback`, error tone on. */
void host_reset(int32_t language, int16_t fallback)
{
    memset(&host, 0xCC, sizeof host); /* bytes the library must not depend on */
    host.settings[7] = 1;             /* error_sound */
    int16_t tone = ERROR_TONE;
    memcpy(host.settings + 8, &tone, 2);
    host.settings[28] = 0x1F; /* colour_a */
    host.settings[29] = 0x1E; /* colour_border */
    host.settings[30] = 0x30; /* colour_c */
    host.settings[31] = 0x4F; /* colour_d */
    memcpy(host.settings + 97, &fallback, 2);
    memcpy(host.report_source + 18, "  XY    ", 8);
    memcpy(host.user + 48, &language, 4);
    put32(host.context + 8, address(host.settings));
    put32(host.context + 16, address(host.report_source));
    put32(host.context + 24, address(host.user));
    put32(host.context + 40, address(&host.active_screen_mark));
    put32(host.context + 52, address(reinterpret_cast<void *>(&message_text)));
    messages_asked.clear();
}

/* Everything back to a known state: empty store and settings, default host services, headless
 * screen with no keys. Screen files are found under screens\ beside the exe. */
bool platform_reset(Check &check)
{
    platform.headless_reset();
    platform.headless_record_calls(showing());
    platform.hostkit_reset();
    platform.hostkit_set_station_number(STATION);
    platform.hostkit_set_language_root("screens\\");
    platform.hostkit_set_sender_id(SENDER);
    host_reset();
    return check.expect(platform.vault_open(nullptr) == 0, "vault_open failed") &&
           check.expect(platform.shelf_open(nullptr) == 0, "shelf_open failed");
}

void keys(const std::vector<int32_t> &script)
{
    platform.headless_push_keys(script.data(), (int32_t)script.size());
}

std::string station_key(const char *prefix)
{
    char key[64];
    snprintf(key, sizeof key, "%s%lX", prefix, (unsigned long)STATION);
    return key;
}

/* The value of a setting, or "<none>". */
std::string setting(const std::string &key)
{
    char value[100];
    if (platform.setting_get(key.c_str(), value) != 0)
        return "<none>";
    return value;
}

/* Snapshot `index` of the last run. */
std::string snapshot(int index)
{
    const char *text = platform.headless_snapshot(index);
    if (showing())
        printf("-- snapshot %d of %s --\n%s", index, running, text ? text : "(none)\n");
    return text ? text : "";
}

/* What must hold after every export call: keys used up, nothing left open, the host's active
 * screen back where it was. */
void expect_clean(Check &check, const char *call)
{
    if (showing()) {
        printf("-- calls of %s in %s --\n%s", call, running, platform.headless_call_log());
        platform.headless_clear_call_log();
    }
    check.expect(platform.headless_keys_left() == 0, "%s: %d keys of the script were not used",
                 call, (int)platform.headless_keys_left());
    check.expect(platform.headless_open_screens() == 0, "%s: %d screens left open", call,
                 (int)platform.headless_open_screens());
    check.expect(platform.headless_open_files() == 0, "%s: %d screen files left open", call,
                 (int)platform.headless_open_files());
    check.expect(get32(host.context + 40) == address(&host.active_screen_mark),
                 "%s: the context's active screen was not restored", call);
}

/* 25 locations L001..L025, L018 inactive; the names run against the codes. */
std::vector<std::string> seed_locations(Check &check)
{
    std::vector<std::string> records;
    for (int i = 1; i <= 25; ++i) {
        char code[16], name[40];
        snprintf(code, sizeof code, "L%03d", i);
        snprintf(name, sizeof name, "Site %c%c", 'Z' - (i - 1) / 26, 'Z' - (i - 1) % 26);
        records.push_back(location(code, i == 18 ? 0 : 1, name));
        check.expect(platform.vault_add_location(records.back().data()) == 0, "seeding %s failed",
                     code);
    }
    return records;
}

} // namespace test_host
