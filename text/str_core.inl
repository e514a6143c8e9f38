// Construction, assignment, access, cutting and growing of CStrT.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>

namespace qtext_detail {

// Units before the first zero; 0 for a null pointer.
template <typename Unit> inline size_t UnitLength(const Unit* s) {
    if (!s)
        return 0;
    if constexpr (std::is_same_v<Unit, char>) {
        return std::strlen(s);
    } else {
        const Unit* p = s;
        while (*p)
            ++p;
        return static_cast<size_t>(p - s);
    }
}

// True when [p, p + n) overlaps [b, b + cap).
template <typename Unit> inline bool Overlaps(const Unit* p, uint64_t n, const Unit* b, uint64_t cap) {
    if (!p || !b || n == 0)
        return false;
    auto pi = reinterpret_cast<uintptr_t>(p), bi = reinterpret_cast<uintptr_t>(b);
    return pi < bi + cap * sizeof(Unit) && bi < pi + n * sizeof(Unit);
}

// The decimal value of a text as the 32-bit wide strtol reads it with base 10: leading white space, an optional
// sign, digits; 0 when no digit follows; the int32 limits when the value does not fit. Code points above
// 0x10FFFF are read by their low 16 bits (as their UTF-16 form holds them). *consumed (may be null) receives the
// number of units read, 0 when no digit was found.
template <typename Unit> inline int ParseInt32(const Unit* p, size_t n, size_t* consumed = nullptr) {
    auto unitAt = [&](size_t i) -> uint32_t {
        uint32_t u = static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(p[i]));
        if constexpr (sizeof(Unit) == 4) {
            if (u > 0x10FFFF)
                u &= 0xFFFF;
        }
        return u;
    };
    size_t i = 0;
    while (i < n && (unitAt(i) == 0x20 || (unitAt(i) >= 0x09 && unitAt(i) <= 0x0D)))
        ++i;
    bool negative = false;
    if (i < n && (unitAt(i) == '+' || unitAt(i) == '-')) {
        negative = unitAt(i) == '-';
        ++i;
    }
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    int64_t value = 0;
    const size_t digits = i;
    for (; i < n; ++i) {
        uint32_t d = unitAt(i) - '0';
        if (d > 9)
            break;
        value = value * 10 + d;
        if (value > limit)
            value = limit; // saturated; keep consuming digits
    }
    if (consumed)
        *consumed = i > digits ? i : 0;
    return static_cast<int>(negative ? -value : value);
}

[[noreturn]] inline void ThrowTooLarge() { throw std::bad_alloc(); }

} // namespace qtext_detail

// ---- helpers ----

template <typename Unit> Unit* CStrT<Unit>::AllocUnits(uint64_t capacity) {
    if (capacity == 0 || capacity > kMaxCapacity)
        qtext_detail::ThrowTooLarge();
    return new Unit[static_cast<size_t>(capacity)];
}

// Capacity for a text of `length` units that grows by `added` units: length + length / 2 + added + 17, held to the
// largest buffer when the text itself still fits.
template <typename Unit> uint64_t CStrT<Unit>::GrowCapacity(uint64_t length, uint64_t added) {
    const uint64_t need = length + added + 1;
    if (need > kMaxCapacity)
        qtext_detail::ThrowTooLarge();
    return std::min<uint64_t>(length + length / 2 + added + 17, kMaxCapacity);
}

template <typename Unit> void CStrT<Unit>::ReplaceBuffer(Unit* b, uint64_t length, uint64_t capacity) {
    delete[] buffer_;
    buffer_ = b;
    length_ = static_cast<uint32_t>(length);
    capacity_ = static_cast<uint32_t>(capacity);
    buffer_[length_] = 0;
}

