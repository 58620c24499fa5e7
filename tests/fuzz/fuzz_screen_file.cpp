/* Fuzz harness of the screen files (platform/screen/screen_file.cpp) on the headless screen: each
 * input is a screen file, opened with a form's registry, loaded, painted and run with a few keys.
 *
 * Two passes per input, the file written as the form's screen file of language 1 (the fallback
 * language 2 has none, so a refused file is read once):
 *   1. The screen library alone: scr_file_open with the form's registry; for an opened file the
 *      first screen the file names and the form's screen are loaded, painted and run with the
 *      keys below on the library's own key handling (the form's handler needs its form). What
 *      was loaded must match a plain reading of the file's field lines (as many fields, each as
 *      wide as its template's '#' count and showing its initial text, which is no longer than
 *      that), a file with a line longer than 1000 characters must have been refused, and after
 *      the keys every field still has its width. A name the file does not hold loads nothing.
 *   2. The form itself (CreateNewLocation or CreateNewDoctor against a scripted store that holds
 *      nothing and takes every write): it opens the file with its registry, loads its screen,
 *      runs it with its own key handler and the same keys, and must return 0 or 1, close what
 *      it opened and give the host its active screen back. A file that did not open in pass 1
 *      gives one report of a missing screen file, one without the form's screen one report of a
 *      missing screen, and a stored record exactly one write, of the record returned.
 * After both, no screen and no screen file is left open.
 *
 * FUZZ_VERBOSE=1 in the environment prints what each input did.
 *
 * Input: the screen file's text. Its last line that starts with "#keys " (a comment to the
 * parser) says the form and the keys: its first character 'd' picks the doctor form, anything
 * else the location form; each further character is a key: T Tab, Y Shift-Tab, U Up, D Down,
 * L Left, R Right, H Home, E End, B Backspace, X Delete, I Insert, F F10, N Enter, M the second
 * Enter code, P PgUp, Q PgDn, S Escape; any other character is typed as itself. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "fake_store.h"
#include "form_host.h"
#include "forms/failure_report.h"
#include "forms/form_runner.h"
#include "fuzz_support.h"
#include "host/host_context.h"
#include "host/keys.h"
#include "host/screen_library.h"
#include "lookups.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"

namespace {

enum { MAX_KEYS = 64, LINE_LIMIT = 1000 };

struct Form {
    const char *file;   /* under USER/ */
    const char *screen; /* the name the form loads */
    const HandlerEntry *registry;
    uint8_t(HOST_CALL *create)(void *out, HostContext *context);
    size_t record_size;
};

const Form LOCATION = {"NEWLOC.L01", "newloc_screen", location_registry, CreateNewLocation, 40};
const Form DOCTOR = {"NEWDOC.L01", "NewDoctorPopup", doctor_registry, CreateNewDoctor, 373};

/* The host around the form: the form tests' host record and a directory of screen files. Made
 * once, at start-up. */
form_test::FakeHost *host;
form_test::LanguageDir *language_dir;

/* --- A plain reading of the file --- */

/* The parts of one line: words and unescaped texts, up to a comment. */
std::vector<std::string> parts_of(const std::string &line)
{
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            std::string text;
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size())
                    ++i;
                text += line[i];
            }
            ++i;
            parts.push_back(text);
        } else {
            std::string word;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '"')
                word += line[i++];
            parts.push_back(word);
        }
    }
    return parts;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

struct FieldLine {
    size_t width;        /* '#' in the template */
    std::string initial; /* as given, or empty */
};

/* The field lines of screen `name`, in order. */
std::vector<FieldLine> fields_of(const std::vector<std::string> &lines, const std::string &name)
{
    std::vector<FieldLine> fields;
    bool inside = false;
    for (const std::string &line : lines) {
        std::vector<std::string> parts = parts_of(line);
        if (parts.empty())
            continue;
        if (parts[0] == "screen" && parts.size() > 1) {
            inside = parts[1] == name;
        } else if (parts[0] == "end") {
            inside = false;
        } else if (inside && parts[0] == "field" && parts.size() >= 5) {
            FieldLine field;
            field.width = 0;
            for (char c : parts[3])
                field.width += c == '#';
            field.initial = parts.size() > 5 ? parts[5] : std::string();
            fields.push_back(field);
        }
    }
    return fields;
}

