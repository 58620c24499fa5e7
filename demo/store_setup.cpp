/* Creating, generating and opening the demo's store (see store_setup.h), through the store's
 * own calls only (admin.h): the target is classified once, store_target_open_or_create builds a
 * new store beside its name, or fills a database on a server in place, and never replaces a
 * store that another demo_host made meanwhile; the new store is left open, or else the store of
 * that name is opened (a database on a server on the connection that found it filled). Only
 * files that this call made are ever removed. */
#include "demo/store_setup.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/store/admin.h"
#include "platform/store/status.h"
#include "platform/store/store.h"
#include "tools/generate/generate.h"

namespace {

const StoreKind generated_kinds[] = {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS};
const char *const kind_names[] = {"areas", "doctors", "locations"}; /* by StoreKind */

/* mkdir -p of the directory that holds path. Returns 0, or 1 with error set. */
int make_parent_directories(const std::string &path, std::string *error)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
        return 0;
    std::string directory = path.substr(0, slash);
    for (size_t at = 1; at <= directory.size(); ++at) {
        if (at != directory.size() && directory[at] != '/')
            continue;
        std::string part = directory.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            *error = "cannot create the directory " + part + ": " + strerror(errno);
            return 1;
        }
    }
    return 0;
}

/* What the fill of a new store generates, and why it failed. */
struct Generation {
    std::string shown; /* the store as it may be shown */
    int32_t count;     /* of each kind */
    std::string error; /* why it failed */
};

/* Fills the new store with count areas, doctors and locations. */
int32_t generate_all(void *context)
{
    Generation &g = *static_cast<Generation *>(context);
    for (StoreKind kind : generated_kinds) {
        std::string why;
        int32_t status = g.count > 0 ? generate_directory(kind, g.count, STORE_SEED, &why) : 0;
        if (status != 0) {
            g.error = "cannot generate the " + std::string(kind_names[kind]) + " of " + g.shown +
                      ": " + why;
            return status;
        }
    }
    return 0;
}

} // namespace

int store_prepare(const std::string &path, int32_t generate, StoreTarget *target, bool *created,
                  std::string *error)
{
    *created = false;
    if (store_target_classify(path.c_str(), target) != STORE_OK) {
        *error = store_last_error();
        return 1;
    }
    /* the store's file, without the blanks around the path: so is its directory */
    if (make_parent_directories(target->file, error) != 0)
        return 1;
    Generation g{target->shown, generate, std::string()};
    StoreFill fill = {generate_all, nullptr, &g};
    /* the new store, or the one that is there or came meanwhile, stays open: a database on a
     * server on the one connection that looked into it; an empty database that this role may
     * only read (docs/store.md) cannot be filled and is opened as it is, as a store file that
     * may only be read is */
    if (store_target_open_or_create(*target, &fill, created) != STORE_OK) {
        /* the store's reason names the store (redacted) and says why */
        *error = !g.error.empty() ? g.error : store_last_error();
        return 1;
    }
    return 0;
}
