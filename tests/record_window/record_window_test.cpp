// The record window for each of the three kinds against a scripted store that logs its calls:
// when the store is asked (and when not), what comes back into the run, the end flags, the
// remembered start, and running out of memory. Every test ends with window_clear and no block
// left alive.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "fake_store.h"
#include "lookup/memory.h"
#include "lookup/pick_list.h"
#include "lookup/record_window.h"

namespace {

using fake_store::calls;

// What the lookup would supply: a remembered entry (by number, 0 for none) and a formatter that
// writes the entry's key label into a row buffer.
int32_t g_kind;
int32_t g_remembered;
int g_remembered_calls;
unsigned char g_remembered_entry[256];
std::string g_row_text;
int g_format_calls;

const unsigned char *remembered_start()
{
    ++g_remembered_calls;
    if (!g_remembered)
        return nullptr;
    fake_store::make_entry(g_kind, g_remembered, g_remembered_entry);
    return g_remembered_entry;
}

void format_row(const unsigned char *entry)
{
    ++g_format_calls;
    g_row_text = fake_store::label_of(g_kind, entry);
}

const char *kind_name(int32_t kind)
{
    return kind == ROW_AREA ? "area" : kind == ROW_DOCTOR ? "doctor" : "location";
}

class WindowTest : public testing::TestWithParam<int32_t> {
protected:
    void SetUp() override
    {
        kind = GetParam();
        g_kind = kind;
        g_remembered = 0;
        g_remembered_calls = 0;
        g_row_text.clear();
        g_format_calls = 0;
        fake_store::reset();
        lookup_fail_after(0);
        const WindowProcedures procedures{remembered_start, format_row};
        window_set_procedures(kind, &procedures);
        window_set_display_order(kind, 1);
        window = window_of(kind);
        window->start_mode = 1;
        window->current = nullptr;
    }

    void TearDown() override
    {
        lookup_fail_after(0);
        window_clear(kind);
        EXPECT_EQ(window->head, nullptr);
        EXPECT_EQ(window->tail, nullptr);
        EXPECT_EQ(lookup_live_blocks(), 0);
        for (const std::string &error : fake_store::protocol_errors())
            ADD_FAILURE() << "list call contract: " << error;
        for (const fake_store::ListCall &call : calls()) {
            EXPECT_EQ(call.kind, kind) << "another kind's list call";
            EXPECT_EQ(call.order, kind == ROW_AREA ? -1 : 1) << "display order not passed";
        }
    }

    // Asks the window for one row; returns the delivered label, or "" when nothing came.
    std::string ask(int32_t command)
    {
        return window_source(kind, command) == 1 ? g_row_text : std::string();
    }

    WindowNode *current() const { return static_cast<WindowNode *>(window->current); }
    std::string label(const WindowNode *node) const
    {
        return fake_store::label_of(kind, window_node_entry(node));
    }
    std::string key(int32_t number) const { return fake_store::key_of(kind, number); }

    // Labels of the run from head to tail; checks that prev mirrors next on the way.
    std::vector<std::string> run() const
    {
        std::vector<std::string> labels;
        const WindowNode *before = nullptr;
        for (const WindowNode *node = window->head; node; node = node->next) {
            EXPECT_EQ(node->prev, before) << "prev does not mirror next at " << label(node);
            labels.push_back(label(node));
            before = node;
        }
        EXPECT_EQ(before, window->tail);
        return labels;
    }

    static std::vector<std::string> labels(int32_t first, int32_t last)
    {
        std::vector<std::string> out;
        for (int32_t n = first; n <= last; ++n) {
            char text[16];
            snprintf(text, sizeof text, "E%02d", (int)n);
            out.push_back(text);
        }
        return out;
    }

