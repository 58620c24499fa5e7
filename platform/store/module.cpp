/* Loading a backend's module (see module.h). */
#include "platform/store/module.h"

#include <dlfcn.h>
#include <string.h>
#include <sys/stat.h>

#include <map>

namespace {

/* The directory of the shared object that holds this code (libdirvault.so): modules lie beside
 * it, in the build tree as when installed. */
std::string own_directory()
{
    Dl_info info;
    if (!dladdr(reinterpret_cast<void *>(&own_directory), &info) || !info.dli_fname)
        return ".";
    const std::string self = info.dli_fname;
    const size_t slash = self.find_last_of('/');
    return slash == std::string::npos ? "." : self.substr(0, slash);
}

struct Loaded {
    const BackendModule *module = nullptr; /* null: it could not be loaded */
    std::string reason;                    /* why not */
};

Loaded load(const ModuleNeeds &needs)
{
    Loaded out;
    const std::string path = own_directory() + "/" + needs.file;
    const std::string what = std::string("the ") + needs.backend + " backend cannot be loaded: ";
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        out.reason = what + path + " is missing (it is built and installed beside libdirvault.so)";
        return out;
    }
    /* functions bound at their first call, as in a program linked with the module's libraries:
     * binding all of libpq's and its libraries' at once cost a lookup on a server 0.4 ms */
    void *handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        const char *error = dlerror();
        out.reason = what + (error ? error : path);
        if (error && strstr(error, needs.library))
            out.reason +=
                std::string(" (").append(needs.library).append(" is in the Debian package ") +
                needs.package + ": apt-get install " + needs.package + ")";
        return out;
    }
    auto get = reinterpret_cast<BackendModuleFunction>(dlsym(handle, BACKEND_MODULE_SYMBOL));
    const BackendModule *module = get ? get() : nullptr;
    if (!module || module->version != BACKEND_MODULE_VERSION) {
        out.reason =
            what + path + " is not a module of this store (" +
            (module ? "it was built for another version" : "it has no " BACKEND_MODULE_SYMBOL) +
            ")";
        dlclose(handle);
        return out;
    }
    out.module = module; /* loaded for the process's lifetime: its libraries keep their state */
    return out;
}

} // namespace

const BackendModule *store_module_load(const ModuleNeeds &needs, std::string *reason)
{
    static std::map<std::string, Loaded> loaded; /* by file; the store runs on one thread */
    auto found = loaded.find(needs.file);
    if (found == loaded.end())
        found = loaded.emplace(needs.file, load(needs)).first;
    if (!found->second.module)
        *reason = found->second.reason;
    return found->second.module;
}
