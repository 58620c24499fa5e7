/* What an administrator asks of the open store (admin.h), on the backend's operations: counts,
 * the walk of every setting, the rows that the store does not list or lists out of place, the
 * engine's own check; and what changes many rows at once: emptying the store, and the removal
 * of several settings in one transaction.
 *
 * The rule of a listable row is the layer's (kinds.h kind_row_listable), so a backend only walks
 * its rows as stored (StoreRecordOps::rows) and this file judges them, the same way on every
 * backend; why_not_listed says in words which part of the rule a row breaks, and a row the lists
 * do show is at fault too when its sort names are not its record's (the name order lists it
 * where its record does not stand). */
#include <string.h>

#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/fixed_text.h"
#include "platform/store/layer.h"
#include "platform/store/places.h"

namespace {

const StoreKind ALL_KINDS[] = {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS};

/* STORE_OK when a store with records is open and ready for `what`. */
int32_t records_ready(const char *what)
{
    int32_t status = store_layer_ready(what);
    if (status == STORE_OK && !store_layer_backend()->records)
        status = store_fail(STORE_NOT_OPEN, what);
    return status;
}

/* STORE_OK when a store with settings is open and ready for `what`. */
int32_t settings_ready(const char *what)
{
    int32_t status = store_layer_ready(what);
    if (status == STORE_OK && !store_layer_backend()->settings)
        status = store_fail(STORE_NOT_OPEN, what);
    return status;
}

/* "the sqlite store cannot <what>", for an operation the backend does not have. */
int32_t cannot(const char *what, const char *doing)
{
    return store_fail_text(STORE_DATABASE, what,
                           std::string("the ") + store_layer_backend()->name + " store cannot " +
                               doing);
}

bool same_bytes(const unsigned char *column, size_t size, const unsigned char *expected,
                size_t width)
{
    return column && size == width && memcmp(column, expected, width) == 0;
}

/* Which part of the rule a row that the lists pass over breaks, in words. */
std::string why_not_listed(const KindDef &k, const BackendRow &row)
{
    const std::string key = k.key_column;
    if (!row.record)
        return "its record is not stored as bytes";
    if (row.record_size != k.record_size)
        return "its record has " + std::to_string(row.record_size) + " bytes, where " +
               (k.table[0] == 'a' ? "an " : "a ") + k.table + " record has " +
               std::to_string(k.record_size);
    DerivedColumns derived;
    kind_derive(k, row.record, &derived);
    if (fixed_text_blank(derived.key, k.key_width))
        return "its record's " + key + " is blank";
    if (!row.key)
        return "its " + key + " column is not stored as bytes";
    if (row.key_size != k.key_width)
        return "its " + key + " column has " + std::to_string(row.key_size) + " bytes, where a " +
               key + " has " + std::to_string(k.key_width);
    if (!same_bytes(row.key, row.key_size, derived.key, k.key_width))
        return "its " + key + " column is not the " + key + " that its record holds";
    if (k.sort_from_key && !row.sort)
        return "its sort name is not stored as bytes";
    if (k.sort_from_key && !same_bytes(row.sort, row.sort_size, derived.sort[0], k.sort[0].width))
        return "its sort name is not its " + key + " in capitals";
    return "the lists cannot place it";
}

/* Whether the sort columns of a row that the lists show are its record's sort names. */
bool sort_names_match(const KindDef &k, const BackendRow &row)
{
    DerivedColumns derived;
    kind_derive(k, row.record, &derived);
    for (int i = 0; i < k.sort_count; ++i) {
        const PlaceValue &v = row.place->value[i];
        if (v.tag != 0 || v.bytes.size() != k.sort[i].width ||
            memcmp(v.bytes.data(), derived.sort[i], k.sort[i].width) != 0)
            return false;
    }
    return true;
}

/* The walk of store_row_faults. */
struct FaultWalk {
    const KindDef *k;
    StoreRowFaultVisit visit;
    void *context;
    long long rows;
    int32_t stop; /* visit's non-zero result */
};

int32_t judge_row(const BackendRow &row, void *context)
{
    FaultWalk &walk = *static_cast<FaultWalk *>(context);
    const KindDef &k = *walk.k;
    ++walk.rows;
    StoreRowFault fault;
    if (!kind_row_listable(k, row.record, row.record_size, row.key, row.key_size, row.sort,
                           row.sort_size)) {
        fault.why = why_not_listed(k, row);
        fault.listed = false;
    } else if (!sort_names_match(k, row)) {
        fault.why = "its sort names are not its record's names, so the name order lists it where "
                    "its record does not stand";
        fault.listed = true;
    } else {
        return 0;
    }
    /* the key column's bytes; a value of another type as the backend read it */
    const PlaceValue &key = row.place->value[row.place->count - 1];
    fault.key =
        row.key ? std::string(reinterpret_cast<const char *>(row.key), row.key_size) : key.bytes;
    return walk.stop = walk.visit(fault, walk.context);
}

} // namespace

int32_t store_record_count(StoreKind kind, long long *count)
{
    const char *what = "counting records";
    if (!kind_valid(kind) || !count)
        return store_fail(STORE_BAD_ARGUMENT, what);
    *count = 0;
    int32_t status = records_ready(what);
    if (status != STORE_OK)
        return status;
    const StoreRecordOps *ops = store_layer_backend()->records;
    return store_guarded([&] {
        if (ops->count)
            return store_call(what,
                              [&](BackendCall &call) { return ops->count(call, kind, count); });
        return store_call(what, [&](BackendCall &call) {
            return ops->each(
                call, kind,
                [](const unsigned char *, size_t, void *c) -> int32_t {
                    ++*static_cast<long long *>(c);
                    return 0;
                },
                count);
        });
    });
}

