// Character tests of the pattern engine, one traits struct per unit width: word, upper and lower case, and the
// lower-case form used by ignore-case literals. Every test is a table lookup.
#pragma once

#include <cstdint>

namespace regex_detail {

// One entry per UTF-16 unit: class flags and the lower-case form.
struct UnitInfo {
    uint16_t lower;
    uint8_t flags; // kWord | kUpper | kLower
};
inline constexpr uint8_t kWord = 1, kUpper = 2, kLower = 4;

const UnitInfo* WideUnitTable();  // 65,536 entries (surrogates: no class, map to themselves)
const UnitInfo* ByteUnitTable();  // 256 entries for the library's byte code page (1252)

} // namespace regex_detail

template <typename Unit> struct RegexUnitTraits;

template <> struct RegexUnitTraits<char16_t> {
    static const regex_detail::UnitInfo& Info(char16_t u) { return regex_detail::WideUnitTable()[u]; }
    static bool IsWord(uint32_t u) { return Info(char16_t(u)).flags & regex_detail::kWord; }
    static bool IsUpper(uint32_t u) { return Info(char16_t(u)).flags & regex_detail::kUpper; }
    static bool IsLower(uint32_t u) { return Info(char16_t(u)).flags & regex_detail::kLower; }
    static uint32_t ToLower(uint32_t u) { return Info(char16_t(u)).lower; }
    static constexpr uint32_t kUnitCount = 0x10000;
};

template <> struct RegexUnitTraits<char> {
    static const regex_detail::UnitInfo& Info(uint32_t u) { return regex_detail::ByteUnitTable()[u & 0xFF]; }
    static bool IsWord(uint32_t u) { return Info(u).flags & regex_detail::kWord; }
    static bool IsUpper(uint32_t u) { return Info(u).flags & regex_detail::kUpper; }
    static bool IsLower(uint32_t u) { return Info(u).flags & regex_detail::kLower; }
    static uint32_t ToLower(uint32_t u) { return Info(u).lower; }
    static constexpr uint32_t kUnitCount = 0x100;
};

// Code points: those below 0x10000 are classified as UTF-16 units; the others have no class and no case.
template <> struct RegexUnitTraits<char32_t> {
    static bool IsWord(uint32_t u) { return u < 0x10000 && RegexUnitTraits<char16_t>::IsWord(u); }
    static bool IsUpper(uint32_t u) { return u < 0x10000 && RegexUnitTraits<char16_t>::IsUpper(u); }
    static bool IsLower(uint32_t u) { return u < 0x10000 && RegexUnitTraits<char16_t>::IsLower(u); }
    static uint32_t ToLower(uint32_t u) { return u < 0x10000 ? RegexUnitTraits<char16_t>::ToLower(u) : u; }
    static constexpr uint32_t kUnitCount = 0x10000; // class bitmaps; higher code points are kept as ranges
};

// The word-character test of the UTF-16 pattern language: "0"-"9", "_" and letters.
inline bool IsWordCharW(char16_t u) { return RegexUnitTraits<char16_t>::IsWord(u); }
