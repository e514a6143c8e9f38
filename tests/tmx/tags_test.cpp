#include "tmx/tags.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

std::u16string U(const CStrW& s) { return std::u16string(s.GetBuffer(), size_t(s.GetLength())); }

CStrW S(const std::u16string& s) {
    CStrW out;
    out.Assign(s.data(), int(s.size()));
    return out;
}

using Range = std::tuple<int, int, int>; // start, end, group

std::vector<Range> Ranges(const CMatchResultW& m) {
    std::vector<Range> out;
    for (int i = 0; i < m.ranges.GetCount(); ++i)
        out.emplace_back(m.GetRangeStart(i), m.GetRangeEnd(i), m.GetRangeGroup(i));
    return out;
}

struct RtfCase {
    std::u16string text;
    std::u16string removed; // equal to text when nothing is removed
    int result;
};

TEST(RtfRemoval, Cases) {
    const RtfCase cases[] = {
        {u"{\\b bold} text", u"bold text", 1},
        {u"{\\b x} \\{y\\}", u"x {y}", 1},
        // Unbalanced braces, and a control word without a space before its brace: no RTF at all.
        {u"{\\b bold", u"{\\b bold", 0},
        {u"{\\b}", u"{\\b}", 0},
        {u"{\\b x}}", u"{\\b x}}", 0},
        {u"no rtf \\par here", u"no rtf \\par here", 0},
        {u"{", u"{", 0},
        // Nested groups; a tab ends a control word like a space and becomes a space.
        {u"{\\b a {\\i b} c}", u"a b c", 1},
        {u"{\\b\tx}\ty", u"x y", 1},
        // A nested group starting inside the opening word makes the text count as having no RTF.
        {u"{\\b{\\i x} y}", u"{\\b{\\i x} y}", 0},
        // Control words outside groups go with their space; not across a line break.
        {u"{\\b x} a\\par b", u"x ab", 1},
        {u"{\\b x} \\a\nb c", u"x \\a\nb c", 1},
        // Escaped backslashes and braces are content, unescaped afterwards.
        {u"{\\f1 C:\\\\dir\\{1\\}} end", u"C:\\dir{1} end", 1},
        {u"{\\b \\\\}", u"\\", 1},
        // Siblings after a stray closing brace are not scanned, but the brace counts still decide.
        {u"{\\b x} } {\\i y} {\\c", u"x } {y} {\\c", 1},
    };
    for (const RtfCase& c : cases) {
        CStrW t = S(c.text);
        EXPECT_EQ(RemoveRtfCodes(t), c.result) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(U(t), c.removed) << std::string(c.text.begin(), c.text.end());
    }
}

TEST(RtfRemoval, NestingDepthIsBounded) {
    auto nested = [](int depth) {
        std::u16string s;
        for (int i = 0; i < depth; ++i)
            s += u"{\\b x";
        s.append(size_t(depth), u'}');
        return s;
    };
    CStrW within = S(nested(kMaxRtfNesting));
    EXPECT_EQ(RemoveRtfCodes(within), 1);
    EXPECT_EQ(U(within), std::u16string(size_t(kMaxRtfNesting), u'x'));

    const std::u16string deep = nested(100000);
    CStrW t = S(deep);
    EXPECT_EQ(RemoveRtfCodes(t), 0);
    EXPECT_EQ(U(t), deep);
}

TEST(RtfRemoval, LongLinesStayLinear) {
    // Backslashes without a following space, many sibling groups: both would be quadratic if rescanned.
    std::u16string s = u"{\\b x}" + std::u16string(200000, u'\\');
    CStrW t = S(s);
    EXPECT_EQ(RemoveRtfCodes(t), 1);
    std::u16string groups;
    for (int i = 0; i < 50000; ++i)
        groups += u"{\\b y}";
    t = S(groups);
    EXPECT_EQ(RemoveRtfCodes(t), 1);
    EXPECT_EQ(U(t), std::u16string(50000, u'y'));
}

TEST(RtfSpans, RangesAndTabs) {
    CMatchResultW m(S(u"{\\b\tbold} \\par x"));
    m.AddRange(0, 1, 7); // emptied first
    EXPECT_EQ(FindRtfSpans(m), 1);
    EXPECT_EQ(U(m.text), u"{\\b bold} \\par x");
    EXPECT_EQ(Ranges(m), (std::vector<Range>{{0, 4, 1}, {8, 9, 4}, {1, 4, 1}, {10, 15, 1}}));

    CMatchResultW none(S(u"{\\b\tbold"));
    none.AddRange(0, 1, 7);
    EXPECT_EQ(FindRtfSpans(none), 0);
    EXPECT_EQ(U(none.text), u"{\\b\tbold");
    EXPECT_TRUE(Ranges(none).empty());
}

TEST(RtfGroups, ScansTheTextAsItStands) {
    CMatchResultW w(S(u"x {\\b a {\\i b}} {\\c d}"));
    EXPECT_EQ(FindRtfGroups(w, 0), 21);
    EXPECT_EQ(Ranges(w), (std::vector<Range>{{8, 12, 1}, {13, 14, 4}, {2, 6, 1}, {14, 15, 4}, {16, 20, 1},
                                             {21, 22, 4}}));
    CMatchResultW bad(S(u"{\\b}"));
    EXPECT_EQ(FindRtfGroups(bad, 0), -1);
    EXPECT_EQ(FindRtfGroups(bad, -1), -1);
}

TEST(XmlCleaning, OneAndTwoPasses) {
    CStrW t = S(u"a &lt;b&gt;x&lt;/b&gt;  .");
    CleanXmlTags(t);
    EXPECT_EQ(U(t), u"a <b>x</b>.");
    CleanXmlTags(t);
    EXPECT_EQ(U(t), u"a x.");

    CStrW tags = S(u"<ph x=\"1\"/>Hello   <b>world</b> .");
    CleanXmlTags(tags);
    EXPECT_EQ(U(tags), u"Hello world.");

    // Unbalanced brackets keep the tags; references are still decoded.
    CStrW unbalanced = S(u"a < b <i>c</i> &amp; d");
    CleanXmlTags(unbalanced);
    EXPECT_EQ(U(unbalanced), u"a < b <i>c</i> & d");
}

TEST(MarkupRanges, MergedPerGroup) {
    CMatchResultW m(S(u"{\\b x} <i>y</i> &lt;b&gt;z"));
    EXPECT_EQ(FindMarkupRanges(m), 5);
    EXPECT_EQ(U(m.text), u"{\\b x} <i>y</i> &lt;b&gt;z");
    EXPECT_EQ(Ranges(m), (std::vector<Range>{{0, 4, 1}, {5, 6, 4}, {7, 10, 2}, {11, 15, 2}, {16, 25, 3}}));

    // Abutting tags become one range; a tag does not reach across a line break.
    CMatchResultW adj(S(u"<a><b>x<c\n>"));
    EXPECT_EQ(FindMarkupRanges(adj), 1);
    EXPECT_EQ(Ranges(adj), (std::vector<Range>{{0, 6, 2}}));
    CMatchResultW unbalanced(S(u"a <b> <"));
    EXPECT_EQ(FindMarkupRanges(unbalanced), 0);

    // Escaped tags only count when decoding them gives balanced tags; tabs stay in the text.
    CMatchResultW esc(S(u"&lt;b x &lt;\t{\\b y}"));
    EXPECT_EQ(FindMarkupRanges(esc), 2);
    EXPECT_EQ(U(esc.text), u"&lt;b x &lt;\t{\\b y}");

    CMatchResultW empty;
    EXPECT_EQ(FindMarkupRanges(empty), 0);
}

} // namespace
