// The loader's line tests and scanners give what the pattern engine gives for their patterns.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "regex/regengine.h"
#include "text/globals.h"
#include "tests/tmx/tmx_fixture.h"
#include "tmx/linematch.h"

using namespace tmx_test;
using tmx_lines::Span;

namespace {

// One match as the test compares it: first holds group 1, and second holds group 2 or stays empty
// for one-group patterns and prop types. The defaulted equality lets whole vectors be compared by
// ASSERT_EQ.
struct Found {
    std::u16string first, second;
    bool operator==(const Found&) const = default;
};

// The engine's matches of pattern walked from position 0, each search starting where the last match ended.
std::vector<Found> EngineMatches(CRegEngineW& engine, const std::u16string& text, int groups) {
    std::vector<Found> out;
    // An empty text gives an empty list without a search.
    if (text.empty())
        return out;
    int pos = 0;
    // Every pattern walked here needs at least one unit of text, so each match moves pos forward
    // and the loop ends. It also stops once pos reaches the end of the text.
    while (pos < int(text.size()) && engine.Search(text.data(), int(text.size()), pos) == kRegexMatch) {
        Found f;
        f.first = text.substr(size_t(engine.GroupStart(1)), size_t(engine.GroupEnd(1) - engine.GroupStart(1)));
        if (groups > 1)
            f.second = text.substr(size_t(engine.GroupStart(2)), size_t(engine.GroupEnd(2) - engine.GroupStart(2)));
        out.push_back(f);
        // The next search starts at the end of the whole match (group 0), not of group 1, so
        // matches never overlap. For a="1" b="2" the second search starts at the blank after the
        // first closing quote.
        pos = engine.GroupEnd(0);
    }
    return out;
}

// 1 when the first match of pattern spans the whole text.
bool EngineWholeLine(CRegEngineW& engine, const std::u16string& text) {
    // Only the first match found from 0 is tried: it must start at 0 and end at text.size(). For
    // "<tu>x" the match ends at 4, not 5, so the result is false.
    return !text.empty() && engine.Search(text.data(), int(text.size()), 0) == kRegexMatch &&
           engine.GroupStart(0) == 0 && engine.GroupEnd(0) == int(text.size());
}

// Each UTF-16 unit is lowered on its own, so the length and every position stay those of the
// input.
std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        c = ToLowerUnit(c);
    return s;
}

TEST(LineMatchTest, AgreesWithTheEngine) {
    LibraryStartup();
    // Tag pieces, quotes, line ends, case variants and non-ASCII units are joined at random, so
    // the scanners meet broken, cut and mixed-case lines.
    const std::vector<std::u16string> pieces = {
        u"<",  u">",    u"\"",  u"=",     u"=\"", u" ",  u"\r", u"\n",    u"a",     u"Z",      u"_",   u"7",
        u"é",  u"-",    u":",   u"<tu",   u"<TU", u"<tuv ", u"lang=\"en\">", u"LANG=\"EN\">", u"type=\"",
        u"</prop>", u"</PROP>", u"x-A", u"\u212A", u"/"};
    // The fixed seed makes every run try the same 20000 texts, so a failure repeats; the failing
    // text is printed as UTF-8.
    std::mt19937 rng(99);
    CRegEngineW unitStart, attributes, propType, propPair;
    ASSERT_EQ(unitStart.Compile(u"/<tu.*?>/"), kCompileOk);
    ASSERT_EQ(attributes.Compile(u"/(\\w+?)=\"(.*?)\"/"), kCompileOk);
    ASSERT_EQ(propType.Compile(u"/type=\"(.*?)\"/"), kCompileOk);
    ASSERT_EQ(propPair.Compile(u"/type=\"(.*?)\".*?>(.*?)<\\/prop>/"), kCompileOk);
    for (int round = 0; round < 20000; ++round) {
        std::u16string text;
        // From 0 to 11 pieces, so the empty text is tried too.
        const int n = int(rng() % 12);
        for (int i = 0; i < n; ++i)
            text += pieces[rng() % pieces.size()];
        const Span s{text.data(), int(text.size())};
        // IsUnitStartLine is held to a whole-line engine match on the lowered text, so it must
        // ignore case. The three scanners below are held to matches on the text as written.
        const std::u16string lower = Lower(text);
        ASSERT_EQ(tmx_lines::IsUnitStartLine(s), EngineWholeLine(unitStart, lower)) << ToUtf8(text);

        std::vector<Found> pairs, types, props;
        // The spans point into text, so each callback copies them out; a callback runs once per
        // match, in text order.
        tmx_lines::ScanAttributePairs(s, [&](Span a, Span b) {
            pairs.push_back({std::u16string(a.p, size_t(a.n)), std::u16string(b.p, size_t(b.n))});
        });
        tmx_lines::ScanPropTypes(s, [&](Span a) { types.push_back({std::u16string(a.p, size_t(a.n)), u""}); });
        tmx_lines::ScanPropPairs(s, [&](Span a, Span b) {
            props.push_back({std::u16string(a.p, size_t(a.n)), std::u16string(b.p, size_t(b.n))});
        });
        // Vector equality checks the count, the order and both groups of every match.
        ASSERT_EQ(pairs, EngineMatches(attributes, text, 2)) << ToUtf8(text);
        ASSERT_EQ(types, EngineMatches(propType, text, 1)) << ToUtf8(text);
        ASSERT_EQ(props, EngineMatches(propPair, text, 2)) << ToUtf8(text);
    }
}

