// Match-range algebra on find-all sized inputs: a text of 1,000,000 units and two range lists of 50,000 match
// ranges each (gap ranges between), as two patterns leave them on a long text. Figures are milliseconds per
// operation, best of three runs.
#include "regex/rangealgebra.h"
#include "bench/bench_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace {

constexpr int kLength = 1'000'000;
constexpr int kRanges = 50'000;

// Ranges of a few units every kLength / kRanges units, shifted by offset, with gap ranges between.
CMatchResultW MakeOperand(const CStrW& text, int offset, int group, uint32_t seed) {
    CMatchResultW m(text);
    const int step = kLength / kRanges;
    int last = 0;
    for (int i = 0; i < kRanges; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int start = i * step + offset;
        const int end = std::min(kLength, start + 1 + static_cast<int>((seed >> 16) % (step - 2)));
        if (start > last) m.AddRange(last, start, -1);
        m.AddRange(start, end, group);
        last = end;
    }
    if (last < kLength) m.AddRange(last, kLength, -1);
    return m;
}

using bench::Time;

} // namespace

int main() {
    const CStrW text(u'x', kLength);
    const CMatchResultW a = MakeOperand(text, 0, 0, 1), b = MakeOperand(text, 7, 0, 2);
    CIntArray groups;
    const int zero = 0, one = 1;
    groups.Add(&one);
    groups.Add(&zero);
    Time("normalize_ranges_gaps", [&] {
        CMatchResultW r = a;
        NormalizeRanges(r, 0, 0);
    });
    Time("merge_ranges", [&] {
        CMatchResultW r = a;
        MergeRanges(r);
    });
    Time("intersect_ranges", [&] {
        CMatchResultW r = a;
        IntersectRanges(r, b, 0);
    });
    Time("keep_enclosed_ranges", [&] {
        CMatchResultW r = a;
        KeepEnclosedRanges(r, b);
    });
    Time("subtract_ranges", [&] {
        CMatchResultW r = a;
        SubtractRanges(r, b);
    });
    Time("unite_ranges", [&] {
        CMatchResultW r = a;
        UniteRanges(r, b);
    });
    Time("xor_ranges", [&] {
        CMatchResultW r = a;
        XorRanges(r, b);
    });
    Time("resolve_group_overlaps", [&] {
        CMatchResultW r = a;
        UniteRanges(r, b);
        for (int i = 0; i < r.ranges.GetCount(); ++i)
            if (r.ranges.ElementAt(i)->group == 1000) r.ranges.ElementAt(i)->group = 1;
        ResolveGroupOverlaps(r, groups);
    });
    return 0;
}
