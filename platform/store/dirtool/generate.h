/* Synthetic directories for the demo and the benchmarks: plausible names and codes, the same for
 * the same seed and count on every run.
 *
 *   doctors    codes "D" and 7 digits, rising with random gaps; surname, given name, sometimes a
 *              middle name, title and qualification from fixed lists (so names repeat, as they
 *              do in a real directory); a specialty, an address, a region, a registration number
 *              and a telephone number; one in thirty inactive
 *   locations  codes "L" and 7 digits; a town and a kind of practice ("Riverton Health Centre")
 *   areas      distinct place names ("Upper Ashford", "Kingsbridge East"), numbered when the
 *              combinations run out
 *
 * Codes of one run never clash with each other; they may clash with records already stored, and
 * then nothing is added. */
#ifndef PLATFORM_STORE_DIRTOOL_GENERATE_H
#define PLATFORM_STORE_DIRTOOL_GENERATE_H

#include <stdint.h>

#include <string>

#include "platform/store/admin.h"

/* Adds count records of the kind in one transaction. Returns a StoreStatus (with the reason in
 * *error when it is not 0); on failure nothing is added. */
int32_t generate_directory(StoreKind kind, long count, uint64_t seed, std::string *error);

/* The record_number-th record (from 0) of a generated run, for tests that check determinism. */
void generate_record(StoreKind kind, long count, uint64_t seed, long record_number,
                     unsigned char *record);

#endif
