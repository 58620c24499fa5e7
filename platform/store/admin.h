/* Record-store operations beyond what the host calls, for the dirtool command, the demo host, the
 * tests and the benchmarks: making a new store, bulk puts inside one transaction, deletion, a
 * walk over every record and every setting, what an administrator asks of a store (opening it
 * only to look, counts, the rows it does not list, its engine's own check, emptying it,
 * several settings removed at once: a retired workstation's), the text of the list queries (to check their query plans)
 * and what the engine says of itself. These and store.h are the whole of the store that a program uses:
 * none includes a backend's header or calls SQLite or libpq. Not part of the host's interface. */
#ifndef PLATFORM_STORE_ADMIN_H
#define PLATFORM_STORE_ADMIN_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "host/call.h"

enum StoreKind { STORE_AREAS = 0, STORE_DOCTORS = 1, STORE_LOCATIONS = 2 };

/* Bytes of a full record of the kind: 84, 373 or 40. */
PLATFORM_API size_t store_record_size(StoreKind kind);
/* Bytes of a list entry of the kind: 84, 130 or 40. */
PLATFORM_API size_t store_entry_size(StoreKind kind);
/* Width of the kind's key: 20 (area name) or 8 (code). */
PLATFORM_API size_t store_key_width(StoreKind kind);

/* All or nothing: begin() opens a write transaction, or a savepoint when the caller already holds
 * one (dirtool's import, which commits many records at once), and refuses with STORE_READ_ONLY on
 * a store that may only be read; commit() makes the work durable (or folds it into the caller's
 * transaction); anything not committed is rolled back when the object goes out of scope. Both
 * return a StoreStatus. */
class PLATFORM_API StoreTransaction {
public:
    StoreTransaction() = default;
    ~StoreTransaction();
    StoreTransaction(const StoreTransaction &) = delete;
    StoreTransaction &operator=(const StoreTransaction &) = delete;
    int32_t begin();
    int32_t commit();

private:
    bool active_ = false; /* begun and neither committed nor rolled back */
    bool nested_ = false; /* a savepoint inside the caller's transaction */
};

/* Stores one full record under the key it holds. Without replace an existing key is refused
 * (STORE_EXISTS); with replace the record of that key is overwritten. A blank key is refused
 * (STORE_BLANK_KEY). All or nothing; when the caller holds a StoreTransaction the record becomes
 * durable with the caller's commit. Returns a StoreStatus. */
PLATFORM_API int32_t store_record_put(StoreKind kind, const void *record, bool replace);

/* Adds count whole records, laid one after another (store_record_size bytes each), whose keys
 * must all be new: a key that the store holds, or one that comes twice among them, is
 * STORE_EXISTS, a blank one STORE_BLANK_KEY, and then nothing of them is stored. All or nothing
 * like store_record_put without replace (inside the caller's StoreTransaction when it holds one);
 * a backend that takes many rows in one statement (PostgreSQL) does so. Returns a StoreStatus. */
PLATFORM_API int32_t store_records_add(StoreKind kind, const void *records, size_t count);

/* Deletes the record whose key is the fixed-width key (STORE_NOT_FOUND when there is none). A
 * deleted doctor or location code keeps its sort names, so that a page anchored on it still
 * positions where it stood. Returns a StoreStatus. */
PLATFORM_API int32_t store_record_delete(StoreKind kind, const char *key);

/* Calls visit for every stored record in key order, with the record's bytes and size (a stored
 * record of the wrong size is passed as it is, so the caller can report it). A non-zero result of
 * visit stops the walk and is returned; otherwise the result is a StoreStatus. visit must not
 * call store operations. */
typedef int32_t (*StoreVisit)(const unsigned char *record, size_t size, void *context);
PLATFORM_API int32_t store_record_each(StoreKind kind, StoreVisit visit, void *context);

/* What store_create calls while it builds a new store. */
struct StoreFill {
    /* Fills the new store, which is the open store while this runs, through the store's own
     * calls (store_records_add, store_record_put, StoreTransaction, ...). Returns 0, or a status
     * that abandons the new store (its reason is the caller's to keep). */
    int32_t (*fill)(void *context);
    /* Called (when not null) after fill, before the store builds what it left out for the fill
     * (the name orders), which takes a while for a large store. */
    void (*indexing)(void *context);
    void *context; /* passed to both */
};

