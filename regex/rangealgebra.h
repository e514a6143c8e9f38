// Match-range algebra: reshaping the range list of a match result (sorting, trimming, merging, gap ranges)
// and set operations between two match results over the same text (intersection, enclosed runs, subtraction,
// union, exclusive or), and the group priority of the replacement engine.
//
// A range with group 0 or more is a match range; a range with a negative group is a gap range. Every
// operation reads gap ranges as absent: it skips, drops or re-derives them. A range whose end lies before its
// start is read as absent too. Ranges made or rebuilt here carry reserved 0. A match result whose text is
// released counts as having no ranges and is left as it is.
//
// The operations are sweeps over sorted ranges: O(n log n) in the number of ranges, independent of the length
// of the text (the exclusive or repeats its sweep once per halving of its group blocks, the group priority once
// per doubling of what its listed groups kept).
#pragma once

#include <vector>

#include "text/matchresult.h"

// Range order for sorting: ascending start, then end, then group. Negative, 0 or positive, the first
// difference of the three (clamped to the int range).
int CompareMatchRanges(const MatchRange* a, const MatchRange* b);

// 1 when [aStart, aEnd) and [bStart, bEnd) overlap, with the overlap in the outs; else 0 and both outs -1. A
// zero-length range strictly inside the other overlaps it (empty overlap); one at the other's start or end
// does not.
int GetRangeOverlap(int aStart, int aEnd, int bStart, int bEnd, int& overlapStart, int& overlapEnd);

// Empties out and lists there the distinct groups of 0 or more in range-list order; their number (0 for a
// released text or no ranges).
template <typename Unit> int CollectGroupIds(const CMatchResultT<Unit>& result, CIntArray& out);

// Sorts the ranges, drops gap ranges and makes the ranges of each group disjoint (a range inside an earlier
// one of its group is dropped, one that overlaps an earlier one starts where that one ends; zero-length
// ranges stay unless strictly inside a range of their group). mergeRuns != 0: each group's ranges become its
// maximal runs of text positions (abutting ranges join, zero-length ranges vanish). omitGaps == 0: gap ranges
// {p, q, -1} are added for the runs of text positions that no range covers. A list holding only gap ranges
// becomes empty.
template <typename Unit>
CMatchResultT<Unit>& NormalizeRanges(CMatchResultT<Unit>& result, int omitGaps, int mergeRuns);
// Each group's maximal runs, no gaps: NormalizeRanges(1, 1).
template <typename Unit> CMatchResultT<Unit>& MergeRanges(CMatchResultT<Unit>& result);
// The maximal runs of positions that any match range covers, all in group 1, no gaps.
template <typename Unit> CMatchResultT<Unit>& MergeAllGroups(CMatchResultT<Unit>& result);

// The set operations leave the receiver unchanged when its text is released, when other is the receiver
// itself or when the two texts differ.
//
// Keeps only the positions of the receiver's ranges that other's match ranges cover; then NormalizeRanges
// (omitGaps, 0).
template <typename Unit>
CMatchResultT<Unit>& IntersectRanges(CMatchResultT<Unit>& result, const CMatchResultT<Unit>& other,
                                     int omitGaps);
// Keeps the whole runs of other's coverage that lie inside one range of the receiver, in that range's group;
// gap ranges re-derived.
template <typename Unit>
CMatchResultT<Unit>& KeepEnclosedRanges(CMatchResultT<Unit>& result, const CMatchResultT<Unit>& other);
// Removes the positions that other's match ranges cover (a zero-length range of other strictly inside a range
// splits it); gap ranges re-derived, pieces of one group stay separate.
template <typename Unit>
CMatchResultT<Unit>& SubtractRanges(CMatchResultT<Unit>& result, const CMatchResultT<Unit>& other);
// Adds other's match ranges with their groups moved into the block of 1000 above every group of the receiver;
// gap ranges re-derived.
template <typename Unit>
CMatchResultT<Unit>& UniteRanges(CMatchResultT<Unit>& result, const CMatchResultT<Unit>& other);
// The union, then every position that ranges of two group blocks (group / 1000) cover is removed. The UTF-16
// and code-point members then merge each group's runs; the byte member keeps abutting pieces apart.
template <typename Unit>
CMatchResultT<Unit>& XorRanges(CMatchResultT<Unit>& result, const CMatchResultT<Unit>& other);
// Group priority: after NormalizeRanges(1, 0), the ranges of each listed group (in list order) cut their
// positions out of the ranges of every later listed and every unlisted group; gap ranges re-derived, pieces
// not merged. An empty list only normalises.
template <typename Unit>
CMatchResultT<Unit>& ResolveGroupOverlaps(CMatchResultT<Unit>& result, const CIntArray& groups);
// True when the ranges already are what the group priority (with a list that is not empty) makes of them: they
// tile the text (each one non-empty, reserved 0, starting where the one before it ends, from 0 to length), no
// gap follows a gap and one at least is a match range. Disjoint ranges cut nothing and the gaps are exactly the
// runs between the match ranges. A find-all walk gives such a list whenever its matches do not overlap.
bool IsResolvedTiling(const CMatchRangeArray& ranges, int length);
bool IsResolvedTiling(const std::vector<MatchRange>& ranges, int length);

#define QUILLON_RANGE_ALGEBRA_EXTERN(Unit)                                                                   \
    extern template int CollectGroupIds<Unit>(const CMatchResultT<Unit>&, CIntArray&);                       \
    extern template CMatchResultT<Unit>& NormalizeRanges<Unit>(CMatchResultT<Unit>&, int, int);              \
    extern template CMatchResultT<Unit>& MergeRanges<Unit>(CMatchResultT<Unit>&);                            \
    extern template CMatchResultT<Unit>& MergeAllGroups<Unit>(CMatchResultT<Unit>&);                         \
    extern template CMatchResultT<Unit>& IntersectRanges<Unit>(CMatchResultT<Unit>&,                         \
                                                               const CMatchResultT<Unit>&, int);             \
    extern template CMatchResultT<Unit>& KeepEnclosedRanges<Unit>(CMatchResultT<Unit>&,                      \
                                                                  const CMatchResultT<Unit>&);               \
    extern template CMatchResultT<Unit>& SubtractRanges<Unit>(CMatchResultT<Unit>&,                          \
                                                              const CMatchResultT<Unit>&);                   \
    extern template CMatchResultT<Unit>& UniteRanges<Unit>(CMatchResultT<Unit>&,                             \
                                                           const CMatchResultT<Unit>&);                      \
    extern template CMatchResultT<Unit>& XorRanges<Unit>(CMatchResultT<Unit>&, const CMatchResultT<Unit>&);  \
    extern template CMatchResultT<Unit>& ResolveGroupOverlaps<Unit>(CMatchResultT<Unit>&, const CIntArray&);
QUILLON_RANGE_ALGEBRA_EXTERN(char16_t)
QUILLON_RANGE_ALGEBRA_EXTERN(char)
QUILLON_RANGE_ALGEBRA_EXTERN(char32_t)
#undef QUILLON_RANGE_ALGEBRA_EXTERN
