#include "text/charclass.h"

#include "platform/unitcase.h"
#include "text/codepage1252.h"

#include <locale.h>
#include <wctype.h>

#include <cstring>

uint32_t LibraryCodePage = 0;

namespace {

constexpr uint32_t kCodePage = 1252;

bool IsSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

// Classes and case of one unit in the C.UTF-8 locale (or, where that locale is missing, the ASCII rules of
// the C locale, which is what the wide functions give there).
struct UnitInfo {
    uint16_t mask;
    char16_t lower, upper;
};

UnitInfo Classify(uint32_t c, locale_t loc) {
    if (IsSurrogate(c))
        return {0, char16_t(c), char16_t(c)};
    const char16_t lo = platform::LowerUnits()[c]; // the program's one lower-case table
    uint32_t up = towupper_l(c, loc);
    if (up > 0xFFFF || IsSurrogate(up))
        up = c;
    const bool isUpper = iswupper_l(c, loc), isLower = iswlower_l(c, loc);
    uint16_t m = 0;
    if (iswalpha_l(c, loc) || isUpper || isLower)
        m |= SYM_ALPHA;
    const bool digit = c >= '0' && c <= '9';
    if (digit)
        m |= SYM_DIGIT;
    if (c == '_')
        m |= SYM_UNDERSCORE;
    else if (c == '&')
        m |= CharClassAmpersand;
    if (digit || (up >= 'A' && up <= 'F'))
        m |= SYM_HEX;
    if (isLower)
        m |= SYM_LOWER;
    if (isUpper)
        m |= SYM_UPPER;
    if (iswcntrl_l(c, loc))
        m |= SYM_CONTROL;
    if (iswpunct_l(c, loc))
        m |= SYM_PUNCT;
    if (iswspace_l(c, loc))
        m |= SYM_SPACE;
    if (iswblank_l(c, loc))
        m |= SYM_BLANK;
    return {m, lo, char16_t(up)};
}

} // namespace

const UnitClassTable* BuildUnitClassTable() {
    // Never the process locale: setlocale would change number formatting for the whole program.
    locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    if (!loc)
        loc = newlocale(LC_CTYPE_MASK, "C", locale_t(0));
    static UnitClassTable table; // zero-initialised storage; filled once under the caller's static guard
    for (uint32_t c = 0; c < 0x10000; ++c) {
        UnitInfo u = loc ? Classify(c, loc) : UnitInfo{0, char16_t(c), char16_t(c)};
        table.mask[c] = u.mask;
        table.lower[c] = u.lower;
        table.upper[c] = u.upper;
    }
    if (loc)
        freelocale(loc);
    return &table;
}

const AnsiCharEntry* BuildAnsiCharTable() {
    static AnsiCharEntry table[256];
    const UnitClassTable& units = UnitClasses();
    // The byte of a case form; the byte itself when the code page lacks the form, so case changes keep it.
    auto byteOf = [](char16_t u, int self) {
        int b = cp1252::FromUnit(u);
        return static_cast<uint8_t>(b > 0 ? b : self);
    };
    for (int b = 1; b < 256; ++b) {
        AnsiCharEntry& e = table[b];
        const char16_t w = cp1252::ToUnit(static_cast<unsigned char>(b));
        const CharClassMask m = units.mask[w];
        e.isLower = (m & SYM_LOWER) != 0;
        e.isUpper = (m & SYM_UPPER) != 0;
        e.isWord = (m & SYM_WORD) != 0;
        e.isDigit = (m & SYM_DIGIT) != 0;
        e.isAlpha = (m & SYM_ALPHA) != 0;
        e.isCntrl = (m & SYM_CONTROL) != 0;
        e.isPunct = (m & SYM_PUNCT) != 0;
        e.isSpace = (m & SYM_SPACE) != 0;
        e.isBlank = (m & SYM_BLANK) != 0;
        e.wide = w;
        e.wideLower = units.lower[w];
        e.wideUpper = units.upper[w];
        e.lowerByte = byteOf(e.wideLower, b);
        e.upperByte = byteOf(e.wideUpper, b);
        e.mask = m;
    }
    return table;
}

uint32_t SetLibraryCodePage() {
    AnsiCharTable();
    if (LibraryCodePage != kCodePage)
        LibraryCodePage = kCodePage;
    return kCodePage;
}

int FindCharNoCaseSzA(const char* s, char c) {
    if (!s)
        return -1;
    const AnsiCharEntry* t = AnsiCharTable();
    const uint8_t want = t[static_cast<unsigned char>(c)].lowerByte;
    for (int i = 0; s[i]; ++i)
        if (t[static_cast<unsigned char>(s[i])].lowerByte == want)
            return i;
    return -1;
}

int EqualSzNoCaseA(const char* a, const char* b) {
    if (!a || !b)
        return a == b;
    const AnsiCharEntry* t = AnsiCharTable();
    for (;; ++a, ++b) {
        const unsigned char x = static_cast<unsigned char>(*a), y = static_cast<unsigned char>(*b);
        if (x != y && t[x].upperByte != t[y].upperByte)
            return 0;
        if (!x || !y)
            return x == y;
    }
}
