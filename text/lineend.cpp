// Line navigation in three widths and the code-point line splitter.
#include "text/lineend.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/ptrarray.h"

// Constant-initialised to LineEndNone, the same style InitLibraryGlobals sets, so reads before
// start-up see it.
int LibraryLineEndStyle = LineEndNone;

namespace lineend_detail {

namespace {

template <typename Unit> const Unit* FindEitherScalar(const Unit* p, const Unit* end, Unit a, Unit b) {
    while (p < end && *p != a && *p != b) ++p;
    return p;
}

#if defined(__SSE2__)
// Sixteen bytes at a time: a mask with one bit per byte that equals a or b (units of 1 or 2 bytes).
template <typename Unit> inline unsigned MatchMask(const Unit* p, __m128i va, __m128i vb) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i eq;
    // For 16-bit units the word compare sets both bytes of a match, so the mask holds two bits per
    // unit.
    if constexpr (sizeof(Unit) == 1)
        eq = _mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb));
    else
        eq = _mm_or_si128(_mm_cmpeq_epi16(v, va), _mm_cmpeq_epi16(v, vb));
    return static_cast<unsigned>(_mm_movemask_epi8(eq));
}

// Scans two 16-byte blocks per round, and the first block's mask wins when it has any bit. The
// lowest set bit is the hit's byte offset, which is divided by the unit size: for char16_t, a
// match in unit 3 sets bits 6 and 7, and ctz 6 / 2 gives 3. Fewer than 32 remaining bytes go to
// the scalar loop.
template <typename Unit> const Unit* FindEitherVector(const Unit* p, const Unit* end, Unit a, Unit b) {
    constexpr int kStep = 16 / sizeof(Unit);
    const __m128i va = sizeof(Unit) == 1 ? _mm_set1_epi8(char(a)) : _mm_set1_epi16(short(a));
    const __m128i vb = sizeof(Unit) == 1 ? _mm_set1_epi8(char(b)) : _mm_set1_epi16(short(b));
    while (end - p >= 2 * kStep) {
        const unsigned m0 = MatchMask(p, va, vb), m1 = MatchMask(p + kStep, va, vb);
        if (m0 | m1) {
            const unsigned m = m0 ? m0 : m1;
            return p + (m0 ? 0 : kStep) + __builtin_ctz(m) / int(sizeof(Unit));
        }
        p += 2 * kStep;
    }
    return FindEitherScalar(p, end, a, b);
}
#endif

} // namespace

const char* FindEitherUnit(const char* p, const char* end, char a, char b) {
    // With a single target, memchr does the search; its null result becomes end to keep the return
    // convention.
    if (a == b) {
        const void* hit = p < end ? std::memchr(p, a, size_t(end - p)) : nullptr;
        return hit ? static_cast<const char*>(hit) : end;
    }
#if defined(__SSE2__)
    return FindEitherVector(p, end, a, b);
#else
    return FindEitherScalar(p, end, a, b);
#endif
}

const char16_t* FindEitherUnit(const char16_t* p, const char16_t* end, char16_t a, char16_t b) {
#if defined(__SSE2__)
    return FindEitherVector(p, end, a, b);
#else
    return FindEitherScalar(p, end, a, b);
#endif
}

// 32-bit units have no vector path.
const char32_t* FindEitherUnit(const char32_t* p, const char32_t* end, char32_t a, char32_t b) {
    return FindEitherScalar(p, end, a, b);
}

} // namespace lineend_detail

