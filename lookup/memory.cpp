/* Counting allocator with a failure countdown for tests (see memory.h). */
#include "lookup/memory.h"

#include <stdlib.h>

static int fail_countdown; /* 0: off; otherwise the allocation that reaches 1 fails */
static long live_blocks;   /* lookup_alloc results not yet given to lookup_free */

void *lookup_alloc(size_t size)
{
    if (fail_countdown > 0 && --fail_countdown == 0)
        return NULL;
    void *block = malloc(size);
    if (block)
        ++live_blocks;
    return block;
}

void lookup_free(void *block)
{
    if (!block)
        return;
    --live_blocks;
    free(block);
}

void lookup_fail_after(int n) { fail_countdown = n > 0 ? n : 0; }

long lookup_live_blocks(void) { return live_blocks; }
