/* The headless backend: a 25 x 80 grid of cells that tests read, a key script that screen_run
 * takes its keys from, snapshots of the grid taken by a pseudo key, the call log switch, failure
 * injection and the counters of open handles and tones (interface: headless.h).
 *
 * The grid receives every cell the library puts and keeps its byte; its texts show each byte as
 * the terminal shows it (display_glyph.h), in UTF-8, so a test reads what a person would see; it
 * is never read back by the library. A run whose
 * script is empty ends as on Escape. Only the newest snapshots are kept, so that a script that
 * takes one after every key needs no more memory however long it is. */
#include "platform/screen/headless.h"

#include <string.h>

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/screen/backend.h"
#include "platform/screen/call_log.h"
#include "platform/screen/display_glyph.h"
#include "platform/screen/internal.h"

namespace cscape {
namespace {

/* A mouse event in the script: a mark in the top bits, which no key code, TERMINAL_KEY_RESIZE or
 * HEADLESS_SNAPSHOT has, then its kind, row and column. */
enum : int32_t {
    MOUSE_ENTRY_MARK = 0x50000000,
    MOUSE_ENTRY_MASK = 0x0FFFFFFF,
    MOUSE_KIND_SHIFT = 24,
    MOUSE_ROW_SHIFT = 12,
    MOUSE_PLACE_MAX = 0xFFF, /* the largest row or column that an entry holds */
};

struct Snapshot {
    std::string text;           /* 25 lines of 80 characters in UTF-8, each ending in '\n' */
    std::vector<uint8_t> attrs; /* row * 80 + column */
};

struct HeadlessState {
    char grid[HEADLESS_ROWS][HEADLESS_COLUMNS]; /* the bytes as put */
    uint8_t attrs[HEADLESS_ROWS][HEADLESS_COLUMNS];
    std::deque<int32_t> script;          /* keys still to come */
    std::deque<Snapshot> snapshots;      /* the last HEADLESS_SNAPSHOTS_KEPT taken, oldest first */
    int32_t snapshots_taken = 0;         /* since the reset; the newest is number taken - 1 */
    std::string screen_text;             /* buffer behind headless_screen_text */
    std::string row_text[HEADLESS_ROWS]; /* buffers behind headless_row */
    HeadlessKeyHook hook = nullptr;      /* called before each delivered key */
    void *hook_context = nullptr;
    std::multiset<std::string> failures; /* operations that fail on their next call */
    int32_t tones = 0;                   /* sound_tone calls since the reset */
    int32_t last_tone = 0;
};

HeadlessState &state(void)
{
    static HeadlessState *s = [] {
        HeadlessState *fresh = new HeadlessState;
        for (int32_t r = 0; r < HEADLESS_ROWS; ++r) {
            memset(fresh->grid[r], ' ', HEADLESS_COLUMNS);
            memset(fresh->attrs[r], 0x07, HEADLESS_COLUMNS);
        }
        return fresh;
    }();
    return *s;
}

/* Snapshot number `index` when it is still kept, else null. */
const Snapshot *kept_snapshot(int32_t index)
{
    const HeadlessState &s = state();
    const int32_t oldest = s.snapshots_taken - static_cast<int32_t>(s.snapshots.size());
    if (index < oldest || index >= s.snapshots_taken)
        return nullptr;
    return &s.snapshots[static_cast<size_t>(index - oldest)];
}

/* How each byte shows, in UTF-8, in the display's code page (of that number). */
struct Glyphs {
    int32_t page = -1; /* the code page's number; -1 before the first */
    char text[256][4]; /* each glyph's UTF-8, the rest of its 4 bytes unused */
    uint8_t length[256];
};

/* The glyphs of the display's code page now, made again when it changed. */
const Glyphs &glyphs_now(void)
{
    static Glyphs glyphs;
    const CodePage &page = display_codepage();
    if (glyphs.page == page.number)
        return glyphs;
    std::string one;
    for (int byte = 0; byte < 256; ++byte) {
        one.clear();
        codepage_append_utf8(&one, display_glyph(page, static_cast<char>(byte)));
        glyphs.length[byte] = static_cast<uint8_t>(one.size());
        memcpy(glyphs.text[byte], one.data(), one.size());
    }
    glyphs.page = page.number;
    return glyphs;
}

/* A row of the grid as a person sees it, in UTF-8, written at out (4 bytes a cell at most);
 * returns the end of what it wrote. */
char *put_row(const Glyphs &glyphs, int32_t row, char *out)
{
    const char *cells = state().grid[row];
    for (int32_t c = 0; c < HEADLESS_COLUMNS; ++c) {
        const unsigned char byte = static_cast<unsigned char>(cells[c]);
        memcpy(out, glyphs.text[byte], 4);
        out += glyphs.length[byte];
    }
    return out;
}

std::string grid_text(void)
{
    const Glyphs &glyphs = glyphs_now();
    std::string text(HEADLESS_ROWS * (HEADLESS_COLUMNS * 4 + 1), '\0');
    char *at = &text[0];
    for (int32_t r = 0; r < HEADLESS_ROWS; ++r) {
        at = put_row(glyphs, r, at);
        *at++ = '\n';
    }
    text.resize(static_cast<size_t>(at - text.data()));
    return text;
}

void headless_put_cell(int32_t row, int32_t column, char ch, uint8_t attr, LinePiece)
{
    if (row < 0 || row >= HEADLESS_ROWS || column < 0 || column >= HEADLESS_COLUMNS)
        return;
    HeadlessState &s = state();
    s.grid[row][column] = ch;
    s.attrs[row][column] = attr;
}

void headless_flush(void) {}

/* Whether a script entry is a mouse event (headless_mouse), and which. */
bool mouse_entry(int32_t entry, MouseEvent *event)
{
    if ((entry & ~MOUSE_ENTRY_MASK) != MOUSE_ENTRY_MARK)
        return false;
    int32_t kind = (entry >> MOUSE_KIND_SHIFT) & 0xF;
    switch (kind) {
    case HEADLESS_MOUSE_CLICK: event->kind = MOUSE_CLICK; break;
    case HEADLESS_MOUSE_DOUBLE_CLICK: event->kind = MOUSE_DOUBLE_CLICK; break;
    case HEADLESS_MOUSE_WHEEL_UP: event->kind = MOUSE_WHEEL_UP; break;
    case HEADLESS_MOUSE_WHEEL_DOWN: event->kind = MOUSE_WHEEL_DOWN; break;
    default: return false;
    }
    event->row = (entry >> MOUSE_ROW_SHIFT) & MOUSE_PLACE_MAX;
    event->column = entry & MOUSE_PLACE_MAX;
    return true;
}

int32_t headless_read_key(Screen *screen, MouseEvent *mouse)
{
    HeadlessState &s = state();
    while (!s.script.empty()) {
        int32_t key = s.script.front();
        s.script.pop_front();
        if (key == HEADLESS_SNAPSHOT) {
            Snapshot snapshot;
            snapshot.text = grid_text();
            snapshot.attrs.assign(&s.attrs[0][0],
                                  &s.attrs[0][0] + HEADLESS_ROWS * HEADLESS_COLUMNS);
            s.snapshots.push_back(std::move(snapshot));
            if (s.snapshots.size() > HEADLESS_SNAPSHOTS_KEPT)
                s.snapshots.pop_front();
            ++s.snapshots_taken;
            continue;
        }
        if (s.hook != nullptr)
            s.hook(screen, key, s.hook_context);
        if (mouse_entry(key, mouse))
            return BACKEND_MOUSE;
        return key;
    }
    return BACKEND_NO_KEY;
}

void headless_beep(int32_t, int32_t) {}

void headless_size(int32_t *rows, int32_t *columns)
{
    *rows = HEADLESS_ROWS;
    *columns = HEADLESS_COLUMNS;
}

void headless_place_cursor(int32_t, int32_t) {}
void headless_shutdown(void) {}

} /* namespace */

const ScreenBackend headless_backend = {
    "headless",    headless_put_cell, headless_flush,        headless_read_key,
    headless_beep, headless_size,     headless_place_cursor, headless_shutdown,
};

void headless_note_tone(int32_t tone)
{
    ++state().tones;
    state().last_tone = tone;
}

bool headless_take_failure(const char *operation)
{
    auto it = state().failures.find(operation);
    if (it == state().failures.end())
        return false;
    state().failures.erase(it);
    return true;
}

} /* namespace cscape */

