/* The contract between the store's shared layer and its backends, as SQLite's VFS is between its
 * pager and the operating system. The layer (layer.cpp, lists.cpp, places.cpp, records.cpp,
 * settings.cpp, create.cpp) owns the key and sort forms, the orders, the page contract, the
 * write modes, record validation, the status codes and the error text; a backend fills the
 * structs below with what only it can do. Programs and the lookups library never see a backend:
 * they call store.h and admin.h.
 *
 * Backends: sqlite/ (a file, the default) and postgres/ (a server, a module of its own: module.h)
 * in the registry of open.cpp; memory/ outside it (the Windows DLLs, store_open_memory).
 *
 * Failures are results: an operation returns a StoreStatus and may say why in call.reason. Only
 * the layer writes the error text ("what: reason"); a backend's operations never read it and
 * never call the layer. The store's files call one way: the layer, and the code that opens a
 * store (open.cpp, memory/memory_store.cpp), call the backends through these structs; the
 * backends call the descriptions below them (kinds.h, sql/).
 *
 * Adding a backend:
 *   1. A folder of its own, with a CMakeLists.txt that adds its sources to dirvault (or builds its
 *      module), that fills StoreRecordOps (and StoreSettingOps, when it keeps settings) and
 *      StoreBackend. A SQL backend takes its texts from sql/sql_texts.h and its tables from
 *      sql/sql_tables.h, with a schema file of its own (version and upgrade).
 *   2. A StoreBackendEntry. A backend that needs a large library is a module (module.h): its
 *      entry stays in libdirvault, its operations go in the module.
 *   3. Its line in REGISTRY (open.cpp), before SQLite's, which claims every target.
 *   4. Its line in the tests' backend list (tests/store/backends.h).
 *
 * Every call: keys in key form (the kind's key width, fixed_text.h), sort names in sort form,
 * records whole and of the kind's size; from the layer alone, on one thread, never re-entrantly.
 * Internal to the store. */
#ifndef PLATFORM_STORE_BACKEND_H
#define PLATFORM_STORE_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/kinds.h"
#include "platform/store/status.h"

/* One call of the layer into a backend. The reason is the backend's own words (SQLite's message,
 * the server's fields) and never holds a secret. A backend that waits for a server bounds every
 * wait itself (postgres/) and answers past its bound with STORE_UNAVAILABLE. */
struct BackendCall {
    std::string reason; /* why the call failed; empty when it did not say */
    /* A write that ended (a commit, a setting stored or removed) and succeeded: what a person
     * must still be told of it ("" for nothing): the server committed it but its synchronous
     * standby has not confirmed it. */
    std::string warning;
    /* A write that failed: whether it may have been stored all the same (the connection was
     * lost, or the server stopped answering, while its COMMIT was under way). */
    bool unknown = false;

    int32_t fail(int32_t status, std::string why)
    {
        reason = std::move(why);
        return status;
    }
};

/* One column of a place in an order. The layer makes only tag 0; a backend whose columns may
 * hold other types (SQLite, written by another tool) hands those back with a tag of its own,
 * which only it reads. */
struct PlaceValue {
    int tag = 0;       /* 0: bytes; else the backend's own type code */
    std::string bytes; /* the value (for other tags in the backend's own coding) */
};

constexpr int MAX_PLACE_COLUMNS = 3;
constexpr size_t INSERT_BATCH = 256; /* records a call of insert_many takes at most */

/* A place in an order: the order's columns, most significant first, the key last
 * (order_columns). */
struct Place {
    PlaceValue value[MAX_PLACE_COLUMNS];
    int count = 0; /* columns in value */
};

/* A row that a seek read, valid only during the visit. A null pointer: the column does not hold
 * bytes. */
struct BackendRow {
    const unsigned char *record; /* the stored record; null when entry is set */
    size_t record_size;
    const unsigned char *key; /* the key column */
    size_t key_size;
    const unsigned char *sort; /* areas: the sort column (its rule is checked); else null */
    size_t sort_size;
    const Place *place;                   /* the row's values of the order's columns, as stored */
    const unsigned char *entry = nullptr; /* name order: the list entry kept beside the name key */
    size_t entry_size = 0;
};

