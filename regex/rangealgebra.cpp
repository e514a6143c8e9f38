// Match-range algebra as sweeps over sorted ranges.
//
// The results are those of cutting ranges one pair at a time: a range R cut by a range K that shares
// positions with it loses those positions (it is dropped, shortened, or split around K); a zero-length K
// strictly inside R splits R at that point; a zero-length R strictly inside K is dropped. However the cuts
// are ordered, R ends as the stretches of its positions that no cutting range covers, split at the
// zero-length cutting ranges strictly inside them; a zero-length R survives unless one cutting range strictly
// contains it. CutSet computes exactly that.
#include "regex/rangealgebra.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using Ranges = std::vector<MatchRange>;

struct Span {
    int start;
    int end;
};

bool RangeLess(const MatchRange& a, const MatchRange& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end < b.end;
    return a.group < b.group;
}

void SortRanges(Ranges& v) {
    std::sort(v.begin(), v.end(), RangeLess);
}

bool IsMatchRange(const MatchRange& r) {
    return r.group >= 0 && r.end >= r.start;
}

template <typename Unit> bool IsReleased(const CMatchResultT<Unit>& r) {
    return r.text.GetCapacity() == 0;
}

template <typename Unit>
bool SetOperationRefused(const CMatchResultT<Unit>& a, const CMatchResultT<Unit>& b) {
    return IsReleased(a) || &a == &b || a.text != b.text;
}

bool HasGroupRange(const CMatchRangeArray& a) {
    for (int i = 0; i < a.GetCount(); ++i)
        if (a.ElementAt(i)->group >= 0) return true;
    return false;
}

// The match ranges of a list (gap ranges and inverted ranges left out), reserved 0.
Ranges ReadMatchRanges(const CMatchRangeArray& a) {
    Ranges v;
    v.reserve(static_cast<size_t>(a.GetCount()));
    for (int i = 0; i < a.GetCount(); ++i) {
        const MatchRange& r = *a.ElementAt(i);
        if (IsMatchRange(r)) v.push_back(MatchRange{r.start, r.end, r.group, 0});
    }
    return v;
}

void WriteRanges(CMatchRangeArray& a, const Ranges& v) {
    const int m = static_cast<int>(v.size());
    if (m == 0) {
        a.RemoveAll();
        return;
    }
    const int n = a.GetCount();
    for (int i = 0; i < std::min(n, m); ++i)
        *a.ElementAt(i) = v[static_cast<size_t>(i)];
    for (int i = n; i < m; ++i)
        a.Add(&v[static_cast<size_t>(i)]);
    while (a.GetCount() > m)
        a.RemoveAt(-1);
}

