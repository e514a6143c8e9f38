/*
 * Turns the lines of a custom filter into groups of conditions and tests rows against them.
 * NormalizeFilterLines keeps only the lines that begin with "*" or "<". The constructor then reads
 * tags into a condition table until each "**" line, which closes the group being read. It also
 * tidies arguments and compiles expressions once, noting any line whose expression does not
 * compile. PassedGroups takes one row's source and target and counts the groups whose every
 * condition holds. One RowForms cache is reused from row to row, and the too-complex flags it sets
 * build up over all the rows tested.
 */
#include "filters/filterlanguage.h"

#include <algorithm>
#include <cstdint>

#include "filters/conditiontable.h"
#include "filters/similarity.h"
#include "filters/tags.h"
#include "regex/findall.h"
#include "regex/rangealgebra.h"
#include "regex/regengine.h"
#include "text/charclass.h"
#include "text/textutil.h"

void NormalizeFilterLines(CItemList& lines, std::vector<int>* origins) {
    CMatchResultArray kept;
    if (origins)
        origins->clear();
    for (int i = 0; i < lines.items.GetCount(); ++i) {
        CStrW& line = lines.items.ElementAt(i)->text;
        // "****" must shrink first: with "***" done first, a single pass would leave "***" ("**"
        // then "*"), and that line would not be a group separator.
        line.ReplaceAll(u"****", u"**");
        line.ReplaceAll(u"***", u"**");
        const char16_t first = line.IsEmpty() ? 0 : line.GetBuffer()[0];
        // Empty lines and lines starting with anything else are dropped, so they take no part in
        // grouping.
        if (first != u'*' && first != u'<')
            continue;
        kept.Add(lines.items.ElementAt(i));
        if (origins)
            origins->push_back(i);
    }
    // From here on, item i no longer matches line i of the file; origins maps each kept item back
    // to its original index.
    lines.items = std::move(kept);
}

namespace {

// A pattern of a group, compiled once: the expression, its group number (comparison tags) and its line.
struct CompiledPattern {
    // Handed as it is to the find-all walk; the engine holds the state of its last search, which
    // PatternFinds reads back.
    std::shared_ptr<CRegEngineW> compiled;
    CStrW text;
    // The expression's group whose ranges are counted or compared; 0 for the expressions of
    // RegexContains tags.
    int group = 0;
    // The index of the original line, used to report malformed and too-complex expressions.
    int line = 0;
    // False when compiling failed; such a pattern finds nothing and yields no ranges.
    bool usable = false;
};

// One used tag of a group with what every row shares: its arguments, tidied arguments, compiled patterns.
struct Condition {
    // Points into the tag table; gives the test, side, relation, counter and negation.
    const TagInfo* info = nullptr;
    ConditionEntry entry;
    // Parallel to entry.Texts, and filled only for the tidied equality tests.
    std::vector<CStrW> tidied;
    std::vector<CompiledPattern> patterns;
};

// The tidied form: no-break spaces as spaces, spaces trimmed at both ends, runs of spaces cut to one.
CStrW& Tidy(CStrW& s) {
    s.ReplaceChar(u'\u00A0', u' ', 0);
    s.TrimSpaces();
    s.NoDup(u' ', false);
    return s;
}

// TagCounter::None counts 0.
int CountWith(TagCounter counter, const CStrW& text, const CStrW& needle) {
    switch (counter) {
    case TagCounter::Plain: return text.Count(needle);
    case TagCounter::NoCase: return text.CountNoCase(needle);
    case TagCounter::Words: return text.CountWords(needle);
    case TagCounter::WordsNoCase: return text.CountWordsNoCase(needle);
    case TagCounter::WordStarts: return text.CountWordStarts(needle);
    case TagCounter::WordStartsNoCase: return text.CountWordStartsNoCase(needle);
    case TagCounter::WordEnds: return text.CountWordEnds(needle);
    case TagCounter::WordEndsNoCase: return text.CountWordEndsNoCase(needle);
    case TagCounter::None: break;
    }
    return 0;
}

// TagRelation::None never holds. Used with int, uint32_t and int64_t operands.
template <typename T> bool Holds(TagRelation relation, T a, T b) {
    switch (relation) {
    case TagRelation::Equal: return a == b;
    case TagRelation::NotEqual: return a != b;
    case TagRelation::Less: return a < b;
    case TagRelation::Greater: return a > b;
    case TagRelation::None: break;
    }
    return false;
}

// The letters and digits of a text after its escapes are resolved.
CStrW LettersAndDigits(const CStrW& s) {
    // Escapes are resolved before everything that is not a letter or digit is removed.
    CStrW out(s);
    out.ToUnescaped();
    out.RemoveCharClass(SYM_INVERT | SYM_ALPHANUM);
    return out;
}

// Whether the first letter or digit of the text is lower case (no such unit: not lower case).
bool LeadIsLower(const CStrW& s) {
    // A leading digit is a letter or digit that is not lower case, so "3 apples" gives false.
    const char16_t* p = s.GetBuffer();
    for (int i = 0; i < s.GetLength(); ++i)
        if (GetCharClassMask(p[i]) & SYM_ALPHANUM)
            return (GetCharClassMask(p[i]) & SYM_LOWER) != 0;
    return false;
}

// A measure m from 0 to 1 as a whole percentage, truncated.
int Percent(float m) { return int(double(m) * 100.0); }

} // namespace

