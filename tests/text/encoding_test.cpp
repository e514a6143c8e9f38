/*
 * Tests ConvertEncoding and the Unicode helpers of text/encoding.h by converting literal texts
 * between UTF-16, UTF-8, a backslash-escaped form and the library code page, which is 1252 here.
 * Three helpers wrap each conversion. They own the result through a FreeConverted deleter, expect
 * a count of 0 when the result is null, and otherwise expect a zero terminator after the data. The
 * global EscapeStyle is set to 2 and never reset, so every later escaped conversion in the process
 * runs under that style.
 */
#include "text/encoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>

namespace {

struct Freer {
    void operator()(void* p) const { FreeConverted(p); }
};

// Runs a conversion from UTF-16 units; returns the bytes (with a check of the terminator), or "<null>".
std::string FromWide(std::u16string_view in, int mode, uint32_t cp = 0, int length = -2) {
    // The count starts at -7, so a conversion that never writes it is caught: a null result must
    // set it to 0.
    int n = -7;
    std::unique_ptr<void, Freer> out(
        ConvertEncoding(in.data(), mode, cp, length == -2 ? static_cast<int>(in.size()) : length, &n));
    if (!out) {
        EXPECT_EQ(n, 0);
        return "<null>";
    }
    const char* p = static_cast<const char*>(out.get());
    // The buffer holds n bytes plus one zero byte, so p[n] is in range.
    EXPECT_EQ(p[n], 0);
    return std::string(p, static_cast<size_t>(n));
}

// This is FromWide for UTF-16 output: n counts char16_t units, and the terminator is one zero
// unit.
std::u16string ToWide(std::string_view in, int mode, uint32_t cp = 0, int length = -2) {
    int n = -7;
    std::unique_ptr<void, Freer> out(
        ConvertEncoding(in.data(), mode, cp, length == -2 ? static_cast<int>(in.size()) : length, &n));
    if (!out) {
        EXPECT_EQ(n, 0);
        return u"<null>";
    }
    const char16_t* p = static_cast<const char16_t*>(out.get());
    EXPECT_EQ(p[n], 0);
    return std::u16string(p, static_cast<size_t>(n));
}

// Runs a byte-to-byte mode with code page 0, the library code page. The name only labels failures,
// and a null result is not checked for a zero count.
std::string Bytes(std::string_view mode, std::string_view in, int m) {
    int n = -7;
    std::unique_ptr<void, Freer> out(ConvertEncoding(in.data(), m, 0, static_cast<int>(in.size()), &n));
    if (!out)
        return "<null>";
    EXPECT_EQ(static_cast<const char*>(out.get())[n], 0) << mode;
    return std::string(static_cast<const char*>(out.get()), static_cast<size_t>(n));
}

TEST(Encoding, EscapedForm) {
    const char16_t text[] = {u'A', 0x00E9, 0x0000};
    const std::u16string_view in(text, 3);
    // 'A' stays, while é and the zero unit take six bytes each, so the size is 1 + 6 + 6 = 13. The
    // view's explicit length keeps the zero unit in the input.
    EXPECT_EQ(FromWide(in, ConvUtf16ToEscaped), "A\\u00e9\\u0000");
    EXPECT_EQ(FromWide(in, ConvUtf16ToEscaped).size(), 13u);
    EscapeStyle = 1;
    EXPECT_EQ(FromWide(in, ConvUtf16ToEscaped), "A\\U00E9\\U0000");
    EscapeStyle = 2;
    // The backslash is escaped too, so that the escaped form reads back to the same text.
    EXPECT_EQ(FromWide(u"a\\u0041", ConvUtf16ToEscaped), "a\\u005cu0041");
    // A character above U+FFFF is escaped unit by unit, as its two surrogates.
    EXPECT_EQ(FromWide(u"\U0001F600", ConvUtf16ToEscaped), "\\ud83d\\ude00");

    struct Case {
        std::string_view in;
        std::u16string_view out;
    };
    const Case cases[] = {
        {"\\u41", u"A"},
        {"\\u4", u"\\u4"},
        {"\\n", u"\\n"},
        {"\\u00412", u"A2"},
        {"\\U00e9x", u"\u00e9x"},
        {"\\uzz", std::u16string_view(u"\0zz", 3)},   // no digit: the unit 0, reading on after "\u"
        {"\\uzzz", std::u16string_view(u"\0zzz", 4)},
        {"\\u0x41", u"A"},            // strtoul takes the prefix in, within the 4 bytes
        {"\\u-1", u"\uFFFF"},
        {"a\\", u"a\\"},
        {"", u""},
        {"caf\xE9", u"caf\u00e9"}, // bytes outside ASCII read in the library code page
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToWide(c.in, ConvEscapedToUtf16), c.out) << c.in;
    EXPECT_EQ(FromWide(u"", ConvUtf16ToEscaped), "");

    // Round trip of every unit through the escaped form.
    std::u16string all;
    // All 65536 units take part, lone surrogates and zero included.
    for (char32_t u = 0; u < 0x10000; ++u)
        all.push_back(static_cast<char16_t>(u));
    const std::string escaped = FromWide(all, ConvUtf16ToEscaped);
    EXPECT_EQ(ToWide(escaped, ConvEscapedToUtf16), all);
}

TEST(Encoding, Utf8Decoding) {
    struct Case {
        std::string_view in;
        std::u16string_view out;
    };
    const Case cases[] = {
        {"abc", u"abc"},
        {"\xC3\xA9", u"\u00e9"},
        {"\xE2\x82\xAC", u"\u20ac"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\xEF\xBF\xBE", u"\uFFFE"},                 // a noncharacter is still well formed
        {"\x80", u"\uFFFD"},                         // lone continuation
        {"\xC0\xAF", u"\uFFFD\uFFFD"},               // overlong lead byte
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},     // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},     // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\xF5\x80", u"\uFFFD\uFFFD"},
        {"\xE2\x82", u"\uFFFD"},                     // cut short: one replacement for the maximal part
        {"\xE2\x82x", u"\uFFFDx"},
        {"\xF0\x9F\x98", u"\uFFFD"},
        {"\xF0\x9F\x98\xC3\xA9", u"\uFFFD\u00e9"},
        {"a\xFFz", u"a\uFFFDz"},
        {std::string_view("a\0b", 3), std::u16string_view(u"a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToWide(c.in, ConvUtf8ToUtf16), c.out) << c.in;
    // The byte string C3 A9 is é whatever the library code page is.
    EXPECT_EQ(ToWide("\xC3\xA9", ConvUtf8ToUtf16, CodePage1252), u"\u00e9");
}

TEST(Encoding, Utf8Encoding) {
    struct Case {
        std::u16string_view in;
        std::string_view out;
    };
    const char16_t loneHigh[] = {u'a', 0xD83D, u'b'};
    const char16_t loneLow[] = {0xDE00, u'a'};
    const char16_t highAtEnd[] = {u'a', 0xD83D};
    const char16_t reversed[] = {0xDE00, 0xD83D};
    // Each unpaired surrogate becomes EF BF BD, and a low surrogate before a high one counts as
    // two lone units.
    const Case cases[] = {
        {u"abc", "abc"},
        {u"\u00e9\u20ac", "\xC3\xA9\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string_view(loneHigh, 3), "a\xEF\xBF\xBD" "b"},
        {std::u16string_view(loneLow, 2), "\xEF\xBF\xBD" "a"},
        {std::u16string_view(highAtEnd, 2), "a\xEF\xBF\xBD"},
        {std::u16string_view(reversed, 2), "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::u16string_view(u"x\0y", 3), std::string_view("x\0y", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FromWide(c.in, ConvUtf16ToUtf8), c.out);
}

// Texts long enough for the block-wise ASCII paths, with the non-ASCII character at every offset.
TEST(Encoding, Utf8RoundTripAcrossBlockBoundaries) {
    const std::u16string others[] = {u"\u00e9", u"\u4e2d", u"\U0001F600"};
    for (const auto& other : others) {
        // Every offset from 0 to 39 among 40 letters puts the non-ASCII bytes at each alignment
        // against the block-wise ASCII reading.
        for (size_t at = 0; at < 40; ++at) {
            std::u16string text(40, u'a');
            text.insert(at, other);
            const std::string utf8 = FromWide(text, ConvUtf16ToUtf8);
            // The expected size is 40 plus 2, 3 or 4 bytes, for é, 中 and the emoji respectively.
            EXPECT_EQ(utf8.size(), 40 + FromWide(other, ConvUtf16ToUtf8).size());
            EXPECT_EQ(ToWide(utf8, ConvUtf8ToUtf16), text) << at;
        }
    }
    // Random valid text: UTF-16 -> UTF-8 -> UTF-16 is lossless.
    std::mt19937 rng(7);
    std::u16string text;
    for (int i = 0; i < 20000; ++i) {
        // The seed 7 fixes the text on every run. Six picks in ten are letters, two fall in 0xA0
        // to 0x79F, one in 0x4E00 to 0x9DFF, and one in 0x10000 to 0x10FFFE. None of these ranges
        // contains a surrogate.
        const uint32_t pick = rng() % 10;
        char32_t cp = pick < 6 ? U'a' + rng() % 26 : pick < 8 ? 0xA0 + rng() % 0x700 : pick < 9 ? 0x4E00 + rng() % 0x5000 : 0x10000 + rng() % 0xFFFFF;
        if (cp >= 0x10000) {
            // For 0x1F600 the offset is 0xF600: 0xF600 >> 10 = 0x3D gives 0xD83D, and 0xF600 &
            // 0x3FF = 0x200 gives 0xDE00.
            text.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(cp));
        }
    }
    EXPECT_EQ(ToWide(FromWide(text, ConvUtf16ToUtf8), ConvUtf8ToUtf16), text);
}

TEST(Encoding, CodePage1252) {
    // Bytes 81, 8D, 8F, 90 and 9D have no 1252 character and map to the C1 unit of the same value,
    // while 9F maps to U+0178.
    EXPECT_EQ(ToWide("\x80\x81\x8D\x8F\x90\x9D\x9F\xA0\xFF", ConvCodePageToUtf16),
              u"\u20ac\u0081\u008d\u008f\u0090\u009d\u0178\u00a0\u00ff");
    // U+0100 and U+0080 have no byte and each becomes '?'. The emoji's surrogate pair also becomes
    // a single '?'.
    EXPECT_EQ(FromWide(u"\u20ac\u0081\u009d\u00e9\u0100\u0080\U0001F600z", ConvUtf16ToCodePage),
              "\x80\x81\x9D\xE9??\?z");
    // Code page 0 is the library code page; 65001 is UTF-8; others are unknown here.
    EXPECT_EQ(FromWide(u"\u20ac", ConvUtf16ToCodePage, 0), "\x80");
    EXPECT_EQ(FromWide(u"\u20ac", ConvUtf16ToCodePage, 1252), "\x80");
    EXPECT_EQ(FromWide(u"\u20ac", ConvUtf16ToCodePage, 65001), "\xE2\x82\xAC");
    EXPECT_EQ(FromWide(u"\u20ac", ConvUtf16ToCodePage, 1250), "<null>");
    EXPECT_EQ(FromWide(u"\u20ac", ConvUtf16ToUtf8, 1250), "\xE2\x82\xAC"); // not read by the UTF-8 modes
    // Every byte survives code page -> UTF-16 -> code page.
    std::string all;
    for (int b = 1; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    EXPECT_EQ(FromWide(ToWide(all, ConvCodePageToUtf16), ConvUtf16ToCodePage), all);
}

TEST(Encoding, TwoStepModes) {
    struct Case {
        const char* name;
        int mode;
        std::string_view in, out;
    };
    const Case cases[] = {
        {"utf8 to cp", ConvUtf8ToCodePage, "caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD", "caf\xE9 \x80 ?"},
        {"cp to utf8", ConvCodePageToUtf8, "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"cp to escaped", ConvCodePageToEscaped, "\xE9\\", "\\u00e9\\u005c"},
        {"escaped to cp", ConvEscapedToCodePage, "\\u00e9\\u20ac\\u4e2d", "\xE9\x80?"},
        {"utf8 to escaped", ConvUtf8ToEscaped, "a\xE4\xB8\xAD", "a\\u4e2d"},
        {"escaped to utf8", ConvEscapedToUtf8, "a\\u4e2d\\ud83d\\ude00", "a\xE4\xB8\xAD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Bytes(c.name, c.in, c.mode), c.out) << c.name;
}

TEST(Encoding, LengthsAndRefusals) {
    // An explicit length converts exactly that many units, whatever follows them.
    EXPECT_EQ(FromWide(u"abcdef", ConvUtf16ToUtf8, 0, 3), "abc");
    EXPECT_EQ(ToWide("abcdef", ConvUtf8ToUtf16, 0, 2), u"ab");
    // A zero length gives an empty, non-null result, not the "<null>" of a refusal.
    EXPECT_EQ(FromWide(u"abcdef", ConvUtf16ToEscaped, 0, 0), "");
    // -1: up to the first zero.
    EXPECT_EQ(FromWide(std::u16string_view(u"ab\0cd", 5), ConvUtf16ToUtf8, 0, -1), "ab");
    EXPECT_EQ(ToWide(std::string_view("ab\0cd", 5), ConvCodePageToUtf16, 0, -1), u"ab");

    // Each refusal returns null and sets the count to 0: a null input, modes 12 and -1, length -2,
    // and code page 437.
    int n = 5;
    EXPECT_EQ(ConvertEncoding(nullptr, ConvUtf8ToUtf16, 0, -1, &n), nullptr);
    EXPECT_EQ(n, 0);
    n = 5;
    EXPECT_EQ(ConvertEncoding("a", 12, 0, -1, &n), nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(ConvertEncoding("a", -1, 0, -1, &n), nullptr);
    EXPECT_EQ(ConvertEncoding("a", ConvUtf8ToUtf16, 0, -2, &n), nullptr);
    EXPECT_EQ(ConvertEncoding("a", ConvCodePageToUtf8, 437, -1, &n), nullptr);
    // The count pointer may be null, and the result is still zero-terminated. The library code
    // page turns é into the single byte E9.
    std::unique_ptr<void, Freer> noLength(ConvertWithLibraryCodePage(u"\u00e9", ConvUtf16ToCodePage, -1, nullptr));
    ASSERT_NE(noLength, nullptr);
    EXPECT_STREQ(static_cast<const char*>(noLength.get()), "\xE9");
}

TEST(Encoding, ParseUnsignedPrefix) {
    struct Case {
        int maxBytes;
        const char* text;
        int base;
        uint32_t value;
        int consumed;
    };
    // The fields are the byte limit, text, base, value and bytes consumed. A leading space counts
    // as consumed, "0x" alone consumes only the '0', and "-1" wraps to 0xFFFFFFFF. A limit of 9
    // stops "4294967295" at 429496729, while 4294967296 saturates at 0xFFFFFFFF. Base 0 picks
    // octal after 0, hex after 0x and decimal otherwise. Base 1 reads nothing.
    const Case cases[] = {
        {4, "0041", 16, 0x41, 4},   {4, "00412", 16, 0x41, 4}, {4, "zz", 16, 0, 0},    {4, " 41", 16, 0x41, 3},
        {4, "0x41", 16, 0x41, 4},   {4, "0x", 16, 0, 1},       {4, "-1", 16, 0xFFFFFFFF, 2},
        {0, "41", 16, 0, 0},        {20, "123456789012345678", 10, 0xFFFFFFFF, 16},
        {9, "4294967295", 10, 429496729, 9},
        {10, "4294967296", 10, 0xFFFFFFFF, 10},
        {8, "0777", 0, 0777, 4},    {8, "0x1f", 0, 0x1F, 4},   {8, "19", 0, 19, 2},    {8, "12", 1, 0, 0},
    };
    for (const auto& c : cases) {
        const char* end = nullptr;
        const uint32_t v = ParseUnsignedPrefix(c.maxBytes, c.text, c.base, &end);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(end - c.text, c.consumed) << c.text;
    }
}

TEST(Encoding, UnicodeChecks) {
    // The rejected values are noncharacters (the last two of a plane, and FDD0 to FDEF),
    // surrogates and anything above U+10FFFF. Zero, U+FDCF and U+FDF0 pass.
    for (uint32_t cp : {0x1FFFEu, 0xFDD5u, 0xDC00u, 0x110000u, 0xFFFFu, 0x10FFFFu})
        EXPECT_EQ(IsValidCodePoint(cp), 0) << std::hex << cp;
    for (uint32_t cp : {0x10FFFDu, 0x41u, 0xFDCFu, 0xFDF0u, 0xFFFDu, 0x1F600u, 0u})
        EXPECT_EQ(IsValidCodePoint(cp), 1) << std::hex << cp;

    // A second argument of 0 returns the first unit as it is. A non-surrogate followed by a unit
    // gives -1, and so does a low surrogate followed by a high one.
    EXPECT_EQ(CodePointFromSurrogates(0xD83D, 0xDE00), 0x1F600);
    EXPECT_EQ(CodePointFromSurrogates(0x0041, 0), 0x41);
    EXPECT_EQ(CodePointFromSurrogates(0x0041, 0xDE00), -1);
    EXPECT_EQ(CodePointFromSurrogates(0xDE00, 0xD83D), -1);

    struct Case {
        char16_t first, second;
        int valid;
    };
    // A pair is judged as the code point it makes. D83F DFFE is 0x10000 + (0x3F << 10) + 0x3FE =
    // 0x1FFFE, a noncharacter, while D83E DFFE is the valid 0x1FBFE. A lone high surrogate with
    // second unit 0 is accepted.
    const Case cases[] = {
        {0x41, 0, 1},      {0xFFFE, 0, 0},    {0xFFFF, 0, 0},    {0xFDD0, 0, 0},    {0xFDEF, 0, 0},
        {0xD800, 0, 1},    {0xD83D, 0xDE00, 1}, {0x41, 0x42, 0}, {0xD83D, 0x41, 0}, {0xDBFF, 0xDFFF, 0},
        {0xD83F, 0xDFFE, 0}, {0xD83E, 0xDFFE, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf16Char(c.first, c.second), c.valid) << std::hex << int(c.first) << " " << int(c.second);
}

TEST(Encoding, CodePointHelpers) {
    // The 9s show that the copy stops after the terminator, at dst[3].
    char32_t dst[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    CopySz32(dst, U"abc");
    EXPECT_EQ(std::u32string(dst), U"abc");
    EXPECT_EQ(dst[4], 9u);

    const char32_t* end = nullptr;
    const char32_t text[] = U"  -42x";
    // Leading spaces and the sign are read, and reading stops at 'x', five characters in.
    EXPECT_EQ(ParseDecimal32(text, &end), -42);
    EXPECT_EQ(end, text + 5);
    const char32_t none[] = U"x1";
    EXPECT_EQ(ParseDecimal32(none, &end), 0);
    EXPECT_EQ(end, none);
    // Values past the int range clamp to 2147483647.
    EXPECT_EQ(ParseDecimal32(U"99999999999", &end), 2147483647);
}

} // namespace
