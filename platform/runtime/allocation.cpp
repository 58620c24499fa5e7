/* The replaceable allocation functions of C++, for a shared object or program of ours that
 * carries its C++ runtime (LOOKUPS_OWN_RUNTIME: libstdc++ linked in, its symbols hidden). They
 * are defined here and stay visible, so that the process keeps one set, as it would with the
 * system's libstdc++: a program's own, where it has them (a test's allocation countdown), take
 * their place in every object, and so do those that a library loaded first (LD_PRELOAD) brings;
 * the runtime linked into each object calls them too (its array and nothrow forms are made on
 * these). They behave as the standard's defaults: memory from malloc, the new handler called
 * while there is none and std::bad_alloc once there is no handler (the handler is this runtime's:
 * std::set_new_handler of the same object sets it); delete gives the memory back with free. */
#include <stdlib.h>

#include <new>

#define ALLOCATION_VISIBLE __attribute__((visibility("default")))

/* The runtime linked into the object keeps a pool of its own for exceptions thrown when memory
 * has run out, which it takes from malloc when the object is loaded and which the system's
 * libstdc++ gives back only at the process's end (__gnu_cxx::__freeres, as valgrind calls it).
 * This object's pool goes back when the object is unloaded (dlclose) or the process ends, so
 * that loading and unloading it leaves nothing behind. */
namespace __gnu_cxx {
void __freeres() throw();
}

namespace {

__attribute__((destructor)) void give_back_the_exception_pool(void) { __gnu_cxx::__freeres(); }

} // namespace

ALLOCATION_VISIBLE void *operator new(std::size_t size)
{
    if (size == 0)
        size = 1;
    for (;;) {
        if (void *memory = malloc(size))
            return memory;
        std::new_handler handler = std::get_new_handler();
        if (!handler)
            throw std::bad_alloc();
        handler();
    }
}

ALLOCATION_VISIBLE void *operator new[](std::size_t size) { return ::operator new(size); }

ALLOCATION_VISIBLE void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

ALLOCATION_VISIBLE void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

ALLOCATION_VISIBLE void operator delete(void *memory) noexcept { free(memory); }
ALLOCATION_VISIBLE void operator delete[](void *memory) noexcept { ::operator delete(memory); }
ALLOCATION_VISIBLE void operator delete(void *memory, std::size_t) noexcept
{
    ::operator delete(memory);
}
ALLOCATION_VISIBLE void operator delete[](void *memory, std::size_t) noexcept
{
    ::operator delete[](memory);
}
ALLOCATION_VISIBLE void operator delete(void *memory, const std::nothrow_t &) noexcept
{
    ::operator delete(memory);
}
ALLOCATION_VISIBLE void operator delete[](void *memory, const std::nothrow_t &) noexcept
{
    ::operator delete[](memory);
}