/* Makes a new store at target (as store_open takes it), filled by fill, all or nothing; it never
 * replaces or changes a store that is there. How, by what the target's backend keeps:
 *   - a file (SQLite): built in a file of a unique name beside target, which no other process
 *     knows of, with the backend's shortcuts for a bulk load (nothing synced until it is
 *     complete, the name orders built once at the end); then the backend's usual settings come
 *     back, the file and its directory are synced, and link(2) gives it its name (renameat2
 *     with RENAME_NOREPLACE where the file system has no hard links). A crash leaves only a
 *     temporary file, never a half store. SIGINT, SIGTERM and SIGHUP while it builds (where
 *     the caller does not ignore them) remove the temporary file, put the caller's handlers
 *     back and raise the signal again; when the caller's handler lets the process go on, the
 *     call fails and leaves nothing. Each call first removes the temporary files of that name
 *     that builds killed outright left (this user's, held by no live process).
 *   - a database on a server (PostgreSQL), or a target that names no file (":memory:"): opened
 *     as store_open opens it (the tables made when missing) and, while it holds no record,
 *     filled in place in one transaction.
 * Returns STORE_OK when the new store is there, complete. STORE_EXISTS when target holds a store
 * already (fill was not called: open it), or one appeared there while this one was built (a file
 * at the name; on a server, records that another workstation committed first, which the unique
 * keys refuse to the fill): the new one is gone and the one there is left as it is. Otherwise
 * the status of the failed step (fill's own, or the store's with its reason in store_last_error)
 * and nothing of the new store is left. No store is open afterwards; after STORE_OK,
 * store_last_error() is "" or a warning (the store is in place but its directory could not be
 * synced); a fill in place that the server committed without its synchronous standby's
 * confirmation, or whose COMMIT had an unknown outcome, is told by store_take_write_note. */
PLATFORM_API int32_t store_create(const char *target, const StoreFill *fill);

struct StoreBackendEntry; /* the registry's entry of a backend (internal to the store) */

/* A target as the registry of backends classified it, once: what a program needs to know of it
 * before it creates or opens the store there, and the backend that claims it, so that
 * store_target_open and store_target_create ask the registry no more. Each field is what the
 * calls of store.h make of the same target. */
struct StoreTarget {
    std::string text;                         /* without the blanks around it, as opened */
    std::string shown;                        /* store_target_shown, not cut to a buffer */
    std::string file;                         /* the file that holds the store; "" for none */
    bool server = false;                      /* store_target_is_server */
    const StoreBackendEntry *entry = nullptr; /* the backend that claims it; null: unclassified */
};

/* Classifies target (the rule is store_target_is_server's); opens, loads and changes nothing.
 * The file is "" where the store is no file: a database on a server, a target refused as one
 * that only looks like a connection string, SQLite's ":memory:". Returns STORE_OK with
 * *classified, else STORE_BAD_ARGUMENT (no target) or STORE_NO_MEMORY, with the reason in
 * store_last_error(). */
PLATFORM_API int32_t store_target_classify(const char *target, StoreTarget *classified);

/* store_open (may_create) or store_open_existing (not) of a classified target. An unclassified
 * one is STORE_BAD_ARGUMENT. */
PLATFORM_API int32_t store_target_open(const StoreTarget &target, bool may_create);

/* Opens the store of a classified target only to look at it (dirtool info, check, settings list,
 * and the source of a copy): nothing is made, upgraded or written, not even the store's tables on
 * a server, and every write is refused with STORE_READ_ONLY. A store of an earlier version is
 * read as it is (its upgrade waits for an open that may write). A file (SQLite) that is missing
 * or empty, or a database that holds none of the store's tables, is STORE_NOT_FOUND. A SQLite
 * file's bytes stay as they were: the connection moves no log into the file when it closes.
 * Returns a StoreStatus, with the reason in store_last_error(). */
PLATFORM_API int32_t store_target_open_to_look(const StoreTarget &target);

/* What store_target_init did. */
struct StoreInitDone {
    bool made = false;   /* there was no store: it was made */
    std::string before;  /* the version of the store that was there ("" when made) */
    std::string version; /* the version of its tables now: the current one */
};

