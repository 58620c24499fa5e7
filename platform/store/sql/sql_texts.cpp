/* The SQL texts of the SQL backends (see sql_texts.h). */
#include "platform/store/sql/sql_texts.h"

#include <memory>
#include <string>
#include <unordered_map>

#include "platform/store/backend.h"

namespace {

/* "a, b, c" (with suffix after each name: " DESC"). */
std::string column_list(const std::string *names, int count, const char *suffix = "")
{
    // The suffix goes on each name because DESC in SQL applies to one column: a and b with " DESC"
    // give "a DESC, b DESC".
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? ", " : "") + names[i] + suffix;
    return out;
}

/* The dialect's parameter n: "?n" or "$n". */
std::string parameter(SqlDialect d, int n)
{
    // Numbered parameters let one text use the same value twice, as SQL_ANCHOR does with parameter
    // 1.
    return (d == SQL_SQLITE ? "?" : "$") + std::to_string(n);
}

/* "?first, ?first+1, ..." */
std::string parameter_list(SqlDialect d, int first, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i ? ", " : "") + parameter(d, first + i);
    return out;
}

/* "INSERT [OR REPLACE] INTO table (columns) " ... and the upsert's tail, by dialect: SQLite
 * replaces the row that has the key, PostgreSQL updates it in place (ON CONFLICT). */
std::string upsert_head(SqlDialect d, const std::string &table, const std::string &columns)
{
    return std::string(d == SQL_SQLITE ? "INSERT OR REPLACE INTO " : "INSERT INTO ") + table +
           " (" + columns + ")";
}

// EXCLUDED is the row that the INSERT proposed. SQLite needs no tail, as its head already says OR
// REPLACE. For PostgreSQL count must be at least 1, or the SET list would be empty.
std::string upsert_tail(SqlDialect d, const std::string &key, const std::string *others, int count)
{
    if (d == SQL_SQLITE)
        return "";
    std::string sets;
    for (int i = 0; i < count; ++i)
        sets += (i ? ", " : "") + others[i] + " = EXCLUDED." + others[i];
    return " ON CONFLICT (" + key + ") DO UPDATE SET " + sets;
}

/* The order's columns, most significant first, the key last. */
int order_names(const KindDef &k, bool by_name, std::string *order)
{
    int n = 0;
    // A kind without a code order is listed by its sort names even when by_name is false. The key
    // at the end is unique, so rows with equal sort names still have one fixed order and a page
    // can start between them.
    if (by_name || !k.has_code_order)
        for (int i = 0; i < k.sort_count; ++i)
            order[n++] = k.sort[i].column;
    order[n++] = k.key_column;
    return n;
}

// Texts that a kind or dialect does not have stay empty strings, such as SQL_DEPART for a kind
// with no departed table, or the write texts for SQLite.
struct KindTexts {
    std::string op[SQL_COUNT_OPS];
    std::string list[2][2][2];          /* [by_name][forward][positioned] */
    std::string from_key[2];            /* [forward]: PostgreSQL's name order from a key's place */
    std::string write[SQL_WRITE_COUNT]; /* PostgreSQL's whole writes */
};

/* A kind's table, key and sort columns as its texts name them, and the SET list of its key and
 * sort names from the first parameters ($1, $2, ...). */
struct KindColumns {
    // sorts has two slots, so a kind may have at most two sort columns.
    std::string table, key, sorts[2], sort_list, sets;
    int values = 0; /* the key and the sort names */
};

KindColumns kind_columns(SqlDialect d, const KindDef &k)
{
    KindColumns c;
    c.table = k.table;
    c.key = k.key_column;
    for (int i = 0; i < k.sort_count; ++i)
        c.sorts[i] = k.sort[i].column;
    c.sort_list = column_list(c.sorts, k.sort_count);
    c.values = 1 + k.sort_count;
    // With sort columns a and b on PostgreSQL this gives "key = $1, a = $2, b = $3" (key standing
    // for the key column's name); values is then 3, which puts the record at $4 and the previous
    // key at $5, the order in which sql_row_parameters fills them.
    c.sets = c.key + " = " + parameter(d, 1);
    for (int i = 0; i < k.sort_count; ++i)
        c.sets += ", " + c.sorts[i] + " = " + parameter(d, 2 + i);
    return c;
}

