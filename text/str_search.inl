// Searching, comparing and replacing occurrences in CStrT.
//
// Every class and case test is a table lookup (text/charclass.h). Case-insensitive searches lower the needle
// once and compare it with the lowered units of the text; replacements write their result in one pass, never
// moving the text once per occurrence.
#pragma once

#include "text/charclass.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qsearch_detail {

// Lower-case forms per width: the unit table, the AnsiCharTable byte, ToLowerCodePoint.
template <typename Unit> struct ExactFold {
    Unit operator()(Unit c) const { return c; }
};
template <typename Unit> struct LowerFold;
template <> struct LowerFold<char16_t> {
    const char16_t* lower = UnitClasses().lower;
    char16_t operator()(char16_t c) const { return lower[c]; }
};
template <> struct LowerFold<char> {
    const AnsiCharEntry* table = AnsiCharTable();
    char operator()(char c) const { return static_cast<char>(table[static_cast<unsigned char>(c)].lowerByte); }
};
template <> struct LowerFold<char32_t> {
    // Units of the BMP that are no valid code points (surrogates, noncharacters) are their own lower form.
    const char16_t* lower = UnitClasses().lower;
    char32_t operator()(char32_t c) const { return c < 0x10000 ? lower[c] : c; }
};

// Class masks per width.
template <typename Unit> struct ClassOf;
template <> struct ClassOf<char16_t> {
    const uint16_t* mask = UnitClasses().mask;
    CharClassMask operator()(char16_t c) const { return mask[c]; }
};
template <> struct ClassOf<char> {
    const AnsiCharEntry* table = AnsiCharTable();
    CharClassMask operator()(char c) const { return table[static_cast<unsigned char>(c)].mask; }
};
template <> struct ClassOf<char32_t> {
    CharClassMask operator()(char32_t c) const { return GetCharClassMask32(c); }
};

template <typename Unit> inline int SzLength(const Unit* s) {
    if (!s)
        return 0;
    size_t n = 0;
    while (s[n])
        ++n;
    return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n);
}

// The number of units the search operations see: none for an invalid string (a negative length).
template <typename Unit> inline int SearchLength(const CStrT<Unit>& s) { return std::max(s.GetLength(), 0); }

// A needle or set in its folded form: the units themselves for exact comparison, otherwise a lowered copy.
template <typename Unit, typename Fold> class Folded {
  public:
    Folded(const Unit* s, int n, Fold fold) {
        if constexpr (std::is_same_v<Fold, ExactFold<Unit>>) {
            data_ = s;
        } else {
            Unit* d = n <= kInline ? inline_ : (heap_.reset(new Unit[n]), heap_.get());
            for (int i = 0; i < n; ++i)
                d[i] = fold(s[i]);
            data_ = d;
        }
    }
    const Unit* data() const { return data_; }

  private:
    static constexpr int kInline = 64;
    Unit inline_[kInline];
    std::unique_ptr<Unit[]> heap_;
    const Unit* data_;
};

// Resolves the start of a search in a text of n units; false when the search gives -1.
inline bool ResolveStart(int n, int& start, bool backward) {
    if (start == S_DEFAULT_OFFSET)
        start = backward ? n - 1 : 0;
    return start >= 0 && start < n;
}

// Marks candidate positions 32 at a time without branches (so that the scan does not hang on branch prediction
// over the text) and confirms them in order: `marks(i)` gives bit j for a candidate at i + j, `candidate(i)`
// tests one position, `verify(p)` confirms a candidate.
template <typename Marks, typename Candidate, typename Verify>
inline int ScanCandidates(int from, int last, Marks marks, Candidate candidate, Verify verify) {
    int i = from;
    for (; last - i >= 31; i += 32)
        for (uint32_t bits = marks(i); bits; bits &= bits - 1)
            if (verify(i + __builtin_ctz(bits)))
                return i + __builtin_ctz(bits);
    for (; i <= last; ++i)
        if (candidate(i) && verify(i))
            return i;
    return -1;
}

#if defined(__SSE2__)
inline __m128i LoadUnits(const char16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Candidate bits of 16 positions from two vectors of eight comparison results.
inline uint32_t MarkBits(__m128i lo, __m128i hi) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(lo, hi)));
}
#endif

// The units whose lower-case form is a given unit: every unit that lowers to another one, grouped by that form.
class LowerPreimages {
  public:
    static const LowerPreimages& Get() {
        static const LowerPreimages instance;
        return instance;
    }
    // Writes the units that lower to f into out; returns their number, or -1 when there are more than `room`.
    int Of(char16_t f, char16_t* out, int room) const {
        int count = 0;
        if (UnitClasses().lower[f] == f)
            out[count++] = f;
        for (uint32_t k = start_[f]; k < start_[f + 1u]; ++k) {
            if (count == room)
                return -1;
            out[count++] = units_[k];
        }
        return count;
    }

