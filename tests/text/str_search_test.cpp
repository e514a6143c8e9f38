/*
 * Tests the search, compare and replace members of the string classes in 8-, 16- and 32-bit units.
 * This covers equality and prefix/suffix tests, Find with its start and direction rules, set and
 * character-class scans, whole-word searches and counts, delimiter-enclosed substrings, AssignMid,
 * and ReplaceAll and ReplaceChar with occurrence, case and start arguments. Most tests are tables
 * of text, arguments and expected index or text. The last test cross-checks Find, Count and
 * ReplaceAll in all three widths against a plain position-by-position search over random texts.
 */
#include "text/str.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/text/unit_text.h"

namespace {

TEST(StrSearch, EqualityAndEnds) {
    EXPECT_TRUE(CStrW(u"abc") == CStrW(u"abc"));
    // A default-constructed string equals an empty literal.
    EXPECT_TRUE(CStrW() == CStrW(u""));
    EXPECT_TRUE(CStrW(u"abc") != CStrW(u"abd"));
    EXPECT_TRUE(CStrW(u"ab") != CStrW(u"abc"));
    EXPECT_TRUE(CStrW(u"abc") == u"abc");
    EXPECT_FALSE(CStrW(u"abc") == u"ab");
    // A null pointer compares unequal to a nonempty string.
    EXPECT_FALSE(CStrW(u"abc") == static_cast<const char16_t*>(nullptr));
    EXPECT_TRUE(CStrW(u"\u00C9T\u00C9").EqualsNoCase(CStrW(u"\u00E9t\u00E9")));
    EXPECT_FALSE(CStrW(u"abc").EqualsNoCase(CStrW(u"abcd")));

    EXPECT_TRUE(CStrW(u"abc").EndsWith(CStrW(u"abc")));
    EXPECT_TRUE(CStrW(u"xabc").EndsWith(CStrW(u"bc")));
    EXPECT_TRUE(CStrW(u"xabc").EndsWith(CStrW(u"abc")));
    EXPECT_FALSE(CStrW(u"abc").EndsWith(CStrW(u"")));
    EXPECT_FALSE(CStrW(u"bc").EndsWith(CStrW(u"abc")));
    EXPECT_TRUE(CStrW(u"xABC").EndsWithNoCase(CStrW(u"abc")));
    EXPECT_TRUE(CStrW(u"<seg>text").StartsWith(u"<seg>"));
    EXPECT_FALSE(CStrW(u"<se").StartsWith(u"<seg>"));
    EXPECT_FALSE(CStrW(u"abc").StartsWith(static_cast<const char16_t*>(nullptr)));
    EXPECT_TRUE(CStrW(u"ABCD").StartsWithNoCase(CStrW(u"ab")));
    EXPECT_FALSE(CStrW(u"ABCD").StartsWith(CStrW(u"")));

    // EqualNW returns 1 when the first n units agree and 0 otherwise. With n = 0 nothing is
    // compared, so "a" and "b" give 1.
    EXPECT_EQ(EqualNW(u"a", u"b", 0), 1);
    EXPECT_EQ(EqualNW(u"abx", u"aby", 2), 1);
    EXPECT_EQ(EqualNW(u"abx", u"aby", 3), 0);
    EXPECT_EQ(EqualNNoCaseW(u"AbX", u"aBx", 3), 1);
}

TEST(StrSearch, ContainsAndSets) {
    const CStrW s(u"Hello, World");
    EXPECT_TRUE(s.Contains(CStrW(u"World")));
    EXPECT_FALSE(s.Contains(CStrW(u"world")));
    EXPECT_TRUE(s.ContainsNoCase(CStrW(u"WORLD")));
    // An empty needle and a null needle are both reported as not contained.
    EXPECT_FALSE(s.Contains(CStrW(u"")));
    EXPECT_FALSE(s.Contains(static_cast<const char16_t*>(nullptr)));
    EXPECT_TRUE(s.ContainsChar(u','));
    // Searching an empty string for unit 0 does not match its terminator.
    EXPECT_FALSE(CStrW().ContainsChar(0));
    EXPECT_TRUE(s.ContainsCharType(SYM_PUNCT));
    EXPECT_FALSE(s.ContainsCharType(SYM_DIGIT));
    EXPECT_TRUE(s.HasAnyOf(CStrW(u"xyz,")));
    EXPECT_FALSE(s.HasAnyOf(CStrW(u"")));
    EXPECT_FALSE(s.HasAnyOf(CStrW(u"xyz")));
    EXPECT_TRUE(s.HasAnyOfNoCase(CStrW(u"h")));
    // IsAllDigits holds on the empty string, since no unit fails.
    EXPECT_TRUE(CStrW().IsAllDigits());
    EXPECT_TRUE(CStrW(u"0123").IsAllDigits());
    EXPECT_FALSE(CStrW(u"12a").IsAllDigits());
}

TEST(StrSearch, FindStartRules) {
    struct Case {
        const char16_t* text;
        const char16_t* needle;
        int start;
        bool backward;
        int expected;
    };
    // S_DEFAULT_OFFSET means from the end when searching backward and from 0 forward. Any other
    // negative start returns -1. A backward start at or past the length returns -1, but one below
    // it is lowered to length − needle length so the needle fits.
    const Case cases[] = {
        {u"abcd", u"abc", S_DEFAULT_OFFSET, true, 0},
        {u"abcab", u"ab", S_DEFAULT_OFFSET, true, 3},
        {u"abcab", u"ab", S_DEFAULT_OFFSET, false, 0},
        {u"abcde", u"a", 5, true, -1}, // start at the length
        {u"abcde", u"a", -5, false, -1},
        {u"abcde", u"a", -1, true, -1},
        {u"abab", u"ab", 2, false, 2},
        {u"abab", u"ab", 1, true, 0}, // position 1 is tested first
        {u"abab", u"ab", 0, true, 0}, // the needle may reach past the start
        {u"abab", u"ab", 3, true, 2}, // lowered so that the needle fits
        {u"abab", u"ab", 3, false, -1},
        {u"abab", u"", 0, false, -1},
        {u"ab", u"abc", 0, false, -1},
        {u"", u"a", S_DEFAULT_OFFSET, false, -1},
    };
    for (const Case& k : cases) {
        const CStrW s(k.text);
        EXPECT_EQ(s.Find(CStrW(k.needle), k.start, k.backward), k.expected) << k.start << " " << k.backward;
        EXPECT_EQ(s.Find(k.needle, k.start, k.backward), k.expected);
    }
    // A null needle is never found.
    EXPECT_EQ(CStrW(u"abc").Find(static_cast<const char16_t*>(nullptr)), -1);
}

TEST(StrSearch, FindNoCaseAndUnits) {
    const CStrW s(u"xAbC-aBc");
    // s is "xAbC-aBc": the case-insensitive matches of "abc" start at 1 and 5.
    EXPECT_EQ(s.FindNoCase(CStrW(u"ABC")), 1);
    EXPECT_EQ(s.FindNoCase(CStrW(u"ABC"), S_DEFAULT_OFFSET, true), 5);
    EXPECT_EQ(s.FindNoCase(u"abc", 2), 5);
    EXPECT_EQ(s.FindNoCase(u"abc", S_DEFAULT_OFFSET), 1);
    // Capital and small sigma match ignoring case, at index 2 after the letter and the space.
    EXPECT_EQ(CStrW(u"\u00C0 \u03A3").FindNoCase(CStrW(u"\u03C3")), 2);
    EXPECT_EQ(s.FindChar(u'C'), 3);
    EXPECT_EQ(s.FindChar(u'a', S_DEFAULT_OFFSET, true), 5);
    // Backward from 4 the units are '-', 'C', 'b', 'A', 'x'; none is a lowercase 'a', so -1.
    EXPECT_EQ(s.FindChar(u'a', 4, true), -1);
    EXPECT_EQ(s.FindCharNoCase(u'c', S_DEFAULT_OFFSET, true), 7);
    EXPECT_EQ(s.FindCharNoCase(u'C', 4), 7);
    EXPECT_EQ(s.FindCharType(SYM_PUNCT), 4);
    EXPECT_EQ(s.FindCharType(SYM_UPPER, S_DEFAULT_OFFSET, true), 6);
    // SYM_INVERT turns the class test around, so this finds the first non-letter, '-' at 4.
    EXPECT_EQ(s.FindCharType(SYM_INVERT | SYM_ALPHA), 4);
    EXPECT_EQ(s.FindCharType(SYM_DIGIT), -1);
}

TEST(StrSearch, FindNotOneOf) {
    const CStrW spaces(u"   "), empty, text(u"  ab  ");
    // When every unit is in the set the result is S_NOT_IN_SET, not -1.
    EXPECT_EQ(spaces.FindNotOneOf(u" "), S_NOT_IN_SET);
    EXPECT_EQ(spaces.FindNotOneOf(u" ", true), S_NOT_IN_SET);
    // An empty string gives -1 forward but S_NOT_IN_SET backward.
    EXPECT_EQ(empty.FindNotOneOf(u" "), -1);
    EXPECT_EQ(empty.FindNotOneOf(u" ", true), S_NOT_IN_SET);
    // With an empty set every unit qualifies, so the first and last indexes, 0 and 5, come back.
    EXPECT_EQ(text.FindNotOneOf(u""), 0);
    EXPECT_EQ(text.FindNotOneOf(u"", true), 5);
    EXPECT_EQ(text.FindNotOneOf(u" "), 2);
    EXPECT_EQ(text.FindNotOneOf(u" ", true), 3);
    EXPECT_EQ(CStrW(u"AaxA").FindNotOneOfNoCase(u"a"), 2);
    // Backward over "AaxA" with 'A' ignoring case skips both ends and stops at 'x', index 2.
    EXPECT_EQ(CStrW(u"AaxA").FindNotOneOfNoCase(u"A", true), 2);
    EXPECT_EQ(CStrW(u"AaA").FindNotOneOfNoCase(u"a", true), S_NOT_IN_SET);
    EXPECT_EQ(CStrW(u"12a3").FindNotCharType(SYM_DIGIT), 2);
    EXPECT_EQ(CStrW(u"123").FindNotCharType(SYM_DIGIT, true), S_NOT_IN_SET);
    EXPECT_EQ(empty.FindNotCharType(SYM_DIGIT), -1);
}

TEST(StrSearch, WholeWords) {
    // The match inside "concat" at 3 is rejected because 'n' precedes it; the standalone one at 7
    // is returned.
    EXPECT_EQ(CStrW(u"concat cat").FindWord(CStrW(u"cat")), 7);
    // '_' counts as a word unit, so "cat_" contains no whole word "cat".
    EXPECT_EQ(CStrW(u"cat_").FindWord(CStrW(u"cat")), -1);
    EXPECT_EQ(CStrW(u"cat").FindWord(CStrW(u"cat")), 0);
    EXPECT_EQ(CStrW(u"(cat)").FindWord(CStrW(u"cat")), 1);
    EXPECT_EQ(CStrW(u"\u00E9cat cat").FindWord(CStrW(u"cat")), 5); // a non-ASCII letter is a word unit
    EXPECT_EQ(CStrW(u"a&cat").FindWord(CStrW(u"cat")), 2);         // '&' is not
    EXPECT_EQ(CStrW(u"cat").FindWord(CStrW(u"")), -1);
    // FindWordStart checks only the boundary before the match, and FindWordEnd only the one after.
    EXPECT_EQ(CStrW(u"cats").FindWordStart(CStrW(u"cat")), 0);
    EXPECT_EQ(CStrW(u"scat cats").FindWordStart(CStrW(u"cat")), 5);
    EXPECT_EQ(CStrW(u"concat").FindWordEnd(CStrW(u"cat")), 3);
    // "cat" at 0 is followed by 's' and rejected; the one ending "concat" starts at 8.
    EXPECT_EQ(CStrW(u"cats concat").FindWordEnd(CStrW(u"cat")), 8);
    EXPECT_EQ(CStrW(u"Concat CAT").FindWordNoCase(CStrW(u"cat")), 7);
    EXPECT_EQ(CStrW(u"CATS").FindWordStartNoCase(CStrW(u"cat")), 0);
    EXPECT_EQ(CStrW(u"conCAT").FindWordEndNoCase(CStrW(u"cat")), 3);
    // A rejected occurrence is stepped over whole: the overlapping one at 1 is not considered.
    EXPECT_EQ(CStrW(u"aaa").FindWordEnd(CStrW(u"aa")), -1);
}

TEST(StrSearch, Counts) {
    // Counting is non-overlapping: each match resumes the search after the needle, so "aaaa" holds
    // two "aa".
    EXPECT_EQ(CStrW(u"aaaa").Count(CStrW(u"aa")), 2);
    EXPECT_EQ(CStrW(u"aaa").Count(CStrW(u"aa")), 1);
    EXPECT_EQ(CStrW(u"aaa").Count(u"a"), 3);
    EXPECT_EQ(CStrW(u"aaa").Count(static_cast<const char16_t*>(nullptr)), 0);
    EXPECT_EQ(CStrW(u"a").Count(CStrW(u"aa")), 0);
    EXPECT_EQ(CStrW(u"aAa").CountNoCase(CStrW(u"A")), 3);
    // Only the leading "cat" is a whole word. "Cat" adds one more when case is ignored, while
    // "concat" and "cat_" fail the boundary test.
    EXPECT_EQ(CStrW(u"cat concat cat_ Cat").CountWords(CStrW(u"cat")), 1);
    EXPECT_EQ(CStrW(u"cat concat cat_ Cat").CountWordsNoCase(CStrW(u"cat")), 2);
    EXPECT_EQ(CStrW(u"cats scat cat").CountWordStarts(CStrW(u"cat")), 2);
    EXPECT_EQ(CStrW(u"cats scat CAT").CountWordStartsNoCase(CStrW(u"cat")), 2);
    EXPECT_EQ(CStrW(u"cats scat cat").CountWordEnds(CStrW(u"cat")), 2);
    EXPECT_EQ(CStrW(u"cats SCAT cat").CountWordEndsNoCase(CStrW(u"cat")), 2);
    // Both word counts apply the same whole-word test.
    EXPECT_EQ(CStrW(u"a----").CountWords(CStrW(u"--")), 1);
    EXPECT_EQ(CStrW(u"a----").CountWordsNoCase(CStrW(u"--")), 1);
}

TEST(StrSearch, Enclosed) {
    int length = -1;
    const CStrW open(u"["), close(u"]"), bar(u"|");
    // FindEnclosed returns the index just after the opening delimiter and puts the content's
    // length in `length`.
    EXPECT_EQ(CStrW(u"a[bc]d").FindEnclosed(open, close, S_DEFAULT_OFFSET, false, length), 2);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(Text(CStrW(u"a[bc]d").SubstringEnclosed(open, close)), u"bc");
    EXPECT_EQ(Text(CStrW(u"a[]").SubstringEnclosed(open, close)), u"");
    EXPECT_EQ(CStrW(u"a[").FindEnclosed(open, close, S_DEFAULT_OFFSET, false, length), -1);
    // Searching backward picks the last delimited pair.
    EXPECT_EQ(Text(CStrW(u"[a] [b]").SubstringEnclosed(open, close, S_DEFAULT_OFFSET, true)), u"b");

    // Equal delimiters pair consecutive occurrences.
    const CStrW s(u"x|ab|y|cd|");
    EXPECT_EQ(Text(s.SubstringEnclosed(bar, bar)), u"ab");
    EXPECT_EQ(Text(s.SubstringEnclosed(bar, bar, S_DEFAULT_OFFSET, true)), u"cd");
    // From index 2 the next bar is at 4 and opens; the one at 6 closes, giving "y".
    EXPECT_EQ(Text(s.SubstringEnclosed(bar, bar, 2)), u"y");
    // "||" opens at 0, but only one unit is left after it, so no closing "||" fits.
    EXPECT_EQ(CStrW(u"|||").FindEnclosed(CStrW(u"||"), CStrW(u"||"), S_DEFAULT_OFFSET, false, length), -1);
    // Only one bar exists, so no pair forms backward either.
    EXPECT_EQ(CStrW(u"|ab").FindEnclosed(bar, bar, S_DEFAULT_OFFSET, true, length), -1);
    // NoCase: delimiters equal ignoring case pair the same way; the content keeps its case.
    EXPECT_EQ(Text(CStrW(u"<B>Bold<b>").SubstringEnclosedNoCase(CStrW(u"<b>"), CStrW(u"<B>"))), u"Bold");
    EXPECT_EQ(Text(CStrW(u"<X>in</x>").SubstringEnclosedNoCase(CStrW(u"<x>"), CStrW(u"</X>"))), u"in");
}

TEST(StrSearch, AssignMid) {
    CStrW s(u"zz");
    // The arguments are source, start and count.
    EXPECT_EQ(Text(s.AssignMid(CStrW(u"abcdef"), 2, 3)), u"cde");
    // A count of -1 runs to the end, and a count past the end is cut off at it.
    EXPECT_EQ(Text(s.AssignMid(CStrW(u"abcdef"), 4, -1)), u"ef");
    EXPECT_EQ(Text(s.AssignMid(CStrW(u"abcdef"), 4, 10)), u"ef");
    // A start at the length, or a negative one, gives an empty result.
    EXPECT_EQ(Text(s.AssignMid(CStrW(u"abcdef"), 6, 1)), u"");
    EXPECT_EQ(Text(s.AssignMid(CStrW(u"abcdef"), -1, 1)), u"");
    CStrW self(u"abcdef");
    // The source may be the target itself.
    EXPECT_EQ(Text(self.AssignMid(self, 1, 3)), u"bcd");
}

TEST(StrSearch, ReplaceAllByStartAndOccurrence) {
    struct Case {
        const char16_t* text;
        const char16_t* needle;
        const char16_t* replacement;
        int occurrence;
        bool incase;
        int start;
        const char16_t* expected;
    };
    // Occurrence 0 replaces every match, while k > 0 replaces only the k-th counted from start. A
    // start of S_DEFAULT_OFFSET or at the length, a negative occurrence, an occurrence past the
    // count, an empty needle and a missing needle all leave the text unchanged.
    const Case cases[] = {
        {u"ababab", u"ab", u"xyz", 0, false, 2, u"abxyzxyz"},
        {u"aaa", u"a", u"b", 2, false, 0, u"aba"},
        {u"aaa", u"a", u"b", 5, false, 0, u"aaa"},
        {u"aaa", u"a", u"b", 0, false, S_DEFAULT_OFFSET, u"aaa"},
        {u"aaa", u"a", u"b", -1, false, 0, u"aaa"},
        {u"aaa", u"a", u"b", 0, false, 3, u"aaa"},
        {u"aAa", u"A", u"x", 0, true, 0, u"xxx"},
        {u"aAa", u"A", u"x", 0, false, 0, u"axa"},
        {u"aaaa", u"aa", u"b", 0, false, 0, u"bb"},
        {u"aaa", u"aa", u"b", 0, false, 0, u"ba"},
        {u"one two one", u"one", u"", 0, false, 0, u" two "},
        {u"one two one", u"one", u"1", 2, false, 0, u"one two 1"},
        {u"one two one", u"one", u"three", 1, false, 1, u"one two three"},
        {u"xAbxaB", u"ab", u"AB", 0, true, 0, u"xABxAB"},
        {u"abc", u"", u"x", 0, false, 0, u"abc"},
        {u"abc", u"zz", u"x", 0, false, 0, u"abc"},
    };
    for (const Case& k : cases) {
        CStrW s(k.text);
        s.ReplaceAll(CStrW(k.needle), CStrW(k.replacement), k.occurrence, k.incase, k.start);
        EXPECT_EQ(Text(s), std::u16string(k.expected)) << k.occurrence << " " << k.start;
        // The result is followed by a zero unit at GetLength().
        EXPECT_EQ(s.GetBuffer()[s.GetLength()], 0);
    }
}

TEST(StrSearch, ReplaceAllCapacity) {
    CStrW s(u"ababab"); // capacity 7
    s.ReplaceAll(CStrW(u"ab"), CStrW(u"xyz"), 0, false, 2);
    EXPECT_EQ(s.GetLength(), 8);
    // Two replacements grow the length from 6 to 8, and the expected capacity 28 is written as 6 /
    // 2 + 8 + 17.
    EXPECT_EQ(s.GetCapacity(), 6 / 2 + 8 + 17);
    // A result that fits keeps the buffer.
    const int capacity = s.GetCapacity();
    // "abxyzxyz" becomes 10 units, which fits in 28, so the buffer is kept.
    s.ReplaceAll(CStrW(u"x"), CStrW(u"XX"), 0, false, 0);
    EXPECT_EQ(Text(s), u"abXXyzXXyz");
    EXPECT_EQ(s.GetCapacity(), capacity);
    // Shorter replacements keep the capacity.
    s.ReplaceAll(CStrW(u"XX"), CStrW(u"-"), 0, false, 0);
    EXPECT_EQ(Text(s), u"ab-yz-yz");
    EXPECT_EQ(s.GetCapacity(), capacity);
    // The k-th occurrence in a full buffer grows by the insertion rule.
    CStrW t(u"aXa"); // capacity 4
    t.ReplaceAll(CStrW(u"X"), CStrW(u"123"), 1, false, 0);
    EXPECT_EQ(Text(t), u"a123a");
    // The one-match case reaches 5 units, above capacity 4, and expects 2 + 1 + 3 + 17 = 23.
    EXPECT_EQ(t.GetCapacity(), 2 + 1 + 3 + 17);
}

TEST(StrSearch, ReplaceAllArgumentsInsideTheText) {
    CStrW s(u"abab");
    // The needle is the whole text, so "abab" becomes a single "x".
    s.ReplaceAll(s, CStrW(u"x"), 0, false, 0);
    EXPECT_EQ(Text(s), u"x");
    CStrW t(u"ab-ab");
    // The needle points into the text's own buffer at "ab", and both occurrences are still
    // removed.
    t.ReplaceAll(t.GetBuffer() + 3, u"", false); // the needle "ab" lies in the text
    EXPECT_EQ(Text(t), u"-");
    CStrW u(u"ab");
    // The replacement is the text itself; "aab" shows it is read as "ab", its value before the
    // replace.
    u.ReplaceAll(CStrW(u"b"), u, 0, false, 0);
    EXPECT_EQ(Text(u), u"aab");
}

TEST(StrSearch, ReplaceAllZeroTerminatedAndUnits) {
    CStrW s(u"**a****b");
    // The zero-terminated form replaces every match; "****" occurs once, giving "**a**b".
    s.ReplaceAll(u"****", u"**");
    EXPECT_EQ(Text(s), u"**a**b");
    // The third argument makes the match ignore case.
    s.ReplaceAll(u"A", u"c", true);
    EXPECT_EQ(Text(s), u"**c**b");
    // A null needle or null replacement leaves the text unchanged.
    s.ReplaceAll(static_cast<const char16_t*>(nullptr), u"x");
    s.ReplaceAll(u"*", static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(Text(s), u"**c**b");

    CStrW c(u"aaa");
    // The third argument picks the occurrence, 1-based; 0 replaces all, and 3 (past the count) or
    // -1 changes nothing.
    EXPECT_EQ(Text(c.ReplaceChar(u'a', u'b', 2)), u"aba");
    EXPECT_EQ(Text(c.ReplaceChar(u'a', u'c', 0)), u"cbc");
    EXPECT_EQ(Text(c.ReplaceChar(u'c', u'x', 3)), u"cbc");
    EXPECT_EQ(Text(c.ReplaceChar(u'c', u'x', -1)), u"cbc");
    CStrW d(u"a1b22");
    // ReplaceCharClass works the same way over a class: all digits, then only the second letter,
    // 'b'.
    EXPECT_EQ(Text(d.ReplaceCharClass(SYM_DIGIT, u'#', 0)), u"a#b##");
    EXPECT_EQ(Text(d.ReplaceCharClass(SYM_ALPHA, u'_', 2)), u"a#_##");
}

TEST(StrSearch, ByteAndCodePointWidths) {
    const CStrA a("x\xC9t\xE9 caf\xE9");
    // In "x\xC9t\xE9 caf\xE9", "\xE9T" matches at 1 ignoring case, and "caf" starts at 5.
    EXPECT_EQ(a.FindNoCase(CStrA("\xE9T")), 1); // code page 1252 case pairs
    EXPECT_EQ(a.FindNoCase("caf\xC9"), 5);
    EXPECT_EQ(a.Find("caf"), 5);
    EXPECT_EQ(a.Find(CStrA("t"), S_DEFAULT_OFFSET, true), 2);
    EXPECT_EQ(a.FindCharType(SYM_SPACE), 4);
    EXPECT_TRUE(a.EqualsNoCase(CStrA("X\xE9T\xC9 CAF\xC9")));
    CStrA b("a-a-a");
    // Only the second "a" of three is replaced.
    b.ReplaceAll("a", "bb", 2);
    EXPECT_EQ(std::string(b.GetBuffer()), "a-bb-a");
    // Occurrence -1 changes nothing; the default replaces every "a".
    b.ReplaceAll("a", "", -1);
    EXPECT_EQ(std::string(b.GetBuffer()), "a-bb-a");
    b.ReplaceAll("a", "");
    EXPECT_EQ(std::string(b.GetBuffer()), "-bb-");
    EXPECT_EQ(EqualNNoCaseA("\xC9", "\xE9", 1), 1);

    const char32_t text[] = {U'A', 0x1F600, U'b', 0x1F600, 0};
    const CStr32 w(text);
    const char32_t needle[] = {0x1F600, U'B', 0};
    // The needle matches at 1 once 'B' and 'b' are folded, and not otherwise.
    EXPECT_EQ(w.FindNoCase(needle), 1);
    EXPECT_EQ(w.Find(needle), -1);
    EXPECT_EQ(w.FindCharType(SYM_INVERT | SYM_ALPHA), 1); // supplementary code points have no class
    EXPECT_EQ(w.FindChar(0x1F600, S_DEFAULT_OFFSET, true), 3);
    CStr32 r(text);
    const char32_t smile[] = {0x1F600, 0}, dot[] = {U'.', 0};
    // Each supplementary code point is one 32-bit unit and is replaced as a whole.
    r.ReplaceAll(CStr32(smile), CStr32(dot), 0, false, 0);
    const char32_t expected[] = {U'A', U'.', U'b', U'.', 0};
    EXPECT_TRUE(r == CStr32(expected));
    // The count 3 is in code points, so the emoji is compared as one unit.
    EXPECT_EQ(EqualNNoCase32(U"ab\U0001F600", U"AB\U0001F600", 3), 1);
}

} // namespace

namespace {

// Cross-checks the vector and block scans against a plain position-by-position search, on texts long enough to
// cross many blocks, over an alphabet of case pairs and units that lower to ASCII letters (KELVIN SIGN -> 'k',
// capital I with dot -> 'i').
template <typename Unit> struct Reference {
    // Chooses the lowering function by unit width, the same per-unit folding the case-insensitive
    // members are checked against.
    static Unit Lower(Unit c) {
        if constexpr (sizeof(Unit) == 1)
            return ToLowerCharA(c);
        else if constexpr (sizeof(Unit) == 2)
            return ToLowerUnit(c);
        else
            return static_cast<Unit>(ToLowerCodePoint(c));
    }
    static bool At(const std::basic_string<Unit>& h, const std::basic_string<Unit>& nd, size_t p, bool nocase) {
        for (size_t k = 0; k < nd.size(); ++k)
            if (nocase ? Lower(h[p + k]) != Lower(nd[k]) : h[p + k] != nd[k])
                return false;
        return true;
    }
    // The size test comes first so that h.size() - nd.size() is never formed when the needle is
    // longer than the text.
    static int Find(const std::basic_string<Unit>& h, const std::basic_string<Unit>& nd, int start, bool nocase) {
        for (size_t p = static_cast<size_t>(start); nd.size() <= h.size() && p <= h.size() - nd.size(); ++p)
            if (At(h, nd, p, nocase))
                return static_cast<int>(p);
        return -1;
    }
    static int FindBack(const std::basic_string<Unit>& h, const std::basic_string<Unit>& nd, int start, bool nocase) {
        // `last` is the final position where the needle fits. The start is lowered to it, as in
        // the backward rule above, and a negative `last` gives -1.
        const int last = static_cast<int>(h.size()) - static_cast<int>(nd.size());
        for (int p = std::min(start, last); p >= 0; --p)
            if (At(h, nd, static_cast<size_t>(p), nocase))
                return p;
        return -1;
    }
    // Each match resumes after the needle, matching the non-overlapping counts of Count.
    static int Count(const std::basic_string<Unit>& h, const std::basic_string<Unit>& nd, bool nocase) {
        int count = 0;
        for (int p = Find(h, nd, 0, nocase); p >= 0; p = Find(h, nd, p + static_cast<int>(nd.size()), nocase))
            ++count;
        return count;
    }
};

template <typename Unit> void CrossCheck(const std::vector<Unit>& alphabet) {
    // A fixed-seed linear congruential step makes every round reproducible. The low 8 bits are
    // dropped before the modulo.
    uint32_t x = 7;
    auto next = [&](uint32_t bound) {
        x = x * 1664525u + 1013904223u;
        return (x >> 8) % bound;
    };
    using S = std::basic_string<Unit>;
    for (int round = 0; round < 300; ++round) {
        S text, needle;
        // The text has 1 to 200 units and the needle 1 to 4.
        const uint32_t n = 1 + next(200), m = 1 + next(4);
        for (uint32_t i = 0; i < n; ++i)
            text += alphabet[next(static_cast<uint32_t>(alphabet.size()))];
        for (uint32_t i = 0; i < m; ++i)
            needle += alphabet[next(static_cast<uint32_t>(alphabet.size()))];
        const CStrT<Unit> s(text.c_str()), nd(needle.c_str());
        // The start is drawn from [0, n), so it always lies inside the text.
        const int start = static_cast<int>(next(n));
        for (bool nocase : {false, true}) {
            const int got = nocase ? s.FindNoCase(nd, start) : s.Find(nd, start);
            ASSERT_EQ(got, Reference<Unit>::Find(text, needle, start, nocase)) << round << " " << nocase;
            const int back = nocase ? s.FindNoCase(nd, start, true) : s.Find(nd, start, true);
            ASSERT_EQ(back, Reference<Unit>::FindBack(text, needle, start, nocase)) << round << " " << nocase;
            ASSERT_EQ(nocase ? s.CountNoCase(nd) : s.Count(nd), Reference<Unit>::Count(text, needle, nocase));
            // Replacing by a 3-unit marker the alphabet lacks (longer, as long as or shorter than the needle)
            // leaves one marker per occurrence.
            const Unit marker[] = {Unit('#'), Unit('#'), Unit('#'), 0};
            CStrT<Unit> r(text.c_str());
            r.ReplaceAll(nd, CStrT<Unit>(marker), 0, nocase, 0);
            const int count = Reference<Unit>::Count(text, needle, nocase);
            ASSERT_EQ(r.Count(CStrT<Unit>(marker)), count);
            // Each replacement changes the length by 3 − m: n = 10, m = 2 and 3 matches give 10 +
            // 3 = 13.
            ASSERT_EQ(r.GetLength(), static_cast<int>(n) + count * (3 - static_cast<int>(m)));
        }
    }
}

TEST(StrSearch, ScansAgreeWithPlainSearch) {
    // The same checks run over a 16-bit, an 8-bit and a 32-bit alphabet, each with the case pairs
    // and special lowerings of its width.
    CrossCheck<char16_t>({u'a', u'k', u'K', 0x212A, u'i', u'I', 0x130, 0xE9, 0xC9, 0x3A3, 0x3C3, 0x3C2, 0xD83D,
                          0xDE00, u' '});
    CrossCheck<char>({'a', 'k', 'K', 'i', 'I', '\xE9', '\xC9', '\x8A', '\x9A', ' '});
    CrossCheck<char32_t>({U'a', U'k', U'K', 0x212A, U'i', U'I', 0x130, 0x1F600, 0xE9, 0xC9, U' '});
}

} // namespace
