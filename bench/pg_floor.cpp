/* The floor of a process on PostgreSQL, for the whole-process benchmark (process_bench.cpp): a
 * program that loads libpq, connects to a server and runs one query, as a lookup's process must at
 * the least.
 *
 *   bench_pg_floor CONNINFO
 *
 * Exit status 0 when the query answered, 1 with libpq's message on standard error otherwise. */
#include <libpq-fe.h>
#include <stdio.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: bench_pg_floor CONNINFO\n");
        return 2;
    }
    PGconn *connection = PQconnectdb(argv[1]);
    int status = 1;
    if (PQstatus(connection) == CONNECTION_OK) {
        PGresult *result = PQexec(connection, "SELECT 1");
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1)
            status = 0;
        else
            fprintf(stderr, "bench_pg_floor: %s", PQerrorMessage(connection));
        PQclear(result);
    } else {
        fprintf(stderr, "bench_pg_floor: %s", PQerrorMessage(connection));
    }
    PQfinish(connection);
    return status;
}
