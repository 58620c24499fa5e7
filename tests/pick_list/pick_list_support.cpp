/*
 * Feeds the pick list from an in-memory row source and keeps a picture of the list at each key.
 * The list calls test_row_source, which forwards to the fixture's TestSource, and deliver answers
 * through the same current and row_text that run_with_script hands to pick_list_run. The key hook
 * stores one View per key with the call log's length at that moment, and key_calls later cuts the
 * log at those lengths. SetUp has to point active_source at the source before a run.
 */
#include "pick_list_support.h"

#include <stdio.h>
#include <string.h>

#include "list_calls.h"

namespace pick_list_test {

TestSource *active_source;

int32_t test_row_source(int32_t command) { return active_source->deliver(command); }

void TestSource::reset(int entries, int start_entry, bool frees)
{
    discard_all();
    count = entries;
    start = start_entry;
    deliveries_left = -1;
    frees_on_jump = frees;
    memset(requests, 0, sizeof requests);
    stale_requests = 0;
    log.clear();
    current = nullptr;
    memset(row_text, 'x', sizeof row_text);
    row_text[sizeof row_text - 1] = '\0';
}

void TestSource::discard_all()
{
    for (Entry *&e : live_) {
        delete e;
        e = nullptr;
    }
}

Entry *TestSource::entry(int number)
{
    if ((size_t)number >= live_.size())
        live_.resize((size_t)number + 1, nullptr);
    if (!live_[(size_t)number])
        live_[(size_t)number] = new Entry{number};
    return live_[(size_t)number];
}

// Compares addresses without reading through ref; null slots are skipped, so a null reference
// gives false.
bool TestSource::is_live(const void *ref) const
{
    for (const Entry *e : live_)
        if (e && e == ref)
            return true;
    return false;
}

int32_t TestSource::deliver(int32_t command)
{
    if (command < PICK_START || command > PICK_LAST) {
        ADD_FAILURE() << "unknown row command " << command;
        return 0;
    }
    ++requests[command];
    int target = 0;
    int from = 0;
    switch (command) {
    case PICK_START:
    case PICK_LAST:
        // Discarding comes before the delivery check, so a jump that delivers nothing still frees
        // the entries and leaves current on the old address.
        if (frees_on_jump)
            discard_all();
        target = command == PICK_START ? start : count;
        if (command == PICK_START)
            start = 1;
        break;
    default:
        if (!current) {
            ADD_FAILURE() << "step request from a null reference";
            ++stale_requests;
            return 0;
        }
        /* Reading the entry is what a real source does; a freed one is caught right here. */
        from = number_of(current);
        if (!is_live(current)) {
            ADD_FAILURE() << "step request from discarded entry " << from;
            ++stale_requests;
            return 0;
        }
        target = command == PICK_NEXT ? from + 1 : from - 1;
        break;
    }
    log.push_back(Request{command, from});
    // After count shrinks to 5, PICK_NEXT from entry 5 has target 6 and is refused; with count 0,
    // PICK_LAST has target 0. A refusal leaves current and row_text as they were.
    if (target < 1 || target > count || deliveries_left == 0)
        return 0;
    if (deliveries_left > 0)
        --deliveries_left;
    current = entry(target);
    snprintf(row_text, sizeof row_text, "Entry %03d", target);
    return 1;
}

void PickListTest::SetUp()
{
    lookup_fail_after(0);
    blocks_at_start = lookup_live_blocks();
    active_source = &source;
    source.reset(100, 1, true);
    use_lookup_layout();
    fresh_screen();
}

void PickListTest::fresh_screen()
{
    headless_reset();
    headless_set_key_hook(key_hook, this);
    list_calls::name_list_handler();
    headless_record_calls(1);
}

void PickListTest::TearDown()
{
    // The hook was registered with this fixture's address, so it is removed before the fixture
    // goes away.
    headless_set_key_hook(nullptr, nullptr);
    lookup_fail_after(0);
    EXPECT_EQ(headless_open_screens(), 0) << "a screen was left open";
    EXPECT_EQ(lookup_live_blocks(), blocks_at_start) << "a heap block was left allocated";
    EXPECT_EQ(source.stale_requests, 0);
    active_source = nullptr;
}

void PickListTest::use_lookup_layout()
{
    widths[0] = 0;
    widths[1] = 43;
    widths[2] = 0;
    spec = PickListSpec{};
    spec.colour_1 = COLOUR_1;
    spec.colour_2 = COLOUR_2;
    spec.colour_3 = COLOUR_3;
    spec.border_colour = COLOUR_BORDER;
    spec.top_row = 3;
    spec.left_column = 5;
    spec.title = "< Select Location >";
    spec.visible_rows = 20;
    spec.segment_count = 3;
    spec.segment_widths = widths;
}

int32_t PickListTest::run(const std::vector<int32_t> &keys)
{
    std::vector<int32_t> script = keys;
    script.push_back(KEY_ESCAPE);
    return run_with_script(script);
}

int32_t PickListTest::run_with_script(const std::vector<int32_t> &keys)
{
    // before_key gets views.size() as the key's index, so the count has to restart at 0 for each
    // run.
    views.clear();
    headless_push_keys(keys.data(), (int32_t)keys.size());
    return pick_list_run(test_row_source, &source.current, source.row_text, &spec);
}

void HOST_CALL PickListTest::key_hook(Screen *screen, int32_t key, void *context)
{
    PickListTest *self = static_cast<PickListTest *>(context);
    headless_record_calls(0); /* what the test reads is not part of the run's calls */
    // Runs before the view is filled in, so changes it makes to the source show up in this key's
    // View.
    self->before_key(screen, key, self->views.size());
    View view;
    view.key = key;
    view.cursor = screen_current_field(screen);
    for (int32_t i = 0; i < self->spec.visible_rows; ++i) {
        std::string text = screen_field_text(screen, i);
        // For an all-blank text find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
        // string is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        view.texts.push_back(text);
    }
    memcpy(view.requests, self->source.requests, sizeof view.requests);
    view.current = self->source.current;
    view.row_text = self->source.row_text;
    view.log_length = strlen(headless_call_log());
    self->views.push_back(view);
    headless_record_calls(1);
}

std::vector<int> PickListTest::shown(const View &view, int rows)
{
    std::vector<int> numbers;
    for (int i = 0; i < rows && i < (int)view.texts.size(); ++i) {
        int number = 0;
        if (sscanf(view.texts[(size_t)i].c_str(), "Entry %d", &number) != 1)
            number = 0;
        numbers.push_back(number);
    }
    return numbers;
}

std::vector<int> PickListTest::range(int first, int last)
{
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers.push_back(n);
    return numbers;
}

// Views and log have to come from the same run, since each log_length is used as an offset into
// the log; call this before fresh_screen empties the log.
std::vector<KeyCalls> PickListTest::key_calls() const
{
    std::vector<KeyCalls> keys;
    std::string log = headless_call_log();
    for (const View &view : views) {
        size_t at = view.log_length;
        // A key line counts only at the start of a line; when no calls preceded the key it starts
        // right at the offset, with no newline to search for from there.
        size_t key_line = log.compare(at, 4, "key ") == 0 ? at : log.find("\nkey ", at);
        if (key_line == std::string::npos)
            break;
        if (log[key_line] == '\n')
            ++key_line;
        size_t end = log.find('\n', key_line);
        std::string line = log.substr(key_line, end - key_line);
        // "not consumed" also ends in " consumed", so the ending alone would not tell the two
        // apart.
        bool consumed = line.size() >= 9 && line.compare(line.size() - 9, 9, " consumed") == 0 &&
                        line.find("not consumed") == std::string::npos;
        keys.push_back(KeyCalls{log.substr(at, key_line - at), consumed});
    }
    return keys;
}

} // namespace pick_list_test
