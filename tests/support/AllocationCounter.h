#pragma once

#include <cstddef>

/** Counts heap allocations made by the current thread while a scope is open:
    the proof that the audio path allocates nothing. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    std::size_t count() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t startCount;
};
