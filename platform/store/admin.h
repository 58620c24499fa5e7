/* Record-store operations beyond what the host calls, for the dirtool command, the tests and the
 * benchmarks: bulk puts inside one transaction, deletion, a walk over every record, and the text
 * of the list queries (to check their query plans). Not part of the host's interface. */
#ifndef PLATFORM_STORE_ADMIN_H
#define PLATFORM_STORE_ADMIN_H

#include <stddef.h>
#include <stdint.h>

#include <string>

enum StoreKind { STORE_AREAS = 0, STORE_DOCTORS = 1, STORE_LOCATIONS = 2 };

/* Bytes of a full record of the kind: 84, 373 or 40. */
size_t store_record_size(StoreKind kind);
/* Bytes of a list entry of the kind: 84, 130 or 40. */
size_t store_entry_size(StoreKind kind);
/* Width of the kind's key: 20 (area name) or 8 (code). */
size_t store_key_width(StoreKind kind);

/* Stores one full record under the key it holds. Without replace an existing key is refused
 * (STORE_EXISTS); with replace the record of that key is overwritten. A blank key is refused
 * (STORE_BLANK_KEY). All or nothing; when the caller holds a StoreTransaction the record becomes
 * durable with the caller's commit. Returns a StoreStatus. */
int32_t store_record_put(StoreKind kind, const void *record, bool replace);

/* Adds count whole records, laid one after another (store_record_size bytes each), whose keys
 * must all be new: a key that the store holds, or one that comes twice among them, is
 * STORE_EXISTS, a blank one STORE_BLANK_KEY, and then nothing of them is stored. All or nothing
 * like store_record_put without replace (inside the caller's StoreTransaction when it holds one);
 * a backend that takes many rows in one statement (PostgreSQL) does so. Returns a StoreStatus. */
int32_t store_records_add(StoreKind kind, const void *records, size_t count);

/* Deletes the record whose key is the fixed-width key (STORE_NOT_FOUND when there is none). A
 * deleted doctor or location code keeps its sort names, so that a page anchored on it still
 * positions where it stood. Returns a StoreStatus. */
int32_t store_record_delete(StoreKind kind, const char *key);

/* Calls visit for every stored record in key order, with the record's bytes and size (a stored
 * record of the wrong size is passed as it is, so the caller can report it). A non-zero result of
 * visit stops the walk and is returned; otherwise the result is a StoreStatus. visit must not
 * call store operations. */
typedef int32_t (*StoreVisit)(const unsigned char *record, size_t size, void *context);
int32_t store_record_each(StoreKind kind, StoreVisit visit, void *context);

/* Rows of the kind that the open store holds but no store operation reads, because the upgrade
 * of an earlier store could not keep them as records: *count of them, and *where they are
 * ("the table doctor_set_aside" on SQLite, sqlite_schema.cpp). Every backend answers; one that
 * never sets rows aside says 0. Returns a StoreStatus. */
int32_t store_set_aside(StoreKind kind, long long *count, std::string *where);

/* What the engine of the open store says of itself, for the tests and for diagnostics: the value
 * of one fact by name, as the engine reports it now. Each backend answers for the facts it has:
 *   "durability"           how a commit reaches the disk: SQLite "journal_mode=wal synchronous=2"
 *                          (its connection's PRAGMAs), PostgreSQL "synchronous_commit=on"
 *   "prepared statements"  how many statements the store's connection keeps prepared, as the
 *                          engine counts them (SQLite's statement list, pg_prepared_statements)
 * Returns STORE_OK with *value; STORE_NOT_FOUND for a fact the backend does not have (the
 * memory store has none), else a StoreStatus. */
int32_t store_engine_fact(const char *name, std::string *value);

/* The SQL text of the list query that the open store runs for a page of the kind in the display
 * order (0 code, 1 name; areas have the name order only, whatever the value) and direction (0-3):
 * the very text its backend's seek runs (on SQLite, for doctors by name, the entries table's
 * query on a store of the current version and the name index's on an earlier one read as it
 * is). Null for values out of range, with no store open, or on a backend that runs no SQL. */
const char *store_list_sql(StoreKind kind, int32_t order, int32_t direction);

#endif
