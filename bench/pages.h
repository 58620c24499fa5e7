/* What the store benchmark does apart from timing it: the pages it asks for and the check that
 * they are right. A page is one doctor_list call of ten entries, as the record window makes it;
 * a PgDn is what the list does on PgDn from a full 20-row list: twenty steps past its tail, which
 * the window serves with two calls of PAGE_AFTER, the first anchored on the tail's code and the
 * second on the last entry of the first.
 *
 * Places in a directory of n doctors, in either display order (0 by code, 1 by name):
 *   start   PAGE_FIRST                                  entries 0-9
 *   middle  PAGE_AFTER anchored on entry n/2 - 1        entries n/2 .. n/2 + 9
 *   end     PAGE_LAST                                   entries n-10 .. n-1
 * 50 PgDn from the middle: from the list whose tail is entry n/2, fifty PgDn in a row (100 calls),
 * which bring entries n/2 + 1 .. n/2 + 1000.
 *
 * The check: the same entries fetched by the store's keyset pages and by the benchmark's own
 * query with ORDER BY ... LIMIT ... OFFSET, which knows nothing of anchors, must be equal byte
 * for byte. */
#ifndef BENCH_PAGES_H
#define BENCH_PAGES_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

enum BenchPlace { PLACE_START = 0, PLACE_MIDDLE = 1, PLACE_END = 2 };

constexpr int BENCH_PAGE = 10;              /* entries a list call asks for */
constexpr int BENCH_PGDN_CALLS = 2;         /* list calls of one PgDn */
using Entries = std::vector<unsigned char>; /* DoctorEntry after DoctorEntry */

/* The benchmark's own view of a directory: its size and ORDER BY ... LIMIT/OFFSET, on a
 * connection of its own (not the store's). */
class OffsetSource {
public:
    virtual ~OffsetSource() = default;
    /* Doctors in the directory, or -1 with the reason in error(). */
    virtual long long count() = 0;
    /* Up to `limit` entries from `offset` on in the order (0 code, 1 name), as the store makes
     * them from the records; fewer at the end. False with the reason in error(). */
    virtual bool fetch(int order, long long offset, int limit, Entries *entries) = 0;
    const std::string &error() const { return error_; }

protected:
    std::string error_; /* the last failure */
};

/* On the SQLite database at path, opened for reading; null with the reason when it cannot. */
std::unique_ptr<OffsetSource> bench_sqlite_offsets(const std::string &path, std::string *error);
/* On the PostgreSQL store that the libpq connection string names; null with the reason (the
 * server's message) when no connection can be had. */
std::unique_ptr<OffsetSource> bench_postgresql_offsets(const std::string &target,
                                                       std::string *error);
/* The server's version ("15.18 ..."), or "" when it cannot be asked. */
std::string bench_postgresql_version(const std::string &target);

/* Where a place's page starts (the offset of its first entry) in a directory of n. */
long long bench_place_offset(BenchPlace place, long long n);

/* The store's page at a place, by doctor_list: its entries (those before the first blank
 * slot) into *page. anchor is the code of entry n/2 - 1 for the middle, else unused. Returns the
 * list call's status. */
int32_t bench_keyset_page(BenchPlace place, int order, const std::string &anchor, Entries *page);

/* `pgdns` PgDn in a row by doctor_list, from the list whose tail is the entry with code `tail`;
 * the entries delivered, in order, go to *entries (when not null). Returns the first non-zero
 * status of a list call, else 0. */
int32_t bench_keyset_pgdns(int order, const std::string &tail, int pgdns, Entries *entries);

/* The code (8 bytes) of the entry at offset in the order, or "" (error() says why). */
std::string bench_code_at(OffsetSource *source, int order, long long offset);

/* "" when the two lists of entries are equal; else the first difference, named by slot and
 * by the two codes ("slot 3: keyset D1234567, OFFSET D1234568"), or by their lengths. */
std::string bench_difference(const Entries &keyset, const Entries &offset);

#endif
