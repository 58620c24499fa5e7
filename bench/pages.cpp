/* The store benchmark's pages and its check (see pages.h). */
#include "bench/pages.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>

#include "host/host_library.h"
#include "platform/store/layout.h"

namespace {

using namespace store_layout;

// Indexed by display order. The name order ends in code because doctors may share both sort names;
// without that tie-break, rows with equal names could come back in any order and the byte
// comparison with the keyset pages would not be repeatable.
const char *const ORDER_BY[] = {"code", "sort_name_1, sort_name_2, code"};

/* The list entry of a full doctor record, as the store makes it. */
void entry_of(const unsigned char *record, unsigned char *entry)
{
    // The entry is two pieces of the record laid end to end: its head, then the names, taken from
    // their own offset. Nothing is checked here, so callers compare the record's size with
    // DOCTOR_SIZE first.
    memcpy(entry, record, DOCTOR_ENTRY_HEAD);
    memcpy(entry + DOCTOR_ENTRY_HEAD, record + DOCTOR_ENTRY_NAMES, DOCTOR_ENTRY_NAMES_SIZE);
}

// Owns the connection it is given. Each order's query is prepared on the first fetch that needs
// it, then kept and rebound for later offsets, so repeated fetches do not pay for parsing again.
class SqliteOffsets : public OffsetSource {
public:
    explicit SqliteOffsets(sqlite3 *db) : db_(db) {}
    ~SqliteOffsets() override
    {
        // Statements go before the connection: sqlite3_close refuses to close while any are
        // unfinalized. An order never fetched is still null, which sqlite3_finalize accepts.
        for (sqlite3_stmt *s : by_order_)
            sqlite3_finalize(s);
        sqlite3_close(db_);
    }

    long long count() override
    {
        sqlite3_stmt *s = nullptr;
        long long n = -1;
        if (sqlite3_prepare_v2(db_, "SELECT count(*) FROM doctor", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        else
            error_ = sqlite3_errmsg(db_);
        sqlite3_finalize(s);
        return n;
    }

    bool fetch(int order, long long offset, int limit, Entries *entries) override
    {
        entries->clear();
        // A reference to the slot, so the prepare below fills the cache itself. Any order but 1 is
        // taken as code order. After a failed prepare the slot is null again, and the next fetch
        // retries.
        sqlite3_stmt *&s = by_order_[order == 1];
        if (!s) {
            const std::string sql =
                order == 1 && entries_by_name()
                    ? std::string("SELECT entry FROM doctor_by_name ORDER BY ") + ORDER_BY[1] +
                          " LIMIT ?1 OFFSET ?2"
                    : std::string("SELECT record FROM doctor ORDER BY ") + ORDER_BY[order == 1] +
                          " LIMIT ?1 OFFSET ?2";
            if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
                error_ = sqlite3_errmsg(db_);
                return false;
            }
        }
        sqlite3_bind_int(s, 1, limit);
        sqlite3_bind_int64(s, 2, offset);
        // Must be the same condition that chose the SQL above, since it decides whether column 0
        // is a finished entry or a full record. The answer of entries_by_name() is cached, so it
        // cannot change after the statement was prepared.
        const bool whole_entries = order == 1 && entries_by_name();
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            const auto *bytes = static_cast<const unsigned char *>(sqlite3_column_blob(s, 0));
            const size_t size = static_cast<size_t>(sqlite3_column_bytes(s, 0));
            // The size is checked before any copying, as both copies below read fixed lengths. A
            // row passed over has still used up one of the LIMIT, so fewer than `limit` entries
            // may come back before the end.
            if (size != (whole_entries ? DOCTOR_ENTRY_SIZE : DOCTOR_SIZE))
                continue; /* as the store passes over a record of the wrong size */
            entries->resize(entries->size() + DOCTOR_ENTRY_SIZE);
            // Taken after the resize, which may move the buffer.
            unsigned char *entry = entries->data() + entries->size() - DOCTOR_ENTRY_SIZE;
            if (whole_entries)
                memcpy(entry, bytes, DOCTOR_ENTRY_SIZE);
            else
                entry_of(bytes, entry);
        }
        if (rc != SQLITE_DONE)
            error_ = sqlite3_errmsg(db_);
        // A stepped statement must be reset before it can be bound again, and until then it can
        // hold its read lock. The error text is copied first.
        sqlite3_reset(s);
        return rc == SQLITE_DONE;
    }

private:
    /* The store keeps the doctors' name order in a table of entries (schema version 3) rather
     * than in an index of the doctor table: the OFFSET query walks what the store walks. */
    bool entries_by_name()
    {
        // Asked once for each connection. A query that fails counts as "no such table" and is
        // remembered as 0, which sends the name order to the doctor table.
        if (entries_ < 0) {
            sqlite3_stmt *s = nullptr;
            entries_ = sqlite3_prepare_v2(db_,
                                          "SELECT 1 FROM sqlite_master WHERE type = 'table' AND "
                                          "name = 'doctor_by_name'",
                                          -1, &s, nullptr) == SQLITE_OK &&
                       sqlite3_step(s) == SQLITE_ROW;
            sqlite3_finalize(s);
        }
        return entries_ == 1;
    }