    int32_t kind = 0;
    RecordWindow *window = nullptr;
};

TEST_P(WindowTest, EmptyStoreDeliversNothingAfterOneFirstPageCall)
{
    EXPECT_EQ(ask(PICK_START), "");
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].direction, PAGE_FIRST);
    EXPECT_EQ(calls()[0].anchor, "(none)");
    EXPECT_EQ(window->head, nullptr);
    EXPECT_EQ(window->start_mode, -1);
    // With the window empty nothing can be stepped from, whatever current still names.
    EXPECT_EQ(ask(PICK_NEXT), "");
    EXPECT_EQ(ask(PICK_PREV), "");
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(g_format_calls, 0);
}

TEST_P(WindowTest, ThreeEntriesMarkBothEndsOnlyOnceAsked)
{
    fake_store::set_entries(kind, 3);
    EXPECT_EQ(ask(PICK_START), "E01");
    EXPECT_EQ(run(), labels(1, 3));
    EXPECT_EQ(window->tail->at_end, 1);
    EXPECT_EQ(window->head->at_start, 0);

    WindowNode *first = current();
    EXPECT_EQ(ask(PICK_PREV), "");
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[1].direction, PAGE_BEFORE);
    EXPECT_EQ(calls()[1].anchor, key(1));
    EXPECT_EQ(first->at_start, 1);
    EXPECT_EQ(current(), first) << "current changed although nothing was delivered";
    EXPECT_EQ(g_row_text, "E01");

    EXPECT_EQ(ask(PICK_PREV), "");
    EXPECT_EQ(calls().size(), 2u) << "asked the store again past a marked start";

    EXPECT_EQ(ask(PICK_NEXT), "E02");
    EXPECT_EQ(ask(PICK_NEXT), "E03");
    EXPECT_EQ(ask(PICK_NEXT), "");
    EXPECT_EQ(calls().size(), 2u) << "asked the store past a marked end";
}

// Walking forward from the start through the whole store: which steps ask the store.
struct Walk {
    int32_t entries;
    std::vector<int32_t> calls_after; // a store call happens when stepping on from these entries
};

const Walk kWalks[] = {
    {3, {}},        // the first page is short: entry 3 is marked as the end at once
    {10, {10}},     // a full page never marks the end: one more call brings nothing
    {25, {10, 20}}, // 21-25 is a short page: entry 25 is marked, no call after it
};

TEST_P(WindowTest, ForwardWalksAskTheStoreOnlyPastTheRun)
{
    for (const Walk &walk : kWalks) {
        SCOPED_TRACE(testing::Message() << walk.entries << " entries");
        fake_store::reset();
        fake_store::set_entries(kind, walk.entries);
        window->start_mode = 1;

        ASSERT_EQ(ask(PICK_START), "E01");
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(calls()[0].direction, PAGE_FIRST);
        std::vector<int32_t> calls_after;
        for (int32_t n = 1; n <= walk.entries; ++n) {
            size_t before = calls().size();
            EXPECT_EQ(ask(PICK_NEXT), n < walk.entries ? labels(n + 1, n + 1)[0] : "");
            if (calls().size() != before) {
                calls_after.push_back(n);
                EXPECT_EQ(calls().back().direction, PAGE_AFTER);
                EXPECT_EQ(calls().back().anchor, key(n));
            }
        }
        EXPECT_EQ(calls_after, walk.calls_after);
        EXPECT_EQ(run(), labels(1, walk.entries));
        EXPECT_EQ(window->tail->at_end, 1);
        EXPECT_EQ(window->head->at_start, 0);
        // Every node holds its entry's bytes, not just its key.
        int32_t n = 1;
        for (const WindowNode *node = window->head; node; node = node->next, ++n)
            EXPECT_TRUE(fake_store::entry_is(kind, window_node_entry(node), n)) << "entry " << n;
        EXPECT_EQ(lookup_live_blocks(), walk.entries);
        window_clear(kind);
    }
}

