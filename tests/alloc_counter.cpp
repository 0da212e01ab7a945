/*
 * Keeps one running total of allocation requests, raised by the wrapped C functions and by
 * operator new before they call the real allocator; freeing never lowers it.
 */
#include "alloc_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

static long long g_allocations;

long long AllocationCount(void)
{
    return g_allocations;
}

extern "C" {
void *__real_malloc(size_t size);
void *__real_calloc(size_t count, size_t size);
void *__real_realloc(void *block, size_t size);
void *__wrap_malloc(size_t size) { g_allocations++; return __real_malloc(size); }
void *__wrap_calloc(size_t count, size_t size) { g_allocations++; return __real_calloc(count, size); }
void *__wrap_realloc(void *block, size_t size) { g_allocations++; return __real_realloc(block, size); }
}

void *operator new(size_t size)
{
    g_allocations++;
    // Calls the real malloc directly, so one new counts once. Zero bytes become one, to get a
    // non-null block.
    void *block = __real_malloc(size ? size : 1);
    if (!block)
        std::abort();
    return block;
}
void operator delete(void *block) noexcept { std::free(block); }
void operator delete(void *block, size_t) noexcept { std::free(block); }