    int entries_ = -1;                               /* entries_by_name(): -1 not yet asked */
    sqlite3 *db_;                                    /* read-only, the benchmark's own */
    sqlite3_stmt *by_order_[2] = {nullptr, nullptr}; /* the OFFSET query of each order */
};

/* ORDER BY ... LIMIT $1 OFFSET $2 on the store's tables, results in binary. */
class PostgresOffsets : public OffsetSource {
public:
    explicit PostgresOffsets(PGconn *conn) : conn_(conn) {}
    ~PostgresOffsets() override { PQfinish(conn_); }

    long long count() override
    {
        PGresult *r = PQexec(conn_, "SELECT count(*) FROM doctor");
        long long n = -1;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            n = atoll(PQgetvalue(r, 0, 0));
        else
            error_ = PQerrorMessage(conn_);
        PQclear(r);
        return n;
    }

    bool fetch(int order, long long offset, int limit, Entries *entries) override
    {
        entries->clear();
        // Always reads full records, in both orders, and cuts the entries out on this side.
        const std::string sql = std::string("SELECT record FROM doctor ORDER BY ") +
                                ORDER_BY[order == 1] + " LIMIT $1 OFFSET $2";
        // These strings must outlive the PQexecParams call, because params only points into them.
        // They go as text with no types given, so the server infers them; the final 1 asks for
        // binary results, which makes the record column arrive as raw bytes.
        const std::string values[2] = {std::to_string(limit), std::to_string(offset)};
        const char *params[2] = {values[0].c_str(), values[1].c_str()};
        PGresult *r = PQexecParams(conn_, sql.c_str(), 2, nullptr, params, nullptr, nullptr, 1);
        const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok)
            error_ = PQerrorMessage(conn_);
        for (int row = 0; ok && row < PQntuples(r); ++row) {
            if (PQgetlength(r, row, 0) != static_cast<int>(DOCTOR_SIZE))
                continue;
            entries->resize(entries->size() + DOCTOR_ENTRY_SIZE);
            entry_of(reinterpret_cast<const unsigned char *>(PQgetvalue(r, row, 0)),
                     entries->data() + entries->size() - DOCTOR_ENTRY_SIZE);
        }
        PQclear(r);
        return ok;
    }

private:
    PGconn *conn_; /* the benchmark's own */
};

std::string code_of(const Entries &entries, size_t index)
{
    // Lets bench_difference name a slot without checking it: with two entries, index 1 gives a
    // code and index 2 gives "(none)".
    if ((index + 1) * DOCTOR_ENTRY_SIZE > entries.size())
        return "(none)";
    return std::string(reinterpret_cast<const char *>(entries.data()) + index * DOCTOR_ENTRY_SIZE,
                       CODE_WIDTH);
}

/* The entries of a page of BENCH_PAGE slots: those before the first blank key. */
size_t filled(const unsigned char *page)
{
    static const char BLANK[CODE_WIDTH + 1] = "        ";
    size_t got = 0;
    // The BENCH_PAGE test comes first, so a full page ends the loop before memcmp reads past the
    // last slot.
    while (got < BENCH_PAGE && memcmp(page + got * DOCTOR_ENTRY_SIZE, BLANK, CODE_WIDTH) != 0)
        ++got;
    return got;
}

} // namespace

std::unique_ptr<OffsetSource> bench_sqlite_offsets(const std::string &path, std::string *error)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        *error = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<OffsetSource>(new SqliteOffsets(db));
}

std::unique_ptr<OffsetSource> bench_postgresql_offsets(const std::string &target,
                                                       std::string *error)
{
    PGconn *conn = PQconnectdb(target.c_str());
    // PQstatus reports a null connection as bad, so this one test covers running out of memory
    // too. The message belongs to the connection and is copied before PQfinish.
    if (PQstatus(conn) != CONNECTION_OK) {
        *error = conn ? PQerrorMessage(conn) : "out of memory";
        PQfinish(conn);
        return nullptr;
    }
    return std::unique_ptr<OffsetSource>(new PostgresOffsets(conn));
}

