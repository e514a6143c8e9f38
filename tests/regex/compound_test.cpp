/*
 * Tests how compound search expressions such as "/a/&&/b/" and compound replacements such as
 * "(x)&&(y)" are split into tagged item lists, how operator units map to codes, how an ignore-case
 * flag is added, and how parts are combined into ranges. SplitCompoundPattern and
 * SplitCompoundReplacement fill a caller's CItemList. FindCompoundRanges then searches each split
 * part with its own group list and merges the results left to right through ApplyCompoundOperator.
 * Namespace ref builds the same splits from find-all walks over a masked copy of the text, and a
 * randomized test requires both to give identical items. A second randomized test checks a row of
 * unions against applying the parts one at a time.
 */
#include "regex/compound.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "regex/findall.h"
#include "regex/rangealgebra.h"

namespace {

// Keeps only the low 8 bits of each unit, so the result is exact only for ASCII text, which is all
// these tests compare or print.
std::string Narrow(const CStrW& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out += static_cast<char>(s.GetBuffer()[i]);
    return out;
}

// "text:tag" of every item, joined by spaces.
template <typename Unit> std::string Items(const CItemListT<Unit>& list) {
    std::string out;
    for (int i = 0; i < list.items.GetCount(); ++i) {
        const CStrT<Unit>& t = list.items.ElementAt(i)->text;
        if (i) out += ' ';
        for (int k = 0; k < t.GetLength(); ++k)
            out += static_cast<char>(t.GetBuffer()[k]);
        // The tag after the colon is the code of the operator that joins this item to the one
        // before it, so "/a/i&!/b/s" prints "/a/i:0 /b/s:3" because '!' has code 3 and the first
        // item always gets 0.
        out += ':' + std::to_string(list.items.GetTagAt(i));
    }
    return out;
}

// One input text with the Items() string its split must produce.
struct SplitCase {
    const char16_t* text;
    const char* items;
};

TEST(CompoundSplit, SearchExpressions) {
    // A split is accepted only when the text is slash literals alternating with separators made of
    // optional option letters, '&', and one operator unit whose code is nonzero; anything else
    // comes back as a single item holding the whole text, tagged 0.
    const SplitCase cases[] = {
        {u"/a/&&/b/", "/a/:0 /b/:1"},
        {u"/a/i&!/b/s", "/a/i:0 /b/s:3"},
        {u"/a/&&/b/&|/c/", "/a/:0 /b/:1 /c/:4"},
        {u"/a/&</b/&^/c/x", "/a/:0 /b/:2 /c/x:5"},
        // Not an exact compound expression: one item, the whole text.
        {u"/a/ && /b/", "/a/ && /b/:0"},
        {u"/a//b/&&/c/", "/a//b/&&/c/:0"},
        {u"/a/&~/b/", "/a/&~/b/:0"},
        {u"/a/&=/b/", "/a/&=/b/:0"},
        {u"/a/& /b/", "/a/& /b/:0"},
        {u"/a/&&/b/&&", "/a/&&/b/&&:0"},
        {u"/a/b/c/", "/a/b/c/:0"},
        {u"/a/b/&&/c/", "/a/b/&&/c/:0"},
        {u"/a/&&/b", "/a/&&/b:0"},
        {u"abc", "abc:0"},
        {u"a/b/&&/c/", "a/b/&&/c/:0"},
        {u"/a&b/", "/a&b/:0"},
        {u"/a&b/i", "/a&b/i:0"},
        {u"", ":0"},
        // A line break ends a literal before its closing slash: no literal at all.
        {u"/a\n/&&x", "/a\n/&&x:0"},
        // Delimiters inside a class or after a backslash do not count; an escaped backslash does not escape.
        {u"/a[/]b/&&/c/", "/a[/]b/:0 /c/:1"},
        {u"/a\\/b/&&/c/", "/a\\/b/:0 /c/:1"},
        {u"/a[\\]/]b/i&!/c/", "/a[\\]/]b/i:0 /c/:3"},
        {u"/a\\\\/&&/b/", "/a\\\\/:0 /b/:1"},
    };
    // The same list is reused across cases, so each split must replace what the previous case left
    // in it.
    CItemList out;
    for (const SplitCase& c : cases) {
        const int n = SplitCompoundPatternW(CMatchResultW(c.text), out);
        EXPECT_EQ(Items(out), c.items) << Narrow(CStrW(c.text));
        // The returned count must equal the number of items written.
        EXPECT_EQ(n, out.items.GetCount());
    }
    // A released match result splits into nothing, and the stale item added first shows that the
    // list is emptied rather than left as it was.
    CMatchResultW released(u"/a/&&/b/");
    released.Release();
    out.items.Add(CStrW(u"stale"));
    EXPECT_EQ(SplitCompoundPatternW(released, out), 0);
    EXPECT_EQ(out.items.GetCount(), 0);
}

TEST(CompoundSplit, Replacements) {
    // Replacement items always carry tag 0, and any single unit after '&' separates two templates,
    // as "&x" does in the fourth case.
    const SplitCase cases[] = {
        {u"(x)&&(y)", "(x):0 (y):0"},
        {u"(a)&|(b(d))", "(a):0 (b(d)):0"},
        {u"(?0X)(?1000Y)&|(?0)", "(?0X)(?1000Y):0 (?0):0"},
        {u"(a)&&(b)&x(c)", "(a):0 (b):0 (c):0"},
        // Escaped parentheses inside a template do not count.
        {u"(?0\\))&&(y)", "(?0\\)):0 (y):0"},
        {u"(x) && (y)", "(x) && (y):0"},
        {u"(x)&&y", "(x)&&y:0"},
        {u"x&&(y)", "x&&(y):0"},
        {u"(x)", "(x):0"},
        {u"(x)&&(y", "(x)&&(y:0"},
        {u"(x)&&\n(y)", "(x)&&\n(y):0"},
        {u"(x)&&(y)z", "(x)&&(y)z:0"},
    };
    CItemList out;
    for (const SplitCase& c : cases) {
        SplitCompoundReplacementW(CMatchResultW(c.text), out);
        EXPECT_EQ(Items(out), c.items) << Narrow(CStrW(c.text));
    }
    CMatchResultW released(u"(x)&&(y)");
    released.Release();
    EXPECT_EQ(SplitCompoundReplacementW(released, out), 0);
}

TEST(CompoundSplit, OtherWidths) {
    CItemListA a;
    // The byte-unit splitter gives the same items and codes as the 16-bit one.
    EXPECT_EQ(SplitCompoundPatternA(CMatchResultA("/a/i&!/b/s"), a), 2);
    EXPECT_EQ(Items(a), "/a/i:0 /b/s:3");
    EXPECT_EQ(SplitCompoundReplacementA(CMatchResultA("(x)&&(y)"), a), 2);
    EXPECT_EQ(Items(a), "(x):0 (y):0");
    // "&~" is not an operator, so the text stays one item.
    EXPECT_EQ(SplitCompoundPatternA(CMatchResultA("/a/&~/b/"), a), 1);

    CItemList32 c;
    EXPECT_EQ(SplitCompoundPattern32(CMatchResult32(U"/a/&&/b/&|/c/"), c), 3);
    EXPECT_EQ(Items(c), "/a/:0 /b/:1 /c/:4");
    EXPECT_EQ(SplitCompoundReplacement32(CMatchResult32(U"(a)&|(b(d))"), c), 2);
    EXPECT_EQ(Items(c), "(a):0 (b(d)):0");
    // A code point whose low 16 bits spell an operator is no operator.
    EXPECT_EQ(SplitCompoundPattern32(CMatchResult32(U"/a/&\U0001007C/b/"), c), 1);
}

TEST(CompoundSplit, OperatorTable) {
    // '&' 1, '<' 2, '!' 3, '|' 4, '^' 5; every other unit gives 0, which the splitters treat as no
    // operator.
    const struct {
        char32_t c;
        uint32_t code;
    } cases[] = {{'&', 1}, {'<', 2}, {'!', 3}, {'|', 4}, {'^', 5}, {'~', 0}, {'=', 0}, {' ', 0}, {'x', 0}};
    for (const auto& c : cases)
        EXPECT_EQ(CompoundOperatorCode(c.c), c.code) << char(c.c);
}

TEST(CompoundSplit, AddIgnoreCaseFlag) {
    const struct {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"/abc/", u"/abc/i"},
        {u"/abc/si", u"/abc/si"},
        {u"/a/&&/b/", u"/a/i&&/b/i"},
        {u"/a/s&|/b/x", u"/a/is&|/b/xi"},
        {u"/a/i&!/b/", u"/a/i&!/b/i"},
        {u"abc/", u"abc/"},
        {u"/abc", u"/abc"},
        {u"", u""},
        {u"/a/b/c/", u"/a/b/c/i"},
        {u"/a//b/&&/c/", u"/a//b/&&/c/i"},
        {u"/a/ && /b/", u"/a/ && /b/i"},
        {u"/a[/]/&&/b/", u"/a[/]/i&&/b/i"},
        {u"/a\n/&&x/", u"/a\n/&&x/i"},
    };
    // Expected outputs fix where the flag lands: in "/a/s&|/b/x" it goes before the 's' of the
    // first item but after the 'x' of the last, and a text that does not both start and end with a
    // slash is returned unchanged.
    for (const auto& c : cases) {
        CStrW s(c.in);
        EXPECT_EQ(Narrow(AddIgnoreCaseFlagW(s)), Narrow(CStrW(c.out))) << Narrow(CStrW(c.in));
    }
}

