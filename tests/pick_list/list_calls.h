/* The screen calls that the list engine makes, as call-log lines (platform/screen/headless.h),
 * written from what the engine must do rather than from what it does: building and configuring
 * the list's screen, and opening it once filled. The tests of the list engine and of the three
 * lookups put these together with the fill, the keys and the close into the whole log they
 * expect (test_common::same_lines compares them with the log). The log must name pick_list_key
 * (name_list_handler). */
#ifndef TESTS_PICK_LIST_LIST_CALLS_H
#define TESTS_PICK_LIST_LIST_CALLS_H

#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "lookup/pick_list.h"
#include "platform/screen/headless.h"
#include "tests/common/call_log.h"

namespace list_calls {

using test_common::Lines;
using test_common::operator+;

/* The field behaviour of every row: none, none, the string-field key handler, none, none, 0xFFF1. */
inline const char ROW_BEHAVIOUR[] = "{NULL, NULL, string_field_key, NULL, NULL, 0xFFF1}";

inline void name_list_handler()
{
    headless_name_address(reinterpret_cast<const void *>(pick_list_key), "pick_list_key");
}

inline std::string attr(uint8_t value)
{
    char text[8];
    snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

inline std::string quoted(const std::string &text) { return "\"" + text + "\""; }

/* menu_create to screen_set_style for a list of one data segment of `positions` columns between
 * blank segments of width 0, the row at column 1 of a window two columns wider. */
inline Lines building(const PickListSpec &spec, int32_t positions)
{
    Lines lines = {"menu_create() = M1"};
    const std::string field = "menu_printf(M1, \"@f[" + std::string((size_t)positions, '#') +
                              "]\", NULL, " + ROW_BEHAVIOUR + ")";
    for (int32_t j = 0; j < spec.visible_rows; ++j) {
        lines.push_back("menu_printf(M1, \"@p[" + std::to_string(j) + ",1]\")");
        lines.push_back(field);
    }
    Lines configuring = {
        "menu_finish(M1)",
        "screen_from_menu(M1) = S1",
        "screen_set_mode(S1, 0)",
        "screen_set_border(S1, bd_prompt)",
        "screen_set_mouse_handler(S1, sedmou_GreedyClick)",
        "screen_set_key_handler(S1, pick_list_key)",
        "screen_set_position(S1, " + std::to_string(spec.top_row) + ", " +
            std::to_string(spec.left_column) + ")",
        "screen_set_width(S1, " + std::to_string(positions + 2) + ")",
        "screen_set_colours(S1, " + attr(spec.colour_1) + ", " + attr(spec.colour_2) + ", " +
            attr(spec.colour_3) + ")",
        "screen_set_border_colour(S1, " + attr(spec.border_colour) + ")",
    };
    if (spec.title)
        configuring.push_back("screen_set_title(S1, " + quoted(spec.title) + ")");
    configuring.push_back("screen_set_style(S1, 1)");
    lines.insert(lines.end(), configuring.begin(), configuring.end());
    return lines;
}

/* After the fill: the height when fewer rows than visible were filled, the paint, the prompt and
 * the cursor on the start row. */
inline Lines showing(const PickListSpec &spec, int32_t filled, int32_t cursor_row)
{
    Lines lines;
    if (filled < spec.visible_rows)
        lines.push_back("screen_set_height(S1, " + std::to_string(filled) + ")");
    lines.push_back("screen_paint(S1)");
    lines.push_back("screen_set_prompt(S1, \"ESC to exit\")");
    lines.push_back("screen_goto_field(S1, " + std::to_string(cursor_row) + ")");
    return lines;
}

/* The row text shown in field `row`, as screen_set_field_text is given it (quoted no further than
 * the field's width). */
inline std::string set_row(const std::string &text, int32_t row)
{
    return "screen_set_field_text(S1, " + quoted(text) + ", " + std::to_string(row) + ")";
}

} // namespace list_calls

#endif
