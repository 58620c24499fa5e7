/* The interactive demo's menu (see main_menu.h).
 *
 * States: menu (the menu screen runs), export (an export runs over the menu, which is the
 * active screen), results (the results screen runs over the menu), closed. screen_run of the
 * menu ends with the chosen item's number from 1, or with 0 on Escape; the start-mode and
 * list-order items are handled inside the run by the key handler and never end it.
 *
 * Resize keys (terminal.h) are on in the menu and results states and off while an export runs,
 * whose screens do not expect them: a resize in the menu makes the status line again, one on the
 * results screen lays that out again with the status line, and after an export the status line
 * is made again in any case. */
#include "demo/main_menu.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "demo/demo_texts.h"
#include "demo/display_order.h"
#include "demo/export_run.h"
#include "demo/results_screen.h"
#include "host/keys.h"
#include "host/screen_library.h"
#include "platform/codepage/codepage.h"
#include "platform/screen/terminal.h"

namespace {

enum {
    MENU_ROW = 2,           /* display position of the menu's interior */
    MENU_COLUMN = 52,       /* just right of the lookups' popups, which end in column 50 */
    MENU_WIDTH = 26,        /* interior columns: the forms' windows cover it whole */
    MODE_WIDTH = 12,        /* data positions of the start mode's and the list order's value */
    ELLIPSIS_LEAST = 8,     /* room below which a path is only cut at its end */
    ERROR_TONE_LENGTH = 10, /* the tone when the list order cannot be written, as the forms' */
};

enum ItemAction {
    ACTION_EXPORT,     /* call the item's export */
    ACTION_START_MODE, /* switch the lookups' start mode */
    ACTION_ORDER,      /* switch the lookups' display order in the settings store */
    ACTION_QUIT,
};

struct MenuItem {
    DemoText label;    /* after the item's digit */
    ItemAction action; /* what Enter on it does */
    ExportId id;       /* ACTION_EXPORT only */
};

/* In field order: field i of the menu screen is menu_items[i], numbered i + 1. */
const MenuItem menu_items[] = {
    {TEXT_MENU_LOCATIONS, ACTION_EXPORT, EXPORT_LOOKUP_LOCATIONS},
    {TEXT_MENU_DOCTORS, ACTION_EXPORT, EXPORT_LOOKUP_DOCTORS},
    {TEXT_MENU_AREAS, ACTION_EXPORT, EXPORT_LOOKUP_AREAS},
    {TEXT_MENU_NEW_LOCATION, ACTION_EXPORT, EXPORT_NEW_LOCATION},
    {TEXT_MENU_NEW_DOCTOR, ACTION_EXPORT, EXPORT_NEW_DOCTOR},
    {TEXT_MENU_START_MODE, ACTION_START_MODE, EXPORT_COUNT},
    {TEXT_MENU_ORDER, ACTION_ORDER, EXPORT_COUNT},
    {TEXT_MENU_QUIT, ACTION_QUIT, EXPORT_COUNT},
};
const int item_count = (int)(sizeof menu_items / sizeof menu_items[0]);
const int mode_item = 5; /* the first item after the blank row */
const int order_item = 6;

const FieldBehaviour item_behaviour = {menu_field_enter, menu_field_exit, menu_field_key,
                                       nullptr,          nullptr,         0};

int32_t start_mode;       /* the lookups' start mode; the key handler switches it */
MenuSession *session_now; /* the session that main_menu_run runs, with what the store answered */
Screen *status_line;      /* the status line on show, or null */

const char *mode_text(int32_t mode)
{
    return demo_text(mode == 0 ? TEXT_MODE_REMEMBERED : TEXT_MODE_FIRST_PAGE);
}

const char *order_text(DisplayOrder order)
{
    switch (order) {
    case ORDER_CODE: return demo_text(TEXT_ORDER_CODE);
    case ORDER_NAME: return demo_text(TEXT_ORDER_NAME);
    case ORDER_MIXED: return demo_text(TEXT_ORDER_MIXED);
    default: return demo_text(TEXT_ORDER_UNKNOWN);
    }
}

/* An item's field template: " N label", then for the start mode and the list order the data
 * positions of their value, in the menu's last MODE_WIDTH columns. */
std::string item_template(int index)
{
    std::string text = " " + std::to_string(index + 1) + " " + demo_text(menu_items[index].label);
    ItemAction action = menu_items[index].action;
    if (action == ACTION_START_MODE || action == ACTION_ORDER) {
        text.resize(MENU_WIDTH - MODE_WIDTH, ' ');
        text += std::string(MODE_WIDTH, '#');
    }
    text.resize(MENU_WIDTH, ' ');
    return text;
}

Screen *make_status_line(const MenuSession &session);

/* The status line made again for what the display shows now. */
void remake_status_line(void)
{
    if (status_line)
        screen_close(status_line);
    status_line = make_status_line(*session_now);
}

/* What the store answered the demo's latest calls: the status line follows it. */
void store_answered(const StoreCondition &condition)
{
    const bool changed = condition.status != session_now->answered.status ||
                         condition.reason != session_now->answered.reason;
    session_now->answered = condition;
    if (changed)
        remake_status_line();
}

/* The list order's value as the settings store holds it now. */
void show_order(Screen *menu)
{
    StoreCondition condition;
    screen_set_field_text(menu, order_text(display_order_now(&condition)), order_item);
    store_answered(condition);
}

/* Enter acts on the cursor's item; the digit of an item moves the cursor there and acts on it. A
 * resize makes the status line again. */
uint8_t HOST_CALL menu_key(Screen *screen, int32_t key)
{
    if (key == TERMINAL_KEY_RESIZE) {
        remake_status_line();
        return 1;
    }
    int32_t field = screen_current_field(screen);
    int32_t digit = key_char(key) - '1';
    if (digit >= 0 && digit < item_count) {
        field = digit;
        screen_goto_field(screen, field);
    } else if (key != KEY_ENTER && key != KEY_ENTER_ALT) {
        return 0;
    }
    if (field < 0 || field >= item_count)
        return 1;
    if (menu_items[field].action == ACTION_START_MODE) {
        start_mode = start_mode == 0 ? 1 : 0;
        screen_set_field_text(screen, mode_text(start_mode), mode_item);
        screen_redraw_fields(screen);
        display_flush();
        return 1;
    }
    if (menu_items[field].action == ACTION_ORDER) {
        /* From code order to name order; from name order, a mix, or an order that cannot be
         * read, to code order. */
        StoreCondition read;
        DisplayOrder next = display_order_now(&read) == ORDER_CODE ? ORDER_NAME : ORDER_CODE;
        if (display_order_set(next) != 0)
            sound_tone(DEMO_ERROR_TONE, ERROR_TONE_LENGTH); /* the store refused: as it holds */
        show_order(screen);
        screen_redraw_fields(screen);
        display_flush();
        return 1;
    }
    screen_set_result(screen, field + 1);
    screen_exit(screen);
    return 1;
}

/* Text in the code page with every byte that has no printable character as '?'. */
std::string printable(std::string text)
{
    for (char &c : text)
        if (!codepage_printable(demo_codepage(), (unsigned char)c))
            c = '?';
    return text;
}

/* path in at most room characters, its middle given up for "...". */
std::string cut_middle(const std::string &path, size_t room)
{
    if (path.size() <= room)
        return path;
    if (room < ELLIPSIS_LEAST)
        return path.substr(0, room);
    size_t head = (room - 3) / 3; /* the file name at the end matters most */
    size_t tail = room - 3 - head;
    return path.substr(0, head) + "..." + path.substr(path.size() - tail);
}

Screen *make_status_line(const MenuSession &session)
{
    int32_t columns = 0;
    screen_visible_size(nullptr, &columns);
    const char *home = getenv("HOME");
    std::string text = menu_status_text(session, home ? home : "", (size_t)columns);
    Menu *menu = menu_create();
    if (!menu)
        return nullptr;
    menu_printf(menu, "@p[0,0]%s", text.c_str());
    menu_finish(menu);
    Screen *screen = screen_from_menu(menu);
    if (!screen)
        return nullptr;
    screen_set_position(screen, 0, 0);
    screen_set_width(screen, columns);
    screen_set_height(screen, 1);
    screen_set_colours(screen, DEMO_COLOUR_D, DEMO_COLOUR_D, DEMO_COLOUR_D);
    screen_paint(screen);
    return screen;
}

Screen *make_menu(void)
{
    Menu *menu = menu_create();
    if (!menu)
        return nullptr;
    int last_row = 0;
    for (int i = 0; i < item_count; ++i) {
        last_row = i < mode_item ? i : i + 1; /* a blank row before the start mode */
        menu_printf(menu, "@p[%d,%d]", last_row, 0);
        std::string field = "@f[" + item_template(i) + "]";
        menu_printf(menu, field.c_str(), NULL, &item_behaviour);
    }
    menu_printf(menu, "@p[%d,%d]%s", last_row + 2, 1, demo_text(TEXT_MENU_MOVE));
    menu_finish(menu);
    Screen *screen = screen_from_menu(menu);
    if (!screen)
        return nullptr;
    screen_set_border(screen, bd_prompt);
    screen_set_key_handler(screen, menu_key);
    screen_set_mouse_handler(screen, sedmou_GreedyClick); /* a click on an item calls it */
    screen_set_position(screen, MENU_ROW, MENU_COLUMN);
    screen_set_width(screen, MENU_WIDTH);
    screen_set_colours(screen, DEMO_COLOUR_C, DEMO_COLOUR_C, DEMO_COLOUR_D);
    screen_set_border_colour(screen, DEMO_COLOUR_BORDER);
    screen_set_title(screen, demo_text(TEXT_MENU_TITLE));
    screen_set_field_text(screen, mode_text(start_mode), mode_item);
    show_order(screen);
    screen_paint(screen);
    screen_set_prompt(screen, demo_text(TEXT_MENU_PROMPT));
    return screen;
}

void call_export(const MenuSession &session, Screen *menu, ExportId id)
{
    host_context_set_active_screen(&session.host->context, menu);
    int32_t resize_keys = screen_resize_keys(0);
    ExportOutcome outcome =
        export_run(session.library, id, session.host, start_mode, session.station);
    screen_resize_keys(resize_keys);
    host_context_set_active_screen(&session.host->context, nullptr);
    session_now->answered = outcome.store;
    remake_status_line(); /* the terminal may be wider or narrower now */
    ResultsContent content;
    content.lines = [&](size_t width, std::vector<std::string> *lines) {
        export_outcome_lines(outcome, session.station, width, lines);
    };
    content.resized = remake_status_line;
    results_screen_show(content, export_info(id)->name);
}

} // namespace

