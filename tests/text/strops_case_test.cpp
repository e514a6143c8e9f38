#include "text/random.h"
#include "text/str.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/text/unit_text.h"

namespace {

TEST(StrCase, ChangeCaseModes) {
    struct Case {
        int mode;
        std::u16string in, out;
    };
    const Case cases[] = {
        {CASE_MODE_SENTENCE, u"HELLO. WORLD", u"Hello. world"},
        {CASE_MODE_SENTENCE, u"12 ÉTÉ", u"12 Été"},
        {CASE_MODE_SENTENCE, u"1-2 ;", u"1-2 ;"},
        {CASE_MODE_LOWER, u"ÀbC ΣΑ", u"àbc σα"},
        {CASE_MODE_UPPER, u"àbc σα", u"ÀBC ΣΑ"},
        // '&' and digits continue a word; only the first unit of a run changes.
        {CASE_MODE_CAPITALWORD, u"ab c&d 1x", u"Ab C&d 1x"},
        {CASE_MODE_CAPITALWORD, u"éa_b-cD", u"Éa_b-CD"},
        {CASE_MODE_TOGGLE, u"aBc1é", u"AbC1É"},
        {5, u"aBc", u"aBc"},
        {-1, u"aBc", u"aBc"},
        {CASE_MODE_UPPER, u"", u""},
    };
    for (const Case& k : cases) {
        CStrW s = W(k.in);
        s.ChangeCase(k.mode);
        EXPECT_EQ(Text(s), k.out) << k.mode;
    }
}

TEST(StrCase, ByteAndCodePointLayers) {
    // Code page 1252 bytes: é (0xE9) / É (0xC9); µ (0xB5) has no upper-case form in the code page and stays.
    CStrA a("\xE9" "a\xB5" "Z");
    a.MakeUpper();
    EXPECT_EQ(Text(a), std::string("\xC9" "A\xB5" "Z"));
    a.InvertCase();
    EXPECT_EQ(Text(a), std::string("\xE9" "a\xB5" "z"));
    CStrA w("the cat&dog");
    w.ChangeCase(CASE_MODE_CAPITALWORD);
    EXPECT_EQ(Text(w), std::string("The Cat&dog"));

    // Supplementary, surrogate and out-of-range code points keep their value.
    CStr32 c = Make(std::u32string{U'a', 0x1F600, 0xD800, 0x110061, U'é'});
    c.MakeUpper();
    EXPECT_EQ(Text(c), (std::u32string{U'A', 0x1F600, 0xD800, 0x110061, U'É'}));
    CStr32 s = Make(std::u32string{0x1F600, U'x', U'Y'});
    s.ChangeCase(CASE_MODE_SENTENCE); // the emoji is no letter
    EXPECT_EQ(Text(s), (std::u32string{0x1F600, U'X', U'y'}));
}

TEST(StrCase, ReverseKeepsSurrogatePairs) {
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"abc", u"cba"},
        {u"a\U0001F600b", u"b\U0001F600a"},
        {u"\U0001F600\U0001F601", u"\U0001F601\U0001F600"},
        {u"\xDC00\xD800", u"\xD800\xDC00"},            // lone units in the wrong order are no pair
        {u"\xD800\xD800\xDC00", u"\xD800\xDC00\xD800"}, // pair, then the lone high surrogate
        {u"x", u"x"},
        {u"", u""},
    };
    for (const Case& k : cases) {
        CStrW s = W(k.in);
        s.Reverse();
        EXPECT_EQ(Text(s), k.out);
    }
    CStr32 c = Make(std::u32string{1, 0x1F600, 3});
    c.Reverse();
    EXPECT_EQ(Text(c), (std::u32string{3, 0x1F600, 1}));
}

TEST(StrCase, SwapChars) {
    struct Case {
        int i, j;
        std::u16string out;
    };
    const Case cases[] = {{0, -1, u"cba"}, {-1, 1, u"acb"}, {1, 1, u"abc"}, {0, 3, u"abc"}, {-2, 0, u"abc"}};
    for (const Case& k : cases) {
        CStrW s(u"abc");
        s.SwapChars(k.i, k.j);
        EXPECT_EQ(Text(s), k.out) << k.i << "," << k.j;
    }
}

