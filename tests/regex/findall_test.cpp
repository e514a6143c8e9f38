#include "regex/findall.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "regex/regsearch.h"

namespace {

struct R {
    int start, end, group;
    bool operator==(const R&) const = default;
};

void PrintTo(const R& r, std::ostream* os) { *os << "{" << r.start << "," << r.end << "," << r.group << "}"; }

template <typename Unit> std::vector<R> Ranges(const CMatchResultT<Unit>& m) {
    std::vector<R> out;
    for (int i = 0; i < m.ranges.GetCount(); ++i)
        out.push_back({m.GetRangeStart(i), m.GetRangeEnd(i), m.GetRangeGroup(i)});
    return out;
}

std::vector<int> Ints(const CIntArray& a) {
    std::vector<int> v;
    for (int i = 0; i < a.GetCount(); ++i)
        v.push_back(*a.ElementAt(i));
    return v;
}

CIntArray List(std::initializer_list<int> values) {
    CIntArray a;
    for (int v : values)
        a.Add(&v);
    return a;
}

std::string Utf8(const CStrW& s) { return std::string(s.ToUtf8().GetBuffer()); }

TEST(FindAll, GroupListTexts) {
    const struct {
        const char16_t* text;
        std::vector<int> groups;
    } cases[] = {
        {u"1 2", {1, 2}},   {u"1,2", {1, 2}},   {u"", {0}},          {u"1 ", {1, 0}},
        {u"a", {0, 0}},     {u" -3x4", {-3, 4}}, {u"99999999999", {2147483647}}, {u"1,,2", {1, 0, 2}},
    };
    for (const auto& c : cases) {
        CIntArray g;
        ReadGroupList(c.text, g);
        EXPECT_EQ(Ints(g), c.groups) << Utf8(c.text);
    }
    CIntArray g;
    ReadGroupList<char16_t>(nullptr, g);
    EXPECT_EQ(Ints(g), std::vector<int>{0});
    ReadGroupList(U"7;8", g);
    EXPECT_EQ(Ints(g), (std::vector<int>{7, 8}));
}

TEST(FindAll, WalkTable) {
    const struct {
        const char16_t *pattern, *list, *text;
        std::vector<R> ranges;
    } cases[] = {
        // the second search starts at the end of group 2, so the first semicolon becomes a gap
        {u"/(\\w)=(\\w);/", u"1 2", u"a=x;b=y;",
         {{0, 1, 1}, {1, 2, -1}, {2, 3, 2}, {3, 4, -1}, {4, 5, 1}, {5, 6, -1}, {6, 7, 2}, {7, 8, -1}}},
        {u"/(a)/", u"1", u"aab", {{0, 1, 1}, {1, 2, 1}, {2, 3, -1}}},
        // anchored: the first match only, the rest uncovered; an anchored miss gives nothing
        {u"/^a/", u"0", u"abc", {{0, 1, 0}}},
        {u"/^a/", u"0", u"bc", {}},
        {u"/^a/", u"0", u"aaa", {{0, 1, 0}}},
        // matches nowhere: one gap over the whole text, short or long
        {u"/q/", u"0", u"abc", {{0, 3, -1}}},
        {u"/9/", u"0", u"abcdefghijklmnopqrstuvwxyz", {{0, 26, -1}}},
        // a match in which no listed group took part moves one unit past its start
        {u"/(x)|y/", u"1", u"ayxb", {{0, 2, -1}, {2, 3, 1}, {3, 4, -1}}},
        {u"/(a?b?){2}a/", u"1", u"ca", {{0, 2, -1}}},
        // a dot-led pattern ends at its first miss
        {u"/(.*)/", u"1", u"\nab", {{0, 3, -1}}},
        {u"/(a*)/", u"1", u"\nab", {{0, 1, -1}, {1, 2, 1}, {2, 3, -1}}},
        // empty matches: ten single steps, then one retry that ends the walk when it finds nothing
        {u"/a*/", u"0", u"bbbbba", {{0, 5, -1}, {5, 6, 0}}},
        {u"/a*/", u"0", u"bbbbbbbbbbbbbbba", {{0, 16, -1}}},
        // ... or jumps over the skipped text when it does
        {u"/\\bz*/", u"0", u"aaaaaaaaaaaaaaaa bbbbb zzz", {{0, 23, -1}, {23, 26, 0}}},
        // two listed groups of one match, with the text between them a gap
        {u"/(a)x(b)/", u"1 2", u"axb", {{0, 1, 1}, {1, 2, -1}, {2, 3, 2}}},
        // nested listed groups are both recorded, in group order
        {u"/(a(b))/", u"1 2", u"ab", {{0, 2, 1}, {1, 2, 2}}},
    };
    for (const auto& c : cases) {
        CMatchResultW m(c.text);
        m.AddRange(9, 9, 9);
        const int n = FindAll(m, c.pattern, c.list);
        EXPECT_EQ(Ranges(m), c.ranges) << Utf8(c.pattern) << " on " << Utf8(c.text);
        EXPECT_EQ(n, static_cast<int>(c.ranges.size()));
    }
}

TEST(FindAll, MergedJoinsRangesOfOneGroup) {
    CMatchResultW m(u"aab");
    EXPECT_EQ(FindAllMerged(m, u"/(a)/"), 2);
    EXPECT_EQ(Ranges(m), (std::vector<R>{{0, 2, 1}, {2, 3, -1}}));
    CIntArray zero = List({0});
    EXPECT_EQ(FindAllGroupsMerged(m, u"/a|b/", zero), 1);
    EXPECT_EQ(Ranges(m), (std::vector<R>{{0, 3, 0}}));
}

TEST(FindAll, CountsAndItems) {
    CMatchResultW m(u"a=x;b=y;");
    ASSERT_EQ(FindAll(m, u"/(\\w)=(\\w);/", u"1 2"), 8);
    EXPECT_EQ(CountRanges(m, S_DEFAULT_OFFSET), 4);
    EXPECT_EQ(CountRanges(m, -1), 4);
    EXPECT_EQ(CountRanges(m, 2), 2);
    EXPECT_EQ(CountRanges(m, 5), 0);
    CItemList items = RangesToItemList(m);
    const char16_t* texts[] = {u"a", u"=", u"x", u";", u"b", u"=", u"y", u";"};
    const int groups[] = {1, -1, 2, -1, 1, -1, 2, -1};
    ASSERT_EQ(items.items.GetCount(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(items.items.ElementAt(i)->text == texts[i]) << i;
        EXPECT_EQ(items.items.ElementAt(i)->SourceGroup(), groups[i]) << i;
    }
    // ranges outside the text are cut to it
    m.ranges.RemoveAll();
    m.AddRange(6, 20, 0);
    m.AddRange(5, 2, 0);
    m.AddRange(-4, 1, 0);
    items = RangesToItemList(m);
    ASSERT_EQ(items.items.GetCount(), 3);
    EXPECT_TRUE(items.items.ElementAt(0)->text == u"y;");
    EXPECT_TRUE(items.items.ElementAt(1)->text.IsEmpty());
    EXPECT_TRUE(items.items.ElementAt(2)->text == u"a");
    EXPECT_EQ(RangesToItemList(CMatchResultW(u"abc")).items.GetCount(), 0);
}

TEST(FindAll, EmptyInputsAndBadPatterns) {
    CMatchResultW empty(u"");
    EXPECT_EQ(FindAll(empty, u"/a/", u"0"), 0);
    CMatchResultW m(u"abc");
    CIntArray none;
    EXPECT_EQ(FindAllGroups(m, u"/a/", none), 0);
    EXPECT_EQ(m.ranges.GetCount(), 0);
    EXPECT_EQ(FindAll(m, u"/a(/", u"0"), 0);
    EXPECT_EQ(m.ranges.GetCount(), 0);
    EXPECT_EQ(FindAllCaptures(m, u"/a(/"), 0);
    EXPECT_EQ(SegmentByPattern(m, u"/a(/"), 0);
}

TEST(FindAll, NullPatternReusesTheOperationsLastPattern) {
    CMatchResultW m(u"xaxa");
    CIntArray zero = List({0});
    ASSERT_EQ(FindAllGroups(m, u"/a/", zero), 4);
    CMatchResultW other(u"aa");
    EXPECT_EQ(FindAllGroups(other, nullptr, zero), 2);
    EXPECT_EQ(Ranges(other), (std::vector<R>{{0, 1, 0}, {1, 2, 0}}));
    // a pattern that fails is forgotten: a null pattern then finds nothing, and the text is one gap
    EXPECT_EQ(FindAllGroups(m, u"/(/", zero), 0);
    EXPECT_EQ(FindAllGroups(other, nullptr, zero), 1);
    EXPECT_EQ(Ranges(other), (std::vector<R>{{0, 2, -1}}));
}

TEST(FindAll, CapturesListsEveryGroup) {
    const struct {
        const char16_t *pattern, *text;
        std::vector<R> ranges;
    } cases[] = {
        {u"/(a)[(]x/", u"a(xa(x", {{0, 3, 0}, {0, 1, 1}, {3, 6, 0}, {3, 4, 1}}},
        {u"/\\((a)/", u"(a", {{0, 2, 0}, {1, 2, 1}}},
        {u"/\\\\(a)/", u"\\a", {{0, 2, 0}, {1, 2, 1}}},
        {u"/(a)|(b)/", u"ab", {{0, 1, 0}, {0, 1, 1}, {1, 2, 0}, {1, 2, 2}}},
    };
    for (const auto& c : cases) {
        CMatchResultW m(c.text);
        EXPECT_EQ(FindAllCaptures(m, c.pattern), static_cast<int>(c.ranges.size())) << Utf8(c.pattern);
        EXPECT_EQ(Ranges(m), c.ranges) << Utf8(c.pattern);
    }
    // a failing pattern leaves the remembered one; a null pattern lists whole matches only
    CMatchResultW m(u"ab");
    ASSERT_EQ(FindAllCaptures(m, u"/(a)(b)/"), 3);
    EXPECT_EQ(FindAllCaptures(m, u"/)/"), 0);
    EXPECT_EQ(FindAllCaptures(m, nullptr), 1);
    EXPECT_EQ(Ranges(m), (std::vector<R>{{0, 2, 0}}));
}

TEST(FindAll, WalksAlwaysMoveForward) {
    // group 1 is captured behind the match; the walk still ends and never goes back
    CMatchResultW m(u"abab");
    CIntArray one = List({1});
    EXPECT_EQ(FindAllGroups(m, u"/(a)?#1b/", one), 6);
    EXPECT_EQ(Ranges(m), (std::vector<R>{{0, 1, 1}, {0, 1, 1}, {1, 2, -1}, {2, 3, 1}, {2, 3, 1}, {3, 4, -1}}));
    // the merged walk folds the repeated range into the one before it
    EXPECT_EQ(FindAllGroupsMerged(m, u"/(a)?#1b/", one), 4);
    EXPECT_EQ(Ranges(m), (std::vector<R>{{0, 1, 1}, {1, 2, -1}, {2, 3, 1}, {3, 4, -1}}));
}

TEST(FindAll, WalkSharesOneStepBudget) {
    // Each search from the end of group 1 runs ".*" to the end of the text again: unbounded, the walk would take
    // time quadratic in the text. It gives up once its searches have used the walk's budget, and the rest of the
    // text becomes a gap.
    const int n = 20000;
    const std::u16string text(n, u'a');
    CMatchResultW m(text.c_str());
    const int count = FindAll(m, u"/(a)(.*)/", u"1");
    ASSERT_GT(count, 1);
    EXPECT_LT(count, n);
    EXPECT_EQ(m.GetRangeGroup(count - 1), -1);
    EXPECT_EQ(m.GetRangeEnd(count - 1), n);
    EXPECT_EQ(m.GetRangeStart(count - 1), count - 1);
}

TEST(FindAll, OtherWidths) {
    CMatchResultA a("a=x;b");
    EXPECT_EQ(FindAll(a, "/(\\w)=/"), 2);
    EXPECT_EQ(Ranges(a), (std::vector<R>{{0, 1, 1}, {1, 5, -1}}));
    CMatchResultA b("aab");
    EXPECT_EQ(FindAllMerged(b, "/(a)/"), 2);
    EXPECT_EQ(Ranges(b), (std::vector<R>{{0, 2, 1}, {2, 3, -1}}));
    CMatchResult32 c(U"a=x;\U0001F600=y;");
    EXPECT_EQ(FindAll(c, U"/(\\w)=(\\w);/", U"2"), 3);
    EXPECT_EQ(Ranges(c), (std::vector<R>{{0, 2, -1}, {2, 3, 2}, {3, 8, -1}}));
    EXPECT_EQ(FindAllMerged(c, U"/(;)/", U"1"), 4);
    CItemList32 items = RangesToItemList(c);
    ASSERT_EQ(items.items.GetCount(), 4);
    EXPECT_TRUE(items.items.ElementAt(2)->text == U"\U0001F600=y");
}

TEST(Segment, Table) {
    const struct {
        const char16_t *pattern, *text;
        std::vector<R> ranges;
    } cases[] = {
        {u"/a/", u"xaay", {{0, 1, -1}, {1, 3, 0}, {3, 4, -1}}},
        {u"/(a)/", u"xaay", {{0, 1, -1}, {1, 3, 1}, {3, 4, -1}}},
        {u"/^x/", u"xyz", {{0, 1, 0}}},
        {u"/^q/", u"xyz", {}},
        {u"/.*b/", u"ab", {{0, 2, 0}}},
        {u"/.*b/", u"aaa", {{0, 3, -1}}},
        {u"/a/", u"", {}},
        // the lowest group spanning the whole match names it; adjacent matches of other groups stay apart
        {u"/(a)|(b)/", u"aabb", {{0, 2, 1}, {2, 4, 2}}},
        {u"/(x)?(ab)/", u"abab", {{0, 4, 2}}},
    };
    for (const auto& c : cases) {
        CMatchResultW m(c.text);
        EXPECT_EQ(SegmentByPattern(m, c.pattern), static_cast<int>(c.ranges.size())) << Utf8(c.pattern);
        EXPECT_EQ(Ranges(m), c.ranges) << Utf8(c.pattern) << " on " << Utf8(c.text);
    }
    CMatchResultW m(u"ba");
    ASSERT_EQ(SegmentByPattern(m, u"/a/"), 2);
    EXPECT_EQ(SegmentByPattern(m, nullptr), 2); // the pattern compiled last
}

} // namespace

namespace {

TEST(Segment, CompiledOnceForManyTextsAndTooComplexReported) {
    const CStrW pattern(u"/(a|aa)*c/");
    const auto engine = ThreadRegexCache<char16_t>().Get(pattern.GetBuffer());
    bool tooComplex = true;
    CMatchResultW plain(u"xaacx");
    EXPECT_EQ(SegmentByPatternCompiled(plain, engine, pattern.GetBuffer(), pattern.GetLength(), &tooComplex), 3);
    EXPECT_FALSE(tooComplex);
    EXPECT_EQ(Ranges(plain), (std::vector<R>{{0, 1, -1}, {1, 4, 0}, {4, 5, -1}}));
    CMatchResultW hostile((std::u16string(40, u'a') + u"bc").c_str());
    SegmentByPatternCompiled(hostile, engine, pattern.GetBuffer(), pattern.GetLength(), &tooComplex);
    EXPECT_TRUE(tooComplex);
    const auto broken = ThreadRegexCache<char16_t>().Get(u"/(a/");
    EXPECT_EQ(SegmentByPatternCompiled(plain, broken, u"/(a/", 4, &tooComplex), 0);
    EXPECT_FALSE(tooComplex);
}

} // namespace
