/* The store's backends as the tests open them (see backends.h). */
#include "backends.h"

#include <errno.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <vector>

#include "tests/common/files.h"

namespace store_test {

// The switch has no default, so a compiler that warns of unhandled enumerators points here when a
// Backend is added. The "?" is reached only by a value outside the enumeration.
const char *backend_name(Backend b)
{
    switch (b) {
    case Backend::sqlite: return "sqlite";
    case Backend::memory: return "memory";
    case Backend::postgresql: return "postgresql";
    case Backend::sqlite_in_memory: return "sqlite_in_memory";
    case Backend::pgbouncer: return "pgbouncer";
    case Backend::pgbouncer_hosts: return "pgbouncer_hosts";
    case Backend::postgresql_clerk: return "postgresql_clerk";
    case Backend::pgbouncer_clerk: return "pgbouncer_clerk";
    }
    return "?";
}

// The superuser has no name here because it is whichever user the connection string already gives;
// pg_as_role therefore leaves the string alone for it.
const char *pg_role_name(PgRole r)
{
    switch (r) {
    case PgRole::superuser: return "";
    case PgRole::owner: return "lookups_owner";
    case PgRole::clerk: return "lookups_clerk";
    case PgRole::reader: return "lookups_reader";
    }
    return "";
}

std::string pg_as_role(const std::string &target, PgRole r)
{
    /* libpq takes the last of a keyword given twice */
    return r == PgRole::superuser ? target : target + " user=" + pg_role_name(r);
}

// Makes the three login roles on a server, once for each target in this process. Roles belong to
// the whole server and not to a schema or database, so they are shared by the tests and not
// dropped with them. Returns "" or the error.
std::string pg_roles_ready(const std::string &target)
{
    static std::mutex mutex;
    static std::set<std::string> ready;
    // Held while the SQL runs, so a second thread with the same target waits until the roles exist
    // and does not just find that someone has started.
    std::lock_guard<std::mutex> lock(mutex);
    if (ready.count(target))
        return "";
    std::string sql;
    // CREATE ROLE has no IF NOT EXISTS, so each one is wrapped in a block that ignores a role that
    // is there. Two processes creating the same role at the same moment can get unique_violation
    // in place of duplicate_object, so both are caught.
    for (PgRole r : {PgRole::owner, PgRole::clerk, PgRole::reader})
        sql += std::string("DO $$ BEGIN CREATE ROLE ") + pg_role_name(r) +
               " LOGIN; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$;";
    std::string error = pg_run(target, sql);
    // Only a success is remembered; after an error the next call tries again.
    if (error.empty())
        ready.insert(target);
    return error;
}

// The rights are default privileges, which apply only to tables made later and only to those made
// by the owner role. The SQL must therefore run before the store's tables are made, and they must
// be made as the owner. The schema's name goes in unquoted, so it has to be a plain lower-case
// identifier.
std::string pg_grants_sql(const std::string &schema)
{
    const std::string owner = pg_role_name(PgRole::owner), clerk = pg_role_name(PgRole::clerk),
                      reader = pg_role_name(PgRole::reader);
    return "GRANT USAGE ON SCHEMA " + schema + " TO " + clerk + ", " + reader +
           "; ALTER DEFAULT PRIVILEGES FOR ROLE " + owner + " IN SCHEMA " + schema +
           " GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO " + clerk +
           "; ALTER DEFAULT PRIVILEGES FOR ROLE " + owner + " IN SCHEMA " + schema +
           " GRANT SELECT ON TABLES TO " + reader;
}

// Returns the connection string, or "" with the reason in *skip; *skip is left alone on success. A
// variable that is set but empty counts as not set.
std::string pg_test_server(std::string *skip)
{
    const char *server = getenv("LOOKUPS_TEST_PG");
    if (server && *server)
        return server;
    *skip = "no PostgreSQL test server: LOOKUPS_TEST_PG is not set. scripts/test starts one "
            "(it needs the server binaries: apt-get install postgresql, which scripts/deps pg "
            "does as root); or set LOOKUPS_TEST_PG to a libpq connection string of a server "
            "where the tests may create schemas";
    return "";
}

// Unlike pg_test_server, this returns a folder: the connection strings are read from the files in
// it by pg_cluster_conninfo.
std::string pg_test_cluster(std::string *skip)
{
    const char *dir = getenv("LOOKUPS_TEST_PG_CLUSTER");
    if (dir && *dir)
        return dir;
    *skip = "no PostgreSQL test cluster: LOOKUPS_TEST_PG_CLUSTER is not set. scripts/test starts "
            "one (it needs the server binaries and PgBouncer: apt-get install postgresql "
            "pgbouncer, which scripts/deps pg does as root); or start one with scripts/pg-server "
            "start DIR --standby --pooler and set LOOKUPS_TEST_PG_CLUSTER=DIR";
    return "";
}

// Takes the first line of DIR/conninfo/WHAT. Without a line break find() gives npos, and substr
// then returns the whole text.
std::string pg_cluster_conninfo(const std::string &dir, const char *what)
{
    std::string text = test_common::read_all(dir + "/conninfo/" + what);
    return text.substr(0, text.find('\n'));
}

// Makes a database for one test on the cluster's primary; returns "" or the error. With for_roles,
// the roles must exist first because the database is created with lookups_owner as its owner.
std::string PgDatabase::create(const std::string &dir, bool for_roles)
{
    dir_ = dir;
    primary_ = pg_cluster_conninfo(dir, "primary");
    if (primary_.empty())
        return "the cluster in " + dir + " has no primary";
    std::string error = for_roles ? pg_roles_ready(primary_) : "";
    if (!error.empty())
        return error;
    // The process id and the counter make the name unique among test programs running side by
    // side, for example test_4711_3 for the third database of process 4711.
    static std::atomic<int> counter{0};
    std::string name = "test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    // Sent alone, because CREATE DATABASE can't run inside a transaction and several statements in
    // one string would form one. template0 gives an unmodified database and, unlike template1, is
    // not normally held by another session, which would make the command fail.
    error = pg_run(primary_, "CREATE DATABASE " + name + " TEMPLATE template0" +
                                 (for_roles ? " OWNER " + std::string(pg_role_name(PgRole::owner))
                                            : std::string()));
    if (!error.empty())
        return error;
    // Set as soon as the database exists, and before the grants, so the destructor drops it even
    // when a grant fails, and drops nothing when the creation failed.
    name_ = name;
    if (for_roles) /* as docs/store.md: only the roles connect, only the owner makes tables */
        error = pg_run(
            target("primary"),
            "REVOKE ALL ON DATABASE " + name + " FROM PUBLIC; GRANT CONNECT ON DATABASE " + name +
                " TO " + pg_role_name(PgRole::clerk) + ", " + pg_role_name(PgRole::reader) +
                "; ALTER SCHEMA public OWNER TO " + pg_role_name(PgRole::owner) +
                "; REVOKE CREATE ON SCHEMA public FROM PUBLIC; " + pg_grants_sql("public"));
    return error;
}

// what names a file of the cluster's conninfo folder, such as "primary" or "pooler". The appended
// dbname replaces one already in the string, because libpq takes the last.
std::string PgDatabase::target(const char *what, PgRole role) const
{
    return pg_as_role(pg_cluster_conninfo(dir_, what) + " dbname=" + name_, role);
}

PgDatabase::~PgDatabase()
{
    // FORCE ends sessions that are still connected, such as those that a pooler keeps open;
    // without it the drop would be refused.
    if (!name_.empty())
        pg_run(primary_, "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}

// Opens a connection, runs the SQL and closes it again. Several statements in one string run as
// one transaction, so they take effect together or not at all. Returns "" on success, otherwise
// the server's message with the SQL after it.
std::string pg_run(const std::string &target, const std::string &sql)
{
    PGconn *conn = PQconnectdb(target.c_str());
    // Without this, libpq writes each NOTICE to standard error, in the middle of the test's
    // output.
    PQsetNoticeProcessor(
        conn, [](void *, const char *) {}, nullptr);
    std::string error;
    if (PQstatus(conn) != CONNECTION_OK) {
        error = PQerrorMessage(conn);
    } else {
        PGresult *r = PQexec(conn, sql.c_str());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            error = PQresultErrorMessage(r);
        PQclear(r);
    }
    // Needed after a failed connection too: PQconnectdb returns an object that has to be freed
    // either way.
    PQfinish(conn);
    return error.empty() ? "" : error + " (running: " + sql + ")";
}

// A failed connection is not reported here; ok() tells it, and run() then returns an "ERROR: "
// text.
Direct::Direct(const std::string &target) : conn_(PQconnectdb(target.c_str()))
{
    PQsetNoticeProcessor(
        conn_, [](void *, const char *) {}, nullptr);
}

Direct::~Direct() { PQfinish(conn_); }

bool Direct::ok() const { return PQstatus(conn_) == CONNECTION_OK; }

// Turns an answer into text that a test can compare: columns joined by "|" and a line break after
// each row, so two rows of two columns read "1|a\n2|b\n". A command without rows gives "", as does
// a query that finds none, and a NULL looks like an empty string.
std::string Direct::run(const std::string &sql)
{
    PGresult *r = PQexec(conn_, sql.c_str());
    std::string out;
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r); ++i) {
            for (int c = 0; c < PQnfields(r); ++c)
                out += (c ? "|" : "") + std::string(PQgetvalue(r, i, c));
            out += "\n";
        }
    } else if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        out = "ERROR: " + std::string(PQresultErrorMessage(r));
    }
    PQclear(r);
    return out;
}

