/* Status values of the record and settings store stand-in. Every store and settings operation
 * returns 0 for success and one of these otherwise; the host treats any non-zero value as a
 * refusal (the doctor and location forms report it as a number). store_last_error() gives the
 * text of the most recent failure. */
#ifndef PLATFORM_STORE_STATUS_H
#define PLATFORM_STORE_STATUS_H

enum StoreStatus {
    STORE_OK = 0,
    STORE_NOT_OPEN = 1,     /* no database is open (store_open was not called or failed) */
    STORE_BAD_ARGUMENT = 2, /* null pointer, direction outside 0-3, count below 1, order not 0/1 */
    STORE_NOT_FOUND = 3,    /* no record has this key (read, replace, delete) */
    STORE_EXISTS = 4,       /* adding, or re-keying to, a key that another record holds */
    STORE_BLANK_KEY = 5,    /* the record's key is blank */
    STORE_CORRUPT = 6,      /* the stored record has the wrong size; it is never handed out */
    STORE_DATABASE = 7,     /* SQLite failed; nothing was changed */
    STORE_READ_ONLY = 10,   /* a write to a store that may only be read; nothing was changed */
};

#endif