TEST_P(WindowTest, RememberedEntryIsTheOnlyNodeAndTheRunGrowsAroundIt)
{
    fake_store::set_entries(kind, 25);
    g_remembered = 5;
    window->start_mode = 0;
    EXPECT_EQ(ask(PICK_START), "E05");
    EXPECT_EQ(calls().size(), 0u) << "the remembered entry needs no store call";
    EXPECT_EQ(g_remembered_calls, 1);
    EXPECT_EQ(window->start_mode, -1);
    ASSERT_NE(window->head, nullptr);
    EXPECT_EQ(window->head, window->tail);
    EXPECT_EQ(window->head->at_start + window->head->at_end, 0);
    EXPECT_TRUE(fake_store::entry_is(kind, window_node_entry(window->head), 5));

    WindowNode *remembered = current();
    // The store holds entries 1-4 before the anchor: a short backward page of four.
    EXPECT_EQ(ask(PICK_PREV), "E04");
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].direction, PAGE_BEFORE);
    EXPECT_EQ(calls()[0].anchor, key(5));
    EXPECT_EQ(run(), labels(1, 5));
    EXPECT_EQ(window->head->at_start, 1);
    EXPECT_EQ(label(window->head), "E01");

    window->current = remembered;
    EXPECT_EQ(ask(PICK_NEXT), "E06");
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[1].direction, PAGE_AFTER);
    EXPECT_EQ(calls()[1].anchor, key(5));
    EXPECT_EQ(run(), labels(1, 15));
    EXPECT_EQ(window->tail->at_end, 0);
}

// Start modes other than 0, and 0 with nothing remembered, open on the store's first entry.
TEST_P(WindowTest, StartModesThatOpenOnTheFirstPage)
{
    const struct {
        int32_t start_mode;
        int32_t remembered;
        int expected_remembered_calls;
    } rows[] = {{0, 0, 1}, {1, 7, 0}, {7, 7, 0}, {-1, 7, 0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "start_mode " << row.start_mode);
        fake_store::reset();
        fake_store::set_entries(kind, 25);
        g_remembered = row.remembered;
        g_remembered_calls = 0;
        window->start_mode = row.start_mode;
        EXPECT_EQ(ask(PICK_START), "E01");
        EXPECT_EQ(g_remembered_calls, row.expected_remembered_calls);
        ASSERT_EQ(calls().size(), 1u);
        EXPECT_EQ(calls()[0].direction, PAGE_FIRST);
        EXPECT_EQ(window->start_mode, -1);
        window_clear(kind);
    }
}

TEST_P(WindowTest, SecondStartReplacesTheRunWithTheFirstPage)
{
    fake_store::set_entries(kind, 25);
    g_remembered = 15;
    window->start_mode = 0;
    ASSERT_EQ(ask(PICK_START), "E15");
    ASSERT_EQ(ask(PICK_NEXT), "E16"); // the run is now 15-25
    EXPECT_EQ(ask(PICK_START), "E01");
    EXPECT_EQ(g_remembered_calls, 1) << "the remembered entry is only for the first start";
    EXPECT_EQ(calls().back().direction, PAGE_FIRST);
    EXPECT_EQ(run(), labels(1, 10));
    EXPECT_EQ(lookup_live_blocks(), 10) << "the old run was not released";
}

TEST_P(WindowTest, LastReplacesTheRunWithTheLastPage)
{
    fake_store::set_entries(kind, 25);
    ASSERT_EQ(ask(PICK_START), "E01");
    EXPECT_EQ(ask(PICK_LAST), "E25");
    EXPECT_EQ(calls().back().direction, PAGE_LAST);
    EXPECT_EQ(calls().back().anchor, "(none)");
    EXPECT_EQ(run(), labels(16, 25));
    EXPECT_EQ(window->tail->at_end, 0) << "a full last page does not mark the end";
    EXPECT_EQ(window->head->at_start, 0);
    EXPECT_EQ(lookup_live_blocks(), 10);
    // One more step costs one call that brings nothing and marks the end.
    EXPECT_EQ(ask(PICK_NEXT), "");
    EXPECT_EQ(calls().back().direction, PAGE_AFTER);
    EXPECT_EQ(window->tail->at_end, 1);
}

