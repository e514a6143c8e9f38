// Per-width unit rules shared by the cutting, case and order operations of CStrT: classes, case folding, case
// changes and the order keys of one unit, each a table lookup, and a membership set over the unit values.
#pragma once

#include "text/charclass.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace strunits {

template <typename Unit> struct UnitRules;

// UTF-16 units: the 65,536-entry class/case table.
template <> struct UnitRules<char16_t> {
    static CharClassMask Classes(char16_t u) { return GetCharClassMask(u); }
    static char16_t Lower(char16_t u) { return ToLowerUnit(u); }
    static char16_t Upper(char16_t u) { return ToUpperUnit(u); }
    static uint32_t Key(char16_t u) { return u; }
    static uint32_t KeyNoCase(char16_t u) { return ToLowerUnit(u); }
};

// Bytes: AnsiCharTable. A byte whose case form is not in the code page keeps its value.
template <> struct UnitRules<char> {
    static CharClassMask Classes(char u) { return GetCharClassMaskA(u); }
    static char Lower(char u) {
        const uint8_t b = AnsiEntry(u).lowerByte;
        return b ? static_cast<char>(b) : u;
    }
    static char Upper(char u) {
        const uint8_t b = AnsiEntry(u).upperByte;
        return b ? static_cast<char>(b) : u;
    }
    static uint32_t Key(char u) { return AnsiEntry(u).wide; }
    static uint32_t KeyNoCase(char u) { return AnsiEntry(u).wideLower; }
};

// Code points: valid code points of the BMP through the unit table, everything else unchanged and classless.
template <> struct UnitRules<char32_t> {
    static CharClassMask Classes(char32_t u) { return GetCharClassMask32(u); }
    static char32_t Lower(char32_t u) { return ToLowerCodePoint(u); }
    static char32_t Upper(char32_t u) { return ToUpperCodePoint(u); }
    static uint32_t Key(char32_t u) { return u; }
    static uint32_t KeyNoCase(char32_t u) { return ToLowerCodePoint(u); }
};

template <typename Unit> inline Unit Fold(Unit u, bool incase) { return incase ? UnitRules<Unit>::Lower(u) : u; }

template <typename Unit> inline uint32_t Value(Unit u) {
    return static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(u));
}

// A set of unit values: a bit per value below 0x10000 (8 KB, no allocation); code points of the other planes in
// a bit set allocated on first use; values above 0x10FFFF, which no conversion makes, in a hash set.
template <typename Unit> class UnitSet {
  public:
    bool Has(Unit u) const {
        const uint32_t v = Value(u);
        if (v < 0x10000)
            return (low_[v >> 6] >> (v & 63)) & 1;
        if (v <= 0x10FFFF)
            return !high_.empty() && ((high_[(v - 0x10000) >> 6] >> (v & 63)) & 1);
        return huge_.count(v) != 0;
    }
    // Adds u; false when it was there already.
    bool Add(Unit u) {
        const uint32_t v = Value(u);
        uint64_t* word;
        if (v < 0x10000) {
            word = &low_[v >> 6];
        } else if (v <= 0x10FFFF) {
            if (high_.empty())
                high_.assign((0x110000 - 0x10000) / 64, 0);
            word = &high_[(v - 0x10000) >> 6];
        } else {
            return huge_.insert(v).second;
        }
        const uint64_t bit = uint64_t(1) << (v & 63);
        if (*word & bit)
            return false;
        *word |= bit;
        return true;
    }

  private:
    static constexpr size_t kLowWords = sizeof(Unit) == 1 ? 4 : 1024;
    uint64_t low_[kLowWords] = {};
    std::vector<uint64_t> high_;
    std::unordered_set<uint32_t> huge_;
};

// The units of a zero-terminated set (folded with incase); a null set is empty.
template <typename Unit> inline UnitSet<Unit> MakeUnitSet(const Unit* symbols, bool incase) {
    UnitSet<Unit> set;
    if (symbols)
        for (; *symbols; ++symbols)
            set.Add(Fold(*symbols, incase));
    return set;
}

// True when u is one of the units of the zero-terminated set (compared folded with incase). For the short sets
// of the trims, which test only the units at the ends.
template <typename Unit> inline bool InSet(const Unit* symbols, Unit u, bool incase) {
    const Unit k = Fold(u, incase);
    for (; *symbols; ++symbols)
        if (Fold(*symbols, incase) == k)
            return true;
    return false;
}

// True when the n units at a equal those at b (each folded with incase).
template <typename Unit> inline bool UnitsEqual(const Unit* a, const Unit* b, size_t n, bool incase) {
    if (!incase)
        return std::equal(a, a + n, b);
    for (size_t i = 0; i < n; ++i)
        if (UnitRules<Unit>::Lower(a[i]) != UnitRules<Unit>::Lower(b[i]))
            return false;
    return true;
}

} // namespace strunits
