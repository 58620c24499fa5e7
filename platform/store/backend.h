/* The contract between the store's shared layer and its backends, as SQLite's VFS is between
 * its pager and the operating system, and the only way into a store: the layer (layer.cpp,
 * lists.cpp, records.cpp, settings.cpp, create.cpp) owns the key and sort forms, the orders, the
 * page contract, the write modes, record validation, the status codes and the store's error
 * text; a backend fills a StoreBackend with the operations that only it can do: a seek along an
 * order, reads and single-row writes, transactions, the mapping of its errors to StoreStatus
 * values, and (optionally) its shortcuts for a bulk fill. Programs (the demo, dirtool) and the
 * lookups library never see a backend: they call store.h and admin.h.
 *
 * Backends, each in the registry of open.cpp: sqlite_backend.cpp (a file, the default; its
 * schema in sqlite_schema.cpp), postgres/ (a server shared by several workstations, a module of
 * its own that is loaded only for a target that names a server: module.h) and, outside the
 * registry, memory/ (in memory, optionally a plain file; the Windows DLLs, store_open_memory).
 *
 * Failures are results: every operation returns a StoreStatus and, when it is not STORE_OK, may
 * say why in call.reason (BackendCall). Only the layer writes the store's error text, as
 * "what: reason"; a backend never writes or reads it, and never calls the layer. The files of
 * the store call each other one way only: the layer calls the backends through these structs,
 * the backends call the shared descriptions below them (kinds.h, sql_texts.h, sql_tables.h).
 *
 * Adding a backend (a fifth kind of store, say a directory kept by another server):
 *   1. Its own file (or folder), which fills a StoreRecordOps (and StoreSettingOps, when it keeps
 *      settings) and a StoreBackend, returning STORE_OK or a status with call.reason. A SQL
 *      backend takes its texts, its parameters' order and its list queries' layout from
 *      sql_texts.h and makes its tables from sql_tables.h, in its own schema file with its own
 *      version constant and upgrade, as sqlite_schema.cpp and postgres/postgres_schema.cpp do.
 *   2. A StoreBackendEntry: whether it claims a target (from the text alone: it must not load
 *      anything), how a target is shown without secrets, its open, and for a backend whose
 *      stores are files the file of a target (store_create then builds new stores beside it,
 *      with the backend's StoreBulkOps if it has any). A backend that needs a large library
 *      (a client library that pulls in TLS, say) is a module of its own (module.h): its entry
 *      stays in libdirvault, its operations in the module, so that a process pays only for the
 *      backend it opens.
 *   3. One line in REGISTRY (open.cpp), before the SQLite entry, which claims every target.
 *   4. Its line in the tests' backend list (tests/store/backends.h), so that the store suites
 *      that run on every backend run on it too.
 *
 * Keys reach a backend in key form (exactly the kind's key width, fixed_text.h), sort names in
 * sort form; records are whole and of the kind's size. Only the layer calls these, on one thread,
 * never re-entrantly. Internal to the store. */
#ifndef PLATFORM_STORE_BACKEND_H
#define PLATFORM_STORE_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "platform/store/admin.h"
#include "platform/store/kinds.h"
#include "platform/store/status.h"

/* One call of the layer into a backend. A backend that fails returns the status and says why in
 * reason, in its own words (SQLite's message, the server's message fields), never with a secret
 * in it; the layer then writes "what: reason" as the store's error text, or the status's own
 * reason when this one is empty. A backend that waits for a server bounds every wait itself
 * (the server's timeouts and a deadline on each round trip: postgres/postgres_open.cpp) and
 * answers a call past its bound with STORE_UNAVAILABLE, never with a longer wait. */
struct BackendCall {
    std::string reason; /* why the call failed; empty when it did not say */

    int32_t fail(int32_t status, std::string why)
    {
        reason = std::move(why);
        return status;
    }
};

/* One column of a place in an order. Tag 0 is plain bytes, which is all that the layer makes and
 * all that PostgreSQL and the memory store hold; a backend whose columns may hold values of
 * other types (SQLite, when another tool wrote them) hands those back with a tag of its own, and
 * only it reads them. */
struct PlaceValue {
    int tag = 0;       /* 0: bytes; else the backend's own type code */
    std::string bytes; /* the value (for other tags in the backend's own coding) */
};

constexpr int MAX_PLACE_COLUMNS = 3;
constexpr size_t INSERT_BATCH = 256; /* records a call of insert_many takes at most */

/* A place in an order: the values of the order's columns, most significant first, the key last
 * (kinds.cpp: order_columns). */
struct Place {
    PlaceValue value[MAX_PLACE_COLUMNS];
    int count = 0;
};

/* A row that a seek read, valid only during the visit. A null pointer stands for a column that
 * does not hold bytes. */