/* PostgreSQL's whole writes of one record (sql_write_text): $1 the key, the sort names, the
 * record, then the previous key. Each data-modifying part of a WITH runs once, on the
 * statement's snapshot, and sees what the others return but not their changes. */
std::string whole_write(const KindDef &k, SqlWrite op)
{
    const SqlDialect d = SQL_POSTGRES;
    const KindColumns c = kind_columns(d, k);
    const std::string &table = c.table, &key = c.key, &sort_list = c.sort_list;
    const std::string *sorts = c.sorts;
    const int values = c.values;
    const std::string record = parameter(d, values + 1), previous = parameter(d, values + 2);
    const std::string new_key = parameter(d, 1);
    const std::string sets = c.sets + ", record = " + record;
    /* the departed sort names of the written key forgotten */
    const std::string returned = k.departed
                                     ? ", returned AS (DELETE FROM " + std::string(k.departed) +
                                           " WHERE " + key + " = (SELECT " + key + " FROM written))"
                                     : "";
    // Left open on purpose: each use adds the parameter to compare with and the closing bracket.
    const std::string held = "EXISTS (SELECT 1 FROM " + table + " WHERE " + key + " = ";
    // Each text returns one number: 0 when the record was written, 1 when no row has the previous
    // key, 2 when the new key is already taken.
    switch (op) {
    case SQL_WRITE_ADD:
    case SQL_WRITE_PUT: {
        std::string upsert;
        for (int i = 0; i < k.sort_count; ++i)
            upsert += sorts[i] + " = EXCLUDED." + sorts[i] + ", ";
        upsert += "record = EXCLUDED.record";
        // On a key that exists, DO NOTHING returns no row, so written is empty and an add answers
        // 2 with the old record unchanged. A put updates that row instead, and RETURNING yields
        // its key, so it answers 0.
        return "WITH written AS (INSERT INTO " + table + " (" + key + ", " + sort_list +
               ", record) VALUES (" + parameter_list(d, 1, values + 1) + ") ON CONFLICT " +
               (op == SQL_WRITE_ADD ? "DO NOTHING" : "(" + key + ") DO UPDATE SET " + upsert) +
               " RETURNING " + key + ")" + returned + " SELECT CASE WHEN EXISTS (SELECT 1 FROM " +
               "written) THEN 0 ELSE 2 END::int4";
    }
    // The SET list includes the key, and RETURNING gives the key as written, so it is the new
    // key's departed row that gets deleted.
    case SQL_WRITE_REPLACE:
        return "WITH written AS (UPDATE " + table + " SET " + sets + " WHERE " + key + " = " +
               previous + " RETURNING " + key + ")" + returned +
               " SELECT CASE WHEN EXISTS (SELECT 1 FROM written) THEN 0 ELSE 1 END::int4";
    // RETURNING on an UPDATE shows the new values, so the old sort names are read in kept first
    // and carried through written into the departed table, under the previous key.
    case SQL_WRITE_REKEY: {
        std::string old_sorts, departed;
        for (int i = 0; i < k.sort_count; ++i)
            old_sorts += ", kept." + sorts[i];
        if (k.departed) {
            std::string upsert;
            for (int i = 0; i < k.sort_count; ++i)
                upsert += (i ? ", " : "") + sorts[i] + " = EXCLUDED." + sorts[i];
            departed = ", departed AS (INSERT INTO " + std::string(k.departed) + " (" + key + ", " +
                       sort_list + ") SELECT " + previous + ", " + sort_list +
                       " FROM written ON CONFLICT (" + key + ") DO UPDATE SET " + upsert + ")";
        }
        // kept is empty when the new key has a row, so nothing is changed then. That also covers a
        // new key equal to the previous one, which keeps departed and returned from touching the
        // same row. The final CASE looks at the snapshot: both keys held gives 2, while a missing
        // previous key gives 1 even if the new key is held.
        return "WITH kept AS (SELECT " + key + ", " + sort_list + " FROM " + table + " WHERE " +
               key + " = " + previous + " AND NOT " + held + new_key + ") FOR UPDATE), " +
               "written AS (UPDATE " + table + " SET " + sets + " FROM kept WHERE " + table + "." +
               key + " = kept." + key + " RETURNING " + table + "." + key + old_sorts + ")" +
               departed + returned + " SELECT CASE WHEN EXISTS (SELECT 1 FROM written) THEN 0 " +
               "WHEN " + held + previous + ") AND " + held + new_key + ") THEN 2 ELSE 1 END::int4";
    }
    case SQL_WRITE_COUNT: break;
    }
    return "";
}

