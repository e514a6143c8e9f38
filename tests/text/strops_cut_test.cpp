/*
 * Tests the in-place cutting, deleting, deduplicating and trimming members of the wide string
 * class, mostly through tables of cases. Each case names an operation, the starting text and the
 * text expected afterwards. RunCases builds each input with W, runs the operation, and checks the
 * result text, an unchanged capacity and a zero unit just past the new length. A few direct checks
 * cover the byte and 32-bit strings, and a final chain runs many of the members on an empty
 * string.
 */
#include "text/str.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/text/unit_text.h"

namespace {

// One table row: what labels failure messages, op changes the string it is given, in is the
// starting text and out the expected text.
struct Case {
    const char* what;
    std::function<void(CStrW&)> op;
    // Held as u16string with an explicit length where needed, so rows can carry embedded zero
    // units, as the RemoveChar NUL and NoDup NUL rows do.
    std::u16string in, out;
};

// Fails the row but keeps going, so one table reports every broken case in a single run.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& k : cases) {
        CStrW s = W(k.in);
        // Taken before the operation; an equal capacity afterwards shows the member shortened the
        // text within its own buffer rather than reallocating.
        const int capacity = s.GetCapacity();
        k.op(s);
        EXPECT_EQ(Text(s), k.out) << k.what << " on " << std::string(k.in.begin(), k.in.end());
        EXPECT_EQ(s.GetCapacity(), capacity) << k.what; // in place
        // The terminator must move with the length: "abcabc" truncated at 'c' becomes "ab" and
        // needs a zero at index 2, not just the old one at index 6.
        EXPECT_EQ(s.GetBuffer()[s.GetLength()], 0) << k.what;
    }
}

TEST(StrCut, CutAtFoundUnitOrNeedle) {
    // Arguments run needle, start offset, backward, ignore case. Truncate keeps the text before
    // the match and Shrink keeps the text after it. For example, backward TruncateAtChar finds the
    // last 'c' at index 5 and keeps "abcab". A start of -5 finds nothing and changes nothing.
    const int D = S_DEFAULT_OFFSET;
    RunCases({
        {"TruncateAtChar", [](CStrW& s) { s.TruncateAtChar(u'c', D, false, false); }, u"abcabc", u"ab"},
        {"TruncateAtChar backward", [](CStrW& s) { s.TruncateAtChar(u'c', D, true, false); }, u"abcabc", u"abcab"},
        {"TruncateAtChar from 4", [](CStrW& s) { s.TruncateAtChar(u'c', 4, false, false); }, u"abcabc", u"abcab"},
        {"TruncateAtChar incase", [](CStrW& s) { s.TruncateAtChar(u'C', D, false, true); }, u"abcabc", u"ab"},
        {"TruncateAtChar absent", [](CStrW& s) { s.TruncateAtChar(u'C', D, false, false); }, u"abc", u"abc"},
        {"TruncateAtChar bad start", [](CStrW& s) { s.TruncateAtChar(u'a', -5, false, false); }, u"abc", u"abc"},
        {"TruncateAtStr", [](CStrW& s) { s.TruncateAtStr(CStrW(u"ca"), D, false, false); }, u"abcabc", u"ab"},
        {"TruncateAtStr at 0", [](CStrW& s) { s.TruncateAtStr(CStrW(u"AB"), D, true, true); }, u"abx", u""},
        {"ShrinkAtStr", [](CStrW& s) { s.ShrinkAtStr(CStrW(u"bc"), D, false, false); }, u"abcd", u"d"},
        {"ShrinkAtStr absent", [](CStrW& s) { s.ShrinkAtStr(CStrW(u"bd"), D, false, false); }, u"abcd", u"abcd"},
        {"ShrinkAtStr backward", [](CStrW& s) { s.ShrinkAtStr(CStrW(u"a"), D, true, false); }, u"abab", u"b"},
        {"ShrinkAtChar at the end", [](CStrW& s) { s.ShrinkAtChar(u'd', D, false, false); }, u"abcd", u""},
        {"ShrinkAtChar incase", [](CStrW& s) { s.ShrinkAtChar(u'B', D, false, true); }, u"abcb", u"cb"},
        {"ShrinkAtCharType", [](CStrW& s) { s.ShrinkAtCharType(SYM_DIGIT, D, true); }, u"a1b2c", u"c"},
    });
}