/* Called for each row a seek reads, in order; a non-zero result stops the seek and is its
 * result. */
typedef int32_t (*BackendRowVisit)(const BackendRow &row, void *context);

/* What a whole write (StoreRecordOps::write) is to do, by the write rules of records.cpp. */
enum class BackendWriteMode {
    add,     /* the record's key must be new: STORE_EXISTS where a record holds it */
    replace, /* over the record of previous (STORE_NOT_FOUND where there is none, or it went
              * meanwhile); a new key (a re-key) must not be held (STORE_EXISTS), and previous's
              * sort names become its departed ones */
    put,     /* over the record of the same key, or added where there is none */
};

/* Where a whole write ended, for the words of the layer's error text. */
enum class BackendWriteEnd {
    begin,  /* its transaction could not be begun: nothing was stored */
    record, /* at the record's statement: a rule of the write refused it (STORE_EXISTS or
             * STORE_NOT_FOUND, without a reason) or the server did: nothing was stored */
    commit, /* at its commit: stored (STORE_OK, call.warning may say more), not stored, or of
             * unknown outcome (call.unknown) */
};

/* Record operations. */
struct StoreRecordOps {
    /* Up to limit rows along the name order (by_name; areas have no other) or the code order,
     * ascending when forward, from the order's start (from null) or strictly after (forward) /
     * before (backward) from; *rows: the rows read, listable or not. An index seek, never
     * OFFSET or a count. */
    int32_t (*seek)(BackendCall &call, StoreKind kind, bool by_name, bool forward,
                    const Place *from, size_t limit, BackendRowVisit visit, void *context,
                    size_t *rows);
    /* The sort names of key (doctors, locations): the live record's, else the departed ones.
     * Fills at->value[0..] (the caller sets at->count); *found false when neither exists. */
    int32_t (*anchor)(BackendCall &call, StoreKind kind, const unsigned char *key, Place *at,
                      bool *found);
    /* *found false when key has no record. */
    int32_t (*read)(BackendCall &call, StoreKind kind, const unsigned char *key,
                    std::string *record, bool *found);
    /* Every stored record in key order (admin.h store_record_each). */
    int32_t (*each)(BackendCall &call, StoreKind kind, StoreVisit visit, void *context);

    /* Writes, called inside begin/commit. */
    int32_t (*exists)(BackendCall &call, StoreKind kind, const unsigned char *key, bool *here);
    /* A key held already is STORE_EXISTS: the backend's unique key decides, since another
     * workstation may have added it after exists said no. */
    int32_t (*insert)(BackendCall &call, StoreKind kind, const DerivedColumns &derived,
                      const unsigned char *record);
    /* The row of previous becomes record (its key may change). */
    int32_t (*update)(BackendCall &call, StoreKind kind, const DerivedColumns &derived,
                      const unsigned char *record, const unsigned char *previous);
    /* count new rows (record i at records + i * record size, at most INSERT_BATCH), their keys'
     * departed sort names gone, in as few statements as it can; a key held already, or twice, is
     * STORE_EXISTS. Null: the layer inserts one by one. */
    int32_t (*insert_many)(BackendCall &call, StoreKind kind, const DerivedColumns *derived,
                           const unsigned char *records, size_t count);
    int32_t (*remove)(BackendCall &call, StoreKind kind, const unsigned char *key, bool *removed);
    /* Keeps the live record's sort names as key's departed ones (replacing older ones). */
    int32_t (*depart)(BackendCall &call, StoreKind kind, const unsigned char *key);
    /* Forgets key's departed sort names. */
    int32_t (*undepart)(BackendCall &call, StoreKind kind, const unsigned char *key);

    /* All or nothing; nested: a savepoint inside the caller's transaction. */
    int32_t (*begin)(BackendCall &call, bool nested);
    int32_t (*commit)(BackendCall &call, bool nested);
    void (*rollback)(bool nested); /* never fails: what was not committed is gone */

