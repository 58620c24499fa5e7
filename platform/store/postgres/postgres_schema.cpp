/* The store's tables on PostgreSQL (see postgres_schema.h). */
#include "platform/store/postgres/postgres_schema.h"

#include "platform/store/sql/sql_tables.h"
#include "platform/store/sql/sql_texts.h"

namespace {

/* The key of the advisory lock under which workstations create the tables one at a time. */
constexpr const char *SCHEMA_LOCK = "SELECT pg_advisory_xact_lock(7306310563541839)";

std::string width_check(const std::string &column, size_t width)
{
    return "octet_length(" + column + ") = " + std::to_string(width);
}

/* A term of a check (sql_tables.h) in PostgreSQL's words; "" for the one it does not make. */
std::string term(const KindDef &k, const SqlTerm &t)
{
    switch (t.check) {
    case SqlCheck::width: return width_check(t.column, t.width);
    case SqlCheck::no_nul: return "position(E'\\\\x00'::bytea IN " + t.column + ") = 0";
    case SqlCheck::not_blank: return t.column + " <> " + sql_blank_literal(SQL_POSTGRES, t.width);
    case SqlCheck::key_of_record: {
        /* only where the record's key field holds no NUL (SQLite also checks the key form of a
         * field that a NUL ends early) */
        const std::string field = "substring(record FROM " + std::to_string(k.key_offset + 1) +
                                  " FOR " + std::to_string(k.key_width) + ")";
        return "position(E'\\\\x00'::bytea IN " + field + ") > 0 OR " + field + " = " + t.column;
    }
    case SqlCheck::upper_of_key:
        return ""; /* bytea has no upper(): the lists check an area's sort name themselves */
    }
    return "";
}

/* The table as PostgreSQL makes it: bytea columns and the described checks. */
std::string create_table(const KindDef &k, const SqlTable &t)
{
    std::string sql = "CREATE TABLE IF NOT EXISTS " + t.name + " (";
    for (size_t i = 0; i < t.columns.size(); ++i)
        sql += (i ? ", " : "") + t.columns[i].name + " bytea NOT NULL" +
               (t.columns[i].primary_key ? " PRIMARY KEY" : "");
    for (const std::vector<SqlTerm> &check : t.checks) {
        std::string terms;
        for (const SqlTerm &each : check) {
            const std::string one = term(k, each);
            if (!one.empty())
                terms += (terms.empty() ? "" : " AND ") + one;
        }
        if (!terms.empty())
            sql += ", CHECK (" + terms + ")";
    }
    return sql + ")";
}

std::vector<std::string> table_definitions()
{
    std::vector<std::string> out;
    for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS}) {
        const KindDef &k = kind_def(kind);
        out.push_back(create_table(k, sql_record_table(k)));
        out.push_back("CREATE INDEX IF NOT EXISTS " + sql_name_order_name(k) + " ON " + k.table +
                      " (" + sql_order_columns(k, true) + ")");
        if (k.departed)
            out.push_back(create_table(k, sql_departed_table(k)));
    }
    out.push_back("CREATE TABLE IF NOT EXISTS setting (key bytea NOT NULL PRIMARY KEY, "
                  "value bytea NOT NULL)");
    out.push_back("CREATE TABLE IF NOT EXISTS store_schema (version integer NOT NULL)");
    /* the version the tables now have, also where store_schema said an earlier one */
    const std::string version = std::to_string(POSTGRES_SCHEMA_VERSION);
    out.push_back("UPDATE store_schema SET version = " + version);
    out.push_back("INSERT INTO store_schema (version) SELECT " + version +
                  " WHERE NOT EXISTS (SELECT 1 FROM store_schema)");
    return out;
}

} // namespace

const char *postgres_schema_version_query(void) { return "SELECT max(version) FROM store_schema"; }

const char *postgres_schema_size_query(void)
{
    static const std::string sql = [] {
        std::string tables;
        for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS}) {
            const KindDef &k = kind_def(kind);
            tables += "'" + std::string(k.table) + "', ";
            if (k.departed)
                tables += "'" + std::string(k.departed) + "', ";
        }
        return "SELECT coalesce(sum(pg_total_relation_size(to_regclass(t))), 0) FROM "
               "unnest(ARRAY[" +
               tables + "'setting', 'store_schema']) AS t";
    }();
    return sql.c_str();
}

std::vector<std::string> postgres_schema_upgrade(int version)
{
    std::vector<std::string> out;
    if (version >= POSTGRES_SCHEMA_VERSION)
        return out;
    /* version 1 is the first form: an earlier version (store_schema below 1) is made as a
     * missing store is, its tables made where they are missing */
    out.push_back(SCHEMA_LOCK);
    for (const std::string &sql : table_definitions())
        out.push_back(sql);
    return out;
}
