/* The store's tables, described once (see sql_tables.h). */
#include "platform/store/sql/sql_tables.h"

namespace {

/* key, then each sort column: the columns that say where a row stands */
void key_and_sorts(const KindDef &k, SqlTable *t)
{
    t->columns.push_back({k.key_column, true});
    for (int i = 0; i < k.sort_count; ++i)
        t->columns.push_back({k.sort[i].column, false});
}

} // namespace

SqlTable sql_record_table(const KindDef &k)
{
    SqlTable t;
    t.name = k.table;
    key_and_sorts(k, &t);
    t.columns.push_back({"record", false});
    const std::string key = k.key_column;
    // The key's three terms share one CHECK, so a row fails it as soon as one of them is broken;
    // no_nul reads no width, hence its 0.
    t.checks.push_back({{SqlCheck::width, key, k.key_width},
                        {SqlCheck::no_nul, key, 0},
                        {SqlCheck::not_blank, key, k.key_width}});
    for (int i = 0; i < k.sort_count; ++i)
        t.checks.push_back({{SqlCheck::width, k.sort[i].column, k.sort[i].width}});
    t.checks.push_back({{SqlCheck::width, "record", k.record_size}});
    t.checks.push_back({{SqlCheck::key_of_record, key, k.key_width}});
    // This check compares the first sort column with the key, so a kind with sort_from_key needs a
    // sort_count of at least 1.
    if (k.sort_from_key)
        t.checks.push_back({{SqlCheck::upper_of_key, k.sort[0].column, k.sort[0].width}});
    return t;
}

// Has no record column: a departed row keeps the key and the sort names alone, enough to say where
// the record stood in the name order.
SqlTable sql_departed_table(const KindDef &k)
{
    SqlTable t;
    t.name = k.departed;
    key_and_sorts(k, &t);
    t.checks.push_back({{SqlCheck::width, k.key_column, k.key_width}});
    for (int i = 0; i < k.sort_count; ++i)
        t.checks.push_back({{SqlCheck::width, k.sort[i].column, k.sort[i].width}});
    return t;
}

std::string sql_name_order_name(const KindDef &k) { return std::string(k.table) + "_by_name"; }
