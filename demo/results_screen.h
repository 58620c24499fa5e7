/* The results screen of the interactive demo: text lines shown page by page in a bordered window
 * under the status line, as wide and as tall as the part of the display that a person sees
 * (screen_visible_size: the whole terminal where it is larger than 80 x 25), until the person
 * goes back to the menu. After every resize that reaches it (TERMINAL_KEY_RESIZE, while the
 * host has resize keys on) it is laid out again: its lines made again for the new width, on the
 * page that holds the first line shown before.
 *
 * Keys: PgDn and PgUp turn the page where there is one to turn to, Enter (on the "Back" field)
 * and Escape go back; the help line names the keys that work on the page shown. Each page is a
 * screen of its own, made from a menu of labels, run, and closed before the next is made. */
#ifndef DEMO_RESULTS_SCREEN_H
#define DEMO_RESULTS_SCREEN_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "demo/host_records.h"

/* Where the window lies on a display of which rows x columns are seen: its interior starts on
 * display row 2 and column 1 and reaches to one cell from the right and bottom edges. */
struct ResultsLayout {
    int32_t width;     /* interior columns */
    int32_t height;    /* interior rows */
    size_t line_width; /* the longest line shown whole */
    size_t page_lines; /* lines on a page, above a blank row and the Back field */
};
ResultsLayout results_layout(int32_t rows, int32_t columns);
/* The layout for what the display shows now. */
ResultsLayout results_layout_now(void);

/* What a results screen shows, and what else is laid out again with it. */
struct ResultsContent {
    /* Appends the lines for a width (longer ones are cut); called again after every resize. */
    std::function<void(size_t width, std::vector<std::string> *lines)> lines;
    std::function<void(void)> resized; /* after every resize, before the page shows; may be empty */
};

/* Shows content under title, laid out for what the display shows now and again on every resize. */
void results_screen_show(const ResultsContent &content, const char *title);

/* The number of pages that line_count lines take at page_lines a page (at least 1). */
int results_page_count(size_t line_count, size_t page_lines);

#endif
