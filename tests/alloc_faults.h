// Allocations that fail on demand, for tests of what a step does when memory runs out.
//
// A test program that links tests/alloc_faults.cpp has every form of the global operator new and delete replaced
// (plain, array, sized, aligned, nothrow): they allocate with malloc as usual, and fail (std::bad_alloc, or null
// for the nothrow forms) while a FailAllocations made by the test says so. The counting and the failing are atomic,
// so allocations on any thread count and fail alike. Memory taken by malloc or mmap directly is not counted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace alloc_faults {

// While it lives, allocations fail as it was made to say (only one may live at a time):
//   FailAllocations::AtLeast(bytes): every allocation of at least bytes bytes fails;
//   FailAllocations::Nth(k): the k-th allocation from now on (k >= 1), on whatever thread, fails, and only it;
//   FailAllocations::FromNth(k): the k-th allocation from now on and every one after it fail, on whatever thread,
//   until EndShortage is called (memory that stays short until the program hands back what it keeps aside).
class FailAllocations {
  public:
    static FailAllocations AtLeast(size_t bytes);
    static FailAllocations Nth(uint64_t k);
    static FailAllocations FromNth(uint64_t k);
    FailAllocations(FailAllocations&& other) noexcept;
    FailAllocations(const FailAllocations&) = delete;
    FailAllocations& operator=(const FailAllocations&) = delete;
    ~FailAllocations();

    // The allocations made since it was made, and how many of them failed.
    uint64_t Made() const;
    uint64_t Failed() const;

  private:
    FailAllocations() = default;
    bool armed_ = false;
};

// The allocations made so far by the whole program.
uint64_t AllocationCount();

// Ends the failing of a FailAllocations::FromNth from now on (a shortage not begun yet does not begin); allocations
// fail no more until the next one is made. Allocates nothing, so a handler that runs while memory is short may call it.
void EndShortage() noexcept;

// For memory taken by mmap (which FailAllocations does not see): limits the process's address space to what it
// holds now and extra bytes more, for good (a test does it in a child process of its own). False when it cannot.
bool LimitAddressSpace(uint64_t extra);

// Whether a sanitizer's runtime is in the program: it reserves terabytes of address space for its shadow memory and
// opens files of its own while it checks, so it does not survive an address space or a file descriptor limit near
// what the process holds (LimitAddressSpace, a child with no descriptor left).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

} // namespace alloc_faults