/* Makes or upgrades the store of a classified target and does nothing else (dirtool STORE init,
 * run by the role that owns a server's tables, before the workstations' roles connect): a
 * missing store is made (a missing or empty SQLite file, a database without the store's
 * tables), an earlier one upgraded, one of the current version left as it is; no record or
 * setting is read or written. Returns STORE_OK with *done once the store is of the current
 * version; else the status with the reason in store_last_error(): the target's own refusals (not
 * a store, a newer store), an earlier SQLite store that could not be upgraded (STORE_READ_ONLY,
 * with why), and on a server a role that may not make the tables (STORE_NOT_FOUND) or upgrade
 * them (STORE_READ_ONLY), with what their owner must do. No store is open afterwards. */
PLATFORM_API int32_t store_target_init(const StoreTarget &target, StoreInitDone *done);

/* store_create of a classified target (an unclassified one is STORE_BAD_ARGUMENT). With
 * stay_open the new store is left open after STORE_OK, so that the caller need not open it
 * again: a store filled in place keeps the connection that filled it, one built beside its name
 * is opened once at its name (when that open fails, its status, with the new store in place);
 * store_last_error() is then "" or the warning of store_create. After every other status, and
 * without stay_open, no store is open. */
PLATFORM_API int32_t store_target_create(const StoreTarget &target, const StoreFill *fill,
                                         bool stay_open);

/* Opens the store of a classified target, creating it first where there is none: a file
 * (SQLite) that is missing is made as store_target_create makes it (with stay_open), and a file
 * that is there, or came meanwhile, is opened as store_target_open (may_create) opens it; a store
 * in place (a database on a server, ":memory:") is opened once and, while it holds no record,
 * filled on that same connection, so that a process that only reads an existing store makes one
 * connection to its server; an empty database that the role may only read is opened as it is. *created tells whether this call's fill made the store. Returns
 * STORE_OK with the store open (store_last_error() then "" or store_target_create's warning),
 * else the failed step's status, no store open (an unclassified target, a null fill or created:
 * STORE_BAD_ARGUMENT). */
PLATFORM_API int32_t store_target_open_or_create(const StoreTarget &target, const StoreFill *fill,
                                                 bool *created);

/* Opens the store at target as store_open (store.h) does, but never makes a new one: for the
 * commands that only read or delete (dirtool export and delete), which must not leave a store
 * where there was none. A target that names a file (SQLite) that is missing or empty is refused
 * with STORE_NOT_FOUND and nothing is created; a database on a server gets the store's tables
 * as store_open gives them. Returns a StoreStatus, with the reason in store_last_error(). */
PLATFORM_API int32_t store_open_existing(const char *target);

/* Opens a memory store (store.h store_open_memory) of one part only, kept in file (null, "" or
 * ":memory:": in memory only): the records (Dirvault.dll's store) or the settings
 * (Keyshelf.dll's). The other part's calls fail with STORE_NOT_OPEN, and its list calls leave a
 * blank page. Closes any store opened before. Returns 0, or STORE_BAD_FILE / STORE_NO_MEMORY
 * with the reason in store_last_error(), the store closed. */
PLATFORM_API int32_t store_open_memory_records(const char *file);
PLATFORM_API int32_t store_open_memory_settings(const char *file);

/* Removes the value of key (bytes, compared as setting_put keeps them) from the open store's
 * settings, durably when it returns 0. Returns STORE_OK; STORE_NOT_FOUND when key has no value;
 * STORE_BAD_ARGUMENT for a null key; STORE_NOT_OPEN with no store or one without settings;
 * STORE_READ_ONLY on a store that may only be read; STORE_DATABASE when the store cannot remove
 * a setting (PostgreSQL does not yet) or its database failed; STORE_UNAVAILABLE or
 * STORE_NO_MEMORY. Nothing is removed unless it returns 0. */
PLATFORM_API int32_t store_setting_remove(const char *key);

/* Calls visit for every setting of the open store in key order (bytes, as setting_put keeps
 * them), with its key and value. A non-zero result of visit stops the walk and is returned;
 * otherwise the result is a StoreStatus (STORE_NOT_OPEN without a store that keeps settings).
 * visit must not call store operations. */
