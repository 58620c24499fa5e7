/* The demo host's record and settings store: an SQLite file that the demo creates on its first
 * run and fills with a generated directory (dirtool's generator, linked in), then keeps open for
 * the store operations that the exports call.
 *
 * A store file that exists is opened as it is, whatever it holds. When generating fails, the
 * half-made file is removed, so that the next run tries again; a file that was there before is
 * never removed. */
#ifndef DEMO_STORE_SETUP_H
#define DEMO_STORE_SETUP_H

#include <stdint.h>

#include <string>

enum { STORE_SEED = 1 }; /* the same directory on every machine */

/* Makes sure the store at path exists (creating its directory, and generating `generate` areas,
 * doctors and locations when the file is missing) and opens it. Returns 0, or 1 with error set.
 * `created` tells whether this call made the file. */
int store_prepare(const std::string &path, int32_t generate, bool *created, std::string *error);

#endif
