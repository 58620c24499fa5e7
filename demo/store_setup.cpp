/* Creating, generating and opening the demo's store (see store_setup.h).
 *
 * A new store is built where no other process can see it, as dirtool builds one (new_store.h):
 * in a file of a unique name beside the store, generated, closed, and given the store's name only
 * where no store is by then: a store that another demo_host made meanwhile, and may have written
 * to, is never replaced. Either way the temporary name goes, and the store of that name is
 * opened. Only files that this call made are ever removed.
 *
 * A store on a PostgreSQL server (a connection string) is opened as it is and filled while it
 * is empty (prepare_on_server). */
#include "demo/store_setup.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host_library.h"
#include "platform/store/admin.h"
#include "platform/store/dirtool/generate.h"
#include "platform/store/dirtool/new_store.h"
#include "platform/store/store.h"

namespace {

const StoreKind generated_kinds[] = {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS};
const char *const kind_names[] = {"areas", "doctors", "locations"}; /* by StoreKind */
constexpr size_t DOCTOR_PAGE_BYTES = 130;                           /* one entry, the largest */

bool file_exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

/* mkdir -p of the directory that holds path. Returns 0, or 1 with error set. */
int make_parent_directories(const std::string &path, std::string *error) {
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

/* Fills the open store. Returns 0, or 1 with error set. */
int generate_into_open_store(const std::string &path, int32_t generate, std::string *error) {
    for (StoreKind kind : generated_kinds) {
        std::string why;
        if (generate > 0 && generate_directory(kind, generate, STORE_SEED, &why) != 0) {
            *error = "cannot generate the " + std::string(kind_names[kind]) + " of " + path + ": " + why;
            return 1;
        }
    }
    return 0;
}

int open_existing(const std::string &path, std::string *error) {
    if (store_open(path.c_str()) != 0) {
        *error = store_last_error(); /* it names the store and says why */
        return 1;
    }
    return 0;
}

/* True when the open store lists no area, doctor or location. */
bool store_is_empty() {
    unsigned char page[DOCTOR_PAGE_BYTES];
    area_list(0, nullptr, page, 1);
    bool empty = page[4] == ' ';
    doctor_list(1, 0, 0, nullptr, 0, page, 1);
    empty = empty && page[0] == ' ';
    location_list(1, 0, 0, nullptr, 0, page, 1);
    return empty && page[0] == ' ';
}

/* A store on a server: opened (which makes its tables when they are missing) and, while it holds
 * nothing, filled. Several demo_host processes may start together on an empty database: each
 * generates in one transaction per directory, the first to commit wins and the others, refused,
 * find the directory filled and go on with it. */
int prepare_on_server(const std::string &path, int32_t generate, bool *created, std::string *error) {
    const std::string shown = store_shown(path);
    if (store_open(path.c_str()) != 0) {
        *error = store_last_error(); /* it names the store, redacted, and says why */
        return 1;
    }
    if (!store_is_empty())
        return 0;
    std::string why;
    if (generate_into_open_store(shown, generate, &why) == 0) {
        *created = true;
        return 0;
    }
    if (!store_is_empty()) /* another demo_host filled it meanwhile */
        return 0;
    *error = why;
    store_close();
    return 1;
}

} // namespace

std::string store_shown(const std::string &target) {
    char shown[512];
    store_target_shown(target.c_str(), shown, sizeof shown);
    return shown;
}

int store_prepare(const std::string &path, int32_t generate, bool *created, std::string *error) {
    *created = false;
    if (store_target_is_server(path.c_str()))
        return prepare_on_server(path, generate, created, error);
    if (file_exists(path))
        return open_existing(path, error);
    if (make_parent_directories(path, error) != 0)
        return 1;
    NewStore store;
    std::string why;
    if (!store.begin(path, &why)) {
        *error = "cannot create the store " + path + ": " + why;
        return 1;
    }
    if (generate_into_open_store(path, generate, error) != 0)
        return 1; /* the store being built goes with `store` */
    *created = store.finish(&why);
    if (!*created && !store.taken()) {
        *error = "cannot create the store " + path + ": " + why;
        return 1;
    }
    return open_existing(path, error);
}