struct CCustomFilter::Group {
    // In the tag table's order, not in the order of the filter's lines.
    std::vector<Condition> conditions; // in test order
};

// The row's texts with the forms that several tags share, each made on first use.
struct CCustomFilter::RowForms {
    // Index 0 is the source and 1 the target. They point at the caller's strings, so they are
    // valid only during one PassedGroups call.
    const CStrW* side[2] = {nullptr, nullptr};
    CStrW trimmed[2], tidied[2];
    // Start clears these flags, so each row computes its trimmed and tidied forms again, and only
    // when a tag asks for them.
    bool haveTrimmed[2] = {false, false}, haveTidied[2] = {false, false};
    CMatchResultW match[2];
    CIntArray groupList;

    // Must run before Trimmed or Tidied for each row; otherwise the cached forms of the previous
    // row would be returned.
    void Start(const CStrW& source, const CStrW& target) {
        side[0] = &source;
        side[1] = &target;
        haveTrimmed[0] = haveTrimmed[1] = haveTidied[0] = haveTidied[1] = false;
    }
    const CStrW& Trimmed(bool t) {
        if (!haveTrimmed[t]) {
            trimmed[t] = *side[t];
            trimmed[t].TrimSpaces();
            haveTrimmed[t] = true;
        }
        return trimmed[t];
    }
    const CStrW& Tidied(bool t) {
        if (!haveTidied[t]) {
            tidied[t] = *side[t];
            Tidy(tidied[t]);
            haveTidied[t] = true;
        }
        return tidied[t];
    }
};