struct BackendRow {
    const unsigned char *record; /* the stored record */
    size_t record_size;
    const unsigned char *key; /* the key column */
    size_t key_size;
    const unsigned char *sort; /* areas: the sort column (its rule is checked); else null */
    size_t sort_size;
    const Place *place; /* the row's values of the order's columns, as stored */
    /* A backend that keeps the list entry beside the name key reads that instead of the record
     * under the name order: entry is then set and record null. */
    const unsigned char *entry = nullptr;
    size_t entry_size = 0;
};

/* Called for each row a seek reads, in the seek's order; a non-zero result stops the seek and
 * is its result. */
typedef int32_t (*BackendRowVisit)(const BackendRow &row, void *context);

/* Record operations. Each returns a StoreStatus, with the reason of a failure in call. */
struct StoreRecordOps {
    /* Reads up to limit rows along the order (by_name: the name order, else the code order; areas
     * have the name order only), ascending when forward, from the order's start when from is
     * null, else strictly after (forward) or before (backward) the place from. *rows receives
     * the number of rows read (listable or not). An index seek, never OFFSET or a count. */
    int32_t (*seek)(BackendCall &call, StoreKind kind, bool by_name, bool forward,
                    const Place *from, size_t limit, BackendRowVisit visit, void *context,
                    size_t *rows);
    /* The sort names of the record with the key (doctors, locations): those of the live record,
     * else the departed ones kept when it was deleted or re-keyed away. Fills at->value[0..] with
     * the sort columns (at->count is set by the caller); *found false when neither exists. */
    int32_t (*anchor)(BackendCall &call, StoreKind kind, const unsigned char *key, Place *at,
                      bool *found);
    /* The stored record of the key as bytes; *found false when there is none. */
    int32_t (*read)(BackendCall &call, StoreKind kind, const unsigned char *key,
                    std::string *record, bool *found);
    /* Every stored record in key order (admin.h store_record_each). */
    int32_t (*each)(BackendCall &call, StoreKind kind, StoreVisit visit, void *context);

    /* Writes, called inside begin/commit. */
    int32_t (*exists)(BackendCall &call, StoreKind kind, const unsigned char *key, bool *here);
    /* A new row; a key that is held already is STORE_EXISTS (another workstation may have added
     * it since exists said no: the backend's unique key decides). */
    int32_t (*insert)(BackendCall &call, StoreKind kind, const DerivedColumns &derived,
                      const unsigned char *record);
    /* The row of previous becomes the record (its key may change). */
    int32_t (*update)(BackendCall &call, StoreKind kind, const DerivedColumns &derived,
                      const unsigned char *record, const unsigned char *previous);
    /* New rows for count records (record i at records + i * record size) and no departed sort
     * names for their keys, in as few statements as the backend can (at most INSERT_BATCH rows
     * a call); a key held already, or twice, is STORE_EXISTS. Null: the layer inserts them one
     * by one. */
    int32_t (*insert_many)(BackendCall &call, StoreKind kind, const DerivedColumns *derived,
                           const unsigned char *records, size_t count);
    int32_t (*remove)(BackendCall &call, StoreKind kind, const unsigned char *key, bool *removed);
    /* Keeps the sort names of the live record of key as departed ones (replacing older ones). */
    int32_t (*depart)(BackendCall &call, StoreKind kind, const unsigned char *key);
    /* Forgets the departed sort names of key. */
    int32_t (*undepart)(BackendCall &call, StoreKind kind, const unsigned char *key);

    /* Transactions: all or nothing. nested: inside one the caller holds (a savepoint). */
    int32_t (*begin)(BackendCall &call, bool nested);
    int32_t (*commit)(BackendCall &call, bool nested);
    void (*rollback)(bool nested); /* never fails: what was not committed is gone */

    /* The text of the query that seek runs with these arguments (positioned: from is not null),
     * which admin.h store_list_sql hands out so that its plan can be checked. Null: the backend
     * runs no SQL. */
    const char *(*list_sql)(StoreKind kind, bool by_name, bool forward, bool positioned);

    /* Reads up to limit rows along the name order of doctors or locations, strictly after
     * (forward) or before (backward) the place of the record with the key, as anchor finds it,
     * in one statement: a page from an anchor that the walk has not handed out is then one round
     * trip to a server instead of two. *rows receives the rows read (none when the key has no
     * place). Null: the layer asks anchor, then seeks from the place it gives. */
    int32_t (*seek_from_key)(BackendCall &call, StoreKind kind, bool forward,
                             const unsigned char *key, size_t limit, BackendRowVisit visit,
                             void *context, size_t *rows);
};

/* Settings operations. Keys and values are NUL-terminated byte strings. */
struct StoreSettingOps {
    int32_t (*get)(BackendCall &call, const char *key, std::string *value, bool *found);
    int32_t (*put)(BackendCall &call, const char *key, const char *value);
};

