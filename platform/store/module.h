/* Backends built as modules of their own: shared objects beside libdirvault.so that the registry
 * loads (dlopen) only when a target needs one, so that a process pays only for the backend it
 * opens. The PostgreSQL backend is one (libdirvault_postgres.so, postgres/): a process on a
 * SQLite file never loads libpq, nor the TLS, Kerberos and LDAP libraries that come with it.
 *
 * A module exports one function, BACKEND_MODULE_SYMBOL, that returns its BackendModule; its
 * registry entry (in libdirvault itself: it must claim targets without the module) loads it
 * with store_module_load at its first use, and the module stays loaded for the process's
 * lifetime. Internal to the store. */
#ifndef PLATFORM_STORE_MODULE_H
#define PLATFORM_STORE_MODULE_H

#include <stdint.h>

#include <string>

#include "host/call.h"
#include "platform/store/backend.h"

/* The layout of BackendModule and of the operations it hands out (backend.h: 2 since the
 * settings' remove, 3 since the administrator's operations and BackendOpened's look_only); a
 * module built for another refuses to load. */
constexpr uint32_t BACKEND_MODULE_VERSION = 3;

/* What a module gives its registry entry: the entry's operations that need the module. */
struct BackendModule {
    uint32_t version; /* BACKEND_MODULE_VERSION of the store it was built with */
    std::string (*shown)(const char *target);
    int32_t (*open)(BackendCall &call, const char *target, BackendOpened *opened);
};

#define BACKEND_MODULE_SYMBOL "dirvault_backend_module"
extern "C" typedef const BackendModule *(*BackendModuleFunction)(void);
/* The function itself, as each module defines it: its one export. */
extern "C" PLATFORM_API const BackendModule *dirvault_backend_module(void);

/* What a module needs and where it comes from, for the message when it cannot be loaded. */
struct ModuleNeeds {
    const char *file;    /* "libdirvault_postgres.so", in the directory of libdirvault.so */
    const char *library; /* the system library it needs, its name's start ("libpq.so") */
    const char *package; /* the Debian package that has it ("libpq5") */
    const char *backend; /* "PostgreSQL", for the message */
};

/* The module's operations, loaded at the first call; null with the reason (naming the module's
 * path, and the package to install when the system library is missing) when it cannot be
 * loaded. A failure is remembered: the module is not looked for again. */
const BackendModule *store_module_load(const ModuleNeeds &needs, std::string *reason);

#endif
