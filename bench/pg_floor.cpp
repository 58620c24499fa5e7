/* The whole-process benchmark's floor for a lookup on a PostgreSQL store (process_bench.cpp):
 * a program that loads libpq, connects to the server of a connection string and runs one query,
 * which is what any process that reads something of a server pays at least. demo_host's
 * headless lookup on the same server, over the same socket, is measured beside it.
 *
 *   bench_pg_floor CONNECTION-STRING [QUERY]     QUERY: SELECT 1 unless given
 *   bench_pg_floor --load-only                   libpq loaded (and started), nothing connected
 *
 * Exit status 0 when the query returned its rows, 1 otherwise (the reason on standard error). */
#include <libpq-fe.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--load-only") == 0)
        return PQlibVersion() > 0 ? 0 : 1;
    if (argc < 2 || argc > 3) {
        fprintf(stderr, "usage: bench_pg_floor CONNECTION-STRING [QUERY] | --load-only\n");
        return 2;
    }
    PGconn *conn = PQconnectdb(argv[1]);
    if (PQstatus(conn) != CONNECTION_OK) {
        fprintf(stderr, "bench_pg_floor: %s", PQerrorMessage(conn));
        PQfinish(conn);
        return 1;
    }
    PGresult *r = PQexec(conn, argc > 2 ? argv[2] : "SELECT 1");
    const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    if (!ok)
        fprintf(stderr, "bench_pg_floor: %s", PQerrorMessage(conn));
    PQclear(r);
    PQfinish(conn);
    return ok ? 0 : 1;
}
