/* What distinguishes the three directories inside the record store: table and key, record and
 * entry sizes, the fields of the name order, and the SQL texts built from these. One KindDef per
 * StoreKind, constant for the program's lifetime. Internal to dirvault. */
#ifndef PLATFORM_STORE_KINDS_H
#define PLATFORM_STORE_KINDS_H

#include <stddef.h>

#include <string>

#include "platform/store/admin.h"

struct SortField {
    const char *column; /* sort column, holding the sort form of the field */
    size_t offset;      /* of the field inside the full record */
    size_t width;       /* of the field */
};

enum KindSql {
    SQL_READ,      /* ?1 key -> record */
    SQL_EXISTS,    /* ?1 key -> one row when present */
    SQL_INSERT,    /* ?1 key, ?2.. sort names, then record */
    SQL_UPDATE,    /* as SQL_INSERT, then the previous key */
    SQL_DELETE,    /* ?1 key */
    SQL_DEPART,    /* ?1 key: keep its sort names in the departed table (doctors, locations) */
    SQL_RETURN,    /* ?1 key: forget its departed sort names */
    SQL_ANCHOR,    /* ?1 key -> sort names, of the live record or else of the departed one */
    SQL_EACH,      /* -> record, in key order */
    SQL_COUNT_OPS,
};

struct KindDef {
    const char *table;       /* table of the records */
    const char *key_column;  /* "name" or "code" */
    const char *departed;    /* table of departed keys, or null when the key is the name */
    size_t record_size;      /* full record */
    size_t entry_size;       /* list entry */
    size_t key_offset;       /* of the key inside the record and the entry */
    size_t key_width;        /* 20 or 8 */
    int sort_count;          /* name-order fields before the key */
    SortField sort[2];       /* name-order fields, most significant first */
    bool sort_from_key;      /* the name order's field is the key itself (areas) */
    bool has_code_order;     /* display order 0 sorts by the key alone */
    void (*make_entry)(const unsigned char *record, unsigned char *entry);
};

const KindDef &kind_def(StoreKind kind);

/* The columns that the store derives from a full record: the key form of its key field and the
 * sort forms of the name order's fields (fixed_text.h). Every row is stored with these, so that
 * the key and sort columns always say where the record stands. */
struct DerivedColumns {
    unsigned char key[20];     /* key_width bytes */
    unsigned char sort[2][32]; /* sort_count fields of their widths (at most 30) */
};
void kind_derive(const KindDef &k, const unsigned char *record, DerivedColumns *out);

/* Texts built once from the KindDef; stable for the program's lifetime. */
const char *kind_sql(StoreKind kind, KindSql op);
/* List query: by_name selects the name order; forward pages ascend, backward pages descend from
 * the anchor; positioned queries take the anchor tuple as ?2.. and all take the limit as ?1.
 * Every query returns the record followed by the columns of the order (the last one the key). */
const char *kind_list_sql(StoreKind kind, bool by_name, bool forward, bool positioned);

#endif