/* A backend's shortcuts for filling a store in bulk (admin.h store_create, and long runs of
 * dirtool). Each may be null. */
struct StoreBulkOps {
    /* The open store is a new one that no other process can see (store_create builds it beside
     * its name): the backend may take shortcuts for the fill that the records of a store in use
     * could not survive (nothing synced, what keeps the orders dropped). */
    int32_t (*begin)(BackendCall &call);
    /* The fill is over: builds again what begin dropped and brings back the usual settings, so
     * that the store, once closed, is as durable and complete as any. */
    int32_t (*end)(BackendCall &call);
    /* The open store is about to take many writes: keep more of it in memory (admin.h
     * store_use_large_cache). */
    void (*large_cache)(void);
};

struct StoreBackend {
    const char *name;                /* "sqlite", "postgresql", "memory" */
    const StoreRecordOps *records;   /* null: this store keeps no records */
    const StoreSettingOps *settings; /* null: this store keeps no settings */
    /* Called before each operation that is not inside a transaction: a backend whose connection
     * broke connects again here (STORE_UNAVAILABLE when it cannot). Null: always ready. */
    int32_t (*ready)(BackendCall &call);
    void (*close)(void); /* releases the backend's connection and state */
    /* Rows of the kind that the store holds but no operation reads, because an upgrade could not
     * keep them as records (admin.h store_set_aside): how many, and where they are. Null: the
     * backend never sets rows aside, and the layer says 0. */
    int32_t (*set_aside)(BackendCall &call, StoreKind kind, long long *count, std::string *where);
    /* The value of a fact of the engine by name (admin.h store_engine_fact); *found false for a
     * name it does not know. Null: it knows none. */
    int32_t (*fact)(BackendCall &call, const char *name, std::string *value, bool *found);
    const StoreBulkOps *bulk; /* null: no shortcuts (store_create fills as any writer writes) */
};

/* What the code that opens a store (open.cpp) asks of a backend's open, and what the open hands
 * back to it. */
struct BackendOpened {
    /* In: whether a target that holds no store yet may become a new one (store_open and
     * store_create: true; store_open_existing: false). A backend whose stores are files then
     * refuses a missing or empty file with STORE_NOT_FOUND and makes nothing; one whose stores
     * are databases on a server makes its tables in the database as it always does. */
    bool may_create = true;
    const StoreBackend *backend = nullptr; /* out: the operations to attach */
    std::string read_only; /* out: why writes are refused; empty when they are not */
};

/* A backend as the registry knows it (open.cpp, REGISTRY): what store_open asks of it before
 * anything of the backend is loaded or opened. Every function gets the target as
 * store_target_text gives it, without the blanks around it. An entry may claim targets only to
 * refuse them: its open then fails with STORE_BAD_ARGUMENT and says why (a string that looks like
 * a connection string and is none: postgres.h POSTGRES_LOOKALIKE), so that no other entry takes
 * them for a file. */
struct StoreBackendEntry {
    const char *name; /* "postgresql", "sqlite" */
    bool server;      /* its stores are databases on a server (store_target_is_server) */
    /* Whether target names a store of this backend. Asked in the registry's order; it must
     * decide from the text alone, loading and opening nothing. */
    bool (*claims)(const char *target);
    /* The target as it may be shown to a person or written to a log: without any secret. The
     * registry passes what this returns through the store's one redaction (target.h) as well,
     * so store_shown_as is what every message shows. */
    std::string (*shown)(const char *target);
    /* Opens the store of target: STORE_OK with the backend in *opened; else the status, with
     * the reason in call (naming no secret). Called with no backend attached. */
    int32_t (*open)(BackendCall &call, const char *target, BackendOpened *opened);
    /* For a backend whose stores are files: the file of target ("" when the target names none,
     * such as SQLite's ":memory:"). store_create builds a new store beside that file and links
     * it into place. Null: the stores are not files (store_create fills the target in place). */
    std::string (*file)(const char *target);
};

/* A target as the registry and its entries take it: without its leading and trailing blanks,
 * which are not part of it (" demo.db " is demo.db). */
std::string store_target_text(const char *target);
/* The entry of the backend that claims target, as store_target_text gives it (the registry's
 * last one claims every target). */
const StoreBackendEntry &store_backend_for(const char *target);
/* target as every message shows it: the entry's shown, through the one redaction (target.h). */
std::string store_shown_as(const StoreBackendEntry &entry, const char *target);
/* Opens target with the entry's backend and attaches it (store.h store_open, after closing any
 * store): a StoreStatus, the failure named by the target as it may be shown. may_create as in
 * BackendOpened. */
int32_t store_open_with(const StoreBackendEntry &entry, const char *target,
                        bool may_create = true);

#endif
