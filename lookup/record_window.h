/* The record window: what stands behind a lookup's row source. It keeps a doubly linked run of
 * the entries fetched so far and asks the record store for up to ten more whenever the list steps
 * past an end of the run that is not yet known to be the store's end. The list engine never sees
 * the store: it asks window_source (through the lookup's one-argument row source) for the first,
 * next, previous or last row and keeps the node references it gets back.
 *
 * There is one window per kind of entry (areas, doctors, locations), all served by the same code
 * through each kind's RowKind: its entry size, key offset and width, and list call. Each lookup
 * owns the window of its kind and, before it opens the list, registers the kind's remembered-start
 * procedure and row formatter (window_set_procedures), the display order its list calls pass
 * (window_set_display_order) and the start mode (window_of(kind)->start_mode).
 *
 * Invariants: head and tail are both null (empty) or both set; next from head reaches tail and
 * prev mirrors next; entries stand in the store's order without gaps. The window is empty
 * whenever no lookup of its kind is running; only window_clear releases nodes (directly, or
 * through a PAGE_FIRST or PAGE_LAST fetch). */
#ifndef LOOKUP_RECORD_WINDOW_H
#define LOOKUP_RECORD_WINDOW_H

#include <stdint.h>

#include "host/host_library.h"

enum RowKindId { ROW_AREA = 0, ROW_DOCTOR = 1, ROW_LOCATION = 2, ROW_KIND_COUNT = 3 };

/* The page directions of window_fetch are the list calls' own (host/host_library.h):
 * PAGE_FIRST and PAGE_LAST without an anchor, PAGE_AFTER anchored on the tail's key and
 * PAGE_BEFORE on the head's. */

enum { WINDOW_PAGE_SLOTS = 10 };

/* One fetched entry. The node and its entry copy are one heap block: the entry_size bytes of the
 * entry follow the node directly (window_node_entry). */
struct WindowNode {
    uint8_t at_start; /* 1: the store holds nothing before this entry (a head only) */
    uint8_t at_end;   /* 1: the store holds nothing after this entry (a tail only) */
    WindowNode *prev; /* the node before, or null at the head */
    WindowNode *next; /* the node after, or null at the tail */
    /* entry: entry_size bytes in the kind's record layout, right after the node */
};

inline unsigned char *window_node_entry(WindowNode *node)
{
    return reinterpret_cast<unsigned char *>(node + 1);
}
inline const unsigned char *window_node_entry(const WindowNode *node)
{
    return reinterpret_cast<const unsigned char *>(node + 1);
}

/* The store's list call of a kind, with the window's page and a count of WINDOW_PAGE_SLOTS.
 * `order` is the kind's display order; the area call takes none and ignores it. */
typedef int32_t (*WindowListCall)(int32_t direction, const char *anchor, int32_t order, void *page);

/* A kind's constants. */
struct RowKind {
    int32_t entry_size;  /* bytes of one entry (84, 130, 40) */
    int32_t key_offset;  /* where the key sits in the entry (4, 0, 0) */
    int32_t key_width;   /* characters of the key (20, 8, 8) */
    WindowListCall list; /* area_list, doctor_list or location_list */
};

/* What the lookup of a kind supplies.
 * remembered_start: the entry to open on, complete (entry_size bytes, owned by the lookup and
 *   valid until the window has copied it), or null for none. Called at most once per lookup, at
 *   the first PICK_START when start_mode is 0, with the window empty; it must not touch the
 *   window. Null: nothing is remembered.
 * format_row: writes the row text of an entry into the lookup's row buffer; called only for the
 *   entry being delivered; it must not touch the window. Null: no text is written. */
struct WindowProcedures {
    const unsigned char *(*remembered_start)(void); /* the entry to open on, or null */
    void (*format_row)(const unsigned char *entry); /* entry -> the lookup's row text */
};

/* The window of a kind. */
struct RecordWindow {
    WindowNode *head;    /* first node of the run, or null */
    WindowNode *tail;    /* last node of the run, or null */
    void *current;       /* WindowNode * last delivered; the list engine gets its address */
    int32_t start_mode;  /* 0: the first PICK_START tries the remembered entry; -1 after it */
    unsigned char *page; /* WINDOW_PAGE_SLOTS consecutive entries for the list call; all zero
                            at load, never cleared by the window */
};

/* The window of `kind`, or null for a kind outside the three. */
RecordWindow *window_of(int32_t kind);
/* The constants of `kind`, or null for a kind outside the three. */
const RowKind *window_kind(int32_t kind);

/* Registers the lookup's procedures for `kind` (copied) and the display order (0 or 1) that the
 * kind's list calls pass. Both stay until set again. */
void window_set_procedures(int32_t kind, const WindowProcedures *procedures);
void window_set_display_order(int32_t kind, int32_t order);

/* Fetches one page in `direction` (PAGE_*): PAGE_FIRST and PAGE_LAST replace the run, PAGE_AFTER
 * appends to the tail, PAGE_BEFORE prepends to the head. A short page (fewer than ten entries,
 * or a node that could not be allocated) marks the run's end in its direction. A list call that
 * answers a non-zero status delivered nothing: no node is added and no end is marked, so a later
 * fetch asks again (PAGE_FIRST and PAGE_LAST have released the run all the same). Returns true
 * when at least one node was added; false at once, without a store call, for any other
 * direction. */
bool window_fetch(int32_t kind, int32_t direction);

/* The body of the kind's row source: PICK_START, PICK_NEXT (after the node that current names),
 * PICK_PREV (before it) or PICK_LAST. Returns 1 when a row was delivered, with current set to its
 * node and the row text written by the kind's formatter; 0 otherwise, leaving both as they were
 * (any other command, negative ones included, gives 0). */
int32_t window_source(int32_t kind, int32_t command);

/* Releases every node of the kind's run; head and tail become null. current and start_mode are
 * left as they are. */
void window_clear(int32_t kind);

#endif
