/* The interactive demo: a status line across the top of the terminal and a menu, built with the
 * screen library's own menus, from which a person calls each of the five exports and then sees
 * what it returned on the results screen. Its texts are in the demo's language (demo_texts.h).
 *
 * Menu items, top to bottom: Location lookup, Doctor lookup, Area lookup, New location,
 * New doctor, the lookups' start mode (Enter switches between 0, open on the remembered entry,
 * and 1, open on the first page), the lookups' list order (the display order settings of the
 * location and doctor lookups, display_order.h: Enter switches both between 0, code order, and
 * 1, name order; a mix of the two shows as such and goes to code order), Quit; numbered 1 to 8.
 * Up, Down, Tab and Shift-Tab move; Enter chooses; an item's digit moves to it and chooses it;
 * Escape quits like Quit. While an export runs, the menu's screen is the host's active screen.
 *
 * The status line is as wide as the part of the display a person sees (the whole terminal where
 * it is wider than 80 columns) and is made afresh after every call and on every resize that the
 * menu or the results screen sees, so that it follows the terminal. While the store fails the
 * demo's own calls (the ones after each export, and the list order's), the status line says so
 * first ("Store unavailable |"), until a call finds it answering again. */
#ifndef DEMO_MAIN_MENU_H
#define DEMO_MAIN_MENU_H

#include <stdint.h>

#include <string>

#include "demo/host_records.h"
#include "demo/lookups_library.h"
#include "demo/store_condition.h"

struct MenuSession {
    const LookupsLibrary *library; /* bound exports */
    DemoHost *host;                /* context handed to them */
    uint32_t station;              /* for the status line and the remembered entries shown */
    int32_t start_mode;            /* initial start mode of the lookups */
    int32_t language;              /* the user's language, for the status line */
    int32_t fallback;              /* the host's fallback language, likewise */
    std::string store;             /* the store's path, likewise (as the file system has it) */
    bool codepage_unshown = false; /* the terminal cannot show all of the code page: the status
                                      line says so first */
    StoreCondition answered = {};  /* how the store answered the demo's last calls: the status
                                      line says so first while it fails */
};

/* Runs the menu until the person quits. */
void main_menu_run(const MenuSession &session);

/* The status line's text for a line of width columns, in the code page: the store's path as
 * given when it fits, else with the home directory (home, when not empty) written ~, else cut in
 * the middle with "..." so that its start and its file name show. The path is read as UTF-8; a
 * character that the code page lacks, and a byte without a printable character, show as '?'.
 * When the store fails, a notice saying so comes first; then, when the terminal cannot show the
 * code page, a notice saying that. */
std::string menu_status_text(const MenuSession &session, const std::string &home, size_t width);

#endif