  private:
    LowerPreimages() : start_(0x10001, 0) {
        const char16_t* lower = UnitClasses().lower;
        for (uint32_t u = 0; u < 0x10000; ++u)
            if (lower[u] != u)
                ++start_[lower[u] + 1u];
        for (uint32_t f = 0; f < 0x10000; ++f)
            start_[f + 1] += start_[f];
        units_.resize(start_[0x10000]);
        std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
        for (uint32_t u = 0; u < 0x10000; ++u)
            if (lower[u] != u)
                units_[fill[lower[u]]++] = static_cast<char16_t>(u);
    }
    std::vector<uint32_t> start_;  // units_[start_[f] .. start_[f + 1]) lower to f
    std::vector<char16_t> units_;
};

// Forward search of one needle, prepared once and run any number of times: Next(h, n, from) is the first
// position p in [from, n - m] where fold(h[p + k]) == needle[k] for every k < m, or -1. Candidates are the
// positions whose first and last units match. UTF-16 text compares eight positions per vector against the units
// that can stand there (for NoCase: the units whose lower form is the needle's unit), so no unit of the text is
// looked up to find a candidate.
template <typename Unit, typename Fold> class Searcher {
  public:
    Searcher(const Unit* needle, int m, Fold fold) : needle_(needle, m, fold), m_(m), fold_(fold) {
#if defined(__SSE2__)
        if constexpr (std::is_same_v<Unit, char16_t>) {
            const Unit* nd = needle_.data();
            if constexpr (std::is_same_v<Fold, ExactFold<Unit>>) {
                firstSet_[0] = nd[0];
                finalSet_[0] = nd[m - 1];
                nf_ = nl_ = 1;
            } else {
                const LowerPreimages& pre = LowerPreimages::Get();
                nf_ = pre.Of(nd[0], firstSet_, kRoom);
                nl_ = pre.Of(nd[m - 1], finalSet_, kRoom);
            }
        }
#endif
    }

    int Next(const Unit* h, int n, int from) const {
        const Unit* nd = needle_.data();
        const int m = m_;
        if (from > n - m)
            return -1;
        if constexpr (std::is_same_v<Unit, char> && std::is_same_v<Fold, ExactFold<Unit>>) {
            const void* p = memmem(h + from, static_cast<size_t>(n - from), nd, static_cast<size_t>(m));
            return p ? static_cast<int>(static_cast<const char*>(p) - h) : -1;
        }
        const Fold fold = fold_;
        // Both ends tested without a branch between them.
        auto candidate = [&](int i) {
            return (int(fold(h[i]) == nd[0]) & int(fold(h[i + m - 1]) == nd[m - 1])) != 0;
        };
        auto verify = [&](int i) {
            int k = 1;
            while (k < m - 1 && fold(h[i + k]) == nd[k])
                ++k;
            return k >= m - 1;
        };
#if defined(__SSE2__)
        if constexpr (std::is_same_v<Unit, char16_t>) {
            if (nf_ > 0 && nl_ > 0) {
                __m128i firstV[kRoom], finalV[kRoom];
                for (int k = 0; k < nf_; ++k)
                    firstV[k] = _mm_set1_epi16(static_cast<short>(firstSet_[k]));
                for (int k = 0; k < nl_; ++k)
                    finalV[k] = _mm_set1_epi16(static_cast<short>(finalSet_[k]));
                auto anyOf = [](__m128i v, const __m128i* set, int count) {
                    __m128i r = _mm_cmpeq_epi16(v, set[0]);
                    for (int k = 1; k < count; ++k)
                        r = _mm_or_si128(r, _mm_cmpeq_epi16(v, set[k]));
                    return r;
                };
                auto scan = [&](auto match8) {
                    auto marks = [&](int i) {
                        return MarkBits(match8(i), match8(i + 8)) | MarkBits(match8(i + 16), match8(i + 24)) << 16;
                    };
                    return ScanCandidates(from, n - m, marks, candidate, verify);
                };
                if (nf_ == 1 && nl_ == 1)
                    return scan([&](int i) {
                        return _mm_and_si128(_mm_cmpeq_epi16(LoadUnits(h + i), firstV[0]),
                                             _mm_cmpeq_epi16(LoadUnits(h + i + m - 1), finalV[0]));
                    });
                return scan([&](int i) {
                    return _mm_and_si128(anyOf(LoadUnits(h + i), firstV, nf_),
                                         anyOf(LoadUnits(h + i + m - 1), finalV, nl_));
                });
            }
        }
#endif
        auto marks = [&](int i) {
            uint32_t bits = 0;
            for (int j = 0; j < 32; ++j)
                bits |= static_cast<uint32_t>(candidate(i + j)) << j;
            return bits;
        };
        return ScanCandidates(from, n - m, marks, candidate, verify);
    }

  private:
    static constexpr int kRoom = 4;
    Folded<Unit, Fold> needle_;
    int m_;
    Fold fold_;
    char16_t firstSet_[kRoom] = {}, finalSet_[kRoom] = {}; // UTF-16: the units a candidate starts / ends with
    int nf_ = 0, nl_ = 0;
};

