/* The list calls area_list, doctor_list and location_list: a page of up to `count` entries in the
 * order that display_order selects (see kinds.cpp), positioned by direction and anchor:
 *
 *   direction       anchor            slots 0, 1, ... receive
 *   0 first page    not read          the first entries of the order
 *   1 last page     not read          the last entries, the order's last entry last
 *   2 page after    key of an entry   the entries after the anchor, the next one first
 *   3 page before   key of an entry   the entries before it, the one right before it last
 *
 * Entries always fill slots 0, 1, ... in the order's sense without a gap; every slot after the
 * last entry is filled with blanks (so its key is blank). The result is 0 also for a short or
 * empty page. The anchor is read as a fixed-width key of exactly 8 (20 for areas) bytes, a NUL
 * ending it early; it need not be in the store any more:
 *   - code order and area names: the anchor's own bytes say where it stands;
 *   - name order: the sort names of the live record with that code, or, for a code that was
 *     deleted or re-keyed away, the sort names it had then (the departed tables). A code the
 *     store has never held has no place: the page comes back empty.
 *
 * The leading (1, 0) arguments of doctor_list and location_list are accepted and not read.
 *
 * Failures: a null page, a direction outside 0-3, a count below 1, an order other than 0 or 1,
 * or a null anchor for directions 2 and 3 give STORE_BAD_ARGUMENT and leave the page untouched.
 * With no database open (STORE_NOT_OPEN) or on a database error (STORE_DATABASE) the page is
 * left all blank, so a caller that reads only the keys sees nothing.
 *
 * Every page is one index seek: the query compares the order's columns as a row value with the
 * anchor's and reads at most `count` rows along the index. A stored row that cannot be listed is
 * passed over and the page goes on from the row after it (one more seek when the rows read ran
 * out), so it never shortens, ends or reverses a page. A row can be listed when its record has the kind's size and a key, and its key column
 * (and an area's sort name) is what the store derives from that record: only then does a page
 * anchored on the entry's key start where the entry stands. The schema refuses other rows
 * (schema.cpp), but a tool can turn its checks off, and an earlier store read as it is may hold
 * any value.
 *
 * The walk goes on after the last row it read with that row's own values, types included: SQLite
 * orders values of different types by type (numbers, then TEXT, then BLOBs), so a TEXT key read
 * back as a BLOB would stand elsewhere in the order. Each query thus starts strictly after every
 * row read before it, in the order the index keeps, and the walk ends. */
#include <string.h>

#include <string>

#include "host/host_library.h"
#include "platform/store/connection.h"
#include "platform/store/fixed_text.h"
#include "platform/store/kinds.h"
#include "platform/store/status.h"

namespace {

enum { PAGE_FIRST = 0, PAGE_LAST = 1, PAGE_AFTER = 2, PAGE_BEFORE = 3 };
constexpr int MAX_ORDER_COLUMNS = 3;

/* One column of a place in an order: bytes (a key or sort form, bound as a BLOB) or a value read
 * from a row, kept with its type. */
class OrderValue {
public:
    OrderValue() = default;
    ~OrderValue() { sqlite3_value_free(read_); }
    OrderValue(const OrderValue &) = delete;
    OrderValue &operator=(const OrderValue &) = delete;

