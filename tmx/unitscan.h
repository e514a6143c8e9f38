// Scans of UTF-16 text for one of a few units, eight units at a time where SSE2 is there.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tmx_scan {

// The first unit in [p, end) equal to a, b or c, or end.
inline const char16_t* FindAnyOf(const char16_t* p, const char16_t* end, char16_t a, char16_t b, char16_t c) {
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(short(a)), vb = _mm_set1_epi16(short(b)), vc = _mm_set1_epi16(short(c));
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb)),
                                         _mm_cmpeq_epi16(v, vc));
        const int mask = _mm_movemask_epi8(hit);
        if (mask)
            return p + __builtin_ctz(unsigned(mask)) / 2;
        p += 8;
    }
#endif
    while (p < end && *p != a && *p != b && *p != c)
        ++p;
    return p;
}

inline const char16_t* FindUnit(const char16_t* p, const char16_t* end, char16_t a) {
    return FindAnyOf(p, end, a, a, a);
}

// The first q in [p, end) at which '<' and "tuv" in any case begin (q + 4 <= end), or, when there is none, the
// first position whose four units were not all there to look at (end - 3, or p when that is later).
inline const char16_t* FindTuvStart(const char16_t* p, const char16_t* end) {
    // Only 'T' and 't' (and so on) give 't' when 0x20 is set in them.
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi16(u'<'), t = _mm_set1_epi16(u't'), u = _mm_set1_epi16(u'u'),
                  v = _mm_set1_epi16(u'v'), lower = _mm_set1_epi16(0x20);
    auto at = [&](int k) {
        return _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), lower);
    };
    while (end - p >= 11) { // eight positions and the three units after the last of them
        const __m128i first = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), lt);
        const __m128i hit = _mm_and_si128(_mm_and_si128(first, _mm_cmpeq_epi16(at(1), t)),
                                          _mm_and_si128(_mm_cmpeq_epi16(at(2), u), _mm_cmpeq_epi16(at(3), v)));
        const int mask = _mm_movemask_epi8(hit);
        if (mask)
            return p + __builtin_ctz(unsigned(mask)) / 2;
        p += 8;
    }
#endif
    for (; end - p >= 4; ++p)
        if (p[0] == u'<' && (p[1] | 0x20) == u't' && (p[2] | 0x20) == u'u' && (p[3] | 0x20) == u'v')
            return p;
    return p;
}

} // namespace tmx_scan
