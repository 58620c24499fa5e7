/* dirtool STORE init: makes the store's tables where STORE holds none, or upgrades those of an
 * earlier version, and does nothing else (admin.h store_target_init): the step that the role
 * owning a PostgreSQL database's tables takes before the workstations connect as clerks, who may
 * read and write the rows but not make or alter tables. It says what it did, on standard error
 * as the writing commands do:
 *
 *   dirtool: made the store at host=db dbname=lookups user=lookups_owner (version 1)
 *   dirtool: upgraded the store at demo.db from version 2 to version 3
 *   dirtool: the store at demo.db is of the current version (3): nothing to do
 *
 * A store that it cannot bring to the current version is a failure with the store's reason. */
#include <stdio.h>

#include <string>

#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "tools/dirtool/commands.h"
#include "tools/dirtool/usage.h"

int command_init(const CommandLine &line)
{
    if (!line.rest.empty()) {
        const std::string &a = line.rest[0];
        return usage_error((a.size() > 1 && a[0] == '-'
                                ? "unknown option " + usage_quoted(a)
                                : "unexpected argument " + usage_quoted(a)) +
                               ": init takes none",
                           line.command);
    }
    if (line.store.file.empty() && !line.store.server)
        return usage_error("init makes a store that lasts, a file or a database: " +
                               line.store.shown + " keeps nothing after dirtool ends",
                           line.command);
    StoreInitDone done;
    int32_t status = store_target_init(line.store, &done);
    if (status != STORE_OK)
        return command_failed(command_store_reason(status));
    const std::string &shown = line.store.shown;
    if (done.made)
        fprintf(stderr, "dirtool: made the store at %s (version %s)\n", shown.c_str(),
                done.version.c_str());
    else if (done.before != done.version)
        fprintf(stderr, "dirtool: upgraded the store at %s from version %s to version %s\n",
                shown.c_str(), done.before.c_str(), done.version.c_str());
    else
        fprintf(stderr, "dirtool: the store at %s is of the current version (%s): nothing to do\n",
                shown.c_str(), done.version.c_str());
    return DIRTOOL_DONE;
}
