/* The list calls area_list, doctor_list and location_list: a page of up to `count` entries in the
 * order that display_order selects (see kinds.cpp), positioned by direction and anchor:
 *
 *   direction        anchor            slots 0, 1, ... receive
 *   0 PAGE_FIRST     not read          the first entries of the order
 *   1 PAGE_LAST      not read          the last entries, the order's last entry last
 *   2 PAGE_AFTER     key of an entry   the entries after the anchor, the next one first
 *   3 PAGE_BEFORE    key of an entry   the entries before it, the one right before it last
 * (the directions of host/host_library.h)
 *
 * Entries always fill slots 0, 1, ... in the order's sense without a gap; every slot after the
 * last entry is filled with blanks (so its key is blank). The result is 0 also for a short or
 * empty page. The anchor is read as a fixed-width key of exactly 8 (20 for areas) bytes, a NUL
 * ending it early; it need not be in the store any more:
 *   - code order and area names: the anchor's own bytes say where it stands;
 *   - name order: where this store handed the entry out during the current walk (places.h,
 *     remembered places), else the sort names of the live record with that code, or, for a code
 *     that was deleted or re-keyed away, the sort names it had then (the departed tables). A
 *     code the store has never held has no place: the page comes back empty. A backend that
 *     can (seek_from_key) finds those sort names in the same statement as the page.
 *
 * The leading (1, 0) arguments of doctor_list and location_list are accepted and not read.
 *
 * Failures: a null page, a direction outside 0-3, a count below 1, an order other than 0 or 1,
 * or a null anchor for directions 2 and 3 give STORE_BAD_ARGUMENT and leave the page untouched.
 * With no store open (STORE_NOT_OPEN), on a database error (STORE_DATABASE) or a lost server
 * (STORE_UNAVAILABLE) the page is left all blank, so a caller that reads only the keys sees
 * nothing.
 *
 * Every page is one seek of the backend along an index from a place in the order, reading at
 * most `count` rows. A stored row that cannot be listed (kind_row_listable) is passed over and
 * the page goes on from the row after it (one more seek when the rows read ran out), so it never
 * shortens, ends or reverses a page. The walk goes on after the last row it read with that row's
 * own values as the backend read them (for SQLite, types included: it orders values of
 * different types by type), so each seek starts strictly after every row read before it and the
 * walk ends. Under the name order a row whose key this walk handed out at another place (another
 * workstation renamed it meanwhile) is passed over the same way. */
#include <string.h>

#include "host/host_library.h"
#include "platform/store/admin.h"
#include "platform/store/fixed_text.h"
#include "platform/store/layer.h"
#include "platform/store/places.h"

