// Case, order, escapes and shuffling: members of CStrT and the comparators, unescapers and hexadecimal readers
// of the three widths, each written once as a template.
#pragma once

#include "text/random.h"
#include "text/str_units.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

// Case modes of ChangeCase.
inline constexpr int CASE_MODE_SENTENCE = 0;
inline constexpr int CASE_MODE_LOWER = 1;
inline constexpr int CASE_MODE_UPPER = 2;
inline constexpr int CASE_MODE_CAPITALWORD = 3;
inline constexpr int CASE_MODE_TOGGLE = 4;

// Case modes of the locale sort.
inline constexpr int SORT_LCID_NONE = 0;
inline constexpr int SORT_LCID_INCASE = 1;
inline constexpr int SORT_LCID_INVERT_CASE = 2;

// Library-wide sort settings, read by the qsort-style comparators below.
// Characters that sort before all others, in the order of the text (null: none); one per width.
template <typename Unit> inline const Unit* SortAlphabet = nullptr;
// Locale and case mode of the locale comparator: one pair for bytes and UTF-16, one for code points.
inline uint32_t SortLCIDLocale = 0;
inline int SortLCIDCaseMode = 0;
inline uint32_t SortLCIDLocale32 = 0;
inline int SortLCIDCaseMode32 = 0;
// Settings of the string-array comparators: an alphabet, and 0 (no length order), 1 (shorter first) or any other
// value (longer first).
inline const char16_t* StrSortAlphabet = nullptr;
inline int StrSortLengthOrder = 0;

// ---- locale order (str_case.cpp) ----

// Ranks the distinct UTF-16 units units[0..n) in the locale order of an LCID (0: the user's default locale) and
// a SORT_LCID_* mode: ranks[i] < ranks[j] when units[i] sorts first, equal ranks for units the locale holds equal.
// False when the LCID names no locale that round-trips or has no collator.
bool RankUnitsLCID(uint32_t lcid, int caseMode, const char16_t* units, size_t n, uint32_t* ranks);
// The locale comparison of two UTF-16 units: -1, 0 or 1; false when the LCID has no collator.
bool CompareUnitsLCID(uint32_t lcid, int caseMode, char16_t a, char16_t b, int& result);

// ---- character order ----

