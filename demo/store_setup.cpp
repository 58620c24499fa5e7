/* Creating, generating and opening the demo's store (see store_setup.h). */
#include "demo/store_setup.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/store/admin.h"
#include "platform/store/dirtool/generate.h"
#include "platform/store/store.h"

namespace {

const StoreKind generated_kinds[] = {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS};
const char *const kind_names[] = {"areas", "doctors", "locations"}; /* by StoreKind */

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

void remove_store_files(const std::string &path) {
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        unlink((path + suffix).c_str());
}

/* Creates the file and fills it. Returns 0, or 1 with error set and the store closed. */
int generate_store(const std::string &path, int32_t generate, std::string *error) {
    if (store_open(path.c_str()) != 0) {
        *error = "cannot create the store " + path + ": " + store_last_error();
        return 1;
    }
    for (StoreKind kind : generated_kinds) {
        std::string why;
        if (generate > 0 && generate_directory(kind, generate, STORE_SEED, &why) != 0) {
            *error = "cannot generate the " + std::string(kind_names[kind]) + " of " + path +
                     ": " + why;
            store_close();
            return 1;
        }
    }
    return 0;
}

} // namespace

int store_prepare(const std::string &path, int32_t generate, bool *created, std::string *error) {
    *created = false;
    if (file_exists(path)) {
        if (store_open(path.c_str()) != 0) {
            *error = "cannot open the store " + path + ": " + store_last_error();
            return 1;
        }
        return 0;
    }
    if (make_parent_directories(path, error) != 0)
        return 1;
    if (generate_store(path, generate, error) != 0) {
        remove_store_files(path);
        return 1;
    }
    *created = true;
    return 0;
}