// Last position p <= min(from, n - m) where the needle matches.
template <typename Unit, typename Fold>
inline int SearchBackward(const Unit* h, int n, const Unit* needle, int m, int from, Fold fold) {
    const Unit first = needle[0];
    for (int i = std::min(from, n - m); i >= 0; --i) {
        if (fold(h[i]) != first)
            continue;
        int k = 1;
        while (k < m && fold(h[i + k]) == needle[k])
            ++k;
        if (k == m)
            return i;
    }
    return -1;
}

// Find with the start rules of the library.
template <typename Unit, typename Fold>
inline int Find(const Unit* h, int n, const Unit* needle, int m, int start, bool backward, Fold fold) {
    if (!ResolveStart(n, start, backward) || m <= 0 || m > n)
        return -1;
    if (backward) {
        Folded<Unit, Fold> nd(needle, m, fold);
        return SearchBackward(h, n, nd.data(), m, start, fold);
    }
    return Searcher<Unit, Fold>(needle, m, fold).Next(h, n, start);
}

template <typename Unit, typename Pred> inline int FindUnit(const Unit* h, int n, int start, bool backward, Pred pred) {
    if (!ResolveStart(n, start, backward))
        return -1;
    if (backward) {
        for (int i = start; i >= 0; --i)
            if (pred(h[i]))
                return i;
    } else {
        for (int i = start; i < n; ++i)
            if (pred(h[i]))
                return i;
    }
    return -1;
}

// The first (last) unit for which `outside` holds; -1 forward on an empty text, else S_NOT_IN_SET.
template <typename Unit, typename Pred> inline int FindOutside(const Unit* h, int n, bool backward, Pred outside) {
    if (backward) {
        for (int i = n - 1; i >= 0; --i)
            if (outside(h[i]))
                return i;
    } else {
        if (n == 0)
            return -1;
        for (int i = 0; i < n; ++i)
            if (outside(h[i]))
                return i;
    }
    return S_NOT_IN_SET;
}

template <typename Unit, typename Fold> inline bool Equal(const Unit* a, const Unit* b, int n, Fold fold) {
    if constexpr (std::is_same_v<Fold, ExactFold<Unit>>) {
        return n < 1 || std::memcmp(a, b, static_cast<size_t>(n) * sizeof(Unit)) == 0;
    } else {
        for (int i = 0; i < n; ++i)
            if (fold(a[i]) != fold(b[i]))
                return false;
        return true;
    }
}

// Which ends of an occurrence must not touch a word unit.
enum WordTest { kWordStart = 1, kWordEnd = 2, kWhole = 3, kAnyOccurrence = 0 };

template <typename Unit> inline bool Bounded(const Unit* h, int n, int p, int m, int test, ClassOf<Unit> cls) {
    if ((test & kWordStart) && p > 0 && (cls(h[p - 1]) & SYM_WORD))
        return false;
    if ((test & kWordEnd) && p + m < n && (cls(h[p + m]) & SYM_WORD))
        return false;
    return true;
}

// The first non-overlapping occurrence from `start` that passes the word test, stepping past rejected ones.
template <typename Unit, typename Fold>
inline int FindWord(const Unit* h, int n, const Unit* needle, int m, int start, int test, Fold fold) {
    if (!ResolveStart(n, start, false) || m <= 0 || m > n)
        return -1;
    const Searcher<Unit, Fold> searcher(needle, m, fold);
    ClassOf<Unit> cls;
    for (int pos = start;;) {
        const int p = searcher.Next(h, n, pos);
        if (p < 0 || Bounded(h, n, p, m, test, cls))
            return p;
        pos = p + m;
    }
}

// Non-overlapping occurrences from the first unit that pass the word test.
template <typename Unit, typename Fold>
inline int Count(const Unit* h, int n, const Unit* needle, int m, int test, Fold fold) {
    if (m <= 0 || m > n)
        return 0;
    const Searcher<Unit, Fold> searcher(needle, m, fold);
    ClassOf<Unit> cls;
    int count = 0;
    for (int pos = 0;;) {
        const int p = searcher.Next(h, n, pos);
        if (p < 0)
            return count;
        if (test == kAnyOccurrence || Bounded(h, n, p, m, test, cls))
            ++count;
        pos = p + m;
    }
}

