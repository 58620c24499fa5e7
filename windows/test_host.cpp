/* The wine test host: loads lookups.dll the way the real 32-bit host does and drives its five
 * exports through the stand-in platform DLLs, checking the results byte for byte.
 *
 * Binding. lookups.dll is loaded with LoadLibrary and each export is found with GetProcAddress
 * by ORDINAL (1 lookup_doctors, 2 CreateNewDoctor, 3 lookup_locations, 4 CreateNewLocation,
 * 5 lookup_areas). The stand-ins' control functions (headless_*, hostkit_*, vault_*, shelf_*) are
 * found by name; the store's own operations, which the test uses to seed and inspect, by the
 * ordinals of host/Dirvault.def and host/Keyshelf.def. Nothing is linked at build time.
 *
 * The host context is built byte by byte in the host's 32-bit layout (settings at 8, report
 * source at 16, user at 24, active screen at 40, message-text function at 52), so the library's
 * reading of it is checked too. Keys come from headless key scripts; a HEADLESS_SNAPSHOT key
 * records what a person would have seen at that moment.
 *
 * Behaviours covered, one output line each ("PASS name" or "FAIL name: the first difference"),
 * then "<n> passed, <m> failed"; the exit status is non-zero on any failure, and a crash prints
 * the check that was running:
 *   - the five exports by ordinal are the five names, and there is no sixth;
 *   - the store stand-in's pages, orders, refusals and byte-exact records, through its ordinals,
 *     and its file: kept across close and open, a foreign file refused and left alone, a change
 *     that cannot be saved refused;
 *   - the colours come from DisplaySettings bytes 28-31 through the context's pointer at byte 8;
 *   - each lookup returns the chosen record byte for byte and remembers it for this workstation,
 *     asking the store for ten entries at a time; start mode 0 opens on the remembered entry;
 *   - in a list shorter than its window, Tab and Shift-Tab stay on the filled rows, so Enter
 *     chooses the row under the cursor;
 *   - Escape returns 0 and leaves the caller's buffer and the settings alone;
 *   - each form stores, returns and remembers the typed record, every field in its bytes, with
 *     the form's screen as the context's active screen while it runs;
 *   - blank and existing codes show host messages 8 and 9, with the error tone when byte 7 asks;
 *   - a refused store write posts one report and shows message 6, and saving can be retried;
 *   - a missing screen file or screen posts an ErrorReport inside a HostMessage, checked byte
 *     for byte; the fallback language is used when the user's file is missing;
 *   - no screen or screen file is left open and the host's active screen is restored.
 * With TEST_HOST_SHOW set in the environment it also prints the snapshots it reads and the
 * screen library's call log of each export call.
 *
 * The 32-bit layouts of the records that cross the boundary are checked when this file is
 * compiled (static_assert below). */
#include <windows.h>

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/host_context.h"
#include "host/host_library.h"
#include "host/host_message.h"
#include "host/keys.h"
#include "forms/form_runner.h"
#include "host/screen_library.h"
#include "lookup/records.h"
#include "lookups.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "windows/store/memory_store.h"

/* ---- The host's 32-bit layouts, checked at compile time ---------------------------------- */

static_assert(sizeof(void *) == 4, "the test host is a 32-bit program, like the real host");
static_assert(sizeof(HandlerEntry) == 12, "HandlerEntry: three 32-bit words");
static_assert(offsetof(HandlerEntry, function) == 4 && offsetof(HandlerEntry, data) == 8,
              "HandlerEntry: name, function, data");
static_assert(sizeof(FieldBehaviour) == 24, "FieldBehaviour: six 32-bit slots");
static_assert(offsetof(FieldBehaviour, slot_6) == 20, "FieldBehaviour: slot 6 at bytes 20-23");
static_assert(HOST_MESSAGE_SIZE == 452, "HostMessage: 452 bytes");
static_assert(HOST_MESSAGE_REPORT == 16, "HostMessage: report pointer at bytes 16-19");
static_assert(HOST_MESSAGE_REPORT_LENGTH == 20, "HostMessage: report length at bytes 20-21");
static_assert(HOST_MESSAGE_MARK == 44, "HostMessage: 0xFFFF at bytes 44-45");
static_assert(HOST_MESSAGE_SENDER_ID == 4, "HostMessage: sender id at bytes 4-11");
static_assert(sizeof(ErrorReport) == 148, "ErrorReport: 148 bytes");
static_assert(offsetof(ErrorReport, source_id) == 2 && offsetof(ErrorReport, failure_code) == 12 &&
                  offsetof(ErrorReport, blanks_16) == 16 && offsetof(ErrorReport, text) == 20,
              "ErrorReport: kind 0, source id 2, code 12, blanks 16, text 20");
static_assert(HOST_CONTEXT_SETTINGS == 8 && HOST_CONTEXT_REPORT_SOURCE == 16 &&
                  HOST_CONTEXT_USER == 24 && HOST_CONTEXT_ACTIVE_SCREEN == 40 &&
                  HOST_CONTEXT_MESSAGE_TEXT == 52 && HOST_CONTEXT_SIZE == 56,
              "HostContext: offsets 8, 16, 24, 40, 52 in 56 bytes");
static_assert(HOST_USER_LANGUAGE == 48 && HOST_REPORT_SOURCE_ID == 18,
              "user language at 48, report source id at 18-25");
static_assert(offsetof(DisplaySettings, error_sound) == 7, "DisplaySettings: byte 7");
static_assert(offsetof(DisplaySettings, error_tone) == 8 && sizeof(int16_t) == 2,
              "DisplaySettings: bytes 8-9");
static_assert(offsetof(DisplaySettings, colour_a) == 28 &&
                  offsetof(DisplaySettings, colour_border) == 29 &&
                  offsetof(DisplaySettings, colour_c) == 30 &&
                  offsetof(DisplaySettings, colour_d) == 31,
              "DisplaySettings: bytes 28-31");
static_assert(offsetof(DisplaySettings, fallback_language) == 97, "DisplaySettings: bytes 97-98");
static_assert(sizeof(AreaRecord) == 84 && sizeof(DoctorEntry) == 130 &&
                  sizeof(DoctorRecord) == 373 && sizeof(LocationRecord) == 40,
              "records: 84, 130, 373 and 40 bytes");
static_assert(sizeof(doctor_registry) / sizeof(HandlerEntry) == 16 &&
                  sizeof(doctor_registry) == 192,
              "doctor registry: 16 entries, 192 bytes");
