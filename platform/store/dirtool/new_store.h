/* A store that dirtool makes from nothing (generate into a path where no store is yet). It is
 * built in a file of a unique name beside the path, which no other process knows of, so the
 * bulk load may take shortcuts that an existing store's records could not survive: nothing is
 * synced until the file is complete (a crash leaves only a temporary file, never a store), the
 * rollback journal stays in memory, and what keeps the name orders (sqlite_schema_bulk_begin) is dropped
 * for the load and built once at its end, in sorted passes instead of inserts at random places. Then the store gets the
 * store's usual settings back (WAL, synchronous=FULL), the file and its directory are synced,
 * and link(2) gives it its name (renameat2 with RENAME_NOREPLACE where the file system has no hard
 * links), which fails when a store has appeared there meanwhile: a store that someone else made
 * is never replaced.
 *
 * States: idle; building (begin succeeded: the store open is the temporary file); placed (finish
 * succeeded: the store is closed and has its name). Leaving building any other way (a failed
 * finish, or the object going out of scope) closes the store and removes the temporary file. */
#ifndef PLATFORM_STORE_DIRTOOL_NEW_STORE_H
#define PLATFORM_STORE_DIRTOOL_NEW_STORE_H

#include <string>

class NewStore {
public:
    NewStore() = default;
    ~NewStore();
    NewStore(const NewStore &) = delete;
    NewStore &operator=(const NewStore &) = delete;

    /* Creates the temporary file beside path and opens it as the store, ready for the load.
     * False with the reason when it cannot. */
    bool begin(const std::string &path, std::string *error);
    /* Builds the indexes, restores the settings, closes the store and gives it its name. False
     * with the reason when any step fails; nothing is then left behind. True when the store has
     * its name; *error then holds a warning when its directory could not be synced after the
     * link (else it is left alone). `indexing` (when not null) is called before the indexes are
     * built, which takes a while for a large store. */
    bool finish(std::string *error, void (*indexing)(void) = nullptr);
    /* After a failed finish: true when it failed because a store had the name by then (the
     * store that someone else placed meanwhile, which is there to be opened). */
    bool taken() const { return taken_; }

private:
    void discard();
    bool take_name(std::string *error);

    std::string path_;      /* the store's name */
    std::string temporary_; /* the file being built, while building */
    bool taken_ = false;    /* the last finish found the name taken */
};

#endif