template <typename Unit, typename Fold>
inline int FindEnclosed(const CStrT<Unit>& s, const CStrT<Unit>& open, const CStrT<Unit>& close, int start,
                        bool backward, int& length, Fold fold) {
    const Unit* h = s.GetBuffer();
    const int n = SearchLength(s), lo = SearchLength(open), lc = SearchLength(close);
    const Unit *po = open.GetBuffer(), *pc = close.GetBuffer();
    length = 0;
    int q, r;
    if (lo == lc && Equal(po, pc, lo, fold)) {
        // Equal delimiters pair consecutive occurrences.
        if (backward) {
            const int p = Find(h, n, po, lo, start, true, fold);
            q = p < 0 ? -1 : Find(h, n, po, lo, p - 1, true, fold);
        } else {
            q = Find(h, n, po, lo, start, false, fold);
        }
        if (q < 0)
            return -1;
        r = Find(h, n, pc, lc, q + 1, false, fold);
        if (r < 0 || q + lo > r)
            return -1;
    } else {
        q = Find(h, n, po, lo, start, backward, fold);
        if (q < 0)
            return -1;
        r = Find(h, n, pc, lc, q + lo, false, fold);
        if (r < 0)
            return -1;
    }
    length = r - q - lo;
    return q + lo;
}

} // namespace qsearch_detail

// ---- free comparisons of raw buffers: 1 when the first n units are equal; n < 1 gives 1 ----

inline int EqualNW(const char16_t* a, const char16_t* b, int n) {
    return qsearch_detail::Equal(a, b, n, qsearch_detail::ExactFold<char16_t>());
}
inline int EqualNNoCaseW(const char16_t* a, const char16_t* b, int n) {
    return qsearch_detail::Equal(a, b, n, qsearch_detail::LowerFold<char16_t>());
}
inline int EqualNA(const char* a, const char* b, int n) {
    return qsearch_detail::Equal(a, b, n, qsearch_detail::ExactFold<char>());
}
inline int EqualNNoCaseA(const char* a, const char* b, int n) {
    return qsearch_detail::Equal(a, b, n, qsearch_detail::LowerFold<char>());
}
inline int EqualN32(const char32_t* a, const char32_t* b, int n) {
    return qsearch_detail::Equal(a, b, n, qsearch_detail::ExactFold<char32_t>());
}
inline int EqualNNoCase32(const char32_t* a, const char32_t* b, int n) {
    return qsearch_detail::Equal(a, b, n, qsearch_detail::LowerFold<char32_t>());
}

// ---- tests ----

namespace qsearch_detail {
template <typename Unit> using Exact = ExactFold<Unit>;
template <typename Unit> using Lower = LowerFold<Unit>;
} // namespace qsearch_detail

template <typename Unit> bool CStrT<Unit>::operator==(const CStrT& o) const {
    const int n = qsearch_detail::SearchLength(*this);
    return n == qsearch_detail::SearchLength(o) &&
           qsearch_detail::Equal(GetBuffer(), o.GetBuffer(), n, qsearch_detail::Exact<Unit>());
}

template <typename Unit> bool CStrT<Unit>::operator!=(const CStrT& o) const { return !(*this == o); }

template <typename Unit> bool CStrT<Unit>::operator==(const Unit* s) const {
    if (!s)
        return false;
    const int n = qsearch_detail::SearchLength(*this);
    return n == qsearch_detail::SzLength(s) && qsearch_detail::Equal(GetBuffer(), s, n, qsearch_detail::Exact<Unit>());
}

template <typename Unit> bool CStrT<Unit>::EqualsNoCase(const CStrT& o) const {
    const int n = qsearch_detail::SearchLength(*this);
    return n == qsearch_detail::SearchLength(o) &&
           qsearch_detail::Equal(GetBuffer(), o.GetBuffer(), n, qsearch_detail::Lower<Unit>());
}

namespace qsearch_detail {
// The needle is not empty, not longer than the text, and equals the text at its head (or tail).
template <typename Unit, typename Fold>
inline bool HasAtEnd(const Unit* h, int n, const Unit* needle, int m, bool tail, Fold fold) {
    return m > 0 && m <= n && Equal(tail ? h + (n - m) : h, needle, m, fold);
}
} // namespace qsearch_detail

template <typename Unit> bool CStrT<Unit>::StartsWith(const CStrT& needle) const {
    return qsearch_detail::HasAtEnd(GetBuffer(), qsearch_detail::SearchLength(*this), needle.GetBuffer(),
                                    qsearch_detail::SearchLength(needle), false, qsearch_detail::Exact<Unit>());
}

template <typename Unit> bool CStrT<Unit>::StartsWith(const Unit* s) const {
    return qsearch_detail::HasAtEnd(GetBuffer(), qsearch_detail::SearchLength(*this), s, qsearch_detail::SzLength(s),
                                    false, qsearch_detail::Exact<Unit>());
}