// Three outcomes: "" when the schema is there, the skip's text when there is no server, and "no
// schema" with a reported failure when the server refused. The failure is recorded because a
// caller that merely skipped would hide it.
std::string PgSchema::create(bool for_roles)
{
    std::string skip;
    server_ = pg_test_server(&skip);
    if (server_.empty())
        return skip;
    // Counts apart from the counter in PgDatabase::create; the same name may come up in both, but
    // a schema and a database can't clash.
    static std::atomic<int> counter{0};
    std::string name = "test_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    std::string error = for_roles ? pg_roles_ready(server_) : "";
    if (error.empty())
        error =
            pg_run(server_, for_roles ? "CREATE SCHEMA " + name + " AUTHORIZATION " +
                                            pg_role_name(PgRole::owner) + "; " + pg_grants_sql(name)
                                      : "CREATE SCHEMA " + name);
    if (!error.empty()) {
        ADD_FAILURE() << "cannot make a schema on the test server: " << error;
        return "no schema";
    }
    name_ = name;
    // The search path makes table names without a schema resolve to this one, so the store's own
    // SQL works unchanged while tests share a server.
    target_ = server_ + " options='-csearch_path=" + name_ + "'";
    return "";
}

// CASCADE takes the tables along. An empty name_ means that create() did not get as far as making
// the schema.
PgSchema::~PgSchema()
{
    if (!name_.empty())
        pg_run(server_, "DROP SCHEMA " + name_ + " CASCADE");
}

