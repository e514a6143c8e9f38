// The filter language: the tag table, line normalisation, groups, comments and argument kinds.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "filter_test_util.h"
#include "filters/tags.h"
#include "text/charclass.h"

using filter_test::Lines;
using filter_test::Passed;

namespace {

// Tests the filter language at three levels: tag lookup in the table at a line start,
// NormalizeFilterLines with its map back to input positions, and whole filters run through Passed,
// which returns how many groups a row satisfies. Lower folds each UTF-16 unit with ToLowerUnit so
// that table names can be compared without regard to case. The last test's rows also fix how each
// argument kind is read, including the readings that make a line be ignored.
std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        c = ToLowerUnit(c);
    return s;
}

TEST(TagTable, HasEveryNameOnceWithItsOnlyClosingBracketAtTheEnd) {
    // The returned list is discarded; only the effect of building it matters before TagTable() is
    // read.
    filter_test::Lines({});
    std::set<std::u16string> names;
    // One counter per kind, indexed by each entry's kind value.
    int perKind[6] = {};
    for (int i = 0; i < kTagCount; ++i) {
        const std::u16string name = TagTable()[i].name;
        // Room for at least '<', one letter and '>'.
        ASSERT_GE(name.size(), 3u);
        EXPECT_EQ(name.front(), u'<');
        // find returns the first '>', so matching the last index proves the name holds exactly one
        // '>' and ends with it.
        EXPECT_EQ(name.find(u'>'), name.size() - 1) << i;
        // set::insert reports false on a repeat, so names must stay distinct even after folding
        // case.
        EXPECT_TRUE(names.insert(Lower(name)).second) << i;
        // Each name looked up alone finds its own index, not another entry that shares its
        // beginning.
        EXPECT_EQ(FindTagAtLineStart(name.data(), int(name.size())), i);
        ++perKind[TagTable()[i].kind];
    }
    // 10 no-argument tags, 40 + 48 + 4 text lists, 24 pairs, 6 pattern groups, 16 numbered texts, 20 numbers.
    EXPECT_EQ(perKind[TagNoArgument], 10);
    EXPECT_EQ(perKind[TagTextList], 92);
    EXPECT_EQ(perKind[TagTextPairs], 24);
    EXPECT_EQ(perKind[TagPatternGroups], 6);
    EXPECT_EQ(perKind[TagTextNumbers], 16);
    EXPECT_EQ(perKind[TagNumber], 20);
}

// Only a complete name, '>' included, starting at the very first unit matches: a missing '>', a
// shorter or longer name, a leading blank and the bare "<>" all give -1.
TEST(TagTable, FindsTheNameAtALineStartIgnoringCase) {
    filter_test::Lines({});
    struct Case {
        std::u16string line;
        std::u16string tag; // empty: no tag
    } cases[] = {
        {u"<srccontains>abc", u"<SrcContains>"},
        {u"<SRCWORDCOUNTGREATERTHAN>5", u"<SrcWordcountGreaterThan>"},
        {u"<SrcContains", u""},
        {u"<SrcContain>x", u""},
        {u" <SrcContains>abc", u""},
        {u"<>", u""},
        {u"<SrcContainsX>", u""},
    };
    for (const Case& c : cases) {
        const int tag = FindTagAtLineStart(c.line.data(), int(c.line.size()));
        if (c.tag.empty())
            EXPECT_EQ(tag, -1) << std::string(c.line.begin(), c.line.end());
        else
            EXPECT_EQ(tag >= 0 ? std::u16string(TagTable()[tag].name) : u"", c.tag);
    }
}

// The expected output shows the rules: empty lines, lines with a leading blank and plain text are
// dropped; in kept lines star runs shrink, so "a***b" becomes "a**b", "y****z" becomes "y**z",
// "*****" becomes "**" and "******" becomes "***".
TEST(FilterLines, NormalisationRewritesStarsAndDropsOtherLines) {
    CItemList lines = Lines({u"<SrcContains>a***b", u"", u" <SrcContains>x", u"*****", u"******", u"** next",
                             u"plain", u"<TgtContains>y****z"});
    std::vector<int> origins;
    // origins receives, for each kept line in order, its index in the input list.
    NormalizeFilterLines(lines, &origins);
    std::vector<std::u16string> kept;
    for (int i = 0; i < lines.items.GetCount(); ++i)
        kept.emplace_back(lines.items.ElementAt(i)->text.GetBuffer());
    EXPECT_EQ(kept, (std::vector<std::u16string>{u"<SrcContains>a**b", u"**", u"***", u"** next", u"<TgtContains>y**z"}));
    EXPECT_EQ(origins, (std::vector<int>{0, 3, 4, 5, 7}));
}