template <typename Unit> bool CStrT<Unit>::StartsWithNoCase(const CStrT& needle) const {
    return qsearch_detail::HasAtEnd(GetBuffer(), qsearch_detail::SearchLength(*this), needle.GetBuffer(),
                                    qsearch_detail::SearchLength(needle), false, qsearch_detail::Lower<Unit>());
}

template <typename Unit> bool CStrT<Unit>::EndsWith(const CStrT& needle) const {
    return qsearch_detail::HasAtEnd(GetBuffer(), qsearch_detail::SearchLength(*this), needle.GetBuffer(),
                                    qsearch_detail::SearchLength(needle), true, qsearch_detail::Exact<Unit>());
}

template <typename Unit> bool CStrT<Unit>::EndsWithNoCase(const CStrT& needle) const {
    return qsearch_detail::HasAtEnd(GetBuffer(), qsearch_detail::SearchLength(*this), needle.GetBuffer(),
                                    qsearch_detail::SearchLength(needle), true, qsearch_detail::Lower<Unit>());
}

template <typename Unit> bool CStrT<Unit>::Contains(const CStrT& needle) const { return Find(needle) >= 0; }

template <typename Unit> bool CStrT<Unit>::Contains(const Unit* s) const { return Find(s) >= 0; }

template <typename Unit> bool CStrT<Unit>::ContainsNoCase(const CStrT& needle) const {
    return FindNoCase(needle) >= 0;
}

template <typename Unit> bool CStrT<Unit>::ContainsChar(Unit c) const { return FindChar(c) >= 0; }

template <typename Unit> bool CStrT<Unit>::ContainsCharType(uint32_t mask) const { return FindCharType(mask) >= 0; }

template <typename Unit> bool CStrT<Unit>::IsAllDigits() const {
    const Unit* h = GetBuffer();
    for (int i = 0, n = qsearch_detail::SearchLength(*this); i < n && h[i] != 0; ++i)
        if (h[i] < Unit('0') || h[i] > Unit('9'))
            return false;
    return true;
}

template <typename Unit> bool CStrT<Unit>::HasAnyOf(const CStrT& symbols) const {
    const Unit* set = symbols.GetBuffer();
    const int k = qsearch_detail::SearchLength(symbols);
    return k > 0 && qsearch_detail::FindUnit(GetBuffer(), qsearch_detail::SearchLength(*this), 0, false,
                                             [&](Unit c) { return std::find(set, set + k, c) != set + k; }) >= 0;
}

template <typename Unit> bool CStrT<Unit>::HasAnyOfNoCase(const CStrT& symbols) const {
    const int k = qsearch_detail::SearchLength(symbols);
    if (k == 0)
        return false;
    const qsearch_detail::Lower<Unit> fold;
    const qsearch_detail::Folded<Unit, qsearch_detail::Lower<Unit>> set(symbols.GetBuffer(), k, fold);
    const Unit* b = set.data();
    return qsearch_detail::FindUnit(GetBuffer(), qsearch_detail::SearchLength(*this), 0, false, [&](Unit c) {
               return std::find(b, b + k, fold(c)) != b + k;
           }) >= 0;
}

// ---- searches ----

template <typename Unit> int CStrT<Unit>::Find(const CStrT& needle, int start, bool backward) const {
    return qsearch_detail::Find(GetBuffer(), qsearch_detail::SearchLength(*this), needle.GetBuffer(),
                                qsearch_detail::SearchLength(needle), start, backward, qsearch_detail::Exact<Unit>());
}

template <typename Unit> int CStrT<Unit>::Find(const Unit* needle, int start, bool backward) const {
    return qsearch_detail::Find(GetBuffer(), qsearch_detail::SearchLength(*this), needle,
                                qsearch_detail::SzLength(needle), start, backward, qsearch_detail::Exact<Unit>());
}

template <typename Unit> int CStrT<Unit>::FindNoCase(const CStrT& needle, int start, bool backward) const {
    return qsearch_detail::Find(GetBuffer(), qsearch_detail::SearchLength(*this), needle.GetBuffer(),
                                qsearch_detail::SearchLength(needle), start, backward, qsearch_detail::Lower<Unit>());
}

template <typename Unit> int CStrT<Unit>::FindNoCase(const Unit* needle, int start) const {
    return qsearch_detail::Find(GetBuffer(), qsearch_detail::SearchLength(*this), needle,
                                qsearch_detail::SzLength(needle), start, false, qsearch_detail::Lower<Unit>());
}

template <typename Unit> int CStrT<Unit>::FindChar(Unit c, int start, bool backward) const {
    return qsearch_detail::FindUnit(GetBuffer(), qsearch_detail::SearchLength(*this), start, backward,
                                    [c](Unit u) { return u == c; });
}

