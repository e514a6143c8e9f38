#include "regex/replacetemplate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chainstub.h"
#include "regex/findall.h"

namespace {

struct R {
    int start, end, group;
    bool operator==(const R&) const = default;
};

void PrintTo(const R& r, std::ostream* os) { *os << "{" << r.start << "," << r.end << "," << r.group << "}"; }

std::vector<R> Ranges(const CMatchResultW& m) {
    std::vector<R> out;
    for (int i = 0; i < m.ranges.GetCount(); ++i)
        out.push_back({m.GetRangeStart(i), m.GetRangeEnd(i), m.GetRangeGroup(i)});
    return out;
}

std::u16string Std(const CStrW& s) { return std::u16string(s.GetBuffer(), static_cast<size_t>(s.GetLength())); }
std::string Utf8(const CStrW& s) { return std::string(s.ToUtf8().GetBuffer()); }

std::u16string Replace(const char16_t* search, const char16_t* text, const char16_t* replacement) {
    CMatchResultW m(text);
    return Std(ReplaceByTemplateW(search, m, replacement));
}

TEST(ReplaceByTemplate, SinglePartTable) {
    chainstub::ChainStub stub(chainstub::CaseTable());
    const struct {
        const char16_t *search, *replacement, *text;
        std::u16string result;
    } cases[] = {
        {u"/abc/", u"(?0X)", u"1abc2", u"1X2"},
        {u"/abc/", u"X", u"1abc2", u"XabcX"}, // a plain template replaces the gaps
        {u"/abc/", u"X", u"1xyz2", u"1xyz2"},
        {u"/abc/", u"X", u"abc", u"abc"},
        {u"/(a)(b)/", u"(?1A)(?2B)", u"ab ab", u"AB AB"},
        {u"/(a(b))/", u"(?1A)(?2B)", u"ab", u"A"},  // group 2 lies inside group 1 and is dropped
        {u"/(a(b))/", u"(?2B)(?1A)", u"ab", u"AB"}, // group 1 loses the position of group 2
        {u"/(a)/", u"(?1A)(?1B)", u"xa", u"xA"},    // the first template of a group wins
        {u"/a/", u"(?0)", u"banana", u"bnn"},
        {u"/a/", u"(?0[\\t$&])", u"ab", u"[\ta]b"},
        {u"/,/", u"(?0\\x41)", u"x,y", u"xAy"},
        {u"/,/", u"(?0\\xZ)", u"x,y", u"x\\xZy"},
        {u"/,/", u"(?0\\q)", u"x,y", u"x\\qy"},
        {u"/a/", u"(?0$1)", u"ab", u"$1b"},
        {u"/a/", u"(?0$&toupper{}-$&)", u"ab", u"A-Ab"},
        {u"/a/", u"(?0$&nosuchfunc{})", u"ab", u"anosuchfunc{}b"},
        // more escapes and chains
        {u"/a/", u"(?0\\\\\\(\\)\\n\\r)", u"a", u"\\()\n\r"},
        {u"/a/", u"(?0\\0)", u"a", std::u16string(1, u'\0')},
        {u"/a/", u"X\\", u"bab", u"X\\aX\\"},                  // a backslash last stays
        {u"/a/", u"(?0\\x00410)", u"a", u"A0"},                // four hex digits at most
        {u"/ab/", u"(?0$&toupper{}&append{!})", u"xab", u"xAB!"},
        {u"/ab/", u"(?0$&toupper{}&&append{!})", u"xab", u"xABtoupper{}&&append{!}"}, // "&append" is no name
        {u"/ab/", u"(?0$&append{\\}x})", u"ab", u"ab}x"},      // a brace after a backslash does not close
        {u"/ab/", u"(?0$&append{x)", u"ab", u"abappend{x"},      // no closing brace: no chain
        {u"/ab/", u"(?0$&{x})", u"ab", u"ab{x}"},                // empty name
        {u"/ab/", u"(?0$)", u"ab", u"$"},
        // conditional-group numbers
        {u"/(a)/", u"(? 1A)", u"a", u"A"},
        {u"/(a)/", u"(?+1A)", u"a", u"A"},
        {u"/a/", u"(?X)", u"a", u"X"},                      // no number: group 0, the whole content a template
        {u"/(a)/", u"(?4294967297X)", u"a", u"a"},          // saturates, never wraps to group 1
        {u"/(a)/", u"(?01X)", u"a", u"X"},
        {u"/a/", u"(?0\\))", u"a", u")"},                   // a ")" after a backslash stays in the template
        {u"/a/", u"(?0b\nc)(?0d)", u"a", u"d"},             // a line break inside the content ends nothing
        {u"/a/", u"(?0b\n)", u"a", u"b\n"},                 // ... but may be its last unit
        {u"/a/", u"(?0X) text", u"ba", u"bX"},              // text outside the groups is ignored
        {u"/a/", u"(?)X)", u"a", u")X"},                     // the content is at least one unit long
        {u"/a/", u"(?(?0X)", u"a", u"(?0X"},
        {u"/a/", u"(no groups)", u"ba", u"ba"},
        {u"/a/", u"(", u"ba", u"ba"},
        // failures give the text back
        {u"/a(/", u"(?0X)", u"ba", u"ba"},
        {u"abc", u"(?0X)", u"abc", u"abc"},
        {u"/a/", u"", u"bab", u"a"},                        // an empty plain template: gaps deleted
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Replace(c.search, c.text, c.replacement), c.result)
            << Utf8(c.search) << " " << Utf8(c.replacement) << " on " << Utf8(c.text);
    }
}

