/* Reading and writing whole records: the host's area_read, doctor_read, location_read,
 * doctor_write and location_write, and the bulk operations of admin.h that dirtool uses.
 *
 * A key argument is a fixed-width field: exactly 20 (area name) or 8 (code) bytes are read, a NUL
 * ends it early and the rest counts as blanks. A record is stored exactly as given, all of its
 * bytes, under the key form of its key field; the sort columns are derived from it.
 *
 * Writes (doctor_write, location_write) by their previous-code argument:
 *   all blank            add: the record's code must be new (else STORE_EXISTS)
 *   anything else        replace the record of that code (STORE_NOT_FOUND when there is none);
 *                        when the new code differs (a re-key) it must not belong to another
 *                        record (STORE_EXISTS), and the old code's sort names go to the departed
 *                        table so that pages anchored on it keep their place
 * A blank code in the record is refused (STORE_BLANK_KEY), a null argument is STORE_BAD_ARGUMENT,
 * and on a store that may only be read every write is STORE_READ_ONLY. Each write is one
 * transaction: it is stored whole and durably when the result is 0 and not at all otherwise,
 * except that on PostgreSQL one whose connection was lost while its COMMIT was under way is of
 * unknown outcome, and one that a synchronous standby has not confirmed returns 0 stored on the
 * primary alone (admin.h store_take_write_note tells both).
 * When two workstations add the same code at once, the backend's unique key lets exactly one
 * of them store it; the other gets STORE_EXISTS.
 *
 * Outside a transaction, a backend that can write a record whole in one call (backend.h
 * StoreRecordOps::write: PostgreSQL, in one round trip) is given the write so; inside one (a
 * bulk run, StoreTransaction) and on the other backends the layer runs the steps itself. */
#include <string.h>

#include <string>
#include <vector>

#include "host/host_library.h"
#include "platform/store/admin.h"
#include "platform/store/fixed_text.h"
#include "platform/store/layer.h"
#include "platform/store/places.h"

