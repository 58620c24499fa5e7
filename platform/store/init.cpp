/* Making or upgrading a store and nothing else (admin.h store_target_init), for the role that
 * owns a store's tables (dirtool STORE init): the store is looked at first (what version it has,
 * or that there is none), then opened as store_open opens it, which makes a missing store (a
 * missing or empty SQLite file, a database without the store's tables) and upgrades an earlier
 * one; what it holds is neither read nor written. An open that could not bring the store to the
 * current version (an earlier SQLite store that it may only read, a role that may not make or
 * upgrade a server's tables) is a failure with the store's reason, never told as done. */
#include <string>

#include "platform/store/admin.h"
#include "platform/store/layer.h"

namespace {

/* Closes the store and keeps the text of the failure that status is (the close would say "no
 * store is open"). Returns status. */
int32_t closed_after(int32_t status)
{
    const std::string error = status == STORE_OK ? std::string() : std::string(store_layer_error());
    store_layer_detach();
    store_set_error(error);
    return status;
}

/* The open store's tables' version and the version it makes, as the engine tells them. */
int32_t versions(std::string *version, std::string *current)
{
    int32_t status = store_engine_fact("schema version", version);
    if (status == STORE_OK)
        status = store_engine_fact("schema version current", current);
    return status;
}

} // namespace

int32_t store_target_init(const StoreTarget &target, StoreInitDone *done)
{
    store_layer_detach();
    if (!target.entry || !done)
        return store_fail(STORE_BAD_ARGUMENT, "store_target_init: a target not classified");
    return store_guarded([&] {
        *done = StoreInitDone();
        std::string before, current;
        int32_t status = store_target_open_to_look(target);
        if (status == STORE_OK)
            status = versions(&before, &current);
        else if (status == STORE_NOT_FOUND)
            done->made = true; /* nothing there: the open below makes it */
        if (closed_after(status == STORE_NOT_FOUND ? STORE_OK : status) != STORE_OK)
            return status;
        done->before = before;

        if ((status = store_target_open(target, true)) != STORE_OK)
            return status;
        std::string after;
        status = versions(&after, &current);
        if (status == STORE_OK && after != current) {
            /* an open that may not write reads an earlier store as it is: its reason */
            status = store_check_writable("upgrading the store");
            if (status == STORE_OK)
                status = store_fail_text(STORE_DATABASE, "upgrading the store",
                                         "its tables are of version " + after +
                                             " after the open, not of the current " + current);
        }
        done->version = after;
        return closed_after(status);
    });
}
