/*
 * Tests the range-list operations (normalising, group priority, subtraction, intersection,
 * enclosure, union and exclusive-or) on match results whose ranges carry a start, an end and a
 * group, with -1 marking a gap. Helpers build a result over a text of n 'x' units, load or read
 * its range list, and print lists as {start,end,group} strings, so lists are compared by those
 * three fields alone. The ref namespace carries out each operation by direct pair-by-pair cuts and
 * small coverage maps. Randomised rounds with fixed seeds require the library's lists to equal
 * those reference lists exactly, while table tests pin down order, overlap, group offsets, refused
 * operands and large inputs with a simple expected pattern.
 */
#include "regex/rangealgebra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Ranges = std::vector<MatchRange>;

// Each range prints as {start,end,group} with nothing between ranges, and an empty list prints as
// "". The reserved word is left out, so any comparison made through these strings ignores it.
std::string Show(const Ranges& v) {
    std::string s;
    for (const MatchRange& r : v)
        s +=
            "{" + std::to_string(r.start) + "," + std::to_string(r.end) + "," + std::to_string(r.group) + "}";
    return s;
}

// Copies the ranges out in list order, reserved word included, so a check can still read reserved,
// as the tiling test does.
Ranges Get(const CMatchResultW& m) {
    Ranges v;
    for (int i = 0; i < m.ranges.GetCount(); ++i)
        v.push_back(*m.ranges.ElementAt(i));
    return v;
}

// Replaces the whole list. AddRange is given only start, end and group, so a reserved word has to
// be set through the list afterwards.
template <typename Unit> void Set(CMatchResultT<Unit>& m, const Ranges& v) {
    m.ranges.RemoveAll();
    for (const MatchRange& r : v)
        m.AddRange(r.start, r.end, r.group);
}

// A match result over a text of length n with the given ranges.
CMatchResultW Make(int n, const Ranges& v) {
    // Every text built here is n copies of 'x', so two results of equal length hold equal texts,
    // which the two-operand operations need before they act, as the refused-operand test shows.
    CMatchResultW m(CStrW(u'x', n));
    Set(m, v);
    return m;
}

// Each value is added through its address; order and duplicates are kept.
CIntArray List(std::initializer_list<int> values) {
    CIntArray a;
    for (int v : values)
        a.Add(&v);
    return a;
}

