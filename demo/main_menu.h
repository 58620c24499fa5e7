/* The interactive demo: a status line across the top of the terminal and a menu, built with the
 * screen library's own menus, from which a person calls each of the five exports and then sees
 * what it returned on the results screen.
 *
 * Menu items, top to bottom: Location lookup, Doctor lookup, Area lookup, New location,
 * New doctor, the lookups' start mode (Enter switches between 0, open on the remembered entry,
 * and 1, open on the first page), Quit; numbered 1 to 7. Up, Down, Tab and Shift-Tab move; Enter
 * chooses; an item's digit moves to it and chooses it; Escape quits like Quit. While an export
 * runs, the menu's screen is the host's active screen. */
#ifndef DEMO_MAIN_MENU_H
#define DEMO_MAIN_MENU_H

#include <stdint.h>

#include <string>

#include "demo/host_records.h"
#include "demo/lookups_library.h"

struct MenuSession {
    const LookupsLibrary *library; /* bound exports */
    DemoHost *host;                /* context handed to them */
    uint32_t station;              /* for the remembered entries shown */
    int32_t start_mode;            /* initial start mode of the lookups */
    std::string status;            /* the status line's text */
};

/* Runs the menu until the person quits. */
void main_menu_run(const MenuSession &session);

#endif
