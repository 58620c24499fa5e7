/* The allocation countdown of the screen tests (fail_allocation.h). Each block carries a header
 * in front of what the caller gets, holding the number of the countdown that was armed when it
 * was allocated (0 for none), so that freeing it tells whether it counts. */
#include "tests/screen/fail_allocation.h"

#include <stddef.h>
#include <stdlib.h>

#include <atomic>
#include <new>

namespace {

/* Big enough for the number and keeps what follows aligned as malloc's memory is. */
constexpr size_t HEADER = alignof(max_align_t) > sizeof(long) ? alignof(max_align_t) : sizeof(long);

/* Atomic, since a test's helper threads allocate too; the countdown itself is armed only
 * around calls made on the test's own thread. */
std::atomic<long> window{0};     /* number of the countdown armed last; 0 before the first */
std::atomic<long> remaining{0};  /* allocations before the one that fails; 0 when disarmed */
std::atomic<bool> failed{false}; /* the armed countdown failed an allocation */
std::atomic<long> held{0};       /* blocks of `window` not freed yet */

void *allocate(size_t size)
{
    if (remaining.load() > 0 && --remaining == 0) {
        failed = true;
        throw std::bad_alloc();
    }
    unsigned char *block = static_cast<unsigned char *>(malloc(HEADER + size));
    if (block == nullptr)
        throw std::bad_alloc();
    *reinterpret_cast<long *>(block) = window;
    if (window != 0)
        ++held;
    return block + HEADER;
}

void release(void *memory)
{
    if (memory == nullptr)
        return;
    unsigned char *block = static_cast<unsigned char *>(memory) - HEADER;
    if (window != 0 && *reinterpret_cast<long *>(block) == window)
        --held;
    free(block);
}

} // namespace

namespace screen_test {

void allocation_fail_at(long n)
{
    ++window;
    held = 0;
    failed = false;
    remaining = n;
}

bool allocation_stop_failing()
{
    remaining = 0;
    return failed;
}

long allocation_held() { return held; }

} // namespace screen_test

void *operator new(size_t size) { return allocate(size); }
void *operator new[](size_t size) { return allocate(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](size_t size, const std::nothrow_t &tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void *memory) noexcept { release(memory); }
void operator delete[](void *memory) noexcept { release(memory); }
void operator delete(void *memory, size_t) noexcept { release(memory); }
void operator delete[](void *memory, size_t) noexcept { release(memory); }
void operator delete(void *memory, const std::nothrow_t &) noexcept { release(memory); }
void operator delete[](void *memory, const std::nothrow_t &) noexcept { release(memory); }
