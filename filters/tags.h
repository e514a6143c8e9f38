// The tags of the custom-filter language: their names, argument kinds and tests, in the order in which a group
// tests them (cheap text tests first, patterns and similarity measures last).
#pragma once

#include <cstdint>

// How a tag line's argument is read, and what the tag's entry of the condition table holds.
enum TagKind : uint8_t {
    TagNoArgument,     // the argument is kept in Text and not read
    TagTextList,       // each line appends its argument to Texts
    TagTextPairs,      // "source TAB target": a pair of SourceTexts and TargetTexts
    TagPatternGroups,  // "expression" or "expression TAB group digits": an item of Items
    TagTextNumbers,    // "text TAB number digits": an item of Items
    TagNumber,         // a decimal number in Number; the last line counts
};

// What a tag tests.
enum class TagTest : uint8_t {
    // Text lists, every argument must hold (a negative tag: none may hold).
    Contains, ContainsNoCase, HasAnyOf, HasAnyOfNoCase, Word, WordNoCase, WordStart, WordStartNoCase, WordEnd,
    WordEndNoCase,
    // Text lists, one argument that fits is enough (a negative tag: none may fit).
    Equals, EqualsNoCase, EqualsTidied, EqualsTidiedNoCase, BeginsWith, BeginsWithNoCase, EndsWith,
    EndsWithNoCase, TrimBeginsWith, TrimBeginsWithNoCase, TrimEndsWith, TrimEndsWithNoCase,
    // Source against its own target, no argument.
    SrcEqualsTgt, SrcEqualsTgtNoCase, SrcEqualsTgtSpecial, SrcEqualsTgtSpecialNoCase, SrcCaseEqualsTgt,
    // Counts: a source text's count against a target text's count, or one side's count against a number.
    CountPair, CountNumber,
    // Patterns.
    RegexContains, RegexCount, RegexText, RegexTextNoCase,
    // Numbers measured on the row.
    Length, LcsPercent, LcsPercentNoCase, Similarity, SimilarityNoCase, LengthRatio, WordSimilarity, WordCount,
};

// The counters of the count tags.
enum class TagCounter : uint8_t { None, Plain, NoCase, Words, WordsNoCase, WordStarts, WordStartsNoCase, WordEnds, WordEndsNoCase };

// The relation a count or a measure must bear to its other side.
enum class TagRelation : uint8_t { None, Equal, NotEqual, Less, Greater };

struct TagInfo {
    const char16_t* name; // "<SrcContains>": begins with '<', ends with its only '>'
    TagKind kind;
    TagTest test;
    bool target;          // looks at the target (else the source; tests of both sides leave it false)
    bool negative;        // the tag excludes what its positive form asks for
    TagCounter counter;
    TagRelation relation;
};

inline constexpr int kTagCount = 168;

// The tags in test order.
const TagInfo* TagTable();

// The tag whose name the line begins with, compared ignoring case, or -1; the argument starts at the name's length.
int FindTagAtLineStart(const char16_t* line, int length);
