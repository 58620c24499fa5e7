/* Every list query is served by an index in the order's own sense: no sort into a temporary
 * b-tree, and a positioned page starts with an index seek (SEARCH), so its cost does not grow with
 * the directory's size. Checked on a populated store so that the planner sees real tables, for
 * the very texts the store's seek runs (store_list_sql), planned on a connection of the test's
 * own to the store's file. */
#include "conditions.h"
#include "support.h"

namespace store_test {
namespace {

std::string plan_of(sqlite3 *db, const char *sql)
{
    std::string plan;
    sqlite3_stmt *s = nullptr;
    std::string text = std::string("EXPLAIN QUERY PLAN ") + sql;
    if (sqlite3_prepare_v2(db, text.c_str(), -1, &s, nullptr) != SQLITE_OK)
        return "cannot prepare: " + std::string(sqlite3_errmsg(db));
    while (sqlite3_step(s) == SQLITE_ROW)
        plan += std::string(reinterpret_cast<const char *>(sqlite3_column_text(s, 3))) + "\n";
    sqlite3_finalize(s);
    return plan;
}

TEST_F(StoreFixture, ListQueriesSeekAnIndexAndNeverSort)
{
    store_close();
    open_store(Backing::file);
    for (int i = 0; i < 200; ++i) {
        std::string code = "C" + std::to_string(1000 + i);
        add(STORE_DOCTORS, doctor(code, i % 3 ? "Smith" : "Jones", "Ann"));
        add(STORE_LOCATIONS, location(code, i % 2 ? "North" : "South"));
        add(STORE_AREAS, area("Area " + std::to_string(i)));
    }
    sqlite3 *db = open_directly(path_);
    for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS})
        for (int32_t order : {0, 1})
            for (int32_t direction : {0, 1, 2, 3}) {
                const char *sql = store_list_sql(kind, order, direction);
                ASSERT_NE(sql, nullptr);
                std::string plan = plan_of(db, sql);
                SCOPED_TRACE(std::string(sql) + "\n" + plan);
                EXPECT_EQ(std::string(sql).find("OFFSET"), std::string::npos);
                EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos);
                if (direction >= 2) {
                    EXPECT_EQ(plan.rfind("SEARCH", 0), 0u) << "a positioned page seeks";
                }
                if (order == 1 && kind != STORE_AREAS) {
                    EXPECT_NE(plan.find("_by_name"), std::string::npos) << "the name index";
                }
            }
    sqlite3_close(db);
    EXPECT_EQ(store_list_sql(STORE_DOCTORS, 2, 0), nullptr);
    EXPECT_EQ(store_list_sql(STORE_DOCTORS, 0, 4), nullptr);
}

} // namespace
} // namespace store_test