// The operations as first written: pair by pair, with coverage maps, rebuilding and rescanning after every
// cut. The sweeps must give exactly the same lists.
namespace ref {

// Uses CompareMatchRanges, the order under test, so reference and library lists can be compared
// position by position.
void Sort(Ranges& v) {
    std::sort(v.begin(), v.end(),
              [](const MatchRange& a, const MatchRange& b) { return CompareMatchRanges(&a, &b) < 0; });
}

// Drops every range with a negative group and clears reserved, then sorts. Cut marks a consumed
// range by setting its group to -1 and relies on this step to remove it.
Ranges Rebuild(const Ranges& v) {
    Ranges out;
    for (const MatchRange& r : v)
        if (r.group >= 0) out.push_back(MatchRange{r.start, r.end, r.group, 0});
    Sort(out);
    return out;
}

// Returns the distinct non-negative groups in order of first appearance; Normalize calls it after
// sorting, so that is start order.
std::vector<int> Groups(const Ranges& v) {
    std::vector<int> g;
    for (const MatchRange& r : v)
        if (r.group >= 0 && std::find(g.begin(), g.end(), r.group) == g.end()) g.push_back(r.group);
    return g;
}

// Emits [p, q) for each maximal run of positions whose map value equals mark. With map 0 0 1 1 0
// and mark 0, the output is [0,2) and [4,5), both given the group passed in.
void AppendRuns(const std::vector<int>& map, int mark, int group, Ranges& out) {
    const int n = static_cast<int>(map.size());
    for (int p = 0; p < n;) {
        if (map[p] != mark) {
            ++p;
            continue;
        }
        int q = p;
        while (q < n && map[q] == mark)
            ++q;
        out.push_back(MatchRange{p, q, group, 0});
        p = q;
    }
}

// The range is clamped to [0, map size) before marking, so parts outside the text are not marked
// and a range whose end is at or before its start marks nothing.
void Mark(std::vector<int>& map, const MatchRange& r) {
    for (int p = std::max(r.start, 0); p < std::min<int>(r.end, static_cast<int>(map.size())); ++p)
        map[p] = 1;
}

// A nonzero omitGaps leaves derived gaps out; a nonzero mergeRuns joins overlapping or abutting
// ranges of one group into runs clipped to the text.
Ranges Normalize(Ranges v, int len, int omitGaps, int mergeRuns) {
    if (v.empty()) return v;
    Sort(v);
    const std::vector<int> groups = Groups(v);
    // An input holding only gaps gives an empty list, not one gap over the text.
    if (groups.empty()) return {};
    for (int g : groups) {
        for (size_t i = 0; i < v.size(); ++i) {
            if (v[i].group != g) continue;
            for (size_t j = 0; j < v.size(); ++j) {
                if (j == i || v[j].group != g) continue;
                const MatchRange& I = v[i];
                MatchRange& J = v[j];
                if (!(I.start < J.end && J.start < I.end)) continue;
                if (J.start >= I.start && J.end <= I.end)
                    J.group = -1;
                else if (J.start >= I.start)
                    J.start = I.end;
                else if (J.end <= I.end)
                    J.end = I.start;
            }
        }
    }
    v = Rebuild(v);
    // Runs come from a map as long as the text, so zero-length ranges vanish and ranges past the
    // end are cut: {8,12,1} on a text of 10 becomes {8,10,1}.
    if (mergeRuns) {
        Ranges runs;
        for (int g : groups) {
            std::vector<int> map(static_cast<size_t>(len), 0);
            for (const MatchRange& r : v)
                if (r.group == g) Mark(map, r);
            AppendRuns(map, 1, g, runs);
        }
        v = runs;
        Sort(v);
    }
    // Gaps are the positions inside the text that no kept range covers, so {8,12,1} on a text of
    // 10 adds only the gap [0,8).
    if (!omitGaps) {
        std::vector<int> map(static_cast<size_t>(len), 0);
        for (const MatchRange& r : v)
            Mark(map, r);
        AppendRuns(map, 0, -1, v);
        Sort(v);
    }
    return v;
}

// The cut rule: list[i] cut by k.
void Cut(Ranges& list, size_t i, const MatchRange& k) {
    int s, e;
    // The overlap picks the case. If it covers the whole range, the range becomes a gap for
    // Rebuild to drop; a shared start or end moves that bound; an overlap strictly inside splits
    // the range. Example: [0,10) cut by [3,5) keeps [0,3) and appends [5,10).
    GetRangeOverlap(list[i].start, list[i].end, k.start, k.end, s, e);
    MatchRange& r = list[i];
    if (r.start == s && r.end == e) {
        r.group = -1;
    } else if (r.start == s) {
        r.start = e;
    } else if (r.end == e) {
        r.end = s;
    } else {
        const MatchRange piece{e, r.end, r.group, 0};
        r.end = s;
        list.push_back(piece);
    }
}

// Counts as overlap whatever GetRangeOverlap reports as 1. Per the overlap checks in the tests,
// abutting ranges do not overlap, while a zero-length range inside another does.
bool Overlap(const MatchRange& a, const MatchRange& b) {
    int s, e;
    return GetRangeOverlap(a.start, a.end, b.start, b.end, s, e) == 1;
}

// Subtraction's scan: the first overlapping pair is cut, the list rebuilt and sorted, and the scan starts
// again.
void ScanAndCut(Ranges& a, const Ranges& cutters) {
    // After each cut the list is rebuilt and the scan starts again from the front, since a cut can
    // drop, move or split a range and the rebuild re-sorts. The loop ends on a scan that finds no
    // overlap.
    for (;;) {
        bool cut = false;
        for (size_t i = 0; i < a.size() && !cut; ++i) {
            if (a[i].group < 0) continue;
            for (const MatchRange& k : cutters) {
                if (Overlap(a[i], k)) {
                    Cut(a, i, k);
                    a = Rebuild(a);
                    cut = true;
                    break;
                }
            }
        }
        if (!cut) return;
    }
}

// Any non-negative range of b removes its span from a, whatever its group; b's gaps cut nothing.
Ranges Subtract(Ranges a, const Ranges& b, int len) {
    if (a.empty()) return a;
    Ranges cutters;
    for (const MatchRange& k : b)
        if (k.group >= 0) cutters.push_back(k);
    ScanAndCut(a, cutters);
    return Normalize(a, len, 0, 0);
}

Ranges Intersect(Ranges a, const Ranges& b, int len, int omitGaps) {
    // b is normalised with gaps and merged runs, and only its gaps cut a, so a keeps just what b
    // covers. When b holds only gaps, Normalize returns nothing, no cutter exists and a passes
    // through, as the intersect test with {0,10,-1} expects.
    Ranges c = Normalize(b, len, 0, 1), cutters;
    for (const MatchRange& k : c)
        if (k.group < 0) cutters.push_back(k);
    ScanAndCut(a, cutters);
    return Normalize(a, len, omitGaps, 0);
}

// The first pass merges within each group. Relabelling everything as group 1 lets the second pass
// join runs that met across groups: {0,3,2} and {3,5,1} become {0,5,1}.
Ranges MergeAll(Ranges c, int len) {
    c = Normalize(c, len, 1, 1);
    for (MatchRange& r : c)
        r.group = 1;
    return Normalize(c, len, 1, 1);
}

// A range survives only as b's merged blocks that lie wholly within what intersection left of it,
// each block taking the range's group. Example: a [0,6) against b [2,4) and [5,8) intersects to
// [2,4) and [5,6); block [2,4) fits the first piece, [5,8) does not fit [5,6), so only {2,4,1}
// stays.
Ranges KeepEnclosed(Ranges a, const Ranges& b, int len) {
    a = Intersect(a, b, len, 1);
    if (a.empty()) return a;
    const Ranges c = MergeAll(b, len);
    Ranges kept;
    for (const MatchRange& r : a)
        for (const MatchRange& k : c)
            if (r.group >= 0 && Overlap(r, k) && k.start >= r.start && k.end <= r.end)
                kept.push_back(MatchRange{k.start, k.end, r.group, 0});
    return Normalize(kept, len, 0, 0);
}

Ranges Unite(Ranges a, const Ranges& b, int len) {
    int maxGroup = -2;
    for (const MatchRange& r : a)
        maxGroup = std::max(maxGroup, r.group);
    // The offset is the next multiple of 1000 above a's largest group, or 1000 when a has no
    // group. A largest group of 7 or 999 gives 1000, and 1000 or 1500 gives 2000, so b's group 1
    // becomes 1001 or 2001.
    const int offset = maxGroup <= -1 ? 1000 : (maxGroup / 1000 + 1) * 1000;
    for (const MatchRange& r : b)
        if (r.group >= 0) a.push_back(MatchRange{r.start, r.end, r.group + offset, 0});
    return Normalize(a, len, 0, 0);
}

Ranges Xor(Ranges a, const Ranges& b, int len, int mergeRuns) {
    a = Unite(a, b, len);
    Ranges c = a;
    // A range is cut only by ranges of another thousand-block, and c holds the ranges as they were
    // before any cut, so both sides of every overlap are removed. A range that has become a gap is
    // cut no further, and the outer loop also reaches pieces that splits appended.
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t k = 0; k < c.size() && a[i].group >= 0; ++k) {
            if (c[k].group < 0 || c[k].group / 1000 == a[i].group / 1000 || !Overlap(a[i], c[k])) continue;
            const size_t before = a.size();
            Cut(a, i, c[k]);
            // The split-off piece also joins c, so ranges later in a are cut by it as well.
            if (a.size() > before) c.push_back(a.back());
        }
    }
    return Normalize(a, len, 0, mergeRuns);
}