namespace {

enum class WriteMode {
    add,     /* the key must be new */
    replace, /* over the record of the previous key, possibly re-keying it */
    put,     /* over the record of the same key, or added when there is none */
};

const StoreRecordOps *ops() { return store_layer_backend()->records; }

/* STORE_OK when a store with records is open and ready for `what`. */
int32_t records_ready(const char *what)
{
    int32_t status = store_layer_ready(what);
    if (status == STORE_OK && !ops())
        status = store_fail(STORE_NOT_OPEN, what);
    return status;
}

int32_t exists(StoreKind kind, const unsigned char *key, bool *here)
{
    return store_call("looking up a key",
                      [&](BackendCall &call) { return ops()->exists(call, kind, key, here); });
}

int32_t depart(StoreKind kind, const unsigned char *key)
{
    return store_call("keeping a departed key",
                      [&](BackendCall &call) { return ops()->depart(call, kind, key); });
}

int32_t undepart(StoreKind kind, const unsigned char *key)
{
    return store_call("storing a record",
                      [&](BackendCall &call) { return ops()->undepart(call, kind, key); });
}

/* A write in one call of the backend (StoreRecordOps::write), outside any transaction: the
 * rules and statuses of the steps of write_record, told in the same words (a failure of the
 * server's in the record's statement, which stands for the look-ups too, as storing or replacing
 * the record), its commit noted as a transaction's. */
int32_t write_whole(StoreKind kind, WriteMode mode, const unsigned char *previous,
                    const unsigned char *record, const DerivedColumns &derived)
{
    const KindDef &k = kind_def(kind);
    int32_t status = store_check_writable("beginning a write");
    if (status != STORE_OK)
        return status;
    const bool rekey = mode == WriteMode::replace && memcmp(derived.key, previous, k.key_width);
    const BackendWriteMode asked = mode == WriteMode::add       ? BackendWriteMode::add
                                   : mode == WriteMode::replace ? BackendWriteMode::replace
                                                                : BackendWriteMode::put;
    BackendCall call;
    BackendWriteEnd end = BackendWriteEnd::begin;
    status = ops()->write(call, kind, asked, derived, record,
                          mode == WriteMode::replace ? previous : nullptr, &end);
    const char *what = "beginning a write";
    if (end == BackendWriteEnd::commit)
        what = "committing a write";
    else if (end == BackendWriteEnd::record && call.reason.empty() && status == STORE_EXISTS)
        what = rekey ? "re-keying a record" : "adding a record";
    else if (end == BackendWriteEnd::record)
        what = mode == WriteMode::replace ? "replacing a record" : "storing a record";
    status = store_backend_result(status, what, call);
    if (end == BackendWriteEnd::commit)
        store_layer_write_ended(status, what, call);
    if (status == STORE_OK) {
        store_places_forget(kind, derived.key);
        if (mode == WriteMode::replace)
            store_places_forget(kind, previous);
    }
    return status;
}

/* The one write path. previous is the key form of the previous key for WriteMode::replace. */
int32_t write_record(StoreKind kind, WriteMode mode, const unsigned char *previous,
                     const unsigned char *record)
{
    const KindDef &k = kind_def(kind);
    DerivedColumns derived;
    kind_derive(k, record, &derived);
    const unsigned char *key = derived.key;
    if (fixed_text_blank(key, k.key_width))
        return store_fail(STORE_BLANK_KEY, "storing a record");
    if (ops()->write && !store_layer_in_transaction())
        return write_whole(kind, mode, previous, record, derived);

    StoreTransaction transaction;
    int32_t status = transaction.begin();
    if (status != STORE_OK)
        return status;

    bool here = false;
    status = exists(kind, key, &here);
    if (status != STORE_OK)
        return status;
    if (mode == WriteMode::put) {
        mode = here ? WriteMode::replace : WriteMode::add;
        previous = key;
    }

    if (mode == WriteMode::add) {
        if (here)
            return store_fail(STORE_EXISTS, "adding a record");
        status = store_call("storing a record", [&](BackendCall &call) {
            return ops()->insert(call, kind, derived, record);
        });
    } else {
        bool rekey = memcmp(key, previous, k.key_width) != 0;
        bool before = here;
        if (rekey && (status = exists(kind, previous, &before)) != STORE_OK)
            return status;
        if (!before)
            return store_fail(STORE_NOT_FOUND, "replacing a record");
        if (rekey && here)
            return store_fail(STORE_EXISTS, "re-keying a record");
        if (rekey && k.departed)
            status = depart(kind, previous);
        if (status == STORE_OK)
            status = store_call("replacing a record", [&](BackendCall &call) {
                return ops()->update(call, kind, derived, record, previous);
            });
    }
    if (status == STORE_OK && k.departed)
        status = undepart(kind, key);
    if (status == STORE_OK)
        status = transaction.commit();
    if (status == STORE_OK) {
        store_places_forget(kind, key);
        if (previous)
            store_places_forget(kind, previous);
    }
    return status;
}

int32_t host_write(StoreKind kind, const char *previous_code, const void *record)
{
    if (!previous_code || !record)
        return store_fail(STORE_BAD_ARGUMENT, "writing a record");
    int32_t status = records_ready("writing a record");
    if (status != STORE_OK)
        return status;
    if (int32_t failing = store_layer_take_failing_write())
        return store_fail(failing, "writing a record");
    const KindDef &k = kind_def(kind);
    unsigned char previous[MAX_KEY_WIDTH];
    fixed_text_key(previous_code, k.key_width, previous);
    WriteMode mode = fixed_text_blank(previous, k.key_width) ? WriteMode::add : WriteMode::replace;
    return store_guarded([&] {
        return write_record(kind, mode, previous, static_cast<const unsigned char *>(record));
    });
}

int32_t host_read(StoreKind kind, const char *key_text, void *out)
{
    if (!key_text || !out)
        return store_fail(STORE_BAD_ARGUMENT, "reading a record");
    int32_t status = records_ready("reading a record");
    if (status != STORE_OK)
        return status;
    const KindDef &k = kind_def(kind);
    unsigned char key[MAX_KEY_WIDTH];
    fixed_text_key(key_text, k.key_width, key);
    return store_guarded([&] {
        std::string record;
        bool found = false;
        int32_t s = store_call("reading a record", [&](BackendCall &call) {
            return ops()->read(call, kind, key, &record, &found);
        });
        if (s != STORE_OK)
            return s;
        if (!found)
            return store_fail(STORE_NOT_FOUND, "reading a record");
        if (record.size() != k.record_size)
            return store_fail(STORE_CORRUPT, "reading a record");
        memcpy(out, record.data(), k.record_size);
        /* a read starts a walk around the record (a lookup's remembered entry) */
        store_places_reset(kind);
        if (k.departed) {
            DerivedColumns derived;
            kind_derive(k, reinterpret_cast<const unsigned char *>(record.data()), &derived);
            Place place;
            place.count = order_columns(k, true);
            for (int i = 0; i < k.sort_count; ++i)
                place.value[i].bytes.assign(reinterpret_cast<const char *>(derived.sort[i]),
                                            k.sort[i].width);
            place.value[k.sort_count].bytes.assign(reinterpret_cast<const char *>(key),
                                                   k.key_width);
            store_places_remember(kind, key, place);
        }
        return static_cast<int32_t>(STORE_OK);
    });
}

} // namespace

int32_t store_record_put(StoreKind kind, const void *record, bool replace)
{
    if (!kind_valid(kind) || !record)
        return store_fail(STORE_BAD_ARGUMENT, "storing a record");
    int32_t status = records_ready("storing a record");
    if (status != STORE_OK)
        return status;
    return store_guarded([&] {
        return write_record(kind, replace ? WriteMode::put : WriteMode::add, nullptr,
                            static_cast<const unsigned char *>(record));
    });
}