static_assert(sizeof(location_registry) / sizeof(HandlerEntry) == 16 &&
                  sizeof(location_registry) == 192,
              "location registry: 16 entries, 192 bytes");

namespace {

/* ---- Binding ------------------------------------------------------------------------------- */

/* The five exports, found by ordinal. */
struct Exports {
    LookupFn lookup_doctors;    /* 1 */
    CreateFn CreateNewDoctor;   /* 2 */
    LookupFn lookup_locations;  /* 3 */
    CreateFn CreateNewLocation; /* 4 */
    LookupFn lookup_areas;      /* 5 */
};

#define API(name) decltype(&::name) name
/* What the test calls in the stand-ins: control functions by name, store operations by the
 * host's ordinals. */
struct Platform {
    API(headless_reset);
    API(headless_push_keys);
    API(headless_push_text);
    API(headless_keys_left);
    API(headless_snapshot);
    API(headless_open_screens);
    API(headless_open_files);
    API(headless_tone_count);
    API(headless_last_tone);
    API(headless_record_calls);
    API(headless_call_log);
    API(headless_clear_call_log);
    API(headless_set_key_hook);
    API(hostkit_reset);
    API(hostkit_set_station_number);
    API(hostkit_set_language_root);
    API(hostkit_set_sender_id);
    API(hostkit_report_count);
    API(hostkit_last_message);
    API(hostkit_last_message_size);
    API(hostkit_last_report_bytes);
    API(vault_open);
    API(vault_close);
    API(vault_last_error);
    API(vault_add_area);
    API(vault_add_doctor);
    API(vault_add_location);
    API(vault_fail_next_write);
    API(vault_list_calls);
    API(shelf_open);
    API(shelf_close);
    API(location_list);  /* Dirvault 9 */
    API(doctor_list);    /* Dirvault 5 */
    API(area_list);      /* Dirvault 14 */
    API(location_read);  /* Dirvault 6 */
    API(doctor_read);    /* Dirvault 1 */
    API(location_write); /* Dirvault 7 */
    API(doctor_write);   /* Dirvault 3 */
    API(setting_get);    /* Keyshelf 2 */
    API(setting_put);    /* Keyshelf 3 */
};
#undef API

Exports exports;
Platform platform;
std::string binding_errors;

template <typename T>
void bind(HMODULE module, const char *dll, LPCSTR what, const char *label, T &out) {
    FARPROC proc = module ? GetProcAddress(module, what) : nullptr;
    /* void (*)(void) is the one function type that converts to every other without a warning. */
    out = reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(proc));
    if (!proc)
        binding_errors += std::string(" ") + dll + ":" + label;
}

