// The counter that every "no heap call" test relies on must itself see the
// heap calls: those of the C allocator, from any code, on its own thread.
#include "support/AllocationCounter.h"
#include "support/SymbolTable.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fftw3.h>
#include <malloc.h>
#include <mutex>
#include <thread>

namespace
{
// Results kept through volatile pointers: the compiler may drop an allocation
// whose block nobody can see.
void* volatile kept = nullptr;
// The array form of new gets its own volatile pointer, of matching type.
char* volatile keptChars = nullptr;

// One way into the heap: a routine that allocates and frees, and the fewest counted calls it must
// show, one per allocation, reallocation or free.
struct EntryPoint
{
    const char* name;
    void (*allocateAndFree)();
    std::size_t minimumCalls;
};

// Each entry runs under a fresh counter, one per C allocator function plus operator new[].
const EntryPoint entryPoints[] = {
    { "malloc",
      []
      {
          kept = std::malloc (64);
          std::free (kept);
      },
      2 },
    { "calloc",
      []
      {
          kept = std::calloc (8, 8);
          std::free (kept);
      },
      2 },
    { "realloc",
      []
      {
          kept = std::malloc (64);
          // The realloc counts as a third call, between the malloc and the free.
          kept = std::realloc (kept, 1 << 16);
          std::free (kept);
      },
      3 },
    { "posix_memalign",
      []
      {
          void* p = nullptr;
          // posix_memalign reports failure by its return value, and p is kept only on success.
          if (posix_memalign (&p, 64, 256) == 0)
              kept = p;
          std::free (kept);
      },
      2 },
    { "aligned_alloc",
      []
      {
          kept = std::aligned_alloc (64, 256);
          std::free (kept);
      },
      2 },
    { "memalign",
      []
      {
          kept = memalign (64, 256);
          std::free (kept);
      },
      2 },
    { "valloc",
      []
      {
          kept = valloc (256);
          std::free (kept);
      },
      2 },
    { "operator new",
      []
      {
          keptChars = new char[64];
          delete[] keptChars;
      },
      2 },
};

TEST (AllocationCounter, SeesOnePlainMallocAndOneFree)
{
    // Counting starts at construction, and a malloc then a free are exactly two calls, so nothing
    // else on this thread may touch the heap between them.
    const AllocationCounter counter;
    kept = std::malloc (64);
    EXPECT_EQ (counter.count(), 1u);
    std::free (kept);
    EXPECT_EQ (counter.count(), 2u);
}

TEST (AllocationCounter, SeesEveryEntryOfTheCAllocator)
{
    for (const auto& entry : entryPoints)
    {
        const AllocationCounter counter;
        entry.allocateAndFree();
        // A lower bound, not an exact count, because an entry may reach more than one allocator
        // call beneath it; the name marks which entry fell short.
        EXPECT_GE (counter.count(), entry.minimumCalls) << entry.name;
    }
}

TEST (AllocationCounter, SeesNothingWhereNothingIsAllocated)
{
    // Zeroed on the stack before the counter exists, so the loop touches only existing memory.
    float samples[256] {};
    const AllocationCounter counter;

    for (auto& x : samples)
        x += 1.0f;

    EXPECT_EQ (counter.count(), 0u);
}

// JUCE's FFTW route plans in place, estimated and unaligned, the kind of plan
// whose every execution takes its scratch from the heap.
TEST (AllocationCounter, SeesTheScratchThatAnInPlaceFftwPlanAllocatesInsideFftw)
{
    constexpr int size = 2048;
    // Room for size / 2 + 1 complex outputs, which the in-place real-to-complex transform writes
    // over its own input.
    auto* data = fftwf_alloc_real (2 * (size / 2 + 1));
    auto* plan =
        fftwf_plan_dft_r2c_1d (size, data, reinterpret_cast<fftwf_complex*> (data), FFTW_ESTIMATE | FFTW_UNALIGNED);
    ASSERT_NE (plan, nullptr);

    for (int i = 0; i < size; ++i)
        data[i] = (float) (i % 17) - 8.0f;

    std::vector<AllocationCounter::CallStack> stacks;
    std::size_t heapCalls = 0;
    {
        // Only the execution is counted; planning and destroying the plan lie outside this scope.
        const AllocationCounter counter;
        fftwf_execute (plan);
        heapCalls = counter.count();
        stacks = counter.callStacks();
    }

    fftwf_destroy_plan (plan);
    fftwf_free (data);

    EXPECT_GE (heapCalls, 1u);

    // Call stacks are read only when the counter takes them. The fftwf_ prefix of the caller shows
    // that the allocation came from inside the library and not from this test.
    if (AllocationCounter::takesCallStacks())
    {
        ASSERT_FALSE (stacks.empty());
        // frames[0] is the return address into the allocator's direct caller.
        const auto caller = SymbolTable::locateReturnAddress (stacks.front().frames[0]);
        EXPECT_EQ (caller.function.rfind ("fftwf_", 0), 0u) << "the allocator's caller was " << caller.function;
    }
}

TEST (AllocationCounter, CountsOnlyItsOwnThread)
{
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are guarded by mutex. The condition variable hands control back and forth, so
    // that the other thread allocates only while this thread's counter exists.
    bool counting = false, allocated = false;

    std::thread other (
        [&]
        {
            // Waits until the main thread has built its counter and set counting.
            std::unique_lock lock (mutex);
            changed.wait (lock, [&] { return counting; });
            kept = std::malloc (64);
            std::free (kept);
            allocated = true;
            changed.notify_all();
        });

    std::size_t heapCalls = 0;
    {
        // Built before counting is set, so the other thread's malloc and free both fall within its
        // life.
        const AllocationCounter counter;
        std::unique_lock lock (mutex);
        counting = true;
        changed.notify_all();
        changed.wait (lock, [&] { return allocated; });
        heapCalls = counter.count();
    }

    // Joined only after the count is read, since the other thread has already signalled that it is
    // done.
    other.join();
    EXPECT_EQ (heapCalls, 0u);
}

TEST (AllocationCounter, NamesTheFunctionThatCalledTheAllocator)
{
    // Skipped rather than failed where no call stacks are taken.
    if (! AllocationCounter::takesCallStacks())
        GTEST_SKIP() << "sanitizer runtimes own the heap";

    std::vector<AllocationCounter::CallStack> stacks;
    {
        const AllocationCounter counter;
        kept = std::malloc (64);
        std::free (kept);
        stacks = counter.callStacks();
    }

    // Exactly one malloc and one free are expected, and the first stack belongs to the malloc.
    ASSERT_EQ (stacks.size(), 2u);
    // The allocator's caller is this test's own body.
    const auto caller = SymbolTable::locateReturnAddress (stacks[0].frames[0]);
    EXPECT_NE (caller.function.find ("NamesTheFunctionThatCalledTheAllocator"), std::string::npos) << caller.function;
}
} // namespace