using namespace cscape;

extern "C" {

void HOST_CALL headless_reset(void)
{
    HeadlessState &s = state();
    backend_select(&headless_backend);
    display_clear();
    s.script.clear();
    s.snapshots.clear();
    s.snapshots_taken = 0;
    s.hook = nullptr;
    s.hook_context = nullptr;
    s.failures.clear();
    s.tones = 0;
    s.last_tone = 0;
    call_log_clear();
    call_log_set(false);
    call_log_set_hook(nullptr, nullptr);
    call_log_forget_names();
    handle_reset_numbers();
}

void HOST_CALL headless_push_key(int32_t key) { state().script.push_back(key); }

void HOST_CALL headless_push_keys(const int32_t *keys, int32_t count)
{
    if (keys == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        state().script.push_back(keys[i]);
}

void HOST_CALL headless_push_text(const char *text)
{
    if (text == nullptr)
        return;
    for (const char *p = text; *p != '\0'; ++p)
        state().script.push_back(static_cast<unsigned char>(*p));
}

int32_t HOST_CALL headless_keys_left(void) { return static_cast<int32_t>(state().script.size()); }

const char *HOST_CALL headless_row(int32_t row)
{
    if (row < 0 || row >= HEADLESS_ROWS)
        return "";
    std::string &text = state().row_text[row];
    text.assign(HEADLESS_COLUMNS * 4, '\0');
    text.resize(static_cast<size_t>(put_row(glyphs_now(), row, &text[0]) - text.data()));
    return text.c_str();
}

uint8_t HOST_CALL headless_attr(int32_t row, int32_t column)
{
    if (row < 0 || row >= HEADLESS_ROWS || column < 0 || column >= HEADLESS_COLUMNS)
        return 0;
    return state().attrs[row][column];
}

const char *HOST_CALL headless_screen_text(void)
{
    state().screen_text = grid_text();
    return state().screen_text.c_str();
}

int32_t HOST_CALL headless_snapshot_count(void) { return state().snapshots_taken; }

const char *HOST_CALL headless_snapshot(int32_t index)
{
    const Snapshot *snapshot = kept_snapshot(index);
    return snapshot != nullptr ? snapshot->text.c_str() : nullptr;
}

uint8_t HOST_CALL headless_snapshot_attr(int32_t index, int32_t row, int32_t column)
{
    const Snapshot *snapshot = kept_snapshot(index);
    if (snapshot == nullptr || row < 0 || row >= HEADLESS_ROWS || column < 0 ||
        column >= HEADLESS_COLUMNS)
        return 0;
    return snapshot->attrs[static_cast<size_t>(row * HEADLESS_COLUMNS + column)];
}

void HOST_CALL headless_set_key_hook(HeadlessKeyHook hook, void *context)
{
    state().hook = hook;
    state().hook_context = context;
}

void HOST_CALL headless_record_calls(int32_t on) { call_log_set(on != 0); }
int32_t HOST_CALL headless_recording_calls(void) { return call_log_on() ? 1 : 0; }
const char *HOST_CALL headless_call_log(void) { return call_log_text(); }
void HOST_CALL headless_clear_call_log(void) { call_log_clear(); }
void HOST_CALL headless_set_call_hook(HeadlessCallHook hook, void *context)
{
    call_log_set_hook(hook, context);
}
void HOST_CALL headless_name_address(const void *address, const char *name)
{
    call_log_name(address, name);
}

void HOST_CALL headless_fail_next(const char *operation)
{
    if (operation != nullptr)
        state().failures.insert(operation);
}

int32_t HOST_CALL headless_mouse(int32_t kind, int32_t row, int32_t column)
{
    if (kind < HEADLESS_MOUSE_CLICK || kind > HEADLESS_MOUSE_WHEEL_DOWN)
        return 0;
    auto place = [](int32_t value) {
        return value < 0 || value > MOUSE_PLACE_MAX ? static_cast<int32_t>(MOUSE_PLACE_MAX) : value;
    };
    return MOUSE_ENTRY_MARK | (kind << MOUSE_KIND_SHIFT) | (place(row) << MOUSE_ROW_SHIFT) |
           place(column);
}

int32_t HOST_CALL headless_open_screens(void) { return handle_count_screens(); }
int32_t HOST_CALL headless_open_files(void) { return handle_count_files(); }
int32_t HOST_CALL headless_tone_count(void) { return state().tones; }
int32_t HOST_CALL headless_last_tone(void) { return state().last_tone; }

} /* extern "C" */
