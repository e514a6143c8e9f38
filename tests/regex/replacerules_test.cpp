#include "regex/replacerules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chainstub.h"

namespace {

std::u16string Std(const CStrW& s) { return std::u16string(s.GetBuffer(), static_cast<size_t>(s.GetLength())); }
std::string Utf8(const CStrW& s) { return std::string(s.ToUtf8().GetBuffer()); }

std::u16string ApplyRules(std::vector<const char16_t*> rules, const char16_t* text) {
    CStrArrayW list;
    for (const char16_t* r : rules)
        list.Add(CStrW(r));
    CStrW target(text);
    return Std(ApplyReplaceRulesW(list, target));
}

TEST(ReplaceRules, RuleListTable) {
    const struct {
        std::vector<const char16_t*> rules;
        const char16_t* text;
        std::u16string result;
    } cases[] = {
        {{u"abc", u"X"}, u"xabcyabc", u"xXyX"},
        {{u"abc", u""}, u"xabcyabc", u"xy"},
        {{u"[BOF]", u"<"}, u"abc", u"<abc"},
        {{u"[EOF]", u">"}, u"abc", u"abc>"},
        {{u"[BOF]ab", u"X"}, u"abcab", u"Xcab"},
        {{u"[BOF]ab", u"X"}, u"cab", u"cab"},
        {{u"ab[EOF]", u"X"}, u"abcab", u"abcX"},
        {{u"ab[EOF]", u"X"}, u"abc", u"abc"},
        {{u"ab[EOF]", u"X"}, u"b", u"b"},
        {{u"a[EOF]b", u"X"}, u"a[EOF]ba", u"Xa"},           // an inner marker is ordinary text
        {{u"a[BOF]", u"X"}, u"a[BOF]a", u"Xa"},
        {{u"[EOF][EOF]", u"X"}, u"ab[EOF][EOF]", u"abX"},        // the first marker is not at the end
        {{u"^/AB/i", u"x"}, u"ab AB", u"x x"},
        {{u"^/a/", u"x"}, u"banana", u"bxnxnx"},
        {{u"^/ab/", u"x"}, u"ab AB", u"x AB"},
        {{u"^//", u"x"}, u"a^//b", u"axb"},                 // shorter than four: the whole text
        {{u"^/ab", u"x"}, u"a^/ab", u"ax"},
        {{u"^ab", u"x"}, u"^ab", u"x"},
        {{u"^/[BOF]a/", u"x"}, u"ab", u"xb"},
        {{u"/b+/", u"(?0X)"}, u"abbc", u"aXc"},
        {{u"/b+/", u"X"}, u"abbc", u"XbbX"},
        {{u"/b+/", u""}, u"abbc", u"abbc"},                 // a pattern rule needs a replacement
        {{u"/.*/", u"(?0)", u"[EOF]", u"x"}, u"abc", u""},  // the empty result ends the list
        {{u"\\t", u" "}, u"a\tb\t", u"a b "},
        {{u"/,/", u"(?0\\t)"}, u"a,b", u"a\tb"},            // template escapes are resolved by the template
        {{u"a", u"\\x42"}, u"aa", u"BB"},
        {{u"a", u"b", u"c"}, u"abc", u"bbc"},               // the unpaired search text is ignored
        {{u"", u"x"}, u"abc", u"abc"},
        {{}, u"abc", u"abc"},
        {{u"a", u"b", u"/b/", u"(?0c)", u"c", u"d"}, u"ab", u"dd"}, // every rule sees the result before it
    };
    for (const auto& c : cases) {
        std::string name;
        for (const char16_t* r : c.rules)
            name += Utf8(CStrW(r)) + " | ";
        EXPECT_EQ(ApplyRules(c.rules, c.text), c.result) << name << "on " << Utf8(CStrW(c.text));
    }
}

TEST(ReplaceRules, SearchReplaceTextIgnoresCaseOnCopies) {
    const struct {
        const char16_t *search, *replacement, *text;
        int ignoreCase;
        std::u16string result;
    } cases[] = {
        {u"/ab/", u"(?0x)", u"ab AB", 1, u"x x"},
        {u"/ab/", u"(?0x)", u"ab AB", 0, u"x AB"},
        {u"ab", u"x", u"ab AB", 1, u"x x"},
        {u"ab", u"x", u"ab AB", 0, u"x AB"},
        {u"[BOF]AB", u"x", u"ab AB", 1, u"x AB"},
        {u"ab[EOF]", u"x", u"ab AB", 1, u"ab x"},
        {u"/a/&&/\\w/", u"(?0x)&&(?0)", u"a A b", 1, u"x x b"},
    };
    for (const auto& c : cases) {
        const CMatchResultW search(c.search), replacement(c.replacement);
        CMatchResultW target(c.text);
        SearchReplaceTextW(search, replacement, target, c.ignoreCase);
        EXPECT_EQ(Std(target.text), c.result) << Utf8(CStrW(c.search));
        EXPECT_TRUE(search.text == c.search); // the caller's search text is never rewritten
    }
    // the item-list engine writes the option into its own list
    CItemList rules;
    rules.items.Add(u"/ab/");
    rules.items.Add(u"(?0x)");
    CMatchResultW target(u"AB");
    ApplyReplaceRuleItemsW(rules, target, 1);
    EXPECT_TRUE(target.text == u"x");
    EXPECT_TRUE(rules.items.ElementAt(0)->text == u"/ab/i");
}

TEST(ReplaceRules, ItemListEngineHandsOverTheWholeResult) {
    CItemList rules;
    rules.items.Add(u"/b/");
    rules.items.Add(u"(?0X)");
    CMatchResultW target(u"abc");
    target.Tag() = 7;
    ApplyReplaceRuleItemsW(rules, target, 0);
    EXPECT_TRUE(target.text == u"aXc");
    EXPECT_TRUE(target.ranges.IsEmpty());
    // an empty result empties text, fields and lists
    rules.items.ElementAt(0)->text = u"/.*/";
    rules.items.ElementAt(1)->text = u"(?0)";
    target.AddRange(0, 1, 0);
    ApplyReplaceRuleItemsW(rules, target, 0);
    EXPECT_TRUE(target.text.IsEmpty());
    EXPECT_TRUE(target.ranges.IsEmpty());
    EXPECT_EQ(target.header[2], -1);
    // plain rules only: the target keeps its fields
    rules.items.ElementAt(0)->text = u"a";
    rules.items.ElementAt(1)->text = u"b";
    CMatchResultW plain(u"aa");
    plain.Tag() = 3;
    ApplyReplaceRuleItemsW(rules, plain, 0);
    EXPECT_TRUE(plain.text == u"bb");
    EXPECT_EQ(plain.Tag(), 3);
}

TEST(ReplaceRules, ArgumentSplitterMarksCommasOutsideQuotes) {
    CStrW args(u"a, \"b,c\", 'd,\\'e', f");
    SearchReplacePairW(args, u"/((\"((\\\\.)|[^\"\\\\])*\")|('((\\\\.)|[^'\\\\])*'))|(((,)))/", u"(?1$&)(?10@8$&8@)");
    EXPECT_EQ(Std(args), u"a@8,8@ \"b,c\"@8,8@ 'd,\\'e'@8,8@ f");
}

// A found-item function that runs a replacement of its own on the found item: the outer replacement must come
// out whole, whatever the inner one compiled and found.
TEST(ReplaceRules, NestedReplacementInsideAChain) {
    chainstub::ChainStub stub({
        {u"toupper", [](CStrW& f, const CStrW&) { f.MakeUpper(); }},
        // args "search=>replacement"
        {u"sub",
         [](CStrW& f, const CStrW& args) {
             const int at = args.Find(u"=>");
             SearchReplacePairW(f, args.Mid(0, at), args.Mid(at + 2, -1));
         }},
    });
    CStrW text(u"x=ab; y=bb; z=c;");
    SearchReplacePairW(text, u"/(\\w)=(\\w+);/", u"(?2$&sub{/b/=>(?0[$&toupper{\\}]\\)})");
    EXPECT_EQ(Std(text), u"x=a[B]; y=[B][B]; z=c;");
    // three levels: the inner rule runs a chain that runs a replacement again
    CStrW deep(u"<ab>");
    SearchReplacePairW(deep, u"/<(\\w+)>/", u"(?1$&sub{/a/=>(?0$&sub{a=>q\\}\\)})");
    EXPECT_EQ(Std(deep), u"<qb>");
}

TEST(ReplaceRules, OtherWidths) {
    CStrArrayA rulesA;
    rulesA.Add(CStrA("^/AB/i"));
    rulesA.Add(CStrA("x"));
    rulesA.Add(CStrA("/c+/"));
    rulesA.Add(CStrA("(?0\\x41)"));
    CStrA a("abccAB");
    EXPECT_STREQ(ApplyReplaceRulesA(rulesA, a).GetBuffer(), "xAx");
    CStr32 c(U"a\U0001F600b");
    SearchReplacePair32(c, CStr32(U"\\x0001F600"), CStr32(U"[EOF]"));
    EXPECT_TRUE(c == U"a[EOF]b");
    SearchReplacePair32(c, CStr32(U"/\\x0000005B.*\\]/"), CStr32(U"(?0)"));
    EXPECT_TRUE(c == U"ab");
    SearchReplacePair32(c, CStr32(U"[EOF]"), CStr32(U"\\x1F600"));
    EXPECT_TRUE(c == U"ab\U0001F600");
    CStrA b("a");
    EXPECT_STREQ(SearchReplacePairA(b, CStrA("[BOF]"), CStrA("<")).GetBuffer(), "<a");
}

} // namespace