TEST_P(WindowTest, ShortLastPageMarksTheStart)
{
    fake_store::set_entries(kind, 4);
    EXPECT_EQ(ask(PICK_LAST), "E04");
    EXPECT_EQ(run(), labels(1, 4));
    EXPECT_EQ(window->head->at_start, 1);
    EXPECT_EQ(window->tail->at_end, 0);
}

TEST_P(WindowTest, BackwardPageTakesEverySlotBelowItsHighestKey)
{
    // Slot 9 has a key: all ten slots become nodes, blank keys below it included.
    fake_store::script_page(kind, {"", "S1", "", "", "S4", "", "", "", "", "S9"});
    EXPECT_EQ(ask(PICK_LAST), "S9");
    EXPECT_EQ(run(), (std::vector<std::string>{"", "S1", "", "", "S4", "", "", "", "", "S9"}));
    EXPECT_EQ(window->head->at_start, 0) << "ten nodes came: the page was not short";
    window_clear(kind);

    // Slots above the highest key are skipped; the page is short.
    fake_store::script_page(kind, {"S0", "", "S2", "", "", "", "", "", "", ""});
    EXPECT_EQ(ask(PICK_LAST), "S2");
    EXPECT_EQ(run(), (std::vector<std::string>{"S0", "", "S2"}));
    EXPECT_EQ(window->head->at_start, 1);
    // The scripted slots carry the bytes the store put there, every one of them.
    const unsigned char *entry = window_node_entry(window->head);
    const RowKind *k = window_kind(kind);
    for (int32_t i = 0; i < k->entry_size; ++i) {
        if (i < k->key_offset || i >= k->key_offset + k->key_width) {
            ASSERT_EQ(entry[i], 0x40) << "byte " << i;
        }
    }
}

TEST_P(WindowTest, ForwardPageStopsAtTheFirstBlankKey)
{
    fake_store::script_page(kind, {"S0", "S1", "", "S3"});
    EXPECT_EQ(ask(PICK_START), "S0");
    EXPECT_EQ(run(), (std::vector<std::string>{"S0", "S1"}));
    EXPECT_EQ(window->tail->at_end, 1);
}

// A list call that fails (a non-zero status, the page left as the last answer wrote it)
// delivers nothing and marks no end, whatever the page still holds; asked again, the window
// calls the store again and takes what it answers then.
struct FailedCall {
    const char *what;
    int32_t remembered;         // the entry the window opens on; 0: the first page
    std::vector<int32_t> setup; // asked before, each from the node last delivered
    int32_t command;            // fails once; NEXT from the tail, PREV from the head
    int32_t first, last;        // the run after the failure (0, 0: empty)
    const char *retry;          // what the same command delivers when asked again
    int32_t retry_first, retry_last;
};

const FailedCall kFailedCalls[] = {
    {"PICK_NEXT past the tail", 0, {PICK_START}, PICK_NEXT, 1, 10, "E11", 1, 20},
    {"PICK_PREV past the head", 15, {PICK_START, PICK_NEXT}, PICK_PREV, 15, 25, "E14", 5, 25},
    {"PICK_START", 0, {PICK_START}, PICK_START, 0, 0, "E01", 1, 10},
    {"PICK_LAST", 0, {PICK_START}, PICK_LAST, 0, 0, "E25", 16, 25},
};

