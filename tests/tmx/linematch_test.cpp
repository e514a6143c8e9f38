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

struct Found {
    std::u16string first, second;
    bool operator==(const Found&) const = default;
};

// The engine's matches of pattern walked from position 0, each search starting where the last match ended.
std::vector<Found> EngineMatches(CRegEngineW& engine, const std::u16string& text, int groups) {
    std::vector<Found> out;
    if (text.empty())
        return out;
    int pos = 0;
    while (pos < int(text.size()) && engine.Search(text.data(), int(text.size()), pos) == kRegexMatch) {
        Found f;
        f.first = text.substr(size_t(engine.GroupStart(1)), size_t(engine.GroupEnd(1) - engine.GroupStart(1)));
        if (groups > 1)
            f.second = text.substr(size_t(engine.GroupStart(2)), size_t(engine.GroupEnd(2) - engine.GroupStart(2)));
        out.push_back(f);
        pos = engine.GroupEnd(0);
    }
    return out;
}

// 1 when the first match of pattern spans the whole text.
bool EngineWholeLine(CRegEngineW& engine, const std::u16string& text) {
    return !text.empty() && engine.Search(text.data(), int(text.size()), 0) == kRegexMatch &&
           engine.GroupStart(0) == 0 && engine.GroupEnd(0) == int(text.size());
}

std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        c = ToLowerUnit(c);
    return s;
}

TEST(LineMatchTest, AgreesWithTheEngine) {
    LibraryStartup();
    const std::vector<std::u16string> pieces = {
        u"<",  u">",    u"\"",  u"=",     u"=\"", u" ",  u"\r", u"\n",    u"a",     u"Z",      u"_",   u"7",
        u"é",  u"-",    u":",   u"<tu",   u"<TU", u"<tuv ", u"lang=\"en\">", u"LANG=\"EN\">", u"type=\"",
        u"</prop>", u"</PROP>", u"x-A", u"\u212A", u"/"};
    std::mt19937 rng(99);
    const std::u16string needle = u"lang=\"en\">";
    CRegEngineW unitStart, variant, attributes, propType, propPair;
    ASSERT_EQ(unitStart.Compile(u"/<tu.*?>/"), kCompileOk);
    ASSERT_EQ(variant.Compile(u"/<tuv .*?lang=\"en\">.*?/"), kCompileOk);
    ASSERT_EQ(attributes.Compile(u"/(\\w+?)=\"(.*?)\"/"), kCompileOk);
    ASSERT_EQ(propType.Compile(u"/type=\"(.*?)\"/"), kCompileOk);
    ASSERT_EQ(propPair.Compile(u"/type=\"(.*?)\".*?>(.*?)<\\/prop>/"), kCompileOk);
    for (int round = 0; round < 20000; ++round) {
        std::u16string text;
        const int n = int(rng() % 12);
        for (int i = 0; i < n; ++i)
            text += pieces[rng() % pieces.size()];
        const Span s{text.data(), int(text.size())};
        const std::u16string lower = Lower(text);
        ASSERT_EQ(tmx_lines::IsUnitStartLine(s), EngineWholeLine(unitStart, lower)) << ToUtf8(text);
        ASSERT_EQ(tmx_lines::IsVariantLine(s, needle.data(), int(needle.size())),
                  EngineWholeLine(variant, lower))
            << ToUtf8(text);

        std::vector<Found> pairs, types, props;
        tmx_lines::ScanAttributePairs(s, [&](Span a, Span b) {
            pairs.push_back({std::u16string(a.p, size_t(a.n)), std::u16string(b.p, size_t(b.n))});
        });
        tmx_lines::ScanPropTypes(s, [&](Span a) { types.push_back({std::u16string(a.p, size_t(a.n)), u""}); });
        tmx_lines::ScanPropPairs(s, [&](Span a, Span b) {
            props.push_back({std::u16string(a.p, size_t(a.n)), std::u16string(b.p, size_t(b.n))});
        });
        ASSERT_EQ(pairs, EngineMatches(attributes, text, 2)) << ToUtf8(text);
        ASSERT_EQ(types, EngineMatches(propType, text, 1)) << ToUtf8(text);
        ASSERT_EQ(props, EngineMatches(propPair, text, 2)) << ToUtf8(text);
    }
}

} // namespace
