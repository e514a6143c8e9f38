// The tests of the tag families, one table per family: filter lines, a row's source and target, and whether the
// row passes the filter's one group.
#include <gtest/gtest.h>

#include <string>

#include "filter_test_util.h"

using filter_test::Passed;

namespace {

// Checks each tag family against one table of rows; every row is a set of filter lines forming a
// single group, a source, a target and whether the row should pass. Check runs each row through
// Passed, which counts passing groups, and reports failures by family and row index. The tables
// cover containment, equality, source-against-target comparison, counts, patterns and numeric
// measures, including empty arguments and empty texts.
struct Case {
    std::initializer_list<std::u16string> lines;
    std::u16string source, target;
    bool passes;
};

void Check(const char* family, std::initializer_list<Case> cases) {
    int i = 0;
    for (const Case& c : cases) {
        // One group can score only 0 or 1, so the bool maps straight to that count; every row
        // needs a line, since the message quotes the first.
        EXPECT_EQ(Passed(c.lines, c.source, c.target), c.passes ? 1 : 0)
            << family << " case " << i << ": " << std::string(c.lines.begin()->begin(), c.lines.begin()->end());
        ++i;
    }
}

// An empty argument finds nothing: SrcContains fails and SrcNotContain passes. Several lines of
// one tag must all hold, so "a" fails the a-and-b pair. The chars forms look for any single unit
// of the argument: "lazy" passes on xyz.
TEST(FilterTags, ContainmentCharacterSetsAndWords) {
    // Word forms need a whole word: '_' joins a word, so "cat_" fails, while '-' does not, so
    // "cat-" passes; a later match, as in "cats cat", is enough. WordBegin accepts "cats", WordEnd
    // "tomcat".
    Check("containment", {
        {{u"<SrcContains>"}, u"abc", u"", false},
        {{u"<SrcNotContain>"}, u"abc", u"", true},
        {{u"<SrcContains>abcd"}, u"abc", u"", false},
        {{u"<SrcContains>a", u"<SrcContains>b"}, u"a", u"", false},
        {{u"<SrcContains>a", u"<SrcContains>b"}, u"ab", u"", true},
        {{u"<SrcNotContain>a", u"<SrcNotContain>b"}, u"b", u"", false},
        {{u"<SrcNotContain>a", u"<SrcNotContain>b"}, u"c", u"", true},
        {{u"<TgtContains>x"}, u"x", u"y", false},
        {{u"<TgtContainsi>HELLO"}, u"", u"hello world", true},
        {{u"<TgtContains>HELLO"}, u"", u"hello world", false},
        {{u"<SrcNotContaini>A"}, u"cat", u"", false},
        {{u"<SrcContainschars>xyz"}, u"lazy", u"", true},
        {{u"<SrcContainschars>xyz"}, u"abc", u"", false},
        {{u"<SrcContainschars>"}, u"abc", u"", false},
        {{u"<SrcNotContainchars>.,;"}, u"a b", u"", true},
        {{u"<SrcNotContainchars>.,;"}, u"a, b", u"", false},
        {{u"<SrcContainscharsi>X"}, u"box", u"", true},
        {{u"<TgtNotContaincharsi>Q"}, u"", u"quit", false},
        {{u"<SrcContainsWord>cat"}, u"a cat.", u"", true},
        {{u"<SrcContainsWord>cat"}, u"cat", u"", true},
        {{u"<SrcContainsWord>cat"}, u"cats", u"", false},
        {{u"<SrcContainsWord>cat"}, u"tomcat", u"", false},
        {{u"<SrcContainsWord>cat"}, u"cat_", u"", false},
        {{u"<SrcContainsWord>cat"}, u"cat-", u"", true},
        {{u"<SrcContainsWord>cat"}, u"cats cat", u"", true},
        {{u"<SrcContainsWordBegin>cat"}, u"cats", u"", true},
        {{u"<SrcContainsWordBegin>cat"}, u"tomcat", u"", false},
        {{u"<SrcContainsWordEnd>cat"}, u"tomcat", u"", true},
        {{u"<SrcContainsWordEnd>cat"}, u"cats", u"", false},
        {{u"<SrcContainsWordi>CAT"}, u"a Cat", u"", true},
        {{u"<TgtNotContainWord>cat"}, u"", u"tomcat", true},
        {{u"<TgtNotContainWordBegini>CAT"}, u"", u"Cats", false},
        {{u"<SrcNotContainWordEndi>CAT"}, u"Tomcat", u"", false},
        {{u"<SrcContainsWord>"}, u"a", u"", false},
        {{u"<SrcNotContainWord>"}, u"a", u"", true},
    });
}

TEST(FilterTags, EqualityBeginningsAndEnds) {
    // TrimBeginsWith cuts the text's leading blanks but keeps the argument's own, so " Note" fails
    // on "   Note: x". TrimEndsWith cuts trailing spaces, yet a trailing TAB or no-break space
    // stays and fails.
    Check("equality", {
        {{u"<SrcEquals>Yes", u"<SrcEquals>No"}, u"Yes", u"", true},
        {{u"<SrcEquals>Yes", u"<SrcEquals>No"}, u"No", u"", true},
        {{u"<SrcEquals>Yes", u"<SrcEquals>No"}, u"Maybe", u"", false},
        {{u"<SrcNotEqual>Yes", u"<SrcNotEqual>No"}, u"No", u"", false},
        {{u"<SrcNotEqual>Yes", u"<SrcNotEqual>No"}, u"Maybe", u"", true},
        {{u"<SrcEquals>"}, u"", u"", true},
        {{u"<SrcEquals>"}, u"a", u"", false},
        {{u"<SrcEqualsi>YES"}, u"yes", u"", true},
        {{u"<TgtNotEquali>YES"}, u"", u"yEs", false},
        {{u"<SrcEqualsTrim>a b"}, u"  a   b ", u"", true},
        {{u"<SrcEqualsTrim>a b"}, u"a\u00A0b", u"", true},
        {{u"<SrcEquals>a b"}, u"  a   b ", u"", false},
        {{u"<SrcEquals>a b"}, u"a\u00A0b", u"", false},
        {{u"<SrcEqualsTrim>  a\u00A0\u00A0b "}, u"a b", u"", true},
        {{u"<TgtNotEqualTrim>a b"}, u"", u" a  b", false},
        {{u"<TgtNotEqualTrim>a b"}, u"", u"a  c", true},
        {{u"<SrcEqualsTrimi>A B"}, u" a  b", u"", true},
        {{u"<SrcBeginsWith>"}, u"abc", u"", false},
        {{u"<SrcNotBeginWith>"}, u"abc", u"", true},
        {{u"<SrcBeginsWith>ab"}, u"abc", u"", true},
        {{u"<SrcBeginsWith>abcd"}, u"abc", u"", false},
        {{u"<SrcBeginsWithi>AB"}, u"abc", u"", true},
        {{u"<TgtEndsWithi>.PDF"}, u"", u"file.pdf", true},
        {{u"<TgtEndsWith>.PDF"}, u"", u"file.pdf", false},
        {{u"<TgtNotEndWith>.pdf"}, u"", u"file.pdf", false},
        {{u"<SrcTrimBeginsWith>Note"}, u"   Note: x", u"", true},
        {{u"<SrcTrimBeginsWith> Note"}, u"   Note: x", u"", false},
        {{u"<SrcBeginsWith>Note"}, u"   Note: x", u"", false},
        {{u"<SrcTrimEndsWith>x"}, u"x\t", u"", false},
        {{u"<SrcTrimEndsWith>x"}, u"x\u00A0", u"", false},
        {{u"<SrcTrimEndsWith>x"}, u"x  ", u"", true},
        {{u"<TgtTrimNotBeginWithi>NOTE"}, u"", u" note", false},
        {{u"<TgtTrimEndsWithi>X"}, u"", u"ax ", true},
        {{u"<SrcTrimNotEndWith>x"}, u"ab ", u"", true},
    });
}

// All three no-argument families hold for two empty texts, and a repeated tag still passes. The
// Special form disregards the ',' and '!' here, so "Hello, world!" equals "hello world" only with
// i, and it drops backslash-n but not backslash-q.
TEST(FilterTags, SourceAgainstTarget) {
    // SrcCaseEqualsTgt outcomes pinned here: "Yes, he said" against "- yes" differs, a source
    // opening with digits or dots counts as equal, and an empty source against "x" does not.
    Check("source-target", {
        {{u"<SrcEqualsTgt>"}, u"", u"", true},
        {{u"<SrcEqualsTgtSpecial>"}, u"", u"", true},
        {{u"<SrcCaseEqualsTgt>"}, u"", u"", true},
        {{u"<SrcEqualsTgt>"}, u"a", u"A", false},
        {{u"<SrcEqualsTgti>"}, u"a", u"A", true},
        {{u"<SrcNotEqualTgt>"}, u"a", u"A", true},
        {{u"<SrcNotEqualTgti>"}, u"a", u"A", false},
        {{u"<SrcEqualsTgtSpeciali>"}, u"Hello, world!", u"hello world", true},
        {{u"<SrcNotEqualTgtSpecial>"}, u"Hello, world!", u"hello world", true},
        {{u"<SrcEqualsTgtSpecial>"}, u"Hello, world!", u"hello world", false},
        {{u"<SrcNotEqualTgtSpeciali>"}, u"Hello, world!", u"hello world", false},
        {{u"<SrcEqualsTgtSpecial>"}, u"a\\nb", u"ab", true},
        {{u"<SrcEqualsTgtSpecial>"}, u"a\\qb", u"ab", false},
        {{u"<SrcCaseEqualsTgt>"}, u"Yes, he said", u"- yes", false},
        {{u"<SrcCaseNotEqualTgt>"}, u"Yes, he said", u"- yes", true},
        {{u"<SrcCaseEqualsTgt>"}, u"42 apples", u"Apples", true},
        {{u"<SrcCaseEqualsTgt>"}, u"...abc", u"x", true},
        {{u"<SrcCaseNotEqualTgt>"}, u"", u"x", true},
        {{u"<SrcEqualsTgt>", u"<SrcEqualsTgt>"}, u"q", u"q", true},
    });
}

// Count arguments are a needle, a TAB, then a number or a target needle. Matches do not overlap:
// "aa" occurs twice in "aaaa", so GreaterThan 2 fails. An empty number reads 0, and 0 is not less
// than 0.
TEST(FilterTags, Counts) {
    // An empty source needle counts 0, so "\tx" passes only without 'x' in the target. Two
    // NotEqual lines must both hold: "aab" against "ab" fails since the 'b' counts agree. "tomcat"
    // gives WordEnd 1 against 0 for "cats".
    Check("counts", {
        {{u"<CountSrcContainsEqualsTgt>{1}\t{1}"}, u"Open {1} now", u"{1} jetzt \u00F6ffnen", true},
        {{u"<CountSrcContainsEqualsTgt>{1}\t{1}"}, u"Open {1} now", u"jetzt \u00F6ffnen", false},
        {{u"<CountSrcContainsGreaterThan>aa\t2"}, u"aaaa", u"", false},
        {{u"<CountSrcContainsGreaterThan>aa\t1"}, u"aaaa", u"", true},
        {{u"<CountSrcContainsGreaterThan>a\t2"}, u"banana", u"", true},
        {{u"<CountSrcContainsGreaterThan>a\t2"}, u"aa", u"", false},
        {{u"<CountTgtContainsLessThan>x\t0"}, u"", u"", false},
        {{u"<CountTgtContainsLessThan>x\t"}, u"", u"", false},
        {{u"<CountTgtContainsLessThan>x\t1"}, u"", u"y", true},
        {{u"<CountSrcContainsEqualsTgt>\tx"}, u"abc", u"abc", true},
        {{u"<CountSrcContainsEqualsTgt>\tx"}, u"abc", u"x", false},
        {{u"<CountSrcContainsWordEqualsTgt>cat\tKatze"}, u"cat cats tomcat", u"Katze", true},
        {{u"<CountSrcContainsNotEqualTgt>a\ta", u"<CountSrcContainsNotEqualTgt>b\tb"}, u"aab", u"ab", false},
        {{u"<CountSrcContainsNotEqualTgt>a\ta", u"<CountSrcContainsNotEqualTgt>b\tb"}, u"aab", u"abb", true},
        {{u"<CountSrcContainsEqualsTgti>A\ta"}, u"aA", u"aa", true},
        {{u"<CountSrcContainsEqualsTgt>A\ta"}, u"aA", u"aa", false},
        {{u"<CountSrcContainsLessThanTgt>a\tb"}, u"a", u"bb", true},
        {{u"<CountSrcContainsGreaterThanTgt>a\tb"}, u"a", u"bb", false},
        {{u"<CountSrcContainsLessThanTgti>A\tB"}, u"a", u"bB", true},
        {{u"<CountSrcContainsGreaterThanTgti>A\tB"}, u"aA", u"b", true},
        {{u"<CountSrcContainsWordNotEqualTgt>cat\tcat"}, u"cat", u"tomcat", true},
        {{u"<CountSrcContainsWordEqualsTgti>CAT\tcat"}, u"cat Cat", u"cat cat", true},
        {{u"<CountSrcContainsWordLessThanTgt>x\ty"}, u"x", u"y y", true},
        {{u"<CountSrcContainsWordGreaterThanTgti>X\ty"}, u"x x", u"Y", true},
        {{u"<CountSrcContainsWordBeginEqualsTgt>cat\tcat"}, u"cats", u"cat tomcat", true},
        {{u"<CountSrcContainsWordBeginNotEqualTgti>CAT\tcat"}, u"Cats", u"tomcat", true},
        {{u"<CountSrcContainsWordEndEqualsTgt>cat\tcat"}, u"tomcat", u"cats", false},
        {{u"<CountSrcContainsWordEndNotEqualTgti>CAT\tcat"}, u"TomCat", u"tomcat", false},
        {{u"<CountSrcContainsiGreaterThan>A\t1"}, u"aA", u"", true},
        {{u"<CountTgtContainsiLessThan>A\t2"}, u"", u"aA", false},
        {{u"<CountSrcContainsWordLessThan>cat\t1"}, u"tomcat", u"", true},
        {{u"<CountTgtContainsWordGreaterThan>cat\t0"}, u"", u"a cat", true},
        {{u"<CountSrcContainsWordiGreaterThan>CAT\t1"}, u"cat Cat", u"", true},
        {{u"<CountTgtContainsWordiLessThan>CAT\t1"}, u"", u"Cat", false},
    });
}

TEST(FilterTags, RegularExpressions) {
    // RegexpSrcEqualsTgt compares matched texts in order, so 112 then 911 differs from 911 then
    // 112. The pattern flag decides matching, the tag's i comparison: "Abc" equals "aBC" only with
    // both. A pattern that does not compile matches nothing, so Equals forms pass.
    Check("patterns", {
        {{u"<SrcContainsRegexp>/\\d+/"}, u"abc 12", u"", true},
        {{u"<SrcContainsRegexp>/\\d+/"}, u"abc", u"", false},
        {{u"<SrcContainsRegexp>/a/", u"<SrcContainsRegexp>/b/"}, u"a", u"", false},
        {{u"<SrcContainsRegexp>/a/", u"<SrcContainsRegexp>/b/"}, u"ba", u"", true},
        {{u"<TgtNotContainRegexp>/a/", u"<TgtNotContainRegexp>/b/"}, u"", u"b", false},
        {{u"<TgtNotContainRegexp>/a/", u"<TgtNotContainRegexp>/b/"}, u"", u"c", true},
        {{u"<SrcContainsRegexp>/x*/"}, u"abc", u"", false},
        {{u"<SrcContainsRegexp>/a\tb/"}, u"a\tb", u"", true},
        {{u"<RegexpCountSrcEqualsTgt>/\\d+/"}, u"call 112 or 911", u"911 oder 112", true},
        {{u"<RegexpCountSrcEqualsTgt>/\\d+/"}, u"call 112 or 911", u"nur 112", false},
        {{u"<RegexpCountSrcNotEqualTgt>/\\d+/"}, u"call 112 or 911", u"nur 112", true},
        {{u"<RegexpCountSrcEqualsTgt>/(\\d+)-(\\d+)/\t2"}, u"1-2 3-4", u"5-6 7-8", true},
        {{u"<RegexpCountSrcEqualsTgt>/(\\d+)-(\\d+)/\t2"}, u"1-2 3-4", u"5-6 7-", false},
        {{u"<RegexpCountSrcEqualsTgt>/(\\d+)-(\\d+)/\t2"}, u"1-2 3-4", u"5-6 7", false},
        {{u"<RegexpSrcEqualsTgt>/\\d+/"}, u"call 112 or 911", u"112 then 911", true},
        {{u"<RegexpSrcEqualsTgt>/\\d+/"}, u"call 112 or 911", u"911 oder 112", false},
        {{u"<RegexpSrcNotEqualTgt>/\\d+/"}, u"call 112 or 911", u"911 oder 112", true},
        {{u"<RegexpSrcNotEqualTgt>/\\d+/"}, u"1 2", u"3", true},
        {{u"<RegexpSrcEqualsTgti>/abc/i"}, u"x Abc", u"aBC", true},
        {{u"<RegexpSrcEqualsTgt>/abc/i"}, u"x Abc", u"aBC", false},
        {{u"<RegexpSrcEqualsTgti>/abc/"}, u"ABC", u"abc", false},
        {{u"<RegexpSrcNotEqualTgti>/abc/i"}, u"Abc", u"aBC", false},
        {{u"<RegexpSrcNotEqualTgt>/abc/i"}, u"Abc", u"aBC", true},
        // An expression that does not compile finds nothing.
        {{u"<SrcContainsRegexp>/(/"}, u"(", u"", false},
        {{u"<SrcNotContainRegexp>/(/"}, u"(", u"", true},
        {{u"<SrcContainsRegexp>"}, u"x", u"", false},
        {{u"<RegexpSrcEqualsTgt>/(/"}, u"a", u"b", true},
        {{u"<RegexpCountSrcEqualsTgt>/(/"}, u"a", u"b", true},
        {{u"<RegexpSrcNotEqualTgt>/(/"}, u"a", u"b", false},
        {{u"<RegexpCountSrcNotEqualTgt>/(/"}, u"a", u"b", false},
        {{u"<RegexpSrcNotEqualTgti>/(/"}, u"a", u"b", false},
    });
}

// Koeff arguments are whole percentages. An emoji plus 'x' has length over 2, so the surrogate
// pair counts as two units. "cdef" is 4 of the source's 6 units, 66.67 percent: above 65, not
// above 66. An empty side fails both LCS comparisons.
TEST(FilterTags, LengthsRatiosAndWordCounts) {
    // 7 units over 4 is 175 percent: above 150, not above 175. An empty source with a non-empty
    // target passes GreaterThan 1000; two empty texts fail both. Empty texts score 0 by Simil and
    // 100 by SimilWord; "R&D" counts as one word.
    Check("measures", {
        {{u"<SrcLengthGreaterThan>0"}, u"a", u"", true},
        {{u"<SrcLengthGreaterThan>0"}, u"", u"", false},
        {{u"<TgtLengthLessThan>1"}, u"", u"", true},
        {{u"<TgtLengthLessThan>1"}, u"", u"a", false},
        {{u"<SrcLengthLessThan>-1"}, std::u16string(5000, u'x'), u"", true},
        {{u"<SrcLengthGreaterThan>-1"}, std::u16string(5000, u'x'), u"", false},
        {{u"<TgtLengthGreaterThan>2"}, u"", u"\U0001F600x", true},
        {{u"<LCSKoeffGreaterThan>65"}, u"abcdef", u"xxcdefyy", true},
        {{u"<LCSKoeffGreaterThan>66"}, u"abcdef", u"xxcdefyy", false},
        {{u"<LCSKoeffLessThan>67"}, u"abcdef", u"xxcdefyy", true},
        {{u"<LCSKoeffLessThan>1000"}, u"", u"abc", false},
        {{u"<LCSKoeffLessThan>1000"}, u"abc", u"", false},
        {{u"<LCSKoeffGreaterThan>-5"}, u"abc", u"", false},
        {{u"<LCSKoeffiGreaterThan>99"}, u"ABC", u"abc", true},
        {{u"<LCSKoeffGreaterThan>0"}, u"ABC", u"abc", false},
        {{u"<LCSKoeffiLessThan>50"}, u"abcd", u"xb", true},
        {{u"<TgtLenBySrcLenKoeffGreaterThan>150"}, u"abcd", u"abcdefg", true},
        {{u"<TgtLenBySrcLenKoeffGreaterThan>175"}, u"abcd", u"abcdefg", false},
        {{u"<TgtLenBySrcLenKoeffLessThan>176"}, u"abcd", u"abcdefg", true},
        {{u"<TgtLenBySrcLenKoeffGreaterThan>1000"}, u"", u"a", true},
        {{u"<TgtLenBySrcLenKoeffGreaterThan>0"}, u"", u"", false},
        {{u"<TgtLenBySrcLenKoeffLessThan>1000"}, u"", u"", false},
        {{u"<TgtLenBySrcLenKoeffLessThan>1000"}, u"", u"a", false},
        {{u"<SimilKoeffGreaterThan>70"}, u"ABC", u"abc", true},
        {{u"<SimilKoeffGreaterThan>71"}, u"ABC", u"abc", false},
        {{u"<SimilKoeffLessThan>72"}, u"ABC", u"abc", true},
        {{u"<SimilKoeffiGreaterThan>99"}, u"ABC", u"abc", true},
        {{u"<SimilKoeffiLessThan>1"}, u"", u"", true},
        {{u"<SimilWordKoeffGreaterThan>93"}, u"the cat", u"the cat.", true},
        {{u"<SimilWordKoeffGreaterThan>94"}, u"the cat", u"the cat.", false},
        {{u"<SimilWordKoeffLessThan>101"}, u"", u"", true},
        {{u"<SimilWordKoeffGreaterThan>99"}, u"", u"", true},
        {{u"<SrcWordcountGreaterThan>2"}, u"one two three", u"", true},
        {{u"<SrcWordcountGreaterThan>2"}, u"one, two", u"", false},
        {{u"<SrcWordcountLessThan>2"}, u"R&D", u"", true},
        {{u"<TgtWordcountGreaterThan>0"}, u"", u"R&D", true},
        {{u"<TgtWordcountLessThan>1"}, u"", u"...", true},
    });
}

} // namespace
