/* The headless mode (see headless_run.h).
 *
 * The script goes to the backend with a snapshot before the first key and after every key:
 * S k1 S k2 ... S kn S. A snapshot is taken only when a running screen asks for its next key,
 * so the last one taken shows the screen just before the key that ended the run (or, when the
 * script ran out, after its last key). What is left of the script when the export returns
 * alternates the same way, so half of it (rounded down) are real keys. Everything printed is
 * UTF-8: the screen as the headless grid shows it, the result lines from the code page. */
#include "demo/headless_run.h"

#include <string>

#include "demo/demo_texts.h"
#include "demo/export_run.h"
#include "platform/screen/headless.h"

namespace {

void print_screen(const char *text, FILE *out)
{
    fputs("--- screen ---\n", out);
    std::string screen = text ? text : "";
    size_t start = 0;
    while (start < screen.size()) {
        size_t end = screen.find('\n', start);
        if (end == std::string::npos)
            end = screen.size();
        std::string row = screen.substr(start, end - start);
        row.erase(row.find_last_not_of(' ') + 1);
        fprintf(out, "%s\n", row.c_str());
        start = end + 1;
    }
}

/* The first display row with a cell in the cursor colour, or -1: where the cursor row or field
 * stands, which the text of the screen does not show. */
int32_t cursor_row(int32_t snapshot)
{
    for (int32_t row = 0; row < HEADLESS_ROWS; ++row)
        for (int32_t column = 0; column < HEADLESS_COLUMNS; ++column) {
            uint8_t attr = snapshot >= 0 ? headless_snapshot_attr(snapshot, row, column)
                                         : headless_attr(row, column);
            if (attr == DEMO_COLOUR_D)
                return row;
        }
    return -1;
}

} // namespace

void headless_run(const LookupsLibrary *library, DemoHost *host, ExportId id, int32_t start_mode,
                  uint32_t station, const std::vector<int32_t> &keys, FILE *out)
{
    headless_reset();
    headless_push_key(HEADLESS_SNAPSHOT);
    for (int32_t key : keys) {
        headless_push_key(key);
        headless_push_key(HEADLESS_SNAPSHOT);
    }
    ExportOutcome outcome = export_run(library, id, host, start_mode, station);
    int32_t unused = headless_keys_left() / 2;

    int32_t snapshots = headless_snapshot_count();
    int32_t last = snapshots - 1;
    print_screen(last >= 0 ? headless_snapshot(last) : headless_screen_text(), out);
    int32_t cursor = cursor_row(last);
    if (cursor >= 0)
        fprintf(out, "Cursor on row %ld\n", (long)cursor);
    fputs("--- result ---\n", out);
    std::vector<std::string> lines;
    export_outcome_lines(outcome, station, EXPORT_LINE_WIDTH, &lines);
    for (const std::string &line : lines) /* in the code page, as the results screen shows them */
        fprintf(out, "%s\n", demo_text_to_utf8(line).c_str());
    if (unused > 0)
        fprintf(out, "Keys not used: %ld\n", (long)unused);
}