int32_t store_row_faults(StoreKind kind, StoreRowFaultVisit visit, void *context, long long *rows)
{
    const char *what = "walking the rows";
    if (!kind_valid(kind) || !visit || !rows)
        return store_fail(STORE_BAD_ARGUMENT, what);
    *rows = 0;
    int32_t status = records_ready(what);
    if (status != STORE_OK)
        return status;
    const StoreRecordOps *ops = store_layer_backend()->records;
    if (!ops->rows)
        return cannot(what, "walk its rows as stored");
    return store_guarded([&] {
        FaultWalk walk = {&kind_def(kind), visit, context, 0, 0};
        BackendCall call;
        int32_t s = ops->rows(call, kind, judge_row, &walk);
        *rows = walk.rows;
        if (s != STORE_OK && s == walk.stop)
            return s; /* visit stopped it: its result, the error text left alone */
        return store_backend_result(s, what, call);
    });
}

int32_t store_integrity_check(bool full, std::vector<std::string> *problems, std::string *how)
{
    const char *what = "checking the store";
    if (!problems || !how)
        return store_fail(STORE_BAD_ARGUMENT, what);
    problems->clear();
    how->clear();
    int32_t status = store_layer_ready(what);
    const StoreBackend *backend = store_layer_backend();
    if (status != STORE_OK || !backend->integrity)
        return status;
    return store_guarded([&] {
        return store_call(
            what, [&](BackendCall &call) { return backend->integrity(call, full, problems, how); });
    });
}

int32_t store_setting_each(StoreSettingVisit visit, void *context)
{
    const char *what = "listing the settings";
    if (!visit)
        return store_fail(STORE_BAD_ARGUMENT, what);
    int32_t status = settings_ready(what);
    if (status != STORE_OK)
        return status;
    const StoreSettingOps *ops = store_layer_backend()->settings;
    if (!ops->each)
        return cannot(what, "list its settings");
    return store_guarded([&] {
        struct Stopping {
            StoreSettingVisit visit;
            void *context;
            int32_t stop;
        } stopping = {visit, context, 0};
        BackendCall call;
        int32_t s = ops->each(
            call,
            [](const std::string &key, const std::string &value, void *c) -> int32_t {
                Stopping &st = *static_cast<Stopping *>(c);
                return st.stop = st.visit(key, value, st.context);
            },
            &stopping);
        if (s != STORE_OK && s == stopping.stop)
            return s;
        return store_backend_result(s, what, call);
    });
}

int32_t store_setting_set(const std::string &key, const std::string &value)
{
    const char *what = "storing a setting";
    if (key.find('\0') != std::string::npos || value.find('\0') != std::string::npos)
        return store_fail_text(STORE_BAD_ARGUMENT, what, "a setting holds no NUL byte");
    int32_t status = settings_ready(what);
    if (status == STORE_OK)
        status = store_check_writable(what);
    if (status != STORE_OK)
        return status;
    const StoreSettingOps *ops = store_layer_backend()->settings;
    return store_guarded([&] {
        return store_call(
            what, [&](BackendCall &call) { return ops->put(call, key.c_str(), value.c_str()); });
    });
}

int32_t store_settings_remove(const std::vector<std::string> &keys, long long *removed)
{
    const char *what = "removing settings";
    if (!removed)
        return store_fail(STORE_BAD_ARGUMENT, what);
    *removed = 0;
    int32_t status = settings_ready(what);
    if (status == STORE_OK)
        status = store_check_writable(what);
    if (status != STORE_OK)
        return status;
    const StoreSettingOps *ops = store_layer_backend()->settings;
    if (!ops->remove)
        return cannot(what, "remove a setting");
    return store_guarded([&] {
        /* a store of settings alone (Keyshelf.dll's) keeps each change as it is made */
        const bool transactional = store_layer_backend()->records != nullptr;
        StoreTransaction transaction;
        int32_t s = transactional ? transaction.begin() : STORE_OK;
        long long count = 0;
        for (size_t i = 0; s == STORE_OK && i < keys.size(); ++i) {
            bool gone = false;
            s = store_call(
                what, [&](BackendCall &call) { return ops->remove(call, keys[i].c_str(), &gone); });
            count += gone ? 1 : 0;
        }
        if (s == STORE_OK && transactional)
            s = transaction.commit();
        if (s == STORE_OK)
            *removed = count;
        return s;
    });
}

int32_t store_clear(void)
{
    const char *what = "emptying the store";
    int32_t status = records_ready(what);
    if (status == STORE_OK)
        status = store_check_writable(what);
    if (status != STORE_OK)
        return status;
    if (!store_layer_in_transaction())
        return store_fail_text(STORE_BAD_ARGUMENT, what, "it is emptied only inside a transaction");
    const StoreBackend *backend = store_layer_backend();
    if (!backend->records->clear || (backend->settings && !backend->settings->clear))
        return cannot(what, "be emptied");
    return store_guarded([&] {
        int32_t s =
            store_call(what, [&](BackendCall &call) { return backend->records->clear(call); });
        if (s == STORE_OK && backend->settings)
            s = store_call(what, [&](BackendCall &call) { return backend->settings->clear(call); });
        for (StoreKind kind : ALL_KINDS)
            store_places_reset(kind);
        return s;
    });
}