/* The name order's page from the place of the key $2 (sql_list_from_key_text). */
std::string list_from_key(SqlDialect d, const KindDef &k, bool forward)
{
    if (!k.departed || d != SQL_POSTGRES)
        return "";
    std::string order[MAX_PLACE_COLUMNS];
    // The key is the last of the n names, so the first n - 1 are the sort columns, whose values
    // come from anchor; the key's own value is already at hand as $2.
    const int n = order_names(k, true, order);
    std::string sorts = column_list(order, n - 1), places;
    for (int i = 0; i < n - 1; ++i)
        places += "(SELECT " + order[i] + " FROM anchor), ";
    const std::string key = parameter(d, 2), columns = column_list(order, n);
    // anchor holds at most one row, from the live table or from the departed one. If the key is in
    // neither, the subqueries yield NULL, the comparison is not true for any row and the page is
    // empty. Going backward, DESC puts the rows nearest the place first, so LIMIT keeps those.
    return "WITH anchor AS MATERIALIZED (SELECT " + sorts + " FROM " + k.table + " WHERE " +
           k.key_column + " = " + key + " UNION ALL SELECT " + sorts + " FROM " + k.departed +
           " WHERE " + k.key_column + " = " + key + " LIMIT 1) SELECT record, " + columns +
           " FROM " + k.table + " WHERE (" + columns + ") " + (forward ? ">" : "<") + " (" +
           places + key + ") ORDER BY " + column_list(order, n, forward ? "" : " DESC") +
           " LIMIT " + parameter(d, 1);
}

KindTexts build(SqlDialect d, const KindDef &k)
{
    KindTexts t;
    const KindColumns c = kind_columns(d, k);
    const std::string &table = c.table, &key = c.key, &sort_list = c.sort_list;
    const std::string *sorts = c.sorts;
    const int values = c.values;

    t.op[SQL_READ] = "SELECT record FROM " + table + " WHERE " + key + " = " + parameter(d, 1);
    t.op[SQL_EXISTS] = "SELECT 1 FROM " + table + " WHERE " + key + " = " + parameter(d, 1);
    t.op[SQL_INSERT] = "INSERT INTO " + table + " (" + key + ", " + sort_list +
                       ", record) VALUES (" + parameter_list(d, 1, values + 1) + ")";
    // The key is among the columns set, so this text can also move a record to a new key; the
    // WHERE therefore needs the previous key as a parameter of its own, after the record.
    t.op[SQL_UPDATE] = "UPDATE " + table + " SET " + c.sets +
                       ", record = " + parameter(d, values + 1) + " WHERE " + key + " = " +
                       parameter(d, values + 2);
    t.op[SQL_DELETE] = "DELETE FROM " + table + " WHERE " + key + " = " + parameter(d, 1);
    t.op[SQL_EACH] = "SELECT record FROM " + table + " ORDER BY " + key;
    // SQL_DEPART copies the sort names out of the record's own row, so it has to run before that
    // row is deleted or rekeyed; afterwards it would select nothing and keep no place.
    if (k.departed) {
        const std::string departed = k.departed;
        t.op[SQL_DEPART] = upsert_head(d, departed, key + ", " + sort_list) + " SELECT " + key +
                           ", " + sort_list + " FROM " + table + " WHERE " + key + " = " +
                           parameter(d, 1) + upsert_tail(d, key, sorts, k.sort_count);
        t.op[SQL_RETURN] = "DELETE FROM " + departed + " WHERE " + key + " = " + parameter(d, 1);
        t.op[SQL_ANCHOR] = "SELECT " + sort_list + " FROM " + table + " WHERE " + key + " = " +
                           parameter(d, 1) + " UNION ALL SELECT " + sort_list + " FROM " +
                           departed + " WHERE " + key + " = " + parameter(d, 1) + " LIMIT 1";
    }

    for (int by_name = 0; by_name < 2; ++by_name)
        for (int forward = 0; forward < 2; ++forward)
            for (int positioned = 0; positioned < 2; ++positioned)
                t.list[by_name][forward][positioned] =
                    sql_list_query(d, k, by_name, table, "record", forward, positioned);
    for (int forward = 0; forward < 2; ++forward)
        t.from_key[forward] = list_from_key(d, k, forward);
    // The dialect is tested in the loop's condition, so for SQLite the loop does not run at all.
    for (int op = 0; d == SQL_POSTGRES && op < SQL_WRITE_COUNT; ++op)
        t.write[op] = whole_write(k, static_cast<SqlWrite>(op));
    return t;
}

