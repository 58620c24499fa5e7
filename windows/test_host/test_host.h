/* What the checks of the wine test host share: the exports and the stand-ins' functions as they
 * were bound (binding.cpp), one check's output line, byte comparisons, records in the host's byte
 * layouts, the host's context and the reset of everything before a check (harness.cpp). */
#ifndef WINDOWS_TEST_HOST_TEST_HOST_H
#define WINDOWS_TEST_HOST_TEST_HOST_H

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "host/host_context.h"
#include "host/host_library.h"
#include "lookups.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "windows/store/memory_store.h"

namespace test_host {

/* ---- Binding (binding.cpp) ----------------------------------------------------------------- */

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
    API(headless_mouse);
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

extern Exports exports;
extern Platform platform;

/* Loads the DLLs and binds everything; false (with one FAIL line) when something is missing. */
bool bind_all(HMODULE &library);

/* ---- Reporting (harness.cpp) --------------------------------------------------------------- */

extern int passed, failed;
extern const char *running; /* the check under way, for a crash report */

/* One check: collects the first difference and prints one line when it ends. */
class Check {
public:
    explicit Check(const char *name);
    ~Check();
    /* Notes a failure unless ok; the first one is what the output line shows. */
    bool expect(bool ok, const char *format, ...);

private:
    const char *name_;
    std::string detail_;
};

/* Printable form of bytes for a failure line: text as is, other bytes as \xNN. */
std::string show(const std::string &bytes);

/* Compares bytes and names the first offset that differs, with the bytes around it. */
bool same_bytes(Check &check, const char *what, const void *got, const std::string &want);

/* With TEST_HOST_SHOW set in the environment, every snapshot that a check reads and the screen
 * library's call log of every export call are printed, to see what the check saw. */
bool showing();

/* ---- Records in the host's byte layouts (harness.cpp) -------------------------------------- */

/* value cut or blank-padded to width. */
std::string text(const std::string &value, size_t width);
void place(std::string &record, size_t offset, const std::string &value, size_t width);
std::string flags(uint16_t value);

/* LocationRecord: code 0-7, flags 8-9, name 10-39. */
std::string location(const std::string &code, uint16_t flag_word, const std::string &name);

/* DoctorRecord (373 bytes) with its code, flags and five name parts; details 6-12 patterned so
 * that a lost byte shows. */
std::string doctor(const std::string &code, uint16_t flag_word, const std::string &part_1,
                   const std::string &part_2, const std::string &part_4);

/* The DoctorEntry that a list page carries for a record: bytes 0-9 and 30-149. */
std::string doctor_entry(const std::string &record);

/* AreaRecord: bytes 0-3 and 24-83 not interpreted by the library (binary here), name 4-23. */
std::string area(const std::string &name, unsigned char seed);

/* ---- The host's context (harness.cpp) ------------------------------------------------------ */

enum { STATION = 0x1A2B, ERROR_TONE = -200 };
inline constexpr char SENDER[] = "SENDER01";

struct Host {
    unsigned char context[56];        /* HostContext */
    unsigned char settings[100];      /* DisplaySettings */
    unsigned char report_source[26];  /* id at bytes 18-25 */
    unsigned char user[52];           /* language at byte 48 */
    unsigned char active_screen_mark; /* what active_screen points to before a form runs */
};

extern Host host;
extern std::vector<int32_t> messages_asked; /* indices passed to the message-text function */

void put32(unsigned char *at, uint32_t value);
uint32_t get32(const unsigned char *at);
HostContext *context();
uint32_t address(const void *p);

/* A fresh context: user language `language`, fallback `fallback`, error tone on. */
void host_reset(int32_t language = 1, int16_t fallback = 1);

/* Everything back to a known state: empty store and settings, default host services, headless
 * screen with no keys. Screen files are found under screens\ beside the exe. */
bool platform_reset(Check &check);

void keys(const std::vector<int32_t> &script);
std::string station_key(const char *prefix);

/* The value of a setting, or "<none>". */
std::string setting(const std::string &key);

/* Snapshot `index` of the last run. */
std::string snapshot(int index);

/* What must hold after every export call: keys used up, nothing left open, the host's active
 * screen back where it was. */
void expect_clean(Check &check, const char *call);

/* 25 locations L001..L025, L018 inactive; the names run against the codes. */
std::vector<std::string> seed_locations(Check &check);

/* ---- The checks, in the order main runs them ----------------------------------------------- */

/* binding.cpp */
void check_exports(HMODULE library);
/* store.cpp */
void check_store();
void check_store_file();
/* context.cpp */
void check_colours();
/* lookups.cpp */
void check_location_lookup();
void check_location_remembered();
void check_doctor_lookup();
void check_area_lookup();
void check_short_list_tab();
void check_escape();
void check_mouse();
/* forms.cpp */
void check_new_location();
void check_new_doctor();
void check_form_messages();
void check_store_refusal();
void check_missing_file();
void check_missing_screen();
void check_languages();

} // namespace test_host

#endif
