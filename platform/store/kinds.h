/* What distinguishes the three directories inside the record store: table and key, record and
 * entry sizes, the fields of the name order (the SQL backends build their texts and tables from
 * these: sql_texts.cpp, sql_tables.cpp). One KindDef per StoreKind, constant for the program's
 * lifetime. Internal to the store. */
#ifndef PLATFORM_STORE_KINDS_H
#define PLATFORM_STORE_KINDS_H

#include <stddef.h>

#include "platform/store/admin.h"

struct SortField {
    const char *column; /* sort column, holding the sort form of the field */
    size_t offset;      /* of the field inside the full record */
    size_t width;       /* of the field */
};

struct KindDef {
    const char *table;      /* table of the records */
    const char *key_column; /* "name" or "code" */
    const char *departed;   /* table of departed keys, or null when the key is the name */
    size_t record_size;     /* full record */
    size_t entry_size;      /* list entry */
    size_t key_offset;      /* of the key inside the record and the entry */
    size_t key_width;       /* 20 or 8 */
    int sort_count;         /* name-order fields before the key */
    SortField sort[2];      /* name-order fields, most significant first */
    bool sort_from_key;     /* the name order's field is the key itself (areas) */
    bool has_code_order;    /* display order 0 sorts by the key alone */
    void (*make_entry)(const unsigned char *record, unsigned char *entry);
};

const KindDef &kind_def(StoreKind kind);

/* Room for the widest key (an area name) and the widest sort field (a doctor's name part, 30):
 * every buffer of a key or a sort form has this size (kinds.cpp checks each kind against them). */
constexpr size_t MAX_KEY_WIDTH = 20;
constexpr size_t MAX_SORT_WIDTH = 32;

/* The columns that the store derives from a full record: the key form of its key field and the
 * sort forms of the name order's fields (fixed_text.h). Every row is stored with these, so that
 * the key and sort columns always say where the record stands. */
struct DerivedColumns {
    unsigned char key[MAX_KEY_WIDTH];      /* key_width bytes */
    unsigned char sort[2][MAX_SORT_WIDTH]; /* sort_count fields of their widths */
};
void kind_derive(const KindDef &k, const unsigned char *record, DerivedColumns *out);

/* Columns of an order: the sort fields (name order, and areas always), then the key. */
int order_columns(const KindDef &k, bool by_name);

/* Whether a row of a list query can be listed: its record has the kind's size and a key that is
 * not blank, and its key column (and an area's sort column) is what the store derives from that
 * record, so that a page anchored on the entry's key starts where the entry stands. */
bool kind_row_listable(const KindDef &k, const unsigned char *record, size_t record_size,
                       const unsigned char *key, size_t key_size, const unsigned char *sort,
                       size_t sort_size);

/* The same for a row that holds the list entry in place of the record: the entry has the kind's
 * entry size and its key field is the key column, not blank. (Which record it was cut from was
 * settled when it was stored: a backend that keeps entries keeps only those of listable rows.) */
bool kind_entry_listable(const KindDef &k, const unsigned char *entry, size_t entry_size,
                         const unsigned char *key, size_t key_size);

bool kind_valid(StoreKind kind);

#endif