// The conditional groups are the group-1 captures of "/\(\?(.*?[^\\])\)/" found over the replacement; checked
// on random replacements made of the units that matter, against that pattern run by the find-all walk.
TEST(ReplaceByTemplate, ConditionalGroupsAreThoseOfTheCapturePattern) {
    const char16_t alphabet[] = u"(?)\\01ax\n";
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t m) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % m;
    };
    for (int round = 0; round < 5000; ++round) {
        std::u16string r = u"(";
        const uint32_t length = 1 + next(14);
        for (uint32_t i = 0; i < length; ++i)
            r += alphabet[next(sizeof(alphabet) / sizeof(alphabet[0]) - 1)];
        CMatchResultW groups(r.c_str());
        FindAll(groups, u"/\\(\\?(.*?[^\\\\])\\)/", u"1");
        std::u16string expected = u"a";
        for (int i = 0; i < groups.ranges.GetCount(); ++i) {
            const MatchRange* g = groups.ranges.ElementAt(i);
            if (g->group != 1)
                continue;
            const std::u16string content = r.substr(g->start, g->end - g->start);
            size_t used = 0;
            if (qtext_detail::ParseInt32(content.data(), content.size(), &used) != 0)
                continue;
            // the expansion of that template, as a plain template shows it around the match of "xa"
            const std::u16string around = Replace(u"/a/", u"xa", (u"Z" + content.substr(used)).c_str());
            expected = around.substr(1, around.size() - 2);
            break;
        }
        EXPECT_EQ(Replace(u"/a/", u"a", r.c_str()), expected) << Utf8(CStrW(r.c_str()));
    }
}