#define BIND_NAME(module, dll, name) bind(module, dll, #name, #name, platform.name)
#define BIND_ORDINAL(module, dll, name, ordinal)                                                   \
    bind(module, dll, MAKEINTRESOURCEA(ordinal), #name "@" #ordinal, platform.name)

/* ---- Reporting ----------------------------------------------------------------------------- */

int passed, failed;
const char *running = "start-up"; /* the check under way, for a crash report */

/* One check: collects the first difference and prints one line when it ends. */
class Check {
  public:
    explicit Check(const char *name) : name_(name) { running = name; }
    ~Check() {
        if (detail_.empty()) {
            printf("PASS %s\n", name_);
            ++passed;
        } else {
            printf("FAIL %s: %s\n", name_, detail_.c_str());
            ++failed;
        }
        fflush(stdout);
    }
    /* Notes a failure unless ok; the first one is what the output line shows. */
    bool expect(bool ok, const char *format, ...) {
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

  private:
    const char *name_;
    std::string detail_;
};

LONG WINAPI crashed(EXCEPTION_POINTERS *info) {
    printf("FAIL %s: crashed with exception 0x%08lX\n", running,
           (unsigned long)info->ExceptionRecord->ExceptionCode);
    printf("%d passed, %d failed\n", passed, failed + 1);
    fflush(stdout);
    ExitProcess(3);
}

/* Printable form of bytes for a failure line: text as is, other bytes as \xNN. */
std::string show(const std::string &bytes) {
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
bool same_bytes(Check &check, const char *what, const void *got, const std::string &want) {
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

std::string text(const std::string &value, size_t width) {
    std::string field = value.substr(0, width);
    field.resize(width, ' ');
    return field;
}

void place(std::string &record, size_t offset, const std::string &value, size_t width) {
    record.replace(offset, width, text(value, width));
}

std::string flags(uint16_t value) { return std::string{(char)(value & 0xFF), (char)(value >> 8)}; }

/* LocationRecord: code 0-7, flags 8-9, name 10-39. */
std::string location(const std::string &code, uint16_t flag_word, const std::string &name) {
    return text(code, 8) + flags(flag_word) + text(name, 30);
}

/* DoctorRecord (373 bytes) with its code, flags and five name parts; details 6-12 patterned so
 * that a lost byte shows. */
std::string doctor(const std::string &code, uint16_t flag_word, const std::string &part_1,
                   const std::string &part_2, const std::string &part_4) {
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
std::string doctor_entry(const std::string &record) {
    return record.substr(0, 10) + record.substr(30, 120);
}

/* AreaRecord: bytes 0-3 and 24-83 not interpreted by the library (binary here), name 4-23. */
std::string area(const std::string &name, unsigned char seed) {
    std::string record(84, '\0');
    for (size_t i = 0; i < 84; ++i)
        record[i] = (char)(seed * 7 + i * 13);
    record[1] = '\0';
    record[83] = (char)0xFF;
    place(record, 4, name, 20);
    return record;
}

/* ---- The host's context -------------------------------------------------------------------- */

enum { STATION = 0x1A2B, ERROR_TONE = -200 };
const char SENDER[] = "SENDER01";

struct Host {
    unsigned char context[56];        /* HostContext */
    unsigned char settings[100];      /* DisplaySettings */
    unsigned char report_source[26];  /* id at bytes 18-25 */
    unsigned char user[52];           /* language at byte 48 */
    unsigned char active_screen_mark; /* what active_screen points to before a form runs */
};

Host host;
std::vector<int32_t> messages_asked; /* indices passed to the message-text function */

void HOST_CALL message_text(int32_t index, char *buffer, int32_t capacity) {
    messages_asked.push_back(index);
    snprintf(buffer, (size_t)capacity, "Host message %d", (int)index + 1);
}

void put32(unsigned char *at, uint32_t value) { memcpy(at, &value, 4); }
uint32_t get32(const unsigned char *at) {
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}

HostContext *context() { return reinterpret_cast<HostContext *>(host.context); }
uint32_t address(const void *p) { return (uint32_t)(uintptr_t)p; }

/* A fresh context: user language `language`, fallback `fallback`, error tone on. */
void host_reset(int32_t language = 1, int16_t fallback = 1) {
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
bool platform_reset(Check &check) {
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

void keys(const std::vector<int32_t> &script) {
    platform.headless_push_keys(script.data(), (int32_t)script.size());
}

std::string station_key(const char *prefix) {
    char key[64];
    snprintf(key, sizeof key, "%s%lX", prefix, (unsigned long)STATION);
    return key;
}

/* The value of a setting, or "<none>". */
std::string setting(const std::string &key) {
    char value[100];
    if (platform.setting_get(key.c_str(), value) != 0)
        return "<none>";
    return value;
}

/* Snapshot `index` of the last run. */
std::string snapshot(int index) {
    const char *text = platform.headless_snapshot(index);
    if (showing())
        printf("-- snapshot %d of %s --\n%s", index, running, text ? text : "(none)\n");
    return text ? text : "";
}

/* What must hold after every export call: keys used up, nothing left open, the host's active
 * screen back where it was. */
void expect_clean(Check &check, const char *call) {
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

/* ---- Checks -------------------------------------------------------------------------------- */

void check_exports(HMODULE library) {
    Check check("exports: ordinals 1-5 are the five names, and there is no ordinal 6");
    static const char *const names[] = {"lookup_doctors", "CreateNewDoctor", "lookup_locations",
                                        "CreateNewLocation", "lookup_areas"};
    for (int ordinal = 1; ordinal <= 5; ++ordinal) {
        FARPROC by_ordinal = GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
        FARPROC by_name = GetProcAddress(library, names[ordinal - 1]);
        check.expect(by_ordinal != nullptr, "ordinal %d not exported", ordinal);
        check.expect(by_ordinal == by_name, "ordinal %d is not %s", ordinal, names[ordinal - 1]);
    }
    check.expect(GetProcAddress(library, MAKEINTRESOURCEA(6)) == nullptr, "ordinal 6 is exported");
}

/* The store stand-in through the host's ordinals: the page contract that the record window
 * relies on, the refusal of an existing code, and records kept byte for byte. */
void check_store() {
    Check check("store: pages in both orders and all four directions, refusals, whole records");
    if (!platform_reset(check))
        return;
    /* Code order C1 < C2 < C3; name order (case folded) c3 "alpha" < C1 "Beta" < C2 "gamma". */
    const std::string c1 = location("C1", 1, "Beta"), c2 = location("C2", 1, "gamma"),
                      c3 = location("C3", 0, "alpha");
    for (const std::string *record : {&c2, &c3, &c1})
        check.expect(platform.vault_add_location(record->data()) == 0, "seeding a location failed");
    const std::string blank_slot(40, ' ');

    struct Row {
        int32_t direction, order;
        const char *anchor;
        int32_t count;
        std::vector<const std::string *> entries;
    };
    const Row rows[] = {
        {0, 0, nullptr, 10, {&c1, &c2, &c3}},
        {1, 0, nullptr, 2, {&c2, &c3}},
        {2, 0, "C1      ", 10, {&c2, &c3}},
        {3, 0, "C3      ", 10, {&c1, &c2}},
        {3, 0, "C2", 10, {&c1}},      /* a NUL ends the anchor early */
        {2, 0, "C0      ", 1, {&c1}}, /* an anchor need not be stored under the code order */
        {0, 1, nullptr, 10, {&c3, &c1, &c2}},
        {2, 1, "C3      ", 10, {&c1, &c2}},
        {3, 1, "C2      ", 10, {&c3, &c1}},
        {1, 1, nullptr, 1, {&c2}},
        {2, 1, "C9      ", 10, {}}, /* never stored: no place in the name order */
        {2, 0, "C3      ", 10, {}},
    };
    for (const Row &row : rows) {
        std::string page(40 * 10, '#');
        int32_t status =
            platform.location_list(1, 0, row.direction, row.anchor, row.order, &page[0], row.count);
        std::string want;
        for (const std::string *entry : row.entries)
            want += *entry;
        while (want.size() < 40 * (size_t)row.count)
            want += blank_slot;
        char what[120];
        snprintf(what, sizeof what,
                 "location_list(direction %d, order %d, anchor \"%s\", count %d)",
                 (int)row.direction, (int)row.order, row.anchor ? row.anchor : "", (int)row.count);
        check.expect(status == 0, "%s returned %d", what, (int)status);
        same_bytes(check, what, page.data(), want);
        check.expect(page.substr(40 * (size_t)row.count) ==
                         std::string(40 * (10 - (size_t)row.count), '#'),
                     "%s wrote beyond its count", what);
    }

    check.expect(platform.location_write("        ", location("C2", 1, "again").data()) != 0,
                 "adding an existing code was not refused");
    check.expect(platform.location_write("        ", location("", 1, "no code").data()) != 0,
                 "adding a blank code was not refused");
    std::string out(40, '?');
    check.expect(platform.location_read("C2      ", &out[0]) == 0 && out == c2,
                 "C2 changed by a refused add");

    const std::string full = doctor("D1", 1, "Smith", "Ann", "Dr");
    check.expect(platform.doctor_write("        ", full.data()) == 0,
                 "doctor_write of a new code failed");
    std::string read_back(373, '?');
    check.expect(platform.doctor_read("D1      ", &read_back[0]) == 0, "doctor_read of D1 failed");
    same_bytes(check, "doctor record kept", read_back.data(), full);
    std::string page(130 * 2, '#');
    platform.doctor_list(1, 0, 0, nullptr, 0, &page[0], 2);
    same_bytes(check, "doctor list entry", page.data(), doctor_entry(full) + std::string(130, ' '));
}

/* 25 locations L001..L025, L018 inactive; the names run against the codes. */
std::vector<std::string> seed_locations(Check &check) {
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

void check_location_lookup() {
    Check check("lookup_locations: PgDn, Down, Enter return the record and remember its code");
    if (!platform_reset(check))
        return;
    const std::vector<std::string> records = seed_locations(check);
    platform.setting_put("LocMaint:DisplayOrder", "0");
    /* The list opens on L001-L020; PgDn brings L006-L025 with the cursor on L006; three Downs
     * move it to L009. */
    keys({KEY_PGDN, HEADLESS_SNAPSHOT, KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER});
    std::string out(40 + 8, '\x5A');
    uint8_t result = exports.lookup_locations(context(), 1, 0, &out[0]);
    check.expect(result == 1, "result %d, expected 1", result);
    same_bytes(check, "out", out.data(), records[8]);
    check.expect(out.substr(40) == std::string(8, '\x5A'),
                 "bytes written beyond the 40 of a LocationRecord");
    check.expect(setting(station_key("CurrentLocation:")) == "L009    ",
                 "remembered \"%s\", expected \"L009    \"",
                 setting(station_key("CurrentLocation:")).c_str());
    /* Pages: first (1-10) and after L010 (11-20) to fill, before L001 (nothing) to centre, after
     * L020 (21-25) on PgDn. */
    check.expect(platform.vault_list_calls() == 4, "%d list calls, expected 4",
                 (int)platform.vault_list_calls());
    std::string seen = snapshot(0);
    check.expect(seen.find("< Select Location >") != std::string::npos, "the title was not shown");
    check.expect(seen.find("[L006    ] Site ZU") != std::string::npos &&
                     seen.find("[L025    ]") != std::string::npos &&
                     seen.find("[L005    ]") == std::string::npos,
                 "after PgDn the list does not show L006-L025");
    expect_clean(check, "lookup_locations");
}

/* Start mode 0 opens on the remembered location when it is stored and active; otherwise the
 * list opens on its first page. With no display-order setting that is the name order, whose
 * first entry is L025 ("Site ZB"). */
void check_location_remembered() {
    Check check("lookup_locations: start mode 0 opens on the remembered, active location");
    struct Row {
        const char *remembered; /* setting value, or null for none */
        int32_t start_mode;
        int chosen; /* 1-based location returned by Enter */
    };
    enum { FIRST_BY_NAME = 25 };
    const Row rows[] = {
        {"L017    ", 0, 17},
        {"L018    ", 0, FIRST_BY_NAME}, /* inactive */
        {"L017    ", 1, FIRST_BY_NAME},
        {"L017    ", -1, FIRST_BY_NAME},
        {"L099    ", 0, FIRST_BY_NAME}, /* not stored */
        {nullptr, 0, FIRST_BY_NAME},
    };
    for (const Row &row : rows) {
        if (!platform_reset(check))
            return;
        const std::vector<std::string> records = seed_locations(check);
        if (row.remembered)
            platform.setting_put(station_key("CurrentLocation:").c_str(), row.remembered);
        keys({KEY_ENTER});
        std::string out(40, '\0');
        uint8_t result = exports.lookup_locations(context(), row.start_mode, 0, &out[0]);
        char what[80];
        snprintf(what, sizeof what, "remembered %s, start mode %d",
                 row.remembered ? row.remembered : "nothing", (int)row.start_mode);
        check.expect(result == 1, "%s: result %d", what, result);
        same_bytes(check, what, out.data(), records[(size_t)row.chosen - 1]);
        expect_clean(check, what);
    }
}

void check_doctor_lookup() {
    Check check(
        "lookup_doctors: name order, composed row, the DoctorEntry bytes and the remembered code");
    if (!platform_reset(check))
        return;
    const std::string d1 = doctor("D1", 1, "Baker", "Carl", ""),
                      d2 = doctor("D2", 1, "Carter", "Eve", "Prof"),
                      d3 = doctor("D3", 3, "adams", "John", "Dr");
    for (const std::string *record : {&d1, &d2, &d3})
        check.expect(platform.vault_add_doctor(record->data()) == 0, "seeding a doctor failed");
    platform.setting_put("DocMaint:DisplayOrder", "1");
    keys({HEADLESS_SNAPSHOT, KEY_ENTER});
    std::string out(130 + 4, '\x5A');
    uint8_t result = exports.lookup_doctors(context(), 1, 0, &out[0]);
    check.expect(result == 1, "result %d, expected 1", result);
    same_bytes(check, "out", out.data(), doctor_entry(d3));
    check.expect(out.substr(130) == std::string(4, '\x5A'),
                 "bytes written beyond the 130 of a DoctorEntry");
    check.expect(setting(station_key("CurrentDoctor:")) == "D3      ", "remembered \"%s\"",
                 setting(station_key("CurrentDoctor:")).c_str());
    std::string seen = snapshot(0);
    check.expect(seen.find("< Select Doctor >") != std::string::npos, "the title was not shown");
    size_t first = seen.find("[D3      ] adams, Dr John");
    check.expect(first != std::string::npos && first < seen.find("[D1      ] Baker, Carl") &&
                     seen.find("[D1      ] Baker, Carl") < seen.find("[D2      ] Carter, Prof Eve"),
                 "rows are not D3, D1, D2 with their composed names");
    expect_clean(check, "lookup_doctors");
}

void check_area_lookup() {
    Check check("lookup_areas: Down, Enter return the whole 84-byte record and remember its name");
    if (!platform_reset(check))
        return;
    const std::string north = area("North", 1), east = area("East", 2), west = area("West", 3);
    for (const std::string *record : {&north, &east, &west})
        check.expect(platform.vault_add_area(record->data()) == 0, "seeding an area failed");
    keys({KEY_DOWN, KEY_ENTER});
    std::string out(84 + 4, '\x5A');
    uint8_t result = exports.lookup_areas(context(), 1, 0, &out[0]);
    check.expect(result == 1, "result %d, expected 1", result);
    same_bytes(check, "out", out.data(), north); /* East, North, West */
    check.expect(out.substr(84) == std::string(4, '\x5A'),
                 "bytes written beyond the 84 of an AreaRecord");
    check.expect(setting(station_key("CurrentArea:")) == text("North", 20), "remembered \"%s\"",
                 setting(station_key("CurrentArea:")).c_str());
    expect_clean(check, "lookup_areas");
}

void check_short_list_tab() {
    Check check("lookup_areas: in a short list Tab and Shift-Tab stay on the filled rows");
    struct Row {
        const char *what;
        std::vector<int32_t> script;
        const char *chosen;
    };
    const Row rows[] = {
        /* Three rows, East, North, West: Tab past the last wraps to the first, Shift-Tab on the
         * first goes to the last, never to the empty rows below them. */
        {"Tab three times", {KEY_TAB, KEY_TAB, KEY_TAB, KEY_ENTER}, "East"},
        {"Shift-Tab", {KEY_SHIFT_TAB, KEY_ENTER}, "West"},
    };
    for (const Row &row : rows) {
        if (!platform_reset(check))
            return;
        for (const char *name : {"North", "East", "West"})
            check.expect(platform.vault_add_area(area(name, 1).data()) == 0, "seeding %s failed",
                         name);
        keys(row.script);
        std::string out(84, '\0');
        uint8_t result = exports.lookup_areas(context(), 1, 0, &out[0]);
        check.expect(result == 1, "%s: result %d, expected 1", row.what, result);
        check.expect(out.substr(4, 20) == text(row.chosen, 20), "%s: chose \"%s\", expected %s",
                     row.what, out.substr(4, 20).c_str(), row.chosen);
        expect_clean(check, row.what);
    }
}

void check_escape() {
    Check check("lookups: Escape, also after scrolling, returns 0 and changes nothing");
    struct Row {
        const char *name;
        LookupFn *lookup;
        const char *prefix;
        std::vector<int32_t> script;
    };
    const Row rows[] = {
        {"lookup_locations", &exports.lookup_locations, "CurrentLocation:", {KEY_ESCAPE}},
        {"lookup_locations",
         &exports.lookup_locations,
         "CurrentLocation:",
         {KEY_PGDN, KEY_END, KEY_UP, KEY_ESCAPE}},
        {"lookup_doctors", &exports.lookup_doctors, "CurrentDoctor:", {KEY_DOWN, KEY_ESCAPE}},
        {"lookup_areas", &exports.lookup_areas, "CurrentArea:", {KEY_HOME, KEY_ESCAPE}},
    };
    for (const Row &row : rows) {
        if (!platform_reset(check))
            return;
        seed_locations(check);
        platform.vault_add_doctor(doctor("D1", 1, "Baker", "Carl", "").data());
        platform.vault_add_area(area("North", 1).data());
        platform.setting_put(station_key(row.prefix).c_str(), "before");
        keys(row.script);
        std::string out(400, '\x5A');
        uint8_t result = (*row.lookup)(context(), 1, 0, &out[0]);
        check.expect(result == 0, "%s: result %d, expected 0", row.name, result);
        check.expect(out == std::string(400, '\x5A'), "%s: the caller's buffer was written",
                     row.name);
        check.expect(setting(station_key(row.prefix)) == "before",
                     "%s: the remembered entry changed", row.name);
        expect_clean(check, row.name);
    }
}

/* Counts the keys of a run at which the context's active screen is not the running screen. */
struct ActiveScreenWatch {
    int keys = 0, mismatches = 0;
};

void HOST_CALL watch_active_screen(Screen *screen, int32_t, void *data) {
    ActiveScreenWatch *watch = static_cast<ActiveScreenWatch *>(data);
    ++watch->keys;
    if (get32(host.context + 40) != address(screen))
        ++watch->mismatches;
}

void check_new_location() {
    Check check(
        "CreateNewLocation: typed record stored, returned, remembered; the lookup opens on it");
    if (!platform_reset(check))
        return;
    seed_locations(check);
    platform.headless_push_text("  abc");
    keys({KEY_TAB});
    platform.headless_push_text("  Harbour Road");
    keys({KEY_F10});
    ActiveScreenWatch watch;
    const int script = (int)platform.headless_keys_left();
    platform.headless_set_key_hook(watch_active_screen, &watch);
    std::string out(40 + 4, '\x5A');
    uint8_t result = exports.CreateNewLocation(&out[0], context());
    platform.headless_set_key_hook(nullptr, nullptr);
    check.expect(
        watch.keys == script && watch.mismatches == 0,
        "the context's active screen (bytes 40-43) was not the form's screen for %d of %d keys",
        watch.mismatches, watch.keys);
    const std::string want = location("abc", 1, "Harbour Road");
    check.expect(result == 1, "result %d, expected 1", result);
    same_bytes(check, "out", out.data(), want);
    check.expect(out.substr(40) == std::string(4, '\x5A'),
                 "bytes written beyond the 40 of a LocationRecord");
    std::string stored(40, '?');
    check.expect(platform.location_read("abc     ", &stored[0]) == 0,
                 "the new location is not in the store");
    same_bytes(check, "stored", stored.data(), want);
    check.expect(setting(station_key("CurrentLocation:")) == "abc     ", "remembered \"%s\"",
                 setting(station_key("CurrentLocation:")).c_str());
    check.expect(platform.hostkit_report_count() == 0, "a failure was reported");
    expect_clean(check, "CreateNewLocation");

    keys({KEY_ENTER});
    std::string chosen(40, '\0');
    result = exports.lookup_locations(context(), 0, 0, &chosen[0]);
    check.expect(result == 1, "lookup after the form: result %d", result);
    same_bytes(check, "lookup after the form", chosen.data(), want);
    expect_clean(check, "lookup_locations");
}

void check_new_doctor() {
    Check check("CreateNewDoctor: thirteen fields land in their record bytes; fixed bytes set, "
                "322-331 kept");
    if (!platform_reset(check))
        return;
    /* Field texts in screen order, and where each lands. */
    struct Field {
        const char *typed;
        size_t offset, width;
        const char *stored;
    };
    const Field fields[] = {
        {" DR7", 0, 8, "DR7"},
        {"Okafor", 30, 30, "Okafor"},
        {"Ngozi", 60, 30, "Ngozi"},
        {"  Ada", 90, 30, "Ada"},
        {"Dr", 120, 10, "Dr"},
        {"MBBS", 130, 20, "MBBS"},
        {"Riverside", 10, 20, "Riverside"},
        {"1 Quay Street", 150, 60, "1 Quay Street"},
        {"Suite 4", 210, 60, "Suite 4"},
        {"Porthaven", 270, 40, "Porthaven"},
        {"X", 310, 2, "X"},
        {"12-34 ab", 312, 10, "1234ab"},
        {"0555 123", 353, 20, "0555 123"},
    };
    for (const Field &field : fields) {
        platform.headless_push_text(field.typed);
        keys({KEY_TAB});
    }
    keys({KEY_F10});
    std::string out(373 + 4, '\xA5');
    uint8_t result = exports.CreateNewDoctor(&out[0], context());
    std::string want(373, '\xA5');
    for (const Field &field : fields)
        place(want, field.offset, field.stored, field.width);
    want.replace(8, 2, flags(1));
    want[332] = 1;
    want.replace(333, 20, std::string(20, ' '));
    check.expect(result == 1, "result %d, expected 1", result);
    same_bytes(check, "out", out.data(), want);
    check.expect(out.substr(373) == std::string(4, '\xA5'),
                 "bytes written beyond the 373 of a DoctorRecord");
    std::string stored(373, '?');
    check.expect(platform.doctor_read("DR7     ", &stored[0]) == 0,
                 "the new doctor is not in the store");
    same_bytes(check, "stored", stored.data(), want);
    check.expect(setting(station_key("CurrentDoctor:")) == "DR7     ", "remembered \"%s\"",
                 setting(station_key("CurrentDoctor:")).c_str());
    expect_clean(check, "CreateNewDoctor");
}

/* Blank and existing codes: the host's message on the prompt line, with the error tone. */
void check_form_messages() {
    Check check(
        "forms: blank and existing codes show host messages 8 and 9, with the tone when it is on");
    struct Row {
        const char *name;
        CreateFn *create;
        const char *code;
        int32_t message; /* host message number */
        bool sound;      /* DisplaySettings byte 7 */
    };
    const Row rows[] = {
        {"CreateNewLocation", &exports.CreateNewLocation, "", 8, true},
        {"CreateNewLocation", &exports.CreateNewLocation, "   ", 8, false},
        {"CreateNewLocation", &exports.CreateNewLocation, "L001", 9, true},
        {"CreateNewLocation", &exports.CreateNewLocation, "L018", 9,
         true}, /* inactive, still exists */
        {"CreateNewDoctor", &exports.CreateNewDoctor, "", 8, true},
        {"CreateNewDoctor", &exports.CreateNewDoctor, "D1", 9, false},
    };
    for (const Row &row : rows) {
        if (!platform_reset(check))
            return;
        host.settings[7] = row.sound ? 1 : 0;
        seed_locations(check);
        platform.vault_add_doctor(doctor("D1", 1, "Baker", "Carl", "").data());
        platform.headless_push_text(row.code);
        keys({KEY_F10, HEADLESS_SNAPSHOT, KEY_ESCAPE});
        std::string out(373, '\0');
        uint8_t result = (*row.create)(&out[0], context());
        char what[80], shown[40];
        snprintf(what, sizeof what, "%s with code \"%s\"", row.name, row.code);
        snprintf(shown, sizeof shown, "Host message %d", (int)row.message);
        check.expect(result == 0, "%s: result %d", what, result);
        check.expect(messages_asked.size() == 1 && messages_asked[0] == row.message - 1,
                     "%s: the host was not asked for message index %d alone", what,
                     (int)row.message - 1);
        check.expect(snapshot(0).find(shown) != std::string::npos, "%s: \"%s\" not shown", what,
                     shown);
        if (row.sound)
            check.expect(platform.headless_tone_count() == 1 &&
                             platform.headless_last_tone() == ERROR_TONE,
                         "%s: %d tones, last %d; expected one of %d", what,
                         (int)platform.headless_tone_count(), (int)platform.headless_last_tone(),
                         ERROR_TONE);
        else
            check.expect(platform.headless_tone_count() == 0, "%s: a tone with the error sound off",
                         what);
        check.expect(platform.hostkit_report_count() == 0, "%s: a failure was reported", what);
        expect_clean(check, what);
    }
}

/* The 148 report bytes as the library must build them. */
std::string report_bytes(uint32_t code, const std::string &report_text) {
    std::string want = std::string("\x05\x00", 2) + "XY      " + std::string(2, '\0');
    want.append((const char *)&code, 4);
    return want + "    " + text(report_text, 128);
}

void check_store_refusal() {
    Check check(
        "forms: a refused store write posts one report and shows message 6; F10 again stores");
    if (!platform_reset(check))
        return;
    platform.vault_fail_next_write(5);
    platform.headless_push_text("NEW1");
    keys({KEY_TAB});
    platform.headless_push_text("Quay");
    keys({KEY_F10, HEADLESS_SNAPSHOT, KEY_F10});
    std::string out(40, '\0');
    uint8_t result = exports.CreateNewLocation(&out[0], context());
    check.expect(result == 1, "result %d, expected 1 after the second F10", result);
    check.expect(platform.hostkit_report_count() == 1, "%d reports posted, expected 1",
                 (int)platform.hostkit_report_count());
    const unsigned char *report = platform.hostkit_last_report_bytes();
    if (check.expect(report != nullptr, "no report bytes"))
        same_bytes(check, "report", report, report_bytes(0x80011175u, "Cannot create location"));
    check.expect(messages_asked.size() == 1 && messages_asked[0] == 5,
                 "message 6 (index 5) was not asked for");
    check.expect(snapshot(0).find("Host message 6") != std::string::npos, "message 6 not shown");
    std::string stored(40, '?');
    check.expect(platform.location_read("NEW1    ", &stored[0]) == 0,
                 "the second F10 did not store");
    expect_clean(check, "CreateNewLocation");
}

/* The posted message block, byte for byte, and the report that it points to. */
void expect_posted(Check &check, uint32_t code, const std::string &report_text) {
    check.expect(platform.hostkit_report_count() == 1, "%d reports posted, expected 1",
                 (int)platform.hostkit_report_count());
    const unsigned char *block = platform.hostkit_last_message();
    if (!check.expect(block != nullptr && platform.hostkit_last_message_size() == 452,
                      "no 452-byte message block was posted"))
        return;
    std::string want(452, '\0');
    memcpy(&want[4], SENDER, 8);
    want.replace(16, 4, std::string((const char *)block + 16, 4)); /* the report's address */
    want[20] = (char)148;
    want[44] = (char)0xFF;
    want[45] = (char)0xFF;
    same_bytes(check, "HostMessage", block, want);
    const unsigned char *report = (const unsigned char *)(uintptr_t)get32(block + 16);
    const std::string want_report = report_bytes(code, report_text);
    if (check.expect(report != nullptr, "the report pointer at bytes 16-19 is null"))
        same_bytes(check, "ErrorReport at bytes 16-19", report, want_report);
    same_bytes(check, "ErrorReport as posted", platform.hostkit_last_report_bytes(), want_report);
}

void check_missing_file() {
    Check check("forms: a missing screen file posts ErrorReport 0x80007530 in a HostMessage, byte "
                "for byte");
    struct Row {
        const char *name;
        CreateFn *create;
        int32_t language;
        int16_t fallback;
        const char *path;
    };
    const Row rows[] = {
        {"CreateNewLocation", &exports.CreateNewLocation, 1, 2, "nowhere\\USER\\NEWLOC.L02"},
        {"CreateNewDoctor", &exports.CreateNewDoctor, 3, -1, "nowhere\\USER\\NEWDOC.L-01"},
    };
    for (const Row &row : rows) {
        if (!platform_reset(check))
            return;
        host_reset(row.language, row.fallback);
        platform.hostkit_set_language_root("nowhere\\");
        std::string out(373, '\x5A');
        uint8_t result = (*row.create)(&out[0], context());
        check.expect(result == 0, "%s: result %d", row.name, result);
        check.expect(out == std::string(373, '\x5A'), "%s: the caller's buffer was written",
                     row.name);
        expect_posted(check, 0x80007530u, row.path);
        expect_clean(check, row.name);
    }
}

/* The shipped location screen file under another screen name, in a temporary folder. */
void check_missing_screen() {
    Check check(
        "forms: a screen missing from its file posts ErrorReport 0x80007531 with the file's path");
    if (!platform_reset(check))
        return;
    std::string shipped;
    if (FILE *in = fopen("screens\\USER\\NEWLOC.L01", "rb")) {
        char chunk[4096];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, in)) > 0)
            shipped.append(chunk, got);
        fclose(in);
    }
    size_t name = shipped.find("screen newloc_screen");
    if (!check.expect(name != std::string::npos, "screens\\USER\\NEWLOC.L01 has no newloc_screen"))
        return;
    shipped.replace(name, strlen("screen newloc_screen"), "screen other_screen");

    char temp[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temp, temp);
    std::string dir = std::string(temp, length) + "lookups_test_host\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "USER").c_str(), nullptr);
    std::string path = dir + "USER\\NEWLOC.L01";
    if (!check.expect(path.size() < 100, "temporary path too long for the form: %s", path.c_str()))
        return;
    FILE *out_file = fopen(path.c_str(), "wb");
    if (!check.expect(out_file != nullptr, "cannot write %s", path.c_str()))
        return;
    fwrite(shipped.data(), 1, shipped.size(), out_file);
    fclose(out_file);

    platform.hostkit_set_language_root(dir.c_str());
    std::string out(40, '\0');
    uint8_t result = exports.CreateNewLocation(&out[0], context());
    check.expect(result == 0, "result %d", result);
    expect_posted(check, 0x80007531u, path);
    expect_clean(check, "CreateNewLocation");
    DeleteFileA(path.c_str());
    RemoveDirectoryA((dir + "USER").c_str());
    RemoveDirectoryA(dir.c_str());
}

void check_languages() {
    Check check("forms: the user's language file, else the fallback language's, with no report");
    struct Row {
        int32_t language;
        int16_t fallback;
        const char *title;
    };
    const Row rows[] = {
        {1, 2, " New location "},
        {2, 1, " Neuer Standort "},
        {7, 1, " New location "},
        {7, 2, " Neuer Standort "},
    };
    for (const Row &row : rows) {
        if (!platform_reset(check))
            return;
        host_reset(row.language, row.fallback);
        keys({HEADLESS_SNAPSHOT, KEY_ESCAPE});
        std::string out(40, '\0');
        uint8_t result = exports.CreateNewLocation(&out[0], context());
        check.expect(result == 0, "language %d: result %d after Escape", (int)row.language, result);
        check.expect(snapshot(0).find(row.title) != std::string::npos,
                     "language %d, fallback %d: \"%s\" not shown", (int)row.language,
                     (int)row.fallback, row.title);
        check.expect(platform.hostkit_report_count() == 0, "language %d: a failure was reported",
                     (int)row.language);
        expect_clean(check, "CreateNewLocation");
    }
}

/* The colours that the library hands the screen library come from DisplaySettings bytes 28-31
 * (colour_a 0x1F, colour_border 0x1E, colour_c 0x30, colour_d 0x4F), read through the context's
 * settings pointer at byte 8. */
void check_colours() {
    Check check(
        "context: colours are read from DisplaySettings bytes 28-31 through the pointer at byte 8");
    struct Row {
        const char *name;
        bool form;
        const char *colours; /* the call log's line, after the screen's handle */
    };
    const Row rows[] = {
        {"lookup_areas", false, ", 0x1F, 0x1F, 0x4F)"},
        {"CreateNewLocation", true, ", 0x30, 0x1F, 0x4F)"},
    };
    for (const Row &row : rows) {
        if (!platform_reset(check))
            return;
        platform.vault_add_area(area("North", 1).data());
        platform.headless_record_calls(1);
        keys({KEY_ESCAPE});
        std::string out(84, '\0');
        if (row.form)
            exports.CreateNewLocation(&out[0], context());
        else
            exports.lookup_areas(context(), 1, 0, &out[0]);
        std::string log = platform.headless_call_log();
        check.expect(log.find(std::string("screen_set_colours(S1") + row.colours) !=
                         std::string::npos,
                     "%s: no screen_set_colours(S1%s", row.name, row.colours);
        check.expect(log.find("screen_set_border_colour(S1, 0x1E)") != std::string::npos,
                     "%s: no screen_set_border_colour(S1, 0x1E)", row.name);
        expect_clean(check, row.name);
    }
}

/* The store's own file: what was stored is there after closing and opening again; a file that is
 * not a store file is refused and left as it was. */
void check_store_file() {
    Check check("store: a file-backed store keeps records and settings across close and open");
    char temp[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temp, temp);
    const std::string dir(temp, length), records = dir + "lookups_test_vault.txt",
                                         settings = dir + "lookups_test_shelf.txt";
    DeleteFileA(records.c_str());
    DeleteFileA(settings.c_str());
    const std::string kept = doctor("F1", 1, "File", "Kept", "Dr");
    check.expect(platform.vault_open(records.c_str()) == 0, "vault_open of a new file: %s",
                 platform.vault_last_error());
    check.expect(platform.shelf_open(settings.c_str()) == 0, "shelf_open of a new file failed");
    check.expect(platform.doctor_write("        ", kept.data()) == 0, "doctor_write failed");
    check.expect(platform.vault_add_area(area("Filed", 4).data()) == 0, "vault_add_area failed");
    check.expect(platform.setting_put("Key with blanks ", "value  ") == 0, "setting_put failed");
    platform.vault_close();
    platform.shelf_close();

    check.expect(platform.vault_open(records.c_str()) == 0, "vault_open again: %s",
                 platform.vault_last_error());
    check.expect(platform.shelf_open(settings.c_str()) == 0, "shelf_open again failed");
    std::string read_back(373, '?');
    check.expect(platform.doctor_read("F1      ", &read_back[0]) == 0, "the doctor is gone");
    same_bytes(check, "doctor after reopening", read_back.data(), kept);
    std::string page(84 * 2, '?');
    platform.area_list(0, nullptr, &page[0], 2);
    same_bytes(check, "areas after reopening", page.data(),
               area("Filed", 4) + std::string(84, ' '));
    check.expect(setting("Key with blanks ") == "value  ", "the setting is \"%s\"",
                 setting("Key with blanks ").c_str());

    const char foreign[] = "not a store file\n";
    if (FILE *file = fopen(records.c_str(), "wb")) {
        fputs(foreign, file);
        fclose(file);
    }
    check.expect(platform.vault_open(records.c_str()) != 0, "a foreign file was opened as a store");
    check.expect(platform.doctor_read("F1      ", &read_back[0]) != 0,
                 "the store is open after a refused file");
    std::string left;
    if (FILE *file = fopen(records.c_str(), "rb")) {
        char chunk[64];
        size_t got = fread(chunk, 1, sizeof chunk, file);
        left.assign(chunk, got);
        fclose(file);
    }
    check.expect(left == foreign, "the refused file was changed");

    /* A file that cannot be written: the change is refused and not kept. */
    const std::string unwritable = dir + "lookups_no_such_folder\\vault.txt";
    check.expect(platform.vault_open(unwritable.c_str()) == 0,
                 "vault_open of a file not yet written failed");
    check.expect(platform.vault_add_area(area("Lost", 5).data()) == STORE_DATABASE,
                 "a change that could not be saved was not refused");
    check.expect(platform.area_list(0, nullptr, &page[0], 2) == 0 &&
                     page == std::string(84 * 2, ' '),
                 "a change that could not be saved was kept");
    platform.vault_close();
    platform.shelf_close();
    DeleteFileA(records.c_str());
    DeleteFileA(settings.c_str());
}

/* Loads the DLLs and binds everything; false (with one FAIL line) when something is missing. */
bool bind_all(HMODULE &library) {
    Check check("binding: lookups.dll and the stand-ins' functions found");
    library = LoadLibraryA("lookups.dll");
    if (!check.expect(library != nullptr, "LoadLibrary(lookups.dll) failed with error %lu",
                      (unsigned long)GetLastError()))
        return false;
    bind(library, "lookups", MAKEINTRESOURCEA(1), "@1", exports.lookup_doctors);
    bind(library, "lookups", MAKEINTRESOURCEA(2), "@2", exports.CreateNewDoctor);
    bind(library, "lookups", MAKEINTRESOURCEA(3), "@3", exports.lookup_locations);
    bind(library, "lookups", MAKEINTRESOURCEA(4), "@4", exports.CreateNewLocation);
    bind(library, "lookups", MAKEINTRESOURCEA(5), "@5", exports.lookup_areas);

    HMODULE cscape = GetModuleHandleA("cscape.dll"), hostkit = GetModuleHandleA("Hostkit.dll"),
            dirvault = GetModuleHandleA("Dirvault.dll"),
            keyshelf = GetModuleHandleA("Keyshelf.dll");
    BIND_NAME(cscape, "cscape", headless_reset);
    BIND_NAME(cscape, "cscape", headless_push_keys);
    BIND_NAME(cscape, "cscape", headless_push_text);
    BIND_NAME(cscape, "cscape", headless_keys_left);
    BIND_NAME(cscape, "cscape", headless_snapshot);
    BIND_NAME(cscape, "cscape", headless_open_screens);
    BIND_NAME(cscape, "cscape", headless_open_files);
    BIND_NAME(cscape, "cscape", headless_tone_count);
    BIND_NAME(cscape, "cscape", headless_last_tone);
    BIND_NAME(cscape, "cscape", headless_record_calls);
    BIND_NAME(cscape, "cscape", headless_call_log);
    BIND_NAME(cscape, "cscape", headless_clear_call_log);
    BIND_NAME(cscape, "cscape", headless_set_key_hook);
    BIND_NAME(hostkit, "Hostkit", hostkit_reset);
    BIND_NAME(hostkit, "Hostkit", hostkit_set_station_number);
    BIND_NAME(hostkit, "Hostkit", hostkit_set_language_root);
    BIND_NAME(hostkit, "Hostkit", hostkit_set_sender_id);
    BIND_NAME(hostkit, "Hostkit", hostkit_report_count);
    BIND_NAME(hostkit, "Hostkit", hostkit_last_message);
    BIND_NAME(hostkit, "Hostkit", hostkit_last_message_size);
    BIND_NAME(hostkit, "Hostkit", hostkit_last_report_bytes);
    BIND_NAME(dirvault, "Dirvault", vault_open);
    BIND_NAME(dirvault, "Dirvault", vault_close);
    BIND_NAME(dirvault, "Dirvault", vault_last_error);
    BIND_NAME(dirvault, "Dirvault", vault_add_area);
    BIND_NAME(dirvault, "Dirvault", vault_add_doctor);
    BIND_NAME(dirvault, "Dirvault", vault_add_location);
    BIND_NAME(dirvault, "Dirvault", vault_fail_next_write);
    BIND_NAME(dirvault, "Dirvault", vault_list_calls);
    BIND_NAME(keyshelf, "Keyshelf", shelf_open);
    BIND_NAME(keyshelf, "Keyshelf", shelf_close);
    BIND_ORDINAL(dirvault, "Dirvault", location_list, 9);
    BIND_ORDINAL(dirvault, "Dirvault", doctor_list, 5);
    BIND_ORDINAL(dirvault, "Dirvault", area_list, 14);
    BIND_ORDINAL(dirvault, "Dirvault", location_read, 6);
    BIND_ORDINAL(dirvault, "Dirvault", doctor_read, 1);
    BIND_ORDINAL(dirvault, "Dirvault", location_write, 7);
    BIND_ORDINAL(dirvault, "Dirvault", doctor_write, 3);
    BIND_ORDINAL(keyshelf, "Keyshelf", setting_get, 2);
    BIND_ORDINAL(keyshelf, "Keyshelf", setting_put, 3);
    return check.expect(binding_errors.empty(), "not found:%s", binding_errors.c_str());
}

/* The folder of this exe, where the DLLs and screens\ are. */
bool enter_exe_folder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path)
        return false;
    char *slash = strrchr(path, '\\');
    if (slash)
        *slash = '\0';
    return SetCurrentDirectoryA(path) != 0;
}

} // namespace

int main() {
    SetUnhandledExceptionFilter(crashed);
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    if (!enter_exe_folder()) {
        printf("FAIL start-up: cannot enter the folder of test_host.exe\n0 passed, 1 failed\n");
        return 1;
    }
    HMODULE library = nullptr;
    if (bind_all(library)) {
        check_exports(library);
        check_store();
        check_store_file();
        check_colours();
        check_location_lookup();
        check_location_remembered();
        check_doctor_lookup();
        check_area_lookup();
        check_short_list_tab();
        check_escape();
        check_new_location();
        check_new_doctor();
        check_form_messages();
        check_store_refusal();
        check_missing_file();
        check_missing_screen();
        check_languages();
    }
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
