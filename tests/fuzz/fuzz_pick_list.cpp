/* Fuzz harness of the list engine (lookup/pick_list.cpp), run on the headless screen with random
 * keys over random row sources and geometries.
 *
 * The engine is compiled into this file, so the checker reads its module state (rows,
 * filled_rows, data_length) directly. Before every key, and after the run, it checks:
 *   - rows[0 .. filled_rows - 1] are consecutive entries of the source, every one still live
 *     (the source discards every entry at PICK_START and PICK_LAST when it frees on jumps), and
 *     every PICK_NEXT / PICK_PREV is asked from a live entry;
 *   - field i shows the text that the source wrote when it delivered rows[i], blank-padded to
 *     data_length, and the fields from filled_rows on are blank;
 *   - the cursor is on a filled row;
 *   - the view is the one a plain model predicts: the opening (fill down from the start row, then
 *     centre it on row visible_rows / 2 as far as earlier rows allow), and after each key the
 *     first entry shown, the number of rows and the cursor (Up and Down at the edge rows step the
 *     list, PgUp / PgDn page it, Home / End refill it, shrinking it or voiding it when the source
 *     stops part way; the library moves the cursor for Up, Down, Tab and Shift-Tab elsewhere).
 * After the run: the result code (5 refused, 1 no memory, 2 no menu, 3 no screen, 4 no first
 * row, 0 chosen, -1 left), that a choice names the row under the cursor and copies its text,
 * that row_text is otherwise as the source last wrote it, and that no screen, no heap block of
 * the engine and no row reference is left behind.
 *
 * The caller's row buffer is a heap block of exactly data_length bytes, so AddressSanitizer
 * reports any byte the engine reads or writes past the row's data positions.
 *
 * FUZZ_VERBOSE=1 in the environment prints what each input did.
 *
 * Input layout (bytes from the front; missing bytes read as 0):
 *   0      mode: 0-9 and 15 plain; 10 the rows' allocation fails; 11 menu_create fails;
 *          12 screen_from_menu fails; 13 a null argument (byte 1 says which); 14 visible_rows 0
 *   1      visible_rows, 1-40
 *   2      left_column: b % 104 - 3; 0xFC INT32_MIN, 0xFD INT32_MAX, 0xFE -100000, 0xFF 77
 *   3      top_row: b % 30 - 2; the same four extremes
 *   4      segment_count: b % 9; 0xFF gives -1
 *   ...    one byte per segment width: below 0xF0 b % 64 - 4; 0xF0-0xFE 400 + 40 * (b - 0xF0);
 *          0xFF INT32_MAX
 *   then   title (b % 4: none, "< Select >", "", 200 characters), four colours
 *   then   entries in the source, 0-300 (two bytes), the start entry 0 to entries + 1
 *   then   flags: bit 0 the source frees on jumps; bits 1-2 the text style; bit 3 a delivery
 *          limit follows (one byte, % 64)
 *   rest   operations, one byte each, taken as the run goes: below 0xE0 a key of KEYS;
 *          0xE0-0xEF the source delivers only (b - 0xE0) more rows; 0xF0 no limit again;
 *          0xF1 the source now holds (next byte) entries; 0xF2 frees on jumps toggled; 0xF3 the
 *          next delivery tries to open a second list; 0xF4 the key code in the next two bytes;
 *          above 0xF4 a key of KEYS */
#include "lookup/pick_list.cpp"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz_support.h"
#include "host/keys.h"
#include "lookup/memory.h"
#include "platform/screen/headless.h"

namespace pick_list_fuzz {

enum { MAX_KEYS = 256, MAX_ENTRIES = 300, MAX_VISIBLE = 40 };

/* The keys that the operations pick from; those that move the list stand in it more than once,
 * so that they come up more often. */
const int32_t KEYS[] = {
    KEY_UP,   KEY_DOWN,      KEY_UP,        KEY_DOWN,      KEY_PGUP,   KEY_PGDN, KEY_UP,
    KEY_DOWN, KEY_HOME,      KEY_END,       KEY_PGUP,      KEY_PGDN,   KEY_LEFT, KEY_RIGHT,
    KEY_TAB,  KEY_SHIFT_TAB, KEY_BACKSPACE, KEY_INSERT,    KEY_DELETE, 'a',      ' ',
    KEY_F10,  0x0000,        KEY_ENTER,     KEY_ENTER_ALT, KEY_ESCAPE,
};
const int KEY_COUNT = sizeof KEYS / sizeof KEYS[0];

struct Entry {
    int number;       /* its place in the source, from 1 */
    bool live;        /* not yet discarded by a jump */
    std::string text; /* the row buffer as the delivery left it */
};

/* --- The row source --- */

struct Source {
    int count = 0; /* entries 1..count exist now */
    int start = 1; /* what the first PICK_START delivers; later ones deliver entry 1 */
    bool started = false;
    int32_t limit = -1; /* deliveries left before every request fails; -1: no limit */
    bool frees = true;  /* PICK_START and PICK_LAST discard every entry delivered before */
    int style = 0;      /* how a row's text is written */
    bool nested_pending = false;
    int requests = 0; /* of this run */
    std::string last_written;