// a is first normalised without gaps; with no listed group it is returned in that form, with no
// gaps derived.
Ranges Resolve(Ranges a, const std::vector<int>& groups, int len) {
    a = Normalize(a, len, 1, 0);
    if (a.empty() || groups.empty()) return a;
    // Listed groups act in list order, and a repeated entry acts again. Each range of group g cuts
    // every overlapping range of any other group, so where an earlier-listed group met a later
    // one, the later one has already lost the overlap. Unlisted groups never cut, and they keep
    // overlapping each other.
    for (int g : groups) {
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i].group != g) continue;
            for (size_t j = 0; j < a.size(); ++j) {
                if (j == i || a[j].group < 0 || a[j].group == g || !Overlap(a[i], a[j])) continue;
                Cut(a, j, a[i]);
            }
        }
    }
    // Gaps are derived only after all cuts, from the positions that no remaining range covers.
    a = Rebuild(a);
    std::vector<int> map(static_cast<size_t>(len), 0);
    for (const MatchRange& r : a)
        Mark(map, r);
    AppendRuns(map, 0, -1, a);
    Sort(a);
    return a;
}

} // namespace ref

// One NormalizeRanges input, its two flags and the exact list expected back.
struct NormalizeCase {
    Ranges in;
    int omitGaps, mergeRuns;
    Ranges out;
};