namespace {

/* database made on the test cluster, with its roles: "" when it is, else why not (the skip's
 * text where there is no cluster; a failure to make it is reported too). */
std::string role_database(PgDatabase &database)
{
    std::string skip;
    const std::string cluster = pg_test_cluster(&skip);
    if (cluster.empty())
        return skip;
    // Asks for the roles as well, so the tables have to be made through the owner's target.
    std::string error = database.create(cluster, true);
    if (!error.empty()) {
        ADD_FAILURE() << "cannot make a database on the test cluster: " << error;
        return "no database";
    }
    return "";
}

} // namespace

// Only postgresql uses a schema on the test server; another value of b gets a database of its own
// on the cluster, reached through the pooler. The choice is kept in backend_, so create() must
// come before target() and admin().
std::string PgRoleStore::create(Backend b)
{
    backend_ = b;
    return b == Backend::postgresql ? schema_.create(true) : role_database(database_);
}

std::string PgRoleStore::target(PgRole role) const
{
    return backend_ == Backend::postgresql ? schema_.target(role)
                                           : database_.target("pooler", role);
}

// Connects without naming a role, and to the primary itself where the store goes through the
// pooler, for changes that the three roles may not make.
std::string PgRoleStore::admin() const
{
    return backend_ == Backend::postgresql ? schema_.target() : database_.target("primary");
}