TEST(StrCut, Deletions) {
    // RemoveChars takes set, ignore case, exclude. With exclude only members of the set survive,
    // so an empty set with exclude empties the text, while a null set removes nothing. SYM_INVERT
    // | SYM_ALPHANUM drops every unit that is not alphanumeric: in "a-1 é\\n" the dash, blank and
    // backslash go and the letter n stays.
    RunCases({
        {"RemoveChars", [](CStrW& s) { s.RemoveChars(u"ab", false, false); }, u"abcab", u"c"},
        {"RemoveChars exclude", [](CStrW& s) { s.RemoveChars(u"ab", false, true); }, u"abcab", u"abab"},
        {"RemoveChars exclude, empty set", [](CStrW& s) { s.RemoveChars(u"", false, true); }, u"abc", u""},
        {"RemoveChars null set", [](CStrW& s) { s.RemoveChars(nullptr, false, false); }, u"abc", u"abc"},
        {"RemoveChars incase", [](CStrW& s) { s.RemoveChars(u"aÉ", true, false); }, u"AxéaÉ", u"x"},
        {"RemoveChar", [](CStrW& s) { s.RemoveChar(u'a', false); }, u"aAbab", u"Abb"},
        {"RemoveChar incase", [](CStrW& s) { s.RemoveChar(u'a', true); }, u"aAbab", u"bb"},
        {"RemoveChar NUL", [](CStrW& s) { s.RemoveChar(0, false); }, std::u16string(u"a\0b\0", 4), u"ab"},
        {"RemoveCharClass digits", [](CStrW& s) { s.RemoveCharClass(SYM_DIGIT); }, u"a1b22", u"ab"},
        {"RemoveCharClass not alnum", [](CStrW& s) { s.RemoveCharClass(SYM_INVERT | SYM_ALPHANUM); },
         u"a-1 é\\n", u"a1én"},
    });
}