typedef int32_t (*StoreSettingVisit)(const std::string &key, const std::string &value,
                                     void *context);
PLATFORM_API int32_t store_setting_each(StoreSettingVisit visit, void *context);

/* Stores value under key in the open store's settings, replacing any earlier one, as the host's
 * setting_put does (durably when it returns 0, or with the caller's StoreTransaction), for the
 * bytes of both: a NUL in either is STORE_BAD_ARGUMENT. Returns a StoreStatus. */
PLATFORM_API int32_t store_setting_set(const std::string &key, const std::string &value);

/* Removes the values of keys from the open store's settings, all or nothing, in one transaction
 * of its own (or inside the caller's StoreTransaction): *removed says how many had one (a key
 * without a value is passed over). Returns STORE_OK, else the status as store_setting_remove's,
 * and then nothing is removed. */
PLATFORM_API int32_t store_settings_remove(const std::vector<std::string> &keys,
                                           long long *removed);

/* How many rows of the kind the open store holds: every row of its table, listed or not
 * (store_row_faults tells those that are not). Returns a StoreStatus. */
PLATFORM_API int32_t store_record_count(StoreKind kind, long long *count);

/* A row of the kind that the open store holds but does not list, or lists where its record
 * does not stand: a row that another program wrote behind the store's back. */
struct StoreRowFault {
    std::string key; /* the key column as stored (another type's value as the backend reads it) */
    std::string why; /* what is wrong with it, in words */
    bool listed;     /* the lists show it, in a place its record's names do not give it */
};
/* Walks every row of the kind in key order and calls visit for each that is at fault: rows the
 * lists pass over (a record of the wrong size, a blank key, a key column that is not the key of
 * its record, an area's sort name that is not its name), and rows listed under sort names that
 * are not those of their record. *rows: the rows walked. A non-zero result of visit stops the
 * walk and is returned; otherwise the result is a StoreStatus. Reads only. */
typedef int32_t (*StoreRowFaultVisit)(const StoreRowFault &fault, void *context);
PLATFORM_API int32_t store_row_faults(StoreKind kind, StoreRowFaultVisit visit, void *context,
                                      long long *rows);

/* The open store's own check of its engine's files: SQLite's quick_check, or integrity_check
 * when full, and whether the doctors' name list holds exactly the entries of their records.
 * *problems: what it found, each in the engine's words (empty: sound); *how: what ran
 * ("quick_check"), or "" when the backend has no such check (a server keeps its own). Reads
 * only. Returns a StoreStatus. */
PLATFORM_API int32_t store_integrity_check(bool full, std::vector<std::string> *problems,
                                           std::string *how);

/* Empties the open store, inside the caller's StoreTransaction (STORE_BAD_ARGUMENT without
 * one): every record of each kind, the departed codes' sort names and every setting, so that the
 * transaction can fill it anew (dirtool copy --replace). Rows that an upgrade set aside, and
 * other programs' tables, are left. Nothing is removed unless the transaction commits (but for
 * the memory store's settings, which keep each change as it is made). Returns a StoreStatus. */
PLATFORM_API int32_t store_clear(void);

/* What the writes of the open store came to beyond their statuses, for a program that must tell
 * a person what the store holds (dirtool's output, the demo's results). A write reaches the
 * server's commit in StoreTransaction::commit, setting_put and store_setting_remove (the host's
 * doctor_write and location_write commit in the same way):
 *   STORE_NOTE_NONE         every such write since the last store was opened (it may have been
 *                           closed since: store_create fills and closes), or since the last call
 *                           of this, is stored, or not stored, as its status says
 *   STORE_NOTE_UNCONFIRMED  a write returned 0 and is stored: the server committed it, but its
 *                           synchronous standby has not confirmed it (the server stopped waiting
 *                           for the standby at the store's bound), and no write since was
 *                           confirmed (which would confirm it too, as a standby confirms in
 *                           order). It is lost should the primary fail before the standby has it
 *   STORE_NOTE_UNKNOWN      a write failed while its COMMIT was under way (the connection was
 *                           lost, or the server answered neither the COMMIT nor the cancel
 *                           request after the bound): whether it was stored is unknown
 * (the unknown outcome is told where both happened). *text (when not null) receives what to
 * tell of the first such write, as store_last_error() words a failure ("committing a write:
 * ..."), "" for
 * STORE_NOTE_NONE. The note is forgotten: the next call says STORE_NOTE_NONE until another
 * write ends so. SQLite and the memory store always say STORE_NOTE_NONE. */