TEST(RangeAlgebra, NormalizeRanges) {
    // Every case runs on a text of 10 units, so derived gaps stop at 10.
    const NormalizeCase cases[] = {
        {{{2, 5, 1}}, 0, 0, {{0, 2, -1}, {2, 5, 1}, {5, 10, -1}}},
        {{{0, 5, 1}, {3, 8, 1}}, 1, 0, {{0, 5, 1}, {5, 8, 1}}},
        {{{0, 5, 1}, {3, 8, 1}}, 1, 1, {{0, 8, 1}}},
        {{{0, 3, 1}, {3, 6, 1}}, 1, 0, {{0, 3, 1}, {3, 6, 1}}},
        {{{0, 3, 1}, {3, 6, 1}}, 1, 1, {{0, 6, 1}}},
        {{{2, 4, 1}, {2, 4, 1}}, 1, 0, {{2, 4, 1}}},
        {{{4, 4, 1}, {2, 6, 1}}, 1, 0, {{2, 6, 1}}},
        {{{9, 9, 1}}, 1, 0, {{9, 9, 1}}},
        {{{9, 9, 1}}, 1, 1, {}},
        {{{0, 4, -1}, {4, 10, -1}}, 0, 0, {}},
        // Different groups keep overlapping; the gap derivation covers the rest.
        {{{0, 5, 1}, {3, 8, 2}}, 0, 0, {{0, 5, 1}, {3, 8, 2}, {8, 10, -1}}},
        // Gap ranges of the input are dropped and derived again; a zero-length range at a range's end stays.
        {{{0, 2, -1}, {2, 6, 1}, {6, 6, 1}}, 0, 0, {{0, 2, -1}, {2, 6, 1}, {6, 6, 1}, {6, 10, -1}}},
        // A range reaching past the text keeps its bounds unless runs are merged.
        {{{8, 12, 1}}, 0, 0, {{0, 8, -1}, {8, 12, 1}}},
        {{{8, 12, 1}}, 1, 1, {{8, 10, 1}}},
    };
    for (const NormalizeCase& c : cases) {
        CMatchResultW m = Make(10, c.in);
        NormalizeRanges(m, c.omitGaps, c.mergeRuns);
        EXPECT_EQ(Show(Get(m)), Show(c.out))
            << Show(c.in) << " omitGaps " << c.omitGaps << " mergeRuns " << c.mergeRuns;
    }
    // MergeRanges joins the runs of each group: [0,5) and [3,8) of group 1 become [0,8).
    CMatchResultW m = Make(10, {{0, 5, 1}, {3, 8, 1}});
    EXPECT_EQ(Show(Get(MergeRanges(m))), "{0,8,1}");
    // MergeAllGroups drops the gap and the zero-length range, joins groups 2 and 1 where they abut
    // at 3, and numbers every block 1.
    m = Make(10, {{0, 3, 2}, {3, 5, 1}, {7, 9, 4}, {1, 1, 3}, {0, 10, -1}});
    EXPECT_EQ(Show(Get(MergeAllGroups(m))), "{0,5,1}{7,9,1}");
}

TEST(RangeAlgebra, OrderOverlapAndGroupIds) {
    // The gap sorts before group 1 on the same span, and [2,4) sorts before [2,6) even though its
    // group is higher, so the end is compared before the group.
    const MatchRange gap{2, 4, -1, 0}, one{2, 4, 1, 0}, wide{2, 6, 0, 0};
    EXPECT_LT(CompareMatchRanges(&gap, &one), 0);
    EXPECT_LT(CompareMatchRanges(&one, &wide), 0);
    EXPECT_EQ(CompareMatchRanges(&one, &one), 0);
    // Starts of INT_MIN and INT_MAX check that the order holds at both ends of the int range.
    const MatchRange lo{INT_MIN, 0, 0, 0}, hi{INT_MAX, 0, 0, 0};
    EXPECT_LT(CompareMatchRanges(&lo, &hi), 0);
    EXPECT_GT(CompareMatchRanges(&hi, &lo), 0);

    int s = 0, e = 0;
    // A zero-length range inside another overlaps it and yields itself. Ranges that only touch, or
    // a zero-length range at an end, do not overlap, and a miss sets both outputs to -1.
    EXPECT_EQ(GetRangeOverlap(2, 2, 0, 5, s, e), 1);
    EXPECT_EQ(s, 2);
    EXPECT_EQ(e, 2);
    EXPECT_EQ(GetRangeOverlap(0, 5, 5, 9, s, e), 0);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(e, -1);
    EXPECT_EQ(GetRangeOverlap(0, 5, 5, 5, s, e), 0);
    EXPECT_EQ(GetRangeOverlap(1, 8, 3, 12, s, e), 1);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(e, 8);

    CIntArray ids = List({9});
    const CMatchResultW m = Make(10, {{0, 1, 3}, {1, 2, -1}, {2, 3, 1}, {3, 4, 3}, {4, 5, 0}});
    // The call reports 3 and lists 3, 1 and 0 from index 0, in order of first appearance, skipping
    // the gap and the repeated 3; the 9 put in beforehand is not kept at the front.
    ASSERT_EQ(CollectGroupIds(m, ids), 3);
    EXPECT_EQ(*ids.ElementAt(0), 3);
    EXPECT_EQ(*ids.ElementAt(1), 1);
    EXPECT_EQ(*ids.ElementAt(2), 0);
    // After Release the call reports no groups and leaves the list empty.
    CMatchResultW released = Make(10, {{0, 1, 3}});
    released.Release();
    EXPECT_EQ(CollectGroupIds(released, ids), 0);
    EXPECT_EQ(ids.GetCount(), 0);
}

TEST(RangeAlgebra, GroupPriority) {
    // Whichever of the two overlapping groups is listed keeps the shared stretch [3,5), and the
    // other loses it.
    CMatchResultW m = Make(10, {{0, 5, 1}, {3, 8, 2}});
    EXPECT_EQ(Show(Get(ResolveGroupOverlaps(m, List({2})))), "{0,3,1}{3,8,2}{8,10,-1}");
    m = Make(10, {{0, 5, 1}, {3, 8, 2}});
    EXPECT_EQ(Show(Get(ResolveGroupOverlaps(m, List({1})))), "{0,5,1}{5,8,2}{8,10,-1}");
    // A listed group inside another splits it; unlisted groups do not cut each other.
    m = Make(10, {{0, 10, 1}, {3, 5, 2}, {6, 9, 3}, {7, 8, 4}});
    EXPECT_EQ(Show(Get(ResolveGroupOverlaps(m, List({2, 2, 7})))), "{0,3,1}{3,5,2}{5,10,1}{6,9,3}{7,8,4}");
    // An empty list only normalises (no gaps).
    m = Make(10, {{3, 5, 2}, {4, 6, 2}, {0, 3, -1}});
    EXPECT_EQ(Show(Get(ResolveGroupOverlaps(m, CIntArray()))), "{3,5,2}{5,6,2}");
}

