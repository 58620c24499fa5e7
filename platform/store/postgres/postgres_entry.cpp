/* The PostgreSQL backend's registry entries (see postgres.h): they classify targets without
 * libpq, and the backend's entry loads its module at the first target that needs it. */
#include "platform/store/postgres/postgres.h"

#include <string.h>

#include "platform/store/module.h"
#include "platform/store/target.h"

namespace {

/* libpq's connection keywords (its PQconndefaults, libpq 15 to 18; a test checks the libpq it
 * runs with against this list). The first word of a keyword string is one of these. */
const char *const KEYWORDS[] = {
    "application_name",
    "channel_binding",
    "client_encoding",
    "connect_timeout",
    "dbname",
    "fallback_application_name",
    "gssdelegation",
    "gssencmode",
    "gsslib",
    "host",
    "hostaddr",
    "keepalives",
    "keepalives_count",
    "keepalives_idle",
    "keepalives_interval",
    "krbsrvname",
    "load_balance_hosts",
    "max_protocol_version",
    "min_protocol_version",
    "oauth_client_id",
    "oauth_client_secret",
    "oauth_issuer",
    "oauth_scope",
    "options",
    "passfile",
    "password",
    "port",
    "replication",
    "require_auth",
    "requirepeer",
    "scram_client_key",
    "scram_server_key",
    "service",
    "ssl_max_protocol_version",
    "ssl_min_protocol_version",
    "sslcert",
    "sslcertmode",
    "sslcompression",
    "sslcrl",
    "sslcrldir",
    "sslkey",
    "sslkeylogfile",
    "sslmode",
    "sslnegotiation",
    "sslpassword",
    "sslrootcert",
    "sslsni",
    "target_session_attrs",
    "tcp_user_timeout",
    "user",
};

const ModuleNeeds MODULE = {"libdirvault_postgres.so", "libpq.so", "libpq5", "PostgreSQL"};

bool word_char(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool known_keyword(const std::string &word)
{
    for (const char *known : KEYWORDS)
        if (word == known)
            return true;
    return false;
}

/* The word that starts at p (letters and '_'), and whether blanks and '=' follow it. */
std::string word_at(const char *p, bool *assigned)
{
    const char *end = p;
    while (word_char(*end))
        ++end;
    const char *after = end;
    while (*after == ' ' || *after == '\t')
        ++after;
    *assigned = end > p && *after == '=';
    return std::string(p, static_cast<size_t>(end - p));
}

bool starts_with(const char *text, const char *prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

const char *skip_blanks(const char *p)
{
    while (target_blank(*p))
        ++p;
    return p;
}

/* Whether some blank-separated word of text is followed (after blanks) by '=': a `word=value`
 * pair. */
bool holds_pair(const char *text)
{
    for (const char *p = text; *p; ++p) {
        if (p != text && !target_blank(p[-1]))
            continue;
        bool assigned = false;
        word_at(p, &assigned);
        if (assigned)
            return true;
    }
    return false;
}

/* A target's word as a message may show it: letters, digits and a few signs, cut short. */
std::string quoted_word(const std::string &word) { return "`" + word.substr(0, 40) + "`"; }

/* Shown without the module when it cannot be loaded: nothing of the string, so no secret. */
std::string shown(const char *target)
{
    std::string reason;
    const BackendModule *module = store_module_load(MODULE, &reason);
    return module ? module->shown(target) : "(a PostgreSQL connection string)";
}

int32_t open(BackendCall &call, const char *target, BackendOpened *opened)
{
    const BackendModule *module = store_module_load(MODULE, &call.reason);
    return module ? module->open(call, target, opened) : STORE_UNAVAILABLE;
}

/* A look-alike is shown through the store's redaction alone (the registry applies it). */
std::string lookalike_shown(const char *target) { return target; }

int32_t lookalike_open(BackendCall &call, const char *target, BackendOpened *)
{
    std::string why;
    postgres_lookalike(target, &why);
    return call.fail(STORE_BAD_ARGUMENT, "not a file name and not a connection string: " + why);
}

} // namespace

bool postgres_target(const char *target)
{
    if (!target)
        return false;
    const char *p = skip_blanks(target);
    if (starts_with(p, "postgresql://") || starts_with(p, "postgres://"))
        return true;
    bool assigned = false;
    const std::string keyword = word_at(p, &assigned);
    return assigned && known_keyword(keyword);
}

bool postgres_lookalike(const char *target, std::string *why)
{
    if (!target || postgres_target(target))
        return false;
    const char *p = skip_blanks(target);
    if (*p == '/' || *p == '.')
        return false; /* a path, whatever it holds */
    if (const char *scheme_end = strstr(p, "://")) {
        size_t n = static_cast<size_t>(scheme_end - p);
        bool plain = n > 0 && n <= 32;
        for (size_t i = 0; plain && i < n; ++i)
            plain = word_char(p[i]) || (p[i] >= '0' && p[i] <= '9') || strchr("+.-", p[i]);
        *why = (plain ? quoted_word(std::string(p, n) + "://") + " is not"
                      : std::string("it holds :// but does not start with")) +
               " postgresql:// or postgres://";
        return true;
    }
    bool has_blank = false;
    for (const char *c = p; *c && !has_blank; ++c)
        has_blank = target_blank(*c);
    if (!has_blank || !holds_pair(p))
        return false; /* a file name, `a=b.db` too */
    bool assigned = false;
    const std::string first = word_at(p, &assigned);
    if (first.empty())
        *why = "it holds word=value pairs but does not start with one";
    else if (assigned)
        *why = "the first word " + quoted_word(first) + " is not a connection keyword";
    else
        *why = "it holds word=value pairs but its first word " + quoted_word(first) +
               " is not followed by =";
    return true;
}

const StoreBackendEntry POSTGRES_BACKEND = {"postgresql", true, postgres_target,
                                            shown,        open, nullptr};

namespace {

bool claims_lookalike(const char *target)
{
    std::string why;
    return postgres_lookalike(target, &why);
}

} // namespace

const StoreBackendEntry POSTGRES_LOOKALIKE = {"not a store",   true,           claims_lookalike,
                                              lookalike_shown, lookalike_open, nullptr};
