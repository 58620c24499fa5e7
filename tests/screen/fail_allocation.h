/* A countdown that fails one allocation of the screen tests, as memory running out does, and a
 * count of what stays allocated from then on. Every operator new and delete of the test program
 * (the screen library in it included) goes through it; unarmed it only allocates and frees. */
#ifndef TESTS_SCREEN_FAIL_ALLOCATION_H
#define TESTS_SCREEN_FAIL_ALLOCATION_H

namespace screen_test {

/* Arms the countdown: the n-th operator new from now on (counted from 1) throws std::bad_alloc,
 * and blocks allocated from now on are counted until they are freed. */
void allocation_fail_at(long n);

/* Disarms the countdown; true when it failed an allocation. Blocks allocated since
 * allocation_fail_at go on being counted as they are freed. */
bool allocation_stop_failing();

/* Blocks allocated since the last allocation_fail_at and not freed yet. */
long allocation_held();

} // namespace screen_test

#endif