int32_t store_records_add(StoreKind kind, const void *records, size_t count)
{
    if (!kind_valid(kind) || (!records && count))
        return store_fail(STORE_BAD_ARGUMENT, "storing records");
    int32_t status = records_ready("storing records");
    if (status != STORE_OK || count == 0)
        return status;
    const KindDef &k = kind_def(kind);
    const unsigned char *all = static_cast<const unsigned char *>(records);
    return store_guarded([&] {
        StoreTransaction transaction;
        int32_t s = transaction.begin();
        std::vector<DerivedColumns> derived(count < INSERT_BATCH ? count : INSERT_BATCH);
        for (size_t done = 0; s == STORE_OK && done < count;) {
            const size_t n = count - done < INSERT_BATCH ? count - done : INSERT_BATCH;
            for (size_t i = 0; s == STORE_OK && i < n; ++i) {
                kind_derive(k, all + (done + i) * k.record_size, &derived[i]);
                if (fixed_text_blank(derived[i].key, k.key_width))
                    s = store_fail(STORE_BLANK_KEY, "storing records");
            }
            if (s == STORE_OK && ops()->insert_many)
                s = store_call("storing records", [&](BackendCall &call) {
                    return ops()->insert_many(call, kind, derived.data(),
                                              all + done * k.record_size, n);
                });
            for (size_t i = 0; s == STORE_OK && !ops()->insert_many && i < n; ++i) {
                bool here = false;
                s = exists(kind, derived[i].key, &here);
                if (s == STORE_OK && here)
                    s = store_fail(STORE_EXISTS, "adding a record");
                if (s == STORE_OK)
                    s = store_call("storing a record", [&](BackendCall &call) {
                        return ops()->insert(call, kind, derived[i],
                                             all + (done + i) * k.record_size);
                    });
                if (s == STORE_OK && k.departed)
                    s = undepart(kind, derived[i].key);
            }
            for (size_t i = 0; s == STORE_OK && i < n; ++i)
                store_places_forget(kind, derived[i].key);
            done += n;
        }
        if (s == STORE_OK)
            s = transaction.commit();
        return s;
    });
}

int32_t store_record_delete(StoreKind kind, const char *key_text)
{
    if (!kind_valid(kind) || !key_text)
        return store_fail(STORE_BAD_ARGUMENT, "deleting a record");
    int32_t status = records_ready("deleting a record");
    if (status != STORE_OK)
        return status;
    const KindDef &k = kind_def(kind);
    unsigned char key[MAX_KEY_WIDTH];
    fixed_text_key(key_text, k.key_width, key);
    return store_guarded([&] {
        StoreTransaction transaction;
        int32_t s = transaction.begin();
        if (s == STORE_OK && k.departed)
            s = depart(kind, key);
        bool removed = false;
        if (s == STORE_OK)
            s = store_call("deleting a record", [&](BackendCall &call) {
                return ops()->remove(call, kind, key, &removed);
            });
        if (s == STORE_OK && !removed)
            s = store_fail(STORE_NOT_FOUND, "deleting a record");
        if (s == STORE_OK)
            s = transaction.commit();
        if (s == STORE_OK)
            store_places_forget(kind, key);
        return s;
    });
}

int32_t store_record_each(StoreKind kind, StoreVisit visit, void *context)
{
    if (!kind_valid(kind) || !visit)
        return store_fail(STORE_BAD_ARGUMENT, "listing records");
    int32_t status = records_ready("listing records");
    if (status != STORE_OK)
        return status;
    return store_guarded([&] {
        /* a walk that visit stopped returns visit's result, the error text left alone */
        struct Stopping {
            StoreVisit visit;
            void *context;
            int32_t stop;
        } stopping = {visit, context, 0};
        StoreVisit noting = [](const unsigned char *record, size_t size, void *c) -> int32_t {
            Stopping &s = *static_cast<Stopping *>(c);
            return s.stop = s.visit(record, size, s.context);
        };
        BackendCall call;
        int32_t s = ops()->each(call, kind, noting, &stopping);
        if (s != STORE_OK && s == stopping.stop)
            return s;
        return store_backend_result(s, "listing records", call);
    });
}

int32_t HOST_CALL area_read(const char *name, void *out)
{
    return host_read(STORE_AREAS, name, out);
}
int32_t HOST_CALL doctor_read(const char *code, void *out)
{
    return host_read(STORE_DOCTORS, code, out);
}
int32_t HOST_CALL location_read(const char *code, void *out)
{
    return host_read(STORE_LOCATIONS, code, out);
}

int32_t HOST_CALL doctor_write(const char *previous_code, const void *record)
{
    return host_write(STORE_DOCTORS, previous_code, record);
}
int32_t HOST_CALL location_write(const char *previous_code, const void *record)
{
    return host_write(STORE_LOCATIONS, previous_code, record);
}