enum StoreWriteNote { STORE_NOTE_NONE = 0, STORE_NOTE_UNCONFIRMED = 1, STORE_NOTE_UNKNOWN = 2 };
PLATFORM_API StoreWriteNote store_take_write_note(std::string *text);

/* Test controls, reset when a store is opened (the Windows DLLs export them as
 * vault_fail_next_write and vault_list_calls): the next doctor_write or location_write of the
 * open store returns status without storing anything (0 cancels a pending one); and the number
 * of area_list, doctor_list and location_list calls with valid arguments that reached the open
 * store. */
PLATFORM_API void store_fail_next_write(int32_t status);
PLATFORM_API int32_t store_list_calls(void);

/* A run that writes many records into the open store (an import, a generation) asks for more of
 * it to be kept in memory while it runs. A backend with a cache of its own (a server) ignores it. */
PLATFORM_API void store_use_large_cache(void);

/* Rows of the kind that the open store holds but no store operation reads, because the upgrade
 * of an earlier store could not keep them as records: *count of them, and *where they are
 * ("the table doctor_set_aside" on SQLite, sqlite_schema.cpp). Every backend answers; one that
 * never sets rows aside says 0. Returns a StoreStatus. */
PLATFORM_API int32_t store_set_aside(StoreKind kind, long long *count, std::string *where);

/* What the engine of the open store says of itself, for the tests and for diagnostics: the value
 * of one fact by name, as the engine reports it now. Each backend answers for the facts it has:
 *   "backend"              every backend: its name, "sqlite", "postgresql" or "memory"
 *   "durability"           how a commit reaches the disk: SQLite "journal_mode=wal synchronous=2"
 *                          (its connection's PRAGMAs), PostgreSQL "synchronous_commit=on"
 *   "prepared statements"  how many statements the store's connection keeps prepared, as the
 *                          engine counts them (SQLite's statement list, pg_prepared_statements)
 *   "server process"       PostgreSQL: the process id of the server process of the store's
 *                          connection (PQbackendPID)
 *   "bounds"               PostgreSQL: the bounds of its calls in milliseconds,
 *                          "statement_timeout=5500 lock_timeout=5000 deadline=6000" (the
 *                          session's timeouts and the client's deadline on each round trip)
 *   "planning"             PostgreSQL: how the session plans, as the server says,
 *                          "plan_cache_mode=force_generic_plan jit=off"
 *   "pooler"               PostgreSQL: "yes" when a pooler is in front of the server, else "no"
 *   "servers"              PostgreSQL: the hosts its reads and writes go to, "read=0 standby
 *                          write=1 primary" (the host's place in the string, "*": libpq's one)
 *   "schema version"       the version of the store's tables as they are now: "3"
 *   "schema version current"  the version this store makes and upgrades to: "3"
 *   "size"                 bytes of the store: SQLite the pages of its database (the free ones
 *                          too) as its last commit left them, PostgreSQL its tables with their
 *                          indexes
 *   "server version"       PostgreSQL: the version of the server it reads from, "15.14"
 *   "standby"              PostgreSQL: "yes" when the server it reads from is a standby
 * Returns STORE_OK with *value; STORE_NOT_FOUND for a fact the backend does not have (the
 * memory store has none), else a StoreStatus. */
PLATFORM_API int32_t store_engine_fact(const char *name, std::string *value);

/* The SQL text of the list query that the open store runs for a page of the kind in the display
 * order (0 code, 1 name; areas have the name order only, whatever the value) and direction (0-3):
 * the very text its backend's seek runs (on SQLite, for doctors by name, the entries table's
 * query on a store of the current version and the name index's on an earlier one read as it
 * is). Null for values out of range, with no store open, or on a backend that runs no SQL. */
PLATFORM_API const char *store_list_sql(StoreKind kind, int32_t order, int32_t direction);

#endif
