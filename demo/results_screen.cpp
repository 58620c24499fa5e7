/* The results screen (see results_screen.h).
 *
 * States: showing page p (0 <= p < page count), or closed. results_screen_show starts on page 0;
 * the key handler ends a page's run with RESULT_NEXT or RESULT_PREVIOUS when there is such a
 * page, and with RESULT_BACK on Enter; Escape ends it with 0. Any result but a page turn closes
 * the results screen. */
#include "demo/results_screen.h"

#include "host/keys.h"
#include "host/screen_library.h"

namespace {

enum {
    RESULT_BACK = 1,     /* Enter: back to the menu */
    RESULT_NEXT = 2,     /* PgDn */
    RESULT_PREVIOUS = 3, /* PgUp */
    LINE_WIDTH = 76,     /* columns of a line inside the window */
};

const FieldBehaviour back_behaviour = {menu_field_enter, menu_field_exit, menu_field_key,
                                       nullptr, nullptr, 0};

/* The page on show and how many there are; the key handler reads them. */
int page_now;
int page_total;

uint8_t HOST_CALL results_key(Screen *screen, int32_t key) {
    int32_t result = 0;
    if (key == KEY_ENTER || key == KEY_ENTER_ALT)
        result = RESULT_BACK;
    else if (key == KEY_PGDN && page_now + 1 < page_total)
        result = RESULT_NEXT;
    else if (key == KEY_PGUP && page_now > 0)
        result = RESULT_PREVIOUS;
    else if (key == KEY_PGDN || key == KEY_PGUP)
        return 1; /* no such page: nothing to do */
    else
        return 0;
    screen_set_result(screen, result);
    screen_exit(screen);
    return 1;
}

/* A label text the screen library takes: printable bytes only, at most LINE_WIDTH of them. */
std::string shown(const std::string &line) {
    std::string text = line.substr(0, LINE_WIDTH);
    for (char &c : text)
        if ((unsigned char)c < 0x20 || (unsigned char)c > 0x7E)
            c = '.';
    return text;
}

int32_t run_page(const std::vector<std::string> &lines, const char *title) {
    Menu *menu = menu_create();
    if (!menu)
        return 0;
    size_t first = (size_t)page_now * RESULTS_PAGE_LINES;
    for (size_t i = first; i < lines.size() && i < first + RESULTS_PAGE_LINES; ++i)
        menu_printf(menu, "@p[%d,%d]%s", (int)(i - first), 1, shown(lines[i]).c_str());
    menu_printf(menu, "@p[%d,%d]@f[ Back ]", RESULTS_PAGE_LINES + 1, 1, NULL, &back_behaviour);
    menu_finish(menu);
    Screen *screen = screen_from_menu(menu);
    if (!screen)
        return 0;
    std::string heading = std::string("< ") + title;
    if (page_total > 1)
        heading += " (page " + std::to_string(page_now + 1) + " of " + std::to_string(page_total) + ")";
    heading += " >";
    screen_set_border(screen, bd_prompt);
    screen_set_key_handler(screen, results_key);
    screen_set_position(screen, 2, 1);
    screen_set_width(screen, LINE_WIDTH + 2);
    screen_set_colours(screen, DEMO_COLOUR_C, DEMO_COLOUR_C, DEMO_COLOUR_D);
    screen_set_border_colour(screen, DEMO_COLOUR_BORDER);
    screen_set_title(screen, heading.c_str());
    screen_paint(screen);
    screen_set_prompt(screen, page_total > 1 ? "PgDn/PgUp: page  Enter or Esc: back"
                                             : "Enter or Esc: back to the menu");
    screen_goto_field(screen, 0);
    int32_t result = screen_run(screen);
    screen_close(screen);
    return result;
}

} // namespace

int results_page_count(size_t line_count) {
    size_t pages = (line_count + RESULTS_PAGE_LINES - 1) / RESULTS_PAGE_LINES;
    return pages < 1 ? 1 : (int)pages;
}

void results_screen_show(const std::vector<std::string> &lines, const char *title) {
    page_now = 0;
    page_total = results_page_count(lines.size());
    for (;;) {
        int32_t result = run_page(lines, title);
        if (result == RESULT_NEXT)
            ++page_now;
        else if (result == RESULT_PREVIOUS)
            --page_now;
        else
            return;
    }
}
