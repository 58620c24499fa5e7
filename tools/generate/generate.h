/* Synthetic directories for the demo, dirtool and the benchmarks (a library of its own beside the
 * store, on its public calls only): plausible names and codes, the same for
 * the same seed and count on every run.
 *
 *   doctors    codes "D" and 7 digits (more than 8,000,000 of them: 7 digits or capital letters,
 *              see generate.cpp), rising with random gaps; surname, given name, sometimes a
 *              middle name, title and qualification from fixed lists (so names repeat, as they
 *              do in a real directory; the given and middle names are of the title's gender,
 *              and no name is given twice to one doctor); a specialty, an address, a region, a
 *              registration number and a telephone number; one in thirty inactive
 *   locations  codes "L" and 7 characters as for doctors; a town and a kind of practice ("Riverton Health Centre")
 *   areas      distinct place names ("Upper Ashford", "Kingsbridge East"), numbered when the
 *              combinations run out
 *
 * Codes of one run never clash with each other; they may clash with records already stored, and
 * then nothing is added. */
#ifndef TOOLS_GENERATE_GENERATE_H
#define TOOLS_GENERATE_GENERATE_H

#include <stdint.h>

#include <string>

#include "platform/store/admin.h"

/* The most records one run makes (the codes would allow some fifty times more; this keeps an
 * area's 32-bit number and its "Area N" name well within their fields). */
constexpr long GENERATE_MOST = 1000000000;

/* Told how far a run has come: after each batch of records that the store took, with the
 * records added so far and the run's count. */
struct GenerateProgress {
    void (*report)(long done, long count, void *context);
    void *context; /* passed to report */
};

/* Adds count (0 to GENERATE_MOST) records of the kind in one transaction, telling progress (when
 * not null) how far it has come. Returns a StoreStatus (with the reason in *error when it is not
 * 0): STORE_BAD_ARGUMENT for a count out of range, else the store's status; on failure nothing
 * is added. */
int32_t generate_directory(StoreKind kind, long count, uint64_t seed, std::string *error,
                           const GenerateProgress *progress = nullptr);

/* The record_number-th record (from 0) of a generated run, for tests that check determinism. */
void generate_record(StoreKind kind, long count, uint64_t seed, long record_number,
                     unsigned char *record);

#endif
