/* The record window of each kind: a run of fetched entries, paged in from the record store ten at
 * a time (interface and invariants in record_window.h).
 *
 * States of one window:
 *
 *   EMPTY    head = tail = null. At load, between lookups, after window_clear, and after a
 *            PAGE_FIRST or PAGE_LAST fetch that brought nothing.
 *   RUN      head ... tail, the entries in the store's order without gaps. at_start may be set
 *            on the head only, at_end on the tail only; a flag set means that the store was
 *            asked past that end and had nothing more (or no memory was left for a node), so the
 *            window does not ask again in this lookup.
 *
 *   EMPTY -> RUN    PICK_START: the remembered entry as the only node (both flags clear), or the
 *                   first page; PICK_LAST: the last page.
 *   RUN -> RUN      PICK_NEXT past a tail without at_end fetches PAGE_AFTER (appends, or sets
 *                   at_end when the page is short; a failed call changes nothing); PICK_PREV past
 *                   a head without at_start fetches PAGE_BEFORE (prepends, or sets at_start; a
 *                   failed call changes nothing). No node is released while the user scrolls.
 *                   PICK_START and PICK_LAST release the run and load the first or the last page
 *                   in its place.
 *   RUN -> EMPTY    window_clear; or PICK_START / PICK_LAST when the reload brings nothing
 *                   (an empty page, or a failed call: the run was released before the call).
 *
 * The page. The list call writes the page in place; the window never clears it, so a slot holds
 * what the last call that wrote it left there. A call that answers 0 has written the page (its
 * entries from slot 0 on, blank keys after them) and the keys alone tell what came; a call that
 * answers anything else delivered nothing, whatever the page still holds, and marks no end: the
 * run stays as it was and the next step past that end asks the store again.
 *
 * start_mode holds the lookup's value until the first PICK_START of a lookup and -1 from then on,
 * so a later PICK_START (the list's Home key) opens on the first page.
 *
 * current is written only when a row is delivered. PICK_NEXT and PICK_PREV never read it while
 * the window is empty: after a reload that brought nothing, every node the list may still name
 * has been released. */
#include "lookup/record_window.h"

#include <string.h>

#include <new>

#include "host/host_library.h"
#include "lookup/memory.h"
#include "lookup/pick_list.h"
#include "lookup/records.h"

static int32_t list_areas(int32_t direction, const char *anchor, int32_t, void *page)
{
    return area_list(direction, anchor, page, WINDOW_PAGE_SLOTS);
}

static int32_t list_doctors(int32_t direction, const char *anchor, int32_t order, void *page)
{
    return doctor_list(1, 0, direction, anchor, order, page, WINDOW_PAGE_SLOTS);
}

static int32_t list_locations(int32_t direction, const char *anchor, int32_t order, void *page)
{
    return location_list(1, 0, direction, anchor, order, page, WINDOW_PAGE_SLOTS);
}

/* Indexed by RowKindId. */
static const RowKind kinds[ROW_KIND_COUNT] = {
    /* entry_size, key_offset, key_width, list */
    {AREA_RECORD_SIZE, AREA_NAME, AREA_NAME_WIDTH, list_areas},
    {DOCTOR_ENTRY_SIZE, DOCTOR_CODE, DOCTOR_CODE_WIDTH, list_doctors},
    {LOCATION_RECORD_SIZE, LOCATION_CODE, LOCATION_CODE_WIDTH, list_locations},
};

static unsigned char area_page[WINDOW_PAGE_SLOTS * AREA_RECORD_SIZE];
static unsigned char doctor_page[WINDOW_PAGE_SLOTS * DOCTOR_ENTRY_SIZE];
static unsigned char location_page[WINDOW_PAGE_SLOTS * LOCATION_RECORD_SIZE];

static RecordWindow windows[ROW_KIND_COUNT] = {
    {nullptr, nullptr, nullptr, 0, area_page},
    {nullptr, nullptr, nullptr, 0, doctor_page},
    {nullptr, nullptr, nullptr, 0, location_page},
};

static WindowProcedures procedures[ROW_KIND_COUNT]; /* registered by each lookup */
static int32_t display_orders[ROW_KIND_COUNT];      /* passed by every list call of the kind */

static bool kind_known(int32_t kind) { return kind >= 0 && kind < ROW_KIND_COUNT; }

RecordWindow *window_of(int32_t kind) { return kind_known(kind) ? &windows[kind] : nullptr; }

const RowKind *window_kind(int32_t kind) { return kind_known(kind) ? &kinds[kind] : nullptr; }

void window_set_procedures(int32_t kind, const WindowProcedures *given)
{
    if (kind_known(kind))
        procedures[kind] = given ? *given : WindowProcedures{nullptr, nullptr};
}

void window_set_display_order(int32_t kind, int32_t order)
{
    if (kind_known(kind))
        display_orders[kind] = order;
}

/* A new node holding a copy of `entry`: both flags 0, both links null. Null when no memory. */
static WindowNode *node_make(const RowKind *kind, const unsigned char *entry)
{
    void *block = lookup_alloc(sizeof(WindowNode) + (size_t)kind->entry_size);
    if (!block)
        return nullptr;
    WindowNode *node = new (block) WindowNode{0, 0, nullptr, nullptr};
    memcpy(window_node_entry(node), entry, (size_t)kind->entry_size);
    return node;
}

