// The library's array template and its string, integer and string-array instances.
//
// A CPtrArrayT keeps a block of pointers to its elements; the elements themselves never move while the array
// grows or other elements are removed, so a pointer from ElementAt stays valid until that element is removed or
// the array is emptied. Elements live in slabs owned by the array (one allocation per growth, not per element);
// a removed element's place is reused by later appends. Out-of-range indexes address the array's spare element.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

#include "text/str.h"

// Faults in the whole pages of a large block that is about to be written through, in one call: page by page, as the
// writes would fault them, costs several times more. Blocks under a megabyte, and kernels without the call, are left
// as they are. The mapping's flags are not changed (a mapping split in two could no longer be moved as one).
void PrefaultBlock(void* p, size_t n) noexcept;
// The same, telling how far it has come: tell(done, total) in bytes, between steps of a few megabytes and every few
// milliseconds while it waits for the threads that share the work, on the calling thread only.
void PrefaultBlock(void* p, size_t n, const std::function<void(size_t done, size_t total)>& tell);

// Memory for a large array about to be filled: a block of 2 MB or more is a mapping of its own in huge pages where
// the kernel has them (writing to fresh memory faults page by page, and small pages make that most of the cost of
// filling a large array); a smaller one comes from operator new with alignment align (at most a page). Throws
// std::bad_alloc. FreeArrayBlock takes the same size and alignment back.
void* AllocArrayBlock(size_t bytes, size_t align);
void FreeArrayBlock(void* p, size_t bytes, size_t align) noexcept;

// Library-wide default grow step of every array; 16 at start-up.
extern int DefaultGrowBy;

// DefaultGrowBy as the arrays read it: a value below 1 is first put back to 16.
inline int ReadDefaultGrowBy() {
    if (DefaultGrowBy < 1)
        DefaultGrowBy = 16;
    return DefaultGrowBy;
}

// Fixed-size slots carved from chunks; freed slots form a list and are handed out again. The slots' addresses
// never change; every chunk is released by Clear or the destructor (the caller destroys the objects first).
class SlabPool {
  public:
    SlabPool(size_t slotSize, size_t slotAlign) noexcept;
    SlabPool(const SlabPool&) = delete;
    SlabPool& operator=(const SlabPool&) = delete;
    ~SlabPool() { Clear(); }

    // A free slot; when none is left, a new chunk of chunkSlots (at least 1) slots is allocated first.
    void* Take(int64_t chunkSlots);
    void Give(void* slot) noexcept;
    void Clear() noexcept;
    void Swap(SlabPool& o) noexcept;

  private:
    struct Chunk {
        Chunk* next;
        size_t bytes;
    };
    size_t slotSize_;
    size_t slotAlign_;
    size_t headerSize_;
    Chunk* chunks_ = nullptr;
    unsigned char* bump_ = nullptr;
    unsigned char* bumpEnd_ = nullptr;
    void* freeList_ = nullptr;
};