TEST(StrCase, ShuffleEndsAndKeepsTheUnits) {
    SeedRandom(4357);
    for (const std::u16string same : {u"", u"a", u"aa", u"aaa", u"aaaaaaaa"}) {
        CStrW s = W(same);
        s.Shuffle();
        EXPECT_EQ(Text(s), same);
    }
    CStrW two(u"ab");
    two.Shuffle();
    EXPECT_EQ(Text(two), u"ba");
    for (const std::u16string t : {u"aab", u"abc", u"abcdefgh", u"aaaaaaab"}) {
        for (int round = 0; round < 20; ++round) {
            CStrW s = W(t);
            s.Shuffle();
            std::u16string got = Text(s);
            EXPECT_NE(got, t);
            std::sort(got.begin(), got.end());
            std::u16string want = t;
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want);
        }
    }
    CStr32 c = Make(std::u32string{1, 2, 3});
    c.Shuffle();
    EXPECT_NE(Text(c), (std::u32string{1, 2, 3}));
}

TEST(StrOrder, CharacterComparators) {
    std::u16string units = u"aBAb";
    std::qsort(units.data(), units.size(), sizeof(char16_t), SortSmartCompareW);
    EXPECT_EQ(units, u"AaBb");
    units = u"bBaA";
    std::qsort(units.data(), units.size(), sizeof(char16_t), SortCompareW);
    EXPECT_EQ(units, u"ABab");
    EXPECT_EQ(SortICompareW(u"a", u"A"), 0);
    EXPECT_EQ(SortICompareW(u"a", u"B"), -1);

    // An alphabet puts its characters first, in its order.
    EXPECT_EQ(CompareCharsW(u"zy", u'y', u'z'), 1);
    EXPECT_EQ(CompareCharsW(u"zy", u'y', u'a'), -1);
    EXPECT_EQ(CompareCharsW(u"zy", u'b', u'a'), 1);
    EXPECT_EQ(CompareCharsW(u"zy", u'Z', u'a'), -1);     // Z is not in it
    EXPECT_EQ(CompareCharsNoCaseW(u"zy", u'Z', u'a'), -1); // ignoring case it is
    EXPECT_EQ(CompareCharsNoCaseW(u"zy", u'Y', u'z'), 1);
    EXPECT_EQ(FindCharNoCaseSzW(u"xYz", u'y'), 1);
    EXPECT_EQ(FindCharNoCaseSzW(u"", u'y'), -1);

    // Bytes by their UTF-16 form: 0x80 (euro sign, U+20AC) sorts after 0xE9 (U+00E9).
    EXPECT_EQ(CompareCharsA(nullptr, '\x80', '\xE9'), 1);
    EXPECT_EQ(CompareCharsNoCaseA(nullptr, '\xC9', '\xE9'), 0);
    std::string bytes = "bBaA";
    std::qsort(bytes.data(), bytes.size(), 1, SortSmartCompareA);
    EXPECT_EQ(bytes, "AaBb");
    std::u32string cps = {0x1F600, U'b', U'B', U'a'};
    std::qsort(cps.data(), cps.size(), sizeof(char32_t), SortSmartCompare32);
    EXPECT_EQ(cps, (std::u32string{U'a', U'B', U'b', 0x1F600}));
}

