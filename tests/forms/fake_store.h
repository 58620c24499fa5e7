/* A record and settings store that does what a test tells it, in place of dirvault and keyshelf:
 * reads find nothing, and each write answers with the next status of a queue (0 once the queue is
 * empty). Every read and write is noted, with the key bytes that the read was given and the bytes
 * that the write was given. Keys and values are taken exactly as given: nothing is padded or
 * trimmed, so a test sees what the library passed. Used by the form refusal tests and the lookup
 * tests that need to see the exact keys. */
#ifndef TESTS_FORMS_FAKE_STORE_H
#define TESTS_FORMS_FAKE_STORE_H

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace fake_store {

struct Read {
    std::string kind; /* "area", "doctor" or "location" */
    std::string key;  /* the key's bytes: 20 for an area name, 8 for a code */
};

struct Write {
    std::string kind;          /* "doctor" or "location" */
    std::string previous_code; /* the 8 characters given as the previous code */
    std::string record;        /* the record's bytes */
};

void reset();
void queue_write_status(int32_t status);
/* When on, setting_put answers with a non-zero status and keeps nothing. */
void fail_setting_put(bool on);
int read_count();
const std::vector<Read> &reads();
const std::vector<Write> &writes();
/* The settings kept, by key; a test may also put values here for setting_get to find. */
std::map<std::string, std::string> &settings();

} // namespace fake_store

#endif
