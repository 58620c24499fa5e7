/* Making a new store (admin.h store_create) and asking for a bulk run's cache.
 *
 * A backend whose stores are files (StoreBackendEntry::file) gets its new store built beside the
 * name: in a file of a unique name that no other process knows of, so the fill may take the
 * backend's shortcuts (StoreBulkOps), which an existing store's records could not survive. The
 * states of such a build:
 *   idle      nothing made
 *   building  the temporary file is made and open as the store (begin done); the fill runs
 *   placed    the store is closed, synced and has its name; the temporary name is gone
 * Leaving building any other way (a failed step) closes the store and removes the temporary file
 * and what SQLite keeps beside it; no file that this call did not make is ever removed.
 *
 * Any other backend's store (a database on a server, or a target that names no file) is filled
 * in place, in one transaction, while it holds no record. */
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/store/admin.h"
#include "platform/store/layer.h"

namespace {

/* fsync of a file or directory; false with the reason. */
bool sync_path(const std::string &path, int flags, std::string *error)
{
    int fd = open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || fsync(fd) != 0) {
        *error = "cannot sync " + path + ": " + strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    close(fd);
    return true;
}

std::string directory_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

/* A store being built beside its name (see the file's comment); the destructor discards it
 * unless it was placed. */
class Building {
public:
    Building(const StoreBackendEntry &entry, const std::string &file)
        : file_(file), shown_(store_shown_as(entry, file.c_str())),
          what_("cannot create the store " + shown_)
    {
    }
    ~Building() { discard(); }
    Building(const Building &) = delete;
    Building &operator=(const Building &) = delete;

    /* Makes the temporary file beside the name and opens it as the store, ready for the fill. */
    int32_t begin(const StoreBackendEntry &entry)
    {
        std::string pattern = file_ + ".new-XXXXXX";
        int fd = mkstemp(&pattern[0]);
        if (fd < 0)
            return store_fail_text(STORE_DATABASE, what_.c_str(),
                                   std::string("cannot make a file beside it: ") + strerror(errno));
        /* the permissions a database file gets when SQLite creates it, not mkstemp's owner-only */
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0644 & ~mask);
        close(fd); /* an empty file is a new store */
        temporary_ = pattern;
        int32_t status = store_open_with(entry, temporary_.c_str());
        const StoreBulkOps *bulk = status == STORE_OK ? store_layer_backend()->bulk : nullptr;
        if (bulk && bulk->begin)
            status =
                store_call(what_.c_str(), [&](BackendCall &call) { return bulk->begin(call); });
        return status;
    }

    /* Builds what the fill left out, closes the store, syncs it and gives it its name. */
    int32_t place(const StoreFill &fill)
    {
        const StoreBulkOps *bulk = store_layer_backend()->bulk;
        if (fill.indexing)
            fill.indexing(fill.context);
        int32_t status = STORE_OK;
        if (bulk && bulk->end)
            status = store_call(what_.c_str(), [&](BackendCall &call) { return bulk->end(call); });
        if (status != STORE_OK)
            return status;
        store_layer_detach(); /* the last connection: the backend's log goes into the file */
        std::string error;
        if (!sync_path(temporary_, O_RDONLY, &error))
            return store_fail_text(STORE_DATABASE, what_.c_str(), error);
        status = take_name();
        if (status != STORE_OK)
            return status;
        discard(); /* the temporary name; the store, placed, keeps its own */
        store_set_error("");
        if (!sync_path(directory_of(file_), O_RDONLY | O_DIRECTORY, &error))
            store_set_error("the store " + shown_ + " is complete, but " + error);
        return STORE_OK;
    }

private:
    /* link(2) gives the file the store's name only where none is; on a file system without hard
     * links, renameat2 with RENAME_NOREPLACE does the same. */
    int32_t take_name()
    {
        if (link(temporary_.c_str(), file_.c_str()) == 0)
            return STORE_OK;
        int link_error = errno;
        if (link_error != EEXIST &&
            renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, file_.c_str(), RENAME_NOREPLACE) == 0)
            return STORE_OK; /* the temporary name is gone with the rename */
        if (link_error == EEXIST || errno == EEXIST)
            return store_fail_text(STORE_EXISTS, what_.c_str(),
                                   "a store has appeared there meanwhile");
        return store_fail_text(STORE_DATABASE, what_.c_str(),
                               std::string("cannot give it its name: ") + strerror(link_error));
    }

    void discard()
    {
        if (temporary_.empty())
            return;
        /* the error text of the failure stays: closing writes its own */
        const std::string error = store_layer_error();
        store_layer_detach();
        store_set_error(error);
        for (const char *suffix : {"", "-journal", "-wal", "-shm"})
            unlink((temporary_ + suffix).c_str());
        temporary_.clear();
    }

    std::string file_;      /* the store's name */
    std::string shown_;     /* the name as it may be shown (backend.h store_shown_as) */
    std::string what_;      /* "cannot create the store <name>", for its failures */
    std::string temporary_; /* the file being built, while building */
};