    void *current = nullptr;  /* the caller's entry reference */
    char *row_text = nullptr; /* the caller's row buffer: exactly buffer_size bytes */
    size_t buffer_size = 0;

    std::vector<std::unique_ptr<Entry>> entries; /* every entry of the run, never reused */
    std::unordered_set<const void *> known;

    Entry *entry_of(const void *reference) const
    {
        return known.count(reference) ? static_cast<Entry *>(const_cast<void *>(reference))
                                      : nullptr;
    }
    void discard_all()
    {
        for (auto &e : entries)
            e->live = false;
    }
    void write_text(int number);
    int32_t deliver(int32_t command);
};

Source *active;
const PickListSpec *active_spec;

int32_t row_source(int32_t command) { return active->deliver(command); }

/* Row texts in four styles, all of them a function of the entry's number. */
void Source::write_text(int number)
{
    char text[64];
    int length = snprintf(text, sizeof text, "Entry %d", number);
    size_t size = buffer_size;
    switch (style) {
    case 0: /* NUL-terminated when it fits */
        if (size > 0) {
            size_t n = (size_t)length < size ? (size_t)length : size - 1;
            memcpy(row_text, text, n);
            row_text[n] = '\0';
        }
        break;
    case 1: /* every byte of the buffer, no terminator */
        for (size_t i = 0; i < size; ++i)
            row_text[i] = text[i % (size_t)length];
        break;
    case 2: /* the number, then blanks */
        for (size_t i = 0; i < size; ++i)
            row_text[i] = i < (size_t)length ? text[i] : ' ';
        break;
    default: /* only the first bytes, no terminator: the rest is what the buffer held */
        memcpy(row_text, text + 6, size < (size_t)length - 6 ? size : (size_t)length - 6);
        break;
    }
}

int32_t Source::deliver(int32_t command)
{
    ++requests;
    if (command < PICK_START || command > PICK_LAST)
        fuzz::fail("unknown row command %d", command);
    int target = 0;
    if (command == PICK_START || command == PICK_LAST) {
        if (frees)
            discard_all();
        target = command == PICK_LAST ? count : (started ? 1 : start);
        if (command == PICK_START)
            started = true;
    } else {
        Entry *from = entry_of(current);
        if (!from)
            fuzz::fail("%s asked from a reference that no delivery gave (%p)",
                       command == PICK_NEXT ? "PICK_NEXT" : "PICK_PREV", current);
        if (!from->live)
            fuzz::fail("%s asked from discarded entry %d",
                       command == PICK_NEXT ? "PICK_NEXT" : "PICK_PREV", from->number);
        target = from->number + (command == PICK_NEXT ? 1 : -1);
    }
    if (target < 1 || target > count || limit == 0)
        return 0;
    if (limit > 0)
        --limit;

    if (nested_pending) {
        /* A row source must not open another list: the engine refuses it untouched. */
        nested_pending = false;
        int screens = headless_open_screens();
        long blocks = lookup_live_blocks();
        void *other = nullptr;
        char other_text[8];
        int32_t nested = pick_list_run(row_source, &other, other_text, active_spec);
        if (nested != PICK_LIST_REFUSED || headless_open_screens() != screens ||
            lookup_live_blocks() != blocks || other != nullptr)
            fuzz::fail("a list opened from inside a row source gave %d, not refused", nested);
    }

    entries.push_back(std::unique_ptr<Entry>(new Entry{target, true, std::string()}));
    Entry *e = entries.back().get();
    known.insert(e);
    write_text(target);
    e->text.assign(row_text, buffer_size);
    last_written = e->text;
    current = e;
    return 1;
}

/* --- The row layout, from the rules of the template --- */

struct Layout {
    bool refused = false;    /* more than 495 positions */
    bool has_fields = false; /* at least one position: "@f[]" makes no field */
    int32_t data_length = 0;
};

Layout reference_layout(const PickListSpec &spec)
{
    Layout layout;
    int64_t positions = 0; /* appended after "@f[", which ends at position 2 */
    int64_t data = 0;
    for (int32_t j = 0; j < spec.segment_count && 3 + positions < 490; ++j) {
        if (spec.segment_widths[j] <= 0)
            continue;
        positions += spec.segment_widths[j];
        if (j % 2 == 1)
            data += spec.segment_widths[j];
    }
    layout.refused = positions > PICK_LIST_MAX_POSITIONS;
    layout.has_fields = positions > 0;
    layout.data_length = layout.refused ? 0 : (int32_t)data;
    return layout;
}

/* --- The model of the view --- */

enum class Ending { RUNNING, CHOSEN, LEFT, VOID };

struct Model {
    bool fields = true;              /* the rows have fields; without any the cursor stays -1 */
    int top = 0;                     /* number of the entry on row 0 */
    int rows = 0;                    /* filled rows */
    int cursor = 0;                  /* the cursor's row */
    Ending ending = Ending::RUNNING; /* how the run ends after the last key modelled */
};

/* The source's answer to a request for entry `target`, consuming a delivery; the model keeps its
 * own copy of count and limit in step with the real source. */
bool model_delivers(const Source &source, int32_t *limit, int target)
{
    if (target < 1 || target > source.count || *limit == 0)
        return false;
    if (*limit > 0)
        --*limit;
    return true;
}

/* The opening: fill down from the start entry, then pull in earlier rows until the start row is
 * on row visible / 2 with the window full, or nothing earlier is left. Rows 0 when the start
 * entry is not delivered. */
Model model_opening(int visible, int count, int start, int32_t limit)
{
    Model m;
    if (start < 1 || start > count || limit == 0)
        return m;
    int64_t budget = limit < 0 ? INT64_MAX : limit;
    int below = count - start + 1;
    int filled = (int)std::min<int64_t>(std::min(visible, below), budget);
    int wanted = std::max(visible - filled, visible / 2);
    int pulled = (int)std::min<int64_t>(std::min(wanted, start - 1), budget - filled);
    m.top = start - pulled;
    m.rows = std::min(visible, filled + pulled);
    m.cursor = pulled;
    return m;
}

bool is_printable_char(int32_t key)
{
    int32_t c = key & 0xFF;
    return c >= 0x20 && c <= 0x7E;
}

bool is_escape_key(int32_t key) { return key >= 0 && key <= 0xFFFF && (key & 0xFF) == 0x1B; }

/* The model after `key`, with the source as it stands when the key is delivered. */
void model_key(Model &m, const Source &source, int32_t key)
{
    int32_t limit = source.limit;
    const int bottom = m.top + m.rows - 1;
    if (!m.fields) {
        /* A screen without fields: no row is under the cursor, so Enter gives no choice and the
         * cursor keys have nowhere to go; the paging keys still move the rows. */
        if (key == KEY_ENTER || key == KEY_ENTER_ALT) {
            m.ending = Ending::LEFT;
            return;
        }
        if (key == KEY_UP || key == KEY_DOWN || key == KEY_TAB || key == KEY_SHIFT_TAB)
            return;
    }
    switch (key) {
    case KEY_ENTER:
    case KEY_ENTER_ALT: m.ending = Ending::CHOSEN; return;
    case KEY_UP:
        if (m.cursor > 0)
            --m.cursor;
        else if (model_delivers(source, &limit, m.top - 1))
            --m.top;
        return;
    case KEY_DOWN:
        if (m.cursor < m.rows - 1)
            ++m.cursor;
        else if (model_delivers(source, &limit, bottom + 1))
            ++m.top;
        return;
    case KEY_PGUP:
        for (int i = 0; i < m.rows && model_delivers(source, &limit, m.top - 1); ++i)
            --m.top;
        if (m.fields)
            m.cursor = 0;
        return;
    case KEY_PGDN:
        for (int i = 0; i < m.rows && model_delivers(source, &limit, m.top + m.rows); ++i)
            ++m.top;
        if (m.fields)
            m.cursor = 0;
        return;
    case KEY_HOME:
    case KEY_END: {
        bool home = key == KEY_HOME;
        int got = 0;
        while (got < m.rows && model_delivers(source, &limit, home ? 1 + got : source.count - got))
            ++got;
        if (got == 0) {
            m.ending = Ending::VOID;
            return;
        }
        m.top = home ? 1 : source.count - got + 1;
        m.rows = got;
        if (m.fields)
            m.cursor = home ? 0 : got - 1;
        return;
    }
    case KEY_TAB: /* the next filled row, wrapping round: never a hidden one */
        m.cursor = (m.cursor + 1) % m.rows;
        return;
    case KEY_SHIFT_TAB: m.cursor = (m.cursor + m.rows - 1) % m.rows; return;
    default:
        /* Left, Right, typing and the editing keys change nothing; an Escape code ends the run. */
        if (key != KEY_LEFT && key != KEY_RIGHT && !is_printable_char(key) &&
            key != KEY_BACKSPACE && key != KEY_INSERT && key != KEY_DELETE && is_escape_key(key))
            m.ending = Ending::LEFT;
        return;
    }
}

/* --- One run --- */

struct Run {
    fuzz::FuzzInput *input = nullptr;
    Source source;
    PickListSpec spec = {};
    std::vector<int32_t> widths;
    Model model;
    Screen *screen = nullptr;
    int keys_pushed = 0;
    int32_t last_key = 0;
    bool any_key = false;
    void *chosen = nullptr;       /* rows[cursor] when the last key came */
    std::string chosen_text;      /* and that row's field text */
    std::vector<uint8_t> pending; /* source changes to make before the next key */
    Model opening;                /* what the list must open on; no rows: result 4 */
};

Run *run_state;

/* What field i must show for an entry: its text up to a NUL or data_length, blank-padded. */
std::string displayed(const std::string &text, size_t width)
{
    std::string shown = text.substr(0, width);
    shown = shown.substr(0, shown.find('\0'));
    shown.resize(width, ' ');
    return shown;
}

void check_view(Run &r, Screen *screen)
{
    const int32_t n = ::filled_rows;
    const size_t width = (size_t)::data_length;
    if (!::rows)
        fuzz::fail("a key reached the list with no rows allocated");
    if (n < 1 || n > r.spec.visible_rows)
        fuzz::fail("filled_rows %d with %d visible rows", n, r.spec.visible_rows);
    if (width != r.source.buffer_size)
        fuzz::fail("data_length %zu, the template has %zu data positions", width,
                   r.source.buffer_size);
    for (int32_t i = 0; i < n; ++i) {
        Entry *e = r.source.entry_of(::rows[i]);
        if (!e)
            fuzz::fail("row %d holds a reference that no delivery gave", i);
        if (!e->live)
            fuzz::fail("row %d refers to discarded entry %d", i, e->number);
        if (i > 0) {
            Entry *above = r.source.entry_of(::rows[i - 1]);
            if (e->number != above->number + 1)
                fuzz::fail("rows %d and %d hold entries %d and %d, not consecutive", i - 1, i,
                           above->number, e->number);
        }
        if (!r.model.fields)
            continue;
        std::string field = screen_field_text(screen, i);
        std::string want = displayed(e->text, width);
        if (field != want)
            fuzz::fail("field %d shows [%s], its entry %d was delivered as [%s]", i,
                       fuzz::shown(field).c_str(), e->number, fuzz::shown(want).c_str());
    }
    for (int32_t i = n; i < r.spec.visible_rows && r.model.fields; ++i) {
        std::string field = screen_field_text(screen, i);
        if (field != std::string(width, ' '))
            fuzz::fail("field %d below the %d filled rows shows [%s]", i, n,
                       fuzz::shown(field).c_str());
    }
    int32_t cursor = screen_current_field(screen);
    if (r.model.fields ? cursor < 0 || cursor >= n : cursor != -1)
        fuzz::fail("the cursor is on field %d with %d filled rows", cursor, n);

    const Model &m = r.model;
    int top = r.source.entry_of(::rows[0])->number;
    if (top != m.top || n != m.rows || cursor != m.cursor)
        fuzz::fail("after key 0x%04X the list shows entries %d.. in %d rows, cursor %d; "
                   "expected %d.. in %d rows, cursor %d (source of %d entries)",
                   (unsigned)r.last_key, top, n, cursor, m.top, m.rows, m.cursor, r.source.count);
}

void apply_change(Run &r, uint8_t change)
{
    if (change >= 0xE0 && change <= 0xEF)
        r.source.limit = change - 0xE0;
    else if (change == 0xF0)
        r.source.limit = -1;
    else if (change == 0xF1)
        r.source.count = r.input->byte();
    else if (change == 0xF2)
        r.source.frees = !r.source.frees;
    else if (change == 0xF3)
        r.source.nested_pending = true;
}

/* The next key of the script, with the source changes before it noted in r.pending; 0 when the
 * input has no more keys. */
bool next_key(Run &r, int32_t *key)
{
    while (!r.input->empty() && r.keys_pushed < MAX_KEYS) {
        uint8_t op = r.input->byte();
        if (op >= 0xE0 && op <= 0xF3) {
            r.pending.push_back(op);
            if (op == 0xF1)
                r.pending.push_back(r.input->byte());
            continue;
        }
        int32_t k = op == 0xF4 ? (int32_t)r.input->u16() : KEYS[op % KEY_COUNT];
        if (k == HEADLESS_SNAPSHOT)
            continue;
        *key = k;
        return true;
    }
    return false;
}

void HOST_CALL key_hook(Screen *screen, int32_t key, void *)
{
    Run &r = *run_state;
    if (!r.any_key)
        r.model = r.opening; /* the first key is the harness's own no-op key */
    check_view(r, screen);
    /* The source changes noted before this key happen now. */
    for (size_t i = 0; i < r.pending.size(); ++i) {
        if (r.pending[i] == 0xF1) {
            r.source.count = r.pending[++i];
            continue;
        }
        apply_change(r, r.pending[i]);
    }
    r.pending.clear();

    r.any_key = true;
    r.last_key = key;
    int32_t cursor = screen_current_field(screen);
    if (cursor >= 0) {
        r.chosen = ::rows[cursor];
        r.chosen_text = screen_field_text(screen, cursor);
    }
    model_key(r.model, r.source, key);
    if (r.model.ending != Ending::RUNNING)
        return;
    int32_t next = 0;
    if (next_key(r, &next)) {
        headless_push_key(next);
        ++r.keys_pushed;
    }
}

} // namespace pick_list_fuzz