TEST(StrOrder, StringComparators) {
    EXPECT_EQ(CompareStringsW(nullptr, CStrW(), CStrW()), 0);
    EXPECT_EQ(CompareStringsW(nullptr, CStrW(), CStrW(u"a")), -1);
    EXPECT_EQ(CompareStringsW(nullptr, CStrW(u"a"), CStrW()), 1);
    EXPECT_EQ(CompareStringsW(nullptr, CStrW(u"ab"), CStrW(u"abc")), -1);
    EXPECT_EQ(CompareStringsW(nullptr, CStrW(u"b"), CStrW(u"abc")), 1);
    EXPECT_EQ(CompareStringsW(u"b", CStrW(u"b"), CStrW(u"abc")), -1);
    EXPECT_EQ(CompareStringsNoCaseW(nullptr, CStrW(u"ABC"), CStrW(u"abc")), 0);

    CStrW s1(u"pear"), s2(u"Fig"), s3(u"apple"), s4(u"fig");
    std::vector<const CStrW*> v = {&s1, &s2, &s3, &s4};
    auto sorted = [&](int (*cmp)(const void*, const void*)) {
        std::vector<const CStrW*> w = v;
        std::qsort(w.data(), w.size(), sizeof(w[0]), cmp);
        std::u16string out;
        for (const CStrW* s : w)
            out += Text(*s) + u" ";
        return out;
    };
    StrSortAlphabet = nullptr;
    StrSortLengthOrder = 0;
    EXPECT_EQ(sorted(CompareStrPtrsW), u"Fig apple fig pear ");
    StrSortLengthOrder = 1;
    EXPECT_EQ(sorted(CompareStrPtrsW), u"Fig fig pear apple ");
    StrSortLengthOrder = 2;
    EXPECT_EQ(sorted(CompareStrPtrsW), u"apple pear Fig fig ");
    StrSortLengthOrder = 0;
    StrSortAlphabet = u"p";
    EXPECT_EQ(sorted(CompareStrPtrsW), u"pear Fig apple fig ");
    StrSortAlphabet = nullptr;
}

// Windows' exact locale order cannot be reproduced: these are the invariants of the three case modes.
TEST(StrOrder, SortByLocale) {
    const uint32_t enUS = 1033, ru = 1049;
    CStrW s(u"bBaA");
    s.SortLCID(enUS, SORT_LCID_INVERT_CASE);
    EXPECT_EQ(Text(s), u"AaBb");
    EXPECT_EQ(SortLCIDLocale, enUS);
    EXPECT_EQ(SortLCIDCaseMode, SORT_LCID_INVERT_CASE);
    s = W(u"bBaA");
    s.SortLCID(enUS, SORT_LCID_NONE);
    EXPECT_EQ(Text(s), u"aAbB");
    s = W(u"bBaAb");
    s.SortLCID(enUS, SORT_LCID_INCASE); // equal without case: their text order stays
    EXPECT_EQ(Text(s), u"aAbBb");

    // The locale's order, not the unit values: 'é' between 'e' and 'f'; Russian puts Cyrillic first.
    s = W(u"fяéeа");
    s.SortLCID(enUS, SORT_LCID_NONE);
    EXPECT_EQ(Text(s), u"eéfая");
    s.SortLCID(ru, SORT_LCID_NONE);
    EXPECT_EQ(Text(s), u"аяeéf");

    // The comparator agrees with the sort.
    SortLCIDLocale = enUS;
    SortLCIDCaseMode = SORT_LCID_INVERT_CASE;
    std::u16string units = u"bBaA";
    std::qsort(units.data(), units.size(), sizeof(char16_t), SortLCIDCompareW);
    EXPECT_EQ(units, u"AaBb");

    // An LCID without a locale falls back to the smart order.
    s = W(u"bBaA");
    s.SortLCID(0x7FFF1, SORT_LCID_INVERT_CASE);
    EXPECT_EQ(Text(s), u"AaBb");
    s = W(u"bBaA");
    s.SortLCID(0x7FFF1, SORT_LCID_NONE);
    EXPECT_EQ(Text(s), u"AaBb");

    // Bytes through their code page units; code points through their first UTF-16 unit.
    CStrA a("\xE9" "fe");
    a.SortLCID(enUS, SORT_LCID_NONE);
    EXPECT_EQ(Text(a), std::string("e\xE9" "f"));
    CStr32 c = Make(std::u32string{U'b', 0x1F600, U'a'});
    c.SortLCID(enUS, SORT_LCID_NONE);
    EXPECT_EQ(c.GetLength(), 3);
    EXPECT_EQ(Text(c).substr(0, 2), U"ab");
    EXPECT_EQ(SortLCIDLocale32, enUS);
}

