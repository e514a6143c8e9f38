/*
 * Checks the string classes' conversions between code points, UTF-16, UTF-8 and the library's
 * narrow code page, along with their printf-style Format and AppendFormat and the integer parse of
 * CStr32. Each test converts or formats a string, then compares the text through the View helpers.
 * It also pins down the buffer capacity, the terminating zero and the attr word. A failing format
 * must leave the target unchanged.
 */
#include "text/str.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>

namespace {

// Covers exactly GetLength() units, so embedded zero units take part in the comparison.
std::u16string_view View(const CStrW& s) { return {s.GetBuffer(), static_cast<size_t>(s.GetLength())}; }
std::string_view View(const CStrA& s) { return {s.GetBuffer(), static_cast<size_t>(s.GetLength())}; }
std::u32string_view View(const CStr32& s) { return {s.GetBuffer(), static_cast<size_t>(s.GetLength())}; }

TEST(Conversions, CodePointsToUtf16) {
    // 0x1F600 needs a surrogate pair, and 0x110041, beyond the code-point range, must come out as
    // the single unit 0x0041, four units in all; the 0 ends the input.
    const char32_t cps[] = {0x41, 0x1F600, 0x110041, 0};
    CStrW w = CStrW::FromCodePoints(cps);
    const char16_t expected[] = {0x0041, 0xD83D, 0xDE00, 0x0041};
    EXPECT_EQ(View(w), std::u16string_view(expected, 4));
    // Seven is two units for each of the three code points plus one for the terminator, which is
    // more than the five units actually used.
    EXPECT_EQ(w.GetCapacity(), 7);
    EXPECT_EQ(w.GetBuffer()[4], 0);

    // Surrogate values and 0 pass through as single units.
    CStr32 withZero(U'\0', 1);
    withZero.Append(char32_t(0xDC00));
    CStrW fromString = CStrW::FromCodePoints(withZero);
    EXPECT_EQ(View(fromString), std::u16string_view(u"\0\xDC00", 2));
    // A null pointer or an empty CStr32 gives an empty string whose buffer holds only the
    // terminator.
    EXPECT_EQ(CStrW::FromCodePoints(static_cast<const char32_t*>(nullptr)).GetLength(), 0);
    EXPECT_EQ(CStrW::FromCodePoints(CStr32()).GetCapacity(), 1);
}

// The surrogate rules of the UTF-16 to code-point conversion.
TEST(Conversions, Utf16ToCodePoints) {
    struct Case {
        std::u16string in;
        std::u32string out;
    };
    // A high surrogate pairs only with a low surrogate directly after it; unpaired surrogates,
    // whether leading, trailing or reversed, pass through unchanged.
    const Case cases[] = {
        {u"\xD83D\xDE00", U"\U0001F600"},
        {u"\xDE00", std::u32string(1, 0xDE00)},
        {std::u16string{0xD83D, u'A'}, std::u32string{0xD83D, U'A'}},
        {std::u16string{u'a', 0xD83D}, std::u32string{U'a', 0xD83D}},
        {std::u16string{0xDE00, 0xD83D}, std::u32string{0xDE00, 0xD83D}},
        {std::u16string{0xD83D, 0xD83D, 0xDE00}, std::u32string{0xD83D, 0x1F600}},
        {u"abc", U"abc"},
    };
    for (const auto& c : cases) {
        CStr32 ctor(c.in.c_str());
        EXPECT_EQ(View(ctor), c.out);
        // The capacity is the input unit count plus one, because pairing only shrinks the text;
        // the first case yields one code point in a buffer of three.
        EXPECT_EQ(ctor.GetCapacity(), static_cast<int>(c.in.size()) + 1);
        EXPECT_EQ(ctor.GetBuffer()[ctor.GetLength()], 0u);

        CStr32 assigned(U"old");
        // Set beforehand to show that assigning a char16_t pointer resets attr to 0.
        assigned.attr = 4;
        assigned = c.in.c_str();
        EXPECT_EQ(View(assigned), c.out);
        EXPECT_EQ(assigned.attr, 0);

        CStr32 fromString;
        fromString = CStrW(c.in.c_str());
        EXPECT_EQ(View(fromString), c.out);
        EXPECT_EQ(fromString.GetCapacity(), static_cast<int>(c.in.size()) + 1);
    }
    CStr32 s(U"abc");
    s = static_cast<const char16_t*>(nullptr);
    EXPECT_EQ(s.GetCapacity(), 1);
    s = u"";
    EXPECT_EQ(s.GetCapacity(), 1);
    CStr32 t(U"abc");
    t = CStrW();
    EXPECT_EQ(t.GetLength(), 0);
    EXPECT_EQ(CStr32(static_cast<const char16_t*>(nullptr)).GetLength(), 0);
    // Zero units inside a CStrW are converted too.
    CStrW zero(u"a");
    zero.Append(char16_t(0)).Append(u'b');
    CStr32 fromZero;
    fromZero = zero;
    EXPECT_EQ(View(fromZero), std::u32string_view(U"a\0b", 3));
}

TEST(Conversions, Utf16AndBytes) {
    // A zero unit inside survives UTF-8 and back; the narrow copy stops at it.
    CStrW w(u"a\u00e9");
    w.Append(char16_t(0)).Append(u"\u20ac\U0001F600");
    // é takes two bytes, € three and the surrogate pair four, so with the zero byte the UTF-8 text
    // is 11 bytes in a 12-byte buffer.
    CStrA utf8 = w.ToUtf8();
    EXPECT_EQ(View(utf8), std::string_view("a\xC3\xA9\0\xE2\x82\xAC\xF0\x9F\x98\x80", 11));
    EXPECT_EQ(utf8.GetCapacity(), 12);
    CStrW back(utf8);
    EXPECT_EQ(View(back), View(w));
    EXPECT_EQ(back.GetCapacity(), back.GetLength() + 1);
    // The narrow copy is a C string, so it holds only the text before the zero unit.
    EXPECT_STREQ(w.MakeNarrowCopy(), "a\xE9");
    // A character outside the code page, here the CJK one, becomes a question mark.
    EXPECT_STREQ(CStrW(u"\u20ac\u4e2d").MakeNarrowCopy(), "\x80?");

    // UTF-8 C3 A9 reads as one unit whatever the library code page is.
    EXPECT_EQ(View(CStrW(CStrA("\xC3\xA9"))), u"\u00e9");
    EXPECT_EQ(View(CStrW(CStrA("\xFF" "a"))), u"\uFFFD" u"a");

    // To the library code page, with the attribute word.
    CStrW cp(u"caf\u00e9 \u20ac\U0001F600!");
    cp.attr = 9;
    // Narrowing uses the same code-page mapping, so the surrogate pair gives one question mark,
    // and attr is carried over.
    CStrA narrow(cp);
    EXPECT_EQ(View(narrow), "caf\xE9 \x80?!");
    EXPECT_EQ(narrow.attr, 9);
    EXPECT_EQ(narrow.GetCapacity(), narrow.GetLength() + 1);
    EXPECT_EQ(CStrA(CStrW()).GetCapacity(), 1);
}

// Exact-size buffers and the block-wise paths: every offset of a non-ASCII character in a longer text.
TEST(Conversions, Utf8RoundTripOfLongerTexts) {
    // Puts a two-, three- and four-byte UTF-8 character at every position from 0 to 40 of forty
    // letters, so it meets every offset within a block.
    for (const char16_t* other : {u"\u00e9", u"\u4e2d", u"\U0001F600"}) {
        for (int at = 0; at <= 40; ++at) {
            CStrW w(u'a', 40);
            w.Insert(other, at);
            const CStrA utf8 = w.ToUtf8();
            EXPECT_EQ(utf8.GetCapacity(), utf8.GetLength() + 1);
            EXPECT_EQ(View(CStrW(utf8)), View(w)) << at;
        }
    }
}

TEST(Conversions, MakeNarrowCopyIsReleasedWithTheString) {
    CStrW s(u"abc");
    const char* first = s.MakeNarrowCopy();
    EXPECT_STREQ(first, "abc");
    s = u"xyz"; // the narrow copy stays as it was
    EXPECT_STREQ(s.MakeNarrowCopy(), "xyz");
    s.Empty();
    EXPECT_STREQ(s.MakeNarrowCopy(), "");
}

TEST(Conversions, FormatConversions) {
    struct Case {
        std::u16string_view expected;
        CStrW result;
    };
    const char16_t* nullText = nullptr;
    // Narrow text reaches %S and %hs, and a narrow character reaches %C, through the code page. A
    // null %s prints (null), and a negative * width left-aligns. The h and hh sizes truncate, so
    // 0xFFFF prints -1 under %hd and 0x1FF prints 255 under %hhu. %.0d of 0 prints nothing.
    const Case cases[] = {
        {u"[x\u00e9\U0001F600]", CStrW().Format(u"[%s]", u"x\u00e9\U0001F600")},
        {u"[  abc]", CStrW().Format(u"[%5s]", u"abc")},
        {u"[abc  ]", CStrW().Format(u"[%-5s]", u"abc")},
        {u"[ab]", CStrW().Format(u"[%.2s]", u"abcdef")},
        {u"[   ab]", CStrW().Format(u"[%5.2s]", u"abcdef")},
        {u"[  abc]", CStrW().Format(u"[%*s]", 5, u"abc")},
        {u"[abc  ]", CStrW().Format(u"[%*s]", -5, u"abc")},
        {u"[ab]", CStrW().Format(u"[%.*s]", 2, u"abcdef")},
        {u"[abc]", CStrW().Format(u"[%ls]", u"abc")},
        {u"[caf\u00e9]", CStrW().Format(u"[%S]", "caf\xE9")},
        {u"[caf\u00e9]", CStrW().Format(u"[%hs]", "caf\xE9")},
        {u"[(null)]", CStrW().Format(u"[%s]", nullText)},
        {u"[\u4e2d]", CStrW().Format(u"[%c]", u'\u4e2d')},
        {u"[  \u00e9]", CStrW().Format(u"[%3c]", u'\u00e9')},
        {u"[\u20ac]", CStrW().Format(u"[%C]", '\x80')},
        {u"[42|-42|+42| 42|00042|   42|42   |-0042]",
         CStrW().Format(u"[%d|%i|%+d|% d|%05d|%5d|%-5d|%05d]", 42, -42, 42, 42, 42, 42, 42, -42)},
        {u"[00042|  042|]", CStrW().Format(u"[%.5d|%5.3d|%.0d]", 42, 42, 0)},
        {u"[-2147483648|4294967295]", CStrW().Format(u"[%d|%u]", INT_MIN, 0xFFFFFFFFu)},
        {u"[ff|FF|0xff|0XFF|17|017|0]", CStrW().Format(u"[%x|%X|%#x|%#X|%o|%#o|%#x]", 255, 255, 255, 255, 15, 15, 0)},
        {u"[9223372036854775807|-9223372036854775807|18446744073709551615]",
         CStrW().Format(u"[%lld|%I64d|%llu]", 9223372036854775807LL, -9223372036854775807LL,
                        18446744073709551615ULL)},
        {u"[123456789012|12]", CStrW().Format(u"[%zu|%ld]", size_t{123456789012}, 12)},
        {u"[-1|65535|255]", CStrW().Format(u"[%hd|%hu|%hhu]", 0xFFFF, -1, 0x1FF)},
        {u"[20240131T235900Z]",
         CStrW().Format(u"[%04d%02d%02dT%02d%02d%02dZ]", 2024, 1, 31, 23, 59, 0)},
        {u"[100%]", CStrW().Format(u"[%d%%]", 100)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(View(c.result), c.expected);
}

TEST(Conversions, FormatCapacitiesAndFailures) {
    const char16_t ten[] = u"0123456789";
    // Ten units fit this eleven-unit buffer, so Format reuses it; the nine-unit string below must
    // grow to exactly eleven.
    CStrW reuse(u"0123456789"); // capacity 11
    reuse.Format(u"%s", ten);
    EXPECT_EQ(reuse.GetCapacity(), 11);
    EXPECT_EQ(View(reuse), ten);
    CStrW grow(u"012345678"); // capacity 10
    grow.Format(u"%s", ten);
    EXPECT_EQ(grow.GetCapacity(), 11);
    EXPECT_EQ(View(grow), ten);

    CStrW empty(u"abc");
    empty.attr = 3;
    empty.Format(u"%s", u"");
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(empty.GetCapacity(), 1);
    CStrW unchanged(u"abc");
    unchanged.AppendFormat(u"%s", u"");
    EXPECT_EQ(View(unchanged), u"abc");
    EXPECT_EQ(unchanged.GetCapacity(), 4);

    CStrW kept(u"abc");
    kept.attr = 5;
    kept.Format(u"%d", 7);
    EXPECT_EQ(kept.attr, 5);

    // AppendFormat: behind the text when it fits, else exactly length + n + 1.
    CStrW a(u"ab");
    // The three new units do not fit the buffer of "ab", so it grows to exactly 2 + 3 + 1 = 6.
    a.AppendFormat(u"-%d-", 5);
    EXPECT_EQ(View(a), u"ab-5-");
    EXPECT_EQ(a.GetCapacity(), 6);
    // The fill leaves a 21-unit buffer; after truncating to two units, "yz" fits behind the text
    // and the capacity stays 21.
    a.Fill(20, u'x').Truncate(2);
    a.AppendFormat(u"%s", u"yz");
    EXPECT_EQ(View(a), u"xxyz");
    EXPECT_EQ(a.GetCapacity(), 21);

    // A malformed format or an impossible length leaves the string as it was.
    CStrW bad(u"abc");
    bad.Format(u"%q");
    EXPECT_EQ(View(bad), u"abc");
    bad.Format(u"trailing %");
    // First a width past int range, then two widths that each fit but overflow when summed.
    bad.AppendFormat(u"%99999999999d", 1);
    bad.Format(u"%2147483646d%2147483646d", 1, 2);
    bad.Format(nullptr);
    EXPECT_EQ(View(bad), u"abc");
}

// Arguments taken from the string's own buffer are read before the buffer is overwritten.
TEST(Conversions, FormatFromOwnText) {
    CStrW s(u"abcdef");
    // Filling first leaves room to spare after the reassignment, so the result may be written into
    // the very memory the arguments point at.
    s.Fill(30, u'-');
    s = u"abcdef";
    s.Format(u"<%s|%s>", s.GetBuffer() + 3, s.GetBuffer());
    EXPECT_EQ(View(s), u"<def|abcdef>");
    s.AppendFormat(u"%s", s.GetBuffer());
    EXPECT_EQ(View(s), u"<def|abcdef><def|abcdef>");
    CStrW tight(u"xy");
    // Here the buffer must grow while both arguments still point into it.
    tight.AppendFormat(u"%s%s", tight.GetBuffer(), tight.GetBuffer());
    EXPECT_EQ(View(tight), u"xyxyxy");
    // The format itself in the buffer that receives the result.
    CStrW self(u"ab%dcd");
    self.Fill(30, u'-');
    self = u"ab%dcd";
    // The format is the buffer itself, and the result is longer than the format.
    self.Format(self.GetBuffer(), 123456);
    EXPECT_EQ(View(self), u"ab123456cd");
    CStrW appended(u"xy");
    appended.Fill(30, u'-');
    appended = u"xy";
    appended.AppendFormat(appended.GetBuffer());
    EXPECT_EQ(View(appended), u"xyxy");
}

TEST(Conversions, CodePointToInt) {
    // Leading spaces and a plus sign are skipped, and parsing stops at the first non-digit; a
    // value below int range gives INT_MIN.
    EXPECT_EQ(CStr32(U"  +123z").ToInt(), 123);
    EXPECT_EQ(CStr32(U"-99999999999").ToInt(), INT_MIN);
}

} // namespace
