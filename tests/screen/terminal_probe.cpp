/* A small program that runs one screen on the terminal backend, for the terminal test script
 * (terminal_test.sh) to drive from tmux. It shows a bordered list of three text fields titled
 * "Probe"; F10 ends the run with the cursor field's number plus one, Escape with 0. Afterwards,
 * with the terminal given back, it writes "result=N text=FIELD0" (trailing blanks dropped) to the
 * file named by its first argument (standard output is the terminal).
 *
 * With a second argument "low" the screen sits at the foot of the 80 x 25 display, its prompt
 * line on display row 24, under a line "Probe top line" on display row 0: a screen that needs
 * all 25 rows. With "no-mouse" it asks the terminal for no mouse reports.
 *
 * The screen has the mouse handler sedmou_GreedyClick: the fields are on display rows 3-5,
 * columns 6-15 (the border around them on rows 2-6, columns 4-17). */
#include <stdio.h>
#include <string.h>

#include "host/screen_library.h"
#include "platform/screen/terminal.h"

namespace {

const FieldBehaviour text_field = {
    string_field_enter, nullptr, string_field_key, nullptr, nullptr, 0xFFF1};

uint8_t HOST_CALL probe_keys(Screen *screen, int32_t key)
{
    if (key != 0x4400) /* F10 */
        return 0;
    screen_set_result(screen, screen_current_field(screen) + 1);
    screen_exit(screen);
    return 1;
}

/* A line of text on display row 0, without a border. */
Screen *top_line(void)
{
    Menu *menu = menu_create();
    menu_printf(menu, "@p[0,0]Probe top line");
    Screen *screen = screen_from_menu(menu);
    screen_set_position(screen, 0, 0);
    screen_set_width(screen, 80);
    screen_set_height(screen, 1);
    screen_set_colours(screen, 0x70, 0x70, 0x70);
    screen_paint(screen);
    return screen;
}

} /* namespace */

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3)
        return 2;
    bool low = argc == 3 && strcmp(argv[2], "low") == 0;
    if (argc == 3 && strcmp(argv[2], "no-mouse") == 0)
        screen_terminal_mouse(0);
    if (screen_use_terminal() != 0)
        return 1;
    Screen *top = low ? top_line() : nullptr;
    Menu *menu = menu_create();
    for (int row = 0; row < 3; ++row) {
        menu_printf(menu, "@p[%d,%d]", row, 1);
        menu_printf(menu, "@f[##########]", static_cast<const char *>(nullptr), &text_field);
    }
    Screen *screen = screen_from_menu(menu);
    screen_set_border(screen, bd_prompt);
    screen_set_position(screen, low ? 21 : 3, 5); /* low: the prompt on row 21 + 3 = 24 */
    screen_set_width(screen, 12);
    screen_set_colours(screen, 0x1F, 0x17, 0x70);
    screen_set_border_colour(screen, 0x1E);
    screen_set_title(screen, "Probe");
    screen_set_key_handler(screen, probe_keys);
    screen_set_mouse_handler(screen, sedmou_GreedyClick);
    screen_paint(screen);
    screen_set_prompt(screen, "ESC exits");
    int32_t result = screen_run(screen);
    char text[16] = {};
    strncpy(text, screen_field_text(screen, 0), sizeof text - 1);
    for (size_t n = strlen(text); n > 0 && text[n - 1] == ' '; --n)
        text[n - 1] = '\0';
    screen_close(screen);
    if (top != nullptr)
        screen_close(top);
    screen_end_terminal();
    FILE *report = fopen(argv[1], "w");
    if (report == nullptr)
        return 1;
    fprintf(report, "result=%d text=%s\n", static_cast<int>(result), text);
    fclose(report);
    return 0;
}
