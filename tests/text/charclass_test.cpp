/*
 * Tests the character tables: class masks and case mapping for UTF-16 units and code points, and
 * the rule MatchesCharClass applies to a mask. It also covers the Windows-1252 byte table, the
 * ANSI table that SetLibraryCodePage sets up, the zero-terminated string helpers, and the
 * guarantee that none of this touches the process locale. Units with no class (surrogates,
 * noncharacters) and code points beyond the tables keep their own case throughout.
 */
#include "text/charclass.h"
#include "text/codepage1252.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

namespace {

// Every bit in has must be set and every bit in hasNot clear. For '\0', hasNot is ~SYM_CONTROL, so
// SYM_CONTROL must be its only class.
TEST(CharClass, ClassesOfAsciiUnits) {
    struct Case {
        char16_t c;
        CharClassMask has, hasNot;
    };
    const Case cases[] = {
        {u'a', SYM_LOWER | SYM_HEX | SYM_ALPHA, SYM_UPPER | SYM_DIGIT},
        {u'g', SYM_LOWER | SYM_ALPHA, SYM_HEX},
        {u'F', SYM_UPPER | SYM_HEX | SYM_ALPHA, SYM_LOWER},
        {u'7', SYM_DIGIT | SYM_HEX, SYM_ALPHA},
        {u'_', SYM_UNDERSCORE | SYM_PUNCT, CharClassAmpersand},
        {u'&', CharClassAmpersand | SYM_PUNCT, SYM_UNDERSCORE},
        {u' ', SYM_SPACE | SYM_BLANK, SYM_CONTROL},
        {u'\t', SYM_SPACE | SYM_BLANK | SYM_CONTROL, 0},
        {u'\0', SYM_CONTROL, ~SYM_CONTROL},
    };
    for (const Case& k : cases) {
        const CharClassMask m = GetCharClassMask(k.c);
        EXPECT_EQ(m & k.has, k.has) << int(k.c);
        EXPECT_EQ(m & k.hasNot, 0u) << int(k.c);
    }
}

TEST(CharClass, NonAsciiUnitsAndCase) {
    EXPECT_TRUE(GetCharClassMask(0x4E00) & SYM_ALPHA);
    EXPECT_TRUE(GetCharClassMask(0x3000) & SYM_SPACE);
    EXPECT_EQ(ToUpperUnit(0xE9), 0xC9);
    EXPECT_EQ(ToLowerUnit(0x3A3), 0x3C3);
    EXPECT_EQ(ToUpperUnit(u'z'), u'Z');
    EXPECT_EQ(ToLowerUnit(u'1'), u'1');
    // Surrogates and noncharacters: no class, their own case.
    for (char16_t c : {char16_t(0xD800), char16_t(0xD83D), char16_t(0xDFFF), char16_t(0xFFFE)}) {
        EXPECT_EQ(GetCharClassMask(c), 0u);
        EXPECT_EQ(ToLowerUnit(c), c);
        EXPECT_EQ(ToUpperUnit(c), c);
    }
    EXPECT_TRUE(IsWordUnit(u'_'));
    EXPECT_TRUE(IsWordUnit(0xE9));
    EXPECT_FALSE(IsWordUnit(u'&'));
    EXPECT_FALSE(IsWordUnit(u'-'));
}

// In these cases a plain mask matches when the unit has one of its classes, and SYM_INVERT flips
// the result. A classless value (a surrogate, 0xFFFE, or anything past 0x10FFFF) therefore matches
// every inverted mask and no plain one.
TEST(CharClass, MatchRule) {
    const CharClassMask within = SYM_INVERT | CharClassWithinFlag | SYM_LOWER | SYM_ALPHA | SYM_HEX;
    struct Case {
        CharClassMask mask;
        uint32_t cp;
        bool matches;
    };
    const Case cases[] = {
        {SYM_DIGIT, '5', true},
        {SYM_DIGIT, 'x', false},
        {SYM_INVERT | SYM_DIGIT, 'x', true},
        {SYM_INVERT | SYM_DIGIT, '5', false},
        {SYM_INVERT | SYM_DIGIT, 0xD800, true}, // no classes
        {SYM_INVERT | SYM_DIGIT, 0x110000, true},
        {within, 'a', true},
        {within, 'z', true},
        {within, 'A', false},
        {within, '1', false},
        {0, 'a', false},
        {SYM_INVERT, 'a', true},
        {SYM_INVERT, 0xFFFE, true},
        {CharClassWithinFlag, 'a', false},
        {~0u & ~SYM_INVERT, 0xFFFE, false}, // every plain bit, a character without classes
        {~0u & ~SYM_INVERT, 0xD800, false},
        {SYM_PUNCT, 0x1F600, false}, // classified as its lead surrogate 0xD83D
        {SYM_INVERT | SYM_PUNCT, 0x1F600, true},
        {SYM_ALPHA, 0xE9, true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(MatchesCharClass32(k.mask, k.cp) != 0, k.matches) << std::hex << k.mask << " " << k.cp;
    EXPECT_TRUE(MatchesCharClass(within, u'a'));
    EXPECT_FALSE(MatchesCharClass(within, u'A'));
    // '\0' is no digit, so the inverted digit mask matches it in the byte form too.
    EXPECT_TRUE(MatchesCharClassA(SYM_INVERT | SYM_DIGIT, '\0'));
}

TEST(CharClass, CodePointCase) {
    EXPECT_EQ(ToUpperCodePoint('a'), uint32_t('A'));
    // Case maps cross ranges: 0x178 lowers to 0xFF. The loop's values lie outside the case tables
    // and map to themselves.
    EXPECT_EQ(ToLowerCodePoint(0x178), 0xFFu);
    for (uint32_t cp : {0x1F600u, 0x110000u, 0xD800u, 0xFDD0u, 0x1FFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(ToUpperCodePoint(cp), cp);
        EXPECT_EQ(ToLowerCodePoint(cp), cp);
    }
}

// Bytes with no character of their own map to the unit of the same value. Every byte round-trips,
// while unit 0x80 has no byte because byte 0x80 maps elsewhere.
TEST(CharClass, Cp1252) {
    EXPECT_EQ(cp1252::ToUnit(0x80), 0x20AC);
    EXPECT_EQ(cp1252::ToUnit(0x9F), 0x178);
    for (unsigned char b : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(cp1252::ToUnit(b), b);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(cp1252::FromUnit(cp1252::ToUnit(static_cast<unsigned char>(b))), b);
    EXPECT_EQ(cp1252::FromUnit(0x80), -1);
    EXPECT_EQ(cp1252::FromUnit(0x100), -1);
}

TEST(AnsiCharTable, Entries) {
    // The first call sets LibraryCodePage and returns it.
    EXPECT_EQ(SetLibraryCodePage(), 1252u);
    EXPECT_EQ(LibraryCodePage, 1252u);
    EXPECT_EQ(SetLibraryCodePage(), 1252u); // a second call changes nothing

    // The ANSI entry for 0 has an empty mask and no control flag, unlike the wide unit 0, which
    // has SYM_CONTROL.
    const AnsiCharEntry& zero = AnsiEntry('\0');
    EXPECT_EQ(zero.mask, 0u);
    EXPECT_EQ(zero.lowerByte, 0);
    EXPECT_EQ(zero.upperByte, 0);
    EXPECT_EQ(zero.isCntrl, 0);

    EXPECT_EQ(ToUpperCharA('a'), 'A');
    EXPECT_EQ(ToLowerCharA('Q'), 'q');
    EXPECT_EQ(ToUpperCharA(char(0xE9)), char(0xC9));
    EXPECT_EQ(ToUpperCharA(char(0x9A)), char(0x8A)); // s caron
    EXPECT_EQ(ToUpperCharA(char(0xFF)), char(0x9F)); // y diaeresis -> U+0178
    // The case form of the micro sign is not in the code page: the byte keeps itself.
    EXPECT_EQ(ToUpperCharA(char(0xB5)), char(0xB5));
    EXPECT_EQ(IsLowerCharA(char(0xB5)), 1);
    // The wide field holds the byte's unit, which the byte's case mapping goes through.
    EXPECT_EQ(AnsiEntry(char(0x80)).wide, 0x20AC);
    EXPECT_EQ(IsWordCharA('_'), 1);
    EXPECT_EQ(IsWordCharA('&'), 0);
    EXPECT_EQ(IsUpperCharA('Z'), 1);
    // For these bytes the ANSI mask equals the mask of the wide unit with the same value.
    EXPECT_EQ(GetCharClassMaskA('a'), GetCharClassMask(u'a'));
    EXPECT_EQ(GetCharClassMaskA('&'), GetCharClassMask(u'&'));
    EXPECT_EQ(GetCharClassMaskA(char(0xC0)), GetCharClassMask(0xC0));
}

// FindCharNoCaseSzA returns the first index or -1, also for null or empty text. EqualSzNoCaseA
// gives 0 when either string is longer.
TEST(AnsiCharTable, SzHelpers) {
    EXPECT_EQ(FindCharNoCaseSzA("Abc", 'a'), 0);
    EXPECT_EQ(FindCharNoCaseSzA("xyC", 'c'), 2);
    EXPECT_EQ(FindCharNoCaseSzA("", 'a'), -1);
    EXPECT_EQ(FindCharNoCaseSzA(nullptr, 'a'), -1);
    EXPECT_EQ(FindCharNoCaseSzA("xyz", 'a'), -1);
    EXPECT_EQ(EqualSzNoCaseA(".1252", ".1252"), 1);
    EXPECT_EQ(EqualSzNoCaseA("AbC\xE9", "aBc\xC9"), 1);
    EXPECT_EQ(EqualSzNoCaseA("abc", "abcd"), 0);
    EXPECT_EQ(EqualSzNoCaseA("abcd", "abc"), 0);
    EXPECT_EQ(EqualSzNoCaseA("", ""), 1);
}

TEST(CharClass, LeavesProcessLocaleAlone) {
    const char* before = std::setlocale(LC_ALL, nullptr);
    // setlocale with a null locale only reads. The result is copied because later calls may
    // overwrite what the pointer shows.
    std::string saved = before ? before : "";
    (void)GetCharClassMask(u'a');
    SetLibraryCodePage();
    const char* after = std::setlocale(LC_ALL, nullptr);
    EXPECT_EQ(saved, after ? after : "");
    char buf[16];
    // Formatting 1.5 must still use '.', so no numeric locale was switched on.
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1.5");
}

} // namespace
