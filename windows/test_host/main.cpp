/* The wine test host: loads lookups.dll the way the real 32-bit host does and drives its five
 * exports through the stand-in platform DLLs, checking the results byte for byte.
 *
 * Binding (binding.cpp). lookups.dll is loaded with LoadLibrary and each export is found with
 * GetProcAddress by ORDINAL; the stand-ins' control functions by name, the store's own operations,
 * which the test uses to seed and inspect, by the ordinals of host/Dirvault.def and
 * host/Keyshelf.def. Nothing is linked at build time.
 *
 * The host context is built byte by byte in the host's 32-bit layout (settings at 8, report
 * source at 16, user at 24, active screen at 40, message-text function at 52; harness.cpp), so
 * the library's reading of it is checked too. Keys come from headless key scripts; a
 * HEADLESS_SNAPSHOT key records what a person would have seen at that moment.
 *
 * Behaviours covered, one output line each ("PASS name" or "FAIL name: the first difference"),
 * then "<n> passed, <m> failed"; the exit status is non-zero on any failure, and a crash prints
 * the check that was running:
 *   - the five exports by ordinal are the five names, and there is no sixth (binding.cpp);
 *   - the store stand-in's pages, orders, refusals and byte-exact records, through its ordinals,
 *     and its file: kept across close and open, a foreign file refused and left alone, a change
 *     that cannot be saved refused (store.cpp);
 *   - the colours come from DisplaySettings bytes 28-31 through the context's pointer at byte 8
 *     (context.cpp);
 *   - each lookup returns the chosen record byte for byte and remembers it for this workstation,
 *     asking the store for ten entries at a time; start mode 0 opens on the remembered entry;
 *   - in a list shorter than its window, Tab and Shift-Tab stay on the filled rows, so Enter
 *     chooses the row under the cursor;
 *   - Escape returns 0 and leaves the caller's buffer and the settings alone (lookups.cpp);
 *   - each form stores, returns and remembers the typed record, every field in its bytes, with
 *     the form's screen as the context's active screen while it runs;
 *   - blank and existing codes show host messages 8 and 9, with the error tone when byte 7 asks;
 *   - a refused store write posts one report and shows message 6, and saving can be retried;
 *   - a missing screen file or screen posts an ErrorReport inside a HostMessage, checked byte
 *     for byte; the fallback language is used when the user's file is missing (forms.cpp);
 *   - no screen or screen file is left open and the host's active screen is restored (after
 *     every export call: expect_clean in harness.cpp).
 * With TEST_HOST_SHOW set in the environment it also prints the snapshots it reads and the
 * screen library's call log of each export call.
 *
 * The 32-bit layouts of the records that cross the boundary are checked when layouts.cpp is
 * compiled. */
#include "windows/test_host/test_host.h"

#include <stdio.h>
#include <string.h>

using namespace test_host;

namespace {

LONG WINAPI crashed(EXCEPTION_POINTERS *info)
{
    printf("FAIL %s: crashed with exception 0x%08lX\n", running,
           (unsigned long)info->ExceptionRecord->ExceptionCode);
    printf("%d passed, %d failed\n", passed, failed + 1);
    fflush(stdout);
    ExitProcess(3);
}

/* The folder of this exe, where the DLLs and screens\ are. */
bool enter_exe_folder()
{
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

int main()
{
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
        check_mouse();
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