/* PostgreSQL's texts of a multi-row insert of n records and of the removal of their departed
 * names, made once per kind and count. */
const char *batch_text(StoreKind kind, size_t n, bool departed)
{
    // The pointers returned point into this map's strings. They stay valid as the map grows,
    // because an unordered_map does not move its elements when it rehashes, and no entry is
    // removed.
    static std::unordered_map<std::string, std::string> made;
    const KindDef &k = kind_def(kind);
    // The letter also keeps the two numbers apart: kind 1 with 12 rows is "1i12", which no other
    // pair can produce.
    std::string id = std::to_string(kind) + (departed ? "d" : "i") + std::to_string(n);
    auto found = made.find(id);
    if (found != made.end())
        return found->second.c_str();
    const int per_row = departed ? 1 : 2 + k.sort_count; /* sql_row_parameters */
    std::string sql;
    if (departed) {
        sql = "DELETE FROM " + std::string(k.departed) + " WHERE " + k.key_column + " IN (";
    } else {
        sql = "INSERT INTO " + std::string(k.table) + " (" + k.key_column;
        for (int i = 0; i < k.sort_count; ++i)
            sql += std::string(", ") + k.sort[i].column;
        sql += ", record) VALUES ";
    }
    // n must be at least 1, since "VALUES" or "IN ()" with nothing inside is not valid SQL.
    // PostgreSQL takes at most 65535 parameters in a statement, so n times per_row must stay
    // within that.
    for (size_t row = 0; row < n; ++row) {
        sql += row ? ", " : "";
        sql += departed ? "" : "(";
        // The numbers run on from row to row: with per_row 3, row 0 uses $1 to $3 and row 1 uses
        // $4 to $6.
        for (int c = 0; c < per_row; ++c)
            sql +=
                (c ? ", " : "") + parameter(SQL_POSTGRES, static_cast<int>(row) * per_row + c + 1);
        sql += departed ? "" : ")";
    }
    sql += departed ? ")" : "";
    return made.emplace(id, sql).first->second.c_str();
}

/* Each kind's texts are built when first asked for, and kept only complete: a build that runs
 * out of memory keeps nothing, and the next call builds them again. (A static array of the six,
 * initialised at once, was destroyed twice when one of them could not be built.) */
const KindTexts &texts(SqlDialect d, StoreKind kind)
{
    // Dialect and kind are used directly as indexes, so their values must stay within 0 to 1 and 0
    // to 2; a further kind needs a larger array.
    static std::unique_ptr<const KindTexts> all[2][3];
    std::unique_ptr<const KindTexts> &kept = all[d][kind];
    if (!kept)
        kept.reset(new KindTexts(build(d, kind_def(kind))));
    return *kept;
}

} // namespace

// The text lives as long as the program, since a built set is not replaced. It is empty for an
// operation that the kind does not have.
const char *sql_kind_text(SqlDialect dialect, StoreKind kind, KindSql op)
{
    return texts(dialect, kind).op[op].c_str();
}

const char *sql_list_text(SqlDialect dialect, StoreKind kind, bool by_name, bool forward,
                          bool positioned)
{
    return texts(dialect, kind).list[by_name][forward][positioned].c_str();
}

const char *sql_write_text(StoreKind kind, SqlWrite op)
{
    return texts(SQL_POSTGRES, kind).write[op].c_str();
}

// Empty for a kind with no departed table, so such a kind cannot be listed this way.
const char *sql_list_from_key_text(StoreKind kind, bool forward)
{
    return texts(SQL_POSTGRES, kind).from_key[forward].c_str();
}

