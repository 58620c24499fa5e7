/* A countdown that fails one allocation of a program, loaded into it with LD_PRELOAD: the
 * FAIL_NEW_AT-th call of operator new (counted from 1, the program's static constructors
 * included) throws std::bad_alloc, as it does when memory runs out. Every other call gets its
 * memory from malloc; delete gives it back with free. With FAIL_NEW_REPORT naming a file, the
 * number of calls made is written there when the program ends normally, so a test knows how far
 * to count. The dirtool tests run dirtool under it for N = 1, 2, ... */
#include <stdio.h>
#include <stdlib.h>

#include <new>

namespace {

long calls; /* of operator new so far */
long fail_at = [] {
    const char *at = getenv("FAIL_NEW_AT");
    return at ? atol(at) : 0L;
}();

struct Report {
    ~Report()
    {
        const char *path = getenv("FAIL_NEW_REPORT");
        if (FILE *out = path ? fopen(path, "w") : nullptr) {
            fprintf(out, "%ld\n", calls);
            fclose(out);
        }
    }
} report;

} // namespace

void *operator new(size_t size)
{
    if (++calls == fail_at)
        throw std::bad_alloc();
    void *memory = malloc(size ? size : 1);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void *operator new[](size_t size) { return operator new(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept
{
    try {
        return operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](size_t size, const std::nothrow_t &tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void *memory) noexcept { free(memory); }
void operator delete[](void *memory) noexcept { free(memory); }
void operator delete(void *memory, size_t) noexcept { free(memory); }
void operator delete[](void *memory, size_t) noexcept { free(memory); }