TEST(RangeAlgebra, GroupPriorityOverManyListedGroups) {
    // Group k covers [k, k + 2) and every group is listed in order: each keeps its last unit. Cutting each group
    // by a cut set rebuilt from all that the groups before it kept takes time the product of groups and ranges.
    const int groups = 20000;
    Ranges v, expected;
    CIntArray list;
    for (int k = 0; k < groups; ++k) {
        // Group 0 keeps [0,2). Group k from 1 on is cut by group k-1, which by then holds [k,
        // k+1), so it keeps [k+1, k+2). Example: group 1 [1,3) loses [1,2) to group 0 and keeps
        // [2,3), which then cuts group 2 [2,4) to [3,4).
        v.push_back(MatchRange{k, k + 2, k, 0});
        expected.push_back(MatchRange{k == 0 ? 0 : k + 1, k + 2, k, 0});
        list.Add(&k);
    }
    // The text is groups + 1 units long, which is where the last group ends, so no gap appears.
    CMatchResultW m = Make(groups + 1, v);
    EXPECT_EQ(Show(Get(ResolveGroupOverlaps(m, list))), Show(expected));
}

TEST(RangeAlgebra, SetOperations) {
    CMatchResultW a = Make(10, {{0, 10, 1}});
    CMatchResultW b = Make(10, {{3, 5, 1}});
    // Subtracting [3,5) from [0,10) leaves two pieces of group 1 with the removed stretch as a gap
    // between them.
    EXPECT_EQ(Show(Get(SubtractRanges(a, b))), "{0,3,1}{3,5,-1}{5,10,1}");
    a = Make(10, {{0, 10, 1}});
    const CMatchResultW copy = a;
    // A copy over the same text removes all of a, and a list left with no group comes back empty,
    // gaps included.
    EXPECT_EQ(Show(Get(SubtractRanges(a, copy))), "");
    a = Make(10, {{0, 10, 1}});
    // A result passed as its own operand is left unchanged.
    EXPECT_EQ(Show(Get(SubtractRanges(a, a))), "{0,10,1}");
    // A zero-length range splits into abutting pieces that stay apart; a zero-length receiver range is
    // dropped.
    a = Make(10, {{0, 10, 1}});
    EXPECT_EQ(Show(Get(SubtractRanges(a, Make(10, {{4, 4, 0}})))), "{0,4,1}{4,10,1}");
    a = Make(10, {{4, 4, 1}, {8, 9, 1}});
    // The zero-length range at 4 lies inside the cutter [2,6) and is removed; [8,9) lies outside
    // it and keeps its group.
    EXPECT_EQ(Show(Get(SubtractRanges(a, Make(10, {{2, 6, 0}})))), "{0,8,-1}{8,9,1}{9,10,-1}");

    a = Make(10, {{0, 10, 1}});
    EXPECT_EQ(Show(Get(IntersectRanges(a, Make(10, {{2, 4, 3}, {6, 8, 3}}), 0))),
              "{0,2,-1}{2,4,1}{4,6,-1}{6,8,1}{8,10,-1}");
    a = Make(10, {{0, 10, 1}});
    // A b made only of gaps yields no cutter, so a comes back as it was.
    EXPECT_EQ(Show(Get(IntersectRanges(a, Make(10, {{0, 10, -1}}), 0))), "{0,10,1}");
    a = Make(10, {{0, 10, 1}});
    // With omitGaps set, only b's coverage [2,4) of a remains and no gap is listed.
    EXPECT_EQ(Show(Get(IntersectRanges(a, Make(10, {{2, 4, 3}}), 1))), "{2,4,1}");

    a = Make(10, {{0, 6, 1}});
    EXPECT_EQ(Show(Get(KeepEnclosedRanges(a, Make(10, {{2, 4, 3}, {5, 8, 3}})))), "{0,2,-1}{2,4,1}{4,10,-1}");
    a = Make(10, {{0, 6, 1}});
    EXPECT_EQ(Show(Get(KeepEnclosedRanges(a, Make(10, {{0, 10, -1}})))), "");

    struct UniteCase {
        Ranges a;
        const char* out;
    };
    // Each row unites its a with b's groups 1 and 2 at [2,3) and [4,5). The output shows the
    // offset chosen by a's largest group, and a's gap in the third row is dropped and derived
    // again.
    const UniteCase unite[] = {
        {{{0, 1, 7}}, "{0,1,7}{1,2,-1}{2,3,1001}{3,4,-1}{4,5,1002}{5,10,-1}"},
        {{{0, 1, 1500}}, "{0,1,1500}{1,2,-1}{2,3,2001}{3,4,-1}{4,5,2002}{5,10,-1}"},
        {{{0, 10, -1}}, "{0,2,-1}{2,3,1001}{3,4,-1}{4,5,1002}{5,10,-1}"},
        {{{0, 1, 999}}, "{0,1,999}{1,2,-1}{2,3,1001}{3,4,-1}{4,5,1002}{5,10,-1}"},
        {{{0, 1, 1000}}, "{0,1,1000}{1,2,-1}{2,3,2001}{3,4,-1}{4,5,2002}{5,10,-1}"},
    };
    for (const UniteCase& c : unite) {
        a = Make(10, c.a);
        EXPECT_EQ(Show(Get(UniteRanges(a, Make(10, {{2, 3, 1}, {4, 5, 2}})))), c.out) << Show(c.a);
    }

    a = Make(10, {{0, 10, 1}});
    EXPECT_EQ(Show(Get(XorRanges(a, Make(10, {{2, 4, 1}, {6, 8, 1}})))),
              "{0,2,1}{2,4,-1}{4,6,1}{6,8,-1}{8,10,1}");
    a = Make(10, {{0, 10, 1}});
    // A copy counts as a separate operand: Unite moves its group to 1001, the two whole-text
    // ranges cut each other away, and nothing remains.
    EXPECT_EQ(Show(Get(XorRanges(a, CMatchResultW(a)))), "");
    // Abutting pieces of one group merge in the UTF-16 member and stay apart in the byte member.
    a = Make(10, {{0, 10, 1}});
    // b's zero-length range enters as group 1000, splits [0,10) at 4 and is itself cut away by it.
    EXPECT_EQ(Show(Get(XorRanges(a, Make(10, {{4, 4, 0}})))), "{0,10,1}");
    CMatchResultA bytes(CStrA('x', 10)), bytesOther(CStrA('x', 10));
    Set(bytes, {{0, 10, 1}});
    Set(bytesOther, {{4, 4, 0}});
    XorRanges(bytes, bytesOther);
    ASSERT_EQ(bytes.ranges.GetCount(), 2);
    EXPECT_EQ(bytes.GetRangeEnd(0), 4);
    EXPECT_EQ(bytes.GetRangeStart(1), 4);
}

