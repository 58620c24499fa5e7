/* dirtool STORE check [--full]: whether the store is sound, and what is wrong where it is not.
 * It only looks (admin.h store_target_open_to_look) and changes nothing. One line a finding on
 * standard output, the last saying "sound" or how many problems there are:
 *
 *   integrity  ok (quick_check)
 *   schema     version 3
 *   areas      300 rows, each listed where its record stands
 *   doctors    "D9": not listed: its record has 12 bytes, where a doctor record has 373
 *   doctors    301 rows, 1 of them at fault
 *   locations  300 rows, each listed where its record stands
 *   set aside  none
 *   not sound: 1 problem
 *
 * What counts as a problem: each finding of the backend's own check (SQLite's quick_check, or
 * integrity_check with --full), tables of an earlier version than the store's current one, each
 * row that the lists pass over or list where its record does not stand (store_row_faults), and
 * each kind with rows that an upgrade set aside. Exit status 0 when there is none, 1 otherwise
 * (and when the store cannot be opened or read). */
#include <stdio.h>

#include <string>
#include <vector>

#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "tools/dirtool/commands.h"
#include "tools/dirtool/formats.h"
#include "tools/dirtool/progress.h"
#include "tools/dirtool/usage.h"

namespace {

const StoreKind KINDS[] = {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS};
const char *const KIND_NAMES[] = {"areas", "doctors", "locations"};

/* One line of the report: what it is about, in the first column, and what was found. */
void report(const std::string &about, const std::string &found)
{
    printf("%-10s %s\n", about.c_str(), found.c_str());
}

struct FaultReport {
    const char *kind; /* "doctors" */
    long long faults; /* found so far */
};

int32_t report_fault(const StoreRowFault &fault, void *context)
{
    FaultReport &r = *static_cast<FaultReport *>(context);
    ++r.faults;
    std::string key = fault.key;
    while (!key.empty() && key.back() == ' ')
        key.pop_back();
    report(r.kind, format_quoted(key) + ": " + (fault.listed ? "" : "not listed: ") + fault.why);
    return 0;
}

/* A check that failed: on a store that cannot be reached (or without memory) the report ends
 * there (false, with the reason); a store whose database fails the check (a damaged file) has
 * that as one more problem, and the other checks go on. */
bool failed_check(int32_t status, const std::string &about, long long *problems, std::string *error)
{
    if (status == STORE_UNAVAILABLE || status == STORE_NO_MEMORY || status == STORE_NOT_OPEN) {
        *error = command_store_reason(status);
        return false;
    }
    report(about, "cannot be read: " + command_store_reason(status));
    ++*problems;
    return true;
}

/* Runs the checks on the open store; *problems counts what is wrong. false (with the store's
 * reason) when the checks could not go on. */
bool run_checks(bool full, long long *problems, std::string *error)
{
    std::vector<std::string> found;
    std::string how;
    int32_t status = store_integrity_check(full, &found, &how);
    if (status != STORE_OK && !failed_check(status, "integrity", problems, error))
        return false;
    if (status != STORE_OK) {
        /* told */
    } else if (how.empty()) {
        std::string backend;
        store_engine_fact("backend", &backend);
        report("integrity", "not checked: the " + backend +
                                " server keeps its own files sound (no check for a client to run)");
    } else if (found.empty()) {
        report("integrity", "ok (" + how + ")");
    }
    for (const std::string &line : found)
        report("integrity", line);
    *problems += static_cast<long long>(found.size());

    std::string version, current;
    if (store_engine_fact("schema version", &version) == STORE_OK &&
        store_engine_fact("schema version current", &current) == STORE_OK) {
        const bool behind = version != current;
        report("schema", "version " + version +
                             (behind ? ", older than the current " + current +
                                           ": the next open that may write upgrades it"
                                     : ""));
        *problems += behind ? 1 : 0;
    }

    for (int i = 0; i < 3; ++i) {
        FaultReport r = {KIND_NAMES[i], 0};
        long long rows = 0;
        status = store_row_faults(KINDS[i], report_fault, &r, &rows);
        if (status != STORE_OK) {
            if (!failed_check(status, KIND_NAMES[i], problems, error))
                return false;
            continue;
        }
        const std::string counted =
            progress_grouped(static_cast<long>(rows)) + (rows == 1 ? " row" : " rows");
        if (rows == 0)
            report(KIND_NAMES[i], "no rows");
        else if (r.faults == 0)
            report(KIND_NAMES[i], counted + (rows == 1 ? ", listed" : ", each listed") +
                                      " where its record stands");
        else
            report(KIND_NAMES[i], counted + ", " + progress_grouped(static_cast<long>(r.faults)) +
                                      " of them at fault");
        *problems += r.faults;
    }

    bool any_aside = false;
    for (int i = 0; i < 3; ++i) {
        long long aside = 0;
        std::string where;
        status = store_set_aside(KINDS[i], &aside, &where);
        if (status != STORE_OK) {
            if (!failed_check(status, "set aside", problems, error))
                return false;
            any_aside = true;
            continue;
        }
        if (aside == 0)
            continue;
        any_aside = true;
        ++*problems;
        report("set aside", progress_grouped(static_cast<long>(aside)) + " " +
                                (aside == 1 ? "row" : "rows") + " of " + KIND_NAMES[i] +
                                " that the store's upgrade could not keep as records, in " + where);
    }
    if (!any_aside)
        report("set aside", "none");
    return true;
}

} // namespace

int command_check(const CommandLine &line)
{
    bool full = false;
    for (const std::string &a : line.rest) {
        if (a == "--full")
            full = true;
        else if (a.size() > 1 && a[0] == '-')
            return usage_error("unknown option " + usage_quoted(a) + " for check: it takes --full",
                               line.command);
        else
            return usage_error("unexpected argument " + usage_quoted(a) +
                                   ": check takes no argument but --full",
                               line.command);
    }
    return command_looking_at(line, [&] {
        long long problems = 0;
        std::string error;
        if (!run_checks(full, &problems, &error)) {
            fflush(stdout);
            return command_failed(error + "; the check could not be finished");
        }
        if (problems == 0)
            printf("sound\n");
        else
            printf("not sound: %lld %s\n", problems, problems == 1 ? "problem" : "problems");
        if (fflush(stdout) != 0 || ferror(stdout))
            return command_failed("writing standard output: the report is incomplete");
        if (problems == 0)
            return static_cast<int>(DIRTOOL_DONE);
        return command_failed(line.store.shown + " is not sound: " + std::to_string(problems) +
                              (problems == 1 ? " problem" : " problems") +
                              ", listed on standard output");
    });
}