TEST(CompoundSplit, OperatorsApplyRangeOperations) {
    // The text is ten 'x' units, long enough for every range used here.
    auto make = [](std::vector<MatchRange> v) {
        CMatchResultW m(CStrW(u'x', 10));
        for (const MatchRange& r : v)
            m.AddRange(r.start, r.end, r.group);
        return m;
    };
    const CMatchResultW b = make({{2, 4, 0}});
    // a starts as the single range [0,6) and b is [2,4), and each case counts the ranges left
    // after combining them; codes 0 and 6, which the operator table never yields, leave one range.
    const struct {
        uint32_t op;
        int count; // ranges left in {0, 6, 0} combined with b
    } cases[] = {{1, 3}, {2, 3}, {3, 4}, {4, 3}, {5, 4}, {0, 1}, {6, 1}};
    for (const auto& c : cases) {
        CMatchResultW a = make({{0, 6, 0}});
        ApplyCompoundOperator(a, b, c.op);
        EXPECT_EQ(a.ranges.GetCount(), c.count) << c.op;
    }
    CMatchResultW a = make({{0, 6, 0}});
    // After a union, b's group 0 is stored as 1000, so ranges from the second operand stay
    // distinguishable from a's own.
    ApplyCompoundOperator(a, b, kCompoundUnite);
    EXPECT_EQ(a.GetRangeGroup(1), 1000);
}

} // namespace