namespace {

using Forms = CCustomFilter::RowForms;

// The test of a text list tag against one argument k.
bool ArgumentHolds(const Condition& c, Forms& row, int k) {
    // The tag's side chooses source (false) or target (true) as the index into the row's texts.
    const bool t = c.info->target;
    const CStrW& s = *row.side[t];
    const CStrW& a = *c.entry.Texts.ElementAt(k);
    switch (c.info->test) {
    case TagTest::Contains: return s.Contains(a);
    case TagTest::ContainsNoCase: return s.ContainsNoCase(a);
    case TagTest::HasAnyOf: return s.HasAnyOf(a);
    case TagTest::HasAnyOfNoCase: return s.HasAnyOfNoCase(a);
    case TagTest::Word: return s.FindWord(a) >= 0;
    case TagTest::WordNoCase: return s.FindWordNoCase(a) >= 0;
    case TagTest::WordStart: return s.FindWordStart(a) >= 0;
    case TagTest::WordStartNoCase: return s.FindWordStartNoCase(a) >= 0;
    case TagTest::WordEnd: return s.FindWordEnd(a) >= 0;
    case TagTest::WordEndNoCase: return s.FindWordEndNoCase(a) >= 0;
    case TagTest::Equals: return s == a;
    case TagTest::EqualsNoCase: return s.EqualsNoCase(a);
    // The argument was tidied once in the constructor; the row's side is tidied here, on first
    // use.
    case TagTest::EqualsTidied: return row.Tidied(t) == c.tidied[size_t(k)];
    case TagTest::EqualsTidiedNoCase: return row.Tidied(t).EqualsNoCase(c.tidied[size_t(k)]);
    case TagTest::BeginsWith: return s.StartsWith(a);
    case TagTest::BeginsWithNoCase: return s.StartsWithNoCase(a);
    case TagTest::EndsWith: return s.EndsWith(a);
    case TagTest::EndsWithNoCase: return s.EndsWithNoCase(a);
    case TagTest::TrimBeginsWith: return row.Trimmed(t).StartsWith(a);
    case TagTest::TrimBeginsWithNoCase: return row.Trimmed(t).StartsWithNoCase(a);
    case TagTest::TrimEndsWith: return row.Trimmed(t).EndsWith(a);
    case TagTest::TrimEndsWithNoCase: return row.Trimmed(t).EndsWithNoCase(a);
    default: return false;
    }
}

// Containment and word tests need every argument to hold; the equality, beginning and end tests one argument
// that fits.
bool NeedsEveryArgument(TagTest test) { return test <= TagTest::WordEndNoCase; }

// The result of a pattern on one side: 1 found, 0 not found, -1 the search ran out of its budget.
int PatternFinds(const CompiledPattern& p, const CStrW& text) {
    // An empty side finds nothing, so a negated pattern holds on an empty side.
    if (!p.usable || text.IsEmpty())
        return 0;
    CRegEngineW& e = *p.compiled;
    const int r = e.Search(text.GetBuffer(), text.GetLength(), 0);
    if (r == kRegexTooComplex)
        return -1;
    // A match of zero length counts as not found: only a match that covers at least one unit is a
    // find.
    return r == kRegexMatch && e.GroupStart(0) >= 0 && e.GroupStart(0) != e.GroupEnd(0) ? 1 : 0;
}

// The ranges of the pattern's group in one side's match result, by the find-all walk; false when the walk ran
// out of its budget.
bool WalkSide(const CompiledPattern& p, CMatchResultW& match, const CStrW& text, const CIntArray& groups) {
    // The text is set even for an unusable pattern, whose ranges are then cleared, so both sides
    // count 0 and join to the same text.
    match.text = text;
    bool tooComplex = false;
    if (p.usable)
        FindAllGroupsCompiled(match, p.compiled, p.text.GetBuffer(), p.text.GetLength(), groups, &tooComplex);
    else
        match.ranges.RemoveAll();
    return !tooComplex;
}

// The texts of a match result's ranges, sorted and merged per group, each followed by CR LF.
CStrW JoinedRanges(CMatchResultW& match) {
    // An empty range list skips normalisation and joins to an empty text.
    if (!match.ranges.IsEmpty())
        NormalizeRanges(match, 1, 0);
    return CStrArrayW::JoinLines(RangesToItemList(match));
}

} // namespace

// The caller's lines are normalised in place by this constructor.
CCustomFilter::CCustomFilter(CItemList& lines) : forms_(std::make_unique<RowForms>()) {
    std::vector<int> origins;
    NormalizeFilterLines(lines, &origins);
    // Sized so that an original line index can serve as an index here: with kept lines at 0, 3 and
    // 7 the size is 8. When no line is kept, origins is empty and back() must not be read.
    tooComplex_.assign(size_t(lines.items.GetCount() ? origins.back() + 1 : 0), 0);
    ConditionTable table;
    const TagInfo* tags = TagTable();
    auto closeGroup = [&] {
        // A group that uses no tag (two "**" lines in a row, or only lines that are not tags) adds
        // no group; an empty group would otherwise pass every row.
        if (table.AnyUsed() == 0)
            return;
        auto group = std::make_unique<Group>();
        for (int tag = 0; tag < kTagCount; ++tag) {
            const ConditionEntry& entry = table.Entry(tag);
            if (!entry.Used)
                continue;
            Condition c;
            c.info = &tags[tag];
            c.entry = entry;
            if (c.info->test == TagTest::EqualsTidied || c.info->test == TagTest::EqualsTidiedNoCase) {
                for (int k = 0; k < entry.Texts.GetCount(); ++k) {
                    c.tidied.push_back(*entry.Texts.ElementAt(k));
                    Tidy(c.tidied.back());
                }
            }
            const bool listed = c.info->test == TagTest::RegexContains;
            // RegexContains takes its expressions from the argument texts, with group 0.
            // Pattern-group tags take them from the items, whose tag holds the group number.
            if (listed || c.info->kind == TagPatternGroups) {
                const int n = listed ? entry.Texts.GetCount() : entry.Items.items.GetCount();
                for (int k = 0; k < n; ++k) {
                    CompiledPattern p;
                    p.text = listed ? *entry.Texts.ElementAt(k) : entry.Items.items.ElementAt(k)->text;
                    p.group = listed ? 0 : entry.Items.items.GetTagAt(k);
                    p.line = entry.Lines[size_t(k)];
                    // An expression ends at its first zero unit, as everywhere patterns are read.
                    p.text.Truncate(StrLenW(p.text.GetBuffer()));
                    p.compiled = std::make_shared<CRegEngineW>();
                    p.usable = p.compiled->Compile(p.text.GetBuffer(), p.text.GetLength()) == kCompileOk;
                    // The pattern is kept even so; it just finds nothing during the row tests.
                    if (!p.usable)
                        malformed_.push_back(p.line);
                    c.patterns.push_back(std::move(p));
                }
            }
            group->conditions.push_back(std::move(c));
        }
        groups_.push_back(std::move(group));
    };
    for (int i = 0; i < lines.items.GetCount(); ++i) {
        const CStrW& line = lines.items.ElementAt(i)->text;
        // After normalisation, "***" and "****" lines also read as "**" here.
        if (line == u"**") {
            closeGroup();
            table.Reset();
            continue;
        }
        const int tag = FindTagAtLineStart(line.GetBuffer(), line.GetLength());
        if (tag < 0)
            continue;
        const int nameLength = StrLenW(tags[tag].name);
        // The argument is the rest of the line after the tag's name; the original index travels
        // with it, for problem reports.
        table.ReadArgument(tag, CStrW(line.GetBuffer(), nameLength, line.GetLength() - nameLength), origins[size_t(i)]);
    }
    closeGroup();
    // A line listed more than once is reported once, in ascending order.
    std::sort(malformed_.begin(), malformed_.end());
    malformed_.erase(std::unique(malformed_.begin(), malformed_.end()), malformed_.end());
}

