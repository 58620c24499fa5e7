/* The form runner, driven through the two exports with the headless screen and screen files in a
 * temporary directory: the registries it hands over, the language of the file and the fallback,
 * both failure reports, the paths that cannot be built, the colours, the cleared data fields,
 * the active screen, the closing order (screen, active screen, file), and that nothing stays
 * open. */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "form_fixture.h"
#include "form_host.h"
#include "forms/failure_report.h"
#include "forms/form_runner.h"
#include "forms/new_doctor_form.h"
#include "forms/new_location_form.h"
#include "host/keys.h"
#include "lookup/records.h"
#include "lookups.h"
#include "platform/hostkit/hostkit.h"
#include "platform/screen/headless.h"
#include "platform/store/store.h"
#include "tests/common/call_log.h"
#include "tests/common/form_registry.h"

namespace {

using form_test::FakeHost;
using form_test::FormKind;
using form_test::KeyWatch;
using form_test::LanguageDir;

// For the tests that repeat the same checks over both forms. Each of those loops resets the
// headless screen in every pass, so the handles can be expected as S1 and F1 both times.
const FormKind *const BOTH_FORMS[] = {&form_test::location_form, &form_test::doctor_form};

// Checks each registry entry by entry against a table that form_registry builds from the form's
// own behaviours and key handler, then the slots of the two behaviours.
TEST(Registries, EntriesAndBehaviours)
{
    for (int form = 0; form < 2; ++form) {
        bool doctor = form == 0;
        SCOPED_TRACE(doctor ? "doctor_registry" : "location_registry");
        const HandlerEntry *registry = doctor ? doctor_registry : location_registry;
        const FieldBehaviour &string_behaviour =
            doctor ? doctor_string_behaviour : location_string_behaviour;
        const FieldBehaviour &menu_behaviour =
            doctor ? doctor_menu_behaviour : location_menu_behaviour;
        const std::vector<HandlerEntry> expected = test_common::form_registry(
            &string_behaviour, &menu_behaviour, doctor ? "newdoc_special" : "newloc_special",
            reinterpret_cast<ScreenHandler>(doctor ? newdoc_special : newloc_special));
        // Must hold before the loop, which indexes both tables up to FORM_REGISTRY_ENTRIES.
        ASSERT_EQ(expected.size(), static_cast<size_t>(FORM_REGISTRY_ENTRIES));
        for (int i = 0; i < FORM_REGISTRY_ENTRIES; ++i) {
            SCOPED_TRACE(i);
            // Names are compared by their characters, since equal literals may lie at different
            // addresses. Function and data below must be the very same pointers.
            if (expected[i].name)
                EXPECT_STREQ(registry[i].name, expected[i].name);
            else
                EXPECT_EQ(registry[i].name, nullptr);
            EXPECT_EQ(registry[i].function, expected[i].function);
            EXPECT_EQ(registry[i].data, expected[i].data);
        }
        // The comparison with the expected table would also pass if both forms shared one handler,
        // so the difference between the forms is checked on its own.
        EXPECT_NE(doctor_registry[13].function, location_registry[13].function);

        EXPECT_EQ(string_behaviour.slot_1, string_field_enter);
        // Text fields have nothing in slot_2, where menu fields have menu_field_exit.
        EXPECT_EQ(string_behaviour.slot_2, nullptr);
        EXPECT_EQ(string_behaviour.slot_3, string_field_key);
        EXPECT_EQ(string_behaviour.slot_4, nullptr);
        EXPECT_EQ(string_behaviour.slot_5, nullptr);
        EXPECT_EQ(string_behaviour.slot_6, 0xFFF1u);
        EXPECT_EQ(menu_behaviour.slot_1, menu_field_enter);
        EXPECT_EQ(menu_behaviour.slot_2, menu_field_exit);
        EXPECT_EQ(menu_behaviour.slot_3, menu_field_key);
        EXPECT_EQ(menu_behaviour.slot_4, nullptr);
        EXPECT_EQ(menu_behaviour.slot_5, nullptr);
        EXPECT_EQ(menu_behaviour.slot_6, 0u);
    }
    // Compared by address: two behaviours with equal contents still have to be separate objects.
    EXPECT_NE(&doctor_string_behaviour, &location_string_behaviour) << "one pair per registry";
    EXPECT_NE(&doctor_menu_behaviour, &location_menu_behaviour);
}

/* A form call with nothing typed: the script is empty, so the screen ends as on Escape. */
class FormRunner : public ::testing::Test {
protected:
    // Copies no screen file, unlike FormFixture: each test puts in place just the files it wants
    // found, and the tests of missing files depend on the USER folder being empty.
    void SetUp() override
    {
        headless_reset();
        hostkit_reset();
        ASSERT_EQ(store_open(":memory:"), 0) << store_last_error();
        hostkit_set_language_root(dir.prefix().c_str());
        headless_record_calls(1);
    }
    // Runs after the failing form calls too, so a file left open on an error path fails the test
    // that took that path.
    void TearDown() override
    {
        EXPECT_EQ(headless_open_files(), 0) << "every screen file is closed";
        EXPECT_EQ(headless_open_screens(), 0) << "every screen is closed";
        store_close();
    }

