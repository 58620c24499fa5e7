/* The results screen (see results_screen.h).
 *
 * States: showing page p (0 <= p < page count), or closed. results_screen_show starts on page 0;
 * the key handler ends a page's run with RESULT_NEXT or RESULT_PREVIOUS when there is such a
 * page, with RESULT_RESIZED on a resize (the layout, the lines and the page are made again, the
 * page being the one that holds the first line shown before), and with RESULT_BACK on Enter;
 * Escape ends it with 0. Any other result closes the results screen. */
#include "demo/results_screen.h"

#include <stdio.h>

#include <algorithm>

#include "demo/demo_texts.h"
#include "host/keys.h"
#include "host/screen_library.h"
#include "platform/codepage/codepage.h"
#include "platform/screen/terminal.h"

namespace {

enum {
    RESULT_BACK = 1,     /* Enter: back to the menu */
    RESULT_NEXT = 2,     /* PgDn */
    RESULT_PREVIOUS = 3, /* PgUp */
    RESULT_RESIZED = 4,  /* the terminal's size changed: lay out again */
    TOP_ROW = 2,         /* the interior's first display row: below the status line and border */
    LEFT_COLUMN = 1,
    LEAST_HEIGHT = 3, /* a line, the blank row and Back */
};

const FieldBehaviour back_behaviour = {menu_field_enter, menu_field_exit, menu_field_key,
                                       nullptr,          nullptr,         0};

/* The page on show and how many there are; the key handler reads them. */
int page_now;
int page_total;

uint8_t HOST_CALL results_key(Screen *screen, int32_t key)
{
    int32_t result = 0;
    if (key == KEY_ENTER || key == KEY_ENTER_ALT)
        result = RESULT_BACK;
    else if (key == TERMINAL_KEY_RESIZE)
        result = RESULT_RESIZED;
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

/* A label text the screen library takes: printable bytes of the code page only, at most width
 * of them. */
std::string shown(const std::string &line, size_t width)
{
    std::string text = line.substr(0, width);
    for (char &c : text)
        if (!codepage_printable(demo_codepage(), (unsigned char)c))
            c = '.';
    return text;
}

/* The help line: the keys that work on this page. */
const char *prompt_of_page(void)
{
    if (page_total == 1)
        return demo_text(TEXT_PROMPT_ONE_PAGE);
    if (page_now == 0)
        return demo_text(TEXT_PROMPT_FIRST_PAGE);
    return demo_text(page_now + 1 == page_total ? TEXT_PROMPT_LAST_PAGE : TEXT_PROMPT_MIDDLE_PAGE);
}

int32_t run_page(const ResultsLayout &layout, const std::vector<std::string> &lines,
                 const char *title)
{
    Menu *menu = menu_create();
    if (!menu)
        return 0;
    size_t first = (size_t)page_now * layout.page_lines;
    for (size_t i = first; i < lines.size() && i < first + layout.page_lines; ++i)
        menu_printf(menu, "@p[%d,%d]%s", (int)(i - first), 1,
                    shown(lines[i], layout.line_width).c_str());
    std::string back = std::string("@f[") + demo_text(TEXT_RESULTS_BACK) + "]";
    menu_printf(menu, "@p[%d,%d]", (int)layout.page_lines + 1, 1);
    menu_printf(menu, back.c_str(), NULL, &back_behaviour);
    menu_finish(menu);
    Screen *screen = screen_from_menu(menu);
    if (!screen)
        return 0;
    char heading[160];
    if (page_total > 1)
        snprintf(heading, sizeof heading, demo_text(TEXT_RESULTS_PAGE), title, page_now + 1,
                 page_total);
    else
        snprintf(heading, sizeof heading, "< %s >", title);
    screen_set_border(screen, bd_prompt);
    screen_set_key_handler(screen, results_key);
    screen_set_mouse_handler(screen, sedmou_GreedyClick); /* a click on Back goes back */
    screen_set_position(screen, TOP_ROW, LEFT_COLUMN);
    screen_set_width(screen, layout.width);
    screen_set_height(screen, layout.height);
    screen_set_colours(screen, DEMO_COLOUR_C, DEMO_COLOUR_C, DEMO_COLOUR_D);
    screen_set_border_colour(screen, DEMO_COLOUR_BORDER);
    screen_set_title(screen, heading);
    screen_paint(screen);
    screen_set_prompt(screen, prompt_of_page());
    screen_goto_field(screen, 0);
    int32_t result = screen_run(screen);
    screen_close(screen);
    return result;
}

} // namespace

ResultsLayout results_layout(int32_t rows, int32_t columns)
{
    ResultsLayout layout;
    layout.width = std::max<int32_t>(columns - 2 * LEFT_COLUMN, 4); /* borders on both edges */
    layout.height =
        std::max<int32_t>(rows - TOP_ROW - 1, LEAST_HEIGHT); /* the prompt on the last row */
    layout.line_width = (size_t)layout.width - 2;            /* a blank column each side */
    layout.page_lines = (size_t)layout.height - 2;
    return layout;
}

ResultsLayout results_layout_now(void)
{
    int32_t rows = 0, columns = 0;
    screen_visible_size(&rows, &columns);
    return results_layout(rows, columns);
}

int results_page_count(size_t line_count, size_t page_lines)
{
    if (page_lines < 1)
        page_lines = 1;
    size_t pages = (line_count + page_lines - 1) / page_lines;
    return pages < 1 ? 1 : (int)pages;
}

void results_screen_show(const ResultsContent &content, const char *title)
{
    ResultsLayout layout = results_layout_now();
    std::vector<std::string> lines;
    content.lines(layout.line_width, &lines);
    page_now = 0;
    page_total = results_page_count(lines.size(), layout.page_lines);
    for (;;) {
        int32_t result = run_page(layout, lines, title);
        if (result == RESULT_NEXT) {
            ++page_now;
        } else if (result == RESULT_PREVIOUS) {
            --page_now;
        } else if (result == RESULT_RESIZED) {
            size_t first_shown = (size_t)page_now * layout.page_lines;
            layout = results_layout_now();
            lines.clear();
            content.lines(layout.line_width, &lines);
            page_total = results_page_count(lines.size(), layout.page_lines);
            page_now = std::min<int>((int)(first_shown / layout.page_lines), page_total - 1);
            if (content.resized)
                content.resized();
        } else {
            return;
        }
    }
}
