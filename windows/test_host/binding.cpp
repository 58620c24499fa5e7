/* Binding, as the real host binds: lookups.dll loaded with LoadLibrary and each export found
 * with GetProcAddress by ORDINAL (1 lookup_doctors, 2 CreateNewDoctor, 3 lookup_locations,
 * 4 CreateNewLocation, 5 lookup_areas). The stand-ins' control functions (headless_*, hostkit_*,
 * vault_*, shelf_*) are found by name; the store's own operations, which the checks use to seed
 * and inspect, by the ordinals of host/Dirvault.def and host/Keyshelf.def. Nothing is linked at
 * build time. And the check that the five exports by ordinal are the five names, and no sixth. */
#include "windows/test_host/test_host.h"

namespace test_host {

Exports exports;
Platform platform;

namespace {

std::string binding_errors;

template <typename T>
void bind(HMODULE module, const char *dll, LPCSTR what, const char *label, T &out)
{
    FARPROC proc = module ? GetProcAddress(module, what) : nullptr;
    /* void (*)(void) is the one function type that converts to every other without a warning. */
    out = reinterpret_cast<T>(reinterpret_cast<void (*)(void)>(proc));
    if (!proc)
        binding_errors += std::string(" ") + dll + ":" + label;
}

#define BIND_NAME(module, dll, name) bind(module, dll, #name, #name, platform.name)
#define BIND_ORDINAL(module, dll, name, ordinal)                                                   \
    bind(module, dll, MAKEINTRESOURCEA(ordinal), #name "@" #ordinal, platform.name)

} // namespace

/* Loads the DLLs and binds everything; false (with one FAIL line) when something is missing. */
bool bind_all(HMODULE &library)
{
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
    BIND_NAME(cscape, "cscape", headless_mouse);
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

void check_exports(HMODULE library)
{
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

} // namespace test_host
