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

} // namespace tmx_scan