CCustomFilter::~CCustomFilter() = default;

std::vector<int> CCustomFilter::MalformedLines() const { return malformed_; }

// Flags are set during PassedGroups and never cleared here, so the list covers every row tested so
// far.
std::vector<int> CCustomFilter::TooComplexLines() const {
    std::vector<int> out;
    for (size_t i = 0; i < tooComplex_.size(); ++i)
        if (tooComplex_[i])
            out.push_back(int(i));
    return out;
}

int CCustomFilter::PassedGroups(const CStrW& source, const CStrW& target) {
    RowForms& row = *forms_;
    row.Start(source, target);
    auto condition = [&](Condition& c) -> bool {
        const TagInfo& info = *c.info;
        const CStrW& s = *row.side[info.target];
        switch (info.test) {
        // Comparing with negative flips the result: a negated tag holds exactly when the texts
        // differ.
        case TagTest::SrcEqualsTgt: return (source == target) != info.negative;
        case TagTest::SrcEqualsTgtNoCase: return source.EqualsNoCase(target) != info.negative;
        case TagTest::SrcEqualsTgtSpecial: return (LettersAndDigits(source) == LettersAndDigits(target)) != info.negative;
        case TagTest::SrcEqualsTgtSpecialNoCase:
            return LettersAndDigits(source).EqualsNoCase(LettersAndDigits(target)) != info.negative;
        case TagTest::SrcCaseEqualsTgt: return (LeadIsLower(source) == LeadIsLower(target)) != info.negative;
        case TagTest::CountPair:
            // SourceTexts[k] is counted in the source and TargetTexts[k] in the target. Every pair
            // must satisfy the relation, and negative is not consulted here.
            for (int k = 0; k < c.entry.SourceTexts.GetCount(); ++k) {
                const int cs = CountWith(info.counter, source, *c.entry.SourceTexts.ElementAt(k));
                const int ct = CountWith(info.counter, target, *c.entry.TargetTexts.ElementAt(k));
                if (!Holds(info.relation, cs, ct))
                    return false;
            }
            return true;
        case TagTest::CountNumber:
            for (int k = 0; k < c.entry.Items.items.GetCount(); ++k) {
                const int n = CountWith(info.counter, s, c.entry.Items.items.ElementAt(k)->text);
                // The item's tag holds the number: an item "," with tag 3 and Less passes while
                // the side holds fewer than 3 commas.
                if (!Holds(info.relation, n, c.entry.Items.items.GetTagAt(k)))
                    return false;
            }
            return true;
        case TagTest::RegexContains:
            for (const CompiledPattern& p : c.patterns) {
                const int found = PatternFinds(p, s);
                // A search that ran out of its budget flags its line and fails the condition,
                // negated or not.
                if (found < 0) {
                    tooComplex_[size_t(p.line)] = 1;
                    return false;
                }
                // Each pattern must find when the tag is plain and must not find when it is
                // negated; the first pattern that does otherwise fails the condition.
                if ((found == 1) == info.negative)
                    return false;
            }
            return true;
        case TagTest::RegexCount:
        case TagTest::RegexText:
        case TagTest::RegexTextNoCase:
            for (const CompiledPattern& p : c.patterns) {
                // Only this pattern's group is walked, so the ranges counted are just that
                // group's.
                row.groupList.RemoveAll();
                row.groupList.Add(&p.group);
                if (!WalkSide(p, row.match[0], source, row.groupList) ||
                    !WalkSide(p, row.match[1], target, row.groupList)) {
                    tooComplex_[size_t(p.line)] = 1;
                    return false;
                }
                const int cs = CountRanges(row.match[0], p.group), ct = CountRanges(row.match[1], p.group);
                bool same = cs == ct;
                if (same && info.test != TagTest::RegexCount) {
                    const CStrW js = JoinedRanges(row.match[0]), jt = JoinedRanges(row.match[1]);
                    same = info.test == TagTest::RegexText ? js == jt : js.EqualsNoCase(jt);
                }
                // Equal needs both sides alike; any other relation needs them to differ.
                if (same != (info.relation == TagRelation::Equal))
                    return false;
            }
            return true;
        case TagTest::Length:
            // The length is in UTF-16 units.
            return Holds(info.relation, uint32_t(s.GetLength()), uint32_t(c.entry.Number));
        case TagTest::LcsPercent:
        case TagTest::LcsPercentNoCase: {
            // With either side empty the condition fails, whatever the relation.
            if (source.IsEmpty() || target.IsEmpty())
                return false;
            const int64_t common =
                LongestCommonSubstring(source, target, info.test == TagTest::LcsPercentNoCase).GetLength();
            // The percentage is truncated: a common run of 6 units in an 8-unit source gives 600 /
            // 8 = 75.
            return Holds<int64_t>(info.relation, common * 100 / source.GetLength(), c.entry.Number);
        }
        case TagTest::Similarity:
            return Holds(info.relation, Percent(SimilarityRatio(source, target)), c.entry.Number);
        case TagTest::SimilarityNoCase:
            return Holds(info.relation, Percent(LcsRatioNoCase(source, target)), c.entry.Number);
        case TagTest::LengthRatio:
            // The ratio has no value for an empty source; only Greater holds, and only with a
            // non-empty target.
            if (source.IsEmpty())
                return info.relation == TagRelation::Greater && !target.IsEmpty();
            // A source of 4 units and a target of 6 give 600 / 4 = 150. The product is taken in
            // int64_t so that long texts cannot overflow int.
            return Holds<int64_t>(info.relation, int64_t(target.GetLength()) * 100 / source.GetLength(),
                                  c.entry.Number);
        case TagTest::WordSimilarity:
            return Holds(info.relation, Percent(WordSimilarityRatio(source, target, 0.3f)), c.entry.Number);
        case TagTest::WordCount:
            return Holds(info.relation, s.WordCount(), c.entry.Number);
        default:
            break;
        }
        // Text lists.
        const int n = c.entry.Texts.GetCount();
        // Depends on TagTest's order: the tests up to WordEndNoCase need every argument to fit,
        // or, when negated, every argument to fail. With no argument the condition holds.
        if (NeedsEveryArgument(info.test)) {
            for (int k = 0; k < n; ++k)
                if (ArgumentHolds(c, row, k) == info.negative)
                    return false;
            return true;
        }
        // For the remaining tests, one fitting argument decides (!negative); when none fits, the
        // result is negative.
        for (int k = 0; k < n; ++k)
            if (ArgumentHolds(c, row, k))
                return !info.negative;
        return info.negative;
    };
    int passed = 0;
    for (const auto& group : groups_) {
        bool ok = true;
        for (Condition& c : group->conditions) {
            // The first failing condition ends the group, so the later conditions of that group
            // are not tested, and none of their lines gets flagged as too complex.
            if (!condition(c)) {
                ok = false;
                break;
            }
        }
        // Groups are joined by "or" only in effect: the count is the number of groups passed, and
        // a row passes when it is above 0.
        passed += ok;
    }
    return passed;
}
