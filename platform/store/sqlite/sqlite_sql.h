/* Small pieces of SQLite plumbing that the SQLite backend's files share (sqlite_backend.cpp,
 * sqlite_schema.cpp): running a fixed text, asking whether a table exists, and a statement
 * prepared for the length of a scope. Internal to the SQLite backend. */
#ifndef PLATFORM_STORE_SQLITE_SQLITE_SQL_H
#define PLATFORM_STORE_SQLITE_SQLITE_SQL_H

#include <sqlite3.h>

#include <string>

/* Runs fixed SQL text (no values in it); false with SQLite's message in *reason. */
bool sqlite_exec(sqlite3 *db, const std::string &sql, std::string *reason);

/* True when db has a table of that name (false also when it cannot tell). */
bool sqlite_table_exists(sqlite3 *db, const std::string &name);

/* A statement prepared on db for the length of a scope (finalized with it). When SQLite refuses
 * the text the statement is null and *reason holds SQLite's message. */
class SqliteScopedStatement {
public:
    SqliteScopedStatement(sqlite3 *db, const std::string &sql, std::string *reason);
    ~SqliteScopedStatement() { sqlite3_finalize(statement_); }
    SqliteScopedStatement(const SqliteScopedStatement &) = delete;
    SqliteScopedStatement &operator=(const SqliteScopedStatement &) = delete;
    sqlite3_stmt *get() const { return statement_; }
    explicit operator bool() const { return statement_ != nullptr; }

private:
    sqlite3_stmt *statement_ = nullptr;
};

#endif