// The splits as first written: the literals and separators found by the find-all walks of the fixed patterns
// on a masked copy built character by character. The one-pass scans must give the same items.
namespace ref {

// Each pass rewrites units into '@' without changing the length, so offsets found on the mask are
// valid on the original text.
CStrW Mask(const CStrW& text, char16_t d1, char16_t d2) {
    CStrW m;
    const int n = text.GetLength();
    for (int i = 0; i < n; ++i) {
        if (text.GetAt(i) == u'\\' && i + 1 < n && text.GetAt(i + 1) == u'\\') {
            m.Append(u"@@");
            ++i;
        } else {
            m.Append(text.GetAt(i));
        }
    }
    // afterBackslash reads the mask, where escaped backslashes are already "@@", so in "[\\]" the
    // ']' still closes the class, while a backslash inside a class is kept so it can escape the
    // next ']'.
    bool inClass = false;
    for (int i = 0; i < n; ++i) {
        const char16_t c = m.GetAt(i);
        const bool afterBackslash = i > 0 && m.GetAt(i - 1) == u'\\';
        if (!inClass && c == u'[' && !afterBackslash)
            inClass = true;
        else if (inClass && c == u']' && !afterBackslash)
            inClass = false;
        else if (inClass && c != u']' && c != u'\\')
            m.SetAt(i, u'@');
    }
    // An escaped delimiter such as "\/" becomes "@@", so only delimiters that end a literal
    // survive.
    for (int i = 0; i + 1 < n; ++i) {
        if (m.GetAt(i) == u'\\' && (m.GetAt(i + 1) == d1 || m.GetAt(i + 1) == d2)) {
            m.SetAt(i, u'@');
            m.SetAt(i + 1, u'@');
            ++i;
        }
    }
    return m;
}

// The fallback for every rejected text, matching the one-item result the real splitter gives.
CItemList Whole(const CStrW& text) {
    CItemList out;
    out.items.Add(text);
    return out;
}

// Copies the ranges found on the mask onto the unmasked text and lets RangesToItemList cut it into
// items, so each item's text comes from the original.
CItemList Chunks(const CStrW& text, const CMatchResultW& masked) {
    CMatchResultW t(text);
    for (int i = 0; i < masked.ranges.GetCount(); ++i)
        t.AddRange(masked.GetRangeStart(i), masked.GetRangeEnd(i), masked.GetRangeGroup(i));
    return RangesToItemList(t);
}

CItemList SplitPattern(const CStrW& text) {
    // Cheap rejections come first: empty text, no leading slash, or no '&' anywhere.
    if (text.GetLength() == 0 || text.GetAt(0) != u'/' || !text.ContainsChar(u'&')) return Whole(text);
    const CStrW masked = Mask(text, u'/', u'/');
    // An odd count of surviving slashes means some literal is never closed.
    if (masked.CountChar(u'/') % 2) return Whole(text);
    CMatchResultW merged(masked), each(masked);
    FindAllMerged(merged, u"/(\\/.*?\\/)/");
    FindAll(each, u"/(\\/.*?\\/)/", u"1");
    // The merged and per-match walks must find the same number of group-1 ranges; where they
    // differ, as in "/a//b/&&/c/", the text stays whole.
    if (CountRanges(merged, 1) != CountRanges(each, 1)) return Whole(text);
    NormalizeRanges(each, 0, 0);
    const CItemList chunks = Chunks(text, each);
    const int last = chunks.items.GetCount() - 1;
    if (last < 0) return Whole(text);
    CItemList out;
    int pending = 0;
    // Chunks alternate literal and gap; pending carries the operator code read from one gap onto
    // the next literal. For "/a/i&!/b/s": chunk 1 is "i&!", so "/a/i" gets tag 0 and pending
    // becomes 3; chunk 3 is "s", the last, with no '&', so "/b/s" gets tag 3.
    for (int k = 0;; k += 2) {
        CStrW item = chunks.items.ElementAt(k)->text;
        if (k == last) {
            out.items.Add(item);
            out.items.SetLastTag(pending);
            return out;
        }
        CStrW g = chunks.items.ElementAt(k + 1)->text;
        const int amp = g.FindChar(u'&', 0);
        if (amp < 0) {
            if (k + 1 != last) return Whole(text);
            item.Append(g);
            out.items.Add(item);
            out.items.SetLastTag(pending);
            return out;
        }
        // Rejects a separator that ends the text ("/a/&&/b/&&"), a '&' that is not the
        // second-to-last unit of its gap ("/a/ && /b/"), and an operator unit whose code is 0.
        if (k + 1 == last || amp != g.GetLength() - 2 || CompoundOperatorCode(g.GetAt(-1)) == 0)
            return Whole(text);
        item.Append(g.Mid(0, amp));
        out.items.Add(item);
        out.items.SetLastTag(pending);
        pending = static_cast<int>(CompoundOperatorCode(g.GetAt(-1)));
    }
}

CItemList SplitReplacement(const CStrW& text) {
    // A replacement must start with '(' and contain ")&" to be split at all.
    if (text.GetLength() == 0 || text.GetAt(0) != u'(' || !text.Contains(u")&")) return Whole(text);
    const CStrW masked = Mask(text, u'(', u')');
    // The mask hides escaped parentheses, so "(?0\))" counts as one '(' and one ')'; at least two
    // templates are required.
    if (masked.CountChar(u'(') != masked.CountChar(u')') || masked.CountChar(u'(') < 2) return Whole(text);
    CMatchResultW any(masked), exact(masked);
    FindAll(any, u"/\\)(.*?)\\(/", u"1");
    FindAll(exact, u"/\\)(&.)\\(/", u"1");
    // The lazy walk takes what lies between a ')' and the next '(', and the exact walk only "&"
    // plus one unit; any other gap, as in "(x) && (y)", makes the counts differ and the text stays
    // whole.
    if (CountRanges(any, 1) == 0 || CountRanges(any, 1) != CountRanges(exact, 1)) return Whole(text);
    NormalizeRanges(any, 0, 0);
    const CItemList chunks = Chunks(text, any);
    CItemList out;
    for (int i = 0; i < chunks.items.GetCount(); ++i) {
        const CMatchResultW& c = *chunks.items.ElementAt(i);
        if (c.SourceGroup() == 1) continue;
        // Every non-separator chunk must be a whole template, so "(x)&&(y)z" fails on "(y)z".
        if (c.text.GetAt(0) != u'(' || c.text.GetAt(-1) != u')') return Whole(text);
        out.items.Add(c.text);
    }
    return out;
}

} // namespace ref

