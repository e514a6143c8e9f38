// Runs arbitrary search texts, replacements and texts through the single-rule replacement front end, with a
// small found-item chain interpreter installed whose "nest" function runs a replacement of its own, and through
// the find-all walks and the segmenter. Checks that everything ends and that every recorded range lies inside
// its text and is not empty.
//
// Input: one mode byte (bit 0: ignore case; bit 1: the units are bytes, else byte pairs; bits 2-3: the walk; bit 4:
// the prepared replacement compared with the template replacement),
// then the search text, the replacement and the text, separated by zero bytes.
//
// Searches get a thousandth of the usual step budget, as in the filters target: in this build a search that runs out
// of the whole budget takes most of a second, an input runs several (a walk shares ten budgets), and on a busy
// machine the fuzzer's time-out would catch an input that merely runs out; running out stays just as reachable.
#include "regex/findall.h"
#include "regex/founditem.h"
#include "regex/regengine.h"
#include "regex/replacerules.h"
#include "regex/replacetemplate.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxUnits = 2048;

// The first unit c at or after i that does not follow a backslash, or -1.
int FindUnescaped(const CStrW& t, int i, char16_t c) {
    const char16_t* s = t.GetBuffer();
    for (; i < t.GetLength(); ++i)
        if (s[i] == c && (i == 0 || s[i - 1] != u'\\'))
            return i;
    return -1;
}

// "&up{}" upper-cases the found item; "&nest{template}" replaces every word of it by the template.
int Interpret(CStrW& foundItem, const CStrW& t, int position) {
    const char16_t* s = t.GetBuffer();
    int pos = position, lastClose = -1;
    while (pos < t.GetLength() && s[pos] == u'&') {
        const int open = FindUnescaped(t, pos + 1, u'{');
        const int close = open < 0 ? -1 : FindUnescaped(t, open + 1, u'}');
        if (close < 0)
            return 0;
        const std::u16string name(s + pos + 1, s + open);
        if (name == u"up") {
            foundItem.MakeUpper();
        } else if (name == u"nest") {
            SearchReplacePairW(foundItem, CStrW(u"/\\w+/"), CStrW(s, open + 1, close - open - 1));
        } else {
            return 0;
        }
        lastClose = close;
        pos = close + 1;
    }
    return lastClose < 0 ? 0 : lastClose - position + 2;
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
    SearchReplaceTextW(search, replacement, target, mode & 1);
    if (search.text != CStrW(fields[0].c_str()))
        std::abort();

    // Bit 4: a replacement prepared once gives what the template replacement gives, unless it ran out of budget.
    if (mode & 16) {
        CPreparedReplacementW prepared;
        if (prepared.Prepare(CStrW(fields[0].c_str()), CStrW(fields[1].c_str())) == 0 && !fields[1].empty()) {
            CMatchResultW each(fields[2].c_str());
            bool tooComplex = false;
            const CStrW fast = prepared.Replace(CStrW(fields[2].c_str()), tooComplex);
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
