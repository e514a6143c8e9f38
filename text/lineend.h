// Line-end styles, line navigation in three widths, and the line walk that every line splitter of the
// library shares.
#pragma once

#include <cstdint>

#include "text/str.h"

template <typename Unit> class CStrArrayT;
using CStrArray32 = CStrArrayT<char32_t>;

// What ends a line when the value is used as a setting; as a detection result LineEndMixed means that
// both pair orders, or unpaired CR and LF, were seen, and LineEndNone that no break was seen.
enum LineEndStyle : int {
    LineEndLF = 0,    // LF
    LineEndCR = 1,    // CR
    LineEndCRLF = 2,  // the pair CR LF
    LineEndLFCR = 3,  // the pair LF CR
    LineEndMixed = 4, // CR or LF, each one break
    LineEndNone = 5,  // CR or LF; moving to the next line takes a CR LF or LF CR pair as one break
};

// The style used for a style argument of -1 and by the IsLineBreak tests. 5 at start-up.
extern int LibraryLineEndStyle;

// Positions are pointers into a text of n units (-1: up to the terminating zero unit); "none" is null.
// A style argument of -1 means LibraryLineEndStyle; any value outside 0-5 makes nothing a break.

// 1 when a break of LibraryLineEndStyle begins at p. The UTF-16 test also takes the byte-swapped units
// 0x0D00 and 0x0A00 for CR and LF (the 32-bit test 0x0D000000 and 0x0A000000); under CR LF and LF CR a
// zero unit is a break too, and with n = -1 the terminator at p is a break under every style.
int IsLineBreakA(const char* p, int n);
int IsLineBreakW(const char16_t* p, int n);
int IsLineBreak32(const char32_t* p, int n);

// The first position at or after p where no break begins; none when the breaks reach the end.
const char* SkipLineBreaksA(const char* p, int n, int style);
const char16_t* SkipLineBreaksW(const char16_t* p, int n, int style);
const char32_t* SkipLineBreaks32(const char32_t* p, int n, int style);

// The position of the first break at or after p, else the end of the text; p for n < 1 or a bad style.
const char* FindLineEndA(const char* p, int n, int style);
const char16_t* FindLineEndW(const char16_t* p, int n, int style);
const char32_t* FindLineEnd32(const char32_t* p, int n, int style);

// The position after the first break at or after p; none when there is no break or nothing follows it.
const char* NextLineStartA(const char* p, int style, int n);
const char16_t* NextLineStartW(const char16_t* p, int style, int n);
const char32_t* NextLineStart32(const char32_t* p, int style, int n);

// The lines of a string, without their breaks; see WalkLines.
CStrArray32& SplitLines32(const CStr32& text, CStrArray32& out);

namespace lineend_detail {

inline constexpr bool IsKnownStyle(int s) { return s >= LineEndLF && s <= LineEndNone; }

template <typename Unit> constexpr Unit kCR = Unit(0x0D);
template <typename Unit> constexpr Unit kLF = Unit(0x0A);

// First unit in [p, end) equal to a or b, or end.
const char* FindEitherUnit(const char* p, const char* end, char a, char b);
const char16_t* FindEitherUnit(const char16_t* p, const char16_t* end, char16_t a, char16_t b);
const char32_t* FindEitherUnit(const char32_t* p, const char32_t* end, char32_t a, char32_t b);

// Where the first break of style s (0-5) at or after p begins, or end when there is none.
template <typename Unit> const Unit* FindBreak(const Unit* p, const Unit* end, int s) {
    const Unit cr = kCR<Unit>, lf = kLF<Unit>;
    switch (s) {
    case LineEndLF: return FindEitherUnit(p, end, lf, lf);
    case LineEndCR: return FindEitherUnit(p, end, cr, cr);
    case LineEndMixed:
    case LineEndNone: return FindEitherUnit(p, end, cr, lf);
    default: {
        const Unit first = s == LineEndCRLF ? cr : lf, second = s == LineEndCRLF ? lf : cr;
        for (;;) {
            p = FindEitherUnit(p, end, first, first);
            if (p == end || p + 1 == end) return end;
            if (p[1] == second) return p;
            ++p;
        }
    }
    }
}

// The position after the break of style s that begins at b (b < end, a break found by FindBreak).
template <typename Unit> const Unit* AfterBreak(const Unit* b, const Unit* end, int s) {
    if (s == LineEndCRLF || s == LineEndLFCR) return b + 2;
    if (s == LineEndNone && b + 1 < end && b[1] != b[0] && (b[1] == kCR<Unit> || b[1] == kLF<Unit>))
        return b + 2;
    return b + 1;
}

// 1 when a break of style s begins at p (p < end): the same breaks that FindBreak finds.
template <typename Unit> bool BreakAt(const Unit* p, const Unit* end, int s) {
    const Unit cr = kCR<Unit>, lf = kLF<Unit>;
    switch (s) {
    case LineEndLF: return *p == lf;
    case LineEndCR: return *p == cr;
    case LineEndCRLF: return *p == cr && p + 1 < end && p[1] == lf;
    case LineEndLFCR: return *p == lf && p + 1 < end && p[1] == cr;
    case LineEndMixed:
    case LineEndNone: return *p == cr || *p == lf;
    default: return false;
    }
}

// The first position at or after p where no break of style s begins, or end.
template <typename Unit> const Unit* SkipBreaks(const Unit* p, const Unit* end, int s) {
    const Unit cr = kCR<Unit>, lf = kLF<Unit>;
    switch (s) {
    case LineEndLF: while (p < end && *p == lf) ++p; return p;
    case LineEndCR: while (p < end && *p == cr) ++p; return p;
    case LineEndMixed:
    case LineEndNone: while (p < end && (*p == cr || *p == lf)) ++p; return p;
    case LineEndCRLF:
    case LineEndLFCR: {
        // A lead unit is skipped alone or with its partner; a partner that follows no lead stops the skip.
        const Unit lead = s == LineEndCRLF ? cr : lf, partner = s == LineEndCRLF ? lf : cr;
        while (p < end && *p == lead) p += (p + 1 < end && p[1] == partner) ? 2 : 1;
        return p;
    }
    default: return end;
    }
}

template <typename Unit> bool HasCRLF(const Unit* p, const Unit* end) {
    return FindBreak(p, end, LineEndCRLF) != end;
}

} // namespace lineend_detail