/* The screen names of the file, in order. */
std::vector<std::string> screens_of(const std::vector<std::string> &lines)
{
    std::vector<std::string> names;
    for (const std::string &line : lines) {
        std::vector<std::string> parts = parts_of(line);
        if (parts.size() > 1 && parts[0] == "screen")
            names.push_back(parts[1]);
    }
    return names;
}

/* --- Keys --- */

struct Script {
    const Form *form = &LOCATION;
    std::vector<int32_t> keys;
};

Script script_of(const std::vector<std::string> &lines)
{
    Script script;
    for (size_t i = lines.size(); i-- > 0;) {
        if (lines[i].compare(0, 6, "#keys ") != 0)
            continue;
        const std::string spec = lines[i].substr(6);
        if (!spec.empty() && spec[0] == 'd')
            script.form = &DOCTOR;
        for (size_t k = 1; k < spec.size() && script.keys.size() < MAX_KEYS; ++k) {
            unsigned char c = (unsigned char)spec[k];
            int32_t key = c;
            switch (c) {
            case 'T': key = KEY_TAB; break;
            case 'Y': key = KEY_SHIFT_TAB; break;
            case 'U': key = KEY_UP; break;
            case 'D': key = KEY_DOWN; break;
            case 'L': key = KEY_LEFT; break;
            case 'R': key = KEY_RIGHT; break;
            case 'H': key = KEY_HOME; break;
            case 'E': key = KEY_END; break;
            case 'B': key = KEY_BACKSPACE; break;
            case 'X': key = KEY_DELETE; break;
            case 'I': key = KEY_INSERT; break;
            case 'F': key = KEY_F10; break;
            case 'N': key = KEY_ENTER; break;
            case 'M': key = KEY_ENTER_ALT; break;
            case 'P': key = KEY_PGUP; break;
            case 'Q': key = KEY_PGDN; break;
            case 'S': key = KEY_ESCAPE; break;
            default: break;
            }
            script.keys.push_back(key);
        }
        break;
    }
    return script;
}

void push_keys(const Script &script)
{
    headless_push_keys(script.keys.data(), (int32_t)script.keys.size());
}

/* --- The two passes --- */

void check_nothing_open(const char *after)
{
    if (headless_open_screens() != 0)
        fuzz::fail("%d screens left open after %s", headless_open_screens(), after);
    if (headless_open_files() != 0)
        fuzz::fail("%d screen files left open after %s", headless_open_files(), after);
}

void check_loaded(Screen *screen, const std::vector<FieldLine> &fields, const std::string &name,
                  bool with_initial)
{
    for (size_t i = 0; i < fields.size(); ++i) {
        std::string text = screen_field_text(screen, (int32_t)i);
        std::string want = with_initial ? fields[i].initial : std::string();
        want.resize(fields[i].width, ' ');
        if (with_initial ? text != want : text.size() != fields[i].width)
            fuzz::fail("screen %s field %zu holds [%s], its line gives [%s]", name.c_str(), i,
                       fuzz::shown(text).c_str(), fuzz::shown(want).c_str());
        if (fields[i].initial.size() > fields[i].width)
            fuzz::fail("screen %s field %zu was accepted with an initial text of %zu characters "
                       "in %zu data positions",
                       name.c_str(), i, fields[i].initial.size(), fields[i].width);
    }
    if (*screen_field_text(screen, (int32_t)fields.size()) != '\0')
        fuzz::fail("screen %s has more fields than its %zu field lines", name.c_str(),
                   fields.size());
}

/* Loads, paints and runs one screen of the opened file on the library's own key handling. */
void run_screen(ScreenFile *file, const std::string &name, const std::vector<std::string> &lines,
                const Script &script)
{
    Screen *screen = scr_file_load(file, name.c_str(), 0);
    if (!screen)
        fuzz::fail("screen %s of an opened file does not load", name.c_str());
    std::vector<FieldLine> fields = fields_of(lines, name);
    check_loaded(screen, fields, name, true);
    screen_set_key_handler(screen, nullptr);
    screen_paint(screen);
    push_keys(script);
    int32_t result = screen_run(screen);
    if (result != 0)
        fuzz::fail("screen %s ended with %d on the library's own keys", name.c_str(), result);
    check_loaded(screen, fields, name, false);
    screen_close(screen);
}

