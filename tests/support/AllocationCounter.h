#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

/** Counts the heap calls that the current thread makes while a scope is open:
    the proof that the audio path neither allocates nor frees.

    It counts at the C allocator, so operator new, JUCE's HeapBlock and the
    scratch buffers of C libraries such as FFTW are all seen: every malloc,
    calloc, realloc, posix_memalign, aligned_alloc, memalign, valloc, pvalloc
    and every free of a block. Plain builds interpose those functions in the
    test program; under AddressSanitizer or ThreadSanitizer, whose runtimes
    own the allocator, the runtime's allocation hooks count instead.

    Plain builds also keep the call stacks of the first calls counted, so that
    a test can tell whose code made them. */
class AllocationCounter
{
public:
    static constexpr int maxFrames = 40;
    static constexpr int maxCallStacks = 64;

    /** Return addresses, innermost first, starting at the allocator's caller. */
    struct CallStack
    {
        std::array<void*, maxFrames> frames {};
        int depth = 0;
    };

    /** Where the counter of the current thread keeps the stacks it takes. */
    struct CallStackLog
    {
        std::array<CallStack, maxCallStacks> stacks {};
        int size = 0;
    };

    AllocationCounter() noexcept;
    ~AllocationCounter();

    /** Heap calls made by this thread since the scope opened. */
    std::size_t count() const noexcept;

    /** True where call stacks are taken (not in sanitizer builds). */
    static bool takesCallStacks() noexcept;

    /** The call stacks of the first maxCallStacks heap calls counted. */
    std::vector<CallStack> callStacks() const;

    /** One line per stack kept: its innermost functions, for a failure
        message. Reads symbol tables, so only call it once the work counted
        is over. */
    std::string describeCallSites() const;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::size_t startCount;
    CallStackLog log;
    CallStackLog* enclosingLog;
};