template <typename T> class CPtrArrayT {
  public:
    using element_type = T;

    CPtrArrayT() : growBy_(ReadDefaultGrowBy()) {}
    CPtrArrayT(const CPtrArrayT& o) : CPtrArrayT() { Copy(o); }
    CPtrArrayT(CPtrArrayT&& o) : CPtrArrayT() { Swap(o); }
    CPtrArrayT& operator=(const CPtrArrayT& o) { return Copy(o); }
    CPtrArrayT& operator=(CPtrArrayT&& o) noexcept {
        if (this != &o) {
            RemoveAll();
            Swap(o);
        }
        return *this;
    }
    ~CPtrArrayT() { RemoveAll(); }

    // Element i (-1 = the last); the spare element for an empty array or any other index outside the array.
    T* ElementAt(int i) {
        if (i == -1)
            i = count_ - 1;
        return i >= 0 && i < count_ ? items_[i] : &spare_;
    }
    const T* ElementAt(int i) const { return const_cast<CPtrArrayT*>(this)->ElementAt(i); }

    // Appends a new default element, assigned from *source when source is given. Returns 1; an allocation that
    // fails throws std::bad_alloc and leaves the array as it was.
    int Add(const T* source) {
        Emplace(count_, source);
        return 1;
    }
    int AddDefault() { return Add(nullptr); }
    // Appends n new elements (nothing for n <= 0), element k (0 to n - 1, in that order) default-constructed and
    // then passed to init(element, k). The array is left with the capacity, grow step and counter that n calls of
    // Add leave, but the block grows once and the new elements share one slab chunk. Strong guarantee.
    template <typename Init> void AddMany(int n, Init&& init);

    // Removes element i (-1 = the last) and moves the later ones down; 0 when i is outside the array.
    int RemoveAt(int i);
    // Destroys every element, releases the block and restarts the growth from DefaultGrowBy; the spare stays.
    void RemoveAll() noexcept;
    // Deep copy of source's elements, count, capacity and grow step (the grow counter restarts at 0).
    CPtrArrayT& Copy(const CPtrArrayT& source);

    int GetCount() const { return count_; }
    int GetCapacity() const { return capacity_; }
    int GetGrowBy() const { return growBy_; }
    int GetGrowCounter() const { return growCounter_; }
    bool IsEmpty() const { return count_ == 0; }

  protected:
    // Makes a new element at pos (0 to count) under the growth rule and returns it: default construction, then
    // init(element). Strong guarantee: on any exception the array is unchanged.
    template <typename Init> T* EmplaceWith(int pos, Init&& init);
    T* Emplace(int pos, const T* source) {
        return EmplaceWith(pos, [source](T& e) {
            if (source)
                e = *source;
        });
    }
    // Only for an array without a block: n (> 0) elements, each assigned from value.
    void FillNew(int n, const T& value);

    int growBy_;

  private:
    static constexpr size_t kSlotAlign = alignof(T) > alignof(void*) ? alignof(T) : alignof(void*);
    static constexpr size_t kSlotSize =
        ((sizeof(T) > sizeof(void*) ? sizeof(T) : sizeof(void*)) + kSlotAlign - 1) / kSlotAlign * kSlotAlign;

    template <typename Init> static T* Make(SlabPool& pool, int64_t chunkSlots, Init&& init);
    static void Destroy(SlabPool& pool, T* e) noexcept {
        e->~T();
        pool.Give(e);
    }
    static T** AllocBlock(int64_t slots) {
        auto* b = static_cast<T**>(std::calloc(static_cast<size_t>(slots), sizeof(T*)));
        if (!b)
            throw std::bad_alloc();
        return b;
    }
    void Swap(CPtrArrayT& o) noexcept {
        std::swap(items_, o.items_);
        std::swap(count_, o.count_);
        std::swap(capacity_, o.capacity_);
        std::swap(growBy_, o.growBy_);
        std::swap(growCounter_, o.growCounter_);
        pool_.Swap(o.pool_);
    }

    T** items_ = nullptr;
    int count_ = 0;
    int capacity_ = 0;
    int growCounter_ = 0;
    SlabPool pool_{kSlotSize, kSlotAlign};
    T spare_{};
};

template <typename T>
template <typename Init>
T* CPtrArrayT<T>::Make(SlabPool& pool, int64_t chunkSlots, Init&& init) {
    void* slot = pool.Take(chunkSlots);
    T* e;
    try {
        e = new (slot) T();
    } catch (...) {
        pool.Give(slot);
        throw;
    }
    try {
        init(*e);
    } catch (...) {
        Destroy(pool, e);
        throw;
    }
    return e;
}

template <typename T>
template <typename Init>
T* CPtrArrayT<T>::EmplaceWith(int pos, Init&& init) {
    if (growBy_ < 1)
        growBy_ = ReadDefaultGrowBy();
    // The capacity this append needs, with the grow step and counter it would leave.
    int64_t newCapacity = capacity_;
    int64_t newGrowBy = growBy_;
    int newCounter = growCounter_;
    if (!items_) {
        newCapacity = growBy_; // first block; the grow counter is not touched
    } else if (count_ == capacity_) {
        if (growCounter_ >= 16) {
            newGrowBy *= 16;
            newCounter = 0;
        } else {
            ++newCounter;
        }
        newCapacity = capacity_ + newGrowBy;
    }
    if (newCapacity > INT_MAX)
        throw std::bad_alloc(); // the count of slots must stay a 32-bit index

    T* e = Make(pool_, newCapacity - count_, init);
    if (newCapacity != capacity_ || !items_) {
        auto* block = static_cast<T**>(std::realloc(items_, static_cast<size_t>(newCapacity) * sizeof(T*)));
        if (!block) {
            Destroy(pool_, e);
            throw std::bad_alloc();
        }
        PrefaultBlock(block + capacity_, static_cast<size_t>(newCapacity - capacity_) * sizeof(T*));
        std::memset(block + capacity_, 0, static_cast<size_t>(newCapacity - capacity_) * sizeof(T*));
        if (items_) {
            growBy_ = static_cast<int>(newGrowBy);
            growCounter_ = newCounter;
        }
        items_ = block;
        capacity_ = static_cast<int>(newCapacity);
    }
    std::memmove(items_ + pos + 1, items_ + pos, static_cast<size_t>(count_ - pos) * sizeof(T*));
    items_[pos] = e;
    ++count_;
    return e;
}

