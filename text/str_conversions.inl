// Conversions between the string widths, the narrow copy and formatting.
#pragma once

#include "text/encoding.h"
#include "text/format.h"

// Converts n UTF-16 units to code points in a new buffer of n + 1 units (terminated); *count receives the number
// of code points.
template <typename Unit>
Unit* CStrT<Unit>::CodePointsFromUtf16(const char16_t* s, uint64_t n, uint64_t* count) {
    Unit* b = AllocUnits(n + 1);
    uint64_t j = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            b[j++] = static_cast<Unit>(CodePointFromSurrogates(u, s[i + 1]));
            ++i;
        } else {
            b[j++] = u;
        }
    }
    b[j] = 0;
    *count = j;
    return b;
}

template <typename Unit>
template <typename From>
    requires((std::is_same_v<Unit, char> && std::is_same_v<From, char16_t>) ||
             (std::is_same_v<Unit, char16_t> && std::is_same_v<From, char>))
CStrT<Unit>::CStrT(const CStrT<From>& s) {
    const uint64_t n = s.length_;
    Unit* b = AllocUnits(n + 1);
    uint64_t m;
    if constexpr (std::is_same_v<Unit, char>) {
        m = Utf16ToCp1252(s.GetBuffer(), n, b);
        attr = s.attr;
    } else {
        m = Utf8ToUtf16(s.GetBuffer(), n, b);
    }
    if (m < n) { // a pair became one byte, or several bytes one unit: keep capacity = length + 1
        Unit* exact = nullptr;
        try {
            exact = AllocUnits(m + 1);
        } catch (...) {
            delete[] b;
            throw;
        }
        std::memcpy(exact, b, m * sizeof(Unit));
        delete[] b;
        b = exact;
    }
    buffer_ = b;
    buffer_[m] = 0;
    length_ = static_cast<uint32_t>(m);
    capacity_ = static_cast<uint32_t>(m + 1);
}

template <typename Unit>
template <typename From>
    requires(std::is_same_v<Unit, char32_t> && std::is_same_v<From, char16_t>)
CStrT<Unit>::CStrT(const From* s) {
    const uint64_t n = qtext_detail::UnitLength(s);
    uint64_t count = 0;
    buffer_ = CodePointsFromUtf16(s, n, &count);
    length_ = static_cast<uint32_t>(count);
    capacity_ = static_cast<uint32_t>(n + 1);
}

template <typename Unit>
template <typename From>
    requires(std::is_same_v<Unit, char32_t> && std::is_same_v<From, char16_t>)
CStrT<Unit>& CStrT<Unit>::operator=(const From* s) {
    if (!s) {
        Empty();
        return *this;
    }
    const uint64_t n = qtext_detail::UnitLength(s);
    uint64_t count = 0;
    Unit* b = CodePointsFromUtf16(s, n, &count);
    ReplaceBuffer(b, count, n + 1);
    attr = 0;
    return *this;
}

template <typename Unit>
template <typename From>
    requires(std::is_same_v<Unit, char32_t> && std::is_same_v<From, char16_t>)
CStrT<Unit>& CStrT<Unit>::operator=(const CStrT<From>& s) {
    if (s.length_ == 0) {
        Empty();
        return *this;
    }
    uint64_t count = 0;
    Unit* b = CodePointsFromUtf16(s.GetBuffer(), s.length_, &count);
    ReplaceBuffer(b, count, uint64_t{s.length_} + 1);
    attr = 0;
    return *this;
}

// Code points to UTF-16 in a buffer of 2n + 1 units: below 0x10000 one unit of the same value, up to 0x10FFFF a
// surrogate pair, above that one unit of the low 16 bits.
template <typename Unit> CStrT<Unit> CStrT<Unit>::FromCodePointUnits(const char32_t* p, uint64_t n) {
    CStrT out;
    if (n == 0)
        return out;
    if (2 * n + 1 > kMaxCapacity)
        qtext_detail::ThrowTooLarge();
    Unit* b = AllocUnits(2 * n + 1);
    uint64_t j = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t cp = p[i];
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            b[j++] = static_cast<Unit>(0xD800 + ((cp - 0x10000) >> 10));
            b[j++] = static_cast<Unit>(0xDC00 + (cp & 0x3FF));
        } else {
            b[j++] = static_cast<Unit>(cp & 0xFFFF);
        }
    }
    out.ReplaceBuffer(b, j, 2 * n + 1);
    return out;
}