TEST(CompoundSplit, OnePassScansMatchFindAllWalks) {
    // A fixed seed makes each run check the same 4000 texts.
    std::mt19937 rng(1214);
    const char16_t patternUnits[] = u"/a&|!~[]\\\ni";
    const char16_t replacementUnits[] = u"()&|x?0\\\n[]";
    auto randomText = [&rng](const char16_t* units, int count) {
        CStrW s;
        const int n = std::uniform_int_distribution<int>(0, 14)(rng);
        for (int i = 0; i < n; ++i)
            s.Append(units[std::uniform_int_distribution<int>(0, count - 1)(rng)]);
        return s;
    };
    CItemList out;
    for (int round = 0; round < 4000; ++round) {
        CStrW p = randomText(patternUnits, 11);
        // Odd rounds force the leading delimiter, so half the texts get past the first-unit check
        // and reach the full scan.
        if (round % 2) p.Insert(u'/', 0);
        SplitCompoundPatternW(CMatchResultW(p), out);
        ASSERT_EQ(Items(out), Items(ref::SplitPattern(p))) << Narrow(p);
        CStrW r = randomText(replacementUnits, 11);
        if (round % 2) r.Insert(u'(', 0);
        SplitCompoundReplacementW(CMatchResultW(r), out);
        ASSERT_EQ(Items(out), Items(ref::SplitReplacement(r))) << Narrow(r);
    }
}

