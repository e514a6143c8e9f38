// Runs arbitrary search texts, replacements and texts through the single-rule replacement front end, with a
// small found-item chain interpreter installed whose "nest" function runs a replacement of its own, and through
// the find-all walks and the segmenter. Checks that everything ends and that every recorded range lies inside
// its text and is not empty.
//
// Input: one mode byte (bit 0: ignore case; bit 1: the units are bytes, else byte pairs; bits 2-3: the walk; bit 4:
// the prepared replacement compared with the template replacement),
// then the search text, the replacement and the text, separated by zero bytes.
//
// A nest multiplies its found item (every gap between words becomes a copy of its template), and the item it leaves
// is appended again at every later "$&" of the template; left alone, a few nests on one item build items of millions
// of units, whose walks and copies take minutes: no fault of the program, only of what this target asks of it. So the
// nests of one replacement share a budget of units (see kNestUnits).
//
// Searches get a thousandth of the usual step budget, as in the filters target: in this build a search that runs out
// of the whole budget takes most of a second, an input runs several (a walk shares ten budgets), and on a busy
// machine the fuzzer's time-out would catch an input that merely runs out; running out stays just as reachable.
#include "regex/findall.h"
#include "regex/founditem.h"
#include "regex/regengine.h"
#include "regex/replacerules.h"
#include "regex/replacetemplate.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr size_t kMaxUnits = 2048;

// The units that the nests of one replacement may produce in all. A nest runs only when the longest result it can
// give, (item + 1) * (2 * template + 1) units (each range of the item becomes at most the template with the range at
// each of its "$&"), fits in what is left; otherwise it leaves the item as it is. So the items grow by at most this
// many units in all, and a template's expansions hold at most its "$&"s times (the text's units + this).
constexpr int64_t kNestUnits = int64_t(1) << 14;
int64_t gNestUnitsLeft = 0;

constexpr std::u16string_view kUp = u"&up{}", kNest = u"&nest{";

bool At(const char16_t* s, int n, int i, std::u16string_view word) {
    return n - i >= static_cast<int>(word.size()) && std::equal(word.begin(), word.end(), s + i);
}

// The "}" that ends the nest template beginning at i: the first one that does not follow a backslash, or -1 when the
// text ends or another nest begins first. A template holds no nest (one could never close: its template would end
// at the same "}"), so a scan for a "}" that is missing stops at the next nest, and a template's chains (one at each
// of its "$&", hundreds of them) are read in time linear in its length.
int NestEnd(const char16_t* s, int n, int i) {
    for (; i < n; ++i) {
        if (s[i] == u'}' && s[i - 1] != u'\\')
            return i;
        if (At(s, n, i, kNest))
            return -1;
    }
    return -1;
}

// "&up{}" upper-cases the found item; "&nest{template}" runs the replacement of "/\w+/" by the template on it (a
// plain template takes the place of each gap between words). Returns the chain's length plus one, or 0.
int Interpret(CStrW& foundItem, const CStrW& t, int position) {
    const char16_t* s = t.GetBuffer();
    const int n = t.GetLength();
    int pos = position;
    for (;;) {
        if (At(s, n, pos, kUp)) {
            foundItem.MakeUpper();
            pos += static_cast<int>(kUp.size());
            continue;
        }
        const int begin = pos + static_cast<int>(kNest.size());
        const int close = At(s, n, pos, kNest) ? NestEnd(s, n, begin) : -1;
        if (close < 0)
            break;
        const int64_t most = (int64_t{foundItem.GetLength()} + 1) * (2 * int64_t{close - begin} + 1);
        if (most <= gNestUnitsLeft) {
            gNestUnitsLeft -= most;
            SearchReplacePairW(foundItem, CStrW(u"/\\w+/"), CStrW(s, begin, close - begin));
        }
        pos = close + 1;
    }
    return pos == position ? 0 : pos - position + 1;
}

std::u16string Units(const uint8_t* p, size_t n, bool bytes) {
    std::u16string out;
    if (bytes) {
        for (size_t i = 0; i < n && out.size() < kMaxUnits; ++i)
            out += static_cast<char16_t>(p[i]);
    } else {
        for (size_t i = 0; i + 1 < n && out.size() < kMaxUnits; i += 2)
            out += static_cast<char16_t>(p[i] | p[i + 1] << 8);
    }
    return out;
}

void CheckRanges(const CMatchResultW& m) {
    const int n = m.text.GetLength();
    for (int i = 0; i < m.ranges.GetCount(); ++i) {
        const MatchRange* r = m.ranges.ElementAt(i);
        if (r->start < 0 || r->start >= r->end || r->end > n)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetRegexStepBudget(kRegexStepBudget / 1000);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static const bool installed = [] {
        FoundItemInterpreters interpreters;
        interpreters.utf16 = &Interpret;
        InstallFoundItemInterpreters(interpreters);
        return true;
    }();
    (void)installed;
    const uint8_t mode = data[0];
    const bool bytes = mode & 2;
    const uint8_t* p = data + 1;
    const uint8_t* end = data + size;
    std::u16string fields[3];
    for (std::u16string& field : fields) {
        const uint8_t* zero = static_cast<const uint8_t*>(std::memchr(p, 0, static_cast<size_t>(end - p)));
        const uint8_t* stop = zero ? zero : end;
        field = Units(p, static_cast<size_t>(stop - p), bytes);
        p = zero ? zero + 1 : end;
    }
    const CMatchResultW search(fields[0].c_str()), replacement(fields[1].c_str());
    CMatchResultW target(fields[2].c_str());
    gNestUnitsLeft = kNestUnits;
    SearchReplaceTextW(search, replacement, target, mode & 1);
    if (search.text != CStrW(fields[0].c_str()))
        std::abort();

    // Bit 4: a replacement prepared once gives what the template replacement gives, unless it ran out of budget.
    if (mode & 16) {
        CPreparedReplacementW prepared;
        if (prepared.Prepare(CStrW(fields[0].c_str()), CStrW(fields[1].c_str())) == 0 && !fields[1].empty()) {
            CMatchResultW each(fields[2].c_str());
            bool tooComplex = false;
            // Both start from the same nest budget, so that their nests run alike.
            gNestUnitsLeft = kNestUnits;
            const CStrW fast = prepared.Replace(CStrW(fields[2].c_str()), tooComplex);
            gNestUnitsLeft = kNestUnits;
            if (!tooComplex && fast != ReplaceByTemplateW(fields[0].c_str(), each, fields[1].c_str()))
                std::abort();
        }
    }

    // One walk per input, picked by the mode: a walk's searches share ten budgets, and the fuzzer's time-out must
    // not catch an input that merely runs all of them.
    CMatchResultW walk(fields[2].c_str());
    switch ((mode >> 2) & 3) {
    case 0: FindAll(walk, fields[0].c_str(), u"1 2"); break;
    case 1: FindAllCaptures(walk, fields[0].c_str()); break;
    case 2: FindAllMerged(walk, fields[0].c_str()); break;
    default: SegmentByPattern(walk, fields[0].c_str()); break;
    }
    CheckRanges(walk);
    return 0;
}