template <typename Unit> void CStrT<Unit>::ReleaseOwned() {
    delete[] buffer_;
    std::free(narrowCopy_);
    buffer_ = nullptr;
    narrowCopy_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

// Assignment growth rule: the buffer is reused when n < capacity, else a new one of n + 17 units.
template <typename Unit> void CStrT<Unit>::AssignUnits(const Unit* p, uint64_t n) {
    if (n < capacity_) {
        std::memmove(buffer_, p, n * sizeof(Unit));
        length_ = static_cast<uint32_t>(n);
        buffer_[n] = 0;
        return;
    }
    if (n + 1 > kMaxCapacity)
        qtext_detail::ThrowTooLarge();
    const uint64_t cap = std::min<uint64_t>(n + 17, kMaxCapacity);
    Unit* b = AllocUnits(cap);
    std::memcpy(b, p, n * sizeof(Unit));
    ReplaceBuffer(b, n, cap);
}

// Inserts n units at pos (0 <= pos <= length). Append/insert growth rule; a released string gets n + 1 units. A
// source inside the own buffer is read before the buffer changes.
template <typename Unit> void CStrT<Unit>::InsertUnits(uint64_t pos, const Unit* p, uint64_t n) {
    if (n == 0)
        return;
    if (!buffer_) {
        if (n + 1 > kMaxCapacity)
            qtext_detail::ThrowTooLarge();
        Unit* b = AllocUnits(n + 1);
        std::memcpy(b, p, n * sizeof(Unit));
        ReplaceBuffer(b, n, n + 1);
        return;
    }
    const uint64_t len = length_;
    if (len + n < capacity_) {
        std::unique_ptr<Unit[]> copy;
        if (pos < len && qtext_detail::Overlaps(p, n, buffer_, capacity_)) {
            copy.reset(new Unit[n]);
            std::memcpy(copy.get(), p, n * sizeof(Unit));
            p = copy.get();
        }
        std::memmove(buffer_ + pos + n, buffer_ + pos, (len - pos + 1) * sizeof(Unit));
        std::memcpy(buffer_ + pos, p, n * sizeof(Unit));
        length_ = static_cast<uint32_t>(len + n);
        return;
    }
    const uint64_t cap = GrowCapacity(len, n);
    Unit* b = AllocUnits(cap);
    std::memcpy(b, buffer_, pos * sizeof(Unit));
    std::memcpy(b + pos, p, n * sizeof(Unit)); // the old buffer is still alive here
    std::memcpy(b + pos + n, buffer_ + pos, (len - pos) * sizeof(Unit));
    ReplaceBuffer(b, len + n, cap);
}

template <typename Unit> int CStrT<Unit>::ResolveIndex(int i) const {
    if (length_ == 0)
        return -1;
    if (i == -1)
        return static_cast<int>(length_ - 1);
    if (static_cast<uint32_t>(i) >= length_)
        return -1;
    return i;
}

// ---- construction ----

template <typename Unit> CStrT<Unit>::CStrT() {
    buffer_ = AllocUnits(1);
    buffer_[0] = 0;
    capacity_ = 1;
}

template <typename Unit> CStrT<Unit>::CStrT(const Unit* s) {
    const uint64_t n = qtext_detail::UnitLength(s);
    if (n + 1 > kMaxCapacity)
        qtext_detail::ThrowTooLarge();
    buffer_ = AllocUnits(n + 1);
    if (n)
        std::memcpy(buffer_, s, n * sizeof(Unit));
    buffer_[n] = 0;
    length_ = static_cast<uint32_t>(n);
    capacity_ = static_cast<uint32_t>(n + 1);
}

template <typename Unit> CStrT<Unit>::CStrT(const CStrT& o) : CStrT(o.GetBuffer(), 0, o.GetLength()) {
    attr = o.attr;
}

template <typename Unit>
CStrT<Unit>::CStrT(CStrT&& o) noexcept
    : attr(o.attr), buffer_(o.buffer_), length_(o.length_), capacity_(o.capacity_), narrowCopy_(o.narrowCopy_) {
    o.buffer_ = nullptr;
    o.narrowCopy_ = nullptr;
    o.length_ = o.capacity_ = 0;
    o.attr = 0;
}

template <typename Unit> CStrT<Unit>::CStrT(const Unit* p, int start, int count) {
    uint64_t n = 0;
    if (p && start >= 0) {
        if (count == -1) {
            const uint64_t total = qtext_detail::UnitLength(p);
            n = static_cast<uint64_t>(start) < total ? total - start : 0;
        } else if (count > 0) {
            n = static_cast<uint64_t>(count);
        }
    }
    buffer_ = AllocUnits(n + 1);
    if (n)
        std::memcpy(buffer_, p + start, n * sizeof(Unit));
    buffer_[n] = 0;
    length_ = static_cast<uint32_t>(n);
    capacity_ = static_cast<uint32_t>(n + 1);
}

template <typename Unit> CStrT<Unit>::CStrT(Unit c, int n) {
    const uint64_t count = n > 0 ? static_cast<uint64_t>(n) : 0;
    buffer_ = AllocUnits(count + 1);
    std::fill_n(buffer_, count, c);
    buffer_[count] = 0;
    length_ = static_cast<uint32_t>(count);
    capacity_ = static_cast<uint32_t>(count + 1);
}

template <typename Unit> CStrT<Unit>::~CStrT() {
    ReleaseOwned();
    attr = 0;
    spare_ = 0;
}

template <typename Unit> void CStrT<Unit>::Empty() {
    Unit* b = AllocUnits(1);
    ReleaseOwned();
    buffer_ = b;
    buffer_[0] = 0;
    capacity_ = 1;
    attr = 0;
    spare_ = 0;
}

// ---- assignment ----

template <typename Unit> CStrT<Unit>& CStrT<Unit>::operator=(const Unit* s) {
    if (!s) {
        Empty();
    } else if (s != buffer_) {
        AssignUnits(s, qtext_detail::UnitLength(s));
        attr = 0;
    }
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::operator=(const CStrT& o) {
    if (this != &o) {
        AssignUnits(o.GetBuffer(), o.length_);
        if constexpr (std::is_same_v<Unit, char32_t>)
            attr = 0;
        else
            attr = o.attr;
    }
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::operator=(CStrT&& o) noexcept {
    if (this != &o) {
        ReleaseOwned();
        buffer_ = o.buffer_;
        length_ = o.length_;
        capacity_ = o.capacity_;
        narrowCopy_ = o.narrowCopy_;
        attr = o.attr;
        o.buffer_ = nullptr;
        o.narrowCopy_ = nullptr;
        o.length_ = o.capacity_ = 0;
        o.attr = 0;
    }
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::Assign(const Unit* p, int n) {
    if (!p || n == 0) {
        Empty();
    } else if (p != buffer_ && n >= -1) {
        AssignUnits(p, n == -1 ? qtext_detail::UnitLength(p) : static_cast<uint64_t>(n));
        attr = 0;
    }
    return *this;
}

// ---- access ----

// An index outside the text refers to the spare unit, which is cleared on every such access so that a store
// through an earlier out-of-range reference never shows up in a later read.
template <typename Unit> Unit& CStrT<Unit>::GetAt(int i) {
    const int k = ResolveIndex(i);
    if (k < 0) {
        spare_ = 0;
        return spare_;
    }
    return buffer_[k];
}

template <typename Unit> Unit CStrT<Unit>::GetAt(int i) const {
    const int k = ResolveIndex(i);
    return k < 0 ? Unit(0) : buffer_[k];
}

template <typename Unit> int CStrT<Unit>::SetAt(int i, Unit c) {
    const int k = ResolveIndex(i);
    if (k < 0)
        return -1;
    buffer_[k] = c;
    if (c == 0)
        length_ = static_cast<uint32_t>(k);
    return k;
}

template <typename Unit> int CStrT<Unit>::ToInt() const { return qtext_detail::ParseInt32(GetBuffer(), length_); }

// ---- cutting ----

template <typename Unit> CStrT<Unit>& CStrT<Unit>::Truncate(int i) {
    const int k = ResolveIndex(i);
    if (k >= 0) {
        buffer_[k] = 0;
        length_ = static_cast<uint32_t>(k);
    }
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::Delete(int pos, int count) {
    const int k = ResolveIndex(pos);
    if (k < 0 || count <= 0)
        return *this;
    const uint64_t len = length_;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), len - k);
    std::memmove(buffer_ + k, buffer_ + k + n, (len - k - n + 1) * sizeof(Unit));
    length_ = static_cast<uint32_t>(len - n);
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::DeleteHead(int n) {
    if (length_ == 0)
        return *this;
    if (n == -1)
        return Delete(0, static_cast<int>(length_ - 1));
    if (n <= 0 || static_cast<uint32_t>(n) > length_)
        return *this;
    return Delete(0, n);
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::KeepHead(int n) {
    if (length_ == 0)
        return *this;
    if (n == 0) {
        buffer_[0] = 0;
        length_ = 0;
    } else if (n > 0 && static_cast<uint32_t>(n) < length_) {
        Truncate(n);
    }
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::KeepTail(int n) {
    if (n > 0 && static_cast<uint32_t>(n) < length_)
        Delete(0, static_cast<int>(length_ - n));
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::KeepMid(int pos, int count) {
    if (length_ == 0)
        return *this;
    const bool inside = pos >= 0 && static_cast<uint32_t>(pos) < length_;
    if (count == 0) {
        if (inside || !std::is_same_v<Unit, char32_t>) {
            buffer_[0] = 0;
            length_ = 0;
        }
        return *this;
    }
    if (!inside)
        return *this;
    const uint64_t len = length_;
    if (count == -1 || (count > 0 && static_cast<uint64_t>(pos) + static_cast<uint64_t>(count) > len))
        count = static_cast<int>(len - pos);
    if (count <= 0) {
        buffer_[0] = 0;
        length_ = 0;
        return *this;
    }
    if (static_cast<uint64_t>(pos) + count < len)
        Truncate(pos + count);
    if (pos > 0)
        Delete(0, pos);
    return *this;
}

// ---- growing ----

template <typename Unit> CStrT<Unit>& CStrT<Unit>::Append(const CStrT& t) {
    InsertUnits(length_, t.GetBuffer(), t.length_);
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::Append(const Unit* s) {
    InsertUnits(length_, s, qtext_detail::UnitLength(s));
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::Append(Unit c) {
    if (buffer_ && length_ + 1 < capacity_) {
        buffer_[length_++] = c;
        buffer_[length_] = 0;
        return *this;
    }
    InsertUnits(length_, &c, 1);
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::Insert(const CStrT& t, int pos) {
    if (pos == -1)
        pos = static_cast<int>(length_);
    if (pos >= 0 && static_cast<uint32_t>(pos) <= length_)
        InsertUnits(static_cast<uint64_t>(pos), t.GetBuffer(), t.length_);
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::Insert(const Unit* s, int pos) {
    if (pos == -1)
        pos = static_cast<int>(length_);
    if (pos >= 0 && static_cast<uint32_t>(pos) <= length_)
        InsertUnits(static_cast<uint64_t>(pos), s, qtext_detail::UnitLength(s));
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::Insert(Unit c, int pos) {
    if (pos == -1)
        pos = static_cast<int>(length_);
    if (pos >= 0 && static_cast<uint32_t>(pos) <= length_)
        InsertUnits(static_cast<uint64_t>(pos), &c, 1);
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::ReplaceRange(int pos, int count, const CStrT& t) {
    const int k = ResolveIndex(pos);
    if (k < 0 || count <= 0)
        return *this;
    const uint64_t len = length_;
    const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(count), len - k);
    const uint64_t m = t.length_;
    const Unit* src = t.GetBuffer();
    std::unique_ptr<Unit[]> copy;
    if (qtext_detail::Overlaps(src, m, buffer_, capacity_)) {
        copy.reset(new Unit[m]);
        std::memcpy(copy.get(), src, m * sizeof(Unit));
        src = copy.get();
    }
    if (len - n + m >= capacity_) {
        Delete(k, static_cast<int>(n));
        InsertUnits(static_cast<uint64_t>(k), src, m);
        return *this;
    }
    if (m != n)
        std::memmove(buffer_ + k + m, buffer_ + k + n, (len - k - n) * sizeof(Unit));
    std::memcpy(buffer_ + k, src, m * sizeof(Unit));
    length_ = static_cast<uint32_t>(len - n + m);
    buffer_[length_] = 0;
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::Fill(int n, Unit c) {
    if (n < 0)
        return *this;
    const uint64_t count = static_cast<uint64_t>(n);
    if (count >= capacity_) {
        Unit* b = AllocUnits(count + 1);
        delete[] buffer_;
        buffer_ = b;
        capacity_ = static_cast<uint32_t>(count + 1);
    }
    std::fill_n(buffer_, count, c);
    buffer_[count] = 0;
    length_ = static_cast<uint32_t>(count);
    attr = 0;
    std::free(narrowCopy_);
    narrowCopy_ = nullptr;
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::Repeat(int n) {
    if (!buffer_) {
        Empty();
        return *this;
    }
    if (n < 2)
        return *this;
    const uint64_t len = length_;
    const uint64_t total = len * static_cast<uint64_t>(n);
    if (total + 1 > kMaxCapacity)
        qtext_detail::ThrowTooLarge();
    const uint64_t cap = std::min<uint64_t>(total + 17, kMaxCapacity);
    Unit* b = AllocUnits(cap);
    // One copy of the text, then the copies made so far doubled: no pass per repetition (an empty text with a
    // count near 2^31 would otherwise loop that often).
    if (total != 0) {
        std::memcpy(b, buffer_, len * sizeof(Unit));
        for (uint64_t done = len; done < total;) {
            const uint64_t k = std::min(done, total - done);
            std::memcpy(b + done, b, k * sizeof(Unit));
            done += k;
        }
    }
    ReleaseOwned();
    buffer_ = b;
    buffer_[total] = 0;
    length_ = static_cast<uint32_t>(total);
    capacity_ = static_cast<uint32_t>(cap);
    attr = 0;
    return *this;
}

template <typename Unit> CStrT<Unit> CStrT<Unit>::Mid(int pos, int count) const {
    if (count == 0 || pos < 0 || static_cast<uint32_t>(pos) >= length_)
        return CStrT();
    const uint64_t len = length_;
    if (count == -1 || (count > 0 && static_cast<uint64_t>(pos) + static_cast<uint64_t>(count) > len))
        count = static_cast<int>(len - pos);
    if (count <= 0)
        return CStrT();
    return CStrT(buffer_, pos, count);
}