template <typename Unit> int CStrT<Unit>::FindCharNoCase(Unit c, int start, bool backward) const {
    const qsearch_detail::Lower<Unit> fold;
    const Unit lc = fold(c);
    return qsearch_detail::FindUnit(GetBuffer(), qsearch_detail::SearchLength(*this), start, backward,
                                    [&](Unit u) { return fold(u) == lc; });
}

template <typename Unit> int CStrT<Unit>::FindCharType(uint32_t mask, int start, bool backward) const {
    const qsearch_detail::ClassOf<Unit> cls;
    return qsearch_detail::FindUnit(GetBuffer(), qsearch_detail::SearchLength(*this), start, backward,
                                    [&](Unit u) { return CharClassMatches(cls(u), mask); });
}

template <typename Unit> int CStrT<Unit>::FindNotOneOf(const Unit* symbols, bool backward) const {
    const int k = qsearch_detail::SzLength(symbols);
    return qsearch_detail::FindOutside(GetBuffer(), qsearch_detail::SearchLength(*this), backward,
                                       [&](Unit c) { return std::find(symbols, symbols + k, c) == symbols + k; });
}

template <typename Unit> int CStrT<Unit>::FindNotOneOfNoCase(const Unit* symbols, bool backward) const {
    const int k = qsearch_detail::SzLength(symbols);
    const qsearch_detail::Lower<Unit> fold;
    const qsearch_detail::Folded<Unit, qsearch_detail::Lower<Unit>> set(symbols, k, fold);
    const Unit* b = set.data();
    return qsearch_detail::FindOutside(GetBuffer(), qsearch_detail::SearchLength(*this), backward,
                                       [&](Unit c) { return std::find(b, b + k, fold(c)) == b + k; });
}

template <typename Unit> int CStrT<Unit>::FindNotCharType(uint32_t mask, bool backward) const {
    const qsearch_detail::ClassOf<Unit> cls;
    return qsearch_detail::FindOutside(GetBuffer(), qsearch_detail::SearchLength(*this), backward,
                                       [&](Unit c) { return !CharClassMatches(cls(c), mask); });
}

#define QSEARCH_WORD_MEMBER(Name, Test, Fold)                                                                          \
    template <typename Unit> int CStrT<Unit>::Name(const CStrT& needle, int start) const {                             \
        return qsearch_detail::FindWord(GetBuffer(), qsearch_detail::SearchLength(*this), needle.GetBuffer(),          \
                                        qsearch_detail::SearchLength(needle), start, qsearch_detail::Test,              \
                                        qsearch_detail::Fold<Unit>());                                                 \
    }
QSEARCH_WORD_MEMBER(FindWordStart, kWordStart, Exact)
QSEARCH_WORD_MEMBER(FindWordEnd, kWordEnd, Exact)
QSEARCH_WORD_MEMBER(FindWordNoCase, kWhole, Lower)
QSEARCH_WORD_MEMBER(FindWordStartNoCase, kWordStart, Lower)
QSEARCH_WORD_MEMBER(FindWordEndNoCase, kWordEnd, Lower)
#undef QSEARCH_WORD_MEMBER

template <typename Unit> int CStrT<Unit>::FindWord(const CStrT& needle) const {
    return qsearch_detail::FindWord(GetBuffer(), qsearch_detail::SearchLength(*this), needle.GetBuffer(),
                                    qsearch_detail::SearchLength(needle), 0, qsearch_detail::kWhole,
                                    qsearch_detail::Exact<Unit>());
}

template <typename Unit>
int CStrT<Unit>::FindEnclosed(const CStrT& open, const CStrT& close, int start, bool backward, int& length) const {
    return qsearch_detail::FindEnclosed(*this, open, close, start, backward, length, qsearch_detail::Exact<Unit>());
}

template <typename Unit>
int CStrT<Unit>::FindEnclosedNoCase(const CStrT& open, const CStrT& close, int start, bool backward,
                                    int& length) const {
    return qsearch_detail::FindEnclosed(*this, open, close, start, backward, length, qsearch_detail::Lower<Unit>());
}

template <typename Unit>
CStrT<Unit> CStrT<Unit>::SubstringEnclosed(const CStrT& open, const CStrT& close, int start, bool backward) const {
    int length = 0;
    const int p = FindEnclosed(open, close, start, backward, length);
    return p < 0 ? CStrT() : Mid(p, length);
}

template <typename Unit>
CStrT<Unit> CStrT<Unit>::SubstringEnclosedNoCase(const CStrT& open, const CStrT& close, int start,
                                                 bool backward) const {
    int length = 0;
    const int p = FindEnclosedNoCase(open, close, start, backward, length);
    return p < 0 ? CStrT() : Mid(p, length);
}

