/* The results screen of the interactive demo: text lines shown page by page in a bordered window
 * under the status line, as wide and as tall as the part of the display that a person sees
 * (screen_visible_size: the whole terminal where it is larger than 80 x 25), until the person
 * goes back to the menu.
 *
 * Keys: PgDn and PgUp turn the page where there is one to turn to, Enter (on the "Back" field)
 * and Escape go back; the help line names the keys that work on the page shown. Each page is a
 * screen of its own, made from a menu of labels, run, and closed before the next is made. */
#ifndef DEMO_RESULTS_SCREEN_H
#define DEMO_RESULTS_SCREEN_H

#include <stdint.h>

#include <string>
#include <vector>

#include "demo/host_records.h"

/* Where the window lies on a display of which rows x columns are seen: its interior starts on
 * display row 2 and column 1 and reaches to one cell from the right and bottom edges. */
struct ResultsLayout {
    int32_t width;      /* interior columns */
    int32_t height;     /* interior rows */
    size_t line_width;  /* the longest line shown whole */
    size_t page_lines;  /* lines on a page, above a blank row and the Back field */
};
ResultsLayout results_layout(int32_t rows, int32_t columns);
/* The layout for what the display shows now. */
ResultsLayout results_layout_now(void);

/* Shows lines (longer ones than layout.line_width are cut) under title, laid out as given. */
void results_screen_show(const ResultsLayout &layout, const std::vector<std::string> &lines,
                         const char *title);

/* The number of pages that line_count lines take at page_lines a page (at least 1). */
int results_page_count(size_t line_count, size_t page_lines);

#endif