namespace {

/* A Unix socket's address; false when path does not fit. */
bool socket_address(const std::string &path, sockaddr_un *address)
{
    // Clearing the whole struct also supplies the zero byte that ends the path, since only the
    // path's own bytes are copied below.
    memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    // An equal length is refused too, because the closing zero needs a place: where sun_path has
    // 108 bytes, as on Linux, the longest path is 107.
    if (path.size() >= sizeof address->sun_path)
        return false;
    memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

/* A keyword string's value, quoted as libpq reads it. */
std::string conninfo_value(const std::string &value)
{
    // Puts the value in single quotes, with a backslash before each quote and backslash: a'b
    // becomes 'a\'b'. The quotes also let a value hold blanks or be empty.
    std::string quoted = "'";
    for (char c : value)
        quoted += (c == '\'' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    return quoted + "'";
}

/* One client of the relay and its server, and where the server's bytes are in its messages. */
struct Relayed {
    // -1 marks a pair that is closed and waits to be removed at the end of the round.
    int client = -1, server = -1;
    std::string first;     /* the client's first bytes, until its startup packet's code is known */
    bool counted = false;  /* its startup packet was read */
    // After startup a server message begins with one type byte and a four-byte length. It may
    // arrive split over several reads, so the part read so far is kept here between them.
    unsigned char head[5]; /* the server's message being read: its type and length */
    size_t head_got = 0;
    size_t body_left = 0;      /* bytes of its body still to come */
    bool ready_status = false; /* the next body byte is a ReadyForQuery's status */
};

} // namespace

// Builds target_ as the given string with the host replaced by the relay's own folder; a client
// using it reaches the relay, which connects on to upstream_. If a step fails, error_ is set and
// no thread is started.
WireWatch::WireWatch(const std::string &target)
{
    char *why = nullptr;
    PQconninfoOption *options = PQconninfoParse(target.c_str(), &why);
    if (!options) {
        error_ = why ? why : "the connection string cannot be read";
        PQfreemem(why);
        return;
    }
    std::string host, port = "5432", rest;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        // Options that the string does not give are left out of rest, so libpq still fills them
        // from its environment and defaults when the client connects.
        if (!o->val)
            continue;
        if (strcmp(o->keyword, "host") == 0)
            host = o->val;
        else if (strcmp(o->keyword, "port") == 0)
            port = o->val;
        else
            rest += std::string(" ") + o->keyword + "=" + conninfo_value(o->val);
    }
    PQconninfoFree(options);
    // libpq takes a host that begins with "/" as the folder of a Unix socket. Others are refused
    // because the relay connects on only by such a socket.
    if (host.empty() || host[0] != '/') {
        error_ = "the relay takes a socket folder as the host, not '" + host + "'";
        return;
    }
    // libpq derives the socket's file name from the port, so the relay listens under the same name
    // in its own folder and keeps the port in target_.
    upstream_ = host + "/.s.PGSQL." + port;
    target_ = "host=" + conninfo_value(dir_.path()) + " port=" + port + rest;
    sockaddr_un address;
    listening_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The steps run from left to right and stop at the first that fails. The pipe is for the
    // destructor, which wakes the thread out of poll() with it.
    if (listening_ < 0 || !socket_address(dir_.file(".s.PGSQL." + port), &address) ||
        bind(listening_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listening_, 64) != 0 || pipe2(wake_, O_CLOEXEC) != 0) {
        error_ = std::string("the relay cannot listen: ") + strerror(errno);
        return;
    }
    // Started last, when the sockets, the pipe and upstream_ that relay() reads are in place.
    thread_ = std::thread([this] { relay(); });
}

// Also runs after a constructor that stopped early; the thread is then not joinable and only the
// descriptors that were opened are closed.
WireWatch::~WireWatch()
{
    if (thread_.joinable()) {
        const char stop = 0;
        if (write(wake_[1], &stop, 1) != 1)
            ADD_FAILURE() << "the relay could not be stopped";
        // Joined before the descriptors are closed, since the thread may still be polling them.
        thread_.join();
    }
    for (int fd : {listening_, wake_[0], wake_[1]})
        if (fd >= 0)
            close(fd);
}

// The relay's thread changes the count, so it is read under the same mutex.
int WireWatch::sessions()
{
    std::lock_guard<std::mutex> hold(mutex_);
    return sessions_;
}

std::string WireWatch::take_round_trips()
{
    std::lock_guard<std::mutex> hold(mutex_);
    std::string ends;
    ends.swap(ends_);
    return ends;
}

// One thread serves all connections: it waits in poll(), accepts new clients, passes bytes both
// ways and reads along. Only sessions_ and ends_ are shared with the test's thread; the pairs
// belong to this function.
void WireWatch::relay()
{
    std::vector<Relayed> pairs;
    // Marks the pair and leaves it in the vector, because removing it at once would shift the
    // pairs behind it away from their places in fds.
    auto drop = [](Relayed &p) {
        close(p.client);
        close(p.server);
        p.client = p.server = -1;
    };
    for (;;) {
        // Rebuilt each round: the pipe is 0, the listening socket 1, and pair i has its client at
        // 2 + 2i and its server at 3 + 2i. The loop below counts on this order.
        std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listening_, POLLIN, 0}};
        for (const Relayed &p : pairs) {
            fds.push_back({p.client, POLLIN, 0});
            fds.push_back({p.server, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[0].revents)
            break;
        // A client accepted in this round is appended to pairs but has no entry in fds, so the
        // loop must stop before it; it is served from the next round on.
        const size_t polled = pairs.size(); /* those that fds has */
        if (fds[1].revents & POLLIN) {
            Relayed p;
            p.client = accept4(listening_, nullptr, nullptr, SOCK_CLOEXEC);
            sockaddr_un address;
            p.server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // If the server can't be reached, the client's socket is closed, and the client sees
            // its connection end.
            if (p.client >= 0 && p.server >= 0 && socket_address(upstream_, &address) &&
                connect(p.server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
                pairs.push_back(p);
            else
                drop(p);
        }
        for (size_t i = 0; i < polled; ++i) {
            Relayed &p = pairs[i];
            for (int side = 0; side < 2 && p.client >= 0; ++side) {
                // Any event counts, not just POLLIN: a hang-up or an error shows in the read
                // below, as a result of 0 or -1.
                if (!fds[2 + 2 * i + side].revents)
                    continue;
                char buffer[65536];
                const int from = side ? p.server : p.client, to = side ? p.client : p.server;
                const ssize_t n = read(from, buffer, sizeof buffer);
                // When either side has gone the other is closed too, so an ended session is passed
                // on in both directions.
                if (n <= 0) {
                    drop(p);
                    break;
                }
                { /* noted before the other side can see it */
                    // Since the bytes are counted before they are passed on, a client that has its
                    // answer is sure to find that round trip in the list.
                    std::lock_guard<std::mutex> hold(mutex_);
                    if (side == 0 && !p.counted) { /* the startup packet: length, then its code */
                        // Only the first 8 bytes matter, and they may come in pieces: after 5
                        // bytes the code is still incomplete and the count waits for the next
                        // read.
                        p.first.append(buffer, static_cast<size_t>(std::min<ssize_t>(n, 8)));
                        if (p.first.size() >= 8) {
                            p.counted = true;
                            const unsigned char *c =
                                reinterpret_cast<const unsigned char *>(p.first.data()) + 4;
                            // The protocol sends numbers with the highest byte first, so the code
                            // is put together byte by byte, whatever the machine's own order.
                            const unsigned code = (unsigned(c[0]) << 24) | (unsigned(c[1]) << 16) |
                                                  (unsigned(c[2]) << 8) | c[3];
                            if (code != 80877102) /* a CancelRequest opens no session */
                                ++sessions_;
                        }
                    }
                    // Walks through the server's bytes, being at each point either inside a
                    // message's body or in its 5-byte head. Both states live in p, so a message
                    // may begin in one read and end in another.
                    for (ssize_t at = 0; side == 1 && at < n;) { /* the server's messages */
                        const unsigned char byte = static_cast<unsigned char>(buffer[at]);
                        if (p.body_left > 0) {
                            if (p.ready_status)
                                ends_ += static_cast<char>(byte);
                            p.ready_status = false;
                            // Jumps to the end of the body or of the buffer, whichever comes
                            // first; body_left keeps what the next read still has to pass over.
                            const size_t skip =
                                std::min<size_t>(p.body_left, static_cast<size_t>(n - at));
                            p.body_left -= skip;
                            at += static_cast<ssize_t>(skip);
                            continue;
                        }
                        p.head[p.head_got++] = byte;
                        ++at;
                        if (p.head_got == 5) {
                            const size_t length = (size_t(p.head[1]) << 24) |
                                                  (size_t(p.head[2]) << 16) |
                                                  (size_t(p.head[3]) << 8) | p.head[4];
                            // The length counts its own four bytes but not the type byte. A
                            // ReadyForQuery is 'Z' with length 5, which leaves a body of 1 byte,
                            // the status.
                            p.body_left = length >= 4 ? length - 4 : 0;
                            p.ready_status = p.head[0] == 'Z' && p.body_left == 1;
                            p.head_got = 0;
                        }
                    }
                }
                // write() may take fewer bytes than it is given, so the rest is sent in further
                // calls; an interrupted call is repeated.
                for (ssize_t sent = 0; sent < n;) {
                    const ssize_t w = write(to, buffer + sent, static_cast<size_t>(n - sent));
                    if (w <= 0) {
                        if (w < 0 && errno == EINTR)
                            continue;
                        break;
                    }
                    sent += w;
                }
            }
        }
        // The closed pairs go only here, after the last use of the indexes that match fds.
        std::vector<Relayed> open;
        for (const Relayed &p : pairs)
            if (p.client >= 0)
                open.push_back(p);
        pairs.swap(open);
    }
    // Reached when the destructor has written to the pipe: sessions still open are closed on both
    // sides.
    for (Relayed &p : pairs)
        drop(p);
}

// Starts a server through the script and waits for it. Exit status 3 means that this machine can't
// run one, and the text is returned for a skip; any other status but 0 is reported as a failure.
// On success the first line of the output is the connection string.
std::string OwnServer::start(const std::string &options)
{
    dir_ = dir_holder_.file("server");
    chmod(dir_holder_.path().c_str(), 0711); /* the server's own user passes through it */
    std::string out = dir_holder_.file("start.out");
    // The folder and the output file are quoted for the shell; options is not, so that it can hold
    // several words.
    int raw =
        system(("'" PG_SERVER_SCRIPT "' start '" + dir_ + "' " + options + " >'" + out + "' 2>&1")
                   .c_str());
    // A script that was ended by a signal has no exit status; -1 sends it down the failure path.
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::string text = test_common::read_all(out);
    if (status == 3)
        return "cannot start a PostgreSQL server of the test's own: " + text;
    if (status != 0) {
        ADD_FAILURE() << "scripts/pg-server start failed: " << text;
        return "no server";
    }
    running_ = true;
    target_ = text.substr(0, text.find('\n'));
    return "";
}

// The stop runs before the members are destroyed, dir_holder_ among them, so the server is not
// left running on a folder that has gone.
OwnServer::~OwnServer()
{
    if (running_)
        control("stop");
}

// Runs one action of the script on this cluster and waits for it. A failure is recorded in the
// test, but the caller goes on.
void OwnServer::control(const char *action, const char *which)
{
    int raw = system(("'" PG_SERVER_SCRIPT "' " + std::string(action) + " '" + dir_ + "' " + which +
                      " >/dev/null 2>&1")
                         .c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0)
        << "scripts/pg-server " << action << " " << which;
}

// Keeps a reference, so the cluster must outlive this object.
PausedStandby::PausedStandby(OwnServer &cluster) : cluster_(cluster)
{
    cluster_.control("pause", "standby");
    paused_ = true;
}

// May be called more than once: paused_ is cleared, so the script is not asked to resume a standby
// that is running.
void PausedStandby::resume()
{
    if (paused_)
        cluster_.control("resume", "standby");
    paused_ = false;
}

// SyncRep is the wait event of a session whose commit waits for a synchronous standby to confirm
// it. The answer is the count with a line break, "1\n" for one such session.
std::string pg_waiting_for_standby(const std::string &primary)
{
    return Direct(primary).run(
        "SELECT count(*) FROM pg_stat_activity WHERE wait_event = 'SyncRep'");
}

// The thread looks for a session waiting in SyncRep and terminates it, which ends the wait from
// outside. It asks up to 500 times, 10 ms apart, so for 5 seconds and the time of the queries. The
// count is "0\n" as long as none waits; any other answer, an error included, ends the thread.
StandbyWaiterTerminated::StandbyWaiterTerminated(const std::string &primary)
    : thread_([this, primary] {
          Direct db(primary);
          for (int i = 0; i < 500 && !done_; ++i) {
              if (db.run("SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                         "wait_event = 'SyncRep'") != "0\n")
                  return;
              std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
      })
{
}

// Setting done_ first lets the thread stop at its next round and not run through all its tries.
StandbyWaiterTerminated::~StandbyWaiterTerminated()
{
    done_ = true;
    thread_.join();
}

// The first line of postmaster.pid is the process id, and atoi stops at the line break after it.
// An empty text gives -1, which Stopped does not signal.
int OwnServer::postmaster() const
{
    const std::string text = test_common::read_all(dir_ + "/data/postmaster.pid");
    return text.empty() ? -1 : atoi(text.c_str());
}

// The test for pid > 0 comes first because kill() takes 0 as the caller's own process group and -1
// as every process it may signal.
Stopped::Stopped(int pid) : pid_(pid) { stopped_ = pid > 0 && kill(pid, SIGSTOP) == 0; }

// Sends SIGCONT only if the stop succeeded, and only once, so a repeated call does nothing.
void Stopped::thaw()
{
    if (stopped_)
        kill(pid_, SIGCONT);
    stopped_ = false;
}

// Calls the action on its own thread unless the object is destroyed within the given seconds.
Watchdog::Watchdog(double seconds, std::function<void()> action)
{
    thread_ = std::thread([this, seconds, action] {
        std::unique_lock<std::mutex> lock(mutex_);
        // With a condition, wait_for returns that condition's value at the end: false means that
        // the time ran out with done_ still unset. The action then runs with mutex_ held, so it
        // must not destroy this object, and the destructor waits until it has finished.
        if (!disarmed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                [this] { return done_; }))
            action();
    });
}

Watchdog::~Watchdog()
{
    {
        // done_ is changed under the mutex so that the change can't fall between the thread's test
        // of it and its going to sleep, where the notification would be lost.
        std::lock_guard<std::mutex> lock(mutex_);
        done_ = true;
    }
    disarmed_.notify_all();
    thread_.join();
}

// Gives the process id of the store's own server session, or -1 where the backend has no such
// fact.
int store_server_process()
{
    std::string pid;
    return store_engine_fact("server process", &pid) == 0 ? atoi(pid.c_str()) : -1;
}

// Sets the variable, or removes it when value is null, until the object is destroyed. The old
// value is copied because the pointer from getenv may not survive setenv; was_set_ tells a
// variable that was empty from one that was not there.
ScopedEnv::ScopedEnv(const char *name, const char *value) : name_(name)
{
    const char *before = getenv(name);
    was_set_ = before != nullptr;
    before_ = before ? before : "";
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (was_set_)
        setenv(name_.c_str(), before_.c_str(), 1);
    else
        unsetenv(name_.c_str());
}

// Asks up to 1000 times, 10 ms apart, so for 10 seconds and the time of the queries, and then
// reports a failure. A query that fails is not "0\n" and counts as still there.
void pg_wait_until_gone(const std::string &target, int pid)
{
    Direct db(target);
    for (int i = 0; i < 1000; ++i) {
        if (db.run("SELECT count(*) FROM pg_stat_activity WHERE pid = " + std::to_string(pid)) ==
            "0\n")
            return;
        usleep(10000);
    }
    ADD_FAILURE() << "server process " << pid << " is still there";
}

// The body runs before schema_ and database_ are destroyed, so the store has let go of its
// connection when they drop what it used.
BackendStore::~BackendStore() { store_close(); }

// Prepares a new place for the backend and opens the store there. Returns "" or the reason why it
// can't; a backend that is merely not available gives a reason without a reported failure.
std::string BackendStore::open(Backend b)
{
    backend_ = b;
    switch (b) {
    case Backend::sqlite: target_ = dir_.file("store.db"); break;
    case Backend::memory: target_.clear(); break;
    case Backend::sqlite_in_memory: target_ = ":memory:"; break;
    case Backend::postgresql: {
        std::string skip = schema_.create();
        if (!skip.empty())
            return skip;
        target_ = schema_.target();
        break;
    }
    case Backend::pgbouncer:
    case Backend::pgbouncer_hosts: {
        std::string skip;
        const std::string cluster = pg_test_cluster(&skip);
        if (cluster.empty())
            return skip;
        std::string error = database_.create(cluster);
        if (!error.empty()) {
            ADD_FAILURE() << "cannot make a database on the test cluster: " << error;
            return "no database";
        }
        target_ = database_.target(b == Backend::pgbouncer ? "pooler" : "pooler-hosts");
        // The way past the pooler, for work that needs a direct connection to the same database.
        primary_ = database_.target("primary");
        break;
    }
    case Backend::postgresql_clerk: {
        std::string skip = schema_.create(true);
        if (!skip.empty())
            return skip;
        owner_ = schema_.target(PgRole::owner);
        target_ = schema_.target(PgRole::clerk);
        break;
    }
    case Backend::pgbouncer_clerk: {
        const std::string why = role_database(database_);
        if (!why.empty())
            return why;
        // The owner goes straight to the primary to make the tables, and the store itself then
        // uses the pooler as the clerk.
        owner_ = database_.target("primary", PgRole::owner);
        target_ = database_.target("pooler", PgRole::clerk);
        primary_ = database_.target("primary", PgRole::clerk);
        break;
    }
    }
    // owner_ is set only for the clerk backends. The clerk was granted the use of tables, not
    // their creation, so the store is opened once as the owner before reopen() opens it as the
    // clerk.
    if (!owner_.empty()) { /* the owner makes the tables, as dirtool STORE init does */
        EXPECT_EQ(store_open(owner_.c_str()), 0) << "as the owner: " << store_last_error();
        store_close();
        EXPECT_EQ(pg_run(owner_, PG_AFTER_INIT_SQL), "");
    }
    reopen();
    return "";
}

// Closes the store and opens the same place again, so a test can see what was really kept. The
// memory store gets the same two files each time. The ASSERT needs a void function, so a failure
// shows as a failed test and not as a result.
void BackendStore::reopen()
{
    store_close();
    int32_t status =
        backend_ == Backend::memory
            ? store_open_memory(dir_.file("records.txt").c_str(), dir_.file("settings.txt").c_str())
            : store_open(target_.c_str());
    ASSERT_EQ(status, 0) << backend_name(backend_) << ": " << store_last_error();
}

} // namespace store_test
