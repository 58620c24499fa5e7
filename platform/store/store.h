/* Opening the record and settings store stand-in. Not part of the host interface that the lookups
 * library sees (host/host_library.h): the demo host and the tests call these to say which database
 * file holds the records and settings before any store operation runs.
 *
 * The record store (dirvault) and the settings store (keyshelf) live in one SQLite database. */
#ifndef PLATFORM_STORE_STORE_H
#define PLATFORM_STORE_STORE_H

#include <stdint.h>

#include "host/call.h"

extern "C" {

/* Opens (creating when missing) the database at path; ":memory:" gives a private in-memory
 * database. Closes any database opened before. Returns 0 on success, else non-zero with a message
 * in store_last_error(). Until a database is open every store operation fails with a non-zero
 * status (and the list calls leave an empty page). */
int32_t HOST_CALL store_open(const char *path);
void HOST_CALL store_close(void);
const char *HOST_CALL store_last_error(void);

} /* extern "C" */

#endif
