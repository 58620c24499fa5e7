/* The servers of a PostgreSQL connection string (see postgres_hosts.h). */
#include "platform/store/postgres/postgres_hosts.h"

#include <libpq-fe.h>
#include <string.h>

#include <algorithm>

namespace {

using Clock = std::chrono::steady_clock;

/* libpq's list of a keyword: "a,b" -> {"a", "b"}; "" -> {}. */
std::vector<std::string> split(const std::string &list)
{
    // An empty entry keeps its place: "a,,b" gives {"a", "", "b"}, so that entry i of one list
    // still belongs with entry i of the others.
    std::vector<std::string> out;
    if (list.empty())
        return out;
    size_t from = 0;
    for (;;) {
        const size_t comma = list.find(',', from);
        out.push_back(
            list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos)
            return out;
        from = comma + 1;
    }
}

// Two spellings share PgReads::primary. An unset or empty target_session_attrs never gets here as
// a match and leaves PgTarget's own default, any.
const struct {
    const char *value;
    PgReads reads;
} READS[] = {
    {"any", PgReads::any},
    {"prefer-standby", PgReads::prefer_standby},
    {"standby", PgReads::standby},
    {"read-only", PgReads::read_only},
    {"read-write", PgReads::primary},
    {"primary", PgReads::primary},
};

// The keywords that pg_target_params holds back when it connects to one host. The lists are
// replaced by that host's own entries; target_session_attrs goes too, or libpq would itself turn
// down a server whose role the backend means to check.
bool is_host_keyword(const std::string &keyword)
{
    return keyword == "host" || keyword == "hostaddr" || keyword == "port" ||
           keyword == "target_session_attrs";
}

} // namespace

// A string that libpq cannot parse leaves *out untouched; a refused target_session_attrs leaves it
// with the options filled in but no hosts.
bool pg_target_read(const char *target, PgTarget *out, std::string *error, bool *bad_attrs)
{
    *bad_attrs = false;
    char *why = nullptr;
    PQconninfoOption *options = PQconninfoParse(target, &why);
    if (!options) {
        *error = why ? why : "out of memory";
        PQfreemem(why);
        return false;
    }
    *out = PgTarget();
    std::string hosts, addresses, ports, attrs;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        // libpq's array holds every keyword it knows, with a null val where the string sets none.
        // Skipping those lets pg_target_params tell where a default still applies.
        if (!o->val)
            continue;
        out->options.emplace_back(o->keyword, o->val);
        const struct {
            const char *keyword;
            std::string *value;
        } lists[] = {{"host", &hosts},
                     {"hostaddr", &addresses},
                     {"port", &ports},
                     {"target_session_attrs", &attrs}};
        for (const auto &list : lists)
            if (strcmp(o->keyword, list.keyword) == 0)
                *list.value = o->val;
    }
    // The options and the four lists are copies by now, so nothing points into the freed array.
    PQconninfoFree(options);
    bool known = attrs.empty();
    for (const auto &r : READS)
        if (attrs == r.value) {
            out->reads = r.reads;
            known = true;
        }
    if (!known) {
        *bad_attrs = true;
        *error = "target_session_attrs must be any, prefer-standby, standby, read-only, "
                 "read-write or primary, not '" +
                 attrs.substr(0, 40) + "'";
        return false;
    }
    const std::vector<std::string> h = split(hosts), a = split(addresses), p = split(ports);
    const size_t n = std::max(h.size(), a.size());
    /* lists that do not match are libpq's to refuse, when it connects with the string */
    if (n < 2 || (!h.empty() && !a.empty() && h.size() != a.size()) ||
        (p.size() > 1 && p.size() != n))
        return true;
    for (size_t i = 0; i < n; ++i) {
        PgHost one;
        one.host = h.empty() ? "" : h[i];
        one.hostaddr = a.empty() ? "" : a[i];
        // The check above leaves p with 0, 1 or n entries, so p[i] is in range. For host=a,b,
        // port=5432 serves both hosts, while port=5432,5433 gives b 5433.
        one.port = p.empty() ? "" : p.size() == 1 ? p[0] : p[i];
        out->hosts.push_back(one);
    }
    return true;
}

void pg_target_params(const PgTarget &target, int host,
                      const std::vector<std::pair<const char *, const char *>> &defaults,
                      std::vector<const char *> *keys, std::vector<const char *> *values)
{
    keys->clear();
    values->clear();
    for (const auto &d : defaults) {
        bool set = false;
        // o.first is a std::string, so this compares the text of the keywords, not pointers.
        for (const auto &o : target.options)
            set = set || o.first == d.first;
        if (!set) {
            keys->push_back(d.first);
            values->push_back(d.second);
        }
    }
    for (const auto &o : target.options) {
        if (host >= 0 && is_host_keyword(o.first))
            continue;
        keys->push_back(o.first.c_str());
        values->push_back(o.second.c_str());
    }
    if (host >= 0) {
        // This must stay a reference: the c_str() pointers pushed below have to outlive this call.
        // The host index must be below hosts.size().
        const PgHost &h = target.hosts[static_cast<size_t>(host)];
        const std::pair<const char *, const std::string *> parts[] = {
            {"host", &h.host}, {"hostaddr", &h.hostaddr}, {"port", &h.port}};
        for (const auto &part : parts)
            if (!part.second->empty()) {
                keys->push_back(part.first);
                values->push_back(part.second->c_str());
            }
    }
    keys->push_back(nullptr);
    values->push_back(nullptr);
}

// Lists the hosts in a base order with what ranks them, then sorts stably, so that ties keep the
// base order.
std::vector<int> pg_host_order(const PgTarget &target, bool for_write, int start)
{
    const int n = static_cast<int>(target.hosts.size());
    struct Rank {
        int host;
        bool failed;
        Clock::time_point when;
        int rank;
    };
    std::vector<Rank> ranks;
    for (int i = 0; i < n; ++i) {
        // With three hosts and start 1, reads begin as 1, 2, 0. start must not be negative, or the
        // index could be.
        const int host = for_write ? i : (start + i) % n;
        const PgHost &h = target.hosts[static_cast<size_t>(host)];
        const bool failed = h.failed != Clock::time_point();
        const int role = h.role == PgRole::primary ? 0 : h.role == PgRole::unknown ? 1 : 2;
        // Reads rank all hosts alike, so role does not disturb the rotation.
        ranks.push_back({host, failed, h.failed, for_write ? role : 0});
    }
    // Failure outweighs role: for writing, with host 0 a standby, 1 unknown and 2 a primary that
    // failed, the order is 1, 0, 2.
    std::stable_sort(ranks.begin(), ranks.end(), [](const Rank &a, const Rank &b) {
        if (a.failed != b.failed)
            return !a.failed;
        if (a.failed)
            return a.when < b.when;
        return a.rank < b.rank;
    });
    std::vector<int> order;
    for (const Rank &r : ranks)
        order.push_back(r.host);
    return order;
}
