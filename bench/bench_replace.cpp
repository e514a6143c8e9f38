// Find-all walks, segmentation and replacements over a text of about 1,000,000 units of "key=value; " pairs,
// and find-all over 20,000 short lines one by one as a line parser runs it. Figures: milliseconds per run, best of
// three.
#include "regex/findall.h"
#include "regex/replacerules.h"
#include "regex/replacetemplate.h"
#include "bench/bench_timing.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using bench::Time;

// Builds count pairs of the form key=value followed by "; ". The key repeats one letter, cycling a
// to z by pair index, and the value repeats one digit, cycling 0 to 9. A linear congruential step
// picks the lengths, so the same seed always gives the same text.
std::u16string Pairs(int count, unsigned seed) {
    std::u16string s;
    for (int i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The key takes 3 to 8 units from the bits above 16, and the value 2 to 10 from the bits
        // above 8. A pair then averages about 5.5 + 1 + 6 + 2 = 14.5 units, so 70,000 pairs give
        // roughly 1,015,000 units.
        const int k = 3 + static_cast<int>((seed >> 16) % 6), v = 2 + static_cast<int>((seed >> 8) % 9);
        s.append(static_cast<size_t>(k), static_cast<char16_t>(u'a' + i % 26));
        s += u'=';
        s.append(static_cast<size_t>(v), static_cast<char16_t>(u'0' + i % 10));
        s += u"; ";
    }
    return s;
}

} // namespace

int main() {
    const std::u16string big = Pairs(70'000, 1);
    std::printf("text_units: %zu units\n", big.size());
    const CMatchResultW text(big.c_str());
    int found = 0;
    Time("findall_two_groups", [&] {
        // Each run starts from its own copy of text, made inside the timed lambda, so the copy's
        // cost is part of the figure.
        CMatchResultW m = text;
        found = FindAll(m, u"/(\\w+)=(\\w+);/", u"1 2");
    });
    std::printf("findall_two_groups_ranges: %d ranges\n", found);
    Time("findall_captures", [&] {
        CMatchResultW m = text;
        FindAllCaptures(m, u"/(\\w+)=(\\w+);/");
    });
    Time("findall_sparse_matches", [&] {
        CMatchResultW m = text;
        FindAll(m, u"/(q)|=/", u"1"); // matches everywhere, listed group nowhere
    });
    Time("segment", [&] {
        CMatchResultW m = text;
        SegmentByPattern(m, u"/\\d+/");
    });
    Time("replace_template", [&] {
        CMatchResultW m = text;
        ReplaceByTemplateW(u"/(\\w+)=(\\w+);/", m, u"(?1<$&>)(?2[$&])");
    });
    Time("replace_plain_rule", [&] {
        // The plain rule works on a CStrW rather than on a match result.
        CStrW s(big.c_str());
        SearchReplacePairW(s, CStrW(u"; "), CStrW(u"\\n"));
    });

    // Gives 20,000 separate short inputs of five pairs each, every one seeded with its index and
    // built outside any timing.
    std::vector<CMatchResultW> lines;
    for (int i = 0; i < 20'000; ++i)
        lines.emplace_back(Pairs(5, static_cast<unsigned>(i)).c_str());
    Time("findall_20000_lines", [&] {
        // Unlike the big-text cases, the lines are not copied: all three runs, and the replacement
        // case after them, reuse the same objects.
        for (CMatchResultW& line : lines)
            FindAll(line, u"/(\\w+)=(\\w+);/", u"1 2");
    });
    Time("replace_20000_lines", [&] {
        for (CMatchResultW& line : lines)
            ReplaceByTemplateW(u"/(\\w+)=(\\w+);/", line, u"(?2X)");
    });
    return 0;
}
