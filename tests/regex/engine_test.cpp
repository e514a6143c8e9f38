/*
 * Tests CRegEngineT, the regex engine for byte, 16-bit and 32-bit units, on patterns written as
 * "/body/options". Compile tests check status codes, size and nesting limits, option flags, the
 * parse tree's first node and the first-token hint. Search tests check match spans, group spans
 * after backtracking, start offsets that still see earlier text, the step budget that stops
 * runaway searches, answers on texts up to a million units, literal scans against
 * std::u16string::find, and the hex and word-unit helpers. RunPattern is the shared path: compile,
 * search from an offset, and read every group; Match narrows this to group 0 or kNone.
 */
#include "regex/regengine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// A half-open span of units.
struct Span {
    int start, end;
    bool operator==(const Span&) const = default;
};
// Marks no match, or a group that took no part in the match.
constexpr Span kNone{-1, -1};

// Compiles pattern, searches text from start; returns the search result and every group's span.
template <typename Unit>
int RunPattern(const std::basic_string<Unit>& pattern, const std::basic_string<Unit>& text, std::vector<Span>* groups = nullptr,
        int start = 0) {
    // A failed compile is reported but the search still runs, so one bad pattern does not stop the
    // test.
    CRegEngineT<Unit> e;
    EXPECT_EQ(e.Compile(pattern.c_str()), kCompileOk) << "pattern does not compile";
    int r = e.Search(text.data(), static_cast<int>(text.size()), start);
    if (groups) {
        groups->clear();
        // Groups are filled only on a match, so an empty vector stands for no match in the tables
        // below.
        if (r == kRegexMatch)
            for (int k = 0; k < e.groupCount; ++k)
                groups->push_back({e.GroupStart(k), e.GroupEnd(k)});
    }
    return r;
}

// Keeps only the low 8 bits of each unit, so it is exact only for ASCII; it serves failure
// messages.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

