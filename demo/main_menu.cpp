/* The interactive demo's menu (see main_menu.h).
 *
 * States: menu (the menu screen runs), export (an export runs over the menu, which is the
 * active screen), results (the results screen runs over the menu), closed. screen_run of the
 * menu ends with the chosen item's number from 1, or with 0 on Escape; the start-mode item is
 * handled inside the run by the key handler and never ends it. */
#include "demo/main_menu.h"

#include <stdio.h>

#include <vector>

#include "demo/export_run.h"
#include "demo/results_screen.h"
#include "host/keys.h"
#include "host/screen_library.h"

namespace {

enum {
    MENU_ROW = 2,     /* display position of the menu's interior */
    MENU_COLUMN = 52, /* just right of the lookups' popups, which end in column 50 */
    MENU_WIDTH = 26,  /* interior columns */
};

enum ItemAction {
    ACTION_EXPORT,     /* call the item's export */
    ACTION_START_MODE, /* switch the lookups' start mode */
    ACTION_QUIT,
};

struct MenuItem {
    const char *tmpl;  /* the field's template: label text, '#' where the start mode shows */
    ItemAction action; /* what Enter on it does */
    ExportId id;       /* ACTION_EXPORT only */
};

/* In field order: field i of the menu screen is menu_items[i]. */
const MenuItem menu_items[] = {
    {" 1 Location lookup        ", ACTION_EXPORT, EXPORT_LOOKUP_LOCATIONS},
    {" 2 Doctor lookup          ", ACTION_EXPORT, EXPORT_LOOKUP_DOCTORS},
    {" 3 Area lookup            ", ACTION_EXPORT, EXPORT_LOOKUP_AREAS},
    {" 4 New location           ", ACTION_EXPORT, EXPORT_NEW_LOCATION},
    {" 5 New doctor             ", ACTION_EXPORT, EXPORT_NEW_DOCTOR},
    {" 6 Start mode ############", ACTION_START_MODE, EXPORT_COUNT},
    {" 7 Quit                   ", ACTION_QUIT, EXPORT_COUNT},
};
const int item_count = (int)(sizeof menu_items / sizeof menu_items[0]);
const int mode_item = 5;

const FieldBehaviour item_behaviour = {menu_field_enter, menu_field_exit, menu_field_key,
                                       nullptr, nullptr, 0};

int32_t start_mode; /* the lookups' start mode; the key handler switches it */

std::string mode_text(int32_t mode) {
    char text[32];
    snprintf(text, sizeof text, "%ld %s", (long)mode, mode == 0 ? "remembered" : "first page");
    return text;
}

/* Enter acts on the cursor's item; the digit of an item moves the cursor there and acts on it. */
uint8_t HOST_CALL menu_key(Screen *screen, int32_t key) {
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
        screen_set_field_text(screen, mode_text(start_mode).c_str(), mode_item);
        screen_redraw_fields(screen);
        display_flush();
        return 1;
    }
    screen_set_result(screen, field + 1);
    screen_exit(screen);
    return 1;
}

Screen *make_status_line(const std::string &status) {
    Menu *menu = menu_create();
    if (!menu)
        return nullptr;
    std::string text = status.substr(0, 80);
    for (char &c : text)
        if ((unsigned char)c < 0x20 || (unsigned char)c > 0x7E)
            c = '?';
    menu_printf(menu, "@p[0,0]%s", text.c_str());
    menu_finish(menu);
    Screen *screen = screen_from_menu(menu);
    if (!screen)
        return nullptr;
    screen_set_position(screen, 0, 0);
    screen_set_width(screen, 80);
    screen_set_height(screen, 1);
    screen_set_colours(screen, DEMO_COLOUR_D, DEMO_COLOUR_D, DEMO_COLOUR_D);
    screen_paint(screen);
    return screen;
}

Screen *make_menu(void) {
    Menu *menu = menu_create();
    if (!menu)
        return nullptr;
    for (int i = 0; i < item_count; ++i) {
        int row = i < mode_item ? i : i + 1; /* a blank row before the start mode */
        menu_printf(menu, "@p[%d,%d]", row, 0);
        std::string field = std::string("@f[") + menu_items[i].tmpl + "]";
        menu_printf(menu, field.c_str(), NULL, &item_behaviour);
    }
    menu_finish(menu);
    Screen *screen = screen_from_menu(menu);
    if (!screen)
        return nullptr;
    screen_set_border(screen, bd_prompt);
    screen_set_key_handler(screen, menu_key);
    screen_set_position(screen, MENU_ROW, MENU_COLUMN);
    screen_set_width(screen, MENU_WIDTH);
    screen_set_colours(screen, DEMO_COLOUR_C, DEMO_COLOUR_C, DEMO_COLOUR_D);
    screen_set_border_colour(screen, DEMO_COLOUR_BORDER);
    screen_set_title(screen, "< Demo host >");
    screen_set_field_text(screen, mode_text(start_mode).c_str(), mode_item);
    screen_paint(screen);
    screen_set_prompt(screen, "Enter: call  Esc: quit");
    return screen;
}

void call_export(const MenuSession &session, Screen *menu, ExportId id) {
    host_context_set_active_screen(&session.host->context, menu);
    ExportOutcome outcome = export_run(session.library, id, session.host, start_mode);
    host_context_set_active_screen(&session.host->context, nullptr);
    std::vector<std::string> lines;
    export_outcome_lines(outcome, session.station, &lines);
    results_screen_show(lines, export_info(id)->name);
}

} // namespace

void main_menu_run(const MenuSession &session) {
    start_mode = session.start_mode;
    Screen *status = make_status_line(session.status);
    Screen *menu = make_menu();
    while (menu) {
        int32_t chosen = screen_run(menu) - 1;
        if (chosen < 0 || chosen >= item_count || menu_items[chosen].action != ACTION_EXPORT)
            break;
        call_export(session, menu, menu_items[chosen].id);
    }
    if (menu)
        screen_close(menu);
    if (status)
        screen_close(status);
}
