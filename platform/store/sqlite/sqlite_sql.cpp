/* SQLite plumbing shared by the SQLite backend's files (see sqlite_sql.h). */
#include "platform/store/sqlite/sqlite_sql.h"

bool sqlite_exec(sqlite3 *db, const std::string &sql, std::string *reason)
{
    char *message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK)
        return true;
    *reason = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

bool sqlite_table_exists(sqlite3 *db, const std::string &name)
{
    std::string ignored;
    SqliteScopedStatement s(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1",
                            &ignored);
    return s && sqlite3_bind_text(s.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_step(s.get()) == SQLITE_ROW;
}

SqliteScopedStatement::SqliteScopedStatement(sqlite3 *db, const std::string &sql,
                                             std::string *reason)
{
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK) {
        *reason = sqlite3_errmsg(db);
        sqlite3_finalize(statement_);
        statement_ = nullptr;
    }
}
