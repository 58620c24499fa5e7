/* The key loop (screen_run) and the small operations around it.
 *
 * screen_run paints the screen when it is not on the display yet, then takes keys from the
 * backend one at a time until the run ends. For each key:
 *   1. the screen's key handler, when it has one, sees the key first;
 *   2. if the handler called screen_exit, the run ends with the value last given to
 *      screen_set_result (0 when none was given);
 *   3. if the handler consumed the key (non-zero), that is all;
 *   4. otherwise the library handles it: Escape ends the run with 0; Up / Down, Tab / Shift-Tab
 *      and Enter move the cursor field; a text field takes typing and its editing keys.
 * The run also ends, with 0, when the backend has no more keys (the headless script ran out) or
 * when the screen is closed during the run. Before each key the display is flushed, so a person
 * always sees the screen as it stands. A mouse event goes to the screen's mouse handler, which
 * turns it into keys that take the same path (mouse.cpp); a screen without one ignores it. */
#include <new>

#include "host/keys.h"
#include "platform/screen/backend.h"
#include "platform/screen/call_log.h"
#include "platform/screen/internal.h"

using namespace cscape;

namespace {

void move_up(Screen *screen) { field_vertical(screen, -1); }
void move_down(Screen *screen) { field_vertical(screen, 1); }
void move_next(Screen *screen) { field_step(screen, 1); }
void move_previous(Screen *screen) { field_step(screen, -1); }

struct LibraryKey {
    int32_t key;                    /* 16-bit key code */
    void (*action)(Screen *screen); /* what the library does with it */
};

/* The library's own handling of keys that its key handler left alone, Escape apart. */
const LibraryKey library_keys[] = {
    {KEY_UP, move_up},      {KEY_DOWN, move_down},
    {KEY_TAB, move_next},   {KEY_SHIFT_TAB, move_previous},
    {KEY_ENTER, move_next}, {KEY_ENTER_ALT, move_next},
};

/* Escape as the PC gives it (0x011B), or any key code whose character byte is ESC. */
bool is_escape(int32_t key) { return key >= 0 && key <= 0xFFFF && (key & 0xFF) == 0x1B; }

void library_handle_key(Screen *screen, int32_t key)
{
    for (const LibraryKey &entry : library_keys) {
        if (entry.key == key) {
            entry.action(screen);
            return;
        }
    }
    field_edit_key(screen, key);
}

/* A mouse event of the run: the screen's mouse handler makes keys of it, or nothing. */
void run_mouse(KeyRun *run, const MouseEvent &event)
{
    Screen *screen = run->screen;
    if (screen->mouse_handler == sedmou_GreedyClick) {
        mouse_greedy_click(run, event);
        return;
    }
    if (call_log_on())
        call_log_line(log_mouse(event) + " -> " + run->name +
                      (screen->mouse_handler == nullptr
                           ? " has no mouse handler"
                           : " has a mouse handler that does nothing"));
}

/* Runs the keys; returns the run's result. The screen is live on entry; it may be closed (made
 * not live) by a handler during the run. */
int32_t run_keys(Screen *screen)
{
    KeyRun run = {screen, call_log_on() ? log_screen(screen) : std::string(), false, 0};
    for (;;) {
        draw_place_cursor(screen);
        backend_current()->flush();
        MouseEvent mouse = {MOUSE_CLICK, -1, -1};
        int32_t key = backend_current()->read_key(screen, &mouse);
        if (screen->close_pending)
            return 0;
        if (key == BACKEND_NO_KEY) {
            if (call_log_on())
                call_log_line("keys ran out -> " + run.name + " ends as on Escape");
            return 0;
        }
        if (key == BACKEND_MOUSE)
            run_mouse(&run, mouse);
        else
            key_run_deliver(&run, key);
        if (run.ended)
            return run.result;
    }
}

} /* namespace */

namespace cscape {

void key_run_deliver(KeyRun *run, int32_t key)
{
    Screen *screen = run->screen;
    if (run->ended)
        return;
    bool consumed = false;
    if (screen->key_handler != nullptr)
        consumed = screen->key_handler(screen, key) != 0;
    if (call_log_on())
        call_log_line("key " + log_key(key) + " -> " + run->name +
                      (consumed ? " consumed" : " not consumed"));
    if (screen->close_pending) {
        run->ended = true;
        run->result = 0;
        return;
    }
    if (screen->exit_requested) {
        run->ended = true;
        run->result = screen->result;
        return;
    }
    if (consumed)
        return;
    if (is_escape(key)) {
        run->ended = true;
        run->result = 0;
        return;
    }
    library_handle_key(screen, key);
}

} /* namespace cscape */

extern "C" {

int32_t HOST_CALL screen_run(Screen *screen)
{
    int32_t result = 0;
    bool ran = handle_live(screen);
    if (ran) {
        if (!screen->painted) {
            try {
                draw_paint(screen);
            } catch (const std::bad_alloc &) {
                screen->saved.clear(); /* runs unpainted rather than not at all */
                screen->painted = false;
            }
        }
        screen->exit_requested = false;
        ++screen->running;
        result = run_keys(screen);
        --screen->running;
        screen->exit_requested = false;
    }
    bool closed = ran && screen->close_pending;
    if (call_log_on())
        call_log_line("screen_run(" +
                      (closed ? "S" + std::to_string(screen->number) : log_screen(screen)) +
                      ") = " + std::to_string(result));
    if (closed && screen->running == 0)
        screen_destroy(screen);
    return result;
}

void HOST_CALL screen_set_result(Screen *screen, int32_t value)
{
    if (handle_live(screen))
        screen->result = value;
    if (call_log_on())
        call_log_line("screen_set_result(" + log_screen(screen) + ", " + std::to_string(value) +
                      ")");
}

void HOST_CALL screen_exit(Screen *screen)
{
    if (handle_live(screen))
        screen->exit_requested = true;
    if (call_log_on())
        call_log_line("screen_exit(" + log_screen(screen) + ")");
}

int32_t HOST_CALL key_char(int32_t key)
{
    int32_t c = key & 0xFF;
    if (call_log_on())
        call_log_line("key_char(" + log_key(key) + ") = " + std::to_string(c));
    return c;
}

void HOST_CALL sound_tone(int32_t tone, int32_t duration)
{
    if (call_log_on())
        call_log_line("sound_tone(" + std::to_string(tone) + ", " + std::to_string(duration) + ")");
    headless_note_tone(tone);
    backend_current()->beep(tone, duration);
}

} /* extern "C" */