using namespace pick_list_fuzz;

namespace {

int32_t extreme_or(uint8_t b, int32_t plain)
{
    switch (b) {
    case 0xFC: return INT32_MIN;
    case 0xFD: return INT32_MAX;
    case 0xFE: return -100000;
    case 0xFF: return 77;
    default: return plain;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::keep_stderr();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::FuzzInput input(data, size);
    Run r;
    r.input = &input;
    run_state = &r;
    headless_reset();
    lookup_fail_after(0);

    const uint8_t mode = input.byte() % 16;
    const uint8_t null_choice = mode == 13 ? input.byte() % 5 : 0;
    r.spec.visible_rows = mode == 14 ? 0 : input.in_range(1, MAX_VISIBLE);
    uint8_t b = input.byte();
    r.spec.left_column = extreme_or(b, b % 104 - 3);
    b = input.byte();
    r.spec.top_row = extreme_or(b, b % 30 - 2);
    b = input.byte();
    r.spec.segment_count = b == 0xFF ? -1 : b % 9;
    for (int32_t j = 0; j < r.spec.segment_count; ++j) {
        b = input.byte();
        r.widths.push_back(b < 0xF0 ? b % 64 - 4 : b == 0xFF ? INT32_MAX : 400 + 40 * (b - 0xF0));
    }
    r.spec.segment_widths = r.widths.empty() ? nullptr : r.widths.data();
    static const std::string long_title(200, 'T');
    const char *titles[] = {nullptr, "< Select >", "", long_title.c_str()};
    r.spec.title = titles[input.byte() % 4];
    r.spec.colour_1 = input.byte();
    r.spec.colour_2 = input.byte();
    r.spec.colour_3 = input.byte();
    r.spec.border_colour = input.byte();

    Source &s = r.source;
    s.count = input.in_range(0, MAX_ENTRIES);
    s.start = input.in_range(0, s.count + 1);
    uint8_t flags = input.byte();
    s.frees = flags & 1;
    s.style = (flags >> 1) & 3;
    if (flags & 8)
        s.limit = input.byte() % 64;

    Layout layout = reference_layout(r.spec);
    s.buffer_size = (size_t)layout.data_length;
    r.opening = model_opening(r.spec.visible_rows, s.count, s.start, s.limit);
    r.opening.fields = layout.has_fields;
    if (!layout.has_fields)
        r.opening.cursor = -1;
    std::unique_ptr<char, decltype(&free)> buffer(static_cast<char *>(malloc(s.buffer_size)), free);
    s.row_text = buffer.get();
    memset(s.row_text, 'x', s.buffer_size);
    s.last_written.assign(s.row_text, s.buffer_size);
    active = &s;
    active_spec = &r.spec;

    /* What the run must give. */
    bool refused = layout.refused || r.spec.visible_rows < 1 || mode == 13;
    int32_t injected = -100;
    if (mode == 10)
        lookup_fail_after(1), injected = PICK_LIST_NO_MEMORY;
    else if (mode == 11)
        headless_fail_next("menu_create"), injected = PICK_LIST_NO_MENU;
    else if (mode == 12)
        headless_fail_next("screen_from_menu"), injected = PICK_LIST_NO_SCREEN;

    const long blocks = lookup_live_blocks();
    headless_set_key_hook(key_hook, nullptr);
    headless_push_key(0x0000); /* the harness's no-op first key: the opening is checked on it */

    RowSource source_arg = null_choice == 1 ? nullptr : row_source;
    void **current_arg = null_choice == 2 ? nullptr : &s.current;
    char *text_arg = null_choice == 3 ? nullptr : s.row_text;
    const PickListSpec *spec_arg = null_choice == 4 ? nullptr : &r.spec;
    PickListSpec no_widths = r.spec;
    if (mode == 13 && null_choice == 0) {
        /* segments without their widths */
        no_widths.segment_count = no_widths.segment_count > 0 ? no_widths.segment_count : 1;
        no_widths.segment_widths = nullptr;
        spec_arg = &no_widths;
    }
    int32_t result = pick_list_run(source_arg, current_arg, text_arg, spec_arg);
    headless_set_key_hook(nullptr, nullptr);
    lookup_fail_after(0);

    int32_t expected;
    if (refused)
        expected = PICK_LIST_REFUSED;
    else if (injected != -100)
        expected = injected;
    else if (r.opening.rows == 0)
        expected = PICK_LIST_NO_ROWS;
    else if (!r.any_key)
        fuzz::fail("pick_list_run gave %d without running the list (%d entries from %d)", result,
                   s.count, s.start);
    else
        expected = r.model.ending == Ending::CHOSEN ? PICK_LIST_CHOSEN : PICK_LIST_LEFT;
    if (result != expected)
        fuzz::fail("pick_list_run gave %d, expected %d (mode %d, %d entries from %d, %d rows)",
                   result, expected, mode, s.count, s.start, r.spec.visible_rows);
    if (refused || injected != -100) {
        if (s.requests != 0)
            fuzz::fail("result %d after %d source requests", result, s.requests);
    } else if (result == PICK_LIST_NO_ROWS) {
        if (s.requests != 1)
            fuzz::fail("no first row, yet %d source requests", s.requests);
    }
    if (result == PICK_LIST_CHOSEN) {
        if (s.current != r.chosen)
            fuzz::fail("the choice names another entry than the row under the cursor");
        if (std::string(s.row_text, s.buffer_size) != r.chosen_text)
            fuzz::fail("row_text [%s] after the choice, the row showed [%s]",
                       fuzz::shown(s.row_text, s.buffer_size).c_str(),
                       fuzz::shown(r.chosen_text).c_str());
    } else if (std::string(s.row_text, s.buffer_size) != s.last_written) {
        fuzz::fail("row_text [%s] after result %d, the source last wrote [%s]",
                   fuzz::shown(s.row_text, s.buffer_size).c_str(), result,
                   fuzz::shown(s.last_written).c_str());
    }
    if (r.model.ending == Ending::VOID && (s.current != nullptr || ::filled_rows != 0))
        fuzz::fail("voided rows left a reference behind");
    if (::rows)
        fuzz::fail("the rows were not released (result %d)", result);
    if (lookup_live_blocks() != blocks)
        fuzz::fail("%ld heap blocks left after result %d", lookup_live_blocks() - blocks, result);
    if (headless_open_screens() != 0)
        fuzz::fail("%d screens left open after result %d", headless_open_screens(), result);
    if (pick_list_key(nullptr, KEY_DOWN) != 0)
        fuzz::fail("the key handler consumed a key outside a run");

    if (getenv("FUZZ_VERBOSE"))
        fprintf(stderr,
                "result %d after %d keys, %d requests; list ended on entries %d.. in %d rows\n",
                result, r.keys_pushed, s.requests, r.model.top, r.model.rows);
    headless_reset();
    run_state = nullptr;
    active = nullptr;
    return 0;
}
