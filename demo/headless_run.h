/* The demo host's headless mode: one export run on the screen library's headless backend from a
 * key script, then printed to standard output:
 *
 *   --- screen ---            the 25 rows of the last screen the export showed before its run
 *   ...                       ended (trailing blanks removed): what the person saw when pressing
 *                             the last key, or after the script's last key when it ran out
 *   Cursor on row R           the display row (from 0) of the cursor row or field, when one shows
 *   --- result ---
 *   <the outcome lines of export_run.h>
 *   Keys not used: N          only when the export returned before the script was used up
 *
 * A script that runs out while a screen still runs ends it as Escape would. */
#ifndef DEMO_HEADLESS_RUN_H
#define DEMO_HEADLESS_RUN_H

#include <stdint.h>
#include <stdio.h>

#include <vector>

#include "demo/host_records.h"
#include "demo/lookups_library.h"

/* Runs export `id` with the given keys and prints to `out`. */
void headless_run(const LookupsLibrary *library, DemoHost *host, ExportId id, int32_t start_mode,
                  uint32_t station, const std::vector<int32_t> &keys, FILE *out);

#endif
