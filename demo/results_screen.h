/* The results screen of the interactive demo: text lines shown page by page in a bordered window
 * over the whole terminal, until the person goes back to the menu.
 *
 * Keys: PgDn and PgUp turn the page, Enter (on the "Back" field) and Escape go back. Each page is
 * a screen of its own, made from a menu of labels, run, and closed before the next is made. */
#ifndef DEMO_RESULTS_SCREEN_H
#define DEMO_RESULTS_SCREEN_H

#include <string>
#include <vector>

#include "demo/host_records.h"

enum { RESULTS_PAGE_LINES = 18 };

/* Shows lines (each at most 76 characters; longer ones are cut) under title. */
void results_screen_show(const std::vector<std::string> &lines, const char *title);

/* The number of pages that line_count lines take (at least 1). */
int results_page_count(size_t line_count);

#endif