template <typename T>
template <typename Init>
void CPtrArrayT<T>::AddMany(int n, Init&& init) {
    if (n <= 0)
        return;
    if (growBy_ < 1)
        growBy_ = ReadDefaultGrowBy();
    // The growth that n appends one at a time go through (the rule of EmplaceWith).
    int64_t capacity = capacity_;
    int64_t growBy = growBy_;
    int counter = growCounter_;
    const int64_t need = int64_t(count_) + n;
    if (!items_)
        capacity = growBy; // first block; the grow counter is not touched
    while (need > capacity) {
        if (counter >= 16) {
            growBy *= 16;
            counter = 0;
        } else {
            ++counter;
        }
        capacity += growBy;
    }
    if (capacity > INT_MAX)
        throw std::bad_alloc();

    // A grown block is made aside, so a failure leaves the array as it was.
    const bool grows = !items_ || capacity != capacity_;
    T** block = items_;
    if (grows) {
        block = AllocBlock(capacity);
        PrefaultBlock(block, static_cast<size_t>(capacity) * sizeof(T*));
        if (count_)
            std::memcpy(block, items_, static_cast<size_t>(count_) * sizeof(T*));
    }
    int made = 0;
    try {
        for (; made < n; ++made)
            block[count_ + made] = Make(pool_, capacity - count_ - made, [&init, made](T& e) { init(e, made); });
    } catch (...) {
        for (int k = 0; k < made; ++k) {
            Destroy(pool_, block[count_ + k]);
            block[count_ + k] = nullptr;
        }
        if (grows)
            std::free(block);
        throw;
    }
    if (grows) {
        std::free(items_);
        items_ = block;
        capacity_ = static_cast<int>(capacity);
        growBy_ = static_cast<int>(growBy);
        growCounter_ = counter;
    }
    count_ += n;
}

template <typename T> int CPtrArrayT<T>::RemoveAt(int i) {
    if (i == -1)
        i = count_ - 1;
    if (!items_ || i < 0 || i >= count_)
        return 0;
    Destroy(pool_, items_[i]);
    std::memmove(items_ + i, items_ + i + 1, static_cast<size_t>(count_ - i - 1) * sizeof(T*));
    items_[--count_] = nullptr;
    return 1;
}

template <typename T> void CPtrArrayT<T>::RemoveAll() noexcept {
    if constexpr (!std::is_trivially_destructible_v<T>) {
        for (int i = 0; i < count_; ++i)
            items_[i]->~T();
    }
    pool_.Clear();
    std::free(items_);
    items_ = nullptr;
    count_ = capacity_ = growCounter_ = 0;
    growBy_ = ReadDefaultGrowBy();
}

template <typename T> CPtrArrayT<T>& CPtrArrayT<T>::Copy(const CPtrArrayT& source) {
    if (&source == this)
        return *this;
    // Built aside first, so a failed copy leaves this array as it was.
    SlabPool pool(kSlotSize, kSlotAlign);
    T** block = nullptr;
    int made = 0;
    if (source.capacity_ > 0) {
        block = AllocBlock(source.capacity_);
        try {
            for (; made < source.count_; ++made) {
                const T* src = source.items_[made];
                block[made] = Make(pool, source.capacity_ - made, [src](T& e) { e = *src; });
            }
        } catch (...) {
            for (int i = 0; i < made; ++i)
                block[i]->~T();
            std::free(block);
            throw;
        }
    }
    RemoveAll();
    items_ = block;
    count_ = made;
    capacity_ = source.capacity_;
    growBy_ = source.growBy_;
    pool_.Swap(pool);
    return *this;
}

