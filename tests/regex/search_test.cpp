/*
 * Tests the regular-expression search entry points, which record each match as ranges (start, end,
 * group) in a CMatchResultW and return how many they recorded. The free SearchFrom works through
 * one searcher shared per thread, while each CRegexSearcherW remembers its own last compiled
 * pattern, so a null pattern reuses that searcher's last compilation. S_COMPILE_ONLY, passed in
 * the position argument, only compiles. The tests also pin down the too-complex report, whole-rest
 * matching, FindRegex, pattern validity, the "/pattern/flags" shape and the other text widths.
 */
#include "regex/regsearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One recorded range flattened, so whole range lists can be compared with ==; the defaulted
// equality compares start, end and group in that order.
struct R {
    int start, end, group;
    bool operator==(const R&) const = default;
};

// Copies every range of m out in the order they were recorded, using the same accessors the other
// tests read single ranges with.
std::vector<R> Ranges(const CMatchResultW& m) {
    std::vector<R> out;
    for (int i = 0; i < m.ranges.GetCount(); ++i)
        out.push_back({m.GetRangeStart(i), m.GetRangeEnd(i), m.GetRangeGroup(i)});
    return out;
}

// Each case gives the ranges SearchFrom must record, with the whole match first as group 0; e.g.
// /(b)c/ on "abc" gives 1..3 for the match and 1..2 for group 1, and the returned count equals the
// number of ranges.
TEST(RegexSearch, SearchFromRecordsRangesInTextIndices) {
    const struct {
        const char16_t *pattern, *text;
        int position;
        std::vector<R> ranges;
    } cases[] = {
        {u"/(b)c/", u"abc", 0, {{1, 3, 0}, {1, 2, 1}}},
        {u"/c/", u"abc", -1, {{2, 3, 0}}},             // -1: the last unit
        {u"/a/", u"abc", -1, {}},
        {u"/a*/", u"bba", 0, {}},                      // an empty first match counts as no match
        {u"/(x)?b/", u"ab", 0, {{1, 2, 0}}},           // a group that took no part gives no range
        {u"/()b/", u"ab", 0, {{1, 2, 0}}},             // nor does an empty one
        {u"/c/", u"abc", 3, {}},
        {u"/c/", u"abc", -2, {}},
        {u"/c/", u"", 0, {}},
        // the units before the position count
        {u"/^b/", u"ab", 1, {}},
        {u"/\\bfoo/", u"xfoo", 0, {}},
        {u"/\\bfoo/", u"xfoo", 1, {}},
        {u"/\\bcat/", u"catcat", 1, {}},
        {u"/(a)?#1b/", u"ab", 1, {{1, 2, 0}, {0, 1, 1}}},
    };
    for (const auto& c : cases) {
        CMatchResultW m(c.text);
        m.AddRange(7, 8, 3); // every call starts with an empty range list
        int n = SearchFrom(m, c.pattern, c.position);
        // The pattern's length is streamed only to tell which case failed.
        EXPECT_EQ(n, static_cast<int>(c.ranges.size())) << std::u16string(c.pattern).size();
        EXPECT_EQ(Ranges(m), c.ranges);
    }
}

// A compile-only call returns 1 for a good pattern and also clears the range seeded before it.
TEST(RegexSearch, CompileOnlyAndNullPattern) {
    CMatchResultW m(u"xabc");
    m.AddRange(0, 1, 0);
    EXPECT_EQ(SearchFrom(m, u"/b/", S_COMPILE_ONLY), 1);
    EXPECT_TRUE(Ranges(m).empty());
    EXPECT_EQ(SearchFrom(m, nullptr, 0), 1); // reuses /b/
    // The reused /b/ runs on "xabc" and finds b at 2..3.
    EXPECT_EQ(Ranges(m), (std::vector<R>{{2, 3, 0}}));
    // The unbalanced group makes compilation fail, so the call returns 0.
    EXPECT_EQ(SearchFrom(m, u"/a(/", S_COMPILE_ONLY), 0);
    EXPECT_EQ(SearchFrom(m, nullptr, 0), 0);                 // the last compilation failed
    EXPECT_EQ(SearchFrom(m, nullptr, S_COMPILE_ONLY), 1);    // whatever the status
    CRegexSearcherW fresh;
    EXPECT_EQ(fresh.SearchFrom(m, nullptr, 0), 0);           // nothing compiled yet
}

// Compiling /x/ in the shared searcher must not disturb outer or inner, so each later null-pattern
// search runs its own pattern.
TEST(RegexSearch, EachCallerKeepsItsOwnPattern) {
    CMatchResultW m(u"ab");
    CRegexSearcherW outer, inner;
    ASSERT_EQ(outer.SearchFrom(m, u"/a/", S_COMPILE_ONLY), 1);
    ASSERT_EQ(inner.SearchFrom(m, u"/b/", S_COMPILE_ONLY), 1);
    ASSERT_EQ(SearchFrom(m, u"/x/", S_COMPILE_ONLY), 1); // the shared searcher too
    EXPECT_EQ(outer.SearchFrom(m, nullptr, 0), 1);
    EXPECT_EQ(Ranges(m), (std::vector<R>{{0, 1, 0}}));
    EXPECT_EQ(inner.SearchFrom(m, nullptr, 0), 1);
    EXPECT_EQ(Ranges(m), (std::vector<R>{{1, 2, 0}}));
    // one pattern text is compiled once per thread
    CRegexSearcherW again;
    again.SearchFrom(m, u"/a/", S_COMPILE_ONLY);
    // Engine() is compared by identity: the same pattern text compiled by another searcher on the
    // same thread gives back the same engine.
    EXPECT_EQ(again.Engine(), outer.Engine());
}