// One list of group numbers per compound part, in part order; a part with no list finds nothing.
CPtrArrayT<CIntArray> GroupLists(std::initializer_list<std::initializer_list<int>> lists) {
    CPtrArrayT<CIntArray> out;
    for (const auto& l : lists) {
        CIntArray a;
        for (int g : l)
            a.Add(&g);
        out.Add(&a);
    }
    return out;
}

// Prints each range as "{start,end,group}", where group -1 marks a gap and 1000 and up marks a
// later part's groups.
std::string RangesOf(const CMatchResultW& m) {
    std::string s;
    for (int i = 0; i < m.ranges.GetCount(); ++i)
        s += "{" + std::to_string(m.GetRangeStart(i)) + "," + std::to_string(m.GetRangeEnd(i)) + "," +
             std::to_string(m.GetRangeGroup(i)) + "}";
    return s;
}

TEST(CompoundSearch, CombinesPartsLeftToRight) {
    // With one list of group 0 per part, "/a/&|/b/" on "ab" gives a at [0,1) as group 0 and b at
    // [1,2) as 1000; "&&" of two disjoint parts leaves no ranges at all, not even gaps.
    const struct {
        const char16_t* expression;
        const char16_t* text;
        const char* ranges;
    } cases[] = {
        {u"/a/&|/b/", u"ab", "{0,1,0}{1,2,1000}"},
        {u"/a/&&/b/", u"ab", ""},
        {u"/\\w+/&&/[a-c]+/", u"xabcy ab", "{0,1,-1}{1,4,0}{4,6,-1}{6,8,0}"},
        {u"/b+/&</[a-c]+/", u"abc", ""},
        {u"/\\w+/&!/b/", u"abc", "{0,1,0}{1,2,-1}{2,3,0}"},
        {u"/ab/&^/bc/", u"abc", "{0,1,0}{1,2,-1}{2,3,1000}"},
        // Strictly left to right: (a | b) minus the ranges of c.
        {u"/a+/&|/b+/&!/ab/", u"aab bb", "{0,1,0}{1,4,-1}{4,6,1000}"},
        // A first part that matches nowhere still leaves its gap, so the union goes on.
        {u"/q/&|/b/", u"ab", "{0,1,-1}{1,2,1000}"},
        {u"/q/&&/b/", u"ab", ""},
    };
    CItemList parts;
    for (const auto& c : cases) {
        SplitCompoundPatternW(CMatchResultW(c.expression), parts);
        ASSERT_GT(parts.items.GetCount(), 1) << Narrow(CStrW(c.expression));
        CMatchResultW target(c.text);
        const CPtrArrayT<CIntArray> lists = GroupLists({{0}, {0}, {0}});
        // The returned count must equal the number of ranges left, and the target's text must be
        // unchanged.
        const int n = FindCompoundRanges(target, parts, lists);
        EXPECT_EQ(RangesOf(target), c.ranges) << Narrow(CStrW(c.expression));
        EXPECT_EQ(n, target.ranges.GetCount());
        EXPECT_EQ(Narrow(target.text), Narrow(CStrW(c.text)));
    }
    // The first part's group list decides the priority: its listed groups cut the second part's block.
    SplitCompoundPatternW(CMatchResultW(u"/(a)(b)/&|/(b)/"), parts);
    CMatchResultW target(u"ab");
    EXPECT_EQ(FindCompoundRanges(target, parts, GroupLists({{2, 1}, {1}})), 2);
    EXPECT_EQ(RangesOf(target), "{0,1,1}{1,2,2}");
    target = CMatchResultW(u"ab");
    // With only group 1 listed for the first part, [1,2) falls to the second part, whose group 1
    // shows as 1001.
    EXPECT_EQ(FindCompoundRanges(target, parts, GroupLists({{1}, {1}})), 2);
    EXPECT_EQ(RangesOf(target), "{0,1,1}{1,2,1001}");
    // A missing group list finds nothing for its part.
    SplitCompoundPatternW(CMatchResultW(u"/a/&|/b/"), parts);
    target = CMatchResultW(u"ab");
    // Only the first part has a list, so b's spot is left as a gap.
    EXPECT_EQ(FindCompoundRanges(target, parts, GroupLists({{0}})), 2);
    EXPECT_EQ(RangesOf(target), "{0,1,0}{1,2,-1}");
}

