/* The servers of a PostgreSQL connection string, as the backend (postgres_route.cpp) connects
 * to them: the string's options as libpq reads them, and, for a string that names several hosts
 * (libpq's host=a,b,c, hostaddr= and port= lists, or a URI's a:5432,b:5433), each host on its
 * own, so that the backend tries them itself, one at a time, each within its own bound, and
 * checks with a query what each server is (a primary, a standby). libpq's own walk over the
 * hosts cannot do that through a pooler: PgBouncer answers for a server that is gone, and libpq
 * then never moves on.
 *
 * What a string's target_session_attrs asks of the reading connection (the writing one always
 * needs a primary that takes writes):
 *   unset, any       every host, in an order of the process's own (reads spread over the
 *                    servers: libpq 15 has no load_balance_hosts)
 *   prefer-standby   a standby where one answers, else the primary
 *   standby,         only a standby (read-only: also a primary that refuses writes)
 *   read-only
 *   read-write,      only the primary: reads and writes share one connection
 *   primary
 * Internal to the PostgreSQL backend. */
#ifndef PLATFORM_STORE_POSTGRES_POSTGRES_HOSTS_H
#define PLATFORM_STORE_POSTGRES_POSTGRES_HOSTS_H

#include <chrono>
#include <string>
#include <utility>
#include <vector>

enum class PgReads {
    any,            /* every host, spread */
    prefer_standby, /* a standby first */
    standby,        /* a standby only */
    read_only,      /* a server that refuses writes only */
    primary,        /* the primary only */
};

/* What the backend last saw of a host. */
enum class PgRole { unknown, primary, standby };

struct PgHost {
    std::string host;     /* this host's entry of host= ("" when the list has none) */
    std::string hostaddr; /* of hostaddr= */
    std::string port;     /* of port= (the one port of a list of one) */
    PgRole role = PgRole::unknown;
    std::chrono::steady_clock::time_point failed; /* when it failed, and has not answered since;
                                                   * epoch: never */
};

struct PgTarget {
    std::vector<std::pair<std::string, std::string>> options; /* every keyword the string sets */
    std::vector<PgHost> hosts; /* the string's hosts when it names several; else empty */
    PgReads reads = PgReads::any;
};

/* Reads target: false when libpq cannot (*error: libpq's reason, which may quote the string:
 * redact it) or when target_session_attrs holds a value libpq does not know (*error says so,
 * *bad_attrs set). */
bool pg_target_read(const char *target, PgTarget *out, std::string *error, bool *bad_attrs);

/* The keywords and values that connect to host i of a string of several hosts (-1: the string
 * as it is), after the defaults (keyword, value) for what the string does not set; the arrays
 * end with nulls, for PQconnectdbParams without expanding dbname. The pointers point into
 * target and defaults. */
void pg_target_params(const PgTarget &target, int host,
                      const std::vector<std::pair<const char *, const char *>> &defaults,
                      std::vector<const char *> *keys, std::vector<const char *> *values);

/* The order in which to try the hosts for reading (for_write false, from the process's own
 * start) or for writing (the host last seen as the primary first, standbys last); in both, hosts
 * that failed (PgHost::failed: the process remembers them, postgres_route.cpp) come last, the
 * one that failed longest ago first. */
std::vector<int> pg_host_order(const PgTarget &target, bool for_write, int start);

#endif