// Separator lines split groups and every condition in a group must hold; six stars, "** next" and
// "* ..." lines are comments, so the lines around them stay one group. Unknown tags are skipped,
// and a group without a known tag passes nothing.
TEST(FilterLanguage, GroupsSeparatorsAndComments) {
    struct Case {
        const char* what;
        std::initializer_list<std::u16string> lines;
        std::u16string source, target;
        // The number of groups the row satisfies; the first row scores 2 because each passing
        // group counts once.
        int passed;
    } cases[] = {
        {"two groups both passing count twice", {u"<SrcContains>a", u"**", u"<TgtContains>b"}, u"a", u"b", 2},
        {"every condition of a group must hold", {u"<SrcContains>a", u"<TgtContains>b"}, u"a", u"c", 0},
        {"a row passing one group of two", {u"<SrcContains>a", u"**", u"<TgtContains>b"}, u"x", u"b", 1},
        {"three to five asterisks separate", {u"<SrcContains>a", u"*****", u"<TgtContains>b"}, u"x", u"b", 1},
        {"six asterisks are a comment: the groups merge", {u"<SrcContains>a", u"******", u"<TgtContains>b"}, u"x", u"b", 0},
        {"'** next' is a comment", {u"<SrcContains>a", u"** next", u"<TgtContains>b"}, u"a", u"b", 1},
        {"stars inside an argument are replaced too", {u"<SrcContains>a***b"}, u"a**b", u"", 1},
        {"the argument keeps its leading blank", {u"<SrcContains> cat"}, u"cat", u"", 0},
        {"a line starting with a blank is dropped", {u" <SrcContains>zzz", u"<TgtContains>b"}, u"", u"b", 1},
        {"an unknown tag is ignored", {u"<SrcFoo>x", u"<TgtContains>b"}, u"", u"b", 1},
        {"a group of unknown tags marks nothing", {u"<SrcFoo>x", u"* comment"}, u"", u"", 0},
        {"comments only mark nothing", {u"* a comment", u"**"}, u"", u"", 0},
        {"no lines mark nothing", {}, u"", u"", 0},
        {"leading separators make no empty group", {u"**", u"**", u"<SrcEqualsTgt>", u"**"}, u"", u"", 1},
        {"tag names ignore case", {u"<srccontains>abc", u"<SRCWORDCOUNTGREATERTHAN>1"}, u"abc def", u"", 1},
        // Argument kinds.
        {"a pair without TAB is ignored, leaving no tag", {u"<CountSrcContainsEqualsTgt>x"}, u"", u"", 0},
        {"a number with a sign makes its line ignored", {u"<CountSrcContainsGreaterThan>a\t-1"}, u"a", u"", 0},
        {"a number with a blank makes its line ignored", {u"<CountSrcContainsGreaterThan>a\t 3"}, u"a", u"", 0},
        {"an empty number reads 0", {u"<CountSrcContainsGreaterThan>a\t"}, u"a", u"", 1},
        {"a group field that is not digits is ignored", {u"<RegexpCountSrcEqualsTgt>/x/\tone"}, u"x", u"", 0},
        {"a measure reads '12abc' as 12", {u"<SrcLengthGreaterThan>12abc"}, std::u16string(13, u'x'), u"", 1},
        {"a measure reads 'abc' as 0", {u"<SrcLengthGreaterThan>abc"}, u"x", u"", 1},
        {"the last number of a measure counts", {u"<SrcLengthGreaterThan>5", u"<SrcLengthGreaterThan>0"}, u"x", u"", 1},
        {"a huge number saturates and never wraps", {u"<SrcWordcountLessThan>99999999999999999999"}, u"a b", u"", 1},
        {"a huge count number saturates", {u"<CountSrcContainsLessThan>a\t99999999999999999999"}, u"aaa", u"", 1},
        {"an argument after a no-argument tag changes nothing", {u"<SrcEqualsTgt>whatever"}, u"x", u"x", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Passed(c.lines, c.source, c.target), c.passed) << c.what;
}

} // namespace
