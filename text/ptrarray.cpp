#include "text/ptrarray.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "text/parallel.h"

int DefaultGrowBy = 16;

namespace {

// Faults the pages of [p, p + n) in (a block of 1 MB or more; smaller ones are left to fault as they are written).
// Faulting fresh memory waits mostly on the memory itself (on a virtual machine, on the host giving it back), and
// faults on several processors overlap: a large block is faulted in by a few threads, a slice each. Each slice is
// faulted in steps of a few megabytes, each holding the memory map's lock for its step only: a thread that maps
// memory meanwhile (to start a thread, or for a large allocation) waits for a step, not for a slice. tell, when
// given, hears how many bytes are done on the calling thread only: after each of its own steps, and every few
// milliseconds while it waits for the other slices.
void Populate(void* p, size_t n, const std::function<void(size_t done, size_t total)>* tell) {
    constexpr size_t kLarge = size_t(1) << 20;
    if (n < kLarge)
        return;
#ifdef MADV_POPULATE_WRITE
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(p) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + n) & ~(page - 1);
    if (end <= start)
        return;
    constexpr uintptr_t kSlice = uintptr_t(32) << 20, kStep = uintptr_t(4) << 20;
    const uintptr_t bytes = end - start;
    const unsigned threads =
        unsigned(std::min<uintptr_t>({bytes / kSlice, 4, std::max(1u, std::thread::hardware_concurrency())}));
    const uintptr_t step =
        threads < 2 ? bytes : (bytes / threads + (uintptr_t(2) << 20) - 1) & ~((uintptr_t(2) << 20) - 1);
    std::atomic<uintptr_t> done{0};
    const std::thread::id caller = std::this_thread::get_id();
    auto told = [&] {
        if (tell && std::this_thread::get_id() == caller)
            (*tell)(size_t(done.load(std::memory_order_relaxed)), size_t(bytes));
    };
    auto fault = [&](size_t k) {
        const uintptr_t from = start + k * step;
        const uintptr_t to = from + std::min(step, end - std::min(end, from));
        for (uintptr_t at = from; at < to;) {
            const uintptr_t length = std::min(kStep, to - at);
            madvise(reinterpret_cast<void*>(at), length, MADV_POPULATE_WRITE);
            at += length;
            done.fetch_add(length, std::memory_order_relaxed);
            told();
        }
    };
    if (threads < 2)
        fault(0);
    else
        RunInParallel(threads, fault, tell ? std::function<void()>(told) : nullptr);
    if (tell)
        (*tell)(size_t(bytes), size_t(bytes));
#else
    (void)tell;
#endif
}

} // namespace

void PrefaultBlock(void* p, size_t n) noexcept {
    // Faulting in ahead only saves time: where it cannot be done (no memory for its threads' work), the pages fault
    // in as they are written.
    try {
        Populate(p, n, nullptr);
    } catch (...) {
    }
}

void PrefaultBlock(void* p, size_t n, const std::function<void(size_t done, size_t total)>& tell) {
    Populate(p, n, tell ? &tell : nullptr);
}

namespace {
constexpr size_t kHugeBlock = size_t(2) << 20; // a block of this size or more is a mapping of its own

// The length of the mapping of a large block: whole huge pages, which the kernel places on huge-page boundaries (the
// part of the last one that is never written takes no memory).
size_t MappedLength(size_t bytes) { return (bytes + kHugeBlock - 1) & ~(kHugeBlock - 1); }
} // namespace

void* AllocArrayBlock(size_t bytes, size_t align) {
    if (bytes < kHugeBlock)
        return ::operator new(bytes, std::align_val_t(align));
    if (bytes > SIZE_MAX - kHugeBlock)
        throw std::bad_alloc();
    void* p = mmap(nullptr, MappedLength(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    madvise(p, MappedLength(bytes), MADV_HUGEPAGE);
    return p;
}

void FreeArrayBlock(void* p, size_t bytes, size_t align) noexcept {
    if (!p)
        return;
    if (bytes < kHugeBlock)
        ::operator delete(p, std::align_val_t(align));
    else
        munmap(p, MappedLength(bytes));
}

SlabPool::SlabPool(size_t slotSize, size_t slotAlign) noexcept
    : slotSize_(slotSize), slotAlign_(slotAlign),
      headerSize_((sizeof(Chunk) + slotAlign - 1) / slotAlign * slotAlign) {}

void* SlabPool::Take(int64_t chunkSlots) {
    if (freeList_) {
        void* slot = freeList_;
        freeList_ = *std::launder(static_cast<void**>(slot));
        return slot;
    }
    if (bump_ == bumpEnd_) {
        if (chunkSlots < 1)
            chunkSlots = 1;
        // Slot counts are 32-bit and slots small, so the byte size cannot overflow 64 bits; it may still be
        // more than the address space holds.
        const uint64_t bytes = headerSize_ + static_cast<uint64_t>(chunkSlots) * slotSize_;
        if (bytes > SIZE_MAX / 2)
            throw std::bad_alloc();
        auto* raw = static_cast<unsigned char*>(AllocArrayBlock(static_cast<size_t>(bytes), slotAlign_));
        PrefaultBlock(raw, static_cast<size_t>(bytes)); // the slots are handed out from its start to its end
        auto* chunk = reinterpret_cast<Chunk*>(raw);
        chunk->next = chunks_;
        chunk->bytes = static_cast<size_t>(bytes);
        chunks_ = chunk;
        bump_ = raw + headerSize_;
        bumpEnd_ = raw + bytes;
    }
    void* slot = bump_;
    bump_ += slotSize_;
    return slot;
}

void SlabPool::Give(void* slot) noexcept {
    ::new (slot) void*(freeList_);
    freeList_ = slot;
}

void SlabPool::Clear() noexcept {
    while (chunks_) {
        Chunk* next = chunks_->next;
        FreeArrayBlock(chunks_, chunks_->bytes, slotAlign_);
        chunks_ = next;
    }
    bump_ = bumpEnd_ = nullptr;
    freeList_ = nullptr;
}

void SlabPool::Swap(SlabPool& o) noexcept {
    std::swap(slotSize_, o.slotSize_);
    std::swap(slotAlign_, o.slotAlign_);
    std::swap(headerSize_, o.headerSize_);
    std::swap(chunks_, o.chunks_);
    std::swap(bump_, o.bump_);
    std::swap(bumpEnd_, o.bumpEnd_);
    std::swap(freeList_, o.freeList_);
}
