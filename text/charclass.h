// Character classes and case of UTF-16 units, bytes of the library code page and code points.
//
// Every class and case question of the library is a table lookup: one 65,536-entry table of UTF-16 units
// {class mask, lower, upper} built once from the C.UTF-8 locale, and AnsiCharTable, 256 entries for the
// bytes of LibraryCodePage (code page 1252) derived from it. Both tables are built on first use
// (thread-safe) and never change afterwards.
#pragma once

#include <cstdint>

#include "text/encoding.h"

using CharClassMask = uint32_t;

inline constexpr CharClassMask SYM_UPPER = 0x1;
inline constexpr CharClassMask SYM_LOWER = 0x2;
inline constexpr CharClassMask SYM_DIGIT = 0x4;
inline constexpr CharClassMask SYM_SPACE = 0x8;
inline constexpr CharClassMask SYM_PUNCT = 0x10;
inline constexpr CharClassMask SYM_CONTROL = 0x20;
inline constexpr CharClassMask SYM_BLANK = 0x40;
inline constexpr CharClassMask SYM_HEX = 0x80;
inline constexpr CharClassMask SYM_ALPHA = 0x100;
inline constexpr CharClassMask SYM_UNDERSCORE = 0x200;
inline constexpr CharClassMask CharClassAmpersand = 0x400;
inline constexpr CharClassMask SYM_WORD = SYM_ALPHA | SYM_DIGIT | SYM_UNDERSCORE; // 0x304
inline constexpr CharClassMask SYM_ALPHANUM = SYM_ALPHA | SYM_DIGIT;             // 0x104
// Modifier bits: no character has them as a class.
inline constexpr CharClassMask SYM_INVERT = 0x80000000u;
inline constexpr CharClassMask CharClassWithinFlag = 0x40000000u;

// The match rule of a character whose classes are `classes` against `mask`:
// plain mask - any shared bit; SYM_INVERT - no shared bit (bit 31 aside);
// SYM_INVERT | CharClassWithinFlag - no class bit outside the mask.
inline constexpr bool CharClassMatches(CharClassMask classes, CharClassMask mask) {
    if (!(mask & SYM_INVERT))
        return (classes & mask) != 0;
    if (!(mask & CharClassWithinFlag))
        return (classes & mask & ~SYM_INVERT) == 0;
    return (classes & ~mask) == 0;
}

// ---- UTF-16 units ----

struct UnitClassTable {
    uint16_t mask[65536];   // CharClassMask of the unit (all class bits fit in 16 bits)
    char16_t lower[65536];  // towlower; the unit itself where that leaves the BMP
    char16_t upper[65536];  // towupper; likewise
};

const UnitClassTable* BuildUnitClassTable();

// The table, built on the first call.
inline const UnitClassTable& UnitClasses() {
    static const UnitClassTable* const table = BuildUnitClassTable();
    return *table;
}

inline CharClassMask GetCharClassMask(char16_t c) { return UnitClasses().mask[c]; }
inline char16_t ToLowerUnit(char16_t c) { return UnitClasses().lower[c]; }
inline char16_t ToUpperUnit(char16_t c) { return UnitClasses().upper[c]; }
inline bool MatchesCharClass(CharClassMask mask, char16_t c) { return CharClassMatches(GetCharClassMask(c), mask); }
// Word unit: '0'-'9', '_' or a letter.
inline bool IsWordUnit(char16_t c) { return (GetCharClassMask(c) & SYM_WORD) != 0; }

// ---- Code points ----

// Classes of a code point: those of the unit for a valid code point of the BMP; none for everything else
// (a supplementary code point takes the classes of its lead surrogate, which has none).
inline CharClassMask GetCharClassMask32(uint32_t cp) {
    return (cp < 0x10000 && IsValidCodePoint(cp)) ? UnitClasses().mask[cp] : 0;
}
inline int MatchesCharClass32(CharClassMask mask, uint32_t cp) { return CharClassMatches(GetCharClassMask32(cp), mask); }
// towlower / towupper of a valid code point of the BMP; every other value comes back unchanged.
inline uint32_t ToLowerCodePoint(uint32_t cp) {
    return (cp < 0x10000 && IsValidCodePoint(cp)) ? UnitClasses().lower[cp] : cp;
}
inline uint32_t ToUpperCodePoint(uint32_t cp) {
    return (cp < 0x10000 && IsValidCodePoint(cp)) ? UnitClasses().upper[cp] : cp;
}
inline bool IsWordCodePoint(uint32_t cp) { return (GetCharClassMask32(cp) & SYM_WORD) != 0; }

// ---- Bytes of the library code page ----

// The ANSI code page of the byte layer; 0 until SetLibraryCodePage has run.
extern uint32_t LibraryCodePage;

struct AnsiCharEntry {
    int32_t isLower, isUpper, isWord, isDigit, isAlpha, isCntrl, isPunct, isSpace, isBlank;
    uint8_t lowerByte, upperByte; // the byte itself where the case form is not in the code page
    char16_t wide, wideLower, wideUpper;
    CharClassMask mask;           // the classes of the byte, as GetCharClassMaskA gives them
};

const AnsiCharEntry* BuildAnsiCharTable();

// The 256 entries (entry 0 all zero), built on the first call.
inline const AnsiCharEntry* AnsiCharTable() {
    static const AnsiCharEntry* const table = BuildAnsiCharTable();
    return table;
}

// Sets LibraryCodePage (1252, the code page the tables are built for) and builds the tables; returns it.
uint32_t SetLibraryCodePage();

inline const AnsiCharEntry& AnsiEntry(char b) { return AnsiCharTable()[static_cast<unsigned char>(b)]; }
inline int IsLowerCharA(char b) { return AnsiEntry(b).isLower; }
inline int IsUpperCharA(char b) { return AnsiEntry(b).isUpper; }
inline int IsWordCharA(char b) { return AnsiEntry(b).isWord; }
inline char ToUpperCharA(char b) { return static_cast<char>(AnsiEntry(b).upperByte); }
inline char ToLowerCharA(char b) { return static_cast<char>(AnsiEntry(b).lowerByte); }
inline CharClassMask GetCharClassMaskA(char b) { return AnsiEntry(b).mask; }
inline bool MatchesCharClassA(CharClassMask mask, char b) { return CharClassMatches(GetCharClassMaskA(b), mask); }

// Position of the first byte of s equal to c ignoring case; -1 when there is none or s is null or empty.
int FindCharNoCaseSzA(const char* s, char c);
// 1 when the two zero-terminated byte strings are equal ignoring case, else 0.
int EqualSzNoCaseA(const char* a, const char* b);