template <typename Unit>
CStrT<Unit> CStrT<Unit>::FromCodePoints(const CStrT<char32_t>& s)
    requires std::is_same_v<Unit, char16_t>
{
    return FromCodePointUnits(s.GetBuffer(), s.length_);
}

template <typename Unit>
CStrT<Unit> CStrT<Unit>::FromCodePoints(const char32_t* p)
    requires std::is_same_v<Unit, char16_t>
{
    return FromCodePointUnits(p, qtext_detail::UnitLength(p));
}

template <typename Unit>
CStrT<char> CStrT<Unit>::ToUtf8() const
    requires std::is_same_v<Unit, char16_t>
{
    const uint64_t m = Utf16ToUtf8Length(GetBuffer(), length_);
    CStrT<char> out;
    char* b = CStrT<char>::AllocUnits(m + 1);
    Utf16ToUtf8(GetBuffer(), length_, b);
    out.ReplaceBuffer(b, m, m + 1);
    return out;
}

template <typename Unit>
const char* CStrT<Unit>::MakeNarrowCopy()
    requires std::is_same_v<Unit, char16_t>
{
    std::free(narrowCopy_);
    narrowCopy_ = static_cast<char*>(ConvertEncoding(GetBuffer(), ConvUtf16ToCodePage, CodePageAnsi, -1, nullptr));
    return narrowCopy_;
}

// Counts the result first; formats straight into the buffer that receives it, except when the format or an
// argument lies in the buffer that is reused, which is then formatted aside and copied.
template <typename Unit> void CStrT<Unit>::FormatInto(bool append, const char16_t* format, va_list args) {
    va_list counting;
    va_copy(counting, args);
    FormatAliasCheck alias{buffer_, buffer_ ? buffer_ + capacity_ : nullptr};
    const int64_t n = VFormatUtf16(nullptr, format, counting, &alias);
    va_end(counting);
    if (buffer_ && format >= buffer_ && format < buffer_ + capacity_)
        alias.aliased = true;
    if (n < 0 || (n == 0 && append))
        return;
    if (n == 0) {
        Empty();
        return;
    }
    const uint64_t start = append ? length_ : 0;
    const uint64_t total = start + static_cast<uint64_t>(n);
    if (total + 1 > kMaxCapacity)
        qtext_detail::ThrowTooLarge();
    if (total < capacity_) {
        if (alias.aliased) {
            std::unique_ptr<Unit[]> aside(new Unit[static_cast<size_t>(n)]);
            VFormatUtf16(aside.get(), format, args);
            std::memcpy(buffer_ + start, aside.get(), static_cast<size_t>(n) * sizeof(Unit));
        } else {
            VFormatUtf16(buffer_ + start, format, args);
        }
        length_ = static_cast<uint32_t>(total);
        buffer_[total] = 0;
        return;
    }
    Unit* b = AllocUnits(total + 1);
    if (start)
        std::memcpy(b, buffer_, start * sizeof(Unit));
    VFormatUtf16(b + start, format, args); // the old buffer is still alive
    ReplaceBuffer(b, total, total + 1);
}

template <typename Unit>
CStrT<Unit>& CStrT<Unit>::Format(const char16_t* format, ...)
    requires std::is_same_v<Unit, char16_t>
{
    va_list args;
    va_start(args, format);
    try {
        FormatInto(false, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return *this;
}

template <typename Unit>
CStrT<Unit>& CStrT<Unit>::AppendFormat(const char16_t* format, ...)
    requires std::is_same_v<Unit, char16_t>
{
    va_list args;
    va_start(args, format);
    try {
        FormatInto(true, format, args);
    } catch (...) {
        va_end(args);
        throw;
    }
    va_end(args);
    return *this;
}