template <typename T> void CPtrArrayT<T>::FillNew(int n, const T& value) {
    items_ = AllocBlock(n);
    capacity_ = n;
    for (int i = 0; i < n; ++i) {
        items_[i] = Make(pool_, n - i, [&value](T& e) { e = value; });
        count_ = i + 1;
    }
}

// Array of 32-bit integers; a new element holds the appended value (0 when none is given).
class CIntArray : public CPtrArrayT<int> {
  public:
    CIntArray() = default;
    // n elements holding value; growBy is the grow step when above 0 (else DefaultGrowBy).
    CIntArray(int n, const int& value, int growBy) {
        if (growBy > 0)
            growBy_ = growBy;
        if (n > 0)
            FillNew(n, value);
    }
    CIntArray& Copy(const CIntArray& source) {
        CPtrArrayT::Copy(source);
        return *this;
    }
};

template <typename Unit> class CItemListT;

// Array of strings of one width: CStrArrayW, CStrArrayA, CStrArray32.
template <typename Unit> class CStrArrayT : public CPtrArrayT<CStrT<Unit>> {
    using Base = CPtrArrayT<CStrT<Unit>>;

  public:
    using Str = CStrT<Unit>;

    CStrArrayT() = default;
    CStrArrayT(const CStrArrayT&) = default;
    CStrArrayT(CStrArrayT&&) = default;
    CStrArrayT& operator=(const CStrArrayT& o) { return Copy(o); }
    CStrArrayT& operator=(CStrArrayT&&) = default;
    CStrArrayT& Copy(const CStrArrayT& source) {
        Base::Copy(source);
        return *this;
    }

    using Base::Add;
    // Appends a copy of s (attr copied as the string's assignment copies it).
    CStrArrayT& Add(const Str& s) {
        Base::Emplace(this->GetCount(), &s);
        return *this;
    }
    // Appends a copy of the zero-terminated text s (a null s appends an empty string).
    CStrArrayT& Add(const Unit* s) {
        Base::EmplaceWith(this->GetCount(), [s](Str& e) { e = s; });
        return *this;
    }
    // Appends the first n units of p (-1: up to its terminator); n = 0 appends an empty string without reading p.
    CStrArrayT& Add(const Unit* p, int n) {
        Base::EmplaceWith(this->GetCount(), [p, n](Str& e) {
            if (n != 0)
                e.Assign(p, n);
        });
        return *this;
    }

    // Every element's text followed by CR LF, the last one included; capacity = total length + 1, attr 0.
    Str JoinLines() const {
        return JoinTexts(this->GetCount(), [this](int i) -> const Str& { return *this->ElementAt(i); });
    }
    // The same over the texts of an item list's items (defined in text/matchresult.h).
    static Str JoinLines(const CItemListT<Unit>& list);

  private:
    template <typename TextAt> static Str JoinTexts(int n, TextAt&& textAt);
};

template <typename Unit>
template <typename TextAt>
CStrT<Unit> CStrArrayT<Unit>::JoinTexts(int n, TextAt&& textAt) {
    uint64_t total = 0;
    for (int i = 0; i < n; ++i)
        total += static_cast<uint64_t>(textAt(i).GetLength()) + 2;
    Str r;
    if (total == 0)
        return r;
    if (total >= Str::kMaxCapacity)
        throw std::bad_alloc();
    // Fill sizes the buffer to exactly total + 1 units; the texts are then copied over the fill units.
    r.Fill(static_cast<int>(total), Unit(0));
    Unit* out = &r.GetAt(0);
    for (int i = 0; i < n; ++i) {
        const Str& s = textAt(i);
        const size_t len = static_cast<size_t>(s.GetLength());
        if (len)
            std::memcpy(out, s.GetBuffer(), len * sizeof(Unit));
        out[len] = Unit('\r');
        out[len + 1] = Unit('\n');
        out += len + 2;
    }
    return r;
}

using CStrArrayW = CStrArrayT<char16_t>;
using CStrArrayA = CStrArrayT<char>;
using CStrArray32 = CStrArrayT<char32_t>;

// Destroy and release one string made with new.
inline void DeleteStrW(CStrW* s) { delete s; }
inline void DeleteStrA(CStrA* s) { delete s; }
inline void DeleteStr32(CStr32* s) { delete s; }

// Array of string arrays (attribute and prop tables, inserted texts).
class CStrArrayTable : public CPtrArrayT<CStrArrayW> {
  public:
    // Appends a new empty string array; 1.
    int AddEmpty() { return Add(nullptr); }
};