static const char *entry_key(const RowKind *kind, const unsigned char *entry)
{
    return reinterpret_cast<const char *>(entry) + kind->key_offset;
}

static bool slot_blank(const RowKind *kind, const unsigned char *slot)
{
    return field_trimmed_length(entry_key(kind, slot), kind->key_width) == 0;
}

static void run_append(RecordWindow *window, WindowNode *node)
{
    if (!window->tail) {
        window->head = node;
    } else {
        node->prev = window->tail;
        window->tail->next = node;
    }
    window->tail = node;
}

static void run_prepend(RecordWindow *window, WindowNode *node)
{
    if (!window->head) {
        window->tail = node;
    } else {
        node->next = window->head;
        window->head->prev = node;
    }
    window->head = node;
}

void window_clear(int32_t kind)
{
    if (!kind_known(kind))
        return;
    RecordWindow *window = &windows[kind];
    WindowNode *node = window->head;
    while (node) {
        WindowNode *next = node->next;
        lookup_free(node);
        node = next;
    }
    window->head = nullptr;
    window->tail = nullptr;
}

bool window_fetch(int32_t kind, int32_t direction)
{
    if (!kind_known(kind))
        return false;
    const RowKind *row_kind = &kinds[kind];
    RecordWindow *window = &windows[kind];
    const char *anchor = nullptr;
    switch (direction) {
    case PAGE_FIRST:
    case PAGE_LAST: window_clear(kind); break;
    case PAGE_AFTER:
        if (!window->tail)
            return false; /* nothing to anchor on */
        anchor = entry_key(row_kind, window_node_entry(window->tail));
        break;
    case PAGE_BEFORE:
        if (!window->head)
            return false;
        anchor = entry_key(row_kind, window_node_entry(window->head));
        break;
    default: return false;
    }

    /* A failed call may have left the page as an earlier call wrote it: nothing came, and no
     * end is marked, so that the next step past this end asks the store again. */
    if (row_kind->list(direction, anchor, display_orders[kind], window->page) != 0)
        return false;

    const size_t size = (size_t)row_kind->entry_size;
    int32_t added = 0;
    if (direction == PAGE_FIRST || direction == PAGE_AFTER) {
        for (int32_t slot = 0; slot < WINDOW_PAGE_SLOTS; ++slot) {
            const unsigned char *entry = window->page + slot * size;
            if (slot_blank(row_kind, entry))
                break;
            WindowNode *node = node_make(row_kind, entry);
            if (!node)
                break;
            run_append(window, node);
            ++added;
        }
        if (added != WINDOW_PAGE_SLOTS && window->tail)
            window->tail->at_end = 1;
    } else {
        /* Only the slots above the highest key are skipped; those below it are taken as they
         * are, since the store packs a page from slot 0. */
        int32_t top = WINDOW_PAGE_SLOTS - 1;
        while (top >= 0 && slot_blank(row_kind, window->page + top * size))
            --top;
        for (int32_t slot = top; slot >= 0; --slot) {
            WindowNode *node = node_make(row_kind, window->page + slot * size);
            if (!node)
                break;
            run_prepend(window, node);
            ++added;
        }
        if (added != WINDOW_PAGE_SLOTS && window->head)
            window->head->at_start = 1;
    }
    return added != 0;
}

/* PICK_START: the remembered entry as the only node, or else the first page's head. */
static WindowNode *window_start(int32_t kind)
{
    RecordWindow *window = &windows[kind];
    if (window->start_mode == 0) {
        window_clear(kind); /* the window is empty here; this only keeps it so */
        const unsigned char *remembered =
            procedures[kind].remembered_start ? procedures[kind].remembered_start() : nullptr;
        if (remembered) {
            /* No memory for it: no row at all, and no first page in its place. */
            WindowNode *node = node_make(&kinds[kind], remembered);
            if (node)
                run_append(window, node);
            return node;
        }
    }
    return window_fetch(kind, PAGE_FIRST) ? window->head : nullptr;
}

/* The node that current names, or null when there can be none: an empty window holds no node. */
static WindowNode *current_node(const RecordWindow *window)
{
    return window->head ? static_cast<WindowNode *>(window->current) : nullptr;
}

int32_t window_source(int32_t kind, int32_t command)
{
    if (!kind_known(kind))
        return 0;
    RecordWindow *window = &windows[kind];
    WindowNode *result = nullptr;
    switch (command) {
    case PICK_START:
        result = window_start(kind);
        window->start_mode = -1;
        break;
    case PICK_NEXT: {
        WindowNode *node = current_node(window);
        if (!node)
            break;
        if (!node->next && !node->at_end)
            window_fetch(kind, PAGE_AFTER);
        result = node->next;
        break;
    }
    case PICK_PREV: {
        WindowNode *node = current_node(window);
        if (!node)
            break;
        if (!node->prev && !node->at_start)
            window_fetch(kind, PAGE_BEFORE);
        result = node->prev;
        break;
    }
    case PICK_LAST:
        if (window_fetch(kind, PAGE_LAST))
            result = window->tail;
        break;
    default: break;
    }
    if (!result)
        return 0;
    if (procedures[kind].format_row)
        procedures[kind].format_row(window_node_entry(result));
    window->current = result;
    return 1;
}