// The maximal runs of the positions 0 to length - 1 that the ranges cover (abutting ranges join), sorted.
std::vector<Span> CoveredRuns(const Ranges& v, int length) {
    std::vector<Span> spans;
    spans.reserve(v.size());
    for (const MatchRange& r : v) {
        const int s = std::max(r.start, 0);
        const int e = std::min(r.end, length);
        if (s < e) spans.push_back(Span{s, e});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::vector<Span> runs;
    for (const Span& s : spans) {
        if (!runs.empty() && s.start <= runs.back().end)
            runs.back().end = std::max(runs.back().end, s.end);
        else
            runs.push_back(s);
    }
    return runs;
}

// The runs of positions 0 to length - 1 outside the sorted runs.
std::vector<Span> UncoveredRuns(const std::vector<Span>& runs, int length) {
    std::vector<Span> gaps;
    int p = 0;
    for (const Span& r : runs) {
        if (r.start > p) gaps.push_back(Span{p, r.start});
        p = std::max(p, r.end);
    }
    if (p < length) gaps.push_back(Span{p, length});
    return gaps;
}

void AppendGaps(Ranges& v, int length) {
    for (const Span& g : UncoveredRuns(CoveredRuns(v, length), length))
        v.push_back(MatchRange{g.start, g.end, -1, 0});
}

// Ranges of one group, sorted by start and end, made disjoint: a range inside the ranges kept before it is
// dropped, one that overlaps them starts where they end. A zero-length range is kept unless a kept range
// strictly contains it.
void TrimGroup(const MatchRange* first, const MatchRange* last, Ranges& out) {
    const size_t keptFrom = out.size();
    int64_t reach = INT64_MIN;
    for (const MatchRange* r = first; r != last; ++r) {
        if (r->start == r->end || r->end <= reach) continue;
        MatchRange k = *r;
        if (k.start < reach) k.start = static_cast<int>(reach);
        out.push_back(k);
        reach = k.end;
    }
    const size_t keptTo = out.size();
    for (const MatchRange* r = first; r != last; ++r) {
        if (r->start != r->end) continue;
        const int p = r->start;
        // The kept ranges are disjoint and sorted: the last one starting before p is the only candidate.
        auto begin = out.begin() + static_cast<ptrdiff_t>(keptFrom);
        auto end = out.begin() + static_cast<ptrdiff_t>(keptTo);
        auto it = std::partition_point(begin, end, [p](const MatchRange& k) { return k.start < p; });
        if (it == begin || std::prev(it)->end <= p) out.push_back(*r);
    }
}

// The maximal runs of one group's ranges inside the text.
void MergeGroupRuns(const MatchRange* first, const MatchRange* last, int length, Ranges& out) {
    const int group = first->group;
    Ranges one(first, last);
    for (const Span& s : CoveredRuns(one, length))
        out.push_back(MatchRange{s.start, s.end, group, 0});
}

// NormalizeRanges on a list that is not empty.
Ranges Normalize(Ranges all, int length, int omitGaps, int mergeRuns) {
    Ranges live;
    live.reserve(all.size());
    bool anyGroup = false;
    for (const MatchRange& r : all) {
        anyGroup |= r.group >= 0;
        if (IsMatchRange(r)) live.push_back(MatchRange{r.start, r.end, r.group, 0});
    }
    if (!anyGroup) return {};
    std::sort(live.begin(), live.end(), [](const MatchRange& a, const MatchRange& b) {
        return a.group != b.group ? a.group < b.group : RangeLess(a, b);
    });
    Ranges out;
    out.reserve(live.size());
    for (size_t i = 0; i < live.size();) {
        size_t j = i;
        while (j < live.size() && live[j].group == live[i].group)
            ++j;
        if (mergeRuns)
            MergeGroupRuns(live.data() + i, live.data() + j, length, out);
        else
            TrimGroup(live.data() + i, live.data() + j, out);
        i = j;
    }
    if (!omitGaps) AppendGaps(out, length);
    SortRanges(out);
    return out;
}

// A set of cutting ranges (see the file comment).
class CutSet {
  public:
    CutSet() = default;
    explicit CutSet(const Ranges& cutters) { Build(cutters); }

    void Build(const Ranges& cutters) {
        spans_.clear();
        points_.clear();
        std::vector<Span> raw;
        for (const MatchRange& k : cutters) {
            if (k.start < k.end)
                raw.push_back(Span{k.start, k.end});
            else if (k.start == k.end)
                points_.push_back(k.start);
        }
        std::sort(raw.begin(), raw.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
        // Only ranges that share a position join: a point strictly inside a joined span is then strictly
        // inside one of its ranges, as the rule for zero-length ranges needs.
        for (const Span& s : raw) {
            if (!spans_.empty() && s.start < spans_.back().end)
                spans_.back().end = std::max(spans_.back().end, s.end);
            else
                spans_.push_back(s);
        }
        std::sort(points_.begin(), points_.end());
        points_.erase(std::unique(points_.begin(), points_.end()), points_.end());
    }

    bool IsEmpty() const { return spans_.empty() && points_.empty(); }

    // Appends what is left of r (a match range) to out.
    void Cut(const MatchRange& r, Ranges& out) const {
        if (r.start == r.end) {
            const int p = r.start;
            auto it = std::partition_point(spans_.begin(), spans_.end(),
                                           [p](const Span& s) { return s.start < p; });
            if (it == spans_.begin() || std::prev(it)->end <= p) out.push_back(r);
            return;
        }
        // Spans are disjoint and sorted, so their ends ascend too.
        auto it = std::partition_point(spans_.begin(), spans_.end(),
                                       [&r](const Span& s) { return s.end <= r.start; });
        int cur = r.start;
        for (; it != spans_.end() && it->start < r.end; ++it) {
            if (it->start > cur) EmitPiece(cur, it->start, r.group, out);
            cur = std::max(cur, it->end);
        }
        if (cur < r.end) EmitPiece(cur, r.end, r.group, out);
    }

  private:
    void EmitPiece(int a, int b, int group, Ranges& out) const {
        auto it = std::upper_bound(points_.begin(), points_.end(), a);
        for (; it != points_.end() && *it < b; ++it) {
            out.push_back(MatchRange{a, *it, group, 0});
            a = *it;
        }
        out.push_back(MatchRange{a, b, group, 0});
    }

    std::vector<Span> spans_;
    std::vector<int> points_;
};

Ranges CutAll(const Ranges& v, const CutSet& cuts) {
    if (cuts.IsEmpty()) return v;
    Ranges out;
    out.reserve(v.size());
    for (const MatchRange& r : v)
        cuts.Cut(r, out);
    return out;
}

// A cut set that grows: its ranges are held in a few cut sets of roughly doubling sizes. A range is cut by each
// in turn (cuts compose in any order), and adding ranges rebuilds only sets no larger than the added ones.
class GrowingCutSet {
  public:
    Ranges Cut(Ranges v) const {
        for (const Level& level : levels_)
            v = CutAll(v, level.cuts);
        return v;
    }
    void Add(Ranges v) {
        while (!levels_.empty() && levels_.back().ranges.size() <= v.size()) {
            v.insert(v.end(), levels_.back().ranges.begin(), levels_.back().ranges.end());
            levels_.pop_back();
        }
        CutSet cuts(v);
        levels_.push_back(Level{std::move(v), std::move(cuts)});
    }

  private:
    struct Level {
        Ranges ranges;
        CutSet cuts;
    };
    std::vector<Level> levels_;
};

// Cuts the pieces of each block in [lo, hi) by the ranges of every other block there: each half is cut by the
// other half's ranges, then each half on its own, so every range takes part in O(log blocks) cut sets (cuts
// compose in any order).
void CutByOtherBlocks(const std::vector<Ranges>& blocks, std::vector<Ranges>& pieces, size_t lo, size_t hi) {
    if (hi - lo < 2) return;
    const size_t mid = lo + (hi - lo) / 2;
    auto cutSetOf = [&blocks](size_t from, size_t to) {
        Ranges v;
        for (size_t i = from; i < to; ++i)
            v.insert(v.end(), blocks[i].begin(), blocks[i].end());
        return CutSet(v);
    };
    const CutSet upper = cutSetOf(mid, hi), lower = cutSetOf(lo, mid);
    for (size_t i = lo; i < hi; ++i)
        pieces[i] = CutAll(pieces[i], i < mid ? upper : lower);
    CutByOtherBlocks(blocks, pieces, lo, mid);
    CutByOtherBlocks(blocks, pieces, mid, hi);
}

template <typename Unit>
void NormalizeInPlace(CMatchResultT<Unit>& result, Ranges v, int omitGaps, int mergeRuns) {
    WriteRanges(result.ranges,
                v.empty() ? v : Normalize(std::move(v), result.text.GetLength(), omitGaps, mergeRuns));
}

// The intersection without its guards.
template <typename Unit>
void Intersect(CMatchResultT<Unit>& result, const CMatchResultT<Unit>& other, int omitGaps) {
    const int length = result.text.GetLength();
    CutSet cuts;
    if (HasGroupRange(other.ranges)) {
        // The cutting ranges are the runs of the text that no match range of other covers.
        Ranges gaps;
        for (const Span& g : UncoveredRuns(CoveredRuns(ReadMatchRanges(other.ranges), length), length))
            gaps.push_back(MatchRange{g.start, g.end, -1, 0});
        cuts.Build(gaps);
    }
    if (result.ranges.GetCount() > 0)
        NormalizeInPlace(result, CutAll(ReadMatchRanges(result.ranges), cuts), omitGaps, 0);
}

// The union without its guards.
template <typename Unit> void Unite(CMatchResultT<Unit>& result, const CMatchResultT<Unit>& other) {
    int maxGroup = -2;
    for (int i = 0; i < result.ranges.GetCount(); ++i)
        maxGroup = std::max(maxGroup, result.ranges.ElementAt(i)->group);
    const int64_t offset = maxGroup <= -1 ? 1000 : (int64_t(maxGroup) / 1000 + 1) * 1000;
    for (int i = 0; i < other.ranges.GetCount(); ++i) {
        const MatchRange& r = *other.ranges.ElementAt(i);
        if (r.group >= 0)
            result.AddRange(r.start, r.end, static_cast<int>(std::min<int64_t>(r.group + offset, INT_MAX)));
    }
    if (result.ranges.GetCount() > 0) NormalizeInPlace(result, ReadMatchRanges(result.ranges), 0, 0);
}

} // namespace

int CompareMatchRanges(const MatchRange* a, const MatchRange* b) {
    int64_t d = int64_t(a->start) - b->start;
    if (d == 0) d = int64_t(a->end) - b->end;
    if (d == 0) d = int64_t(a->group) - b->group;
    return static_cast<int>(std::clamp<int64_t>(d, INT_MIN, INT_MAX));
}

int GetRangeOverlap(int aStart, int aEnd, int bStart, int bEnd, int& overlapStart, int& overlapEnd) {
    overlapStart = overlapEnd = -1;
    if (aStart >= bEnd || bStart >= aEnd) return 0;
    overlapStart = std::max(aStart, bStart);
    overlapEnd = std::min(aEnd, bEnd);
    return 1;
}

template <typename Unit> int CollectGroupIds(const CMatchResultT<Unit>& result, CIntArray& out) {
    out.RemoveAll();
    if (IsReleased(result)) return 0;
    std::unordered_set<int> seen;
    for (int i = 0; i < result.ranges.GetCount(); ++i) {
        const int g = result.ranges.ElementAt(i)->group;
        if (g >= 0 && seen.insert(g).second) out.Add(&g);
    }
    return out.GetCount();
}

template <typename Unit>
CMatchResultT<Unit>& NormalizeRanges(CMatchResultT<Unit>& result, int omitGaps, int mergeRuns) {
    if (IsReleased(result) || result.ranges.GetCount() == 0) return result;
    Ranges all;
    all.reserve(static_cast<size_t>(result.ranges.GetCount()));
    for (int i = 0; i < result.ranges.GetCount(); ++i)
        all.push_back(*result.ranges.ElementAt(i));
    WriteRanges(result.ranges, Normalize(std::move(all), result.text.GetLength(), omitGaps, mergeRuns));
    return result;
}

template <typename Unit> CMatchResultT<Unit>& MergeRanges(CMatchResultT<Unit>& result) {
    return NormalizeRanges(result, 1, 1);
}

template <typename Unit> CMatchResultT<Unit>& MergeAllGroups(CMatchResultT<Unit>& result) {
    if (IsReleased(result) || result.ranges.GetCount() == 0) return result;
    Ranges runs;
    for (const Span& s : CoveredRuns(ReadMatchRanges(result.ranges), result.text.GetLength()))
        runs.push_back(MatchRange{s.start, s.end, 1, 0});
    WriteRanges(result.ranges, runs);
    return result;
}

template <typename Unit>
CMatchResultT<Unit>& IntersectRanges(CMatchResultT<Unit>& result, const CMatchResultT<Unit>& other,
                                     int omitGaps) {
    if (!SetOperationRefused(result, other)) Intersect(result, other, omitGaps);
    return result;
}

template <typename Unit>
CMatchResultT<Unit>& KeepEnclosedRanges(CMatchResultT<Unit>& result, const CMatchResultT<Unit>& other) {
    if (SetOperationRefused(result, other)) return result;
    Intersect(result, other, 1);
    if (result.ranges.GetCount() == 0) return result;
    // Every run of other's coverage that lies inside a range of the receiver, in that range's group.
    const std::vector<Span> runs = CoveredRuns(ReadMatchRanges(other.ranges), result.text.GetLength());
    Ranges kept;
    for (const MatchRange& r : ReadMatchRanges(result.ranges)) {
        auto it =
            std::partition_point(runs.begin(), runs.end(), [&r](const Span& s) { return s.start < r.start; });
        for (; it != runs.end() && it->end <= r.end; ++it)
            kept.push_back(MatchRange{it->start, it->end, r.group, 0});
    }
    NormalizeInPlace(result, std::move(kept), 0, 0);
    return result;
}

template <typename Unit>
CMatchResultT<Unit>& SubtractRanges(CMatchResultT<Unit>& result, const CMatchResultT<Unit>& other) {
    if (SetOperationRefused(result, other) || result.ranges.GetCount() == 0) return result;
    const CutSet cuts(ReadMatchRanges(other.ranges));
    NormalizeInPlace(result, CutAll(ReadMatchRanges(result.ranges), cuts), 0, 0);
    return result;
}

template <typename Unit>
CMatchResultT<Unit>& UniteRanges(CMatchResultT<Unit>& result, const CMatchResultT<Unit>& other) {
    if (!SetOperationRefused(result, other)) Unite(result, other);
    return result;
}

template <typename Unit>
CMatchResultT<Unit>& XorRanges(CMatchResultT<Unit>& result, const CMatchResultT<Unit>& other) {
    if (SetOperationRefused(result, other)) return result;
    Unite(result, other);
    if (result.ranges.GetCount() == 0) return result;
    // Each block's ranges lose what the ranges of every other block cover.
    std::unordered_map<int, size_t> blockIndex;
    std::vector<Ranges> blocks;
    for (const MatchRange& r : ReadMatchRanges(result.ranges)) {
        auto [it, added] = blockIndex.try_emplace(r.group / 1000, blocks.size());
        if (added) blocks.emplace_back();
        blocks[it->second].push_back(r);
    }
    std::vector<Ranges> pieces = blocks;
    CutByOtherBlocks(blocks, pieces, 0, blocks.size());
    Ranges out;
    for (const Ranges& p : pieces)
        out.insert(out.end(), p.begin(), p.end());
    // The byte member keeps abutting pieces of one group apart.
    NormalizeInPlace(result, std::move(out), 0, std::is_same_v<Unit, char> ? 0 : 1);
    return result;
}

namespace {

template <typename At> bool TilesText(int count, At&& at, int length) {
    int end = 0;
    bool gapBefore = false, anyMatch = false;
    for (int i = 0; i < count; ++i) {
        const MatchRange& r = at(i);
        const bool gap = r.group < 0;
        if (r.start != end || r.end <= r.start || r.reserved != 0 || (gap && (gapBefore || r.group != -1)))
            return false;
        end = r.end;
        gapBefore = gap;
        anyMatch |= !gap;
    }
    return anyMatch && end == length;
}

} // namespace

bool IsResolvedTiling(const CMatchRangeArray& ranges, int length) {
    return TilesText(ranges.GetCount(), [&ranges](int i) -> const MatchRange& { return *ranges.ElementAt(i); },
                     length);
}

bool IsResolvedTiling(const std::vector<MatchRange>& ranges, int length) {
    return TilesText(static_cast<int>(ranges.size()), [&ranges](int i) -> const MatchRange& { return ranges[size_t(i)]; },
                     length);
}

template <typename Unit>
CMatchResultT<Unit>& ResolveGroupOverlaps(CMatchResultT<Unit>& result, const CIntArray& groups) {
    if (IsReleased(result) || result.ranges.GetCount() == 0) return result;
    if (groups.GetCount() > 0 && IsResolvedTiling(result.ranges, result.text.GetLength())) return result;
    NormalizeRanges(result, 1, 0);
    if (result.ranges.GetCount() == 0 || groups.GetCount() == 0) return result;
    std::unordered_map<int, Ranges> byGroup;
    std::vector<int> order; // groups in order of first appearance
    for (const MatchRange& r : ReadMatchRanges(result.ranges)) {
        auto [it, added] = byGroup.try_emplace(r.group);
        if (added) order.push_back(r.group);
        it->second.push_back(r);
    }
    // Listed groups in list order: each loses what the groups listed before it kept.
    Ranges out;
    GrowingCutSet kept;
    std::unordered_set<int> done;
    for (int i = 0; i < groups.GetCount(); ++i) {
        const int g = *groups.ElementAt(i);
        auto it = byGroup.find(g);
        if (it == byGroup.end() || !done.insert(g).second) continue;
        Ranges pieces = kept.Cut(it->second);
        out.insert(out.end(), pieces.begin(), pieces.end());
        kept.Add(std::move(pieces));
    }
    // Unlisted groups lose what every listed group kept, and do not cut each other.
    const CutSet cuts(out);
    Ranges rest;
    for (int g : order)
        if (!done.count(g))
            for (const MatchRange& r : byGroup[g])
                cuts.Cut(r, rest);
    out.insert(out.end(), rest.begin(), rest.end());
    SortRanges(out);
    AppendGaps(out, result.text.GetLength());
    SortRanges(out);
    WriteRanges(result.ranges, out);
    return result;
}

#define QUILLON_RANGE_ALGEBRA_INSTANTIATE(Unit)                                                              \
    template int CollectGroupIds<Unit>(const CMatchResultT<Unit>&, CIntArray&);                              \
    template CMatchResultT<Unit>& NormalizeRanges<Unit>(CMatchResultT<Unit>&, int, int);                     \
    template CMatchResultT<Unit>& MergeRanges<Unit>(CMatchResultT<Unit>&);                                   \
    template CMatchResultT<Unit>& MergeAllGroups<Unit>(CMatchResultT<Unit>&);                                \
    template CMatchResultT<Unit>& IntersectRanges<Unit>(CMatchResultT<Unit>&, const CMatchResultT<Unit>&,    \
                                                        int);                                                \
    template CMatchResultT<Unit>& KeepEnclosedRanges<Unit>(CMatchResultT<Unit>&,                             \
                                                           const CMatchResultT<Unit>&);                      \
    template CMatchResultT<Unit>& SubtractRanges<Unit>(CMatchResultT<Unit>&, const CMatchResultT<Unit>&);    \
    template CMatchResultT<Unit>& UniteRanges<Unit>(CMatchResultT<Unit>&, const CMatchResultT<Unit>&);       \
    template CMatchResultT<Unit>& XorRanges<Unit>(CMatchResultT<Unit>&, const CMatchResultT<Unit>&);         \
    template CMatchResultT<Unit>& ResolveGroupOverlaps<Unit>(CMatchResultT<Unit>&, const CIntArray&);
QUILLON_RANGE_ALGEBRA_INSTANTIATE(char16_t)
QUILLON_RANGE_ALGEBRA_INSTANTIATE(char)
QUILLON_RANGE_ALGEBRA_INSTANTIATE(char32_t)
