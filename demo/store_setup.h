/* The demo host's record and settings store: an SQLite file that the demo creates on its first
 * run and fills with a generated directory (the generator of tools/generate),
 * then keeps open for the store operations that the exports call; or a PostgreSQL database
 * (--store with a connection string), filled on the first run that finds it holding no record
 * (by a role that may write it: one that may only read opens it as it is).
 *
 * A store that exists is opened as it is, whatever it holds. A new store appears under its
 * name only complete, all at once, and only where no store is yet: several demo_host processes
 * started together on a missing store each build one, the first to finish gives it the name, and
 * every one of them opens that one. When building fails, nothing of it is left, so that the next
 * run tries again; no file that this call did not make is ever removed. */
#ifndef DEMO_STORE_SETUP_H
#define DEMO_STORE_SETUP_H

#include <stdint.h>

#include <string>

#include "platform/store/admin.h"

enum { STORE_SEED = 1 }; /* the same directory on every machine */

/* Classifies the store's target path once into *target (its shown name for every message), makes
 * sure the store there exists (creating its directory, and generating `generate` areas, doctors
 * and locations when the file is missing) and opens it. Returns 0, or 1 with error set.
 * `created` tells whether this call's store is the one that took the name. */
int store_prepare(const std::string &path, int32_t generate, StoreTarget *target, bool *created,
                  std::string *error);

#endif