/* The form's run on the file; `opened` and `has_screen` are what the screen library alone made
 * of it. */
void run_form(const Script &script, bool opened, bool has_screen)
{
    fake_store::reset();
    hostkit_clear_reports();
    std::vector<unsigned char> out(script.form->record_size, 0xA5);
    push_keys(script);
    form_test::clear_message_requests();
    uint8_t result = script.form->create(out.data(), &host->context);
    headless_reset(); /* keys the form did not take */
    check_nothing_open("the form");
    if (host->active_screen() != nullptr)
        fuzz::fail("the form left its screen as the host's active screen");
    if (result > 1)
        fuzz::fail("the form returned %d", result);

    int32_t reports = hostkit_report_count();
    uint32_t wanted = !opened ? ERR_SCREEN_FILE : !has_screen ? ERR_SCREEN_LOAD : 0;
    if (wanted != 0) {
        const HostkitReport *report = hostkit_report(0);
        if (result != 0 || reports != 1 || !report || report->failure_code != wanted)
            fuzz::fail("the form on a file that %s returned %d with %d reports (first 0x%08X)",
                       !opened ? "does not open" : "lacks its screen", result, (int)reports,
                       report ? report->failure_code : 0u);
    } else if (reports != 0) {
        fuzz::fail("the form posted %d reports on a file that holds its screen", (int)reports);
    }
    size_t writes = fake_store::writes().size();
    if (result == 1 && writes != 1)
        fuzz::fail("the form returned 1 after %zu store writes", writes);
    if (result == 0 && writes != 0)
        fuzz::fail("the form returned 0 after a store write that succeeded");
    if (getenv("FUZZ_VERBOSE"))
        fprintf(stderr, "file %s, %s screen; the form returned %d after %zu writes, %d reports\n",
                opened ? "opened" : "refused", has_screen ? "with its" : "without the form's",
                result, writes, (int)reports);
    if (result == 1 && fake_store::writes()[0].record !=
                           std::string(reinterpret_cast<const char *>(out.data()), out.size()))
        fuzz::fail("the record returned differs from the one stored");
}

/* The screen library alone on the file; tells whether it opened and holds the form's screen. */
void run_file(const Script &script, const std::string &path, const std::vector<std::string> &lines,
              bool *opened, bool *has_screen)
{
    ScreenFile *file = scr_file_open(path.c_str(), script.form->registry);
    *opened = file != nullptr;
    *has_screen = false;
    if (!file)
        return;
    for (const std::string &line : lines)
        if (line.size() > LINE_LIMIT)
            fuzz::fail("a file with a line of %zu characters was accepted", line.size());
    std::vector<std::string> names = screens_of(lines);
    if (names.empty())
        fuzz::fail("a file without a screen line was accepted");
    for (size_t i = 0; i < names.size(); ++i) {
        if (i == 0 || names[i] == script.form->screen)
            run_screen(file, names[i], lines, script);
        if (names[i] == script.form->screen) {
            *has_screen = true;
            break;
        }
    }
    if (scr_file_load(file, "$no such screen", 0) != nullptr)
        fuzz::fail("a name that the file does not hold loaded a screen");
    scr_file_close(file);
    check_nothing_open("the screen file");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::keep_stderr();
    host = new form_test::FakeHost;
    host->set_fallback(2); /* no files: a refused file is not read twice */
    language_dir = new form_test::LanguageDir;
    atexit([] { delete language_dir; });
    hostkit_reset();
    hostkit_set_language_root(language_dir->prefix().c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> lines = lines_of(text);
    Script script = script_of(lines);
    language_dir->write_screen(script.form->file, text);
    const std::string path = language_dir->prefix() + "USER/" + script.form->file;
    headless_reset();

    bool opened = false, has_screen = false;
    run_file(script, path, lines, &opened, &has_screen);
    headless_reset();
    run_form(script, opened, has_screen);
    headless_reset();
    check_nothing_open("the screen file");
    return 0;
}