std::u16string Repeat(const char16_t* piece, int times) {
    std::u16string s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

// Group 0 is the whole match.
Span Match(const std::u16string& pattern, const std::u16string& text, int start = 0) {
    std::vector<Span> g;
    return RunPattern(pattern, text, &g, start) == kRegexMatch ? g[0] : kNone;
}

// Returns the compile status without searching.
int Status(const std::u16string& pattern) {
    CRegEngineW e;
    return e.Compile(pattern.c_str());
}

TEST(RegexCompile, Statuses) {
    // Notable expectations: the 16-bit engine needs exactly four hex digits after \x; an assertion
    // such as "?=" needs a group before it; counts above 2147483647 are refused, while "{}" and
    // "{,3}" compile; and "/a/b/i" compiles because only the last slash ends the body.
    const struct {
        std::u16string pattern;
        int status;
    } cases[] = {
        {u"", kCompileEmpty},         {u"/a", kCompileSyntax},        {u"/", kCompileSyntax},
        {u"a/", kCompileSyntax},      {u"//", kCompileOk},            {u"/a/b/i", kCompileOk},
        {u"/\\x41/", kCompileSyntax}, {u"/\\x004g/", kCompileSyntax}, {u"/\\x0041/", kCompileOk},
        {u"/a\\/", kCompileSyntax},   {u"/(?=a)/", kCompileNoOperand}, {u"/(a)?=b/", kCompileOk},
        {u"/*a/", kCompileNoOperand}, {u"/(*a)/", kCompileNoOperand}, {u"/{2}/", kCompileNoOperand},
        {u"/a|*/", kCompileOk},       {u"/a(/", kCompileUnbalanced},  {u"/a)/", kCompileUnbalanced},
        {u"/[a/", kCompileUnbalanced}, {u"/a]/", kCompileUnbalanced}, {u"/a{2/", kCompileUnbalanced},
        {u"/a}/", kCompileUnbalanced}, {u"/a{(}/", kCompileUnbalanced}, {u"/a{[}/", kCompileUnbalanced},
        // malformed counts are refused
        {u"/a{x}/", kCompileUnbalanced}, {u"/a{5,2}/", kCompileUnbalanced}, {u"/a{1,2,3}/", kCompileUnbalanced},
        {u"/a{4294967297}/", kCompileUnbalanced}, {u"/a{2147483648}/", kCompileUnbalanced},
        {u"/a{1,99999999999}/", kCompileUnbalanced}, {u"/a{2147483647}/", kCompileOk},
        {u"/a{}/", kCompileOk}, {u"/a{,3}/", kCompileOk}, {u"/a{2,}?/", kCompileOk},
        {u"/[(]/", kCompileOk}, {u"/a b/x", kCompileOk},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Status(c.pattern), c.status) << std::string(c.pattern.begin(), c.pattern.end());
}

TEST(RegexCompile, LimitsGiveTooComplex) {
    // One level deeper than kRegexMaxNesting is refused; 100 levels compile and still find "a" at
    // [1,2) in "xa".
    std::u16string deep = u"/" + std::u16string(kRegexMaxNesting + 1, u'(') + u"a" +
                          std::u16string(kRegexMaxNesting + 1, u')') + u"/";
    EXPECT_EQ(Status(deep), kCompileTooComplex);
    std::u16string ok = u"/" + std::u16string(100, u'(') + u"a" + std::u16string(100, u')') + u"/";
    EXPECT_EQ(Status(ok), kCompileOk);
    EXPECT_EQ(Match(ok, u"xa"), (Span{1, 2}));
    // 5000 stacked repetitions and a body of kRegexMaxPatternLength units are both refused as too
    // complex.
    EXPECT_EQ(Status(u"/a" + std::u16string(5000, u'*') + u"/"), kCompileTooComplex);
    EXPECT_EQ(Status(u"/" + std::u16string(kRegexMaxPatternLength, u'a') + u"/"), kCompileTooComplex);
    // class escapes repeated many times compile quickly
    using Clock = std::chrono::steady_clock;
    auto t0 = Clock::now();
    std::u16string many = u"/[";
    for (int i = 0; i < 10000; ++i)
        many += u"\\w\\S";
    EXPECT_EQ(Status(many + u"]/"), kCompileOk);
    many = u"/\\w";
    for (int i = 0; i < 10000; ++i)
        many += u"|\\w";
    EXPECT_EQ(Status(many + u"/"), kCompileOk);
    // The bound only catches a compile time that grows without limit on 20000 class escapes or
    // 10001 alternatives.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 30.0); // only a runaway takes that long

    // kRegexMaxClasses + 1 classes are one more than allowed.
    std::u16string classes = u"/";
    for (int i = 0; i <= kRegexMaxClasses; ++i)
        classes += u"[a]";
    EXPECT_EQ(Status(classes + u"/"), kCompileTooComplex);
}

TEST(RegexCompile, OptionsTreeAndHint) {
    CRegEngineW e;
    // In "/a/b/i" the body is "a/b", so it matches "A/B" at [1,4) in "xA/B" with case ignored.
    ASSERT_EQ(e.Compile(u"/a/b/i"), kCompileOk);
    EXPECT_TRUE(e.ignoreCase);
    EXPECT_EQ(Match(u"/a/b/i", u"xA/B"), (Span{1, 4}));
    // 'q' is accepted as an option but sets none of the three flags checked here, and "/a/q" does
    // not match "A".
    ASSERT_EQ(e.Compile(u"/a/q"), kCompileOk);
    EXPECT_FALSE(e.ignoreCase || e.ignoreBlanks || e.dotAll);

    // Tree()[0].operand is the index of the first real node of the compiled pattern.
    auto firstNode = [&](const char16_t* p) {
        EXPECT_EQ(e.Compile(p), kCompileOk);
        return e.Tree()[static_cast<size_t>(e.Tree()[0].operand)];
    };
    RegexNode n = firstNode(u"/a{2,}/");
    EXPECT_EQ(n.kind, RegexNodeKind::GreedyUnbounded);
    EXPECT_EQ(n.number, 2);
    n = firstNode(u"/a{,3}/");
    EXPECT_EQ(n.kind, RegexNodeKind::GreedyBounded);
    EXPECT_EQ(n.number, 0);
    EXPECT_EQ(n.maximum, 3);
    n = firstNode(u"/a{}/");
    EXPECT_EQ(n.kind, RegexNodeKind::GreedyBounded);
    EXPECT_EQ(n.maximum, 0);
    n = firstNode(u"/\\e/");
    EXPECT_EQ(n.kind, RegexNodeKind::GroupRef);
    EXPECT_EQ(n.number, 14);

    // The hint is the first token of every match: a literal even inside nested groups, '^', or a
    // word start; patterns that can begin in more than one way, with a class, or with an empty
    // match give the default token.
    const struct {
        const char16_t* pattern;
        RegexToken hint;
    } hints[] = {
        {u"/abc/", {RegexTokenKind::Literal, 'a'}}, {u"/((b)c)/", {RegexTokenKind::Literal, 'b'}},
        {u"/^a/", {RegexTokenKind::Begin, 0}},      {u"/\\bx/", {RegexTokenKind::WordStart, 0}},
        {u"/a*/", {}}, {u"/(a)|b/", {}}, {u"/[a]/", {}}, {u"/$/", {}},
    };
    for (const auto& h : hints) {
        ASSERT_EQ(e.Compile(h.pattern), kCompileOk);
        EXPECT_EQ(e.hint, h.hint) << std::string(h.pattern, h.pattern + std::char_traits<char16_t>::length(h.pattern));
    }
}

TEST(RegexMatch, LanguageCases) {
    // "/ab|cd/" alternates only 'b' and 'c', so it matches "abd" and "acd" but not "ab"; a leading
    // '-' in a class is not a member unless escaped; a reversed range such as "c-a" does not match
    // 'b' but does match 'a'; and /i does not fold class members, so "[a]" misses "A".
    const struct {
        std::u16string pattern, text;
        Span match;
    } cases[] = {
        // alternation joins single items
        {u"/ab|cd/", u"abd", {0, 3}}, {u"/ab|cd/", u"acd", {0, 3}}, {u"/ab|cd/", u"ab", kNone},
        {u"/(ab)|(cd)/", u"ab", {0, 2}}, {u"/(ab)|(cd)/", u"xcd", {1, 3}}, {u"/a|b|c/", u"c", {0, 1}},
        {u"/|b/", u"b", {0, 0}},
        // classes
        {u"/[-a]/", u"-", kNone}, {u"/[-a]/", u"a", {0, 1}}, {u"/[\\-a]/", u"-", {0, 1}},
        {u"/[a-c]/", u"b", {0, 1}}, {u"/[c-a]/", u"b", kNone}, {u"/[c-a]/", u"a", {0, 1}},
        {u"/[a-]/", u"-", {0, 1}}, {u"/[a-]/", u"a", {0, 1}}, {u"/[a-\\d]/", u"x-", {1, 2}},
        {u"/[a-\\d]/", u"x5", {1, 2}}, {u"/[^a-c]/", u"abcd", {3, 4}}, {u"/[(.]/", u"a.", {1, 2}},
        {u"/[\\w]+/", u"-ab_9-", {1, 5}}, {u"/[\\S]/", u" x", {1, 2}}, {u"/[\\D]/", u"1x", {1, 2}},
        // escapes, options
        {u"/\\x0041/", u"A", {0, 1}}, {u"/a/q", u"A", kNone}, {u"/a b/x", u"ab", {0, 2}},
        {u"/a\\ b/x", u"a b", {0, 3}}, {u"/a\\ b/x", u"ab", kNone}, {u"//", u"x", {0, 0}},
        {u"/\\t\\n/", u"a\t\n", {1, 3}}, {u"/a.c/i", u"xABC", {1, 4}}, {u"/[a]/i", u"A", kNone},
        // anchors and assertions
        {u"/x^/", u"x^", kNone}, {u"/^b/", u"ab", kNone}, {u"/a$/", u"a\nb", kNone}, {u"/a$/", u"ba", {1, 2}},
        {u"/a.b/", u"a\nb", kNone}, {u"/a.b/s", u"a\nb", {0, 3}}, {u"/\\bfoo/", u"foo bar", {0, 3}},
        {u"/\\bfoo/", u" foo", {1, 4}}, {u"/\\bfoo/", u"xfoo", kNone}, {u"/foo\\B/", u"foo bar", {0, 3}},
        {u"/foo\\B/", u"foo", {0, 3}}, {u"/foo\\B/", u"food", kNone}, {u"/\\cb/", u"ab b", {3, 4}},
        {u"/\\u\\l/", u"aBc", {1, 3}},
        // references compare exactly
        {u"/(a)\\1/", u"aa", {0, 2}}, {u"/(A)\\1/i", u"AA", {0, 2}}, {u"/(A)\\1/i", u"Aa", kNone},
        {u"/a\\5/", u"a", {0, 1}},
        // look-around
        {u"/(b)?#1c/", u"bc", {1, 2}}, {u"/(b)?#1c/", u"ac", kNone}, {u"/(b)?~1c/", u"ac", {1, 2}},
        {u"/(b)?~1c/", u"bc", kNone}, {u"/(x)?=x/", u"x", {0, 1}}, {u"/(y)?!x/", u"x", {0, 1}},
        {u"/(y)?!x/", u"y", kNone}, {u"/a(bc)?=/", u"abd abc", {4, 5}}, {u"/a(b)?!/", u"ab ac", {3, 4}},
        // repetitions
        {u"/a*?b/", u"aaab", {0, 4}}, {u"/a{2}/", u"aaa", {0, 2}}, {u"/a{2,3}?/", u"aaa", {0, 2}},
        {u"/a{2,3}/", u"aaaa", {0, 3}}, {u"/a**b/", u"aab", {0, 3}}, {u"/<.*?>/", u"<a><b>", {0, 3}},
        {u"/<.*>/", u"<a><b>", {0, 6}}, {u"/(ab)+?c/", u"ababc", {0, 5}}, {u"/(ab){2}/", u"abab", {0, 4}},
        {u"/.*x/", u"ab\nx", kNone}, {u"/(.*x)/", u"ab\nx", kNone}, {u"/.*x/", u"abx", {0, 3}},
        {u"/(a*)*b/", u"b", {0, 1}}, {u"/(a|b)*c/", u"abac", {0, 4}},
    };
    // Each case checks only the span of group 0.
    for (const auto& c : cases)
        EXPECT_EQ(Match(c.pattern, c.text), c.match)
            << std::string(c.pattern.begin(), c.pattern.end()) << " on " << std::string(c.text.begin(), c.text.end());
}

TEST(RegexMatch, GroupsAreRestoredOnBacktracking) {
    const struct {
        std::u16string pattern, text;
        std::vector<Span> groups; // empty: no match
    } cases[] = {
        {u"/((ab)|(cd))e/", u"cde", {{0, 3}, {0, 2}, kNone, {0, 2}}},
        // the failed try at 0 leaves no trace in group 2
        {u"/((a)|b)c/", u"abc", {{1, 3}, {1, 2}, kNone}},
        {u"/(a*)*b/", u"a", {}},
        {u"/(ab?){2}/", u"ab", {}},
        {u"/(ab?){2}/", u"aba", {{0, 3}, {2, 3}}},
        {u"/(ab?)*bc/", u"abc", {{0, 3}, {0, 1}}},
        {u"/(a)|b/", u"b", {{0, 1}, kNone}},
        {u"/(a)*/", u"", {{0, 0}, kNone}},
        {u"/((x)?!)z/", u"z", {{0, 1}, {0, 0}, kNone}},
        {u"/(a(b)?)+/", u"aba", {{0, 3}, {2, 3}, {1, 2}}},
        // a bounded repetition may follow an empty repetition with one that consumes
        {u"/(.?\?){1,2}a/", u"ba", {{0, 2}, {0, 1}}},
        // a repeated group of one unit holds the last unit taken, also after giving units back
        {u"/(a|b)*b/", u"abab", {{0, 4}, {2, 3}}},
        {u"/(a|b)+?b/", u"aab", {{0, 3}, {1, 2}}},
        {u"/x(a|b)?y/", u"xy", {{0, 2}, kNone}},
        {u"/(a|b){2,3}a/", u"babab", {{0, 4}, {2, 3}}},
        {u"/(a|\\d)*\\1/", u"a1a11", {{0, 5}, {3, 4}}},
        {u"/(ab)*(a)c/", u"ababac", {{0, 6}, {2, 4}, {4, 5}}},
        {u"/((a)|b)*c/", u"abc", {{0, 3}, {1, 2}, {0, 1}}},
    };
    // An empty expected list means the search must report no match.
    for (const auto& c : cases) {
        std::vector<Span> g;
        int r = RunPattern(c.pattern, c.text, &g);
        EXPECT_EQ(r, c.groups.empty() ? kRegexNoMatch : kRegexMatch) << std::string(c.pattern.begin(), c.pattern.end());
        EXPECT_EQ(g, c.groups) << std::string(c.pattern.begin(), c.pattern.end());
    }
}

TEST(RegexMatch, StartOffsetSeesEarlierText) {
    // '^', \b and look-behind still see the units before the start, so "/\bfoo/" from offset 1 in
    // "xfoo" finds nothing.
    const struct {
        std::u16string pattern, text;
        int start;
        Span match;
    } cases[] = {
        {u"/^b/", u"ab", 1, kNone},        {u"/\\bfoo/", u"xfoo", 1, kNone}, {u"/\\bcat/", u"catcat", 1, kNone},
        {u"/\\bcat/", u"cat cat", 1, {4, 7}}, {u"/(b)?#1c/", u"bc", 1, {1, 2}}, {u"/\\cb/", u"ab", 1, kNone},
        {u"/foo\\B/", u"foo", 3, kNone},   {u"/c/", u"abc", 2, {2, 3}},       {u"/a/", u"a", 1, kNone},
        {u"/$/", u"ab", 2, {2, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Match(c.pattern, c.text, c.start), c.match) << std::string(c.pattern.begin(), c.pattern.end());
}

TEST(RegexMatch, HostileInputsEndWithinBudget) {
    using Clock = std::chrono::steady_clock;
    // The same engine is recompiled for each pattern below.
    CRegEngineW e;
    std::u16string as(100000, u'a');
    ASSERT_EQ(e.Compile(u"/(a*)*b/"), kCompileOk);
    EXPECT_EQ(e.Search(as.data(), static_cast<int>(as.size())), kRegexNoMatch); // no "b" anywhere
    std::u16string asc = as + u"c" + u"b";
    // Once the text holds "c" then "b", the nested repetition runs out of budget instead of
    // failing.
    EXPECT_EQ(e.Search(asc.data(), static_cast<int>(asc.size())), kRegexTooComplex);
    ASSERT_EQ(e.Compile(u"/(a|aa)*c/"), kCompileOk);
    std::u16string as40 = std::u16string(40, u'a') + u"bc";
    EXPECT_EQ(e.Search(as40.data(), 42), kRegexTooComplex);
    // a bounded repetition of something empty, repeated a huge number of times
    ASSERT_EQ(e.Compile(u"/(){2000000000}/"), kCompileOk);
    // A count of 2000000000 over an empty group exhausts the budget even on one unit.
    EXPECT_EQ(e.Search(u"x", 1), kRegexTooComplex);
    // The largest accepted count simply fails on a short text rather than running out of budget.
    ASSERT_EQ(e.Compile(u"/a{2147483647}/"), kCompileOk);
    EXPECT_EQ(e.Search(u"aaa", 3), kRegexNoMatch);

    // 1 MB of "a" against /a*b/ and friends: a clean answer, quickly, with a small call stack.
    std::u16string mb(1 << 20, u'a');
    // One timer covers all three searches over the 1 MB and 100000-unit texts.
    auto t0 = Clock::now();
    ASSERT_EQ(e.Compile(u"/a*b/"), kCompileOk);
    EXPECT_EQ(e.Search(mb.data(), static_cast<int>(mb.size())), kRegexNoMatch);
    ASSERT_EQ(e.Compile(u"/a*$/"), kCompileOk);
    EXPECT_EQ(e.Search(mb.data(), static_cast<int>(mb.size())), kRegexMatch);
    EXPECT_EQ(e.GroupEnd(0), 1 << 20);
    ASSERT_EQ(e.Compile(u"/(a)*$/"), kCompileOk);
    EXPECT_EQ(e.Search(as.data(), static_cast<int>(as.size())), kRegexMatch);
    // The group holds the last unit taken, at size - 1.
    EXPECT_EQ(e.GroupStart(1), static_cast<int>(as.size()) - 1);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 30.0);

    // Patterns that really explode still stop, quickly.
    const struct {
        std::u16string pattern, text;
    } exploding[] = {
        {u"/(a*)*b/", as + u"cb"},
        {u"/(\\w+\\s?)*$/", std::u16string(40, u'a') + u"!"},
        {u"/(\\w+\\s?)*$/", Repeat(u"word ", 2000) + u"!"},
        {u"/(a|aa)*c/", std::u16string(60, u'a') + u"bc"},
        {u"/((ab)*)*x/", Repeat(u"ab", 5000) + u"yx"},
    };
    // Each of these must end with kRegexTooComplex within the time bound.
    for (const auto& c : exploding) {
        ASSERT_EQ(e.Compile(c.pattern.c_str()), kCompileOk);
        t0 = Clock::now();
        EXPECT_EQ(e.Search(c.text.data(), static_cast<int>(c.text.size())), kRegexTooComplex) << Narrow(c.pattern);
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 30.0) << Narrow(c.pattern);
    }
}

// The budget's fixed part can be lowered for the whole process (the fuzz targets do): a search stops after that
// many steps plus its share per unit, a search given a budget of its own keeps the smaller one, and a pattern that
// needs fewer steps still finds its match; set back, the full budget holds again.
TEST(RegexMatch, LoweredStepBudgetStopsSearchesEarlier) {
    // The process-wide budget must start at its default, since the test restores it at the end.
    ASSERT_EQ(RegexStepBudget(), kRegexStepBudget);
    const std::u16string text = std::u16string(40, u'a') + u"cb";
    const int n = static_cast<int>(text.size());
    CRegEngineW e;
    ASSERT_EQ(e.Compile(u"/(a*)*b/"), kCompileOk);
    SetRegexStepBudget(1000);
    EXPECT_EQ(e.Search(text.data(), n), kRegexTooComplex);
    // The stop comes within the lowered fixed part plus kRegexStepsPerUnit per unit, plus one
    // step.
    EXPECT_LE(e.StepsTaken(), 1000 + kRegexStepsPerUnit * n + 1);
    EXPECT_EQ(e.Search(text.data(), n, 0, 100), kRegexTooComplex);
    // A per-search budget of 100 is below the process budget, so it is the one that holds.
    EXPECT_LE(e.StepsTaken(), 101);
    ASSERT_EQ(e.Compile(u"/a+c/"), kCompileOk);
    EXPECT_EQ(e.Search(text.data(), n), kRegexMatch);
    SetRegexStepBudget(kRegexStepBudget);
    ASSERT_EQ(e.Compile(u"/(a*)*b/"), kCompileOk);
    EXPECT_EQ(e.Search(text.data(), n), kRegexTooComplex);
    // With the full budget back, the same search takes more steps than the fixed part before it
    // stops.
    EXPECT_GT(e.StepsTaken(), kRegexStepBudget);
}

// Long texts where every start position, or every repetition of a group, used to cost the search its budget or
// its stack: each gets its answer. The texts are built here, up to 1,000,000 units.
TEST(RegexMatch, LongTextsGetTheirAnswer) {
    // For "/a*b/" on 5000 'a' then "cb", the only 'b' sits at [5001,5002); for "/(a|b)*c/" on a
    // million 'a' then "c", group 1 holds the last 'a' at [999999,1000000).
    const std::u16string million(1000000, u'a');
    const struct {
        std::u16string pattern, text;
        std::vector<Span> groups; // empty: no match
    } cases[] = {
        {u"/a*b/", std::u16string(5000, u'a') + u"cb", {{5001, 5002}}},
        {u"/a*b/", million + u"cb", {{1000001, 1000002}}},
        {u"/[^<]*>/", std::u16string(10000, u'a') + u"<>", {{10001, 10002}}},
        {u"/\\s+$/", std::u16string(10000, u' ') + u"x", {}},
        {u"/\\s+$/", u"x" + std::u16string(10000, u' '), {{1, 10001}}},
        {u"/\\d+%/", std::u16string(10000, u'7') + u" %", {}},
        {u"/(a|b)*c/", million + u"c", {{0, 1000001}, {999999, 1000000}}},
        {u"/(a|b)*?c/", Repeat(u"ab", 100000) + u"c", {{0, 200001}, {199999, 200000}}},
        {u"/(a|b)*c/", million, {}},
        {u"/(a|a)*b/", std::u16string(60, u'a') + u"cb", {{61, 62}, kNone}}, // one way to take each unit
        {u"/(x|a)+$/", million, {{0, 1000000}, {999999, 1000000}}},
        {u"/(\\w)*;/", Repeat(u"ab", 100000) + u";", {{0, 200001}, {199999, 200000}}},
        {u"/(a|[^x])*$/", million, {{0, 1000000}, {999999, 1000000}}},
        {u"/(A|b){2,}c/i", million + u"c", {{0, 1000001}, {999999, 1000000}}},
        {u"/(ab)*c/", Repeat(u"ab", 100000) + u"c", {{0, 200001}, {199998, 200000}}},
        {u"/\\w+:/", std::u16string(100000, u'w') + u" :", {}},
        {u"/(\\w+)\\s*=/", std::u16string(100000, u'w') + u" ==", {{0, 100002}, {0, 100000}}},
        {u"/\\s*,\\s*$/", std::u16string(100000, u' ') + u",x", {}},
        {u"/[a-z]+ing;/", Repeat((std::u16string(20000, u'x') + u"ing.").c_str(), 5) + u"going;", {{100020, 100026}}},
        {u"/[^\"]*\"$/", std::u16string(100000, u'q') + u"\"q", {}},
    };
    // Expected group lists hold every group, group 0 first.
    for (const auto& c : cases) {
        std::vector<Span> g;
        int r = RunPattern(c.pattern, c.text, &g);
        EXPECT_EQ(r, c.groups.empty() ? kRegexNoMatch : kRegexMatch) << Narrow(c.pattern);
        EXPECT_EQ(g, c.groups) << Narrow(c.pattern);
    }
}

TEST(RegexMatch, ByteAndCodePointEngines) {
    using S8 = std::string;
    using S32 = std::u32string;
    // The byte engine takes two hex digits after \x, where the 16-bit engine refuses them.
    EXPECT_EQ(RunPattern<char>(S8("/\\x41/"), S8("xA")), kRegexMatch);
    EXPECT_EQ(Status(u"/\\x41/"), kCompileSyntax);
    CRegEngineA a;
    EXPECT_EQ(a.Compile("/\\x4/"), kCompileSyntax);
    EXPECT_EQ(RunPattern<char>(S8("/\xe9t\xe9/i"), S8("\xc9T\xc9")), kRegexMatch); // code page 1252 case
    EXPECT_EQ(RunPattern<char>(S8("/\\w+/"), S8("\xe9")), kRegexMatch);
    EXPECT_EQ(RunPattern<char>(S8("/[\xff]/"), S8("\xff")), kRegexMatch);
    EXPECT_EQ(RunPattern<char>(S8("/\\xff/"), S8("\xff")), kRegexMatch);

    // The 32-bit engine takes eight hex digits and refuses four.
    EXPECT_EQ(RunPattern<char32_t>(S32(U"/\\x00000041/"), S32(U"A")), kRegexMatch);
    CRegEngine32 c;
    EXPECT_EQ(c.Compile(U"/\\x0041/"), kCompileSyntax);
    // code points above the UTF-16 range are literals and class members of their own
    EXPECT_EQ(RunPattern<char32_t>(S32(U"/[\U0001F600]/"), S32(U"\uF600")), kRegexNoMatch);
    EXPECT_EQ(RunPattern<char32_t>(S32(U"/[\U0001F600]/"), S32(U"\U0001F600")), kRegexMatch);
    EXPECT_EQ(RunPattern<char32_t>(S32(U"/\U0001F600+/"), S32(U"x\U0001F600\U0001F600")), kRegexMatch);
    EXPECT_EQ(RunPattern<char32_t>(S32(U"/[^a]/"), S32(U"\U0001F600")), kRegexMatch);
    EXPECT_EQ(RunPattern<char32_t>(S32(U"/\\W/"), S32(U"\U0001F600")), kRegexMatch);
    EXPECT_EQ(RunPattern<char32_t>(S32(U"/[\\W]/"), S32(U"\U0001F600")), kRegexMatch);
    EXPECT_EQ(RunPattern<char32_t>(S32(U"/\\w/"), S32(U"\U0001F600")), kRegexNoMatch);
    EXPECT_EQ(RunPattern<char32_t>(S32(U"/(\U0001F600)?#1b/"), S32(U"\U0001F600b")), kRegexMatch);
}

TEST(RegexMatch, LiteralScansAgreeWithPlainFind) {
    // Texts over a two-letter alphabet put partial matches at every offset of the vectorised scans.
    uint32_t seed = 12345;
    // A fixed linear congruential step, so every run tests the same texts.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    const std::u16string needles[] = {u"ab", u"abba", u"aab", u"babbbaab", u"a", u"bbbbbbbbba"};
    for (int round = 0; round < 400; ++round) {
        std::u16string text;
        for (int n = static_cast<int>(next() >> 16) % 48; n > 0; --n)
            text += (next() >> 16) & 1 ? u'a' : u'b';
        for (const std::u16string& needle : needles) {
            for (bool folded : {false, true}) {
                // Searching starts at offset 3, so the expected span comes from find() from 3 too.
                size_t at = text.find(needle, 3);
                Span expect = at == std::u16string::npos ? kNone : Span{int(at), int(at + needle.size())};
                // Texts and needles are lower case only, so the /i runs must give the same spans
                // as the plain ones.
                EXPECT_EQ(Match(u"/" + needle + (folded ? u"/i" : u"/"), text, 3), expect);
            }
        }
    }
}

TEST(RegexMatch, HexDigitValue) {
    // Hex digits are accepted in either case; any other unit gives -1.
    EXPECT_EQ(CRegEngineW::HexDigitValue(u'7'), 7);
    EXPECT_EQ(CRegEngineW::HexDigitValue(u'e'), 14);
    EXPECT_EQ(CRegEngineW::HexDigitValue(u'F'), 15);
    EXPECT_EQ(CRegEngineW::HexDigitValue(u'g'), -1);
    // Underscore and 'é' count as word units; '&' does not.
    EXPECT_TRUE(IsWordCharW(u'_'));
    EXPECT_TRUE(IsWordCharW(u'\u00e9'));
    EXPECT_FALSE(IsWordCharW(u'&'));
}

} // namespace
