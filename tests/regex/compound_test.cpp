#include "regex/compound.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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
        if (i)
            out += ' ';
        for (int k = 0; k < t.GetLength(); ++k)
            out += static_cast<char>(t.GetBuffer()[k]);
        out += ':' + std::to_string(list.items.GetTagAt(i));
    }
    return out;
}

struct SplitCase {
    const char16_t* text;
    const char* items;
};

TEST(CompoundSplit, SearchExpressions) {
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
    CItemList out;
    for (const SplitCase& c : cases) {
        const int n = SplitCompoundPatternW(CMatchResultW(c.text), out);
        EXPECT_EQ(Items(out), c.items) << Narrow(CStrW(c.text));
        EXPECT_EQ(n, out.items.GetCount());
    }
    CMatchResultW released(u"/a/&&/b/");
    released.Release();
    out.items.Add(CStrW(u"stale"));
    EXPECT_EQ(SplitCompoundPatternW(released, out), 0);
    EXPECT_EQ(out.items.GetCount(), 0);
}

TEST(CompoundSplit, Replacements) {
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
    EXPECT_EQ(SplitCompoundPatternA(CMatchResultA("/a/i&!/b/s"), a), 2);
    EXPECT_EQ(Items(a), "/a/i:0 /b/s:3");
    EXPECT_EQ(SplitCompoundReplacementA(CMatchResultA("(x)&&(y)"), a), 2);
    EXPECT_EQ(Items(a), "(x):0 (y):0");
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
    for (const auto& c : cases) {
        CStrW s(c.in);
        EXPECT_EQ(Narrow(AddIgnoreCaseFlagW(s)), Narrow(CStrW(c.out))) << Narrow(CStrW(c.in));
    }
}

TEST(CompoundSplit, OperatorsApplyRangeOperations) {
    auto make = [](std::vector<MatchRange> v) {
        CMatchResultW m(CStrW(u'x', 10));
        for (const MatchRange& r : v)
            m.AddRange(r.start, r.end, r.group);
        return m;
    };
    const CMatchResultW b = make({{2, 4, 0}});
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
    ApplyCompoundOperator(a, b, kCompoundUnite);
    EXPECT_EQ(a.GetRangeGroup(1), 1000);
}

} // namespace