// The style the line walk uses for a text of n units: LibraryLineEndStyle, taken as CR LF when it is
// LineEndNone and the text holds a CR immediately followed by LF.
template <typename Unit> int LineWalkStyle(const Unit* text, int64_t n) {
    int s = LibraryLineEndStyle;
    if (s == LineEndNone && n > 1 && lineend_detail::HasCRLF(text, text + n)) s = LineEndCRLF;
    return s;
}

// The line walk: reports every line of the n units at text as report(start, length), in order, without
// its break; an empty line has length 0. A final break gives no empty last line and an empty text has no
// lines. Whether a break begins at a line's start is decided by the walk's own style s, so every unit
// that is not part of a break belongs to a line; under CR LF a lone LF stays inside its line, and a lone
// CR at the start of a line is skipped as a break unit. The walk runs in one pass over the text.
template <typename Unit, typename Report>
void WalkLines(const Unit* text, int64_t n, int s, Report&& report) {
    using namespace lineend_detail;
    if (!text || n < 1 || !IsKnownStyle(s)) return;
    const Unit* p = text;
    const Unit* const end = text + n;
    while (p < end) {
        if (BreakAt(p, end, s)) {
            report(p, int64_t(0));
            p = AfterBreak(p, end, s);
            continue;
        }
        const Unit* q = SkipBreaks(p, end, s);
        if (q == end) return;
        const Unit* e = FindBreak(q, end, s);
        report(q, int64_t(e - q));
        if (e == end) return;
        p = AfterBreak(e, end, s);
    }
}

// The line walk of WalkLines over a text that arrives in pieces: walks from `from` (0, or what the last call
// returned) over the first `available` units of the text, reporting what WalkLines reports for the whole text, as
// far as those units decide it; returns where the next call goes on (with more units, the same ones first). With
// final set the available units are the whole text and the walk ends.
template <typename Unit, typename Report>
int64_t WalkLinesFrom(const Unit* text, int64_t from, int64_t available, bool final, int s, Report&& report) {
    using namespace lineend_detail;
    if (!text || !IsKnownStyle(s)) return from;
    const Unit* p = text + from;
    const Unit* const end = text + available;
    while (p < end) {
        if (!final && end - p < 2) break; // a break at p may go on after the end
        if (BreakAt(p, end, s)) {
            report(p, int64_t(0));
            p = AfterBreak(p, end, s);
            continue;
        }
        const Unit* q = SkipBreaks(p, end, s);
        if (q == end) {
            if (final) return available;
            break;
        }
        const Unit* e = FindBreak(q, end, s);
        // The line may go on after the end, or its break take the unit after it.
        if (!final && (e == end || end - e < 2)) break;
        report(q, int64_t(e - q));
        if (e == end) return available;
        p = AfterBreak(e, end, s);
    }
    return p - text;
}