// The language of a tuv start tag: xml:lang, else lang, wherever it stands, in either quotes, with any XML white
// space around the attributes.
TEST(LineMatchTest, VariantLanguage) {
    LibraryStartup();
    const struct {
        std::u16string tag;
        const char16_t* code; // null: no language
    } cases[] = {
        {u"<tuv xml:lang=\"en-US\">", u"en-US"},
        {u"<tuv lang=\"EN\">", u"EN"},
        {u"<tuv xml:lang=\"cs-CZ\" changeid=\"x\" changedate=\"20191015T103949Z\">", u"cs-CZ"},
        {u"<tuv creationid=\"a\" xml:lang=\"en-US\">", u"en-US"},
        {u"<tuv\t\txml:lang='eN-uS'>", u"eN-uS"},
        {u"<tuv\r\n  xml:lang = \"de\"\n\tchangeid=\"y\"\n>", u"de"},
        {u"<TUV XML:LANG=\"fr\">", u"fr"},
        // xml:lang wins over lang wherever they stand; a value may hold the other quote and '>'.
        {u"<tuv lang=\"xx\" xml:lang=\"de\">", u"de"},
        {u"<tuv xml:lang=\"de\" lang=\"xx\">", u"de"},
        {u"<tuv note='a\"b>c' lang=\"it\">", u"it"},
        {u"<tuv xml:lang=\"\">", u""},
        {u"<tuv xml:lang=\"en\"/>", u"en"},
        // Not a language: other names that end in lang, a lang inside another value, broken syntax, other tags.
        {u"<tuv x-lang=\"en\">", nullptr},
        {u"<tuv creationid=\"lang=&quot;en\">", nullptr},
        {u"<tuv xml:lang=en>", nullptr},
        {u"<tuv xml:lang=\"en>", nullptr},
        {u"<tuv>", nullptr},
        {u"<tu xml:lang=\"en\">", nullptr},
        {u"<tuvx xml:lang=\"en\">", nullptr},
        {u"<tuv", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.tag));
        Span code;
        // found must be false exactly where the expected code is null; code is read only when
        // found.
        const bool found = tmx_lines::VariantLanguage(Span{c.tag.data(), int(c.tag.size())}, code);
        ASSERT_EQ(found, c.code != nullptr);
        if (found) {
            EXPECT_EQ(std::u16string(code.p, size_t(code.n)), c.code);
        }
    }
}

// length is what EndTagLength returns: the units up to and including '>', so text after it does
// not count ("</tuv  >x" gives 8). 0 means no end tag; anyCase lets "</TUV>" match.
TEST(LineMatchTest, EndTags) {
    const struct {
        std::u16string line;
        bool anyCase;
        int length;
    } cases[] = {
        {u"</tuv>", false, 6}, {u"</tuv\t>", false, 7}, {u"</tuv  >x", false, 8}, {u"</TUV>", true, 6},
        {u"</TUV>", false, 0}, {u"</tuvx>", true, 0},  {u"</tu>", true, 0},      {u"<tuv>", true, 0},
        {u"</tuv", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.line));
        EXPECT_EQ(tmx_lines::EndTagLength(Span{c.line.data(), int(c.line.size())}, u"tuv", c.anyCase), c.length);
    }
}

} // namespace