TEST(StrCut, RunsAndRepeats) {
    // NoDup shrinks a run to its first unit and keeps that unit's case, so "xAaAy" becomes "xAy".
    // Collapse writes the given unit in place of the run, so the same input gives "xay".
    // NoRepeatStr keeps the first occurrence and drops later ones in one pass. "abaabb" loses the
    // "ab" at index 3 and becomes "abab"; the "ab" formed by the join is not rescanned. NoRepeat
    // works on single units: U+1F601's high surrogate repeats U+1F600's and is dropped, leaving a
    // lone 0xDE01.
    RunCases({
        {"NoDup", [](CStrW& s) { s.NoDup(u'a', false); }, u"baaac", u"bac"},
        {"NoDup incase", [](CStrW& s) { s.NoDup(u'a', true); }, u"bAAc", u"bAc"},
        {"NoDup incase keeps the first form", [](CStrW& s) { s.NoDup(u'a', true); }, u"xAaAy", u"xAy"},
        {"NoDup NUL", [](CStrW& s) { s.NoDup(0, false); }, std::u16string(u"a\0\0\0b", 5),
         std::u16string(u"a\0b", 3)},
        {"Collapse incase", [](CStrW& s) { s.Collapse(u'a', true); }, u"bAAc", u"bac"},
        {"Collapse incase", [](CStrW& s) { s.Collapse(u'a', true); }, u"xAaAy", u"xay"},
        {"Collapse", [](CStrW& s) { s.Collapse(u'a', false); }, u"aAaaA", u"aAaA"},
        {"NoDupChars", [](CStrW& s) { s.NoDupChars(CStrW(u"ab"), false); }, u"aabbab", u"abab"},
        {"NoDupChars", [](CStrW& s) { s.NoDupChars(CStrW(u"ab"), false); }, u"aabbbac", u"abac"},
        {"NoDupChars no run", [](CStrW& s) { s.NoDupChars(CStrW(u"ab"), false); }, u"abab", u"abab"},
        {"NoDupChars other unit ends run", [](CStrW& s) { s.NoDupChars(CStrW(u"a"), false); }, u"aacaa", u"aca"},
        {"NoDupChars incase", [](CStrW& s) { s.NoDupChars(CStrW(u"B"), true); }, u"xbBbx", u"xbx"},
        {"NoDupChars empty set", [](CStrW& s) { s.NoDupChars(CStrW(), false); }, u"aa", u"aa"},
        {"NoDupStr", [](CStrW& s) { s.NoDupStr(CStrW(u"ab"), false); }, u"xababababy", u"xaby"},
        {"NoDupStr", [](CStrW& s) { s.NoDupStr(CStrW(u"ab"), false); }, u"abababx", u"abx"},
        {"NoDupStr no double", [](CStrW& s) { s.NoDupStr(CStrW(u"ab"), false); }, u"aab", u"aab"},
        {"NoDupStr incase", [](CStrW& s) { s.NoDupStr(CStrW(u"ab"), true); }, u"abABab", u"ab"},
        {"NoDupStr incase keeps the text's copy", [](CStrW& s) { s.NoDupStr(CStrW(u"ab"), true); }, u"xAbaBy",
         u"xAby"},
        {"NoDupStr empty needle", [](CStrW& s) { s.NoDupStr(CStrW(), false); }, u"aa", u"aa"},
        {"NoRepeatStr", [](CStrW& s) { s.NoRepeatStr(CStrW(u"ab"), false); }, u"abxabyab", u"abxy"},
        {"NoRepeatStr", [](CStrW& s) { s.NoRepeatStr(CStrW(u"ab"), false); }, u"ab-ab-ab", u"ab--"},
        {"NoRepeatStr once", [](CStrW& s) { s.NoRepeatStr(CStrW(u"ab"), false); }, u"xab", u"xab"},
        {"NoRepeatStr joined text", [](CStrW& s) { s.NoRepeatStr(CStrW(u"ab"), false); }, u"abaabb", u"abab"},
        {"NoRepeatStr incase", [](CStrW& s) { s.NoRepeatStr(CStrW(u"ab"), true); }, u"aBxAby", u"aBxy"},
        {"NoRepeat", [](CStrW& s) { s.NoRepeat(false); }, u"abcabc", u"abc"},
        {"NoRepeat", [](CStrW& s) { s.NoRepeat(false); }, u"banana", u"ban"},
        {"NoRepeat incase", [](CStrW& s) { s.NoRepeat(true); }, u"aAbB", u"ab"},
        {"NoRepeat surrogates as units", [](CStrW& s) { s.NoRepeat(false); }, u"\U0001F600\U0001F601",
         u"\U0001F600\xDE01"},
        {"CollapseStr", [](CStrW& s) { s.CollapseStr(CStrW(u"ab"), false); }, u"ababxab", u"abxab"},
        {"CollapseStr", [](CStrW& s) { s.CollapseStr(CStrW(u"ab"), false); }, u"ab-abab", u"ab-ab"},
        {"CollapseStr incase", [](CStrW& s) { s.CollapseStr(CStrW(u"ab"), true); }, u"xABaBy", u"xaby"},
        {"CollapseStr overlapping", [](CStrW& s) { s.CollapseStr(CStrW(u"aa"), false); }, u"aaaaa", u"aaa"},
        {"CollapseStr empty needle", [](CStrW& s) { s.CollapseStr(CStrW(), false); }, u"abab", u"abab"},
    });
    // Code points of every plane in the seen-set.
    CStr32 c = Make(std::u32string{0x1F600, U'a', 0x1F600, 0x110000, 0x110000, 0x10FFFF, U'a'});
    // The seen set must hold values above 0x10FFFF as well; the second 0x110000 and the second 'a'
    // are dropped.
    c.NoRepeat(false);
    EXPECT_EQ(Text(c), (std::u32string{0x1F600, U'a', 0x110000, 0x10FFFF}));
    CStrA a("\xC9\xE9x\xE9");
    // Ignoring case in the byte string relates 0xE9 to 0xC9 through code page 1252. The later é
    // counts as a repeat of the earlier É, which keeps its form.
    a.NoRepeat(true);
    EXPECT_EQ(Text(a), std::string("\xC9x"));
}

