/* Whose a SQLite database is, and other programs' objects in a store (see sqlite_identity.h). */
#include "platform/store/sqlite/sqlite_identity.h"

#include "platform/store/kinds.h"
#include "platform/store/sql/sql_tables.h"
#include "platform/store/sqlite/sqlite_sql.h"
#include "platform/store/sqlite/sqlite_tables.h"

namespace {

const StoreKind RECORD_KINDS[] = {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS};

/* The names of a table's columns, in order (empty when there is no such table). */
bool column_names(sqlite3 *db, const std::string &table, std::vector<std::string> *names,
                  std::string *reason)
{
    names->clear();
    SqliteScopedStatement s(db, "SELECT name FROM pragma_table_info(?1)", reason);
    if (!s || sqlite3_bind_text(s.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT) != SQLITE_OK)
        return false;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW)
        names->push_back(reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 0)));
    // Only SQLITE_DONE proves the list whole. A list cut short by an error would look like a table
    // of other columns and make a store seem foreign.
    if (rc != SQLITE_DONE) {
        *reason = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

/* "a, b and 3 more" of the first few names. */
std::string some_of(const std::vector<std::string> &names)
{
    const size_t shown = names.size() > 3 ? 3 : names.size();
    std::string out;
    for (size_t i = 0; i < shown; ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    if (names.size() > shown)
        out += " and " + std::to_string(names.size() - shown) + " more";
    return out;
}

/* Runs nothing: "" when sql prepares on db (what it names compiles), else SQLite's message. */
std::string prepare_error(sqlite3 *db, const std::string &sql)
{
    std::string error;
    SqliteScopedStatement s(db, sql, &error);
    return s ? std::string() : error;
}

} // namespace

std::string sqlite_quoted(const std::string &name)
{
    std::string out = "\"";
    // An undoubled quote would end the identifier early, and the rest of the name would be read as
    // SQL.
    for (char c : name)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

bool sqlite_identity(sqlite3 *db, int version, SqliteIdentity *identity, std::string *why)
{
    std::vector<std::string> tables;
    // Set by a row of any type, so a file that holds just a view does not count as empty; the
    // tables list serves only the message for a foreign database.
    bool any_object = false;
    {
        SqliteScopedStatement s(db, "SELECT type, name FROM sqlite_master", why);
        if (!s)
            return false;
        int rc;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            any_object = true;
            const std::string type =
                reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 0));
            const std::string name =
                reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 1));
            // SQLite reserves the sqlite_ prefix for its own tables, such as sqlite_sequence, so
            // they are not named as another program's.
            if (type == "table" && name.compare(0, 7, "sqlite_") != 0)
                tables.push_back(name);
        }
        if (rc != SQLITE_DONE) {
            *why = sqlite3_errmsg(db);
            return false;
        }
    }
    // The result is true even for a foreign database: false is kept for a schema that could not be
    // read, so callers must look at *identity too.
    if (!any_object) {
        *identity = version == 0 ? SqliteIdentity::empty : SqliteIdentity::foreign;
        if (version != 0)
            *why = "it holds no tables, and its user_version is " + std::to_string(version) +
                   ", which a new store does not have";
        return true;
    }
    std::vector<std::string> unlike; /* store tables of other columns */
    std::vector<std::string> missing;
    for (StoreKind kind : RECORD_KINDS) {
        const SqlTable wanted = sql_record_table(kind_def(kind));
        std::vector<std::string> names;
        if (!column_names(db, wanted.name, &names, why))
            return false;
        std::vector<std::string> expected;
        for (const SqlColumn &c : wanted.columns)
            expected.push_back(c.name);
        // Every table has at least one column, so no names means no table. Otherwise the
        // comparison covers number, order and spelling: an extra or moved column makes the table
        // unlike.
        if (names.empty())
            missing.push_back(wanted.name);
        else if (names != expected)
            unlike.push_back(wanted.name);
    }
    if (missing.empty() && unlike.empty()) {
        *identity = SqliteIdentity::store;
        return true;
    }
    *identity = SqliteIdentity::foreign;
    std::vector<std::string> others;
    for (const std::string &t : tables)
        if (!sqlite_owns("table", t))
            others.push_back(t);
    // The most telling reason wins: wrong columns, then tables of others, then what is missing.
    // With only a matching area table present, the last branch gives "it lacks the store's tables
    // doctor and location".
    if (!unlike.empty())
        *why = "its table" + std::string(unlike.size() > 1 ? "s " : " ") + some_of(unlike) +
               (unlike.size() > 1 ? " do" : " does") + " not have the store's columns";
    else if (!others.empty())
        *why = "it holds tables that the store does not keep (" + some_of(others) + ")";
    else
        *why = "it lacks the store's table" + std::string(missing.size() > 1 ? "s " : " ") +
               some_of(missing);
    return true;
}

bool sqlite_other_objects(sqlite3 *db, std::vector<SqliteOtherObject> *objects, std::string *reason)
{
    objects->clear();
    // The indexes SQLite makes itself for UNIQUE and PRIMARY KEY have a null sql. Leaving them out
    // keeps to objects that a statement can make again, and keeps a null pointer from reaching
    // o.sql below.
    SqliteScopedStatement s(db,
                            "SELECT type, name, tbl_name, sql FROM sqlite_master WHERE type IN "
                            "('view', 'trigger', 'index') AND sql IS NOT NULL ORDER BY rowid",
                            reason);
    if (!s)
        return false;
    int rc;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        SqliteOtherObject o;
        o.type = reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 0));
        o.name = reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 1));
        o.table = reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 2));
        o.sql = reinterpret_cast<const char *>(sqlite3_column_text(s.get(), 3));
        if (!sqlite_owns(o.type, o.name))
            objects->push_back(o);
    }
    // On failure objects may hold the rows read so far, so the list counts only when the result is
    // true.
    if (rc != SQLITE_DONE) {
        *reason = sqlite3_errmsg(db);
        return false;
    }
    return true;
}

std::string sqlite_compile_error(sqlite3 *db, const SqliteOtherObject &object)
{
    std::string error;
    if (object.type == "view")
        return prepare_error(db, "SELECT * FROM " + sqlite_quoted(object.name));
    if (object.type != "trigger")
        return "";
    const std::string table = sqlite_quoted(object.table);
    std::vector<std::string> columns;
    if (!column_names(db, object.table, &columns, &error))
        return error;
    std::string assignments;
    // Naming every column also brings in triggers declared as UPDATE OF some column. Columns id
    // and name give "id" = "id", "name" = "name", each quoted.
    for (const std::string &c : columns)
        assignments +=
            (assignments.empty() ? "" : ", ") + sqlite_quoted(c) + " = " + sqlite_quoted(c);
    // Preparing a write compiles the triggers it would fire, which is where a missing table or
    // column shows up. SELECT * from the same table supplies the right number of values whatever
    // its columns are.
    error = prepare_error(db, "INSERT INTO " + table + " SELECT * FROM " + table + " WHERE 0");
    // Each write is tried only while the ones before it compiled, so the first message is the one
    // returned. With no columns, SET would have nothing after it and fail as a syntax error.
    if (error.empty() && !assignments.empty())
        error = prepare_error(db, "UPDATE " + table + " SET " + assignments + " WHERE 0");
    if (error.empty())
        error = prepare_error(db, "DELETE FROM " + table + " WHERE 0");
    return error;
}