TEST(StrEscapes, EscapeAndUnescape) {
    CStrW s = W(std::u16string(u"a\\b\r\n\t") + char16_t(0) + u"c");
    s.ToEscaped();
    EXPECT_EQ(Text(s), u"a\\\\b\\r\\n\\t\\0c");
    s.ToUnescaped();
    EXPECT_EQ(Text(s), std::u16string(u"a\\b\r\n\t") + char16_t(0) + u"c");

    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"\\\\n", u"\\n"},       // the pair of backslashes is read first
        {u"\\\\\\n", u"\\\n"},
        {u"\\q\\", u"\\q\\"},       // unknown escape and a backslash at the end stay
        {u"\\x41", u"\\x41"},       // no hex codes here
        {u"\uFEFF\\\\", u"\uFEFF\\"}, // a U+FEFF in the text stays what it is
    };
    for (const Case& k : cases) {
        CStrW t = W(k.in);
        t.ToUnescaped();
        EXPECT_EQ(Text(t), k.out) << std::string(k.in.begin(), k.in.end());
    }
    CStrA a("123_8(^]#j^\\\\\\t");
    a.ToUnescaped();
    EXPECT_EQ(Text(a), std::string("123_8(^]#j^\\\t"));
}

TEST(StrEscapes, RoundTripOfAnyText) {
    const char16_t alphabet[] = {u'\\', u'0', u'r', u'n', u't', u'x', u'\r', u'\n', u'\t', 0, 0xFEFF, u'a'};
    uint32_t seed = 12345;
    for (int round = 0; round < 500; ++round) {
        std::u16string t;
        const int n = round % 17;
        for (int i = 0; i < n; ++i) {
            seed = seed * 1103515245 + 12345;
            t += alphabet[(seed >> 16) % (sizeof alphabet / sizeof alphabet[0])];
        }
        CStrW s = W(t);
        s.ToEscaped().ToUnescaped();
        ASSERT_EQ(Text(s), t) << round;
        CStr32 c = Make(std::u32string(t.begin(), t.end()));
        c.ToEscaped().ToUnescaped();
        ASSERT_EQ(Text(c), std::u32string(t.begin(), t.end())) << round;
    }
}

TEST(StrEscapes, UnescapeTextAndHexCodes) {
    struct Case {
        std::u16string in, out;
    };
    const Case cases[] = {
        {u"\\x414243", u"\u414243"},
        {u"\\xg", u"\\xg"},
        {u"\\q", u"\\q"},
        {u"\\x4\\t", u"\x04\t"},
        {u"\\x", u"\\x"},
        {u"a\\\\x41", u"a\\x41"},
        {u"\\x 4", u"\x04"},   // white space before the digits is taken in, as strtoul does
        {u"\\x0x41", u"A"},   // and so is the prefix, within the 4 units
        {u"\\x-1", u"\xFFFF"}, // a sign negates, and the low 16 bits stay
    };
    for (const Case& k : cases)
        EXPECT_EQ(Text(UnescapeTextW(W(k.in))), k.out) << std::string(k.in.begin(), k.in.end());

    EXPECT_EQ(Text(UnescapeTextA(CStrA("\\x414"))), std::string("A4"));
    EXPECT_EQ(Text(UnescapeText32(Make(std::u32string(U"\\x1F600z")))), (std::u32string{0x1F600, U'z'}));

    int read = -1;
    EXPECT_EQ(ParseHexCharW(u"00e9zz", read), 0xE9);
    EXPECT_EQ(read, 4);
    EXPECT_EQ(ParseHexCharW(u"", read), 0);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(ParseHexCharW(u"0xg", read), 0);
    EXPECT_EQ(read, 1); // "0" read, the 'x' is not part of the number
    EXPECT_EQ(ParseHexCharA("fff", read), '\xFF');
    EXPECT_EQ(read, 2);
    EXPECT_EQ(ParseHexChar32(U"10FFFF", read), char32_t(0x10FFFF));
    EXPECT_EQ(read, 6);
}

} // namespace