    void set_bytes(const void *bytes, size_t size)
    {
        clear();
        bytes_.assign(static_cast<const char *>(bytes), size);
    }
    /* A copy of a value of a row (before anything reads it as bytes, which SQLite would then
     * report as a BLOB). False when no memory is left for it. */
    bool set_read(sqlite3_value *value)
    {
        clear();
        read_ = sqlite3_value_dup(value);
        return read_ != nullptr;
    }
    bool bind(sqlite3_stmt *s, int index) const
    {
        return (read_ ? sqlite3_bind_value(s, index, read_)
                      : sqlite3_bind_blob(s, index, bytes_.data(), static_cast<int>(bytes_.size()),
                                          SQLITE_TRANSIENT)) == SQLITE_OK;
    }

private:
    void clear()
    {
        sqlite3_value_free(read_);
        read_ = nullptr;
        bytes_.clear();
    }
    std::string bytes_;             /* when read_ is null */
    sqlite3_value *read_ = nullptr; /* owned */
};

/* A place in an order: the values of its columns, the key last. */
struct Position {
    OrderValue value[MAX_ORDER_COLUMNS];
    int count = 0;
};

int order_columns(const KindDef &k, bool by_name)
{
    return (by_name || !k.has_code_order ? k.sort_count : 0) + 1;
}

/* Where the anchor stands in the order. Sets *found to false when it has no place. */
int32_t anchor_position(StoreKind kind, bool by_name, const char *anchor, Position *at, bool *found)
{
    const KindDef &k = kind_def(kind);
    unsigned char key[20];
    fixed_text_key(anchor, k.key_width, key);
    *found = true;
    at->count = order_columns(k, by_name);
    at->value[at->count - 1].set_bytes(key, k.key_width);
    if (at->count == 1)
        return STORE_OK;
    if (k.sort_from_key) {
        unsigned char sort[20];
        fixed_text_sort(key, k.key_width, sort);
        at->value[0].set_bytes(sort, k.key_width);
        return STORE_OK;
    }
    StoreStatement s(kind_sql(kind, SQL_ANCHOR));
    if (!s)
        return STORE_DATABASE;
    if (sqlite3_bind_blob(s.get(), 1, key, static_cast<int>(k.key_width), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        return store_fail_database("positioning a page");
    switch (sqlite3_step(s.get())) {
    case SQLITE_ROW:
        for (int i = 0; i < k.sort_count; ++i)
            if (!at->value[i].set_read(sqlite3_column_value(s.get(), i)))
                return store_fail(STORE_DATABASE, "positioning a page: out of memory");
        return STORE_OK;
    case SQLITE_DONE:
        *found = false;
        return STORE_OK;
    default:
        return store_fail_database("positioning a page");
    }
}

/* A stored row as the list rule sees it: the record's bytes, and the bytes of the key column and
 * of an area's sort column, each null when the column does not hold bytes (a BLOB). */
struct StoredRow {
    const unsigned char *record;
    size_t record_size;
    const unsigned char *key;
    size_t key_size;
    const unsigned char *sort; /* areas only */
    size_t sort_size;
};

bool same_bytes(const unsigned char *column, size_t size, const unsigned char *expected, size_t width)
{
    return column && size == width && memcmp(column, expected, width) == 0;
}

/* Whether a row can be listed (see the file's comment). */
bool listable(const KindDef &k, const StoredRow &row)
{
    if (!row.record || row.record_size != k.record_size)
        return false;
    DerivedColumns derived;
    kind_derive(k, row.record, &derived);
    return !fixed_text_blank(derived.key, k.key_width) &&
           same_bytes(row.key, row.key_size, derived.key, k.key_width) &&
           (!k.sort_from_key || same_bytes(row.sort, row.sort_size, derived.sort[0], k.sort[0].width));
}

/* The bytes of a BLOB column of the row, or null for a value of any other type (asked first:
 * reading a value as bytes changes the type SQLite reports for it). */
const unsigned char *blob_column(sqlite3_stmt *row, int c, size_t *size)
{
    *size = 0;
    if (sqlite3_column_type(row, c) != SQLITE_BLOB)
        return nullptr;
    const void *bytes = sqlite3_column_blob(row, c);
    *size = static_cast<size_t>(sqlite3_column_bytes(row, c));
    return static_cast<const unsigned char *>(bytes);
}

/* A row of a list query: the record, then the order's columns, the key last. */
StoredRow stored_row(const KindDef &k, int columns, sqlite3_stmt *row)
{
    StoredRow r;
    r.record = static_cast<const unsigned char *>(sqlite3_column_blob(row, 0));
    r.record_size = static_cast<size_t>(sqlite3_column_bytes(row, 0));
    r.key = blob_column(row, columns, &r.key_size);
    r.sort = nullptr;
    r.sort_size = 0;
    if (k.sort_from_key)
        r.sort = blob_column(row, 1, &r.sort_size);
    return r;
}

/* Fills up to n slots walking from `at` (when positioned; else from the order's end) in the
 * direction; a forward walk fills slots 0, 1, ..., a backward one slots n-1, n-2, ...
 * *filled receives the number of entries written. */
int32_t walk(StoreKind kind, bool by_name, bool forward, Position *at, bool positioned,
             unsigned char *slots, size_t n, size_t *filled)
{
    const KindDef &k = kind_def(kind);
    const int columns = order_columns(k, by_name);
    size_t got = 0;
    while (got < n) {
        StoreStatement s(kind_list_sql(kind, by_name, forward, positioned));
        if (!s)
            return STORE_DATABASE;
        const sqlite3_int64 limit = static_cast<sqlite3_int64>(n - got);
        bool bound = sqlite3_bind_int64(s.get(), 1, limit) == SQLITE_OK;
        for (int c = 0; positioned && c < columns; ++c)
            bound = bound && at->value[c].bind(s.get(), 2 + c);
        if (!bound)
            return store_fail_database("listing a page");
        sqlite3_int64 rows = 0;
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            if (++rows == limit) /* the last row of this query: the next one goes on after it */
                for (int c = 0; c < columns; ++c)
                    if (!at->value[c].set_read(sqlite3_column_value(s.get(), 1 + c)))
                        return store_fail(STORE_DATABASE, "listing a page: out of memory");
            const StoredRow row = stored_row(k, columns, s.get());
            if (listable(k, row)) {
                size_t slot = forward ? got : n - 1 - got;
                k.make_entry(row.record, slots + slot * k.entry_size);
                ++got;
            }
        }
        if (rc != SQLITE_DONE)
            return store_fail_database("listing a page");
        if (rows < limit)
            break; /* the order has no more rows this way */
        positioned = true; /* rows were passed over: go on after the last one read */
    }
    *filled = got;
    return STORE_OK;
}

int32_t list_page(StoreKind kind, int32_t direction, const char *anchor, int32_t order,
                  void *page, int32_t count)
{
    if (!page || count < 1 || direction < PAGE_FIRST || direction > PAGE_BEFORE || order < 0 ||
        order > 1 || (direction >= PAGE_AFTER && !anchor))
        return store_fail(STORE_BAD_ARGUMENT, "listing a page");
    const KindDef &k = kind_def(kind);
    unsigned char *slots = static_cast<unsigned char *>(page);
    const size_t n = static_cast<size_t>(count);
    const bool by_name = order == 1;
    const bool forward = direction == PAGE_FIRST || direction == PAGE_AFTER;

    int32_t status = STORE_OK;
    size_t got = 0;
    if (!store_connection()) {
        status = store_fail(STORE_NOT_OPEN, "listing a page");
    } else if (direction >= PAGE_AFTER) {
        Position at;
        bool found = false;
        status = anchor_position(kind, by_name, anchor, &at, &found);
        if (status == STORE_OK && found)
            status = walk(kind, by_name, forward, &at, true, slots, n, &got);
    } else {
        Position at;
        status = walk(kind, by_name, forward, &at, false, slots, n, &got);
    }
    if (status != STORE_OK)
        got = 0;
    if (!forward && got)
        memmove(slots, slots + (n - got) * k.entry_size, got * k.entry_size);
    memset(slots + got * k.entry_size, ' ', (n - got) * k.entry_size);
    return status;
}

} // namespace

int32_t HOST_CALL area_list(int32_t direction, const char *anchor, void *page, int32_t count)
{
    return list_page(STORE_AREAS, direction, anchor, 1, page, count);
}

int32_t HOST_CALL doctor_list(int32_t, int32_t, int32_t direction, const char *anchor, int32_t order,
                              void *page, int32_t count)
{
    return list_page(STORE_DOCTORS, direction, anchor, order, page, count);
}

int32_t HOST_CALL location_list(int32_t, int32_t, int32_t direction, const char *anchor,
                                int32_t order, void *page, int32_t count)
{
    return list_page(STORE_LOCATIONS, direction, anchor, order, page, count);
}
