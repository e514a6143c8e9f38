/*
 * The tag table and the lookup of a tag at the start of a filter line. The table is built at
 * compile time by small builders, one for each argument kind, and each builder sets only the
 * fields its kind uses, leaving the counter and relation None or the flags false otherwise.
 * Entries sit in the order a group tests them, and an entry's index is what the lookup returns.
 * The lookup builds a lower-cased hash index of all names on first use. Each call folds only the
 * line's leading run up to its first '>' and looks that key up.
 */
#include "filters/tags.h"

#include <string>
#include <unordered_map>

#include "text/charclass.h"

namespace {

using T = TagTest;
using C = TagCounter;
using R = TagRelation;

// The value of TagInfo::target: kSrc (false) makes the tag read the source text, kTgt the target
// text.
constexpr bool kSrc = false, kTgt = true;
// The value of TagInfo::negative: kNeg turns the tag into the exclusion of its positive form.
constexpr bool kPos = false, kNeg = true;

// A tag whose lines each add their argument to a list tested against one side. It may be positive
// or negative and has no counter or relation.
constexpr TagInfo List(const char16_t* name, TagTest test, bool target, bool negative) {
    return {name, TagTextList, test, target, negative, C::None, R::None};
}
// A tag comparing a source with its own target, so target stays false and the argument is kept but
// not read.
constexpr TagInfo Both(const char16_t* name, TagTest test, bool negative) {
    return {name, TagNoArgument, test, false, negative, C::None, R::None};
}
// A count of a source text in the source against a count of a target text in the target. The test
// is always CountPair and never negative; the sense comes from the relation alone, e.g. NotEqual.
constexpr TagInfo Pair(const char16_t* name, TagCounter counter, TagRelation relation) {
    return {name, TagTextPairs, T::CountPair, false, false, counter, relation};
}
// The count of a text on one side, found with the given counter, compared with a number by the
// relation.
constexpr TagInfo Count(const char16_t* name, TagCounter counter, bool target, TagRelation relation) {
    return {name, TagTextNumbers, T::CountNumber, target, false, counter, relation};
}
// A pattern applied to both sides, so target is false and the relation says how the two results
// must compare.
constexpr TagInfo Pattern(const char16_t* name, TagTest test, TagRelation relation) {
    return {name, TagPatternGroups, test, false, false, C::None, relation};
}
// A number measured on the row compared with the line's decimal argument. The similarity, LCS and
// length-ratio entries below all pass kSrc.
constexpr TagInfo Measure(const char16_t* name, TagTest test, bool target, TagRelation relation) {
    return {name, TagNumber, test, target, false, C::None, relation};
}

// The size is fixed by kTagCount, so a list with more entries does not compile. The order is the
// test order, and an entry's position is the index FindTagAtLineStart returns, so moving an entry
// changes both.
constexpr TagInfo kTags[kTagCount] = {
    // Containment, exact.
    List(u"<SrcContains>", T::Contains, kSrc, kPos),
    List(u"<TgtContains>", T::Contains, kTgt, kPos),
    List(u"<SrcNotContain>", T::Contains, kSrc, kNeg),
    List(u"<TgtNotContain>", T::Contains, kTgt, kNeg),
    // Character sets, exact then ignoring case.
    List(u"<SrcContainschars>", T::HasAnyOf, kSrc, kPos),
    List(u"<TgtContainschars>", T::HasAnyOf, kTgt, kPos),
    List(u"<SrcNotContainchars>", T::HasAnyOf, kSrc, kNeg),
    List(u"<TgtNotContainchars>", T::HasAnyOf, kTgt, kNeg),
    List(u"<SrcContainscharsi>", T::HasAnyOfNoCase, kSrc, kPos),
    List(u"<TgtContainscharsi>", T::HasAnyOfNoCase, kTgt, kPos),
    List(u"<SrcNotContaincharsi>", T::HasAnyOfNoCase, kSrc, kNeg),
    List(u"<TgtNotContaincharsi>", T::HasAnyOfNoCase, kTgt, kNeg),
    // Whole words, word beginnings and word ends, exact.
    List(u"<SrcContainsWord>", T::Word, kSrc, kPos),
    List(u"<TgtContainsWord>", T::Word, kTgt, kPos),
    List(u"<SrcNotContainWord>", T::Word, kSrc, kNeg),
    List(u"<TgtNotContainWord>", T::Word, kTgt, kNeg),
    List(u"<SrcContainsWordBegin>", T::WordStart, kSrc, kPos),
    List(u"<TgtContainsWordBegin>", T::WordStart, kTgt, kPos),
    List(u"<SrcNotContainWordBegin>", T::WordStart, kSrc, kNeg),
    List(u"<TgtNotContainWordBegin>", T::WordStart, kTgt, kNeg),
    List(u"<SrcContainsWordEnd>", T::WordEnd, kSrc, kPos),
    List(u"<TgtContainsWordEnd>", T::WordEnd, kTgt, kPos),
    List(u"<SrcNotContainWordEnd>", T::WordEnd, kSrc, kNeg),
    List(u"<TgtNotContainWordEnd>", T::WordEnd, kTgt, kNeg),
    // Equality, exact, then tidied (exact, then ignoring case).
    List(u"<SrcEquals>", T::Equals, kSrc, kPos),
    List(u"<TgtEquals>", T::Equals, kTgt, kPos),
    List(u"<SrcNotEqual>", T::Equals, kSrc, kNeg),
    List(u"<TgtNotEqual>", T::Equals, kTgt, kNeg),
    List(u"<SrcEqualsTrim>", T::EqualsTidied, kSrc, kPos),
    List(u"<TgtEqualsTrim>", T::EqualsTidied, kTgt, kPos),
    List(u"<SrcNotEqualTrim>", T::EqualsTidied, kSrc, kNeg),
    List(u"<TgtNotEqualTrim>", T::EqualsTidied, kTgt, kNeg),
    List(u"<SrcEqualsTrimi>", T::EqualsTidiedNoCase, kSrc, kPos),
    List(u"<TgtEqualsTrimi>", T::EqualsTidiedNoCase, kTgt, kPos),
    List(u"<SrcNotEqualTrimi>", T::EqualsTidiedNoCase, kSrc, kNeg),
    List(u"<TgtNotEqualTrimi>", T::EqualsTidiedNoCase, kTgt, kNeg),
    // Containment and words ignoring case.
    List(u"<SrcContainsi>", T::ContainsNoCase, kSrc, kPos),
    List(u"<TgtContainsi>", T::ContainsNoCase, kTgt, kPos),
    List(u"<SrcNotContaini>", T::ContainsNoCase, kSrc, kNeg),
    List(u"<TgtNotContaini>", T::ContainsNoCase, kTgt, kNeg),
    List(u"<SrcContainsWordi>", T::WordNoCase, kSrc, kPos),
    List(u"<TgtContainsWordi>", T::WordNoCase, kTgt, kPos),
    List(u"<SrcNotContainWordi>", T::WordNoCase, kSrc, kNeg),
    List(u"<TgtNotContainWordi>", T::WordNoCase, kTgt, kNeg),
    List(u"<SrcContainsWordBegini>", T::WordStartNoCase, kSrc, kPos),
    List(u"<TgtContainsWordBegini>", T::WordStartNoCase, kTgt, kPos),
    List(u"<SrcNotContainWordBegini>", T::WordStartNoCase, kSrc, kNeg),
    List(u"<TgtNotContainWordBegini>", T::WordStartNoCase, kTgt, kNeg),
    List(u"<SrcContainsWordEndi>", T::WordEndNoCase, kSrc, kPos),
    List(u"<TgtContainsWordEndi>", T::WordEndNoCase, kTgt, kPos),
    List(u"<SrcNotContainWordEndi>", T::WordEndNoCase, kSrc, kNeg),
    List(u"<TgtNotContainWordEndi>", T::WordEndNoCase, kTgt, kNeg),
    // Equality ignoring case.
    List(u"<SrcEqualsi>", T::EqualsNoCase, kSrc, kPos),
    List(u"<TgtEqualsi>", T::EqualsNoCase, kTgt, kPos),
    List(u"<SrcNotEquali>", T::EqualsNoCase, kSrc, kNeg),
    List(u"<TgtNotEquali>", T::EqualsNoCase, kTgt, kNeg),
    // Source against target: equal, then letters and digits equal.
    Both(u"<SrcEqualsTgt>", T::SrcEqualsTgt, kPos),
    Both(u"<SrcEqualsTgti>", T::SrcEqualsTgtNoCase, kPos),
    Both(u"<SrcNotEqualTgt>", T::SrcEqualsTgt, kNeg),
    Both(u"<SrcNotEqualTgti>", T::SrcEqualsTgtNoCase, kNeg),
    Both(u"<SrcEqualsTgtSpecial>", T::SrcEqualsTgtSpecial, kPos),
    Both(u"<SrcEqualsTgtSpeciali>", T::SrcEqualsTgtSpecialNoCase, kPos),
    Both(u"<SrcNotEqualTgtSpecial>", T::SrcEqualsTgtSpecial, kNeg),
    Both(u"<SrcNotEqualTgtSpeciali>", T::SrcEqualsTgtSpecialNoCase, kNeg),
    // Beginnings and ends, plain then trimmed.
    List(u"<SrcBeginsWith>", T::BeginsWith, kSrc, kPos),
    List(u"<TgtBeginsWith>", T::BeginsWith, kTgt, kPos),
    List(u"<SrcNotBeginWith>", T::BeginsWith, kSrc, kNeg),
    List(u"<TgtNotBeginWith>", T::BeginsWith, kTgt, kNeg),
    List(u"<SrcBeginsWithi>", T::BeginsWithNoCase, kSrc, kPos),
    List(u"<TgtBeginsWithi>", T::BeginsWithNoCase, kTgt, kPos),
    List(u"<SrcNotBeginWithi>", T::BeginsWithNoCase, kSrc, kNeg),
    List(u"<TgtNotBeginWithi>", T::BeginsWithNoCase, kTgt, kNeg),
    List(u"<SrcEndsWith>", T::EndsWith, kSrc, kPos),
    List(u"<TgtEndsWith>", T::EndsWith, kTgt, kPos),
    List(u"<SrcNotEndWith>", T::EndsWith, kSrc, kNeg),
    List(u"<TgtNotEndWith>", T::EndsWith, kTgt, kNeg),
    List(u"<SrcEndsWithi>", T::EndsWithNoCase, kSrc, kPos),
    List(u"<TgtEndsWithi>", T::EndsWithNoCase, kTgt, kPos),
    List(u"<SrcNotEndWithi>", T::EndsWithNoCase, kSrc, kNeg),
    List(u"<TgtNotEndWithi>", T::EndsWithNoCase, kTgt, kNeg),
    List(u"<SrcTrimBeginsWith>", T::TrimBeginsWith, kSrc, kPos),
    List(u"<TgtTrimBeginsWith>", T::TrimBeginsWith, kTgt, kPos),
    List(u"<SrcTrimNotBeginWith>", T::TrimBeginsWith, kSrc, kNeg),
    List(u"<TgtTrimNotBeginWith>", T::TrimBeginsWith, kTgt, kNeg),
    List(u"<SrcTrimBeginsWithi>", T::TrimBeginsWithNoCase, kSrc, kPos),
    List(u"<TgtTrimBeginsWithi>", T::TrimBeginsWithNoCase, kTgt, kPos),
    List(u"<SrcTrimNotBeginWithi>", T::TrimBeginsWithNoCase, kSrc, kNeg),
    List(u"<TgtTrimNotBeginWithi>", T::TrimBeginsWithNoCase, kTgt, kNeg),
    List(u"<SrcTrimEndsWith>", T::TrimEndsWith, kSrc, kPos),
    List(u"<TgtTrimEndsWith>", T::TrimEndsWith, kTgt, kPos),
    List(u"<SrcTrimNotEndWith>", T::TrimEndsWith, kSrc, kNeg),
    List(u"<TgtTrimNotEndWith>", T::TrimEndsWith, kTgt, kNeg),
    List(u"<SrcTrimEndsWithi>", T::TrimEndsWithNoCase, kSrc, kPos),
    List(u"<TgtTrimEndsWithi>", T::TrimEndsWithNoCase, kTgt, kPos),
    List(u"<SrcTrimNotEndWithi>", T::TrimEndsWithNoCase, kSrc, kNeg),
    List(u"<TgtTrimNotEndWithi>", T::TrimEndsWithNoCase, kTgt, kNeg),
    // Case of the first letter or digit.
    Both(u"<SrcCaseEqualsTgt>", T::SrcCaseEqualsTgt, kPos),
    Both(u"<SrcCaseNotEqualTgt>", T::SrcCaseEqualsTgt, kNeg),
    // Counts of a source text against counts of a target text.
    Pair(u"<CountSrcContainsEqualsTgt>", C::Plain, R::Equal),
    Pair(u"<CountSrcContainsNotEqualTgt>", C::Plain, R::NotEqual),
    Pair(u"<CountSrcContainsEqualsTgti>", C::NoCase, R::Equal),
    Pair(u"<CountSrcContainsNotEqualTgti>", C::NoCase, R::NotEqual),
    Pair(u"<CountSrcContainsLessThanTgt>", C::Plain, R::Less),
    Pair(u"<CountSrcContainsGreaterThanTgt>", C::Plain, R::Greater),
    Pair(u"<CountSrcContainsLessThanTgti>", C::NoCase, R::Less),
    Pair(u"<CountSrcContainsGreaterThanTgti>", C::NoCase, R::Greater),
    // Counts against numbers.
    Count(u"<CountSrcContainsGreaterThan>", C::Plain, kSrc, R::Greater),
    Count(u"<CountSrcContainsLessThan>", C::Plain, kSrc, R::Less),
    Count(u"<CountTgtContainsGreaterThan>", C::Plain, kTgt, R::Greater),
    Count(u"<CountTgtContainsLessThan>", C::Plain, kTgt, R::Less),
    Count(u"<CountSrcContainsiGreaterThan>", C::NoCase, kSrc, R::Greater),
    Count(u"<CountSrcContainsiLessThan>", C::NoCase, kSrc, R::Less),
    Count(u"<CountTgtContainsiGreaterThan>", C::NoCase, kTgt, R::Greater),
    Count(u"<CountTgtContainsiLessThan>", C::NoCase, kTgt, R::Less),
    Count(u"<CountSrcContainsWordGreaterThan>", C::Words, kSrc, R::Greater),
    Count(u"<CountSrcContainsWordLessThan>", C::Words, kSrc, R::Less),
    Count(u"<CountTgtContainsWordGreaterThan>", C::Words, kTgt, R::Greater),
    Count(u"<CountTgtContainsWordLessThan>", C::Words, kTgt, R::Less),
    Count(u"<CountSrcContainsWordiGreaterThan>", C::WordsNoCase, kSrc, R::Greater),
    Count(u"<CountSrcContainsWordiLessThan>", C::WordsNoCase, kSrc, R::Less),
    Count(u"<CountTgtContainsWordiGreaterThan>", C::WordsNoCase, kTgt, R::Greater),
    Count(u"<CountTgtContainsWordiLessThan>", C::WordsNoCase, kTgt, R::Less),
    // Word, word-beginning and word-end counts of a source text against those of a target text.
    Pair(u"<CountSrcContainsWordEqualsTgt>", C::Words, R::Equal),
    Pair(u"<CountSrcContainsWordNotEqualTgt>", C::Words, R::NotEqual),
    Pair(u"<CountSrcContainsWordEqualsTgti>", C::WordsNoCase, R::Equal),
    Pair(u"<CountSrcContainsWordNotEqualTgti>", C::WordsNoCase, R::NotEqual),
    Pair(u"<CountSrcContainsWordLessThanTgt>", C::Words, R::Less),
    Pair(u"<CountSrcContainsWordGreaterThanTgt>", C::Words, R::Greater),
    Pair(u"<CountSrcContainsWordLessThanTgti>", C::WordsNoCase, R::Less),
    Pair(u"<CountSrcContainsWordGreaterThanTgti>", C::WordsNoCase, R::Greater),
    Pair(u"<CountSrcContainsWordBeginEqualsTgt>", C::WordStarts, R::Equal),
    Pair(u"<CountSrcContainsWordBeginNotEqualTgt>", C::WordStarts, R::NotEqual),
    Pair(u"<CountSrcContainsWordBeginEqualsTgti>", C::WordStartsNoCase, R::Equal),
    Pair(u"<CountSrcContainsWordBeginNotEqualTgti>", C::WordStartsNoCase, R::NotEqual),
    Pair(u"<CountSrcContainsWordEndEqualsTgt>", C::WordEnds, R::Equal),
    Pair(u"<CountSrcContainsWordEndNotEqualTgt>", C::WordEnds, R::NotEqual),
    Pair(u"<CountSrcContainsWordEndEqualsTgti>", C::WordEndsNoCase, R::Equal),
    Pair(u"<CountSrcContainsWordEndNotEqualTgti>", C::WordEndsNoCase, R::NotEqual),
    // Patterns.
    List(u"<SrcContainsRegexp>", T::RegexContains, kSrc, kPos),
    List(u"<TgtContainsRegexp>", T::RegexContains, kTgt, kPos),
    List(u"<SrcNotContainRegexp>", T::RegexContains, kSrc, kNeg),
    List(u"<TgtNotContainRegexp>", T::RegexContains, kTgt, kNeg),
    Pattern(u"<RegexpSrcEqualsTgt>", T::RegexText, R::Equal),
    Pattern(u"<RegexpSrcEqualsTgti>", T::RegexTextNoCase, R::Equal),
    Pattern(u"<RegexpSrcNotEqualTgt>", T::RegexText, R::NotEqual),
    Pattern(u"<RegexpSrcNotEqualTgti>", T::RegexTextNoCase, R::NotEqual),
    Pattern(u"<RegexpCountSrcEqualsTgt>", T::RegexCount, R::Equal),
    Pattern(u"<RegexpCountSrcNotEqualTgt>", T::RegexCount, R::NotEqual),
    // Lengths, ratios, similarity measures and word counts.
    Measure(u"<SrcLengthGreaterThan>", T::Length, kSrc, R::Greater),
    Measure(u"<TgtLengthGreaterThan>", T::Length, kTgt, R::Greater),
    Measure(u"<SrcLengthLessThan>", T::Length, kSrc, R::Less),
    Measure(u"<TgtLengthLessThan>", T::Length, kTgt, R::Less),
    Measure(u"<LCSKoeffGreaterThan>", T::LcsPercent, kSrc, R::Greater),
    Measure(u"<LCSKoeffLessThan>", T::LcsPercent, kSrc, R::Less),
    Measure(u"<LCSKoeffiGreaterThan>", T::LcsPercentNoCase, kSrc, R::Greater),
    Measure(u"<LCSKoeffiLessThan>", T::LcsPercentNoCase, kSrc, R::Less),
    Measure(u"<SimilKoeffGreaterThan>", T::Similarity, kSrc, R::Greater),
    Measure(u"<SimilKoeffLessThan>", T::Similarity, kSrc, R::Less),
    Measure(u"<SimilKoeffiGreaterThan>", T::SimilarityNoCase, kSrc, R::Greater),
    Measure(u"<SimilKoeffiLessThan>", T::SimilarityNoCase, kSrc, R::Less),
    Measure(u"<TgtLenBySrcLenKoeffGreaterThan>", T::LengthRatio, kSrc, R::Greater),
    Measure(u"<TgtLenBySrcLenKoeffLessThan>", T::LengthRatio, kSrc, R::Less),
    Measure(u"<SimilWordKoeffGreaterThan>", T::WordSimilarity, kSrc, R::Greater),
    Measure(u"<SimilWordKoeffLessThan>", T::WordSimilarity, kSrc, R::Less),
    Measure(u"<SrcWordcountGreaterThan>", T::WordCount, kSrc, R::Greater),
    Measure(u"<TgtWordcountGreaterThan>", T::WordCount, kTgt, R::Greater),
    Measure(u"<SrcWordcountLessThan>", T::WordCount, kSrc, R::Less),
    Measure(u"<TgtWordcountLessThan>", T::WordCount, kTgt, R::Less),
};

// Names in lower case, for the lookup of a line's leading name.
class TagIndex {
  public:
    // Folds every name unit by unit with ToLowerUnit, so a line's name matches whatever its case.
    TagIndex() {
        for (int i = 0; i < kTagCount; ++i) {
            std::u16string key(kTags[i].name);
            for (char16_t& c : key)
                c = ToLowerUnit(c);
            // longest_ counts the closing '>' too: "<SrcEquals>" gives 11. It caps Find's scan, so
            // a long line without '>' costs at most that many steps.
            if (key.size() > longest_)
                longest_ = key.size();
            // emplace keeps the first of two names that fold to the same key, so a later one could
            // never be found.
            index_.emplace(std::move(key), i);
        }
    }
    // Reads at most length units of line, so the line need not be terminated.
    int Find(const char16_t* line, int length) const {
        // Every name ends with its only '>', so the name a line may begin with ends at the line's first '>'.
        size_t n = 0;
        // For "<srcequals>abc" (length 14) the scan stops at n = 10, where line[10] is '>'.
        while (n < size_t(length) && n < longest_ && line[n] != u'>')
            ++n;
        // n == length means no '>' before the line ended; testing it first keeps line[n] inside
        // the line. Otherwise a unit other than '>' means the scan hit longest_, and no name can
        // be that long.
        if (n == size_t(length) || line[n] != u'>')
            return -1;
        // The key keeps the '>', e.g. the 11 units "<srcequals>", because the stored names end
        // with it too.
        std::u16string key(line, n + 1);
        for (char16_t& c : key)
            c = ToLowerUnit(c);
        const auto it = index_.find(key);
        // A name-shaped prefix that is not a tag, e.g. "<Foo>", also gives -1.
        return it == index_.end() ? -1 : it->second;
    }

  private:
    // Lower-cased name to its index in kTags.
    std::unordered_map<std::u16string, int> index_;
    size_t longest_ = 0;
};

} // namespace

// The pointer refers to a static array of kTagCount entries, valid for the whole run.
const TagInfo* TagTable() { return kTags; }

int FindTagAtLineStart(const char16_t* line, int length) {
    // Built once, on the first call; the initialisation of a function-local static is thread-safe
    // in C++11 and later.
    static const TagIndex index;
    return index.Find(line, length);
}
