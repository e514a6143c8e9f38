// The table, the chain interpreter, unescaping and argument splitting, and chains through the real replacement
// path.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fnlib/founditemfuncs.h"
#include "fnlib/funcargs.h"
#include "regex/founditem.h"
#include "regex/replacerules.h"
#include "regex/replacetemplate.h"
#include "tests/fnlib/chain_util.h"

using namespace fntest;

namespace {

// Checks the found-item function table and the chain interpreter, which runs "&name{args}" steps
// on an item from a given position of a template, plus the argument unescaping and comma splitting
// those steps use. RunFoundItemChainW returns how many template units the chain took, counted from
// the "$" just before the position, or 0 when it stops on an unknown name or a malformed step. The
// comma-marking scanner is compared with the pattern library on random texts, parsed chains are
// checked to be cached per template text and position, and chains are run through
// ReplaceByTemplateW and SearchReplacePairW.
class ChainTest : public ::testing::Test {
  protected:
    // Each test starts with the functions installed, so lookups, applies and chains have the table
    // to work with.
    void SetUp() override { InstallFoundItemFunctions(); }
};

// The table order is part of the contract: each entry must sit at the index its name has in the
// list, and FindFoundItemFunc must return that index.
TEST_F(ChainTest, TableNamesAndLookup) {
    const char16_t* names[] = {
        u"this", u"clear", u"tolower", u"toupper", u"invertcase", u"change_case", u"head", u"tail", u"mid",
        u"delete_char", u"delete_chars", u"delete_char_type", u"remove", u"nodup", u"nodup_chars", u"nodup_str",
        u"norepeat", u"norepeat_str", u"collapse", u"collapse_str", u"sort", u"sorti", u"sort_smart", u"sort_LCID",
        u"truncate_at", u"truncate_at_char", u"truncate_at_str", u"truncate_at_char_type", u"shrink_at",
        u"shrink_at_char", u"shrink_at_str", u"shrink_at_char_type", u"substring_enclosed", u"substringi_enclosed",
        u"set_at", u"set", u"set_special", u"set_envvar", u"set_regval", u"append", u"append_special",
        u"append_envvar", u"append_regval", u"insert", u"insert_special", u"insert_envvar", u"insert_regval",
        u"replace", u"replace_special", u"replace_envvar", u"replace_regval", u"replace_range",
        u"replace_range_special", u"replace_range_envvar", u"replace_range_regval", u"to_escaped", u"to_unescaped",
        u"trim_begin", u"trim_end", u"trim", u"trim_str_begin", u"trim_str_end", u"trim_str", u"trim_begin_char_type",
        u"trim_end_char_type", u"trim_char_type", u"reverse", u"fill", u"mix", u"swap", u"repeat"};
    // Ties the list length to kFoundItemFuncCount at compile time, so an entry added to the table
    // but not listed here stops the build.
    static_assert(std::size(names) == kFoundItemFuncCount);
    for (int i = 0; i < kFoundItemFuncCount; ++i) {
        EXPECT_EQ(std::u16string(FoundItemFuncTable[i].name), names[i]);
        EXPECT_EQ(FindFoundItemFunc(CStrW(names[i])), i);
        // Every help text starts with "#fname#{" and then the argument list, as the full texts of
        // entries 2 and 0 show.
        EXPECT_EQ(std::u16string(FoundItemFuncTable[i].help).substr(0, 8), u"#fname#{") << Show(names[i]);
        EXPECT_LE(FoundItemFuncTable[i].minArgs, FoundItemFuncTable[i].maxArgs);
    }
    EXPECT_EQ(std::u16string(FoundItemFuncTable[2].help),
              u"#fname#{int UTF8flag = 0}\nConverts found item to lowercase\nBy default UTF8flag is 0");
    EXPECT_EQ(std::u16string(FoundItemFuncTable[0].help), u"#fname#{}\nInserts found item itself");
    // Entry 47 is replace: a search and a replacement are required and up to three more arguments
    // may follow.
    EXPECT_EQ(FoundItemFuncTable[47].maxArgs, 5);
    EXPECT_EQ(FoundItemFuncTable[47].minArgs, 2);
    // Lookup is exact: another letter case, a trailing blank, the empty name and a prefix all give
    // -1.
    for (const char16_t* other : {u"ToLower", u"tolower ", u"", u"sort_lcid", u"tolowe"})
        EXPECT_EQ(FindFoundItemFunc(CStrW(other)), -1) << Show(other);
    CStrW item(u"x");
    EXPECT_TRUE(ApplyFoundItemFuncW(3, item, CStrW(u"")));
    EXPECT_EQ(U(item), u"X");
    // The table holds 71 entries, indexes 0 to 70, so index 71 is one past the end and the apply
    // reports false.
    EXPECT_FALSE(ApplyFoundItemFuncW(71, item, CStrW(u"")));
}

TEST_F(ChainTest, InterpreterResultsAndFailures) {
    struct Case {
        std::u16string_view templ; // the "$" stands at 0, the "&" at 1
        std::u16string_view item;
        std::u16string_view expected;
        int result;
    } cases[] = {
        {u"$&", u"AbC", u"AbC", 0},
        {u"$&X", u"AbC", u"AbC", 0},
        {u"$&tolower", u"AbC", u"AbC", 0},
        {u"$&tolower{}", u"ABC", u"abc", 11},
        {u"$&tolower{}&toupper{}", u"aBc", u"ABC", 21},
        {u"$&tolower{}X", u"ABC", u"abc", 11},
        {u"$&tolower{}&", u"ABC", u"abc", 0},
        {u"$&ToLower{}", u"ABC", u"ABC", 0},
        {u"$&tolower{}&nosuch{}", u"ABC", u"abc", 0},
        {u"$&{x}", u"ABC", u"ABC", 0},
        {u"$&set{abc", u"x", u"x", 0},
        {u"$&set{a\\}b}", u"x", u"a}b", 11},
        {u"$&set{a\\,b}", u"x", u"a\\", 11},
        {u"$&set\\{x}{y}", u"x", u"x", 0},          // the name holds an escaped brace
        {u"$&to\\x6cower{}", u"AB", u"ab", 14},     // names are unescaped before the lookup
        {u"$&set{a\\\\}b}", u"x", u"a\\}b", 12},   // "\\}" counts as escaped: the next "}" closes
        {u"$&set{}}", u"x", u"", 7},
        {u"$&this{}&this{}&this{}", u"q", u"q", 22},
    };
    // The step list starts at the "&" at index 1. "$&tolower{}" returns 11, its whole length,
    // while "$&set{}}" returns 7 because the first "}" at index 6 closes the step. Text after a
    // closed step that does not start with "&" ends the chain, as in "$&tolower{}X". A later
    // failure returns 0 yet keeps earlier changes: "$&tolower{}&nosuch{}" still leaves "abc".
    for (const Case& c : cases) {
        int r = -1;
        CStrW item = W(c.item);
        r = RunFoundItemChainW(item, W(c.templ), 1);
        EXPECT_EQ(Show(U(item)), Show(c.expected)) << Show(c.templ);
        EXPECT_EQ(r, c.result) << Show(c.templ);
    }
    // Positions outside the text and a position that holds no "&".
    CStrW item(u"A");
    EXPECT_EQ(RunFoundItemChainW(item, CStrW(u"$&tolower{}"), 0), 0);
    EXPECT_EQ(RunFoundItemChainW(item, CStrW(u"$&tolower{}"), 11), 0);
    EXPECT_EQ(RunFoundItemChainW(item, CStrW(u"$&tolower{}"), -5), 0);
    EXPECT_EQ(RunFoundItemChainW(item, CStrW(u""), 0), 0);
}

// Escaped backslash, t, n, r, 0, parentheses and braces become their units; "\x" reads up to four
// hex digits after optional blanks and a 0x prefix, so "\x41424" gives U+4142 then "4". A "\x"
// with no digit, an unknown escape, "\," and a trailing backslash stay as written, and two escaped
// surrogate halves form the pair for U+1F600.
TEST_F(ChainTest, Unescaping) {
    struct Case {
        std::u16string_view in, out;
    } cases[] = {
        {u"a\\\\b", u"a\\b"},
        {u"\\t\\n\\r", u"\t\n\r"},
        {u"a\\0b", std::u16string_view(u"a\0b", 3)},
        {u"\\(\\)\\{\\}", u"(){}"},
        {u"\\x41", u"A"},
        {u"\\x4142", u"\u4142"},
        {u"\\x41424", u"\u41424"},
        {u"\\xg", u"\\xg"},
        {u"\\x", u"\\x"},
        {u"\\x 41z", u"Az"},     // leading blanks are read
        {u"\\x0x4z", u"\u0004z"}, // a 0x prefix is read
        {u"\\q\\", u"\\q\\"},
        {u"\\,", u"\\,"},
        {u"\\xD83D\\xDE00", u"\U0001F600"},
    };
    for (const Case& c : cases) {
        CStrW t = W(c.in);
        UnescapeFuncTextW(t);
        EXPECT_EQ(Show(U(t)), Show(c.out)) << Show(c.in);
    }
    // Bytes: "\x414\t" unescapes to 'A', a plain '4' and a tab.
    CStrA a("\\x414\\t");
    UnescapeFuncTextA(a);
    EXPECT_EQ(std::string(a.GetBuffer(), size_t(a.GetLength())), "A4\t"); // two digits for bytes
}

// Collects the pieces SplitFoundItemArgsW produces so a whole split compares in one EXPECT_EQ.
std::vector<std::u16string> Split(std::u16string_view text) {
    CStrArrayW out;
    SplitFoundItemArgsW(W(text), out);
    std::vector<std::u16string> v;
    for (int i = 0; i < out.GetCount(); ++i)
        v.push_back(U(*out.ElementAt(i)));
    return v;
}

TEST_F(ChainTest, ArgumentSplitting) {
    using V = std::vector<std::u16string>;
    // An empty text still yields one empty argument, and an empty piece between two commas is
    // kept.
    EXPECT_EQ(Split(u""), V{u""});
    EXPECT_EQ(Split(u" a , b "), (V{u"a", u"b"}));
    EXPECT_EQ(Split(u"a,,b"), (V{u"a", u"", u"b"}));
    // Quotes of either kind group commas and are removed; blanks outside them are trimmed, blanks
    // inside kept, and an escaped double quote inside double quotes becomes a plain one.
    EXPECT_EQ(Split(u"'a,b',c"), (V{u"a,b", u"c"}));
    EXPECT_EQ(Split(u"'"), V{u"'"});
    EXPECT_EQ(Split(u"\"a\\\"b\""), V{u"a\"b"});
    EXPECT_EQ(Split(u" \t'  x '\t"), V{u"  x "});
    EXPECT_EQ(Split(u"\"\""), V{u""});
    EXPECT_EQ(Split(u"\"a\\\""), V{u"\"a\\\""}); // a backslash before the closing quote: no quotes removed
    EXPECT_EQ(Split(u"'a,b,c"), (V{u"'a", u"b", u"c"})); // a quote never closed quotes nothing
    EXPECT_EQ(Split(u"x'@8,8@',y"), (V{u"x'", u"'", u"y"})); // the marker splits inside quotes too
    EXPECT_EQ(Split(u"a@8,8@b"), (V{u"a@8", u"8@b"}));          // without quotes only commas split
    // Quotes are removed only where they enclose a whole argument, so the unmatched quote ending
    // d" stays.
    EXPECT_EQ(Split(u"a, 'b' ,\"c\",d\""), (V{u"a", u"b", u"c", u"d\""}));
    EXPECT_EQ(Split(u"a,'b'"), (V{u"a", u"b"}));
    EXPECT_EQ(Split(u"a,b'"), (V{u"a", u"b'"}));
}

// The comma marking is a scanner; it must give exactly what the search and replace of the pattern library gives
// with the quoted-string pattern and the marker template.
TEST_F(ChainTest, CommaMarkingMatchesThePatternPath) {
    // The pattern matches a quoted string of either kind, with backslash escapes inside, or a bare
    // comma in group 10; the template keeps each quoted string and wraps each bare comma as
    // "@8,8@", the marker the splitter cuts at.
    const CStrW pattern(u"/(('(([^\\\\'])|(\\\\.))*')|(\"(([^\\\\\"])|(\\\\.))*\"))|([,])/");
    const CStrW templ(u"(?1$&)(?10@8$&8@)");
    // The alphabet mixes quotes, backslashes, commas, blanks, the marker's own units, a zero unit
    // and a lone high surrogate, so texts hit unclosed quotes, trailing escapes and ready-made
    // markers.
    const char16_t alphabet[] = {u'a', u',', u'\'', u'"', u'\\', u' ', u'\t', u'\n', u'\r', u'@', u'8', u'\0', 0xD800, u'x'};
    // A fixed seed makes every round repeatable, and a failing text is printed with the assertion.
    std::mt19937 rng(15);
    for (int round = 0; round < 6000; ++round) {
        std::u16string text;
        const int n = int(rng() % 24);
        for (int i = 0; i < n; ++i)
            text += alphabet[rng() % std::size(alphabet)];
        CStrW viaPattern = W(text);
        SearchReplacePairW(viaPattern, pattern, templ);
        const std::vector<char16_t> marked = fnargs::MarkArgumentCommas(text.data(), text.size());
        ASSERT_EQ(Show(U(viaPattern)), Show(std::u16string(marked.begin(), marked.end()))) << Show(text);
    }
}

// A parsed chain is kept per template text and position: the same buffer with another text, and another position
// in the same text, are other chains.
TEST_F(ChainTest, ChainsAreKeyedByTextAndPosition) {
    CStrW templ(u"$&tolower{}$&toupper{}");
    CStrW item(u"aB");
    // Position 1 runs "$&tolower{}" and position 12 runs "$&toupper{}"; both return 11, the length
    // of their own step counted from the "$".
    EXPECT_EQ(RunFoundItemChainW(item, templ, 1), 11);
    EXPECT_EQ(U(item), u"ab");
    EXPECT_EQ(RunFoundItemChainW(item, templ, 12), 11);
    EXPECT_EQ(U(item), u"AB");
    // The edited text must be parsed again; applying the chain cached for this buffer and position
    // would lower "Q" and return 11.
    templ.GetAt(3) = u'x'; // "$&txlower{}" in the same buffer
    item = u"Q";
    EXPECT_EQ(RunFoundItemChainW(item, templ, 1), 0);
    EXPECT_EQ(U(item), u"Q");
    // More templates than the cache holds.
    for (int round = 0; round < 2; ++round) {
        // Two rounds of 80 distinct templates exceed the cache, so the second round passes only if
        // evicted chains are parsed again and no stale chain is applied to a reused buffer.
        for (int k = 0; k < 80; ++k) {
            CStrW t;
            t.Format(u"$&append{%d}", k);
            CStrW it(u"n");
            // With the "&" at 1 the whole template is consumed, and the item becomes "n" followed
            // by k.
            EXPECT_EQ(RunFoundItemChainW(it, t, 1), t.GetLength());
            CStrW expected;
            expected.Format(u"n%d", k);
            EXPECT_EQ(U(it), U(expected));
        }
    }
}

// Inside "(?0...)" the chain's item is each match, so "Ab" becomes "ab"; literal text such as the
// brackets is written around the result, and a "$&" after a chain writes the item the chain left,
// giving "a, ba, b".
TEST_F(ChainTest, ThroughTheReplacementEngine) {
    struct Case {
        const char16_t* search;
        const char16_t* replacement;
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"/(\\w+)/", u"(?0$&tolower{})", u"Ab, cD; eF", u"ab, cd; ef"},
        {u"/(\\w+)/", u"(?0$&toupper{}&reverse{})", u"Ab, cD; eF", u"BA, DC; FE"},
        // A plain template applies to the text around the matches.
        {u"/(\\w+)/", u"$&toupper{}&reverse{}", u"Ab, cD; eF", u"Ab ,cD ;eF"},
        {u"/(\\w+)/", u"(?0$&trim{}&tolower{}&truncate_at{2})", u"ABC DEF", u"ab de"},
        {u"/(\\w+)/", u"(?0[$&replace{a,b}&nodup_chars{b}])", u"aab xa", u"[b] [xb]"},
        {u"/(\\w+)/", u"(?0$&ToLower{})", u"AB", u"ABToLower{}"}, // an unknown name: the chain stays as text
        {u"/(\\w+)/", u"(?0$&set{\\(x\\)})", u"AB", u"(x)"},
        {u"/(\\w+)/", u"(?0$&set{'a, b'}$&)", u"AB", u"a, ba, b"},
    };
    for (const Case& c : cases) {
        CMatchResultW target(c.text);
        EXPECT_EQ(Show(U(ReplaceByTemplateW(c.search, target, c.replacement))), Show(std::u16string_view(c.expected)))
            << Show(c.replacement);
    }
    // SearchReplacePairW edits the string in place: each word is uppercased and then gets "!".
    CStrW rule(u"x Yz");
    SearchReplacePairW(rule, CStrW(u"/\\w+/"), CStrW(u"(?0$&toupper{}&append{!})"));
    EXPECT_EQ(U(rule), u"X! YZ!");
}

} // namespace
