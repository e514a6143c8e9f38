// The functions, family by family, on the examples of their descriptions, plus extreme counts, surrogate pairs,
// zero units and the value sources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "fnlib/founditemfuncs.h"
#include "platform/keystore.h"
#include "tests/fnlib/chain_util.h"
#include "tests/scratch_folder.h"
#include "text/system.h"

using namespace fntest;
using namespace std::literals;

namespace {

// Drives each found-item function through the interpreter by putting its chain after a "$" at
// position 1, mostly through RunCases, which checks both the resulting item and that the whole
// chain was consumed. FnTest installs the functions before each test; FnValueTest adds a scratch
// folder, points QUILLON_REGISTRY_DIR at it for stored values and clears the test variables
// afterwards. The tests cover ordinary, empty and absent arguments, counts at and past the int32
// limits, surrogate pairs and zero units, environment, special and stored values, and the byte and
// code-point interpreters, which also set TextMode.
class FnTest : public ::testing::Test {
  protected:
    void SetUp() override { InstallFoundItemFunctions(); }
};

// Empty arguments: head{} keeps nothing, tail{} and mid{} keep everything and truncate_at{}
// empties the item. Negative positions count from the end: remove{-1} drops "c", truncate_at{-1}
// keeps "ab", shrink_at{-1} keeps "c" and set_at{-1,x} rewrites the last unit. A start at or past
// the end leaves the item, except that mid with a count of 0 empties it.
TEST_F(FnTest, CaseExtractionAndDeletion) {
    // Setting a unit to "\0" cuts the item there, so set_at{1,\0} leaves "a". On delete_char and
    // delete_chars a 1 ignores case; the third delete_chars argument deletes every unit outside
    // the list instead, so an empty list empties the item. On delete_char_type 1 keeps only that
    // type. change_case{} gives sentence case, fill{x} writes one unit and fill{} leaves the item.
    RunCases({
        {u"abc", u"&head{}", u""},
        {u"abc", u"&tail{}", u"abc"},
        {u"abc", u"&mid{}", u"abc"},
        {u"abc", u"&shrink_at{}", u"abc"},
        {u"abc", u"&truncate_at{}", u""},
        {u"abc", u"&head{0}", u""},
        {u"abc", u"&tail{0}", u"abc"},
        {u"abc", u"&head{2}", u"ab"},
        {u"abc", u"&tail{2}", u"bc"},
        {u"abc", u"&mid{1}", u"bc"},
        {u"abc", u"&mid{1,1}", u"b"},
        {u"abc", u"&mid{1,END}", u"bc"},
        {u"abc", u"&mid{5,0}", u""},
        {u"abc", u"&mid{5,1}", u"abc"},
        {u"abc", u"&remove{-1}", u"ab"},
        {u"abc", u"&remove{1,1}", u"ac"},
        {u"abc", u"&remove{1,end}", u"abc"},
        {u"abc", u"&remove{3}", u"abc"},
        {u"abc", u"&remove{7}", u"abc"},
        {u"abc", u"&remove{7,2}", u"abc"},
        {u"abc", u"&remove{}", u"abc"},
        {u"abc", u"&truncate_at{-1}", u"ab"},
        {u"abc", u"&shrink_at{-1}", u"c"},
        {u"abc", u"&shrink_at{3}", u""},
        {u"abc", u"&set_at{-1,x}", u"abx"},
        {u"abc", u"&set_at{3,x}", u"abc"},
        {u"abc", u"&set_at{1,\\0}", u"a"},
        {u"abc", u"&set_at{1,}", u"abc"},
        {u"abcab", u"&delete_chars{ab,0,1}", u"abab"},
        {u"abcab", u"&delete_chars{,0,1}", u""},
        {u"aBcAb", u"&delete_chars{AB,1}", u"c"},
        {u"aAbA", u"&delete_char{a}", u"AbA"},
        {u"aAbA", u"&delete_char{a,1}", u"b"},
        {u"a1b2", u"&delete_char_type{SYM_DIGIT}", u"ab"},
        {u"a1b2", u"&delete_char_type{SYM_DIGIT,1}", u"12"},
        {u"a1b2", u"&delete_char_type{SYM_DIGIT,2}", u"ab"},
        {u"a1b2", u"&delete_char_type{NOTYPE}", u"a1b2"},
        {u"a1b2", u"&delete_char_type{NOTYPE,SYM_INVERT}", u""},
        {u"hello wORLD a_b", u"&change_case{CASE_MODE_CAPITALWORD}", u"Hello WORLD A_b"},
        {u"HELLO. WORLD", u"&change_case{}", u"Hello. world"},
        {u"HeLLo", u"&change_case{case_mode_toggle}", u"hEllO"},
        {u"HeLLo", u"&change_case{NOMODE}", u"Hello"},
        {u"AbC", u"&tolower{}", u"abc"},
        {u"AbC", u"&toupper{}", u"ABC"},
        {u"AbC", u"&invertcase{}", u"aBc"},
        {u"abc", u"&fill{x,3}", u"xxx"},
        {u"abc", u"&fill{x,0}", u""},
        {u"abc", u"&fill{x}", u"x"},
        {u"abc", u"&fill{}", u"abc"},
        {u"abc", u"&set{xyz}", u"xyz"},
        {u"abc", u"&set{}", u""},
        {u"abc", u"&clear{}", u""},
        {u"abc", u"&this{}", u"abc"},
        {u"abc", u"&reverse{}", u"cba"},
    });
}

// repeat with a count below 2, or none, leaves the item; swap leaves it when an index is out of
// range, absent or equal to the other. mix gives another order whenever one exists, so "ab"
// becomes "ba". substring_enclosed takes both delimiters, then a start offset and S_FROM_END,
// names matched in any case: from offset 2 of "x[a]y[b]" the first "[" is at 4, giving "b". No
// enclosed pair gives "", an empty closing delimiter leaves the item.
TEST_F(FnTest, ValuesShufflingAndEnclosedSubstrings) {
    RunCases({
        {u"ab", u"&repeat{3}", u"ababab"},
        {u"ab", u"&repeat{1}", u"ab"},
        {u"ab", u"&repeat{0}", u"ab"},
        {u"ab", u"&repeat{-2}", u"ab"},
        {u"ab", u"&repeat{}", u"ab"},
        {u"abc", u"&swap{0,-1}", u"cba"},
        {u"abc", u"&swap{0,3}", u"abc"},
        {u"abc", u"&swap{1,1}", u"abc"},
        {u"abc", u"&swap{1,}", u"abc"},
        {u"ab", u"&mix{}", u"ba"},
        {u"a", u"&mix{}", u"a"},
        {u"aaaa", u"&mix{}", u"aaaa"}, // no other order exists: the item stays
        {u"x[a]y[b]", u"&substring_enclosed{[,]}", u"a"},
        {u"x[a]y[b]", u"&substring_enclosed{[,],S_DEFAULT_OFFSET,S_FROM_END}", u"b"},
        {u"x[a]y[b]", u"&substring_enclosed{[,],s_default_offset,s_from_end}", u"b"},
        {u"x[a]y[b]", u"&substring_enclosed{[,],2}", u"b"},
        {u"x[a]", u"&substring_enclosed{(,)}", u""},
        {u"x[a]", u"&substring_enclosed{[,}", u"x[a]"},
        {u"a|b|c|d", u"&substring_enclosed{|,|}", u"b"},
        {u"a|b|c|d", u"&substring_enclosed{|,|,S_DEFAULT_OFFSET,S_FROM_END}", u"c"},
        {u"x<b>bold</b>", u"&substringi_enclosed{<B>,</B>}", u"bold"},
        {u"x<b>bold</b>", u"&substring_enclosed{<B>,</B>}", u""},
        // Backward searches follow the library's backward search: a start moved back so that the delimiter fits
        // still finds an occurrence that begins there.
        {u"abXcd", u"&substring_enclosed{ab,cd,0,S_FROM_END}", u"X"},
        {u"ab", u"&substring_enclosed{ab,ab,S_DEFAULT_OFFSET,S_FROM_END}", u""},
    });
    // A longer shuffle ends with another order of the same units.
    const std::u16string mixed = Chain(u"abcdefgh", u"&mix{}");
    // Sorting the shuffle restores "abcdefgh", so mix moved units without losing or adding any.
    EXPECT_NE(mixed, u"abcdefgh");
    EXPECT_EQ(Chain(mixed, u"&sort{}"), u"abcdefgh");
}

// nodup keeps the first unit of each run, while collapse writes the argument itself: on "xAaAy",
// ignoring case, nodup leaves "A" and collapse "a". nodup_chars shortens runs but not
// alternations, norepeat keeps only each unit's first occurrence ("banana" to "ban"), and
// norepeat_str drops later copies ("ab-ab-ab" to "ab--"). sort orders by unit value, uppercase
// first; sort_smart pairs both cases of a letter; sorti ignores case.
TEST_F(FnTest, DuplicatesAndSorting) {
    RunCases({
        {u"baaab", u"&nodup{a}", u"bab"},
        {u"xAaAy", u"&nodup{a,1}", u"xAy"},
        {u"xAaAy", u"&collapse{a,1}", u"xay"},
        {u"x\u0000\u0000y"sv, u"&collapse{}", u"x\u0000\u0000y"sv},
        {u"aabbbac", u"&nodup_chars{ab}", u"abac"},
        {u"abab", u"&nodup_chars{ab}", u"abab"},
        {u"abababx", u"&nodup_str{ab}", u"abx"},
        {u"abABab", u"&nodup_str{ab,1}", u"ab"},
        {u"abab", u"&nodup_str{}", u"abab"},
        {u"banana", u"&norepeat{}", u"ban"},
        {u"aAbB", u"&norepeat{1}", u"ab"},
        {u"ab-ab-ab", u"&norepeat_str{ab}", u"ab--"},
        {u"xab", u"&norepeat_str{ab}", u"xab"},
        {u"xababy", u"&collapse_str{ab}", u"xaby"},
        {u"ab-abab", u"&collapse_str{ab}", u"ab-ab"},
        {u"bBaA", u"&sort{}", u"ABab"},
        {u"bBaA", u"&sort_smart{}", u"AaBb"},
        {u"cBa", u"&sorti{}", u"aBc"},
    });
    // The locale sort: the locale is the second argument (the first is not read), the case mode the third. Any
    // locale gives a permutation; an English one groups the two cases of a letter.
    for (const char16_t* chain : {u"&sort_LCID{}", u"&sort_LCID{1049}", u"&sort_LCID{,0,sort_lcid_incase}",
                                  u"&sort_LCID{,2147483647}", u"&sort_LCID{,-2147483648,BOGUS}"})
        EXPECT_EQ(Chain(Chain(u"bBaAc", chain), u"&sort{}"), u"ABabc") << Show(chain);
    // Lowering these results gives "aabbc", so the two cases of each letter ended up next to each
    // other.
    for (const char16_t* chain : {u"&sort_LCID{,1033}", u"&sort_LCID{9999,1033,SORT_LCID_NONE}",
                                  u"&sort_LCID{,1033,sort_lcid_incase}", u"&sort_LCID{,1049}"})
        EXPECT_EQ(Chain(Chain(u"bBaAc", chain), u"&tolower{}"), u"aabbc") << Show(chain);
    // English: the inverted case order puts A before a.
    EXPECT_EQ(Chain(u"bBaA", u"&sort_LCID{,1033,SORT_LCID_INVERT_CASE}"), u"AaBb");
    // Without the inverted case order, lowercase comes first.
    EXPECT_EQ(Chain(u"bBaA", u"&sort_LCID{,1033,SORT_LCID_NONE}"), u"aAbB");
}

// truncate keeps what lies before the found unit and shrink what lies after it; S_FROM_END finds
// the last one, a 1 ignores case and the third argument is the start offset. From offset 2 of
// "a.b.c" the forward search finds the "." at 3, keeping "a.b"; backward it finds the one at 1,
// keeping "a". An offset of -1 or the length leaves the item. Shrinking at the first digit of
// "xyz123uvw" keeps "23uvw"; NOTYPE matches nothing and NOTYPE,1 every unit.
TEST_F(FnTest, TruncateAndShrinkBySearch) {
    RunCases({
        {u"a.b.c", u"&truncate_at_char{.}", u"a"},
        {u"a.b.c", u"&truncate_at_char{.,0,S_DEFAULT_OFFSET,S_FROM_END}", u"a.b"},
        {u"a.b.c", u"&shrink_at_char{.}", u"b.c"},
        {u"a.b.c", u"&shrink_at_char{.,0,S_DEFAULT_OFFSET,S_FROM_END}", u"c"},
        {u"a.b.c", u"&truncate_at_char{.,0,2}", u"a.b"},
        {u"a.b.c", u"&truncate_at_char{.,0,2,S_FROM_END}", u"a"},
        {u"a.b.c", u"&truncate_at_char{.,0,-1}", u"a.b.c"},
        {u"a.b.c", u"&truncate_at_char{.,0,5}", u"a.b.c"},
        {u"a,b", u"&truncate_at_char{\",\"}", u"a"},
        {u"abc", u"&truncate_at_char{B}", u"abc"},
        {u"abc", u"&truncate_at_char{B,1}", u"a"},
        {u"abc", u"&truncate_at_char{a}", u""},
        {u"abc", u"&shrink_at_char{c}", u""},
        {u"abcbc", u"&truncate_at_str{bc}", u"a"},
        {u"abcbc", u"&truncate_at_str{bc,0,S_DEFAULT_OFFSET,S_FROM_END}", u"abc"},
        {u"abcbc", u"&shrink_at_str{bc}", u"bc"},
        {u"abcbc", u"&shrink_at_str{bc,0,S_DEFAULT_OFFSET,S_FROM_END}", u""},
        {u"abab", u"&truncate_at_str{abab}", u""},
        // The library's backward search finds an occurrence that begins at the start moved back to fit.
        {u"abab", u"&truncate_at_str{abab,0,S_DEFAULT_OFFSET,S_FROM_END}", u""},
        {u"ab", u"&truncate_at_str{ab,0,S_DEFAULT_OFFSET,S_FROM_END}", u""},
        {u"xab", u"&truncate_at_str{ab,0,S_DEFAULT_OFFSET,S_FROM_END}", u"x"},
        {u"xyz123uvw", u"&truncate_at_char_type{SYM_DIGIT}", u"xyz"},
        {u"xyz123uvw", u"&shrink_at_char_type{SYM_DIGIT}", u"23uvw"},
        {u"xyz123uvw", u"&truncate_at_char_type{SYM_DIGIT,0,S_DEFAULT_OFFSET,S_FROM_END}", u"xyz12"},
        {u"xyz123uvw", u"&shrink_at_char_type{SYM_DIGIT,0,S_DEFAULT_OFFSET,S_FROM_END}", u"uvw"},
        {u"abc123", u"&truncate_at_char_type{SYM_ALPHA,1}", u"abc"},
        {u"abc123", u"&truncate_at_char_type{sym_alpha,SYM_INVERT}", u"abc"},
        {u"abc123", u"&truncate_at_char_type{SYM_ALPHA,2}", u""},
        {u"abc123", u"&truncate_at_char_type{NOTYPE}", u"abc123"},
        {u"abc123", u"&truncate_at_char_type{NOTYPE,1}", u""},
        {u"abc", u"&truncate_at_char{}", u"abc"},
    });
    // On an empty item every search finds nothing, even NOTYPE,1, and the item stays empty.
    for (const char16_t* chain : {u"&truncate_at_char{a}", u"&truncate_at_str{a}", u"&truncate_at_char_type{NOTYPE,1}",
                                  u"&shrink_at_char{a}", u"&shrink_at_str{a}", u"&shrink_at_char_type{NOTYPE,1}"})
        EXPECT_EQ(Chain(u"", chain), u"") << Show(chain);
}

TEST_F(FnTest, AppendInsertReplace) {
    // With DRELKREPVAR cleared the envvar functions read an empty value, so replace_envvar{a}
    // deletes each "a" and replace_range_envvar{,1,2} deletes "bc".
    unsetenv("DRELKREPVAR");
    CStrW user;
    GetUserNameStringW(user);
    // insert takes text then position: -1 and the length both append, a position past the end
    // leaves the item, none inserts at the front. replace's third argument picks the nth
    // occurrence, 0 meaning all, so replace{a,o,2} changes only the second "a" and 4 finds none;
    // the fourth ignores case; the fifth is the start offset. An empty replacement leaves the
    // item. replace_range takes offset and count, -1 meaning the last unit, a long count clamped.
    // to_unescaped ignores "\x".
    RunCases({
        {u"abc", u"&append{}", u"abc"},
        {u"abc", u"&append{\" \"}", u"abc "},
        {u"abc", u"&insert{X,-1}", u"abcX"},
        {u"abc", u"&insert{X,3}", u"abcX"},
        {u"abc", u"&insert{X,4}", u"abc"},
        {u"abc", u"&insert{X}", u"Xabc"},
        {u"abc", u"&insert_special{NOBODY}", u"abc"},
        {u"banana", u"&replace{a,o}", u"bonono"},
        {u"banana", u"&replace{a,o,2}", u"banona"},
        {u"banana", u"&replace{ana,X}", u"bXna"},
        {u"banana", u"&replace{A,o,0,1}", u"bonono"},
        {u"banana", u"&replace{a,o,0,0,2}", u"banono"},
        {u"banana", u"&replace{a,XY,0,0,2}", u"banXYnXY"},
        {u"banana", u"&replace{a,o,0,0,6}", u"banana"},
        {u"banana", u"&replace{a,}", u"banana"},
        {u"banana", u"&replace{a,o,-1}", u"banana"},
        {u"banana", u"&replace{a,o,4}", u"banana"},
        {u"banana", u"&replace_envvar{a}", u"bnn"},
        {u"banana", u"&replace_special{a,NOBODY}", u"banana"},
        {u"abcd", u"&replace_range{XY,1,2}", u"aXYd"},
        {u"abcd", u"&replace_range{XY,-1,1}", u"abcXY"},
        {u"abcd", u"&replace_range{XY,2,10}", u"abXY"},
        {u"abcd", u"&replace_range{XY,1,0}", u"abcd"},
        {u"abcd", u"&replace_range{XY,4,1}", u"abcd"}, // offset at the end: unchanged
        {u"abcd", u"&replace_range{XY,1}", u"abcd"},
        {u"", u"&replace_range{XY,-1,1}", u""},
        {u"", u"&replace_range{XY,0,1}", u""},
        {u"abcd", u"&replace_range_envvar{,1,2}", u"ad"},
        {u"a\\b\tc\r\n", u"&to_escaped{}", u"a\\\\b\\tc\\r\\n"},
        {u"a\\\\b\\tc\\r\\n", u"&to_unescaped{}", u"a\\b\tc\r\n"},
        {u"\\\\n", u"&to_unescaped{}", u"\\n"},
        {u"\\x41", u"&to_unescaped{}", u"\\x41"},
        {u"a\uFEFFb\\\\", u"&to_unescaped{}", u"a\uFEFFb\\"}, // U+FEFF in the item survives
        {u"", u"&to_escaped{1,2}", u""},
        {u"a\u0000"sv, u"&to_escaped{1,2}", u"a\\0"},
    });
    // USERNAME matches what GetUserNameStringW reports, in any letter case; an unknown name such
    // as NOBODY leaves the item, also for replace_range_special.
    EXPECT_EQ(Chain(u"abc", u"&insert_special{USERNAME,0}"), U(user) + u"abc");
    EXPECT_EQ(Chain(u"abc", u"&append_special{username}"), u"abc" + U(user));
    EXPECT_EQ(Chain(u"a-a", u"&replace_special{a,USERNAME,2}"), u"a-" + U(user));
    EXPECT_EQ(Chain(u"abcd", u"&replace_range_special{USERNAME,1,2}"), u"a" + U(user) + u"d");
    EXPECT_EQ(Chain(u"abcd", u"&replace_range_special{NOBODY,1,2}"), u"abcd");
}

TEST_F(FnTest, Trims) {
    // trim{} removes blanks only, so "  word\t " keeps its tab. An argument is a set of units
    // removed from both ends ("abba" empties); a second argument 1 ignores case. trim_str removes
    // at most one copy at each end, so "abab" loses one copy with trim_str_begin and both with
    // trim_str, and a string longer than the item changes nothing. Char-type trims invert with 1
    // or SYM_INVERT, so an empty type inverted trims every unit.
    RunCases({
        {u"  word\t ", u"&trim{}", u"word\t"},
        {u"  word ", u"&trim_begin{}", u"word "},
        {u"  word ", u"&trim_end{}", u"  word"},
        {u"xyyaxby", u"&trim{xy}", u"axb"},
        {u"xyyaxby", u"&trim_begin{xy}", u"axby"},
        {u"xyyaxby", u"&trim_end{xy}", u"xyyaxb"},
        {u"xyyaxby", u"&trim{XY}", u"xyyaxby"},
        {u"xyyaxby", u"&trim{XY,1}", u"axb"},
        {u"\t a \t", u"&trim{\" \t\"}", u"a"},
        {u"abba", u"&trim{ab}", u""},
        {u"abcab", u"&trim_str_begin{ab}", u"cab"},
        {u"abcab", u"&trim_str_end{ab}", u"abc"},
        {u"abcab", u"&trim_str{ab}", u"c"},
        {u"abcab", u"&trim_str_end{AB}", u"abcab"},
        {u"abcab", u"&trim_str_end{AB,1}", u"abc"},
        {u"abab", u"&trim_str_begin{ab}", u"ab"},
        {u"abab", u"&trim_str{ab}", u""},
        {u"xabab", u"&trim_str_end{ab}", u"xab"},
        {u"abab", u"&trim_str{}", u"abab"},
        {u"ab", u"&trim_str{abc}", u"ab"},
        {u"12ab34", u"&trim_char_type{SYM_DIGIT}", u"ab"},
        {u"12ab34", u"&trim_begin_char_type{SYM_DIGIT}", u"ab34"},
        {u"12ab34", u"&trim_end_char_type{SYM_DIGIT}", u"12ab"},
        {u"12ab34", u"&trim_char_type{SYM_DIGIT,1}", u"12ab34"},
        {u"12ab34", u"&trim_char_type{SYM_ALPHA,SYM_INVERT}", u"ab"},
        {u"12ab34", u"&trim_char_type{NOTYPE}", u"12ab34"},
        {u"12ab34", u"&trim_char_type{NOTYPE,1}", u""},
        {u"12ab34", u"&trim_char_type{,1}", u""},
    });
    // Every trim on an empty item gives an empty item.
    for (const char16_t* chain : {u"&trim{}", u"&trim_begin{x}", u"&trim_end{x,1}", u"&trim_str{x}", u"&trim_str_begin{x}",
                                  u"&trim_str_end{x}", u"&trim_char_type{,1}", u"&trim_begin_char_type{SYM_ALPHA}",
                                  u"&trim_end_char_type{SYM_ALPHA,1}"})
        EXPECT_EQ(Chain(u"", chain), u"") << Show(chain);
}

// Counts and positions at the int32 limits (and beyond, saturating) give defined results; a function that would
// grow the item past 2^28 units leaves it as it was.
TEST_F(FnTest, ExtremeCountsAndPositions) {
    // Values past int32 saturate: tail{99999999999} keeps all and remove{2,99999999999} drops from
    // 2 on. repeat{134217729} on two units would need 2^28 + 2 units and fill{x,268435457} 2^28 +
    // 1, so both leave "ab". A negative count to mid gives "", while negative counts to fill or a
    // negative insert offset leave the item.
    RunCases({
        {u"abc", u"&head{2147483647}", u"abc"},
        {u"abc", u"&head{-2147483648}", u"abc"},
        {u"abc", u"&tail{99999999999}", u"abc"},
        {u"abc", u"&mid{2147483647,2147483647}", u"abc"},
        {u"abc", u"&mid{1,2147483647}", u"bc"},
        {u"abc", u"&mid{1,-2147483648}", u""},
        {u"abc", u"&mid{-2147483648}", u"abc"},
        {u"abc", u"&remove{0,2147483647}", u""},
        {u"abc", u"&remove{2,99999999999}", u"ab"},
        {u"abc", u"&remove{-2147483648}", u"abc"},
        {u"abc", u"&truncate_at{-2147483648}", u"abc"},
        {u"abc", u"&shrink_at{2147483647}", u"abc"},
        {u"abc", u"&set_at{2147483647,x}", u"abc"},
        {u"abc", u"&swap{-2147483648,0}", u"abc"},
        {u"ab", u"&repeat{2147483647}", u"ab"},
        {u"ab", u"&repeat{134217729}", u"ab"}, // 2^28 + 2 units
        {u"", u"&repeat{2147483647}", u""},
        {u"ab", u"&fill{x,2147483647}", u"ab"},
        {u"ab", u"&fill{x,268435457}", u"ab"},
        {u"ab", u"&fill{x,-2147483648}", u"ab"},
        {u"ab", u"&fill{x,-1}", u"ab"},
        {u"abc", u"&insert{X,2147483647}", u"abc"},
        {u"abc", u"&insert{X,-2147483648}", u"abc"},
        {u"aaa", u"&replace{a,b,2147483647}", u"aaa"},
        {u"aaa", u"&replace{a,b,0,0,2147483647}", u"aaa"},
        {u"aaa", u"&replace{a,b,0,0,-2147483648}", u"aaa"},
        {u"abc", u"&replace_range{XY,2147483647,1}", u"abc"},
        {u"abc", u"&replace_range{XY,1,2147483647}", u"aXY"},
        {u"abc", u"&replace_range{XY,-2147483648,1}", u"abc"},
        {u"a.b", u"&truncate_at_char{.,0,2147483647}", u"a.b"},
        {u"a.b", u"&truncate_at_char{.,0,-2147483648,S_FROM_END}", u"a.b"},
        {u"x[a]", u"&substring_enclosed{[,],2147483647}", u""},
    });
}

TEST_F(FnTest, SurrogatePairsAndZeroUnits) {
    // Positions count UTF-16 units, so head{1} keeps a lone high surrogate, while reverse and
    // toupper keep a pair intact. A zero unit is ordinary: "\0" in arguments matches, inserts and
    // replaces it.
    RunCases({
        {u"a\U0001F600b", u"&reverse{}", u"b\U0001F600a"}, // the pair keeps its order
        {u"a\U0001F600b", u"&toupper{}", u"A\U0001F600B"},
        {u"\U0001F600\U0001F600", u"&nodup_str{\U0001F600}", u"\U0001F600"},
        {u"a", u"&append{\U0001F600}", u"a\U0001F600"},
        {u"a", u"&append{\\xD83D\\xDE00}", u"a\U0001F600"},
        {u"x\U0001F600y", u"&substring_enclosed{x,y}", u"\U0001F600"},
        {u"\U0001F600", u"&head{1}", u"\xD83D"}, // positions count UTF-16 units
        {u"a\u0000b"sv, u"&toupper{}", u"A\u0000B"sv},
        {u"a\u0000b"sv, u"&delete_char{\\0}", u"ab"},
        {u"a\u0000b"sv, u"&replace{\\0,-}", u"a-b"},
        {u"ab", u"&set{x\\0y}", u"x\u0000y"sv},
        {u"ab", u"&insert{\\0,1}", u"a\u0000b"sv},
        {u"a\u0000b"sv, u"&tail{2}", u"\u0000b"sv},
    });
}

// Every function, on an empty and a one-unit item, with argument texts of every shape: nothing crashes and the
// whole chain is consumed.
TEST_F(FnTest, EveryFunctionOnTinyItems) {
    // The argument texts cover empty, zero and negative values, flags, five int32 maximums, three
    // minimums, zero-unit escapes, quoted pieces with an escaped quote and empty trailing pieces,
    // a special-value name and a registry-style path.
    const std::u16string argTexts[] = {u"",
                                       u"0",
                                       u"-1",
                                       u"a,1,2,S_FROM_END",
                                       u"2147483647,2147483647,2147483647,2147483647,2147483647",
                                       u"-2147483648,-2147483648,-2147483648",
                                       u"SYM_WORD,SYM_INVERT,-1000,S_FROM_END",
                                       u"\\0,\\0,\\0",
                                       u"'a,b',\"c\\\"d\",,",
                                       u"TIME,1,1",
                                       u"HKCU\\Software\\Missing\\Value,0,1"};
    // Each of the 71 table entries runs with each of the 11 argument texts on an empty and a
    // one-unit item.
    for (const FoundItemFunc& f : FoundItemFuncTable) {
        for (const std::u16string& args : argTexts) {
            for (const std::u16string& item : {std::u16string(), std::u16string(u"x")}) {
                const std::u16string chain = u"&" + std::u16string(f.name) + u"{" + args + u"}";
                int r = 0;
                Chain(item, chain, &r);
                // The expected length adds one for the "$" Chain puts first; any other return
                // means a step was rejected or not fully consumed.
                EXPECT_EQ(r, int(chain.size()) + 1) << Show(chain);
            }
        }
    }
}

class FnValueTest : public FnTest {
  protected:
    void SetUp() override {
        FnTest::SetUp();
        // Points QUILLON_REGISTRY_DIR at the scratch folder, where RegistryValues writes its keys
        // before the regval functions read them.
        setenv("QUILLON_REGISTRY_DIR", folder_.Path().c_str(), 1);
    }
    // Removing both variables keeps their values out of later tests in the same process.
    void TearDown() override {
        unsetenv("QUILLON_REGISTRY_DIR");
        unsetenv("DRELKREPVAR");
    }
    ScratchFolder folder_;
};

TEST_F(FnValueTest, EnvironmentVariables) {
    unsetenv("DRELKREPVAR");
    // With DRELKREPVAR unset, set_envvar{} gives ""; once set, an empty name reads it and its
    // UTF-8 bytes become U+00E9.
    EXPECT_EQ(Chain(u"abc", u"&set_envvar{}"), u"");
    setenv("DRELKREPVAR", "v\xc3\xa9", 1); // UTF-8
    EXPECT_EQ(Chain(u"abc", u"&set_envvar{}"), u"v\u00e9");
    EXPECT_EQ(Chain(u"abc", u"&append_envvar{}"), u"abcv\u00e9");
    EXPECT_EQ(Chain(u"abc", u"&insert_envvar{,1}"), u"av\u00e9bc");
    EXPECT_EQ(Chain(u"abc", u"&replace_envvar{b}"), u"av\u00e9c");
    EXPECT_EQ(Chain(u"abc", u"&replace_range_envvar{,0,1}"), u"v\u00e9bc");
    setenv("FNLIB_TEST_PATHLIKE", "/x:/y", 1);
    EXPECT_EQ(Chain(u"abc", u"&set_envvar{FNLIB_TEST_PATHLIKE}"), u"/x:/y");
    // A name holding "=" names no variable.
    EXPECT_EQ(Chain(u"abc", u"&set_envvar{FNLIB_TEST_PATHLIKE=1}"), u"");
    EXPECT_EQ(Chain(u"abc", u"&append_envvar{A=B}"), u"abc");
    // COMPUTERNAME as a special name reads the environment in any letter case; unset, it gives ""
    // rather than leaving the item.
    setenv("COMPUTERNAME", "box", 1);
    EXPECT_EQ(Chain(u"abc", u"&set_special{computername}"), u"box");
    unsetenv("COMPUTERNAME");
    EXPECT_EQ(Chain(u"abc", u"&set_special{COMPUTERNAME}"), u"");
    unsetenv("FNLIB_TEST_PATHLIKE");
}

TEST_F(FnValueTest, SpecialValues) {
    CStrW user;
    GetUserNameStringW(user);
    // An unknown special name such as NOW, or none, leaves the item.
    EXPECT_EQ(Chain(u"abc", u"&set_special{USERNAME}"), U(user));
    EXPECT_EQ(Chain(u"abc", u"&set_special{NOW}"), u"abc");
    EXPECT_EQ(Chain(u"abc", u"&set_special{}"), u"abc");
    // The time value changes, so only its layout is checked: 24 units, blanks at 3, 7 and 10,
    // colons at 13 and 16.
    const std::u16string time = Chain(u"", u"&set_special{time}");
    ASSERT_EQ(time.size(), 24u) << Show(time);
    EXPECT_EQ(time[3], u' ');
    EXPECT_EQ(time[7], u' ');
    EXPECT_EQ(time[10], u' ');
    EXPECT_EQ(time.substr(13, 1) + time.substr(16, 1), u"::");
    EXPECT_TRUE(time[8] >= u'0' && time[8] <= u'3'); // a two-digit day
    const std::u16string date = Chain(u"", u"&set_special{DATE}");
    ASSERT_EQ(date.size(), 8u) << Show(date);
    EXPECT_EQ(date[2], u'/');
    EXPECT_EQ(date[5], u'/');
}

TEST_F(FnValueTest, RegistryValues) {
    keystore::KeyStore ks(folder_.Path());
    ASSERT_EQ(ks.WriteString(keystore::RootKey::CurrentUser, u"Software\\Q", u"V", u"val"), keystore::Status::Ok);
    ASSERT_EQ(ks.WriteString(keystore::RootKey::CurrentUser, u"Software\\Q", u"E", u""), keystore::Status::Ok);
    ASSERT_EQ(ks.WriteString(keystore::RootKey::CurrentUser, u"Software\\Q", u"M", u"\u007F"), keystore::Status::Ok);
    // Roots must be HKCU or HKEY_CURRENT_USER in capitals; a path without a value name, HKLM where
    // nothing was written, or a ".." path leaves the item. A value that is not there leaves set
    // and append unchanged but makes replace_regval and replace_range_regval delete.
    RunCases({
        {u"abc", u"&set_regval{HKCU\\\\Software\\\\Q\\\\V}", u"val"},
        {u"abc", u"&set_regval{HKCU\\Software\\Q\\V}", u"val"}, // \S, \Q, \V are no escapes
        {u"abc", u"&set_regval{HKEY_CURRENT_USER\\Software\\Q\\V}", u"val"},
        {u"abc", u"&set_regval{HKCU\\Software\\Q\\E}", u""},
        {u"abc", u"&set_regval{HKCU\\Software\\Q\\M}", u"\u007F"},
        {u"abc", u"&set_regval{HKCU\\Software}", u"abc"},
        {u"abc", u"&set_regval{hkcu\\Software\\Q\\V}", u"abc"},
        {u"abc", u"&set_regval{HKLM\\Software\\Q\\V}", u"abc"},
        {u"abc", u"&set_regval{HKCU\\Software\\Q\\Missing}", u"abc"},
        {u"abc", u"&set_regval{HKCU\\..\\..\\etc\\passwd}", u"abc"},
        {u"abc", u"&set_regval{}", u"abc"},
        {u"abc", u"&append_regval{HKCU\\Software\\Q\\V}", u"abcval"},
        {u"abc", u"&append_regval{HKCU\\Software\\Q\\Missing}", u"abc"},
        {u"abc", u"&insert_regval{HKCU\\Software\\Q\\V,1}", u"avalbc"},
        {u"abcb", u"&replace_regval{b,HKCU\\Software\\Q\\V}", u"avalcval"},
        {u"abcb", u"&replace_regval{b,HKCU\\Software\\Q\\Missing}", u"ac"},
        {u"abcd", u"&replace_range_regval{HKCU\\Software\\Q\\V,1,2}", u"avald"},
        {u"abcd", u"&replace_range_regval{HKCU\\Software\\Missing\\V,1,2}", u"ad"},
    });
}

// The byte and code-point layers run the same functions through their own interpreters.
TEST_F(FnTest, ByteAndCodePointLayers) {
    // The byte chain lowers "ABC", appends "x" and the unescaped 'A', then keeps from offset 1, so
    // "abcxA" becomes "bcxA". Each interpreter records its layer in TextMode: 0 here, 2 for code
    // points, 1 for UTF-16.
    CStrA a("ABC");
    const CStrA bytes("$&tolower{}&append{x\\x41}&mid{1}");
    EXPECT_EQ(RunFoundItemChainA(a, bytes, 1), bytes.GetLength());
    EXPECT_EQ(std::string(a.GetBuffer(), size_t(a.GetLength())), "bcxA");
    EXPECT_EQ(TextMode.load(), 0);

    // In code points the emoji is one unit, so reverse keeps it whole and "\x1F600" becomes one
    // unit inserted at the end.
    CStr32 c(U"a\U0001F600b");
    const CStr32 templ(U"$&reverse{}&toupper{}&insert{\\x1F600,-1}");
    EXPECT_EQ(RunFoundItemChain32(c, templ, 1), templ.GetLength());
    EXPECT_EQ(std::u32string(c.GetBuffer(), size_t(c.GetLength())), U"B\U0001F600A\U0001F600");
    EXPECT_EQ(TextMode.load(), 2);

    CStrW w(u"x");
    RunFoundItemChainW(w, CStrW(u"$&this{}"), 1);
    EXPECT_EQ(TextMode.load(), 1);
}

} // namespace