    /* The text that seek runs for these arguments (positioned: from is not null), for
     * store_list_sql. Null: the backend runs no SQL. */
    const char *(*list_sql)(StoreKind kind, bool by_name, bool forward, bool positioned);

    /* As seek along the name order of doctors or locations, from the place that anchor gives
     * key, in one statement (one round trip to a server instead of two); no rows when key has
     * no place. Null: the layer asks anchor, then seeks. */
    int32_t (*seek_from_key)(BackendCall &call, StoreKind kind, bool forward,
                             const unsigned char *key, size_t limit, BackendRowVisit visit,
                             void *context, size_t *rows);

    /* What an administrator asks (admin.h); each may be null. */
    /* The rows of the kind's table, listed or not. Null: the layer counts them with each. */
    int32_t (*count)(BackendCall &call, StoreKind kind, long long *count) = nullptr;
    /* Every row of the kind's table in key order, its columns as stored: the record, the key,
     * an area's sort column, and the place of the name order (order_columns(k, true) columns,
     * the key last), for store_row_faults to judge. Null: the backend cannot be walked so. */
    int32_t (*rows)(BackendCall &call, StoreKind kind, BackendRowVisit visit,
                    void *context) = nullptr;
    /* Inside a write transaction: removes every record of every kind and every departed code's
     * sort names (admin.h store_clear). Null: the backend cannot be emptied. */
    int32_t (*clear)(BackendCall &call) = nullptr;

    /* One record written whole, outside any transaction, as one transaction in one call (to a
     * server: one round trip, so that no transaction stays open between a client's round trips,
     * which a pooler's server connection would wait out): the checks, the record, the departed
     * sort names and the commit, by mode, with the statuses of the steps it stands for (begin,
     * exists, insert or update, depart, undepart, commit). previous: the previous key in key
     * form for replace, else null. *end says where it ended. Null: the layer runs those steps. */
    int32_t (*write)(BackendCall &call, StoreKind kind, BackendWriteMode mode,
                     const DerivedColumns &derived, const unsigned char *record,
                     const unsigned char *previous, BackendWriteEnd *end) = nullptr;
};

/* Settings operations. Keys and values are NUL-terminated byte strings. */
struct StoreSettingOps {
    int32_t (*get)(BackendCall &call, const char *key, std::string *value, bool *found);
    int32_t (*put)(BackendCall &call, const char *key, const char *value);
    /* *removed false when key has no value. Null: the backend cannot remove a setting
     * (admin.h store_setting_remove refuses). */
    int32_t (*remove)(BackendCall &call, const char *key, bool *removed) = nullptr;
    /* Every setting in key order (admin.h store_setting_each). Null: they cannot be walked. */
    int32_t (*each)(BackendCall &call, StoreSettingVisit visit, void *context) = nullptr;
    /* Removes every setting, inside the records' write transaction where the backend keeps
     * both in one (admin.h store_clear). Null: the settings cannot be emptied. */
    int32_t (*clear)(BackendCall &call) = nullptr;
};

/* Shortcuts for filling a store in bulk; each may be null. */
struct StoreBulkOps {
    /* The open store is a new one that no other process can see (store_create): shortcuts that
     * a store in use could not survive are allowed (nothing synced, the orders dropped). */
    int32_t (*begin)(BackendCall &call);
    /* Builds again what begin dropped and brings back the usual settings: once closed, the
     * store is as durable and complete as any. */
    int32_t (*end)(BackendCall &call);
    void (*large_cache)(void); /* many writes are coming (admin.h store_use_large_cache) */
};