// ---- counts ----

#define QSEARCH_COUNT_MEMBER(Name, Test, Fold)                                                                         \
    template <typename Unit> int CStrT<Unit>::Name(const CStrT& needle) const {                                        \
        return qsearch_detail::Count(GetBuffer(), qsearch_detail::SearchLength(*this), needle.GetBuffer(),             \
                                     qsearch_detail::SearchLength(needle), qsearch_detail::Test,                       \
                                     qsearch_detail::Fold<Unit>());                                                    \
    }
QSEARCH_COUNT_MEMBER(Count, kAnyOccurrence, Exact)
QSEARCH_COUNT_MEMBER(CountNoCase, kAnyOccurrence, Lower)
// Both word counts use the one whole-word test of FindWord.
QSEARCH_COUNT_MEMBER(CountWords, kWhole, Exact)
QSEARCH_COUNT_MEMBER(CountWordsNoCase, kWhole, Lower)
QSEARCH_COUNT_MEMBER(CountWordStarts, kWordStart, Exact)
QSEARCH_COUNT_MEMBER(CountWordStartsNoCase, kWordStart, Lower)
QSEARCH_COUNT_MEMBER(CountWordEnds, kWordEnd, Exact)
QSEARCH_COUNT_MEMBER(CountWordEndsNoCase, kWordEnd, Lower)
#undef QSEARCH_COUNT_MEMBER