TEST(RangeAlgebra, XorOfManyGroupBlocks) {
    // 20000 blocks, each range overlapping its neighbours by ten units: every block keeps the stretch that no
    // neighbour covers. Cutting each block by all the others one block at a time takes time the product of
    // the blocks and the ranges.
    const int blocks = 20000, length = 20 * blocks + 10;
    Ranges v, expected;
    // Block k is [20k, 20k+30) in group 1000k, so every block is its own thousand-block and
    // neighbours cut each other. Each overlap [20k, 20k+10) for k > 0 becomes a gap.
    for (int k = 0; k < blocks; ++k) {
        v.push_back(MatchRange{20 * k, 20 * k + 30, 1000 * k, 0});
        if (k > 0)
            expected.push_back(MatchRange{20 * k, 20 * k + 10, -1, 0});
        // The first block keeps [0,20), and the last keeps up to 20k+30, which equals length;
        // every block in between keeps [20k+10, 20k+20).
        expected.push_back(MatchRange{k == 0 ? 0 : 20 * k + 10, k == blocks - 1 ? length : 20 * k + 20, 1000 * k, 0});
    }
    CMatchResultW m = Make(length, v);
    // b holds nothing, so all the cutting happens among a's own blocks.
    XorRanges(m, Make(length, {}));
    EXPECT_EQ(Show(Get(m)), Show(expected));
}

TEST(RangeAlgebra, CodePointMembers) {
    // Each text has seven code points, and ranges count code points, so the emoji is the single
    // unit [1,2).
    CMatchResult32 a(U"a\U0001F600bcdef"), b(U"a\U0001F600bcdef"), other(U"a\U0001F600bcdeg");
    Set(a, {{0, 7, 1}});
    Set(b, {{1, 3, 0}});
    Set(other, {{0, 7, 0}});
    SubtractRanges(a, other); // the texts differ in their last code point
    // The texts differ, so the operation is refused and a keeps its one range.
    ASSERT_EQ(a.ranges.GetCount(), 1);
    SubtractRanges(a, b);
    ASSERT_EQ(a.ranges.GetCount(), 3);
    EXPECT_EQ(a.GetRangeEnd(0), 1);
    EXPECT_EQ(a.GetRangeGroup(1), -1);
    EXPECT_EQ(a.GetRangeStart(2), 3);
    EXPECT_EQ(a.GetRangeEnd(2), 7);
    // a's largest group is 1, so b's [1,3) enters as group 1000 and fills the gap, only abutting
    // a's pieces.
    XorRanges(a, b);
    ASSERT_EQ(a.ranges.GetCount(), 3);
    EXPECT_EQ(a.GetRangeGroup(1), 1000);
    MergeAllGroups(a);
    // The three pieces abut at 1 and 3, so merging all groups leaves the single block [0,7).
    ASSERT_EQ(a.ranges.GetCount(), 1);
    EXPECT_EQ(a.GetRangeEnd(0), 7);
}

