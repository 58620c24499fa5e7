/* Heap blocks of the lookups library: window nodes and the list's row array. Every block comes
 * from lookup_alloc and goes back through lookup_free, so that tests can count the blocks alive
 * between calls (there must be none) and fail the Nth allocation to drive every out-of-memory
 * path (a countdown in the manner of SQLite's test_malloc). */
#ifndef LOOKUP_MEMORY_H
#define LOOKUP_MEMORY_H

#include <stddef.h>

void *lookup_alloc(size_t size); /* null when no memory is left, or the countdown reaches 0 */
void lookup_free(void *block);   /* null is ignored */

/* Tests only. lookup_fail_after(n): the n-th allocation from now fails, with n from 1; 0 turns
 * the countdown off. lookup_live_blocks: blocks allocated and not yet freed. */
void lookup_fail_after(int n);
long lookup_live_blocks(void);

#endif