    uint8_t create_location() { return CreateNewLocation(location, &host.context); }
    uint8_t create_doctor() { return CreateNewDoctor(doctor, &host.context); }
    // Judged from the call log, so recording must be on, and a test with several cases has to
    // clear the log between them or an earlier run would count.
    bool screen_ran() const { return !form_test::log_lines_starting("screen_run(").empty(); }

    std::string location_path(const std::string &suffix) const
    {
        // The path as the form hands it over, with a backslash after USER, although the test
        // writes its files under USER/. The suffix is everything after the L, so a sign or a third
        // digit fits as well.
        return dir.prefix() + "USER\\NEWLOC.L" + suffix;
    }

    FakeHost host;
    LanguageDir dir;
    unsigned char location[LOCATION_RECORD_SIZE] = {};
    unsigned char doctor[DOCTOR_RECORD_SIZE] = {};
};

TEST_F(FormRunner, UserLanguageFileIsUsedAndTheFallbackNotConsulted)
{
    // Both files exist, so a wrong use of the fallback would succeed without a report; the list of
    // opened paths is what tells the two apart.
    dir.copy_screen("NEWLOC.L01", "NEWLOC.L03");
    dir.copy_screen("NEWLOC.L01", "NEWLOC.L01");
    host.set_language(3);
    host.set_fallback(1);
    EXPECT_EQ(create_location(), 0);
    EXPECT_EQ(form_test::opened_paths(), std::vector<std::string>{location_path("03")});
    EXPECT_TRUE(screen_ran());
    EXPECT_EQ(hostkit_report_count(), 0);
}

TEST_F(FormRunner, LanguageNumbersInThePath)
{
    const struct {
        int32_t language;
        const char *suffix;
    } cases[] = {{1, "01"}, {12, "12"}, {123, "123"}, {0, "00"}, {-1, "-01"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        // Without this the paths opened in earlier cases would still be in the list, which must
        // hold exactly one.
        headless_clear_call_log();
        dir.copy_screen("NEWLOC.L01", std::string("NEWLOC.L") + c.suffix);
        host.set_language(c.language);
        EXPECT_EQ(create_location(), 0);
        EXPECT_EQ(form_test::opened_paths(), std::vector<std::string>{location_path(c.suffix)});
        EXPECT_TRUE(screen_ran());
    }
    EXPECT_EQ(hostkit_report_count(), 0);
}

TEST_F(FormRunner, FallbackFileIsUsedSilently)
{
    dir.copy_screen("NEWLOC.L01", "NEWLOC.L01");
    // Language 2 has no file here, so the first attempt fails and the second finds L01.
    host.set_language(2);
    host.set_fallback(1);
    EXPECT_EQ(create_location(), 0);
    EXPECT_EQ(form_test::opened_paths(),
              (std::vector<std::string>{location_path("02"), location_path("01")}));
    EXPECT_TRUE(screen_ran());
    // A failed first attempt is not reported as long as the second one opens.
    EXPECT_EQ(hostkit_report_count(), 0);
}

TEST_F(FormRunner, FallbackOfMinusOneEndsInLMinus01)
{
    dir.copy_screen("NEWLOC.L01", "NEWLOC.L-01");
    host.set_language(2);
    // As a 16-bit signed number 0xFFFF is -1. The sign has to survive into the path: read as
    // unsigned, the number would give L65535 and the file would not be found.
    host.set_fallback((int16_t)0xFFFF);
    EXPECT_EQ(create_location(), 0);
    EXPECT_EQ(form_test::opened_paths(),
              (std::vector<std::string>{location_path("02"), location_path("-01")}));
    EXPECT_TRUE(screen_ran());
}

TEST_F(FormRunner, BothFilesMissing)
{
    const struct {
        int32_t language;
        int16_t fallback;
    } cases[] = {{2, 1}, {1, 1}, {7, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        hostkit_clear_reports();
        headless_clear_call_log();
        host.set_language(c.language);
        host.set_fallback(c.fallback);
        // The host's address serves as a marker for an earlier screen. It is only compared, so it
        // need not point to a real Screen.
        Screen *before = reinterpret_cast<Screen *>(&host);
        host_context_set_active_screen(&host.context, before);

        EXPECT_EQ(create_location(), 0);

        char user_suffix[16], fallback_suffix[16];
        // The same rule of at least two digits as in LanguageNumbersInThePath: 2 gives 02 and -1
        // gives -01.
        snprintf(user_suffix, sizeof user_suffix, "%.2d", (int)c.language);
        snprintf(fallback_suffix, sizeof fallback_suffix, "%.2d", (int)c.fallback);
        EXPECT_EQ(
            form_test::opened_paths(),
            (std::vector<std::string>{location_path(user_suffix), location_path(fallback_suffix)}))
            << "the second attempt is made even for the same language";
        // Two failed attempts make one report, which names the fallback's path, the last one
        // tried.
        ASSERT_EQ(hostkit_report_count(), 1);
        EXPECT_EQ(hostkit_report(0)->failure_code, 0x80007530u);
        EXPECT_EQ(hostkit_report(0)->text, location_path(fallback_suffix));
        EXPECT_STREQ(hostkit_report(0)->source_id, "FORMTEST");
        EXPECT_FALSE(screen_ran());
        // A form that gets no screen must leave the active screen as it found it.
        EXPECT_EQ(host.active_screen(), before);
    }
}

TEST_F(FormRunner, ScreenMissingFromTheFile)
{
    /* A file that opens but names its one screen differently. */
    std::string text = form_test::shipped_screen("NEWLOC.L01");
    size_t at = text.find("screen newloc_screen");
    ASSERT_NE(at, std::string::npos);
    // The 20 characters replaced are exactly the text searched for, so the rest of the file stays
    // valid and it still opens.
    text.replace(at, 20, "screen another_screen");
    dir.write_screen("NEWLOC.L02", text);
    dir.copy_screen("NEWLOC.L01", "NEWLOC.L01");
    host.set_language(2);
    host.set_fallback(1);
    EXPECT_EQ(create_location(), 0);
    // The fallback is for a file that can't be opened. Once a file is open, a missing screen ends
    // the call, even though L01 is there and has the screen.
    EXPECT_EQ(form_test::opened_paths(), std::vector<std::string>{location_path("02")})
        << "the other language is not tried";
    ASSERT_EQ(hostkit_report_count(), 1);
    // A different code from the one for a file that can't be opened, 0x80007530, so the two
    // failures can be told apart.
    EXPECT_EQ(hostkit_report(0)->failure_code, 0x80007531u);
    EXPECT_EQ(hostkit_report(0)->text, location_path("02"));
    // The file was opened before the screen was looked for, so this path has to close it as well.
    EXPECT_EQ(headless_open_files(), 0);
    EXPECT_FALSE(screen_ran());
}

TEST_F(FormRunner, ScreenLoadFails)
{
    dir.copy_screen("NEWDOC.L01", "NEWDOC.L01");
    // The file is present and sound; only the load is made to fail, and the outcome must be the
    // same report as for a screen that isn't in the file.
    headless_fail_next("scr_file_load");
    EXPECT_EQ(create_doctor(), 0);
    ASSERT_EQ(hostkit_report_count(), 1);
    EXPECT_EQ(hostkit_report(0)->failure_code, 0x80007531u);
    EXPECT_EQ(hostkit_report(0)->text, dir.prefix() + "USER\\NEWDOC.L01");
    EXPECT_EQ(headless_open_files(), 0);
}

TEST_F(FormRunner, EscapeRestoresTheActiveScreen)
{
    dir.copy_screen("NEWDOC.L01", "NEWDOC.L01");
    Screen *before = reinterpret_cast<Screen *>(&host);
    host_context_set_active_screen(&host.context, before);
    std::vector<Screen *> active_while_running;
    KeyWatch watch([&](Screen *screen, int) {
        active_while_running.push_back(host.active_screen());
        EXPECT_EQ(host.active_screen(), screen);
    });
    // Two keys give two looks at the active screen: one at the start and one after the form has
    // handled a key and gone on running.
    headless_push_key(KEY_TAB);
    headless_push_key(KEY_ESCAPE);
    EXPECT_EQ(create_doctor(), 0);
    // Shows that the hook really ran; otherwise the comparison inside it would have checked
    // nothing.
    EXPECT_EQ(active_while_running.size(), 2u);
    EXPECT_EQ(host.active_screen(), before);
    EXPECT_EQ(hostkit_report_count(), 0);
}

/* The screen is closed before its file, and the active screen is the form's until the screen is
 * closed and the earlier one right after: what the context holds is taken at each of the two
 * closing calls. */
TEST_F(FormRunner, ClosesTheScreenThenItsFileAndRestoresTheActiveScreenBetween)
{
    for (const FormKind *kind : BOTH_FORMS) {
        const FormKind &form = *kind;
        SCOPED_TRACE(form.name);
        dir.copy_screen(form.screen_file, form.screen_file);
        // Comes before the hooks, the recording and the key are set up, so that each form starts
        // from the same state and its handles are numbered anew.
        headless_reset();
        headless_record_calls(1);
        Screen *before = reinterpret_cast<Screen *>(&host);
        host_context_set_active_screen(&host.context, before);
        struct Closing {
            const FakeHost *host;
            std::vector<std::string> calls; /* the closing calls, in order */
            std::vector<Screen *> active;   /* the active screen at each of them */
        } closing{&host, {}, {}};
        // The hook is a plain function pointer, so the lambda can't capture; it reaches the lists
        // through the context pointer.
        headless_set_call_hook(
            [](const char *line, void *context) {
                Closing *c = static_cast<Closing *>(context);
                const std::string text = line;
                // rfind with position 0 looks only at the start of the line, so this is a test for
                // a prefix.
                if (text.rfind("screen_close(", 0) == 0 || text.rfind("scr_file_close(", 0) == 0) {
                    c->calls.push_back(text);
                    c->active.push_back(c->host->active_screen());
                }
            },
            &closing);
        Screen *form_screen = nullptr;
        // The export doesn't hand out its screen, so the address is taken from the key hook while
        // the screen runs.
        KeyWatch watch([&](Screen *screen, int) { form_screen = screen; });
        headless_push_key(KEY_ESCAPE);
        EXPECT_EQ(form.create(doctor, &host.context), 0);
        // Removed before closing goes out of scope, as the hook holds its address.
        headless_set_call_hook(nullptr, nullptr);

        ASSERT_NE(form_screen, nullptr);
        EXPECT_EQ(closing.calls,
                  (std::vector<std::string>{"screen_close(S1)", "scr_file_close(F1)"}));
        // Guards the two indexed checks that follow.
        ASSERT_EQ(closing.active.size(), 2u);
        EXPECT_EQ(closing.active[0], form_screen) << "restored before the screen was closed";
        EXPECT_EQ(closing.active[1], before) << "not restored before the file was closed";
        EXPECT_EQ(host.active_screen(), before);
    }
}

TEST_F(FormRunner, ColoursStyleAndClearedDataFields)
{
    for (const FormKind *kind : BOTH_FORMS) {
        const FormKind &form = *kind;
        SCOPED_TRACE(form.name);
        // Fields are numbered from 0, with cancel last, so its number plus one is the count.
        const int32_t total = form.cancel_field + 1; /* the data fields, save and cancel */
        headless_reset();
        headless_record_calls(1);
        /* Every field of the file starts with text, so that clearing shows. */
        std::string text = form_test::shipped_screen(form.screen_file);
        // In the shipped file a field may be blank to begin with, and then a form that clears
        // nothing would pass too.
        dir.write_screen(form.screen_file, form_test::with_initial_texts(text));
        std::vector<std::string> seen;
        // The texts have to be read while the screen runs, because it is closed by the time the
        // export returns.
        KeyWatch watch([&](Screen *screen, int) { seen = form_test::field_texts(screen, total); });
        headless_push_key(KEY_ESCAPE);
        EXPECT_EQ(form.create(doctor, &host.context), 0);

        ASSERT_EQ(seen.size(), (size_t)total);
        for (int32_t field = 0; field < total; ++field) {
            SCOPED_TRACE(field);
            // A field reads back padded with blanks, so empty means nothing but blanks.
            bool blank = seen[field].find_first_not_of(' ') == std::string::npos;
            // Checks both directions: a field below save_field must be blank, and the save and
            // cancel fields must still have their text.
            EXPECT_EQ(blank, field < form.save_field)
                << "the data fields, and only they, are emptied";
        }
        // A list of one line also proves that the call was made just once.
        EXPECT_EQ(form_test::log_lines_starting("screen_set_colours("),
                  std::vector<std::string>{"screen_set_colours(S1, 0x17, 0x1F, 0x70)"});
        EXPECT_EQ(form_test::log_lines_starting("screen_set_border_colour("),
                  std::vector<std::string>{"screen_set_border_colour(S1, 0x1E)"});
        EXPECT_EQ(form_test::log_lines_starting("screen_set_style("),
                  std::vector<std::string>{"screen_set_style(S1, 1)"});
    }
}

/* The whole call log of each form, from opening its file to closing it, as the runner and the
 * form must make it: the user's language (2) has no file, so the fallback's (1) is opened, with
 * the form's registry both times; the screen is loaded with 0, coloured (colour_c, colour_a,
 * colour_d, then colour_border), styled, its data fields emptied in order and painted. F10 with
 * the code blank reads the code and shows message 8 with the error tone. With a code and a name
 * typed, Enter on the save field (which takes the current field) reads every data field in
 * order, stores the record and ends the run with 1. The screen is closed, then the file. */
TEST_F(FormRunner, CallsFromOpeningTheFileToClosingIt)
{
    using test_common::Lines;
    using test_common::operator+;
    // Only the L01 files are copied below, so the log starts with a failed opening for language 2.
    host.set_language(2);
    host.set_fallback(1);
    for (const FormKind *kind : BOTH_FORMS) {
        const FormKind &form = *kind;
        SCOPED_TRACE(form.name);
        const std::string registry_name = std::string(form.name) + "_registry";
        const std::string file = std::string(form.screen_file).substr(0, 6); /* NEWLOC, NEWDOC */
        headless_reset();
        // Lets the log show the registry by name, so the expected lines need no address, which can
        // differ from run to run.
        headless_name_address(form.registry, registry_name.c_str());
        headless_record_calls(1);
        dir.copy_screen(form.screen_file, form.screen_file);
        // The first key comes with nothing typed and must leave the screen running. The second
        // step types into fields 0 and 1 and moves to the save field; run_form keeps both out of
        // the log.
        const std::vector<form_test::Step> steps = {
            {KEY_F10, {}},
            {KEY_ENTER, {{0, "CODE7"}, {1, "Harbour"}}, form.save_field},
        };
        EXPECT_EQ(form_test::run_form(form.create, doctor, host, steps), 1);

        auto path = [&](const char *language) {
            // Two backslashes are left after the compiler has read the literal, which is how the
            // log writes the single one in the path.
            return "\"" + dir.prefix() + "USER\\\\" + file + ".L" + language + "\"";
        };
        // Field texts read back at full width: CODE7 in a field of 8 is followed by three blanks.
        // The text must not be longer than the width, or the subtraction would wrap around.
        auto field_text = [](size_t field, const std::string &text, size_t width) {
            return "screen_field_text(S1, " + std::to_string(field) + ") = \"" + text +
                   std::string(width - text.size(), ' ') + "\"";
        };
        Lines opening = {
            "scr_file_open(" + path("02") + ", " + registry_name + ") = NULL",
            "scr_file_open(" + path("01") + ", " + registry_name + ") = F1",
            "scr_file_load(F1, \"" + std::string(form.screen_name) + "\", 0) = S1",
            "screen_set_colours(S1, 0x17, 0x1F, 0x70)",
            "screen_set_border_colour(S1, 0x1E)",
            "screen_set_style(S1, 1)",
        };
        for (size_t field = 0; field < form.places.size(); ++field)
            opening.push_back("screen_set_field_text(S1, \"\", " + std::to_string(field) + ")");
        opening.push_back("screen_paint(S1)");
        // Only field 0 is read: the save stops at the blank code before it gets to the other
        // fields, and no result is set, so the run goes on.
        const Lines blank_save = {
            field_text(0, "", 8),
            "screen_set_prompt(S1, \"Message 7\")",
            "sound_tone(440, 10)",
            "key 0x4400 -> S1 consumed",
        };
        // Enter means different things on different fields, so the handler asks for the current
        // one first; F10 saves from any field and doesn't ask, as the lines above show.
        Lines save = {"screen_current_field(S1) = " + std::to_string(form.save_field)};
        const std::string typed[] = {"CODE7", "Harbour"};
        // Every data field is read, also those left empty, whose text comes back as blanks of the
        // field's width.
        for (const form_test::Place &place : form.places) /* in the order of the fields */
            save.push_back(field_text((size_t)place.field,
                                      place.field < 2 ? typed[place.field] : "", place.width));
        // A key's line is written once its handler has returned, so it follows the result and exit
        // calls that the handler made; likewise the line of screen_run comes after everything that
        // happened during the run.
        const Lines closing = {
            "screen_set_result(S1, 1)", "screen_exit(S1)",  "key 0x1C0D -> S1 consumed",
            "screen_run(S1) = 1",       "screen_close(S1)", "scr_file_close(F1)",
        };
        // The whole log is compared, so an added, missing or reordered call fails the test even if
        // the stored record comes out right.
        EXPECT_TRUE(test_common::same_lines(test_common::call_log_lines(),
                                            opening + blank_save + save + closing));
    }
}

TEST_F(FormRunner, CallsWithoutBufferOrContextShowNothing)
{
    dir.copy_screen("NEWLOC.L01", "NEWLOC.L01");
    dir.copy_screen("NEWDOC.L01", "NEWDOC.L01");
    // A copy that differs from the host's own context in the settings pointer alone, so the last
    // case fails for that reason and no other.
    HostContext without_settings = host.context;
    host_context_put<DisplaySettings *>(&without_settings, HOST_CONTEXT_SETTINGS, nullptr);
    const struct {
        const char *name;
        uint8_t (*create)(void *, HostContext *);
        void *out;
        HostContext *context;
    } cases[] = {
        {"location, null buffer", CreateNewLocation, nullptr, &host.context},
        {"doctor, null buffer", CreateNewDoctor, nullptr, &host.context},
        {"location, null context", CreateNewLocation, location, nullptr},
        {"doctor, null context", CreateNewDoctor, doctor, nullptr},
        {"location, no settings", CreateNewLocation, location, &without_settings},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Serves as a probe: a screen that ran would take the key, so finding it still queued
        // afterwards shows that none did.
        headless_push_key(KEY_F10);
        EXPECT_EQ(c.create(c.out, c.context), 0);
        EXPECT_TRUE(form_test::opened_paths().empty());
        EXPECT_EQ(headless_keys_left(), 1) << "no screen ran";
        EXPECT_EQ(hostkit_report_count(), 0);
        // Drops the unused key and the log, so that the next case again counts exactly one key.
        headless_reset();
        headless_record_calls(1);
    }
}

/* Language directories that give no path to open: null, or too long for 99 characters. */
TEST_F(FormRunner, PathsThatCannotBeBuilt)
{
    dir.copy_screen("NEWLOC.L01", "NEWLOC.L01");
    const std::string fits = dir.prefix();
    // The 100 letters alone already pass the limit of 99, however short the temporary directory's
    // own path is.
    const std::string too_long = fits + std::string(100, 'd') + "/";
    /* The longest directory that still fits: the path has exactly 99 characters. */
    const std::string suffix = "USER\\NEWLOC.L01";
    // What the report must show for a path that is too long: its first 99 characters, which end
    // among the letters or soon after, depending on the temporary directory.
    const std::string cut = (too_long + suffix).substr(0, 99);
    const struct {
        const char *name;
        const char *user_dir;     /* language 2; null: host_language_dir gives null */
        const char *fallback_dir; /* language 1 */
        std::vector<std::string> opened;
        bool runs;
        const char *report; /* null: none */
    } cases[] = {
        {"user null, fallback fits", nullptr, fits.c_str(), {fits + suffix}, true, nullptr},
        {"user too long, fallback fits",
         too_long.c_str(),
         fits.c_str(),
         {fits + suffix},
         true,
         nullptr},
        {"both null", nullptr, nullptr, {}, false, "USER\\NEWLOC.L01"},
        {"both too long", too_long.c_str(), too_long.c_str(), {}, false, cut.c_str()},
    };
    host.set_language(2);
    host.set_fallback(1);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        hostkit_clear_reports();
        headless_clear_call_log();
        // Set for each case, as both settings would otherwise carry over from the case before.
        hostkit_set_language_dir(2, c.user_dir);
        hostkit_set_language_dir(1, c.fallback_dir);
        EXPECT_EQ(create_location(), 0);
        EXPECT_EQ(form_test::opened_paths(), c.opened);
        EXPECT_EQ(screen_ran(), c.runs);
        if (c.report) {
            ASSERT_EQ(hostkit_report_count(), 1);
            // A path that can't be built is reported with the code for a screen file, just once
            // although both languages failed.
            EXPECT_EQ(hostkit_report(0)->failure_code, ERR_SCREEN_FILE);
            EXPECT_EQ(hostkit_report(0)->text, std::string(c.report));
        } else {
            EXPECT_EQ(hostkit_report_count(), 0);
        }
    }
}

TEST_F(FormRunner, LongestPathThatFitsIsOpenedAndOneMoreIsNot)
{
    /* Directories that make the path exactly 99 characters long, and 100. */
    const std::string suffix = "USER\\NEWLOC.L01";
    // With a temporary prefix of 30 characters this is 30 + 1 + 15 = 46, so sub gets 53 letters
    // for a path of 99 and 54 for one of 100. The prefix has to be short enough to leave room for
    // sub.
    const size_t base = dir.prefix().size() + 1 + suffix.size(); /* prefix, sub, '/', suffix */
    for (size_t length : {size_t(99), size_t(100)}) {
        SCOPED_TRACE(length);
        hostkit_clear_reports();
        headless_clear_call_log();
        std::string sub(length - base, 'e');
        // The file is really there for both lengths, so when the path of 100 isn't opened, its
        // length is the reason and not a missing file.
        std::filesystem::create_directories(dir.file(sub + "/USER"));
        std::filesystem::copy_file(std::filesystem::path(FORMS_SCREENS_DIR) / "USER" / "NEWLOC.L01",
                                   dir.file(sub + "/USER/NEWLOC.L01"),
                                   std::filesystem::copy_options::overwrite_existing);
        std::string language_dir = dir.prefix() + sub + "/";
        std::string path = language_dir + suffix;
        // Checks the sum above before relying on it: one character off and the test would no
        // longer stand on the limit.
        ASSERT_EQ(path.size(), length);
        // The root applies to the user's language and the fallback alike, and both are 1 here, so
        // at 100 neither attempt has a path that fits.
        hostkit_set_language_root(language_dir.c_str());
        EXPECT_EQ(create_location(), 0);
        if (length == 99) {
            EXPECT_EQ(form_test::opened_paths(), std::vector<std::string>{path});
            EXPECT_TRUE(screen_ran());
            EXPECT_EQ(hostkit_report_count(), 0);
        } else {
            EXPECT_TRUE(form_test::opened_paths().empty()) << "a cut path is never opened";
            ASSERT_EQ(hostkit_report_count(), 1);
            // The report has the first 99 characters, so here only the final 1 of L01 is lost.
            EXPECT_EQ(hostkit_report(0)->text, path.substr(0, 99));
        }
    }
}

} // namespace