TEST_P(WindowTest, FailedListCallDeliversNothingAndIsAskedAgain)
{
    for (const FailedCall &c : kFailedCalls) {
        SCOPED_TRACE(c.what);
        fake_store::reset();
        fake_store::set_entries(kind, 25);
        g_remembered = c.remembered;
        window->start_mode = c.remembered ? 0 : 1;
        for (int32_t command : c.setup)
            ASSERT_NE(ask(command), "");
        // The page now holds the last page the store wrote: a full one, keys and all.
        if (c.command == PICK_NEXT)
            window->current = window->tail;
        if (c.command == PICK_PREV)
            window->current = window->head;
        void *before = window->current;
        const std::string text_before = g_row_text;
        const size_t calls_before = calls().size();

        fake_store::fail_next(kind, 5);
        EXPECT_EQ(ask(c.command), "");
        EXPECT_EQ(calls().size(), calls_before + 1);
        EXPECT_EQ(window->current, before) << "current changed although nothing was delivered";
        EXPECT_EQ(g_row_text, text_before);
        if (c.first == 0) {
            EXPECT_EQ(window->head, nullptr) << "the reload released the run and took nothing";
        } else {
            EXPECT_EQ(run(), labels(c.first, c.last)) << "the stale page was taken";
            EXPECT_EQ(window->head->at_start, 0) << "a failed call marks no end";
            EXPECT_EQ(window->tail->at_end, 0) << "a failed call marks no end";
        }
        EXPECT_EQ(lookup_live_blocks(), c.first == 0 ? 0 : c.last - c.first + 1);

        EXPECT_EQ(ask(c.command), c.retry) << "asked again, the window must call the store";
        EXPECT_EQ(calls().size(), calls_before + 2);
        EXPECT_EQ(run(), labels(c.retry_first, c.retry_last));
        window_clear(kind);
    }
}

// The page is the store's to write: the window never clears it, before a call or after, and a
// call that answers 0 is read from the page as it stands. A store that writes only slot 0 of a
// page (which breaks its contract: the slots after its entries must get blank keys) leaves the
// other slots as its last answer wrote them, and the window takes them.
TEST_P(WindowTest, PageIsReadAsTheStoreLeftIt)
{
    fake_store::set_entries(kind, 25);
    ASSERT_EQ(ask(PICK_START), "E01");
    window->current = window->tail;
    fake_store::script_partial_page(kind, {"P0"});
    EXPECT_EQ(ask(PICK_NEXT), "P0");
    std::vector<std::string> expected = labels(1, 10);
    expected.push_back("P0");
    for (const std::string &label : labels(2, 10))
        expected.push_back(label);
    EXPECT_EQ(run(), expected);
    EXPECT_EQ(window->tail->at_end, 0) << "ten keys came";
    // The slots that the store did not write still hold entries 2-10, every byte of them.
    const WindowNode *node = static_cast<const WindowNode *>(window->current)->next;
    for (int32_t n = 2; n <= 10; ++n, node = node->next) {
        ASSERT_NE(node, nullptr);
        EXPECT_TRUE(fake_store::entry_is(kind, window_node_entry(node), n)) << "entry " << n;
    }
}