TEST(RangeAlgebra, RefusedAndEmptyOperands) {
    const Ranges before = {{1, 3, 1}, {5, 7, 2}};
    CMatchResultW other = Make(10, {{0, 10, 0}});
    CMatchResultW differentText(CStrW(u'y', 10));
    Set(differentText, {{0, 10, 0}});
    CMatchResultW released = Make(10, before);
    released.Release();
    // Operations 0 to 4 are intersect, keep-enclosed, subtract, unite and xor. Each is tried with
    // a itself and with a result over a different text, and must leave a's list as it was.
    for (int op = 0; op < 5; ++op) {
        CMatchResultW a = Make(10, before);
        CMatchResultW* operands[] = {&a, &differentText};
        for (CMatchResultW* b : operands) {
            switch (op) {
            case 0:
                IntersectRanges(a, *b, 0);
                break;
            case 1:
                KeepEnclosedRanges(a, *b);
                break;
            case 2:
                SubtractRanges(a, *b);
                break;
            case 3:
                UniteRanges(a, *b);
                break;
            case 4:
                XorRanges(a, *b);
                break;
            }
            EXPECT_EQ(Show(Get(a)), Show(before)) << "operation " << op;
        }
    }
    // A released text keeps whatever list it holds.
    Set(released, before);
    SubtractRanges(released, other);
    NormalizeRanges(released, 0, 1);
    MergeAllGroups(released);
    ResolveGroupOverlaps(released, List({1}));
    EXPECT_EQ(Show(Get(released)), Show(before));
    // Release leaves the text with no capacity.
    EXPECT_EQ(released.text.GetCapacity(), 0);
    // No ranges at all: every operation leaves an empty list; an empty text has no gaps to derive.
    CMatchResultW none = Make(10, {});
    EXPECT_EQ(Show(Get(NormalizeRanges(none, 0, 0))), "");
    EXPECT_EQ(Show(Get(SubtractRanges(none, other))), "");
    EXPECT_EQ(Show(Get(XorRanges(none, Make(10, {})))), "");
    // A text of length 0 has no position to mark, so no gap is derived and the zero-length range
    // stays.
    CMatchResultW empty = Make(0, {{0, 0, 1}});
    EXPECT_EQ(Show(Get(NormalizeRanges(empty, 0, 0))), "{0,0,1}");
    // A range whose end lies before its start is read as absent.
    CMatchResultW inverted = Make(10, {{7, 3, 1}, {0, 2, 1}});
    EXPECT_EQ(Show(Get(NormalizeRanges(inverted, 1, 0))), "{0,2,1}");
}

// Up to three group numbers from 0 to 3, drawn by draw(lo, hi), as a list and in groups.
template <typename Draw> CIntArray RandomGroupList(Draw& draw, std::vector<int>& groups) {
    // The first draw is the count, from 0 to 3, and duplicates may occur. Each number goes into
    // both the array and groups, so the library and the reference see the same list.
    CIntArray list;
    for (int i = draw(0, 3); i > 0; --i) {
        const int g = draw(0, 3);
        groups.push_back(g);
        list.Add(&g);
    }
    return list;
}

