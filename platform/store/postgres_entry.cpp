/* The PostgreSQL backend's registry entry (see postgres.h): it classifies targets without libpq
 * and loads the backend's module at the first target that needs it. */
#include "platform/store/postgres.h"

#include <string.h>

#include "platform/store/module.h"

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

} // namespace

bool postgres_target(const char *target)
{
    if (!target)
        return false;
    if (strncmp(target, "postgresql://", 13) == 0 || strncmp(target, "postgres://", 11) == 0)
        return true;
    const char *p = target;
    while (*p == ' ' || *p == '\t')
        ++p;
    const char *word = p;
    while (word_char(*p))
        ++p;
    const std::string keyword(word, static_cast<size_t>(p - word));
    while (*p == ' ' || *p == '\t')
        ++p;
    if (keyword.empty() || *p != '=')
        return false;
    for (const char *known : KEYWORDS)
        if (keyword == known)
            return true;
    return false;
}

const StoreBackendEntry POSTGRES_BACKEND = {"postgresql", true, postgres_target,
                                            shown,        open, nullptr};
