// Character tests of the pattern engine, one traits struct per unit width, all answered by the text library's
// class and case tables: word, upper and lower case, and the lower-case form used by ignore-case literals.
#pragma once

#include <cstdint>

#include "text/charclass.h"

template <typename Unit> struct RegexUnitTraits;

template <> struct RegexUnitTraits<char16_t> {
    static CharClassMask Mask(uint32_t u) { return UnitClasses().mask[u & 0xFFFF]; }
    static bool IsWord(uint32_t u) { return Mask(u) & SYM_WORD; }
    static bool IsUpper(uint32_t u) { return Mask(u) & SYM_UPPER; }
    static bool IsLower(uint32_t u) { return Mask(u) & SYM_LOWER; }
    static uint32_t ToLower(uint32_t u) { return UnitClasses().lower[u & 0xFFFF]; }
    static constexpr uint32_t kUnitCount = 0x10000; // class bitmaps cover every unit
};

template <> struct RegexUnitTraits<char> {
    static const AnsiCharEntry& Entry(uint32_t u) { return AnsiCharTable()[u & 0xFF]; }
    static bool IsWord(uint32_t u) { return Entry(u).isWord; }
    static bool IsUpper(uint32_t u) { return Entry(u).isUpper; }
    static bool IsLower(uint32_t u) { return Entry(u).isLower; }
    static uint32_t ToLower(uint32_t u) { return Entry(u).lowerByte; }
    static constexpr uint32_t kUnitCount = 0x100;
};

// Code points: those of the BMP are classified as UTF-16 units; the others have no class and no case.
template <> struct RegexUnitTraits<char32_t> {
    static bool IsWord(uint32_t u) { return IsWordCodePoint(u); }
    static bool IsUpper(uint32_t u) { return GetCharClassMask32(u) & SYM_UPPER; }
    static bool IsLower(uint32_t u) { return GetCharClassMask32(u) & SYM_LOWER; }
    static uint32_t ToLower(uint32_t u) { return ToLowerCodePoint(u); }
    static constexpr uint32_t kUnitCount = 0x10000; // class bitmaps; higher code points are kept as ranges
};

// The word-character test of the UTF-16 pattern language: "0"-"9", "_" and letters.
inline bool IsWordCharW(char16_t u) { return RegexUnitTraits<char16_t>::IsWord(u); }