TEST(ReplaceByTemplate, CompoundSearches) {
    const struct {
        const char16_t *search, *replacement, *text;
        std::u16string result;
    } cases[] = {
        // the union moves the second part's group 0 to group 1000, which only a template of part 0 can name
        {u"/a/&|/b/", u"(?0X)&|(?0Y)", u"ab", u"Xb"},
        {u"/a/&|/b/", u"(?0X)(?1000Y)&|(?0)", u"ab", u"XY"},
        // no position is matched by both
        {u"/a/&&/b/", u"(?0X)&&(?0Y)", u"ab", u"ab"},
        {u"/\\w+/&&/b+/", u"(?0X)&&(?0)", u"abbc bb", u"aXc X"},
        {u"/\\w+/&!/b+/", u"(?0X)&!(?0)", u"abbc bb", u"XbbX bb"},
        {u"/a/i&|/b/", u"(?0X)(?1000Y)&|(?0)", u"Ab", u"XY"},
        // parts that find the same or overlapping stretches: each unit of the text is copied once
        {u"/a/&|/n/&|/n/", u"(?0X)&|(?0Y)&|(?0Y)", u"banana", u"bXnXnX"},
        {u"/x/&|/an/&|/na/", u"(?0X)&|(?0)&|(?0)", u"banana", u"banana"},
        {u"/x/&|/na/&|/banana/", u"(?0X)&|(?0)&|(?0)", u"banana", u"banana"},
        {u"/a/&|/n/&|/n/", u"(?0X)(?2000Z)&|(?0)&|(?0)", u"banana", u"bXZXZX"},
        // different numbers of parts: each taken whole
        {u"/a/&&/b/", u"(?0X)", u"a/&&/b", u"X"},
        {u"/a/", u"(?0X)&&(?0Y)", u"a", u"X"}, // one replacement with two templates of group 0
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Replace(c.search, c.text, c.replacement), c.result)
            << Utf8(c.search) << " " << Utf8(c.replacement) << " on " << Utf8(c.text);
    }
    CMatchResultW m(u"ab");
    ReplaceByTemplateW(u"/a/&|/b/", m, u"(?0X)&|(?0Y)");
    EXPECT_EQ(Ranges(m), (std::vector<R>{{0, 1, 0}, {1, 2, 1000}}));

    // An expression of more than 256 parts is refused: the text stays as it was.
    for (int parts : {256, 257}) {
        std::u16string search = u"/a/", replacement = u"(?0X)";
        for (int p = 1; p < parts; ++p) {
            search += u"&|/b/";
            replacement += u"&|(?0)";
        }
        EXPECT_EQ(Replace(search.c_str(), u"ab", replacement.c_str()), parts <= 256 ? u"Xb" : u"ab") << parts;
    }
}

TEST(ReplaceByTemplate, TargetKeepsItsTextAndGetsTheRanges) {
    CMatchResultW m(u"1abc2");
    EXPECT_EQ(Std(ReplaceByTemplateW(u"/abc/", m, u"(?0X)")), u"1X2");
    EXPECT_TRUE(m.text == u"1abc2");
    EXPECT_EQ(Ranges(m), (std::vector<R>{{0, 1, -1}, {1, 4, 0}, {4, 5, -1}}));
    EXPECT_EQ(Std(ReplaceByTemplateW(u"/abc/", m, u"X")), u"XabcX");
    CMatchResultW none(u"1xyz2");
    EXPECT_EQ(Std(ReplaceByTemplateW(u"/abc/", none, u"X")), u"1xyz2");
    EXPECT_TRUE(none.ranges.IsEmpty());
    EXPECT_EQ(Std(ReplaceByTemplateW(nullptr, m, u"X")), u"1abc2");
    EXPECT_TRUE(m.ranges.IsEmpty());
    EXPECT_EQ(Std(ReplaceByTemplateW(u"/a/", m, nullptr)), u"1abc2");
}

TEST(ReplaceByTemplate, ManyConditionalGroupsOnManyMatches) {
    // Every match of group 1 finds its template behind 40000 others, and only the first template of a group
    // counts: a scan of the templates per range would take time the product of the two.
    const int n = 200000;
    const std::u16string text(n, u'a');
    std::u16string replacement;
    for (int i = 0; i < 40000; ++i)
        replacement += u"(?2Y)";
    replacement += u"(?1X)(?1Z)";
    EXPECT_EQ(Replace(u"/(a)/", text.c_str(), replacement.c_str()), std::u16string(n, u'X'));
}

TEST(ReplaceByTemplate, ChainsAreLeftAloneWithoutAnInterpreter) {
    EXPECT_EQ(Replace(u"/a/", u"ab", u"(?0$&toupper{}-$&)"), u"atoupper{}-ab");
}

