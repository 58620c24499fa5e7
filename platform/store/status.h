/* Status values of the record and settings store stand-in, the same for every backend (SQLite,
 * PostgreSQL, and the in-memory store of the Windows DLLs). Every store and settings operation
 * returns 0 for success and one of these otherwise; the host treats any non-zero value as a
 * refusal (the doctor and location forms report it as a number). store_last_error() (on Windows
 * vault_last_error() / shelf_last_error()) gives the text of the most recent failure. */
#ifndef PLATFORM_STORE_STATUS_H
#define PLATFORM_STORE_STATUS_H

enum StoreStatus {
    STORE_OK = 0,
    STORE_NOT_OPEN = 1,     /* no store is open (its open was not called or failed) */
    STORE_BAD_ARGUMENT = 2, /* null pointer, direction outside 0-3, count below 1, order not 0/1;
                               at open, a target that names no store (store.h store_open) */
    STORE_NOT_FOUND = 3,    /* no record or setting has this key (read, replace, delete) */
    STORE_EXISTS = 4,       /* adding, or re-keying to, a key that another record holds */
    STORE_BLANK_KEY = 5,    /* the record's key is blank */
    STORE_CORRUPT = 6,      /* the stored record has the wrong size; it is never handed out */
    STORE_DATABASE = 7,     /* the database failed, or the memory store's file could not be
                               written; nothing changed */
    STORE_NO_MEMORY = 8,    /* out of memory; nothing was changed */
    STORE_BAD_FILE = 9,     /* the memory store's file cannot be read or is malformed (its open) */
    STORE_READ_ONLY = 10,   /* a write to a store that may only be read; nothing was changed */
    STORE_UNAVAILABLE = 11, /* the database server cannot be reached, the connection broke, or
                               the server did not answer within the store's bound (another
                               session holds a lock the call needs, the server is frozen); the
                               next call connects again where the connection was dropped. A
                               write is not stored, except that one whose COMMIT was under way
                               when the connection broke is of unknown outcome, as its text and
                               admin.h store_take_write_note say */
};

#endif