namespace {

using namespace lineend_detail;

// Any n other than -1 is used as given, so a negative n reaches the callers' len < 1 test.
template <typename Unit> int64_t TextLength(const Unit* p, int n) {
    if (n != -1) return n;
    int64_t len = 0;
    while (p[len]) ++len;
    return len;
}

int ResolveStyle(int style) { return style == -1 ? LibraryLineEndStyle : style; }

// The CR and LF of the break test, in the native and in the byte-swapped form of the unit.
template <typename Unit> bool IsCR(Unit u) {
    // The shift is 8 bits for char16_t and 24 for char32_t; for char the second test is skipped.
    return u == kCR<Unit> || (sizeof(Unit) > 1 && u == Unit(Unit(0x0D) << (8 * (sizeof(Unit) - 1))));
}
template <typename Unit> bool IsLF(Unit u) {
    return u == kLF<Unit> || (sizeof(Unit) > 1 && u == Unit(Unit(0x0A) << (8 * (sizeof(Unit) - 1))));
}

// Reads LibraryLineEndStyle directly instead of a style argument. Example under CR LF: a
// null-terminated CR with n = -1 gives 1, because the terminator after it ends the pair, while the
// same CR with n = 1 gives 0 for lack of a next unit.
template <typename Unit> int IsLineBreakT(const Unit* p, int n) {
    if (!p || (n < 1 && n != -1)) return 0;
    const int s = LibraryLineEndStyle;
    if (!IsKnownStyle(s)) return 0;
    const bool terminated = n == -1;
    if (terminated && *p == 0) return 1;
    // With n = -1 the unit after p exists (p is no terminator), and a terminator there ends a pair.
    const bool hasNext = terminated || n >= 2;
    switch (s) {
    case LineEndLF: return IsLF(*p);
    case LineEndCR: return IsCR(*p);
    case LineEndMixed:
    case LineEndNone: return IsCR(*p) || IsLF(*p);
    default: {
        if (*p == 0) return 1;
        const bool crlf = s == LineEndCRLF;
        if (!(crlf ? IsCR(*p) : IsLF(*p)) || !hasNext) return 0;
        const Unit next = p[1];
        return (crlf ? IsLF(next) : IsCR(next)) || (terminated && next == 0);
    }
    }
}

// Example under CR LF: for CR LF CR LF a b, the pairs are skipped and the result points at a; for
// CR LF CR LF alone, the skip reaches the end and the result is null.
template <typename Unit> const Unit* SkipLineBreaksT(const Unit* p, int n, int style) {
    if (!p) return nullptr;
    const int64_t len = TextLength(p, n);
    const int s = ResolveStyle(style);
    if (len < 1 || !IsKnownStyle(s)) return nullptr;
    const Unit* q = SkipBreaks(p, p + len, s);
    return q == p + len ? nullptr : q;
}

template <typename Unit> const Unit* FindLineEndT(const Unit* p, int n, int style) {
    if (!p) return nullptr;
    const int64_t len = TextLength(p, n);
    const int s = ResolveStyle(style);
    // Here an empty text or a bad style returns p itself, not null.
    if (len < 1 || !IsKnownStyle(s)) return p;
    return FindBreak(p, p + len, s);
}

template <typename Unit> const Unit* NextLineStartT(const Unit* p, int style, int n) {
    if (!p) return nullptr;
    const int64_t len = TextLength(p, n);
    const int s = ResolveStyle(style);
    if (len < 1 || !IsKnownStyle(s)) return nullptr;
    const Unit* end = p + len;
    const Unit* b = FindBreak(p, end, s);
    if (b == end) return nullptr;
    // AfterBreak steps over a pair under CR LF and LF CR, and under LineEndNone over a CR LF or LF
    // CR; a break that ends the text leaves no next line.
    const Unit* next = AfterBreak(b, end, s);
    return next == end ? nullptr : next;
}

} // namespace

// Each width-specific entry point instantiates the same template, with char, char16_t or char32_t
// units.
int IsLineBreakA(const char* p, int n) { return IsLineBreakT(p, n); }
int IsLineBreakW(const char16_t* p, int n) { return IsLineBreakT(p, n); }
int IsLineBreak32(const char32_t* p, int n) { return IsLineBreakT(p, n); }

const char* SkipLineBreaksA(const char* p, int n, int style) { return SkipLineBreaksT(p, n, style); }
const char16_t* SkipLineBreaksW(const char16_t* p, int n, int style) { return SkipLineBreaksT(p, n, style); }
const char32_t* SkipLineBreaks32(const char32_t* p, int n, int style) { return SkipLineBreaksT(p, n, style); }

const char* FindLineEndA(const char* p, int n, int style) { return FindLineEndT(p, n, style); }
const char16_t* FindLineEndW(const char16_t* p, int n, int style) { return FindLineEndT(p, n, style); }
const char32_t* FindLineEnd32(const char32_t* p, int n, int style) { return FindLineEndT(p, n, style); }

// Here the style comes before n, unlike in the other three groups.
const char* NextLineStartA(const char* p, int style, int n) { return NextLineStartT(p, style, n); }
const char16_t* NextLineStartW(const char16_t* p, int style, int n) { return NextLineStartT(p, style, n); }
const char32_t* NextLineStart32(const char32_t* p, int style, int n) { return NextLineStartT(p, style, n); }

CStrArray32& SplitLines32(const CStr32& text, CStrArray32& out) {
    // Clears out first so it holds only this text's lines; each reported line is added by start
    // and length, with the length narrowed to int.
    out.RemoveAll();
    const char32_t* units = text.GetBuffer();
    const int n = text.GetLength();
    // A length of 0 appends an empty string.
    WalkLines(units, n, LineWalkStyle(units, n),
              [&](const char32_t* start, int64_t length) { out.Add(start, int(length)); });
    return out;
}