template <typename Unit> int CStrT<Unit>::Count(const Unit* needle) const {
    return qsearch_detail::Count(GetBuffer(), qsearch_detail::SearchLength(*this), needle,
                                 qsearch_detail::SzLength(needle), qsearch_detail::kAnyOccurrence,
                                 qsearch_detail::Exact<Unit>());
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::AssignMid(const CStrT& src, int start, int count) {
    const int n = qsearch_detail::SearchLength(src);
    int take = 0;
    if (start >= 0 && start < n && count != 0)
        take = (count == -1 || count > n - start) ? n - start : std::max(count, 0);
    AssignUnits(take > 0 ? src.GetBuffer() + start : src.GetBuffer(), static_cast<uint64_t>(take)); // src may be *this
    attr = 0;
    return *this;
}

// ---- replacements ----

namespace qsearch_detail {
// A copy of an argument that lies inside the buffer about to change.
template <typename Unit> class Detached {
  public:
    Detached(const Unit* p, int n, const Unit* buffer, uint64_t capacity) : data_(p) {
        if (p && n > 0 && !std::less<const Unit*>()(p, buffer) && std::less<const Unit*>()(p, buffer + capacity)) {
            copy_.assign(p, p + n);
            data_ = copy_.data();
        }
    }
    const Unit* data() const { return data_; }

  private:
    std::vector<Unit> copy_;
    const Unit* data_;
};
} // namespace qsearch_detail

template <typename Unit>
template <typename Fold>
CStrT<Unit>& CStrT<Unit>::ReplaceOccurrences(const Unit* needle, int nLen, const Unit* replacement, int mLen,
                                             int occurrence, int start, Fold fold) {
    using namespace qsearch_detail;
    const int len = SearchLength(*this);
    if (start < 0 || start >= len || nLen <= 0 || nLen > len - start || occurrence < 0)
        return *this;
    const uint64_t n = static_cast<uint64_t>(nLen), m = static_cast<uint64_t>(mLen);
    // Arguments that lie in the text itself are copied before the text changes.
    const Detached<Unit> ownNeedle(needle, nLen, buffer_, capacity_), rep(replacement, mLen, buffer_, capacity_);
    const Searcher<Unit, Fold> searcher(ownNeedle.data(), nLen, fold);
    const Unit* rp = rep.data();
    Unit* h = buffer_;
    auto next = [&](int from) { return searcher.Next(h, len, from); };

    if (occurrence > 0) {
        int p = next(start);
        for (int k = 1; p >= 0 && k < occurrence; ++k)
            p = next(p + nLen);
        if (p < 0)
            return *this;
        const uint64_t tail = len - p - n, newLen = len - n + m;
        if (newLen < capacity_) {
            std::memmove(h + p + m, h + p + n, (tail + 1) * sizeof(Unit));
            std::memcpy(h + p, rp, m * sizeof(Unit));
            length_ = static_cast<uint32_t>(newLen);
        } else {
            // As a deletion followed by an insertion: the insertion's growth rule.
            const uint64_t kept = len - n;
            const uint64_t cap = GrowCapacity(kept, m);
            Unit* b = AllocUnits(cap);
            std::memcpy(b, h, static_cast<size_t>(p) * sizeof(Unit));
            std::memcpy(b + p, rp, m * sizeof(Unit));
            std::memcpy(b + p + m, h + p + n, tail * sizeof(Unit));
            ReplaceBuffer(b, newLen, cap);
        }
        return *this;
    }

    if (m <= n) {
        // In place: the write position never passes the read position.
        uint64_t w = static_cast<uint64_t>(start), read = w;
        for (int p = next(start); p >= 0; p = next(static_cast<int>(read))) {
            if (m < n)
                std::memmove(h + w, h + read, (p - read) * sizeof(Unit));
            w += p - read;
            std::memcpy(h + w, rp, m * sizeof(Unit));
            w += m;
            read = p + n;
        }
        if (m < n && read != static_cast<uint64_t>(start)) {
            std::memmove(h + w, h + read, (len - read) * sizeof(Unit));
            w += len - read;
            h[w] = 0;
            length_ = static_cast<uint32_t>(w);
        }
        return *this;
    }

    // Longer replacement: count the occurrences, then build the result in one buffer of its final size.
    uint64_t count = 0;
    for (int p = next(start); p >= 0; p = next(p + nLen))
        ++count;
    if (count == 0)
        return *this;
    const uint64_t newLen = len + count * (m - n);
    if (newLen + 1 > kMaxCapacity)
        throw std::bad_alloc();
    const uint64_t cap = newLen < capacity_ ? capacity_ : std::min<uint64_t>(len / 2 + newLen + 17, kMaxCapacity);
    Unit* b = AllocUnits(cap);
    uint64_t w = 0, read = 0;
    for (int p = next(start); p >= 0; p = next(p + nLen)) {
        std::memcpy(b + w, h + read, (p - read) * sizeof(Unit));
        w += p - read;
        std::memcpy(b + w, rp, m * sizeof(Unit));
        w += m;
        read = p + n;
    }
    std::memcpy(b + w, h + read, (len - read) * sizeof(Unit));
    ReplaceBuffer(b, newLen, cap);
    return *this;
}

template <typename Unit>
CStrT<Unit>& CStrT<Unit>::ReplaceAll(const CStrT& needle, const CStrT& replacement, int occurrence, bool incase,
                                     int start) {
    const Unit *nd = needle.GetBuffer(), *rp = replacement.GetBuffer();
    const int n = qsearch_detail::SearchLength(needle), m = qsearch_detail::SearchLength(replacement);
    return incase ? ReplaceOccurrences(nd, n, rp, m, occurrence, start, qsearch_detail::Lower<Unit>())
                  : ReplaceOccurrences(nd, n, rp, m, occurrence, start, qsearch_detail::Exact<Unit>());
}

template <typename Unit>
CStrT<Unit>& CStrT<Unit>::ReplaceAll(const Unit* needle, const Unit* replacement, bool incase)
    requires(sizeof(Unit) != 1)
{
    if (!needle || !replacement)
        return *this;
    const int n = qsearch_detail::SzLength(needle), m = qsearch_detail::SzLength(replacement);
    return incase ? ReplaceOccurrences(needle, n, replacement, m, 0, 0, qsearch_detail::Lower<Unit>())
                  : ReplaceOccurrences(needle, n, replacement, m, 0, 0, qsearch_detail::Exact<Unit>());
}

template <typename Unit>
CStrT<Unit>& CStrT<Unit>::ReplaceAll(const Unit* needle, const Unit* replacement, int occurrence)
    requires(sizeof(Unit) == 1)
{
    if (!needle || !replacement)
        return *this;
    return ReplaceOccurrences(needle, qsearch_detail::SzLength(needle), replacement,
                              qsearch_detail::SzLength(replacement), occurrence, 0, qsearch_detail::Exact<Unit>());
}

template <typename Unit>
template <typename Pred>
CStrT<Unit>& CStrT<Unit>::ReplaceUnitsWhere(Pred pred, Unit to, int occurrence) {
    const int len = qsearch_detail::SearchLength(*this);
    if (len == 0 || occurrence < 0)
        return *this;
    for (int i = 0, seen = 0; i < len; ++i) {
        if (!pred(buffer_[i]))
            continue;
        if (occurrence == 0) {
            buffer_[i] = to;
        } else if (++seen == occurrence) {
            buffer_[i] = to;
            break;
        }
    }
    return *this;
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::ReplaceChar(Unit from, Unit to, int occurrence) {
    return ReplaceUnitsWhere([from](Unit c) { return c == from; }, to, occurrence);
}

template <typename Unit> CStrT<Unit>& CStrT<Unit>::ReplaceCharClass(uint32_t mask, Unit to, int occurrence) {
    const qsearch_detail::ClassOf<Unit> cls;
    return ReplaceUnitsWhere([&](Unit c) { return CharClassMatches(cls(c), mask); }, to, occurrence);
}
