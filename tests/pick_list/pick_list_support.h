/* What the selection list tests share: a row source over numbered entries that counts every
 * request and really frees its entries when PICK_START or PICK_LAST discards them (so that under
 * AddressSanitizer any use of a stale reference is caught), and a fixture that runs a list on the
 * headless screen and records, before every scripted key, what the list showed. */
#ifndef TESTS_PICK_LIST_SUPPORT_H
#define TESTS_PICK_LIST_SUPPORT_H

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "host/keys.h"
#include "host/screen_library.h"
#include "lookup/memory.h"
#include "lookup/pick_list.h"
#include "platform/screen/headless.h"

namespace pick_list_test {

struct Entry {
    int number; /* 1..count */
};

/* One request as the source received it: the command and the number of the entry that *current
 * named (0 for PICK_START and PICK_LAST, which do not read it). */
struct Request {
    int32_t command;
    int from;
};

/* Entries 1..count in order. PICK_START delivers `start` the first time and entry 1 afterwards
 * (as the record window opens on its first page at a later PICK_START); PICK_LAST delivers
 * entry `count`. With frees_on_jump, PICK_START and PICK_LAST free every entry delivered before,
 * whether or not they then deliver. Tests may shrink `count` or set `deliveries_left` between
 * keys to make the source stop part way. */
class TestSource {
public:
    TestSource() = default;
    TestSource(const TestSource &) = delete;
    TestSource &operator=(const TestSource &) = delete;
    ~TestSource() { discard_all(); }

    void reset(int entries, int start_entry, bool frees);
    int32_t deliver(int32_t command);
    bool is_live(const void *ref) const; /* names an entry not yet freed */
    static int number_of(const void *ref) { return static_cast<const Entry *>(ref)->number; }

    int count = 0;            /* entries that exist now */
    int start = 1;            /* what the next PICK_START delivers */
    int deliveries_left = -1; /* -1: no limit; otherwise deliveries before every request fails */
    bool frees_on_jump = true;
    int requests[4] = {0, 0, 0, 0}; /* requests received, by command */
    int stale_requests = 0;         /* PICK_NEXT/PICK_PREV from an entry not live */
    std::vector<Request> log;
    void *current = nullptr; /* the caller's entry reference */
    char row_text[80];       /* the caller's row buffer */

private:
    void discard_all();
    Entry *entry(int number);
    std::vector<Entry *> live_; /* index = number; null when not allocated */
};

/* The run's source, for the plain function that the engine calls. */
extern TestSource *active_source;
int32_t test_row_source(int32_t command);

/* What the list showed before one scripted key was delivered. */
struct View {
    int32_t key;                    /* the key about to be delivered */
    int32_t cursor;                 /* screen_current_field */
    std::vector<std::string> texts; /* field texts 0..visible_rows-1, trailing blanks removed */
    int requests[4];                /* the source's counters at that moment */
    void *current;                  /* the caller's reference at that moment */
    std::string row_text;           /* the caller's row buffer, up to its NUL */
    size_t log_length;              /* length of the call log at that moment */
};

/* One key as the call log tells it: the calls made while it was handled, and whether the list's
 * key handler consumed it. */
struct KeyCalls {
    std::string calls;
    bool consumed;
};

class PickListTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /* Empties the headless screen (grid, script, log) and records calls again. */
    void fresh_screen();
    /* The lookups' layout: colours, 3/5, a title, 20 rows, one 43-position data segment. */
    void use_lookup_layout();
    /* Pushes the keys and an Escape that ends the run, and runs the list. */
    int32_t run(const std::vector<int32_t> &keys);
    int32_t run_with_script(const std::vector<int32_t> &keys); /* no Escape added */

    /* Entry numbers that the rows of a view show (0 for an empty row), first `rows` of them. */
    static std::vector<int> shown(const View &view, int rows);
    static std::vector<int> range(int first, int last); /* first..last inclusive */
    /* The view after the last scripted key: the one recorded before the closing Escape. */
    const View &final_view() const { return views.back(); }
    /* One per delivered key, in order: the calls from the moment the key came up to the log
     * line of the key itself. */
    std::vector<KeyCalls> key_calls() const;

    /* Called in the key hook before `key` is recorded; tests use it to change the source. */
    virtual void before_key(Screen *, int32_t, size_t) {}

    TestSource source;
    PickListSpec spec = {};
    int32_t widths[3] = {0, 43, 0};
    std::vector<View> views;
    long blocks_at_start = 0;

private:
    static void HOST_CALL key_hook(Screen *screen, int32_t key, void *context);
};

/* Colours of the lookup layout: c1, c2 (the rows), c3 (the cursor row), border. */
enum : uint8_t { COLOUR_1 = 0x17, COLOUR_2 = 0x1F, COLOUR_3 = 0x70, COLOUR_BORDER = 0x1E };

} // namespace pick_list_test

#endif