// Random lists over short texts, compared with the pair-by-pair operations.
TEST(RangeAlgebra, SweepsMatchPairwiseCuts) {
    // A fixed seed makes every round reproducible from the lists printed on failure.
    std::mt19937 rng(20261214);
    auto draw = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto randomRanges = [&](int len, int maxGroup) {
        Ranges v;
        const int n = draw(0, 8);
        for (int i = 0; i < n; ++i) {
            // Starts from -1 to len + 1 and ends up to len + 1 put some ranges partly outside the
            // text, and a quarter of the ranges are made zero-length outright.
            const int s = draw(-1, len + 1);
            const int e = draw(0, 3) == 0 ? s : draw(s, len + 1);
            int g = draw(-1, maxGroup);
            // About one range in six moves up by 1000, so one operand can hold ranges of two
            // thousand-blocks.
            if (draw(0, 5) == 0) g += 1000;
            v.push_back(MatchRange{s, e, g, 0});
        }
        return v;
    };
    for (int round = 0; round < 20000; ++round) {
        const int len = draw(0, 12);
        const Ranges a = randomRanges(len, 3), b = randomRanges(len, 3);
        const std::string where = "len " + std::to_string(len) + " a " + Show(a) + " b " + Show(b);
        const int omitGaps = draw(0, 1), mergeRuns = draw(0, 1);
        CMatchResultW ma = Make(len, a);
        // Each operation gets a fresh a, since the library operations change their first operand.
        ASSERT_EQ(Show(Get(NormalizeRanges(ma, omitGaps, mergeRuns))),
                  Show(ref::Normalize(a, len, omitGaps, mergeRuns)))
            << where << " normalize " << omitGaps << mergeRuns;
        ma = Make(len, a);
        ASSERT_EQ(Show(Get(SubtractRanges(ma, Make(len, b)))), Show(ref::Subtract(a, b, len))) << where;
        ma = Make(len, a);
        ASSERT_EQ(Show(Get(IntersectRanges(ma, Make(len, b), omitGaps))),
                  Show(ref::Intersect(a, b, len, omitGaps)))
            << where << " intersect " << omitGaps;
        ma = Make(len, a);
        ASSERT_EQ(Show(Get(KeepEnclosedRanges(ma, Make(len, b)))), Show(ref::KeepEnclosed(a, b, len)))
            << where;
        ma = Make(len, a);
        ASSERT_EQ(Show(Get(UniteRanges(ma, Make(len, b)))), Show(ref::Unite(a, b, len))) << where;
        ma = Make(len, a);
        ASSERT_EQ(Show(Get(XorRanges(ma, Make(len, b)))), Show(ref::Xor(a, b, len, 1))) << where;
        // The byte xor is compared with the reference run without merged runs; the UTF-16 xor
        // above is compared with merged runs.
        CMatchResultA ba(CStrA('x', len)), bb(CStrA('x', len));
        Set(ba, a);
        Set(bb, b);
        XorRanges(ba, bb);
        Ranges got;
        for (int i = 0; i < ba.ranges.GetCount(); ++i)
            got.push_back(*ba.ranges.ElementAt(i));
        ASSERT_EQ(Show(got), Show(ref::Xor(a, b, len, 0))) << where << " byte xor";

        std::vector<int> groups;
        const CIntArray list = RandomGroupList(draw, groups);
        ma = Make(len, a);
        ASSERT_EQ(Show(Get(ResolveGroupOverlaps(ma, list))), Show(ref::Resolve(a, groups, len)))
            << where << " groups " << groups.size();
    }
}

} // namespace

// Lists that tile the text, as a find-all walk leaves them, are already resolved and pass unchanged; lists that
// come close (two gaps in a row, a gap of another negative group, an empty or reserved range, a hole, an
// overlap, a short or long end, no match range at all) take the full path. Both must give the pair-by-pair
// result.
TEST(RangeAlgebra, GroupPriorityOnTilingsMatchesPairwiseCuts) {
    std::mt19937 rng(20261215);
    auto draw = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int unchanged = 0;
    for (int round = 0; round < 20000; ++round) {
        const int len = draw(0, 14);
        Ranges v;
        // Builds a tiling of consecutive ranges, each 1 to 4 units long, from 0 to len, each with
        // a group from -1 to 3.
        for (int at = 0; at < len;) {
            const int end = std::min(len, at + draw(1, 4));
            v.push_back(MatchRange{at, end, draw(-1, 3), 0});
            at = end;
        }
        std::vector<int> reserved(v.size(), 0);
        // Draws of 4 to 7, half of all rounds, leave the tiling as built.
        switch (draw(0, 7)) {
        case 0: // a hole, an overlap or a range that is empty
            if (!v.empty()) {
                MatchRange& r = v[size_t(draw(0, int(v.size()) - 1))];
                r.start += draw(-1, 1);
                if (draw(0, 1)) r.end = r.start;
            }
            break;
        case 1: // the end falls short of or beyond the text
            if (!v.empty()) v.back().end += draw(0, 1) ? -1 : 1;
            break;
        case 2: // a gap of another negative group
            if (!v.empty()) v[size_t(draw(0, int(v.size()) - 1))].group = -2;
            break;
        case 3: // a reserved word that is not 0
            if (!v.empty()) reserved[size_t(draw(0, int(v.size()) - 1))] = 7;
            break;
        default:
            break;
        }
        std::vector<int> groups;
        const CIntArray list = RandomGroupList(draw, groups);
        CMatchResultW m = Make(len, v);
        // Reserved words are written after Make, because Set does not pass them on.
        for (size_t i = 0; i < v.size(); ++i)
            m.ranges.ElementAt(int(i))->reserved = reserved[i];
        const std::string where = "len " + std::to_string(len) + " " + Show(v) + " groups " +
                                  std::to_string(groups.size());
        const Ranges got = Get(ResolveGroupOverlaps(m, list));
        ASSERT_EQ(Show(got), Show(ref::Resolve(v, groups, len))) << where;
        // Every returned range must have reserved 0, including ranges that came through otherwise
        // unchanged.
        for (const MatchRange& r : got)
            ASSERT_EQ(r.reserved, 0) << where;
        // Show ignores reserved, so a tiling changed only in its reserved word still counts as
        // unchanged.
        unchanged += Show(got) == Show(v);
    }
    EXPECT_GT(unchanged, 2000); // the tilings that pass as they are were drawn often
}