namespace {

/* Where the anchor stands in the order. Sets *found to false when it has no place, and *ask to
 * true when only the store knows it and the backend can seek from the key itself
 * (seek_from_key: the anchor's place and the page in one statement); key receives the anchor's
 * key form. */
int32_t anchor_place(StoreKind kind, bool by_name, const char *anchor, Place *at, bool *found,
                     unsigned char *key, bool *ask)
{
    const KindDef &k = kind_def(kind);
    fixed_text_key(anchor, k.key_width, key);
    *found = true;
    *ask = false;
    at->count = order_columns(k, by_name);
    PlaceValue &last = at->value[at->count - 1];
    last.tag = 0;
    last.bytes.assign(reinterpret_cast<const char *>(key), k.key_width);
    if (at->count == 1)
        return STORE_OK;
    if (k.sort_from_key) {
        unsigned char sort[MAX_KEY_WIDTH]; /* the key's own sort form */
        fixed_text_sort(key, k.key_width, sort);
        at->value[0].tag = 0;
        at->value[0].bytes.assign(reinterpret_cast<const char *>(sort), k.key_width);
        return STORE_OK;
    }
    if (store_places_find(kind, key, at))
        return STORE_OK;
    if (store_layer_backend()->records->seek_from_key) {
        *ask = true;
        return STORE_OK;
    }
    return store_call("positioning a page", [&](BackendCall &call) {
        return store_layer_backend()->records->anchor(call, kind, key, at, found);
    });
}

/* A page being filled: what the visit of each row needs. */
struct Walk {
    StoreKind kind;
    const KindDef *k;
    bool by_name;
    bool forward;
    bool remember;        /* the name order of a kind whose places the layer remembers */
    unsigned char *slots; /* the page */
    size_t n;             /* slots */
    size_t got;           /* entries written */
    size_t rows;          /* rows the current seek has visited */
    size_t limit;         /* of the current seek */
    Place last;           /* the last row the current seek read */
};

int32_t visit_row(const BackendRow &row, void *context)
{
    Walk &w = *static_cast<Walk *>(context);
    if (++w.rows == w.limit) /* the last row of this seek: the next one goes on after it */
        w.last = *row.place;
    if (row.entry ? !kind_entry_listable(*w.k, row.entry, row.entry_size, row.key, row.key_size)
                  : !kind_row_listable(*w.k, row.record, row.record_size, row.key, row.key_size,
                                       row.sort, row.sort_size))
        return STORE_OK;
    if (w.remember && !store_places_claim(w.kind, row.key, *row.place))
        return STORE_OK; /* handed out at another place in this walk */
    size_t slot = w.forward ? w.got : w.n - 1 - w.got;
    if (row.entry)
        memcpy(w.slots + slot * w.k->entry_size, row.entry, w.k->entry_size);
    else
        w.k->make_entry(row.record, w.slots + slot * w.k->entry_size);
    ++w.got;
    return STORE_OK;
}

/* Fills the page walking from `at` (when positioned; else from the order's end), or, when key
 * is not null, from the place of the record with that key, which the backend finds in the same
 * statement as the first rows. */
int32_t walk(Walk &w, Place *at, bool positioned, const unsigned char *key = nullptr)
{
    const StoreRecordOps *ops = store_layer_backend()->records;
    while (w.got < w.n) {
        w.limit = w.n - w.got;
        w.rows = 0;
        size_t rows = 0;
        int32_t status = store_call("listing a page", [&](BackendCall &call) {
            if (key)
                return ops->seek_from_key(call, w.kind, w.forward, key, w.limit, visit_row, &w,
                                          &rows);
            return ops->seek(call, w.kind, w.by_name, w.forward, positioned ? at : nullptr, w.limit,
                             visit_row, &w, &rows);
        });
        key = nullptr;
        if (status != STORE_OK)
            return status;
        if (rows < w.limit)
            break;    /* the order has no more rows this way */
        *at = w.last; /* rows were passed over: go on after the last one read */
        positioned = true;
    }
    return STORE_OK;
}

/* A page's sense: forward for the first page and the page after an anchor. */
bool page_forward(int32_t direction) { return direction == PAGE_FIRST || direction == PAGE_AFTER; }

int32_t list_page(StoreKind kind, int32_t direction, const char *anchor, int32_t order, void *page,
                  int32_t count)
{
    if (!page || count < 1 || direction < PAGE_FIRST || direction > PAGE_BEFORE || order < 0 ||
        order > 1 || (direction >= PAGE_AFTER && !anchor))
        return store_fail(STORE_BAD_ARGUMENT, "listing a page");
    const KindDef &k = kind_def(kind);
    Walk w;
    w.kind = kind;
    w.k = &k;
    w.by_name = order == 1;
    w.forward = page_forward(direction);
    w.remember = w.by_name;
    w.slots = static_cast<unsigned char *>(page);
    w.n = static_cast<size_t>(count);
    w.got = 0;

    int32_t status = store_layer_ready("listing a page");
    if (status == STORE_OK && !store_layer_backend()->records)
        status = store_fail(STORE_NOT_OPEN, "listing a page");
    if (status == STORE_OK) {
        store_layer_count_list_call();
        status = store_guarded([&] {
            Place at;
            if (direction < PAGE_AFTER) {
                store_places_reset(kind); /* a new walk */
                return walk(w, &at, false);
            }
            bool found = false, ask = false;
            unsigned char key[MAX_KEY_WIDTH];
            int32_t s = anchor_place(kind, w.by_name, anchor, &at, &found, key, &ask);
            if (s == STORE_OK && ask)
                return walk(w, &at, true, key);
            return s == STORE_OK && found ? walk(w, &at, true) : s;
        });
    }
    if (status != STORE_OK)
        w.got = 0;
    unsigned char *slots = w.slots;
    if (!w.forward && w.got)
        memmove(slots, slots + (w.n - w.got) * k.entry_size, w.got * k.entry_size);
    memset(slots + w.got * k.entry_size, ' ', (w.n - w.got) * k.entry_size);
    return status;
}

} // namespace

int32_t HOST_CALL area_list(int32_t direction, const char *anchor, void *page, int32_t count)
{
    return list_page(STORE_AREAS, direction, anchor, 1, page, count);
}

int32_t HOST_CALL doctor_list(int32_t, int32_t, int32_t direction, const char *anchor,
                              int32_t order, void *page, int32_t count)
{
    return list_page(STORE_DOCTORS, direction, anchor, order, page, count);
}

int32_t HOST_CALL location_list(int32_t, int32_t, int32_t direction, const char *anchor,
                                int32_t order, void *page, int32_t count)
{
    return list_page(STORE_LOCATIONS, direction, anchor, order, page, count);
}

const char *store_list_sql(StoreKind kind, int32_t order, int32_t direction)
{
    const StoreBackend *backend = store_layer_backend();
    if (!kind_valid(kind) || order < 0 || order > 1 || direction < PAGE_FIRST ||
        direction > PAGE_BEFORE || !backend || !backend->records || !backend->records->list_sql)
        return nullptr;
    /* a page positioned on an anchor, or the walk going on after rows it passed over */
    return backend->records->list_sql(kind, order == 1, page_forward(direction),
                                      direction >= PAGE_AFTER);
}