std::string bench_postgresql_version(const std::string &target)
{
    PGconn *conn = PQconnectdb(target.c_str());
    std::string version;
    if (PQstatus(conn) == CONNECTION_OK) {
        PGresult *r = PQexec(conn, "SHOW server_version");
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
            version = PQgetvalue(r, 0, 0);
        PQclear(r);
    }
    PQfinish(conn);
    return version;
}

// With n = 25 the places start at 0, 12 and 15. With n = 7 the end would be -3 and is held at 0,
// so the end page is then the whole directory.
long long bench_place_offset(BenchPlace place, long long n)
{
    switch (place) {
    case PLACE_START: return 0;
    case PLACE_MIDDLE: return n / 2;
    case PLACE_END: return n < BENCH_PAGE ? 0 : n - BENCH_PAGE;
    }
    return 0;
}

int32_t bench_keyset_page(BenchPlace place, int order, const std::string &anchor, Entries *page)
{
    // Full size first, because doctor_list is told it has BENCH_PAGE slots to fill; the resize
    // after the call cuts off the blank ones. The entries mean something only when the status is
    // 0.
    page->resize(BENCH_PAGE * DOCTOR_ENTRY_SIZE);
    const int32_t direction = place == PLACE_START ? PAGE_FIRST
                              : place == PLACE_END ? PAGE_LAST
                                                   : PAGE_AFTER;
    const int32_t status =
        doctor_list(1, 0, direction, place == PLACE_MIDDLE ? anchor.c_str() : nullptr, order,
                    page->data(), BENCH_PAGE);
    page->resize(filled(page->data()) * DOCTOR_ENTRY_SIZE);
    return status;
}

int32_t bench_keyset_pgdns(int order, const std::string &tail, int pgdns, Entries *entries)
{
    unsigned char page[BENCH_PAGE * DOCTOR_ENTRY_SIZE];
    // One byte more than a code and zeroed, so the anchor stays terminated: the copies into it
    // never write more than CODE_WIDTH bytes.
    char anchor[CODE_WIDTH + 1] = {};
    memcpy(anchor, tail.data(), tail.size() < CODE_WIDTH ? tail.size() : CODE_WIDTH);
    if (entries)
        entries->clear();
    // Each call is anchored on the last entry of the one before, so the calls cannot be reordered.
    // With pgdns = 50 that is 100 calls and at most 1,000 entries. Reaching the end early is no
    // error: the entries are fewer and the status is 0.
    for (int call = 0; call < pgdns * BENCH_PGDN_CALLS; ++call) {
        if (int32_t status = doctor_list(1, 0, PAGE_AFTER, anchor, order, page, BENCH_PAGE))
            return status;
        const size_t got = filled(page);
        if (got == 0)
            break; /* the end of the directory */
        memcpy(anchor, page + (got - 1) * DOCTOR_ENTRY_SIZE, CODE_WIDTH);
        if (entries)
            entries->insert(entries->end(), page, page + got * DOCTOR_ENTRY_SIZE);
    }
    return 0;
}

std::string bench_code_at(OffsetSource *source, int order, long long offset)
{
    Entries one;
    // An offset past the end is a successful fetch of no entries, and gives "" as a failure does.
    if (!source->fetch(order, offset, 1, &one) || one.empty())
        return "";
    return code_of(one, 0);
}

std::string bench_difference(const Entries &keyset, const Entries &offset)
{
    const size_t n =
        (keyset.size() < offset.size() ? keyset.size() : offset.size()) / DOCTOR_ENTRY_SIZE;
    // Whole entries are compared, not just codes, so the message can show the same code twice when
    // the difference lies elsewhere in the entry.
    for (size_t i = 0; i < n; ++i)
        if (memcmp(keyset.data() + i * DOCTOR_ENTRY_SIZE, offset.data() + i * DOCTOR_ENTRY_SIZE,
                   DOCTOR_ENTRY_SIZE) != 0)
            return "slot " + std::to_string(i) + ": keyset " + code_of(keyset, i) + ", OFFSET " +
                   code_of(offset, i);
    // Reached only when the shared slots agree, so one list is the start of the other: 20 entries
    // against 18 are reported by their counts.
    if (keyset.size() != offset.size())
        return "keyset " + std::to_string(keyset.size() / DOCTOR_ENTRY_SIZE) + " entries, OFFSET " +
               std::to_string(offset.size() / DOCTOR_ENTRY_SIZE);
    return "";
}
