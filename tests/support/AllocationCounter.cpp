/*
 * Counts the heap calls each thread makes while AllocationCounter scopes are open. Plain builds
 * define the C allocator functions themselves: each one calls noteHeapCall and forwards to glibc's
 * __libc_ entry points. Sanitizer builds register hooks with the runtime instead. noteHeapCall
 * only counts while a counter is open on the thread, and in plain builds it also records a
 * backtrace into the innermost counter's log. Counters nest: each remembers the enclosing log and
 * restores it when it closes, and each reads the difference of one thread-wide total, so an outer
 * count includes the calls an inner scope made.
 */
#include "AllocationCounter.h"

#include "SymbolTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <execinfo.h>
#include <iterator>
#include <malloc.h>
#include <sstream>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Clang marks sanitizer builds through __has_feature, and GCC through the macros tested below.
#define QUELLON_SANITIZER_OWNS_THE_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUELLON_SANITIZER_OWNS_THE_HEAP 1
#endif
#ifndef QUELLON_SANITIZER_OWNS_THE_HEAP
#define QUELLON_SANITIZER_OWNS_THE_HEAP 0
#endif

#if QUELLON_SANITIZER_OWNS_THE_HEAP
#include <sanitizer/allocator_interface.h>
#endif

namespace
{
// Plain thread-locals of the program itself: reaching them never allocates.
thread_local std::size_t heapCallsOnThisThread = 0;
// The number of counters open on this thread, so nested scopes keep counting until the outermost
// one closes.
thread_local int openCounters = 0;
// Points at the innermost open counter's log.
thread_local AllocationCounter::CallStackLog* currentLog = nullptr;
// This re-entry guard makes the allocations backtrace makes itself go uncounted.
thread_local bool takingCallStack = false;

// The frames of takeCallStack, noteHeapCall and the allocator entry point.
constexpr int framesInsideTheCounter = 3;

// Neither function is ever inlined, so that the frames to skip are always the same.
[[gnu::noinline]] void takeCallStack (AllocationCounter::CallStackLog& log) noexcept
{
    // Once the log is full, calls are still counted but their stacks are dropped, so count can
    // exceed the number of stacks kept.
    if (log.size >= AllocationCounter::maxCallStacks)
        return;

    // The extra slots hold the counter's own frames, so up to maxFrames of the caller's frames
    // remain.
    void* frames[AllocationCounter::maxFrames + framesInsideTheCounter];
    // If backtrace returns fewer than three frames, depth goes negative; the next lines clamp it
    // to zero.
    const auto depth = backtrace (frames, (int) std::size (frames)) - framesInsideTheCounter;
    auto& stack = log.stacks[(size_t) log.size++];
    stack.depth = std::max (0, depth);
    std::copy (frames + framesInsideTheCounter, frames + framesInsideTheCounter + stack.depth, stack.frames.begin());
}

[[gnu::noinline]] void noteHeapCall() noexcept
{
    // Whatever taking the stack itself allocates is the counter's own.
    if (openCounters == 0 || takingCallStack)
        return;

    ++heapCallsOnThisThread;

    if (! QUELLON_SANITIZER_OWNS_THE_HEAP && currentLog != nullptr)
    {
        takingCallStack = true;
        takeCallStack (*currentLog);
        takingCallStack = false;
    }
}
} // namespace

// enclosingLog captures the outer log before the constructor body replaces it.
AllocationCounter::AllocationCounter() noexcept : startCount (0), enclosingLog (currentLog)
{
    // The first backtrace loads the unwinder, which allocates: not in scope.
    if (takesCallStacks())
    {
        void* warmUp[1];
        backtrace (warmUp, 1);
    }

    // The snapshot comes after the warm-up, so the unwinder's loading is not counted.
    startCount = heapCallsOnThisThread;
    currentLog = &log;
    ++openCounters;
}

AllocationCounter::~AllocationCounter()
{
    // This restore assumes counters close in reverse order of opening, as scoped objects do.
    --openCounters;
    currentLog = enclosingLog;
}

// The total is thread-local, so count is only meaningful on the constructing thread. For example,
// 10 at opening and 13 now gives 3.
std::size_t AllocationCounter::count() const noexcept { return heapCallsOnThisThread - startCount; }

bool AllocationCounter::takesCallStacks() noexcept { return ! QUELLON_SANITIZER_OWNS_THE_HEAP; }

std::vector<AllocationCounter::CallStack> AllocationCounter::callStacks() const
{
    return { log.stacks.begin(), log.stacks.begin() + log.size };
}

std::string AllocationCounter::describeCallSites() const
{
    const auto total = count();

    if (! takesCallStacks())
        return "\n  (no call stacks under a sanitizer)";

    constexpr int framesShown = 6;
    constexpr std::size_t stacksShown = 4;
    const auto stacks = callStacks();
    std::ostringstream text;

    // Shows at most four stacks, each with its six innermost frames, joined outward by " < ".
    for (std::size_t s = 0; s < std::min (stacks.size(), stacksShown); ++s)
    {
        text << "\n  heap call from";

        for (int i = 0; i < std::min (stacks[s].depth, framesShown); ++i)
        {
            const auto location = SymbolTable::locateReturnAddress (stacks[s].frames[(size_t) i]);
            text << (i == 0 ? " " : " < ") << (location.function.empty() ? "?" : location.function);
        }
    }

    // total counts every call, not only those kept. For example, 9 calls gives "and 5 more".
    if (total > stacksShown)
        text << "\n  and " << total - stacksShown << " more";

    return text.str();
}

#if QUELLON_SANITIZER_OWNS_THE_HEAP
namespace
{
// Allocations and frees both count as heap calls.
void countAllocation (const volatile void*, std::size_t) { noteHeapCall(); }
void countDeallocation (const volatile void*) { noteHeapCall(); }

// The runtime calls these on the allocating thread, for malloc and operator
// new alike; it allows several sets, so libFuzzer's own can stay.
[[maybe_unused]] const bool hooksInstalled =
    __sanitizer_install_malloc_and_free_hooks (countAllocation, countDeallocation) != 0;
} // namespace
#else
// glibc's own entry points, which it exports for programs that wrap it.
extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void __libc_free (void*);
    void* __libc_memalign (std::size_t, std::size_t);
    void* __libc_valloc (std::size_t);
    void* __libc_pvalloc (std::size_t);

    // The program's own definitions take precedence over libc's, so every caller in the process
    // comes through these wrappers.
    void* malloc (std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_calloc (count, size);
    }

    void* realloc (void* p, std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_realloc (p, size);
    }

    void free (void* p) noexcept
    {
        // Freeing null does nothing, so it is not counted.
        if (p != nullptr)
            noteHeapCall();

        __libc_free (p);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteHeapCall();

        // Zero or any alignment that is not a power of two fails before allocating. For example,
        // 24 & 23 is 16, not zero.
        if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        {
            errno = EINVAL;
            return nullptr;
        }

        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        noteHeapCall();

        // posix_memalign also needs a multiple of sizeof (void*), and it reports failure by return
        // value with *result left untouched.
        if (alignment == 0 || alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        void* p = __libc_memalign (alignment, size);

        if (p == nullptr)
            return ENOMEM;

        *result = p;
        return 0;
    }

    void* valloc (std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size) noexcept
    {
        noteHeapCall();
        return __libc_pvalloc (size);
    }
}
#endif
