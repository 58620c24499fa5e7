/* The fixture of the dirtool tests: dirtool run as a person runs it, on a store of each backend
 * that another process can open, with what it printed and its exit status. */
#ifndef TESTS_DIRTOOL_DIRTOOL_FIXTURE_H
#define TESTS_DIRTOOL_DIRTOOL_FIXTURE_H

#include <dirent.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/common/files.h"
#include "tests/store/backends.h"
#include "tests/store/conditions.h"
#include "tests/store/support.h"

namespace store_test {

using test_common::read_all;

struct ToolRun {
    int status;      /* exit status */
    std::string out; /* standard output */
    std::string err; /* standard error */
};

inline void spit(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

/* dirtool on a store of each backend that another process can open: SQLite files, PostgreSQL
 * schemas (one per store name) and, through PgBouncer, databases of the test cluster (one per
 * store name). */
/* The arguments with the store of the name for "@". */
inline std::vector<std::string> on_store(std::vector<std::string> args, const std::string &store)
{
    for (std::string &a : args)
        if (a == "@")
            a = store;
    return args;
}

class Dirtool : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        std::string skip;
        if (GetParam() == Backend::postgresql && pg_test_server(&skip).empty())
            GTEST_SKIP() << skip;
        if (GetParam() == Backend::pgbouncer && pg_test_cluster(&skip).empty())
            GTEST_SKIP() << skip;
    }
    void TearDown() override { store_close(); }

    /* Runs dirtool with the arguments (each quoted), standard input from `input`. */
    ToolRun dirtool(const std::vector<std::string> &args, const std::string &input = "")
    {
        store_close(); /* the tool gets the database to itself */
        std::string command = "'" DIRTOOL_PATH "'";
        for (const std::string &a : args)
            command += " '" + a + "'";
        spit(dir_.file("stdin"), input);
        command += " <'" + dir_.file("stdin") + "' >'" + dir_.file("stdout") + "' 2>'" +
                   dir_.file("stderr") + "'";
        int raw = system(command.c_str());
        ToolRun r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_all(dir_.file("stdout")),
                  read_all(dir_.file("stderr"))};
        return r;
    }

    /* Whether the stores of this run are on a server (PostgreSQL, straight or through PgBouncer). */
    bool on_server() const { return GetParam() != Backend::sqlite; }

    /* A target as dirtool's messages show it (redacted). */
    static std::string shown(const std::string &target)
    {
        char text[1024];
        store_target_shown(target.c_str(), text, sizeof text);
        return text;
    }

    /* The store of the name, as dirtool and store_open take it. */
    std::string db(const std::string &name)
    {
        if (GetParam() == Backend::pgbouncer) {
            std::unique_ptr<PgDatabase> &database = databases_[name];
            if (!database) {
                database.reset(new PgDatabase);
                std::string skip;
                EXPECT_EQ(database->create(pg_test_cluster(&skip)), "");
            }
            return database->target("pooler");
        }
        if (GetParam() != Backend::postgresql)
            return dir_.file(name + ".db");
        std::unique_ptr<PgSchema> &schema = schemas_[name];
        if (!schema) {
            schema.reset(new PgSchema);
            EXPECT_EQ(schema->create(), "");
        }
        return schema->target();
    }

    /* Runs dirtool with standard error on a terminal (a pseudo-terminal of its own) and the
     * other two on files; what the terminal showed, or "" when the run could not be made. */
    std::string dirtool_on_terminal(const std::vector<std::string> &args, int *status)
    {
        store_close();
        std::vector<char *> argv;
        std::vector<std::string> all = {DIRTOOL_PATH};
        all.insert(all.end(), args.begin(), args.end());
        for (std::string &a : all)
            argv.push_back(&a[0]);
        argv.push_back(nullptr);
        const std::string out = dir_.file("stdout");
        int master = -1;
        pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
        if (child < 0)
            return "";
        if (child == 0) {
            int null_in = ::open("/dev/null", O_RDONLY);
            int file_out = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(null_in, 0);
            dup2(file_out, 1); /* standard error stays on the terminal */
            execv(argv[0], argv.data());
            _exit(127);
        }
        std::string shown;
        char buffer[4096];
        ssize_t got;
        while ((got = read(master, buffer, sizeof buffer)) > 0) /* EIO once the child is gone */
            shown.append(buffer, static_cast<size_t>(got));
        close(master);
        int raw = 0;
        waitpid(child, &raw, 0);
        *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return shown;
    }

    /* The names in the test's directory that start with prefix. */
    std::vector<std::string> files_named(const std::string &prefix) const
    {
        return test_common::names_in(dir_.path(), prefix);
    }

    /* One value of a query on the store of the name (a SQLite file), as text, through a
     * connection of the test's own. */
    std::string query(const std::string &name, const char *sql)
    {
        sqlite3 *file = open_directly(db(name));
        sqlite3_stmt *s = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(file, sql, -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW && sqlite3_column_text(s, 0))
            value = reinterpret_cast<const char *>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        sqlite3_close(file);
        return value;
    }

    void open(const std::string &name)
    {
        ASSERT_EQ(store_open(db(name).c_str()), 0) << store_last_error();
    }

    static std::map<std::string, Bytes> records(StoreKind kind)
    {
        std::map<std::string, Bytes> all;
        store_record_each(
            kind,
            [](const unsigned char *record, size_t size, void *context) -> int32_t {
                auto &m = *static_cast<std::map<std::string, Bytes> *>(context);
                m[std::string(reinterpret_cast<const char *>(record), 8)] =
                    Bytes(record, record + size);
                return 0;
            },
            &all);
        return all;
    }

    TempDir dir_;
    std::map<std::string, std::unique_ptr<PgSchema>> schemas_;
    std::map<std::string, std::unique_ptr<PgDatabase>> databases_;
};

} // namespace store_test

#endif