// Unions in a row are made at once; the ranges must be those of the parts combined one by one. Every block that
// the parts can reach is listed in part 0's groups, so that the group priority leaves nothing unlisted.
TEST(CompoundSearch, UnionsInARowAsOneByOne) {
    std::mt19937 rng(7);
    const char16_t* patterns[] = {u"/a/", u"/an/", u"/(a)(n)/", u"/n+/", u"/b|a/", u"/(na)+/", u"/q/", u"/\\w/"};
    // '|' fills three of the seven slots, so rows of unions come up often.
    const char16_t ops[] = {u'|', u'|', u'|', u'&', u'!', u'^', u'<'};
    for (int round = 0; round < 400; ++round) {
        // Between two and eight parts.
        const int parts = 2 + static_cast<int>(rng() % 7);
        std::u16string expression;
        for (int p = 0; p < parts; ++p) {
            if (p > 0)
                expression += std::u16string(u"&") + ops[rng() % 7];
            expression += patterns[rng() % 8];
        }
        CItemList split;
        ASSERT_EQ(SplitCompoundPatternW(CMatchResultW(expression.c_str()), split), parts);
        CIntArray listed;
        // Lists groups 0 to 2 of blocks 0 to 64 as block*1000+g, so 2001 is group 1 of block 2.
        for (int block = 0; block <= 64; ++block)
            for (int g = 0; g < 3; ++g) {
                const int id = block * 1000 + g;
                listed.Add(&id);
            }
        CIntArray rest;
        for (int g = 0; g < 3; ++g)
            rest.Add(&g);
        CPtrArrayT<CIntArray> lists;
        lists.Add(&listed);
        for (int p = 1; p < parts; ++p)
            lists.Add(&rest);

        const CMatchResultW text(u"banana bandana nab");
        CMatchResultW target(text), expected(text);
        FindCompoundRanges(target, split, lists);
        // The expected ranges come from the one-by-one path: part 0 with the full list, each later
        // part with groups 0 to 2, combined in order by its tag.
        FindAllGroups(expected, split.items.ElementAt(0)->text.GetBuffer(), listed);
        if (expected.ranges.GetCount() > 0) {
            for (int p = 1; p < parts; ++p) {
                CMatchResultW item(text);
                FindAllGroups(item, split.items.ElementAt(p)->text.GetBuffer(), rest);
                ApplyCompoundOperator(expected, item, static_cast<uint32_t>(split.items.ElementAt(p)->Tag()));
            }
            if (expected.ranges.GetCount() > 0)
                ResolveGroupOverlaps(expected, listed);
        }
        EXPECT_EQ(RangesOf(target), RangesOf(expected)) << Narrow(CStrW(expression.c_str()));
    }
}
