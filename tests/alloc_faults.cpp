/*
 * Replaces every global operator new and delete so that a test can make allocations fail on
 * demand. Each new form goes through Allocate, which first lets Fails count the request and
 * decide, then takes memory from malloc or posix_memalign; each delete hands the memory to free.
 * The static makers of FailAllocations set the shared atomic thresholds and note the counters, so
 * Made and Failed report only what happened since. An armed FailAllocations clears the thresholds
 * when it dies, while EndShortage clears only the count-based ones.
 */
#include "tests/alloc_faults.h"

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace alloc_faults {
namespace {

std::atomic<uint64_t> gMade{0};
std::atomic<uint64_t> gFailed{0};
std::atomic<uint64_t> gMadeAtStart{0};
std::atomic<uint64_t> gFailedAtStart{0};
std::atomic<size_t> gMinBytes{SIZE_MAX}; // every allocation of at least this many bytes fails
std::atomic<uint64_t> gFailAt{0};        // the count of the allocation that fails; 0: none
std::atomic<bool> gFailOn{false};        // the allocations after gFailAt fail as well

// Counts an allocation of n bytes; true when it is to fail.
bool Fails(size_t n) noexcept {
    // The count is taken before any check, so failed allocations are counted too.
    const uint64_t count = gMade.fetch_add(1, std::memory_order_relaxed) + 1;
    const uint64_t at = gFailAt.load(std::memory_order_relaxed);
    // With gMade at 10, Nth(3) sets gFailAt to 13, so the thirteenth allocation fails; after
    // FromNth(3), 14, 15 and so on fail as well. The at != 0 test stops gFailOn from failing
    // everything once the count is cleared.
    const bool fail = n >= gMinBytes.load(std::memory_order_relaxed) || count == at ||
                      (at != 0 && count > at && gFailOn.load(std::memory_order_relaxed));
    if (fail)
        gFailed.fetch_add(1, std::memory_order_relaxed);
    return fail;
}

void* Allocate(size_t n, size_t align) noexcept {
    if (Fails(n))
        return nullptr;
    // malloc(0) may return null, which would be taken for a failure and thrown as bad_alloc.
    if (n == 0)
        n = 1;
    // The plain forms pass align 0 and land here.
    if (align <= alignof(std::max_align_t))
        return std::malloc(n);
    void* p = nullptr;
    // Memory from posix_memalign is also released by free, so every delete form can use free.
    return posix_memalign(&p, align, n) == 0 ? p : nullptr;
}

void* AllocateOrThrow(size_t n, size_t align) {
    void* p = Allocate(n, align);
    if (!p)
        throw std::bad_alloc();
    return p;
}

} // namespace

FailAllocations FailAllocations::AtLeast(size_t bytes) {
    FailAllocations f;
    gMadeAtStart = gMade.load();
    gFailedAtStart = gFailed.load();
    gMinBytes = bytes;
    f.armed_ = true;
    return f;
}

FailAllocations FailAllocations::Nth(uint64_t k) {
    FailAllocations f;
    gFailedAtStart = gFailed.load();
    const uint64_t now = gMade.load();
    gMadeAtStart = now;
    // k of 0 counts as 1, so gFailAt is never the 0 that means no count is set.
    gFailAt = now + (k == 0 ? 1 : k);
    f.armed_ = true;
    return f;
}

FailAllocations FailAllocations::FromNth(uint64_t k) {
    FailAllocations f = Nth(k);
    gFailOn = true;
    return f;
}

// The moved-from object is disarmed, so only one destructor clears the settings when a maker
// returns by value.
FailAllocations::FailAllocations(FailAllocations&& other) noexcept : armed_(other.armed_) { other.armed_ = false; }

FailAllocations::~FailAllocations() {
    if (!armed_)
        return;
    // The counters stay; only the thresholds go back to failing nothing.
    gMinBytes = SIZE_MAX;
    gFailAt = 0;
    gFailOn = false;
}

uint64_t FailAllocations::Made() const { return gMade.load() - gMadeAtStart.load(); }
uint64_t FailAllocations::Failed() const { return gFailed.load() - gFailedAtStart.load(); }

uint64_t AllocationCount() { return gMade.load(); }

void EndShortage() noexcept {
    gFailOn = false;
    gFailAt = 0;
}

bool LimitAddressSpace(uint64_t extra) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return false;
    // kb stays 0 when no VmSize line is found; the && below then returns false before setrlimit is
    // tried.
    unsigned long long kb = 0;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmSize: %llu kB", &kb) == 1)
            break;
    std::fclose(status);
    // The soft and hard limits are both the current size in bytes plus extra, so the limit cannot
    // be raised again.
    const struct rlimit limit {rlim_t(kb * 1024 + extra), rlim_t(kb * 1024 + extra)};
    return kb > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}

} // namespace alloc_faults

using alloc_faults::Allocate;
using alloc_faults::AllocateOrThrow;

void* operator new(size_t n) { return AllocateOrThrow(n, 0); }
void* operator new[](size_t n) { return AllocateOrThrow(n, 0); }
void* operator new(size_t n, std::align_val_t a) { return AllocateOrThrow(n, size_t(a)); }
void* operator new[](size_t n, std::align_val_t a) { return AllocateOrThrow(n, size_t(a)); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return Allocate(n, size_t(a)); }
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t&) noexcept { return Allocate(n, size_t(a)); }

void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