namespace strunits {

inline int Sign(int64_t d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Position of the first unit of s equal to c (ignoring case with incase); -1 when there is none.
template <typename Unit> inline int FindUnitSz(const Unit* s, Unit c, bool incase) {
    if (!s)
        return -1;
    const Unit k = Fold(c, incase);
    for (int i = 0; s[i]; ++i)
        if (Fold(s[i], incase) == k)
            return i;
    return -1;
}

// Characters present in the alphabet come first, by position; the others by their key (bytes: their UTF-16 form).
template <typename Unit> inline int CompareChars(const Unit* alphabet, Unit a, Unit b, bool incase) {
    if (alphabet) {
        const int pa = FindUnitSz(alphabet, a, incase), pb = FindUnitSz(alphabet, b, incase);
        if (pa >= 0 && pb >= 0)
            return Sign(pa - pb);
        if (pa >= 0)
            return -1;
        if (pb >= 0)
            return 1;
    }
    using R = UnitRules<Unit>;
    return incase ? Sign(int64_t(R::KeyNoCase(a)) - R::KeyNoCase(b)) : Sign(int64_t(R::Key(a)) - R::Key(b));
}

template <typename Unit> inline int CompareSmart(const Unit* alphabet, Unit a, Unit b) {
    const int r = CompareChars(alphabet, a, b, true);
    return r ? r : CompareChars(alphabet, a, b, false);
}

template <typename Unit> inline Unit At(const void* p) { return *static_cast<const Unit*>(p); }

inline int CompareStrings(const char16_t* alphabet, const CStrW& s, const CStrW& t, bool incase) {
    if (s.IsEmpty())
        return t.IsEmpty() ? 0 : -1;
    if (t.IsEmpty())
        return 1;
    const int n = std::min(s.GetLength(), t.GetLength());
    const char16_t* a = s.GetBuffer();
    const char16_t* b = t.GetBuffer();
    for (int i = 0; i < n; ++i)
        if (const int r = CompareChars(alphabet, a[i], b[i], incase))
            return r;
    return Sign(int64_t(s.GetLength()) - t.GetLength());
}

inline int CompareStrPtrs(const void* a, const void* b, bool incase) {
    const CStrW& s = **static_cast<const CStrW* const*>(a);
    const CStrW& t = **static_cast<const CStrW* const*>(b);
    if (StrSortLengthOrder != 0 && s.GetLength() != t.GetLength()) {
        const int shorterFirst = s.GetLength() < t.GetLength() ? -1 : 1;
        return StrSortLengthOrder == 1 ? shorterFirst : -shorterFirst;
    }
    return CompareStrings(StrSortAlphabet, s, t, incase);
}

// The UTF-16 unit by which the locale order places an element: a byte's unit in the library code page, a UTF-16
// unit itself, a code point's first UTF-16 unit (the lead surrogate of a supplementary one, the low 16 bits of a
// value above 0x10FFFF).
inline char16_t LocaleUnit(char b) { return AnsiEntry(b).wide; }
inline char16_t LocaleUnit(char16_t u) { return u; }
inline char16_t LocaleUnit(char32_t cp) {
    if (cp >= 0x10000 && cp <= 0x10FFFF)
        return char16_t(0xD800 + ((cp - 0x10000) >> 10));
    return char16_t(cp);
}

// Sorts n units by the locale order of their LocaleUnit, keeping the text order of units the locale holds equal;
// when the locale has no collator, by the smart order of the width.
template <typename Unit> void SortUnitsLCID(Unit* p, size_t n, uint32_t lcid, int caseMode) {
    std::vector<char16_t> distinct(n);
    std::transform(p, p + n, distinct.begin(), [](Unit u) { return LocaleUnit(u); });
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<uint32_t> ranks(distinct.size());
    if (!RankUnitsLCID(lcid, caseMode, distinct.data(), distinct.size(), ranks.data())) {
        const Unit* alphabet = SortAlphabet<Unit>;
        std::stable_sort(p, p + n, [alphabet](Unit a, Unit b) { return CompareSmart(alphabet, a, b) < 0; });
        return;
    }
    auto rank = [&](Unit u) {
        return ranks[std::lower_bound(distinct.begin(), distinct.end(), LocaleUnit(u)) - distinct.begin()];
    };
    std::stable_sort(p, p + n, [&](Unit a, Unit b) { return rank(a) < rank(b); });
}

} // namespace strunits

inline int CompareCharsW(const char16_t* alphabet, char16_t a, char16_t b) {
    return strunits::CompareChars(alphabet, a, b, false);
}
inline int CompareCharsNoCaseW(const char16_t* alphabet, char16_t a, char16_t b) {
    return strunits::CompareChars(alphabet, a, b, true);
}
inline int CompareCharsA(const char* alphabet, char a, char b) { return strunits::CompareChars(alphabet, a, b, false); }
inline int CompareCharsNoCaseA(const char* alphabet, char a, char b) {
    return strunits::CompareChars(alphabet, a, b, true);
}
inline int CompareChars32(const char32_t* alphabet, char32_t a, char32_t b) {
    return strunits::CompareChars(alphabet, a, b, false);
}
inline int CompareCharsNoCase32(const char32_t* alphabet, char32_t a, char32_t b) {
    return strunits::CompareChars(alphabet, a, b, true);
}

inline int FindCharNoCaseSzW(const char16_t* s, char16_t c) { return strunits::FindUnitSz(s, c, true); }
inline int FindCharNoCaseSz32(const char32_t* s, char32_t c) { return strunits::FindUnitSz(s, c, true); }

// qsort comparators over the units of a text, with the width's SortAlphabet.
inline int SortCompareW(const void* a, const void* b) {
    return CompareCharsW(SortAlphabet<char16_t>, strunits::At<char16_t>(a), strunits::At<char16_t>(b));
}
inline int SortICompareW(const void* a, const void* b) {
    return CompareCharsNoCaseW(SortAlphabet<char16_t>, strunits::At<char16_t>(a), strunits::At<char16_t>(b));
}
inline int SortSmartCompareW(const void* a, const void* b) {
    return strunits::CompareSmart(SortAlphabet<char16_t>, strunits::At<char16_t>(a), strunits::At<char16_t>(b));
}
inline int SortCompareA(const void* a, const void* b) {
    return CompareCharsA(SortAlphabet<char>, strunits::At<char>(a), strunits::At<char>(b));
}
inline int SortICompareA(const void* a, const void* b) {
    return CompareCharsNoCaseA(SortAlphabet<char>, strunits::At<char>(a), strunits::At<char>(b));
}
inline int SortSmartCompareA(const void* a, const void* b) {
    return strunits::CompareSmart(SortAlphabet<char>, strunits::At<char>(a), strunits::At<char>(b));
}
inline int SortCompare32(const void* a, const void* b) {
    return CompareChars32(SortAlphabet<char32_t>, strunits::At<char32_t>(a), strunits::At<char32_t>(b));
}
inline int SortICompare32(const void* a, const void* b) {
    return CompareCharsNoCase32(SortAlphabet<char32_t>, strunits::At<char32_t>(a), strunits::At<char32_t>(b));
}
inline int SortSmartCompare32(const void* a, const void* b) {
    return strunits::CompareSmart(SortAlphabet<char32_t>, strunits::At<char32_t>(a), strunits::At<char32_t>(b));
}
// Locale comparators (SortLCIDLocale / SortLCIDLocale32 and their case modes); the smart order where the locale
// has no collator. A whole text is better sorted with CStrT::SortLCID, which asks the locale once per distinct unit.
int SortLCIDCompareW(const void* a, const void* b);
int SortLCIDCompare32(const void* a, const void* b);

inline int CompareStringsW(const char16_t* alphabet, const CStrW& s, const CStrW& t) {
    return strunits::CompareStrings(alphabet, s, t, false);
}
inline int CompareStringsNoCaseW(const char16_t* alphabet, const CStrW& s, const CStrW& t) {
    return strunits::CompareStrings(alphabet, s, t, true);
}
// qsort comparators over an array of CStrW pointers, with StrSortLengthOrder and StrSortAlphabet.
inline int CompareStrPtrsW(const void* a, const void* b) { return strunits::CompareStrPtrs(a, b, false); }
inline int CompareStrPtrsNoCaseW(const void* a, const void* b) { return strunits::CompareStrPtrs(a, b, true); }

// ---- case ----

template <typename Unit> CStrT<Unit>& CStrT<Unit>::MakeUpper() {
    for (uint32_t i = 0; i < length_; ++i)
        buffer_[i] = strunits::UnitRules<Unit>::Upper(buffer_[i]);
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::MakeLower() {
    for (uint32_t i = 0; i < length_; ++i)
        buffer_[i] = strunits::UnitRules<Unit>::Lower(buffer_[i]);
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::InvertCase() {
    using R = strunits::UnitRules<Unit>;
    for (uint32_t i = 0; i < length_; ++i) {
        const Unit u = buffer_[i];
        buffer_[i] = (R::Classes(u) & SYM_UPPER) ? R::Lower(u) : R::Upper(u);
    }
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::ChangeCase(int mode) {
    using R = strunits::UnitRules<Unit>;
    switch (mode) {
    case CASE_MODE_SENTENCE:
        MakeLower();
        for (uint32_t i = 0; i < length_; ++i) {
            if (R::Classes(buffer_[i]) & SYM_ALPHA) {
                buffer_[i] = R::Upper(buffer_[i]);
                break;
            }
        }
        break;
    case CASE_MODE_LOWER:
        MakeLower();
        break;
    case CASE_MODE_UPPER:
        MakeUpper();
        break;
    case CASE_MODE_CAPITALWORD: {
        // Word units here: letters, '0'-'9', '_' and '&'; the first unit of every run is upper-cased.
        constexpr CharClassMask kWordUnit = SYM_ALPHA | SYM_DIGIT | SYM_UNDERSCORE | CharClassAmpersand;
        bool inWord = false;
        for (uint32_t i = 0; i < length_; ++i) {
            const bool word = (R::Classes(buffer_[i]) & kWordUnit) != 0;
            if (word && !inWord)
                buffer_[i] = R::Upper(buffer_[i]);
            inWord = word;
        }
        break;
    }
    case CASE_MODE_TOGGLE:
        InvertCase();
        break;
    default:
        break;
    }
    return *this;
}

// ---- order of the units ----

template <typename Unit> CStrT<Unit>& CStrT<Unit>::Reverse() {
    if (length_ < 2)
        return *this;
    std::reverse(buffer_, buffer_ + length_);
    if constexpr (std::is_same_v<Unit, char16_t>) {
        // A pair high-low came out low-high: put each back in order.
        for (uint32_t i = 0; i + 1 < length_; ++i) {
            const Unit a = buffer_[i], b = buffer_[i + 1];
            if (a >= 0xDC00 && a <= 0xDFFF && b >= 0xD800 && b <= 0xDBFF) {
                buffer_[i] = b;
                buffer_[i + 1] = a;
                ++i;
            }
        }
    }
    return *this;
}

template <typename Unit> void CStrT<Unit>::SwapChars(int i, int j) {
    const int n = static_cast<int>(length_);
    if (i == -1)
        i = n - 1;
    if (j == -1)
        j = n - 1;
    if (i == j || i < 0 || j < 0 || i >= n || j >= n)
        return;
    std::swap(buffer_[i], buffer_[j]);
}

// Passes of n random exchanges until the text differs from where it started. A text whose units are all equal has
// no other arrangement and is left as it is.
template <typename Unit> CStrT<Unit>& CStrT<Unit>::Shuffle() {
    const uint32_t n = length_;
    if (n < 2)
        return *this;
    if (n == 2) {
        std::swap(buffer_[0], buffer_[1]);
        return *this;
    }
    if (std::all_of(buffer_ + 1, buffer_ + n, [&](Unit u) { return u == buffer_[0]; }))
        return *this;
    const std::vector<Unit> start(buffer_, buffer_ + n);
    do {
        for (uint32_t k = 0; k < n; ++k) {
            uint32_t a, b;
            do {
                a = NextRandom() % n;
                b = NextRandom() % n;
            } while (a == b);
            std::swap(buffer_[a], buffer_[b]);
        }
    } while (std::equal(start.begin(), start.end(), buffer_));
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::SortLCID(uint32_t lcid, int caseMode) {
    if constexpr (std::is_same_v<Unit, char32_t>) {
        SortLCIDLocale32 = lcid;
        SortLCIDCaseMode32 = caseMode;
    } else {
        SortLCIDLocale = lcid;
        SortLCIDCaseMode = caseMode;
    }
    if (length_ > 1)
        strunits::SortUnitsLCID(buffer_, length_, lcid, caseMode);
    return *this;
}

// ---- escapes ----

namespace strunits {

// The letter that follows the backslash in the escape of u, or 0 when u stands for itself.
template <typename Unit> inline Unit EscapeLetter(Unit u) {
    switch (Value(u)) {
    case '\\':
        return Unit('\\');
    case 0:
        return Unit('0');
    case '\r':
        return Unit('r');
    case '\n':
        return Unit('n');
    case '\t':
        return Unit('t');
    default:
        return 0;
    }
}

// The unit an escape letter stands for (after a backslash), or -1 when the pair is no escape.
template <typename Unit> inline int64_t Unescaped(Unit letter) {
    switch (Value(letter)) {
    case '\\':
        return '\\';
    case '0':
        return 0;
    case 'r':
        return '\r';
    case 'n':
        return '\n';
    case 't':
        return '\t';
    default:
        return -1;
    }
}

template <typename Unit> inline bool IsHexDigit(Unit u, uint32_t& digit) {
    const uint32_t v = Value(u);
    if (v >= '0' && v <= '9')
        digit = v - '0';
    else if ((v | 0x20) >= 'a' && (v | 0x20) <= 'f')
        digit = (v | 0x20) - 'a' + 10;
    else
        return false;
    return true;
}

// A base-16 number read from at most maxUnits units at p (stopping at a zero unit) as the C library's strtoul
// reads it: leading white space, a sign and a "0x" prefix are taken in. read = the units consumed, 0 when no
// digit was found (value 0). The value is modulo 2^32, as a 32-bit unsigned long holds it.
template <typename Unit> inline uint32_t ParseHex(const Unit* p, int maxUnits, int& read) {
    read = 0;
    int n = 0;
    while (n < maxUnits && p[n])
        ++n;
    int i = 0;
    while (i < n && (UnitRules<Unit>::Classes(p[i]) & SYM_SPACE))
        ++i;
    bool negative = false;
    if (i < n && (p[i] == Unit('+') || p[i] == Unit('-')))
        negative = p[i++] == Unit('-');
    uint32_t digit;
    if (i + 2 < n && p[i] == Unit('0') && (p[i + 1] == Unit('x') || p[i + 1] == Unit('X')) &&
        IsHexDigit(p[i + 2], digit))
        i += 2;
    const int firstDigit = i;
    uint32_t value = 0;
    while (i < n && IsHexDigit(p[i], digit)) {
        value = value * 16 + digit;
        ++i;
    }
    if (i == firstDigit)
        return 0;
    read = i;
    return negative ? 0u - value : value;
}

// Hexadecimal codes after "\x": bytes take up to 2 digits, UTF-16 units 4, code points 8.
template <typename Unit> inline constexpr int kHexUnits = sizeof(Unit) == 1 ? 2 : sizeof(Unit) == 2 ? 4 : 8;

} // namespace strunits

inline char ParseHexCharA(const char* p, int& read) {
    return static_cast<char>(strunits::ParseHex(p, strunits::kHexUnits<char>, read));
}
inline char16_t ParseHexCharW(const char16_t* p, int& read) {
    return static_cast<char16_t>(strunits::ParseHex(p, strunits::kHexUnits<char16_t>, read));
}
inline char32_t ParseHexChar32(const char32_t* p, int& read) {
    return static_cast<char32_t>(strunits::ParseHex(p, strunits::kHexUnits<char32_t>, read));
}

// Backslash, NUL, CR, LF and TAB become two-unit escapes, in one pass: the text grows in place from its end.
template <typename Unit> CStrT<Unit>& CStrT<Unit>::ToEscaped() {
    uint64_t extra = 0;
    for (uint32_t i = 0; i < length_; ++i)
        extra += strunits::EscapeLetter(buffer_[i]) != 0;
    if (extra == 0)
        return *this;
    const uint64_t newLength = length_ + extra;
    if (newLength >= capacity_) {
        const uint64_t capacity = GrowCapacity(length_, extra);
        Unit* b = AllocUnits(capacity);
        std::memcpy(b, buffer_, length_ * sizeof(Unit));
        ReplaceBuffer(b, length_, capacity);
    }
    uint64_t w = newLength;
    buffer_[w] = 0;
    for (uint32_t i = length_; i-- > 0;) {
        const Unit u = buffer_[i];
        if (const Unit letter = strunits::EscapeLetter(u)) {
            buffer_[--w] = letter;
            buffer_[--w] = Unit('\\');
        } else {
            buffer_[--w] = u;
        }
    }
    length_ = static_cast<uint32_t>(newLength);
    return *this;
}

// One left-to-right pass: a backslash and the next unit become the unit they stand for; any other backslash stays.
template <typename Unit> CStrT<Unit>& CStrT<Unit>::ToUnescaped() {
    uint32_t w = 0, i = 0;
    while (i < length_) {
        const Unit u = buffer_[i];
        int64_t c;
        if (u == Unit('\\') && i + 1 < length_ && (c = strunits::Unescaped(buffer_[i + 1])) >= 0) {
            buffer_[w++] = static_cast<Unit>(c);
            i += 2;
        } else {
            buffer_[w++] = u;
            ++i;
        }
    }
    if (w != length_) {
        length_ = w;
        buffer_[w] = 0;
    }
    return *this;
}

// As ToUnescaped, and a backslash, 'x' and hexadecimal digits give the unit of that value.
template <typename Unit> CStrT<Unit> CStrT<Unit>::UnescapeText(const CStrT& s) {
    CStrT out(s);
    out.attr = 0;
    Unit* b = out.buffer_;
    uint32_t w = 0, i = 0;
    const uint32_t n = out.length_;
    while (i < n) {
        const Unit u = b[i];
        if (u == Unit('\\') && i + 1 < n) {
            const int64_t c = strunits::Unescaped(b[i + 1]);
            if (c >= 0) {
                b[w++] = static_cast<Unit>(c);
                i += 2;
                continue;
            }
            if (b[i + 1] == Unit('x')) {
                int read;
                const uint32_t v = strunits::ParseHex(b + i + 2, strunits::kHexUnits<Unit>, read);
                if (read > 0) {
                    b[w++] = static_cast<Unit>(v);
                    i += 2 + static_cast<uint32_t>(read);
                    continue;
                }
            }
        }
        b[w++] = u;
        ++i;
    }
    if (n > 0) {
        out.length_ = w;
        b[w] = 0;
    }
    return out;
}

inline CStrA UnescapeTextA(const CStrA& s) { return CStrA::UnescapeText(s); }
inline CStrW UnescapeTextW(const CStrW& s) { return CStrW::UnescapeText(s); }
inline CStr32 UnescapeText32(const CStr32& s) { return CStr32::UnescapeText(s); }
