/* The call log: one line per operation while recording is on, in the format of headless.h, with
 * every argument: handles numbered per kind from the reset, texts quoted as given (no further
 * than a field's width), every slot of a behaviour record, handlers and named addresses by name,
 * and each key of a run with whether the handler consumed it; the call hook told of each line as
 * it is written. */
#include "tests/screen/screen_test_support.h"

#include <string.h>

using namespace screen_test;

namespace {

using CallLogTest = HeadlessTest;

// Drives menus and screens through the headless layer and checks the text log they leave. A call
// leaves a line only if recording is on when it is made, so the tests switch recording on first,
// run the operations and then compare the log, in one case through the hook that receives each
// line. Exact comparison makes an extra, missing or reordered line fail. This handler swallows one
// key so that both outcomes of a key appear, and its address also serves as a pointer the log
// cannot name until a test names it.
uint8_t HOST_CALL consume_pgdn(Screen *, int32_t key) { return key == KEY_PGDN ? 1 : 0; }

TEST_F(CallLogTest, RecordsEveryOperationOfAListRun)
{
    headless_record_calls(1);
    // Without this the key handler's line would show ptr in place of the name.
    headless_name_address(reinterpret_cast<const void *>(consume_pgdn), "consume_pgdn");
    Menu *menu = menu_create();
    // The log holds the text after the numbers are filled in, "@p[0,1]", not the format with its
    // %d.
    menu_printf(menu, "@p[%d,%d]", 0, 1);
    // The cast is needed because a bare nullptr in a variable argument list does not have the type
    // const char *.
    menu_printf(menu, "@f[ ### ]", static_cast<const char *>(nullptr), &string_behaviour);
    // The field is two wide, so the log quotes "xy" and leaves out the z.
    menu_printf(menu, "@f[##]", "xyz", &menu_behaviour);
    menu_finish(menu);
    Screen *screen = screen_from_menu(menu);
    screen_set_border(screen, bd_prompt);
    screen_set_mouse_handler(screen, sedmou_GreedyClick);
    screen_set_key_handler(screen, consume_pgdn);
    screen_set_position(screen, 3, 5);
    screen_set_colours(screen, 0x1F, 0x17, 0x71);
    screen_set_title(screen, "< Select Area >");
    // Reading stops after three bytes, so neither the quote character nor the missing terminator
    // is reached.
    char fixed[5] = {'a', 'b', 'c', '"', 'e'}; /* no terminator; the field is 3 wide */
    screen_set_field_text(screen, fixed, 0);
    // The menu has only fields 0 and 1. Field 7 gives no width to limit the quoting, so the text
    // is logged as ptr.
    screen_set_field_text(screen, "y", 7);
    // The handler consumes Page Down and the run goes on; it declines Escape, which ends the run
    // with 0.
    push({KEY_PGDN, KEY_ESCAPE});
    EXPECT_EQ(screen_run(screen), 0);
    EXPECT_STREQ(screen_field_text(screen, 0), "abc");
    screen_close(screen);
    sound_tone(800, 10);

    // The key lines stand before the screen_run line because that line carries the result and is
    // written when the run returns. The headless_ calls and the key script leave no lines of their
    // own.
    EXPECT_STREQ(headless_call_log(),
                 "menu_create() = M1\n"
                 "menu_printf(M1, \"@p[0,1]\")\n"
                 "menu_printf(M1, \"@f[ ### ]\", NULL, "
                 "{string_field_enter, NULL, string_field_key, NULL, NULL, 0xFFF1})\n"
                 "menu_printf(M1, \"@f[##]\", \"xy\", "
                 "{menu_field_enter, menu_field_exit, menu_field_key, NULL, NULL, 0x0})\n"
                 "menu_finish(M1)\n"
                 "screen_from_menu(M1) = S1\n"
                 "screen_set_border(S1, bd_prompt)\n"
                 "screen_set_mouse_handler(S1, sedmou_GreedyClick)\n"
                 "screen_set_key_handler(S1, consume_pgdn)\n"
                 "screen_set_position(S1, 3, 5)\n"
                 "screen_set_colours(S1, 0x1F, 0x17, 0x71)\n"
                 "screen_set_title(S1, \"< Select Area >\")\n"
                 "screen_set_field_text(S1, \"abc\", 0)\n"
                 "screen_set_field_text(S1, ptr, 7)\n"
                 "key 0x5100 -> S1 consumed\n"
                 "key 0x011B -> S1 not consumed\n"
                 "screen_run(S1) = 0\n"
                 "screen_field_text(S1, 0) = \"abc\"\n"
                 "screen_close(S1)\n"
                 "sound_tone(800, 10)\n");
}

TEST_F(CallLogTest, QuotesEscapesAndEndsOfScripts)
{
    headless_record_calls(1);
    Screen *screen = make_list(1, 8);
    // Drops the lines from building the list but keeps the handle numbers, so the screen is still
    // S1 below.
    headless_clear_call_log();
    // The quote and the backslash are logged with a backslash before them, and the unprintable
    // byte as \x01; the expected text doubles these again for C++.
    screen_set_field_text(screen, "a\"b\\c\x01", 0);
    screen_set_prompt(screen, nullptr);
    // No keys were pushed, so the script is empty at once and the run ends with 0, as Escape would
    // end it.
    EXPECT_EQ(screen_run(screen), 0);
    screen_close(screen);
    // The first close retired the handle, so the second is logged as ptr rather than S1.
    screen_close(screen);
    EXPECT_STREQ(headless_call_log(), "screen_set_field_text(S1, \"a\\\"b\\\\c\\x01\", 0)\n"
                                      "screen_set_prompt(S1, NULL)\n"
                                      "keys ran out -> S1 ends as on Escape\n"
                                      "screen_run(S1) = 0\n"
                                      "screen_close(S1)\n"
                                      "screen_close(ptr)\n");
}

TEST_F(CallLogTest, RecordsNothingWhenOffAndNumbersRestartAtTheReset)
{
    EXPECT_EQ(headless_recording_calls(), 0);
    Screen *first = make_list(1, 2);
    screen_close(first);
    EXPECT_STREQ(headless_call_log(), "");
    headless_record_calls(1);
    EXPECT_EQ(headless_recording_calls(), 1);
    // The unrecorded list had already taken the first numbers, so seeing M1 and S1 again below
    // proves that the reset restarted the count.
    headless_reset();
    EXPECT_EQ(headless_recording_calls(), 0) << "the reset turns recording off";
    headless_record_calls(1);
    Screen *screen = make_list(1, 2);
    screen_close(screen);
    // Searches for one line instead of comparing the whole log, so the test does not depend on
    // what else make_list calls.
    EXPECT_NE(std::string(headless_call_log()).find("screen_from_menu(M1) = S1\n"),
              std::string::npos);
    headless_record_calls(0);
    EXPECT_EQ(headless_recording_calls(), 0);
    headless_clear_call_log();
    screen_close(screen_from_menu(menu_create()));
    EXPECT_STREQ(headless_call_log(), "");
}

/* A behaviour record shows every slot, so that a change of any one of them shows; a slot that
 * holds an address nobody named shows as ptr, one that a test named by its name. */
TEST_F(CallLogTest, BehavioursShowEverySlotAndPointersTheirNames)
{
    static const char registry[] = "a table";
    // The five pointer slots and the number all differ, so a slot logged in the wrong place would
    // show. The handlers are never run here, which is why one of another type can be cast into a
    // slot.
    static const FieldBehaviour odd = {
        string_field_key, reinterpret_cast<ScreenHandler>(consume_pgdn),
        menu_field_exit,  nullptr,
        bd_prompt,        0x12345678};
    headless_record_calls(1);
    Menu *menu = menu_create();
    // Each @f takes a text and a behaviour from the arguments. A record with six empty slots is
    // logged slot by slot, while a null record is just NULL.
    menu_printf(menu, "@f[#]@f[#]@f[#]", "a", &odd, "b", &plain_behaviour, "c",
                static_cast<const FieldBehaviour *>(nullptr));
    // Named only after the first menu_printf, so the same record shows ptr in the earlier line and
    // consume_pgdn in the next; lines already written do not change.
    headless_name_address(reinterpret_cast<const void *>(consume_pgdn), "consume_pgdn");
    headless_name_address(registry, "registry");
    menu_printf(menu, "@f[#]", "d", &odd);
    ScreenFile *file =
        scr_file_open("/nonexistent/file", reinterpret_cast<const HandlerEntry *>(registry));
    // Naming an address again replaces its name, and a null name below removes it, so three
    // identical calls log registry, renamed and ptr.
    headless_name_address(registry, "renamed");
    scr_file_open("/nonexistent/file", reinterpret_cast<const HandlerEntry *>(registry));
    headless_name_address(registry, nullptr);
    scr_file_open("/nonexistent/file", reinterpret_cast<const HandlerEntry *>(registry));
    EXPECT_EQ(file, nullptr);
    menu_finish(menu);
    screen_close(screen_from_menu(menu));
    EXPECT_STREQ(
        headless_call_log(),
        "menu_create() = M1\n"
        "menu_printf(M1, \"@f[#]@f[#]@f[#]\", "
        "\"a\", {string_field_key, ptr, menu_field_exit, NULL, bd_prompt, 0x12345678}, "
        "\"b\", {NULL, NULL, NULL, NULL, NULL, 0x0}, \"c\", NULL)\n"
        "menu_printf(M1, \"@f[#]\", "
        "\"d\", {string_field_key, consume_pgdn, menu_field_exit, NULL, bd_prompt, 0x12345678})\n"
        "scr_file_open(\"/nonexistent/file\", registry) = NULL\n"
        "scr_file_open(\"/nonexistent/file\", renamed) = NULL\n"
        "scr_file_open(\"/nonexistent/file\", ptr) = NULL\n"
        "menu_finish(M1)\n"
        "screen_from_menu(M1) = S1\n"
        "screen_close(S1)\n");

    headless_reset(); /* forgets the names */
    headless_record_calls(1);
    scr_file_open("/nonexistent/file", reinterpret_cast<const HandlerEntry *>(consume_pgdn));
    EXPECT_STREQ(headless_call_log(), "scr_file_open(\"/nonexistent/file\", ptr) = NULL\n");
}

TEST_F(CallLogTest, RefusedFormatsAndFailuresAreLogged)
{
    headless_record_calls(1);
    // The failure applies to one call only, and the failed create uses up no number: the next menu
    // is M1.
    headless_fail_next("menu_create");
    menu_create();
    Menu *menu = menu_create();
    // The bracket is never closed, so the format is refused; the line is still written, with
    // "ignored" after it.
    menu_printf(menu, "@p[1");
    headless_fail_next("screen_from_menu");
    screen_from_menu(menu);
    EXPECT_STREQ(headless_call_log(), "menu_create() = NULL\n"
                                      "menu_create() = M1\n"
                                      "menu_printf(M1, \"@p[1\") ignored\n"
                                      "screen_from_menu(M1) = NULL\n");
}

/* The call hook sees each line as it is written, while recording is on, in the log's order; the
 * reset removes it. */
TEST_F(CallLogTest, CallHookIsToldOfEachLineAsItIsWritten)
{
    struct Seen {
        std::vector<std::string> lines;
        // Compared at the end with the final length: equal values mean the last line was already
        // in the log when the hook ran.
        size_t log_length = 0; /* the log's length when the last line came */
    } seen;
    // The lambda captures nothing, so it can be passed as a plain function pointer; its state
    // comes in through the context pointer, and seen must outlive the hook.
    headless_set_call_hook(
        [](const char *line, void *context) {
            Seen *s = static_cast<Seen *>(context);
            s->lines.push_back(line);
            s->log_length = strlen(headless_call_log());
        },
        &seen);
    // This menu and its screen still take number 1 of their kinds, which is why the recorded ones
    // below are M2 and S2.
    Menu *menu = menu_create(); /* recording is off: no line, no call */
    menu_finish(menu);
    screen_close(screen_from_menu(menu));
    headless_record_calls(1);
    menu = menu_create();
    menu_finish(menu);
    screen_close(screen_from_menu(menu));
    EXPECT_EQ(seen.lines,
              (std::vector<std::string>{"menu_create() = M2", "menu_finish(M2)",
                                        "screen_from_menu(M2) = S2", "screen_close(S2)"}));
    EXPECT_EQ(seen.log_length, strlen(headless_call_log())) << "the line is in the log by then";

    headless_reset();
    headless_record_calls(1);
    menu = menu_create();
    menu_finish(menu);
    screen_close(screen_from_menu(menu));
    // Four lines came before the reset; the four calls after it were recorded too but did not
    // reach the hook.
    EXPECT_EQ(seen.lines.size(), 4u) << "the reset removed the hook";
}

} /* namespace */