struct StoreBackend {
    const char *name;                /* "sqlite", "postgresql", "memory" */
    const StoreRecordOps *records;   /* null: this store keeps no records */
    const StoreSettingOps *settings; /* null: this store keeps no settings */
    /* Before each operation outside a transaction: a broken connection connects again here
     * (STORE_UNAVAILABLE when it cannot). Null: always ready. */
    int32_t (*ready)(BackendCall &call);
    void (*close)(void); /* releases the backend's connection and state */
    /* Rows of the kind that an upgrade could not keep as records (admin.h store_set_aside).
     * Null: it never sets rows aside (the layer says 0). */
    int32_t (*set_aside)(BackendCall &call, StoreKind kind, long long *count, std::string *where);
    /* A fact of the engine by name (admin.h store_engine_fact); *found false for one it does
     * not know. Null: it knows none. */
    int32_t (*fact)(BackendCall &call, const char *name, std::string *value, bool *found);
    const StoreBulkOps *bulk; /* null: store_create fills as any writer writes */
    /* The engine's own check of its files (admin.h store_integrity_check): *problems what it
     * found, *how what ran. Null: it has none (the layer says so with an empty how). */
    int32_t (*integrity)(BackendCall &call, bool full, std::vector<std::string> *problems,
                         std::string *how) = nullptr;
};

/* What the code that opens a store (open.cpp) and a backend's open tell each other. */
struct BackendOpened {
    /* In: whether a target that holds no store may become one (false: store_open_existing). A
     * file backend then refuses a missing or empty file with STORE_NOT_FOUND and makes
     * nothing; a server backend makes its tables as always. */
    bool may_create = true;
    /* In: open only to look (admin.h store_target_open_to_look): make, upgrade and write
     * nothing, read an earlier store as it is; a target that holds no store is STORE_NOT_FOUND
     * (also on a server, whose tables are then not made). */
    bool look_only = false;
    const StoreBackend *backend = nullptr; /* out: the operations to attach */
    std::string read_only; /* out: why writes are refused; empty when they are not */
};

constexpr int MAX_BESIDE = 4; /* files a backend keeps beside a store's file, at most */

/* A backend as the registry (open.cpp) knows it before anything of it is loaded or opened. Each
 * function gets the target without its blanks (store_target_text). An entry may claim targets
 * only to refuse them at open with STORE_BAD_ARGUMENT (postgres.h POSTGRES_LOOKALIKE), so that
 * no other entry makes a file of them. */
struct StoreBackendEntry {
    const char *name; /* "postgresql", "sqlite" */
    bool server;      /* its stores are databases on a server (store_target_is_server) */
    /* Whether target names a store of this backend, from the text alone: asked in the
     * registry's order, it loads and opens nothing. */
    bool (*claims)(const char *target);
    /* target without any secret; store_shown_as passes it through target.h's redaction too. */
    std::string (*shown)(const char *target);
    /* STORE_OK with the backend in *opened, else the status with the reason (no secret in it).
     * Called with no backend attached. */
    int32_t (*open)(BackendCall &call, const char *target, BackendOpened *opened);
    /* A backend whose stores are files: the file of target ("" for one that names none, such
     * as ":memory:"); store_create builds a new store beside it and links it into place. Null:
     * stores are not files, and store_create fills the target in place. */
    std::string (*file)(const char *target);
    /* Suffixes of the files the backend keeps beside a store's file (SQLite's "-wal"), null
     * after the last: store_create removes them with a temporary or abandoned store's file. */
    const char *beside[MAX_BESIDE] = {};
    /* The permissions, before the umask, that a new store's file gets (those the backend's
     * engine gives a file it makes itself); 0: its owner's alone, as mkstemp makes it. */
    unsigned new_file_mode = 0;
};

/* A target as the registry and its entries take it: without the blanks around it. */
std::string store_target_text(const char *target);
/* The entry that claims target (the registry's last claims every one). */
const StoreBackendEntry &store_backend_for(const char *target);
/* target as every message shows it: the entry's shown, through target.h's redaction. */
std::string store_shown_as(const StoreBackendEntry &entry, const char *target);
/* Closes any store, opens target with the entry's backend and attaches it: a StoreStatus, the
 * failure named by the target as it may be shown. may_create and look_only as in
 * BackendOpened. */
int32_t store_open_with(const StoreBackendEntry &entry, const char *target, bool may_create = true,
                        bool look_only = false);

#endif