// The 30000 units of 'a' make the nested star fail as too complex. That counts as no match, and
// the flag is cleared by the next search that runs normally.
TEST(RegexSearch, TooComplexIsAFailedSearchAndReported) {
    CMatchResultW m(std::u16string(30000, u'a').append(u"cb").c_str());
    CRegexSearcherW s;
    EXPECT_EQ(s.SearchFrom(m, u"/(a*)*b/", 0), 0);
    EXPECT_TRUE(s.TooComplex());
    EXPECT_EQ(s.SearchFrom(m, u"/c/", 0), 1);
    EXPECT_FALSE(s.TooComplex());
    EXPECT_EQ(RegexMatchesRestW(CStrW(m.text), 0, u"/(a|aa)*c/"), 0);
}

TEST(RegexSearch, MatchesRestFindRegexAndChecks) {
    // The match must start at the position and end at the text's end. The lazy .*? stops at the
    // first '>', so the second text gives 0.
    EXPECT_EQ(RegexMatchesRestW(CStrW(u"<tu a>"), 0, u"/<tu.*?>/"), 1);
    EXPECT_EQ(RegexMatchesRestW(CStrW(u"<tu a><x>"), 0, u"/<tu.*?>/"), 0);
    EXPECT_EQ(RegexMatchesRestW(CStrW(u"x<tu a>"), 1, nullptr), 1); // the pattern compiled last
    // From position 0 the match cannot start on 'x', so the reused pattern gives 0.
    EXPECT_EQ(RegexMatchesRestW(CStrW(u"x<tu a>"), 0, nullptr), 0);
    EXPECT_EQ(RegexMatchesRestW(CStrW(u"abc"), S_COMPILE_ONLY, u"/b/"), 1);

    CMatchResultW m(u"abbc");
    int length = 0;
    // FindRegex returns the match's start (1), sets length to its length (2), records the range,
    // and returns -1 when nothing is found.
    EXPECT_EQ(FindRegex(m, u"/b+/", length), 1);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(Ranges(m), (std::vector<R>{{1, 3, 0}}));
    EXPECT_EQ(FindRegex(m, u"/x/", length), -1);

    // Empty text and a released buffer both count as invalid, just like a pattern that fails to
    // compile.
    EXPECT_EQ(IsValidRegexW(CStrW(u"/a/i")), 1);
    EXPECT_EQ(IsValidRegexW(CStrW(u"/a(/")), 0);
    EXPECT_EQ(IsValidRegexW(CStrW(u"")), 0);
    CMatchResultW released(u"/a/");
    released.Release();
    EXPECT_EQ(IsValidRegexW(released.text), 0);

    // Text is a pattern only in the form "/body/flags" with a non-empty body and accepted flag
    // letters; i, s and x pass here, q does not, and "//i" stays plain because its body is empty.
    const struct {
        const char16_t* text;
        int plain;
    } shapes[] = {{u"/abc/i", 0}, {u"/a/", 0}, {u"/a/sx", 0}, {u"abc", 1}, {u"/a", 1},
                  {u"//i", 1},    {u"/ab/q", 1}, {u"//", 1},  {u"/", 1},   {u"", 1}};
    for (const auto& s : shapes)
        EXPECT_EQ(IsPlainSearchTextW(CStrW(s.text)), s.plain) << std::u16string(s.text).size();
    EXPECT_EQ(IsPlainSearchTextA(CStrA("/a/i")), 0);
    // Without its leading '/', "a/i" is plain in every width.
    EXPECT_EQ(IsPlainSearchText32(CStr32(U"a/i")), 1);
}

// In CMatchResultA the case-insensitive group pattern records two ranges: the match and group 1.
// In UTF-32 text the emoji is a single unit, so the match starts at 1.
TEST(RegexSearch, OtherWidthsAndGroupRecord) {
    CMatchResultA a("x\xe9t\xe9");
    EXPECT_EQ(SearchFrom(a, "/(\xc9)T/i", 0), 2);
    EXPECT_EQ(a.GetRangeStart(0), 1);
    CMatchResult32 c(U"a\U0001F600b");
    EXPECT_EQ(SearchFrom(c, U"/\U0001F600./", 0), 1);
    EXPECT_EQ(c.GetRangeStart(0), 1);
    EXPECT_EQ(CountRangesOfGroupOne(a), 1);

    // At engine level, CRegexGroups holds start and end per group, group 0 included. Group 1 never
    // took part in matching "b", so both of its ends are -1.
    CRegEngineW e;
    ASSERT_EQ(e.Compile(u"/(a)|b/"), kCompileOk);
    CRegexGroups g;
    EXPECT_EQ(e.Search(u"xb", 2, &g), kRegexMatch);
    ASSERT_EQ(g.count, 2);
    EXPECT_EQ(*g.starts.ElementAt(0), 1);
    EXPECT_EQ(*g.ends.ElementAt(0), 2);
    EXPECT_EQ(*g.starts.ElementAt(1), -1);
    EXPECT_EQ(*g.ends.ElementAt(1), -1);
}

} // namespace