TEST(ReplaceByTemplate, ArgumentSplitterRule) {
    // group 1 a quoted string with backslash escapes, group 10 a comma
    const char16_t* pattern = u"/((\"((\\\\.)|[^\"\\\\])*\")|('((\\\\.)|[^'\\\\])*'))|(((,)))/";
    const char16_t* rule = u"(?1$&)(?10@8$&8@)";
    EXPECT_EQ(Replace(pattern, u"a,\"b,c\",'d,\\'e',f", rule), u"a@8,8@\"b,c\"@8,8@'d,\\'e'@8,8@f");
}

TEST(ReplaceByTemplate, OtherWidths) {
    CMatchResultA a("1abc2");
    CStrA ra = ReplaceByTemplateA("/b/", a, "(?0\\x41\\x4)");
    EXPECT_STREQ(ra.GetBuffer(), "1aA\x04" "c2");
    CMatchResult32 c(U"x\U0001F600y");
    CStr32 rc = ReplaceByTemplate32(U"/\\x0001F600/", c, U"(?0[\\x1F601])");
    EXPECT_TRUE(rc == U"x[\U0001F601]y");
    EXPECT_TRUE(ReplaceByTemplate32(U"/y/", c, U"Z") == U"Zy");
}

} // namespace

namespace {

TEST(PreparedReplacement, SameResultsAsTheTemplateReplacement) {
    chainstub::ChainStub stub(chainstub::CaseTable());
    const struct {
        const char16_t *search, *replacement, *text;
    } cases[] = {
        {u"/abc/", u"(?0X)", u"1abc2"},          {u"/abc/", u"X", u"1abc2"},
        {u"/(\\w+)ing\\b/", u"(?1$&)", u"singing sing"}, {u"/a/", u"(?0$&toupper{}-$&)", u"ab"},
        {u"/(a(b))/", u"(?2B)(?1A)", u"ab"},     {u"/zz/", u"X", u"ab"},
        {u"/a/i", u"(?0x)", u"AaB"},             {u"/.*/", u"(?0)", u"abc"},
        {u"/\\ +/&!/b+/", u"(?0X)&!(?0)", u"abbc bb Cd"}, // compound
        {u"/a/ | /b/", u"(?0X) | (?0Y)", u"abc"},
        {u"/(a)(b)/", u"(?2Y)(?1X)", u"cabab"},  {u"/\\w+/", u"(?0$&toupper{})", u"ab, cd;ef "},
        {u"/(a)|(b)/", u"(?1X)(?2Y)", u"bab"},   {u"/b*/", u"(?0X)", u"abba"},
    };
    for (const auto& c : cases) {
        CPreparedReplacementW prepared;
        ASSERT_EQ(prepared.Prepare(CStrW(c.search), CStrW(c.replacement)), 0);
        for (int round = 0; round < 2; ++round) {
            bool tooComplex = true;
            EXPECT_EQ(Std(prepared.Replace(CStrW(c.text), tooComplex)), Replace(c.search, c.text, c.replacement)) << Utf8(c.search);
            EXPECT_FALSE(tooComplex);
        }
    }
}

TEST(PreparedReplacement, EmptyReplacementBadPatternAndTooComplex) {
    CPreparedReplacementW prepared;
    bool tooComplex = false;
    EXPECT_EQ(prepared.Prepare(CStrW(u"/a/"), CStrW()), 0);
    const CStrW banana(u"banana");
    EXPECT_EQ(Std(prepared.Replace(banana, tooComplex)), u"banana");
    EXPECT_NE(prepared.Prepare(CStrW(u"/(a/"), CStrW(u"X")), 0);
    EXPECT_EQ(Std(prepared.Replace(banana, tooComplex)), u"banana");
    ASSERT_EQ(prepared.Prepare(CStrW(u"/(a|aa)*c/"), CStrW(u"(?0X)")), 0);
    const std::u16string hostile = u"ac " + std::u16string(40, u'a') + u"bc";
    EXPECT_EQ(Std(prepared.Replace(CStrW(hostile.c_str()), tooComplex)), hostile); // nothing changes, not even the first match
    EXPECT_TRUE(tooComplex);
}

} // namespace