TEST(StrCut, Trims) {
    // TrimSpaces removes only the blank character, so a tab at either end stops it. RemoveSuffix
    // and RemovePrefix strip one copy only: "a.txt.txt" keeps "a.txt". An inverted class trims
    // from the right until a digit, so "12a3b!" keeps "12a3". A class mask of 0 matches no unit
    // and trims nothing.
    RunCases({
        {"TrimSpaces", [](CStrW& s) { s.TrimSpaces(); }, u"  a b  ", u"a b"},
        {"TrimSpaces tab stays", [](CStrW& s) { s.TrimSpaces(); }, u"\t a \t", u"\t a \t"},
        {"TrimSpaces all", [](CStrW& s) { s.TrimSpaces(); }, u"   ", u""},
        {"TrimLeftSpaces", [](CStrW& s) { s.TrimLeftSpaces(); }, u" a ", u"a "},
        {"TrimRightSpaces", [](CStrW& s) { s.TrimRightSpaces(); }, u" a ", u" a"},
        {"TrimChars", [](CStrW& s) { s.TrimChars(u" x"); }, u"xx  ", u""},
        {"TrimChars", [](CStrW& s) { s.TrimChars(u"xy"); }, u"xyaxby", u"axb"},
        {"TrimChars empty set", [](CStrW& s) { s.TrimChars(u""); }, u"  ", u"  "},
        {"TrimLeftChars", [](CStrW& s) { s.TrimLeftChars(u"x"); }, u"xaxx", u"axx"},
        {"TrimRightChars", [](CStrW& s) { s.TrimRightChars(u"x"); }, u"xaxx", u"xa"},
        {"TrimCharsNoCase", [](CStrW& s) { s.TrimCharsNoCase(u"x"); }, u"XxaX", u"a"},
        {"TrimLeftCharsNoCase", [](CStrW& s) { s.TrimLeftCharsNoCase(u"É"); }, u"éÉa", u"a"},
        {"TrimRightCharsNoCase", [](CStrW& s) { s.TrimRightCharsNoCase(u"x"); }, u"xaX", u"xa"},
        {"TrimCharClass", [](CStrW& s) { s.TrimCharClass(SYM_SPACE); }, u"\t\n a b\r ", u"a b"},
        {"TrimLeftCharClass", [](CStrW& s) { s.TrimLeftCharClass(SYM_DIGIT); }, u"12a3", u"a3"},
        {"TrimRightCharClass inverted", [](CStrW& s) { s.TrimRightCharClass(SYM_INVERT | SYM_DIGIT); }, u"12a3b!",
         u"12a3"},
        {"TrimCharClass all", [](CStrW& s) { s.TrimCharClass(SYM_ALPHA); }, u"abc", u""},
        {"TrimCharClass mask 0", [](CStrW& s) { s.TrimCharClass(0); }, u"abc", u"abc"},
        {"RemoveSuffix", [](CStrW& s) { s.RemoveSuffix(u".txt"); }, u"a.txt.txt", u"a.txt"},
        {"RemoveSuffix whole", [](CStrW& s) { s.RemoveSuffix(u".txt"); }, u".txt", u""},
        {"RemoveSuffix longer", [](CStrW& s) { s.RemoveSuffix(u"x.txt"); }, u".txt", u".txt"},
        {"RemoveSuffixNoCase", [](CStrW& s) { s.RemoveSuffixNoCase(u".TXT"); }, u"a.Txt", u"a"},
        {"RemovePrefix absent", [](CStrW& s) { s.RemovePrefix(u"ab"); }, u"xab", u"xab"},
        {"RemovePrefix", [](CStrW& s) { s.RemovePrefix(u"ab"); }, u"abab", u"ab"},
        {"RemovePrefix null", [](CStrW& s) { s.RemovePrefix(nullptr); }, u"ab", u"ab"},
        {"RemovePrefixNoCase", [](CStrW& s) { s.RemovePrefixNoCase(u"AB"); }, u"aBc", u"c"},
    });
    CStrA a("abXab");
    // The prefix is removed first and then the suffix from what remains: "abXab" loses both copies
    // of "ab" and leaves "X".
    a.RemovePrefixAndSuffix("ab");
    EXPECT_EQ(Text(a), "X");
    a = "ab";
    a.RemovePrefixAndSuffix("ab"); // the suffix step finds nothing left
    EXPECT_EQ(Text(a), "");
    a = "Ab-aB";
    // Case is ignored on both ends, so "Ab" and "aB" both match "ab".
    a.RemovePrefixAndSuffixNoCase("ab");
    EXPECT_EQ(Text(a), "-");
    CStr32 c = Make(std::u32string{U' ', 0x1F600, U' '});
    // A supplementary code point is one unit here and is neither trimmed nor split.
    c.TrimSpaces();
    EXPECT_EQ(Text(c), std::u32string{0x1F600});
}

TEST(StrCut, EmptyStrings) {
    CStrW empty;
    // Each member returns the string itself, which lets the calls chain. On empty text even the
    // settings that match everything, such as SYM_INVERT alone or exclude with a one-unit set,
    // must leave length 0 and a terminator at index 0.
    empty.TrimSpaces().TrimChars(u"x").TrimCharClass(SYM_INVERT).RemoveChars(u"a", true, true).NoRepeat(true);
    empty.NoDup(u'a', false).Collapse(u'a', false).CollapseStr(CStrW(u"a"), false).RemovePrefix(u"a");
    empty.NoDupChars(CStrW(u"a"), false).RemoveCharClass(SYM_INVERT).RemoveSuffixNoCase(u"a");
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(empty.GetBuffer()[0], 0);
}

} // namespace