std::string sql_list_query(SqlDialect d, const KindDef &k, bool by_name, const std::string &table,
                           const std::string &first, bool forward, bool positioned)
{
    // For a sort column a and key k, forward and positioned on SQLite, the text is "SELECT record,
    // a, k FROM t WHERE (a, k) > (?2, ?3) ORDER BY a, k LIMIT ?1". The limit comes first so that
    // it has the same number with or without a position.
    std::string order[MAX_PLACE_COLUMNS];
    const int n = order_names(k, by_name, order);
    const std::string columns = column_list(order, n);
    std::string where;
    // The comparison is strict, so the row at the given place is left out and a following page
    // does not repeat it.
    if (positioned)
        where = " WHERE (" + columns + ") " + (forward ? ">" : "<") + " (" +
                parameter_list(d, 2, n) + ")";
    return "SELECT " + first + ", " + columns + " FROM " + table + where + " ORDER BY " +
           column_list(order, n, forward ? "" : " DESC") + " LIMIT " + parameter(d, 1);
}

SqlListLayout sql_list_layout(const KindDef &k, bool by_name)
{
    SqlListLayout layout;
    layout.record = 0;
    layout.first_place = 1;
    layout.places = order_columns(k, by_name);
    // Matches the select list of sql_list_query, where the key is the last place column: with 3
    // places they are columns 1 to 3, and the key is column 3.
    layout.key = layout.first_place + layout.places - 1;
    layout.sort = k.sort_from_key ? layout.first_place : -1;
    return layout;
}

// Fills out in the order the write texts number their parameters and returns how many were set:
// with two sort columns 4, or 5 when previous is given. Pass null for previous with texts that do
// not name a previous key.
int sql_row_parameters(const KindDef &k, const DerivedColumns &derived, const unsigned char *record,
                       const unsigned char *previous, SqlParameter out[SQL_ROW_PARAMETERS_MOST])
{
    int n = 0;
    out[n++] = {derived.key, k.key_width};
    for (int i = 0; i < k.sort_count; ++i)
        out[n++] = {derived.sort[i], k.sort[i].width};
    out[n++] = {record, k.record_size};
    if (previous)
        out[n++] = {previous, k.key_width};
    return n;
}

const char *sql_batch_insert_text(StoreKind kind, size_t n) { return batch_text(kind, n, false); }

// Only for a kind that has a departed table, as its name is built into the text.
const char *sql_batch_return_text(StoreKind kind, size_t n) { return batch_text(kind, n, true); }

std::string sql_blank_literal(SqlDialect d, size_t width)
{
    // A width of 3 gives x'202020' for SQLite and E'\\x202020'::bytea for PostgreSQL, where the E
    // string turns the doubled backslash into the single one that starts bytea's hex form.
    std::string out =
        d == SQL_SQLITE ? "x'" : "E'\\\\x"; /* E'': whatever standard_conforming_strings says */
    for (size_t i = 0; i < width; ++i)
        out += "20";
    return out + (d == SQL_SQLITE ? "'" : "'::bytea");
}

// The prefix is put before each name, so "r." with columns a and k gives "r.a, r.k".
std::string sql_order_columns(const KindDef &k, bool by_name, const std::string &prefix)
{
    std::string order[MAX_PLACE_COLUMNS];
    const int n = order_names(k, by_name, order);
    std::string out;
    for (int i = 0; i < n; ++i)
        out += (i ? ", " : "") + prefix + order[i];
    return out;
}

const char *sql_setting_get(SqlDialect dialect)
{
    return dialect == SQL_SQLITE ? "SELECT value FROM setting WHERE key = ?1"
                                 : "SELECT value FROM setting WHERE key = $1";
}

const char *sql_setting_put(SqlDialect dialect)
{
    return dialect == SQL_SQLITE
               ? "INSERT OR REPLACE INTO setting (key, value) VALUES (?1, ?2)"
               : "INSERT INTO setting (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE "
                 "SET value = EXCLUDED.value";
}

// Deleting a key that has no row is no error in SQL, so whether a setting was removed must be told
// from the number of rows changed.
const char *sql_setting_remove(SqlDialect dialect)
{
    return dialect == SQL_SQLITE ? "DELETE FROM setting WHERE key = ?1"
                                 : "DELETE FROM setting WHERE key = $1";
}