std::string menu_status_text(const MenuSession &session, const std::string &home, size_t width)
{
    const int codepage = (int)demo_codepage().number;
    char head[300], notice[100] = "";
    if (session.codepage_unshown)
        snprintf(notice, sizeof notice, demo_text(TEXT_CODEPAGE_UNSHOWN), codepage);
    snprintf(head, sizeof head, demo_text(TEXT_STATUS), (unsigned long)session.station,
             (long)session.language, (int)session.fallback, codepage, "");
    std::string lead =
        printable(store_condition_notice(session.answered) + std::string(notice) + head);
    std::string path = printable(demo_text_in_codepage(demo_codepage(), session.store));
    size_t room = width > lead.size() ? width - lead.size() : 0;
    if (path.size() > room && !home.empty() && path.size() > home.size() &&
        path.compare(0, home.size(), home) == 0 && path[home.size()] == '/')
        path = "~" + path.substr(home.size());
    return (lead + cut_middle(path, room)).substr(0, width);
}

void main_menu_run(const MenuSession &session)
{
    start_mode = session.start_mode;
    MenuSession live = session;
    session_now = &live;
    int32_t resize_keys = screen_resize_keys(1);
    status_line = make_status_line(live);
    Screen *menu = make_menu();
    while (menu) {
        int32_t chosen = screen_run(menu) - 1;
        if (chosen < 0 || chosen >= item_count || menu_items[chosen].action != ACTION_EXPORT)
            break;
        call_export(live, menu, menu_items[chosen].id);
        show_order(menu); /* another workstation may have switched it */
        screen_redraw_fields(menu);
    }
    if (menu)
        screen_close(menu);
    if (status_line)
        screen_close(status_line);
    status_line = nullptr;
    session_now = nullptr;
    screen_resize_keys(resize_keys);
}
