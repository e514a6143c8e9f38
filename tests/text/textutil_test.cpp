/*
 * Table-driven checks of the text utilities: counting and splitting words, splitting by a
 * character, by a string or at line ends, grouping items at a separator, tag balance and removal,
 * decoding named character references, formatting TMX dates, longest common substring, progress
 * step sizes and the fingerprint comparators. The helpers U, S and Items turn library strings and
 * arrays into standard ones, so that EXPECT_EQ can compare whole results, order and empty fields
 * included. No test shares state with another.
 */
#include "text/textutil.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/fingerprint.h"

namespace {

// Copies exactly GetLength units, so no terminator is needed and zero units inside the text are
// kept.
std::u16string U(const CStrW& s) { return std::u16string(s.GetBuffer(), static_cast<size_t>(s.GetLength())); }

CStrW S(const std::u16string& s) {
    CStrW out;
    // An empty text leaves the default-constructed string, so Assign is never called with a zero
    // length.
    if (!s.empty())
        out.Assign(s.data(), static_cast<int>(s.size()));
    return out;
}

std::vector<std::u16string> Items(const CStrArrayW& a) {
    std::vector<std::u16string> out;
    for (int i = 0; i < a.GetCount(); ++i)
        out.push_back(U(*a.ElementAt(i)));
    return out;
}

using V = std::vector<std::u16string>;

// The cases take letters (accented ones too), digits, '_' and '&' as word characters, and '.',
// ',', '!' and '-' as breaks: "R&D dept." gives two words.
TEST(Words, CountAndSplit) {
    struct Case {
        std::u16string text;
        int count;
        V words;
    } cases[] = {
        {u"R&D dept.", 2, {u"R&D", u"dept"}},
        {u"  - ", 0, {}},
        {u"", 0, {}},
        {u"snake_case, x2 \u00E9t\u00E9!", 3, {u"snake_case", u"x2", u"\u00E9t\u00E9"}},
        {u"a", 1, {u"a"}},
    };
    for (const Case& c : cases) {
        // The printed text narrows each unit to one char; it serves only the failure message.
        EXPECT_EQ(S(c.text).WordCount(), c.count) << testing::PrintToString(std::string(c.text.begin(), c.text.end()));
        EXPECT_EQ(Items(SplitWords(S(c.text))), c.words);
    }
    // In "  ab-c" the first word character is 'a' at offset 2, and from there the first other
    // character is '-' at offset 4; a length of -1 scans to the terminator.
    const char16_t text[] = u"  ab-c";
    EXPECT_EQ(NextWordCharW(text, -1), text + 2);
    EXPECT_EQ(NextNonWordCharW(text + 2, -1), text + 4);
    // With a length of 2 the scan sees only the two leading spaces, or only "ab", so neither
    // search finds anything.
    EXPECT_EQ(NextWordCharW(text, 2), nullptr);
    EXPECT_EQ(NextNonWordCharW(text + 2, 2), nullptr);
}

// n separators give n + 1 fields, so an empty text gives one empty field and a lone tab gives two.
TEST(Splitting, ByCharacterKeepsEmptyFields) {
    struct Case {
        std::u16string text;
        V fields;
    } cases[] = {
        {u"", {u""}},
        {u"\t", {u"", u""}},
        {u"a\t\tb", {u"a", u"", u"b"}},
        {u"\ta\t", {u"", u"a", u""}},
        {u"whole", {u"whole"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Items(SplitTabFields(S(c.text))), c.fields);
    // The output already holds "stale", yet only "a" and "b" come back, so the split empties its
    // output array before filling it.
    CStrArrayW out;
    out.Add(u"stale");
    EXPECT_EQ(Items(SplitByCharW(out, S(u"a,b"), u',')), (V{u"a", u"b"}));
    // After Release the text splits into no fields at all, not into the one empty field that an
    // empty string gives.
    CMatchResultW released(u"a,b");
    released.Release();
    EXPECT_EQ(Items(SplitByCharW(out, released.text, u',')), V{});
    EXPECT_EQ(Items(SplitByStringW(out, released.text, S(u","))), V{});
    // The byte variant keeps the empty middle field as well: "x,,y" gives three fields, the last
    // being "y".
    CStrArrayA bytes;
    SplitByCharA(bytes, CStrA("x,,y"), ',');
    EXPECT_EQ(bytes.GetCount(), 3);
    EXPECT_STREQ(bytes.ElementAt(2)->GetBuffer(), "y");
}

// Pieces are found left to right without overlap ("aaa" at "aa" gives "" and "a"). When the
// separator never occurs, the text is split at CR LF, LF or CR, and a final line break adds no
// empty piece. An empty separator gives no pieces.
TEST(Splitting, ByStringFallsBackToLines) {
    struct Case {
        std::u16string text, separator;
        V pieces;
    } cases[] = {
        {u"one\r\ntwo", u"@8,8@", {u"one", u"two"}},
        {u"a@8,8@b@8,8@", u"@8,8@", {u"a", u"b", u""}},
        {u"aaa", u"aa", {u"", u"a"}},
        {u"x", u"", {}},
        {u"", u"sep", {u""}},
        {u"ab", u"abc", {u"ab"}},
        {u"a\nb\rc", u";", {u"a", u"b", u"c"}},
        {u"a\n\n", u";", {u"a", u""}},
    };
    for (const Case& c : cases) {
        CStrArrayW out;
        EXPECT_EQ(Items(SplitByStringW(out, S(c.text), S(c.separator))), c.pieces);
    }
}

// Only items whose whole text equals the separator split the list. Leading and repeated separators
// open no empty group, so the seven items form the groups {A, B} and {C, **x}.
TEST(Splitting, ItemsAtSeparator) {
    CMatchResultArray items;
    for (const char16_t* t : {u"**", u"A", u"B", u"**", u"**", u"C", u"**x"})
        items.Add(t);
    CItemListGroups groups = SplitItemsAtSeparator(items, S(u"**"));
    ASSERT_EQ(groups.groups.GetCount(), 2);
    const CItemList& first = *groups.groups.ElementAt(0);
    const CItemList& second = *groups.groups.ElementAt(1);
    ASSERT_EQ(first.items.GetCount(), 2);
    EXPECT_EQ(U(first.items.ElementAt(1)->text), u"B");
    ASSERT_EQ(second.items.GetCount(), 2);
    EXPECT_EQ(U(second.items.ElementAt(1)->text), u"**x");
    EXPECT_EQ(SplitItemsAtSeparator(CMatchResultArray(), S(u"**")).groups.GetCount(), 0);
}

// The cases treat tags as balanced when each '<' is closed by a '>' before the next '<' and no '>'
// comes first. "has" also needs at least one tag, and tags are removed only from balanced text.
TEST(Tags, BalanceAndRemoval) {
    struct Case {
        std::u16string text;
        int balanced, has;
        std::u16string removed;
    } cases[] = {
        {u"a<b>c", 1, 1, u"ac"},
        {u"<<b>>", 0, 0, u"<<b>>"},
        {u"a>b<c", 0, 0, u"a>b<c"},
        {u"plain", 1, 0, u"plain"},
        {u"", 1, 0, u""},
        {u"x<b>y</b>z", 1, 1, u"xyz"},
        {u"<a><b>", 1, 1, u""},
        {u"<a", 0, 0, u"<a"},
    };
    for (const Case& c : cases) {
        CStrW t = S(c.text);
        EXPECT_EQ(AreTagsBalanced(t), c.balanced);
        EXPECT_EQ(HasBalancedTags(t), c.has);
        EXPECT_EQ(U(RemoveTags(t)), c.removed);
    }
}

// Only lowercase named references are decoded; "&AMP;" and numeric references stay. "&amp;lt;"
// gives "<" because "&amp;" is replaced before "&lt;" is searched for.
TEST(CharacterReferences, DecodesNamedReferencesOnly) {
    struct Case {
        std::u16string text, decoded;
    } cases[] = {
        {u"&lt;b&gt;", u"<b>"},
        {u"&AMP;", u"&AMP;"},
        {u"&#65;", u"&#65;"},
        {u"&amp;lt;", u"<"},
        {u"&amp;quot;", u"&quot;"},     // "&quot;" comes before "&amp;" in the table
        {u"&amp;amp;lt;", u"&amp;lt;"},
        {u"&amp;apos;", u"'"},
        {u"&&lt;", u"&<"},
        {u"&nbsp;&diams;&thetasym;&Yuml;&yuml;", u"\u00A0\u2666\u03D1\u0178\u00FF"},
        {u"&euro;&lang;&rang;&Omicron;&quot;&apos;", u"\u20AC\u2329\u232A\u039F\"'"},
        {u"&thetasymx;&;&\u00E9;", u"&thetasymx;&;&\u00E9;"},
        {u"a&b;c&lt", u"a&b;c&lt"},
        {u"&unknown;", u"&unknown;"},
        {u"&lt;&lt;", u"<<"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        CStrW t = S(c.text);
        DecodeCharacterReferences(t);
        EXPECT_EQ(U(t), c.decoded);
    }
}

// The decoder in one pass must give what replacing each name in table order gives.
TEST(CharacterReferences, OnePassMatchesOrderedReplacement) {
    // The names and their units share one index, in the decoder's table order.
    const std::u16string names[] = {u"&quot;", u"&amp;", u"&apos;", u"&lt;", u"&gt;"};
    const char16_t units[] = {u'"', u'&', u'\'', u'<', u'>'};
    // One full left-to-right pass per name, without overlap, each pass working on the output of
    // the one before.
    auto ordered = [&](std::u16string t) {
        for (size_t k = 0; k < std::size(names); ++k) {
            std::u16string out;
            for (size_t i = 0; i < t.size();) {
                if (t.compare(i, names[k].size(), names[k]) == 0) {
                    out += units[k];
                    i += names[k].size();
                } else {
                    out += t[i++];
                }
            }
            t = out;
        }
        return t;
    };
    // Nine pieces taken four at a time give 6561 texts, which split references across pieces and
    // chain them, such as "&amp;" followed by "lt;".
    const std::u16string pieces[] = {u"&", u"amp;", u"lt;", u"quot;", u"gt", u";", u"x", u"&amp;", u"apos;"};
    const size_t n = std::size(pieces);
    for (size_t a = 0; a < n; ++a)
        for (size_t b = 0; b < n; ++b)
            for (size_t c = 0; c < n; ++c)
                for (size_t d = 0; d < n; ++d) {
                    std::u16string text = pieces[a] + pieces[b] + pieces[c] + pieces[d];
                    CStrW t = S(text);
                    DecodeCharacterReferences(t);
                    ASSERT_EQ(U(t), ordered(text)) << std::string(text.begin(), text.end());
                }
}

// Only the exact form of digits, 'T', digits and a final 'Z' is reformatted: style 0 gives
// year/month/day, and style 1 gives day, month and year run together. Any other text comes back
// unchanged.
TEST(Dates, FormatTmxDate) {
    struct Case {
        std::u16string in;
        int style;
        std::u16string out;
    } cases[] = {
        {u"20100422T064556Z", 0, u"2010/04/22 06:45:56"},
        {u"20100422T064556Z", 1, u"22042010, 06:45:56"},
        {u"20100422T064556", 0, u"20100422T064556"},
        {u"20100422X064556Z", 0, u"20100422X064556Z"},
        {u"201004220T64556Z", 0, u"201004220T64556Z"},
        {u"20100422T0645567", 0, u"20100422T0645567"},
        {u"", 1, u""},
    };
    for (const Case& c : cases) {
        CStrW d = S(c.in);
        EXPECT_EQ(U(FormatTmxDate(d, c.style)), c.out);
    }
}

// With case ignored, "ABC" and "zabz" share "ab"; without it they share nothing. The result is
// never longer than the shorter text, as "aaaa" and "aa" show.
TEST(Similarity, LongestCommonSubstring) {
    struct Case {
        std::u16string first, second;
        int ignoreCase;
        std::u16string common;
    } cases[] = {
        {u"abcde", u"xxbcdyy", 0, u"bcd"},
        {u"ABC", u"zabz", 1, u"ab"},
        {u"ABC", u"zabz", 0, u""},
        {u"", u"abc", 0, u""},
        {u"abc", u"", 1, u""},
        {u"abXcd", u"cdYab", 0, u"ab"}, // ties: the first found, scanning the first text outermost
        {u"aaaa", u"aa", 0, u"aa"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(U(LongestCommonSubstring(S(c.first), S(c.second), c.ignoreCase)), c.common);
}

// Counts below 100 (negative and zero too) step by 1, 100 to 399 by 2, and 400 to 3999 by 10; 4000
// steps by 100, and the largest int by 10000000.
TEST(Progress, GetProgressStep) {
    struct Case {
        int count, step;
    } cases[] = {
        {-5, 1},     {0, 1},         {1, 1},          {9, 1},           {99, 1},        {100, 2},
        {350, 2},    {400, 10},      {3999, 10},      {4000, 100},      {100000, 1000}, {400000, 10000},
        {1000, 10},  {1999, 10},     {999999, 10000}, {INT_MAX, 10000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetProgressStep(c.count), c.step) << c.count;
}

// The comparators take pointers to entry pointers, as qsort passes them for an array of pointers.
TEST(Sorting, FingerprintComparators) {
    FingerprintEntry a(5, 1, 7), b(1, 2, 3), c(0xFFFFFFFF, 2, 3), d(5, 1, 9);
    const FingerprintEntry* pa = &a;
    const FingerprintEntry* pb = &b;
    const FingerprintEntry* pc = &c;
    const FingerprintEntry* pd = &d;
    EXPECT_EQ(CompareFingerprintKeys(&pa, &pb), -1);
    EXPECT_EQ(CompareFingerprintKeys(&pc, &pb), 1);
    EXPECT_EQ(CompareFingerprintKeys(&pa, &pd), 0);
    EXPECT_EQ(CompareFingerprintIndexes(&pa, &pb), 1);
    EXPECT_EQ(CompareFingerprintIndexes(&pb, &pc), 0); // equal indexes
    EXPECT_EQ(CompareFingerprintIndexes(&pb, &pa), -1);
    std::vector<const FingerprintEntry*> list = {pc, pa, pb, pd};
    // The keys give a = d < b < c, so after sorting b and c hold the last two places, whichever of
    // the tied a and d comes first.
    std::qsort(list.data(), list.size(), sizeof(list[0]), CompareFingerprintKeys);
    EXPECT_EQ(list[2], pb);
    EXPECT_EQ(list[3], pc);
}

} // namespace
