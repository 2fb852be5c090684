#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local std::size_t allocationsOnThisThread = 0;
thread_local int openCounters = 0;

void* countedAllocate (std::size_t size)
{
    if (openCounters > 0)
        ++allocationsOnThisThread;

    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* countedAlignedAllocate (std::size_t size, std::align_val_t alignment)
{
    if (openCounters > 0)
        ++allocationsOnThisThread;

    const auto align = static_cast<std::size_t> (alignment);
    const auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    if (void* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}
} // namespace

AllocationCounter::AllocationCounter() noexcept : startCount (allocationsOnThisThread)
{
    ++openCounters;
}

AllocationCounter::~AllocationCounter() { --openCounters; }

std::size_t AllocationCounter::count() const noexcept { return allocationsOnThisThread - startCount; }

// ThreadSanitizer's runtime defines the global operators itself; under it the
// counters stay at zero and the other builds prove the audio path.
#ifndef QUELLON_COUNT_ALLOCATIONS
    #define QUELLON_COUNT_ALLOCATIONS 1
#endif

#if QUELLON_COUNT_ALLOCATIONS
void* operator new (std::size_t size) { return countedAllocate (size); }
void* operator new[] (std::size_t size) { return countedAllocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAllocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAllocate (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAllocate (size, a); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
#endif
