// Finding all matches of a pattern in a match result's text: the listed groups of every match as ranges, with gap
// ranges (group -1) for the stretches around them, and the readers of such range lists.
//
// Each operation remembers, per thread, the pattern it compiled last; a null pattern searches with that one.
// The walk itself keeps nothing between calls, so a walk may run inside a found-item function that another
// replacement called.
#pragma once

#include <memory>
#include <vector>

#include "regex/regengine.h"
#include "text/matchresult.h"

// Reads a group-list text ("1 2", "1,2"): numbers read as the 32-bit strtol reads them in base 10, each followed
// by one separator unit; a place where no number stands gives 0. An empty or null text gives {0}.
template <typename Unit> void ReadGroupList(const Unit* text, CIntArray& groups);

// The walk. Empties result's ranges; with a pattern, compiles it (a failure gives 0 and forgets the pattern).
// Then records, for every match, the ranges of the groups in `groups` and extends gap ranges over the text
// between them. Returns the number of ranges. The Merged form merges a range into the last recorded one when
// both have the same group.
int FindAllGroupsMerged(CMatchResultW& result, const char16_t* pattern, const CIntArray& groups);
int FindAllGroupsMerged(CMatchResultA& result, const char* pattern, const CIntArray& groups);
int FindAllGroupsMerged(CMatchResult32& result, const char32_t* pattern, const CIntArray& groups);
int FindAllGroups(CMatchResultW& result, const char16_t* pattern, const CIntArray& groups);
int FindAllGroups(CMatchResultA& result, const char* pattern, const CIntArray& groups);
int FindAllGroups(CMatchResult32& result, const char32_t* pattern, const CIntArray& groups);

// The FindAllGroups walk with a pattern the caller compiled once for many texts: engine (status 0, serving this
// walk while it runs) compiled from the patternLength units at pattern. Sets tooComplex (when given) when a
// search of the walk ran out of its step budget and the rest of the text became a gap.
int FindAllGroupsCompiled(CMatchResultW& result, const std::shared_ptr<CRegEngineW>& engine,
                          const char16_t* pattern, int patternLength, const CIntArray& groups, bool* tooComplex);
// The same walk over text into a plain list (emptied first): the same ranges in the same order.
int FindAllGroupsCompiled(std::vector<MatchRange>& ranges, const CStrW& text,
                          const std::shared_ptr<CRegEngineW>& engine, const char16_t* pattern, int patternLength,
                          const CIntArray& groups, bool* tooComplex);

// The appending walk over group 0 and every capture group of the pattern (null pattern: group 0 only). A pattern
// that does not compile gives 0 and leaves the remembered pattern as it was.
int FindAllCaptures(CMatchResultW& result, const char16_t* pattern);

// Front ends with the group list given as text. The UTF-16 and byte FindAllMerged and the byte FindAll use "1".
int FindAllMerged(CMatchResultW& result, const char16_t* pattern);
int FindAllMerged(CMatchResultA& result, const char* pattern);
int FindAllMerged(CMatchResult32& result, const char32_t* pattern, const char32_t* groupList);
int FindAll(CMatchResultW& result, const char16_t* pattern, const char16_t* groupList);
int FindAll(CMatchResultA& result, const char* pattern);
int FindAll(CMatchResult32& result, const char32_t* pattern, const char32_t* groupList);

// One item per range, in order, holding the range's text; its source group is the range's group. A range that
// reaches outside the text is cut to it.
template <typename Unit> CItemListT<Unit> RangesToItemList(const CMatchResultT<Unit>& result);

// The number of ranges of a group; S_DEFAULT_OFFSET counts every range that is not a gap.
int CountRanges(const CMatchResultW& result, int group);

// Covers the text with one range per match, in the lowest capture group that spans the whole match (else 0),
// adjacent matches of one group merged, and gap ranges between. Returns the number of ranges, 0 when nothing was
// segmented. A null pattern searches with the pattern this operation compiled last.
int SegmentByPattern(CMatchResultW& result, const char16_t* pattern);
// SegmentByPattern with a pattern the caller compiled once for many texts (as FindAllGroupsCompiled takes it).
// Sets tooComplex (when given) when a search ran out of its step budget and the rest of the text became a gap.
int SegmentByPatternCompiled(CMatchResultW& result, const std::shared_ptr<CRegEngineW>& engine,
                             const char16_t* pattern, int patternLength, bool* tooComplex);