/* Whether the open store holds a record of any kind: the first row of each order. */
int32_t holds_records(bool *any)
{
    *any = false;
    const StoreRecordOps *ops = store_layer_backend()->records;
    for (StoreKind kind : {STORE_AREAS, STORE_DOCTORS, STORE_LOCATIONS}) {
        size_t rows = 0;
        int32_t status = store_call("looking into the store", [&](BackendCall &call) {
            return ops->seek(
                call, kind, false, true, nullptr, 1,
                [](const BackendRow &, void *) -> int32_t { return 0; }, nullptr, &rows);
        });
        if (status != STORE_OK)
            return status;
        if (rows > 0) {
            *any = true;
            return STORE_OK;
        }
    }
    return STORE_OK;
}

int32_t fill_in_place(const StoreBackendEntry &entry, const char *target, const StoreFill &fill)
{
    int32_t status = store_open_with(entry, target);
    bool any = false;
    if (status == STORE_OK && !store_layer_backend()->records)
        status =
            store_fail(STORE_NOT_OPEN, ("cannot create the store " + store_shown_as(entry, target)).c_str());
    if (status == STORE_OK)
        status = holds_records(&any);
    if (status == STORE_OK && any)
        status = store_fail_text(STORE_EXISTS,
                                 ("cannot create the store " + store_shown_as(entry, target)).c_str(),
                                 "it holds records already");
    if (status == STORE_OK) {
        StoreTransaction transaction;
        status = transaction.begin();
        if (status == STORE_OK)
            status = fill.fill(fill.context);
        if (status == STORE_OK)
            status = transaction.commit();
    }
    /* the close keeps the failure's text */
    const std::string error = status == STORE_OK ? std::string() : std::string(store_layer_error());
    store_layer_detach();
    store_set_error(error);
    return status;
}

int32_t build_beside(const StoreBackendEntry &entry, const std::string &file, const StoreFill &fill)
{
    struct stat info;
    if (stat(file.c_str(), &info) == 0 || errno != ENOENT)
        return store_fail_text(STORE_EXISTS,
                               ("cannot create the store " + store_shown_as(entry, file.c_str())).c_str(),
                               "a store is there already");
    Building building(entry, file);
    int32_t status = building.begin(entry);
    if (status == STORE_OK)
        status = fill.fill(fill.context);
    if (status == STORE_OK)
        status = building.place(fill);
    return status;
}

} // namespace

int32_t store_create(const char *target, const StoreFill *fill)
{
    store_layer_detach();
    if (!target || !fill || !fill->fill)
        return store_fail(STORE_BAD_ARGUMENT, "creating a store");
    return store_guarded([&] {
        const std::string text = store_target_text(target);
        const StoreBackendEntry &entry = store_backend_for(text.c_str());
        const std::string file = entry.file ? entry.file(text.c_str()) : std::string();
        return file.empty() ? fill_in_place(entry, text.c_str(), *fill)
                            : build_beside(entry, file, *fill);
    });
}

void store_use_large_cache(void)
{
    const StoreBackend *backend = store_layer_backend();
    if (backend && backend->bulk && backend->bulk->large_cache)
        backend->bulk->large_cache();
}
