/* The two forms: each stores, returns and remembers the typed record, every field in its bytes,
 * with the form's screen as the context's active screen while it runs; blank and existing codes
 * show host messages 8 and 9, with the error tone when byte 7 asks; a refused store write posts
 * one report and shows message 6, and saving can be retried; a missing screen file or screen
 * posts an ErrorReport inside a HostMessage, checked byte for byte; the fallback language is used
 * when the user's file is missing. */
#include "windows/test_host/test_host.h"

#include <stdio.h>
#include <string.h>

#include "host/keys.h"

namespace test_host {

namespace {

/* Counts the keys of a run at which the context's active screen is not the running screen. */
struct ActiveScreenWatch {
    // keys counts each call of the hook, so the check can also tell that the hook ran; without it,
    // a hook that was never called would leave mismatches at 0 and look like success.
    int keys = 0, mismatches = 0;
};

// Installed as the headless screen's key hook, with the ActiveScreenWatch passed through data. It
// only counts, and the caller judges the totals after the run, so one wrong key does not stop the
// script.
void HOST_CALL watch_active_screen(Screen *screen, int32_t, void *data)
{
    ActiveScreenWatch *watch = static_cast<ActiveScreenWatch *>(data);
    ++watch->keys;
    if (get32(host.context + 40) != address(screen))
        ++watch->mismatches;
}

} // namespace

// Runs the form once from a typed script, then compares the same 40 expected bytes with three
// results: the caller's buffer, the store's record and the record that a lookup returns
// afterwards.
void check_new_location()
{
    Check check(
        "CreateNewLocation: typed record stored, returned, remembered; the lookup opens on it");
    if (!platform_reset(check))
        return;
    seed_locations(check);
    // The leading blanks here and before the name are part of the test: the expected record starts
    // with "abc" at byte 0 and "Harbour Road" at byte 10, with case kept.
    platform.headless_push_text("  abc");
    keys({KEY_TAB});
    platform.headless_push_text("  Harbour Road");
    keys({KEY_F10});
    ActiveScreenWatch watch;
    // Taken after the whole script is queued and before the run uses it up. The hook must be
    // called exactly this many times, so a key handled without the hook also fails the check.
    const int script = (int)platform.headless_keys_left();
    platform.headless_set_key_hook(watch_active_screen, &watch);
    // Four guard bytes follow the 40 of the record. They are filled with 0x5A, which is neither a
    // blank nor zero, so padding written too far changes them.
    std::string out(40 + 4, '\x5A');
    uint8_t result = exports.CreateNewLocation(&out[0], context());
    // The hook holds the address of a local variable, and the lookup further down runs keys of its
    // own, so the hook comes off as soon as the form has returned.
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
    // The remembered code keeps its full width of eight characters: "abc" is expected with five
    // blanks after it, the same form that location_read is given above.
    check.expect(setting(station_key("CurrentLocation:")) == "abc     ", "remembered \"%s\"",
                 setting(station_key("CurrentLocation:")).c_str());
    check.expect(platform.hostkit_report_count() == 0, "a failure was reported");
    expect_clean(check, "CreateNewLocation");

    // Enter alone takes the row on which the lookup opens. Start mode 0 asks for the remembered
    // entry, which the form has just set.
    keys({KEY_ENTER});
    std::string chosen(40, '\0');
    result = exports.lookup_locations(context(), 0, 0, &chosen[0]);
    check.expect(result == 1, "lookup after the form: result %d", result);
    same_bytes(check, "lookup after the form", chosen.data(), want);
    expect_clean(check, "lookup_locations");
}

// One table drives both sides: the loop types each text in screen order, and the same rows then
// place the expected bytes. A new field on the screen needs a row at its position in the Tab
// order, or all later texts land one field off.
void check_new_doctor()
{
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
    // Screen order is not record order: the names at 30, 60 and 90 come before the field at 10.
    // Leading blanks go (" DR7" becomes "DR7"), and "12-34 ab" loses its hyphen and blank to
    // become "1234ab", while "0555 123" keeps its blank. The widths are those of the record, to
    // which place() pads.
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
    // Starts with the same fill as out, so a byte that nothing below sets is expected to come back
    // as the caller left it. The fields, the flags, byte 332 and the blanks at 333-352 cover
    // everything else, which leaves just 322-331 as 0xA5.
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
    // The stored record is held to the same string, so bytes 322-331 in the store must also be the
    // caller's 0xA5 and not the '?' with which this buffer was filled.
    same_bytes(check, "stored", stored.data(), want);
    check.expect(setting(station_key("CurrentDoctor:")) == "DR7     ", "remembered \"%s\"",
                 setting(station_key("CurrentDoctor:")).c_str());
    expect_clean(check, "CreateNewDoctor");
}

/* Blank and existing codes: the host's message on the prompt line, with the error tone. */
void check_form_messages()
{
    Check check(
        "forms: blank and existing codes show host messages 8 and 9, with the tone when it is on");
    struct Row {
        const char *name;
        // Points at the member of exports, not at the function itself; the loop reads the function
        // through it at the call.
        CreateFn *create;
        const char *code;
        int32_t message; /* host message number */
        bool sound;      /* DisplaySettings byte 7 */
    };
    // An empty code and one of blanks only must give the same message, 8. L001 and L018 come from
    // seed_locations and D1 is added in the loop, so those codes already exist when the form is
    // asked to save them.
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
        // Must come after platform_reset, which rebuilds the settings through host_reset and turns
        // the error sound on again.
        host.settings[7] = row.sound ? 1 : 0;
        seed_locations(check);
        platform.vault_add_doctor(doctor("D1", 1, "Baker", "Carl", "").data());
        platform.headless_push_text(row.code);
        // F10 is refused, the snapshot catches the message while it is up, and Escape leaves the
        // form with result 0. If F10 closed the form, the later keys would stay unused and
        // expect_clean would fail.
        keys({KEY_F10, HEADLESS_SNAPSHOT, KEY_ESCAPE});
        // One buffer serves both forms, so it has the size of the larger record, the doctor's 373
        // bytes.
        std::string out(373, '\0');
        uint8_t result = (*row.create)(&out[0], context());
        char what[80], shown[40];
        snprintf(what, sizeof what, "%s with code \"%s\"", row.name, row.code);
        snprintf(shown, sizeof shown, "Host message %d", (int)row.message);
        check.expect(result == 0, "%s: result %d", what, result);
        // The host counts messages from index 0 while their text counts from 1: message 8 is asked
        // for as index 7, and message_text then writes "Host message 8". The size test also
        // rejects a second request.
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
std::string report_bytes(uint32_t code, const std::string &report_text)
{
    // The length 2 is needed because the text holds a zero byte, at which a plain C string would
    // end. The layout is two bytes of kind, eight of source id, two zeros, four of code, four
    // blanks and 128 of text: 2 + 8 + 2 + 4 + 4 + 128 = 148. The source id stands in the context
    // as "  XY    " and is expected here moved to the left.
    std::string want = std::string("\x05\x00", 2) + "XY      " + std::string(2, '\0');
    want.append((const char *)&code, 4);
    return want + "    " + text(report_text, 128);
}

// The script presses F10 twice without retyping anything, so the second save succeeds only if the
// form stayed open and kept its texts after the refusal.
void check_store_refusal()
{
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
    // Counted after both saves: the refused one posts the report and the successful one must add
    // none.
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
void expect_posted(Check &check, uint32_t code, const std::string &report_text)
{
    check.expect(platform.hostkit_report_count() == 1, "%d reports posted, expected 1",
                 (int)platform.hostkit_report_count());
    const unsigned char *block = platform.hostkit_last_message();
    if (!check.expect(block != nullptr && platform.hostkit_last_message_size() == 452,
                      "no 452-byte message block was posted"))
        return;
    // Zero is the expected value of each byte not set below, so stray contents in the unused parts
    // of the block also fail.
    std::string want(452, '\0');
    memcpy(&want[4], SENDER, 8);
    // The address cannot be known beforehand, so it is copied from the block itself and this
    // comparison cannot fail on it. The pointer is tested further down by following it to the
    // report.
    want.replace(16, 4, std::string((const char *)block + 16, 4)); /* the report's address */
    // The length is a 16-bit value at bytes 20-21, low byte first; 148 fits in the low byte and
    // byte 21 stays zero.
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

void check_missing_file()
{
    Check check("forms: a missing screen file posts ErrorReport 0x80007530 in a HostMessage, byte "
                "for byte");
    struct Row {
        const char *name;
        CreateFn *create;
        int32_t language;
        int16_t fallback;
        const char *path;
    };
    // The path reported is the fallback's, not the one for the user's language: language 1 with
    // fallback 2 names .L02. A fallback of -1 gives .L-01, with two digits after the sign.
    const Row rows[] = {
        {"CreateNewLocation", &exports.CreateNewLocation, 1, 2, "nowhere\\USER\\NEWLOC.L02"},
        {"CreateNewDoctor", &exports.CreateNewDoctor, 3, -1, "nowhere\\USER\\NEWDOC.L-01"},
    };
    for (const Row &row : rows) {
        if (!platform_reset(check))
            return;
        // This and the language root have to follow platform_reset, which sets both back to their
        // defaults.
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
void check_missing_screen()
{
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
    // If the file could not be opened, shipped is empty, find returns npos and the check fails
    // here, so the open needs no test of its own.
    size_t name = shipped.find("screen newloc_screen");
    if (!check.expect(name != std::string::npos, "screens\\USER\\NEWLOC.L01 has no newloc_screen"))
        return;
    shipped.replace(name, strlen("screen newloc_screen"), "screen other_screen");

    char temp[MAX_PATH];
    DWORD length = GetTempPathA(sizeof temp, temp);
    std::string dir = std::string(temp, length) + "lookups_test_host\\";
    // Windows creates one folder level per call, so the parent comes first. The results are not
    // tested: a folder left by an earlier run is no obstacle, and a real failure shows when the
    // file is opened for writing.
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "USER").c_str(), nullptr);
    std::string path = dir + "USER\\NEWLOC.L01";
    // The path is later compared in the report's text field of 128 bytes; below 100 characters it
    // fits there uncut.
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
    // The file goes first and then the folders from the inside out, because RemoveDirectoryA
    // removes only an empty folder.
    DeleteFileA(path.c_str());
    RemoveDirectoryA((dir + "USER").c_str());
    RemoveDirectoryA(dir.c_str());
}

void check_languages()
{
    Check check("forms: the user's language file, else the fallback language's, with no report");
    struct Row {
        int32_t language;
        int16_t fallback;
        const char *title;
    };
    // In the first two rows the fallback is the other language, so taking it by mistake would show
    // the wrong title. Language 7 stands for a user whose file is missing, and its title must
    // follow the fallback.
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
        // The snapshot comes before any input, so it shows the form as it opens; Escape then ends
        // the run with result 0.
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

} // namespace test_host