TEST_P(WindowTest, UnknownCommandsChangeNothing)
{
    fake_store::set_entries(kind, 25);
    ASSERT_EQ(ask(PICK_START), "E01");
    WindowNode *before = current();
    int formats = g_format_calls;
    size_t store_calls = calls().size();
    for (int32_t command : {4, -1, -2, 100, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(testing::Message() << "command " << command);
        EXPECT_EQ(window_source(kind, command), 0);
        EXPECT_EQ(current(), before);
        EXPECT_EQ(g_row_text, "E01");
    }
    EXPECT_EQ(g_format_calls, formats);
    EXPECT_EQ(calls().size(), store_calls);
    EXPECT_EQ(run(), labels(1, 10));
}

TEST_P(WindowTest, UnknownDirectionsMakeNoStoreCall)
{
    fake_store::set_entries(kind, 25);
    ASSERT_EQ(ask(PICK_START), "E01");
    for (int32_t direction : {4, -1, 5, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(testing::Message() << "direction " << direction);
        EXPECT_FALSE(window_fetch(kind, direction));
    }
    EXPECT_EQ(calls().size(), 1u);
    EXPECT_EQ(run(), labels(1, 10));
}

TEST_P(WindowTest, NoMemoryForTheRememberedNode)
{
    fake_store::set_entries(kind, 25);
    g_remembered = 5;
    window->start_mode = 0;
    lookup_fail_after(1);
    EXPECT_EQ(ask(PICK_START), "");
    EXPECT_EQ(calls().size(), 0u) << "no first page in place of the remembered entry";
    EXPECT_EQ(window->head, nullptr);
    EXPECT_EQ(window->start_mode, -1);
    EXPECT_EQ(g_format_calls, 0);
}

TEST_P(WindowTest, NoMemoryMidPageEndsTheRunThere)
{
    fake_store::set_entries(kind, 25);
    lookup_fail_after(4); // nodes 1-3, then the fourth fails
    EXPECT_EQ(ask(PICK_START), "E01");
    lookup_fail_after(0);
    EXPECT_EQ(run(), labels(1, 3));
    EXPECT_EQ(window->tail->at_end, 1) << "a fetch cut short ends like a short page";
    EXPECT_EQ(ask(PICK_NEXT), "E02");
    EXPECT_EQ(ask(PICK_NEXT), "E03");
    EXPECT_EQ(ask(PICK_NEXT), "");
    EXPECT_EQ(calls().size(), 1u);
    window_clear(kind);

    // Backward: from the remembered entry 15, memory for two of the nine nodes before it.
    fake_store::reset();
    fake_store::set_entries(kind, 25);
    g_remembered = 15;
    window->start_mode = 0;
    ASSERT_EQ(ask(PICK_START), "E15");
    lookup_fail_after(3);
    EXPECT_EQ(ask(PICK_PREV), "E14");
    lookup_fail_after(0);
    EXPECT_EQ(run(), labels(13, 15));
    EXPECT_EQ(window->head->at_start, 1);
    window->current = window->head;
    EXPECT_EQ(ask(PICK_PREV), "");
    EXPECT_EQ(calls().size(), 1u);
}

TEST_P(WindowTest, NoMemoryForEveryNodeOfTheFirstPage)
{
    fake_store::set_entries(kind, 25);
    for (int fail = 1; fail <= 11; ++fail) {
        SCOPED_TRACE(testing::Message() << "allocation " << fail << " fails");
        lookup_fail_after(fail);
        std::string delivered = ask(PICK_START);
        lookup_fail_after(0);
        EXPECT_EQ(delivered, fail == 1 ? "" : "E01");
        EXPECT_EQ(lookup_live_blocks(), fail <= 10 ? fail - 1 : 10);
        window_clear(kind);
        EXPECT_EQ(lookup_live_blocks(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(EachKind, WindowTest, testing::Values(ROW_AREA, ROW_DOCTOR, ROW_LOCATION),
                         [](const testing::TestParamInfo<int32_t> &info) {
                             return std::string(kind_name(info.param));
                         });

TEST(WindowKinds, ConstantsOfTheThreeKinds)
{
    const struct {
        int32_t kind, entry_size, key_offset, key_width;
    } rows[] = {{ROW_AREA, 84, 4, 20}, {ROW_DOCTOR, 130, 0, 8}, {ROW_LOCATION, 40, 0, 8}};
    for (const auto &row : rows) {
        SCOPED_TRACE(kind_name(row.kind));
        const RowKind *k = window_kind(row.kind);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->entry_size, row.entry_size);
        EXPECT_EQ(k->key_offset, row.key_offset);
        EXPECT_EQ(k->key_width, row.key_width);
        EXPECT_NE(window_of(row.kind)->page, nullptr);
    }
    EXPECT_EQ(window_of(3), nullptr);
    EXPECT_EQ(window_kind(-1), nullptr);
    EXPECT_EQ(window_source(3, PICK_START), 0);
    EXPECT_FALSE(window_fetch(-1, PAGE_FIRST));
}

} // namespace
