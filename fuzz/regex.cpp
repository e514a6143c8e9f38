// Compiles arbitrary patterns and runs them on arbitrary texts with every engine width. Checks that every search
// ends, and that every reported group lies inside the text, never ends before it starts, and that a group either
// took part (both ends set) or did not (-1 and -1); and that a later start up to the match finds the same match.
#include "regex/regengine.h"
#include "regex/regsearch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

template <typename Unit> void Check(const CRegEngineT<Unit>& e, int length, int start) {
    if (e.GroupStart(0) < start || e.GroupEnd(0) > length)
        std::abort();
    for (int k = 0; k < e.groupCount; ++k) {
        int s = e.GroupStart(k), t = e.GroupEnd(k);
        if ((s < 0) != (t < 0) || (s >= 0 && (s > t || t > length)))
            std::abort();
    }
}

// A search of an instrumented build runs far slower than a release one: every search gets a tenth of the default
// budget (the direct ones through their argument, the cached one through the budget set at start), so that an input
// whose searches all run out stays well inside the fuzzer's time-out, also on a busy machine.
constexpr int64_t kFuzzBudget = kRegexStepBudget / 10;

// Every start before a match failed, so a search from any start up to the match finds the same match with the
// same groups, and a search from a later start than one that found nothing finds nothing (either may run out).
template <typename Unit> void CheckLaterStart(CRegEngineT<Unit>& e, const std::basic_string<Unit>& text, int start) {
    const int n = static_cast<int>(text.size());
    std::vector<int> spans;
    const int r = e.Search(text.data(), n, start, kFuzzBudget);
    if (r == kRegexTooComplex)
        return;
    for (int k = 0; r == kRegexMatch && k < e.groupCount; ++k) {
        spans.push_back(e.GroupStart(k));
        spans.push_back(e.GroupEnd(k));
    }
    const int later = r == kRegexMatch ? (start + e.GroupStart(0) + 1) / 2 : (start + n + 1) / 2;
    const int again = e.Search(text.data(), n, later, kFuzzBudget);
    if (again == kRegexTooComplex)
        return;
    if (again != r)
        std::abort();
    for (int k = 0; r == kRegexMatch && k < e.groupCount; ++k)
        if (e.GroupStart(k) != spans[2 * k] || e.GroupEnd(k) != spans[2 * k + 1])
            std::abort();
}

template <typename Unit> void Run(const std::basic_string<Unit>& pattern, const std::basic_string<Unit>& text) {
    CRegEngineT<Unit> e;
    if (e.Compile(pattern.c_str(), static_cast<int>(pattern.size())) != kCompileOk)
        return;
    const int n = static_cast<int>(text.size());
    for (int start : {0, n / 2, n}) {
        int r = e.Search(text.data(), n, start, kFuzzBudget);
        if (r == kRegexMatch)
            Check(e, n, start);
        else if (r != kRegexNoMatch && r != kRegexTooComplex)
            std::abort();
    }
    if (!e.anchored && !e.firstStartOnly)
        CheckLaterStart(e, text, 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    SetRegexStepBudget(kFuzzBudget);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    // Pattern body up to the first 0 byte, the text after it.
    const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
    size_t bodyLength = split ? static_cast<size_t>(split - data) : size;
    const uint8_t* text = split ? split + 1 : data + size;
    size_t textLength = split ? size - bodyLength - 1 : 0;
    static const char* const kOptions[] = {"", "i", "s", "x", "is", "ix", "isx", "q"};
    std::string options = kOptions[mode & 7];

    switch ((mode >> 3) % 3) {
    case 0: {
        std::u16string p = u"/", t;
        for (size_t i = 0; i < bodyLength; ++i)
            p += static_cast<char16_t>(data[i] >= 0xF0 ? 0x100 * data[i] + data[i] : data[i]);
        p += u'/';
        p.append(options.begin(), options.end());
        for (size_t i = 0; i + 1 < textLength; i += 2)
            t += static_cast<char16_t>(text[i] | text[i + 1] << 8);
        for (size_t i = 0; i < textLength; ++i) // the same bytes as units too, so literals meet their text
            t += static_cast<char16_t>(text[i]);
        Run(p, t);
        // The cached search (with the budget set at start, from a start the mode picks): every recorded range lies
        // inside the text, group 0 first.
        CMatchResultW m(t.data(), 0, static_cast<int>(t.size()));
        {
            const int starts[] = {0, -1, static_cast<int>(t.size()) / 3};
            const int position = starts[(mode >> 5) % 3];
            int n = SearchFrom(m, p.c_str(), position);
            if (n != m.ranges.GetCount() || (n > 0 && m.GetRangeGroup(0) != 0))
                std::abort();
            for (int i = 0; i < n; ++i)
                if (m.GetRangeStart(i) < 0 || m.GetRangeStart(i) >= m.GetRangeEnd(i) ||
                    m.GetRangeEnd(i) > m.text.GetLength())
                    std::abort();
        }
        break;
    }
    case 1: {
        std::string p = "/" + std::string(reinterpret_cast<const char*>(data), bodyLength) + "/" + options;
        Run(p, std::string(reinterpret_cast<const char*>(text), textLength));
        break;
    }
    default: {
        std::u32string p = U"/", t;
        for (size_t i = 0; i < bodyLength; ++i)
            p += static_cast<char32_t>(data[i] >= 0xF0 ? 0x1F600 + data[i] : data[i]);
        p += U'/';
        p.append(options.begin(), options.end());
        for (size_t i = 0; i < textLength; ++i)
            t += static_cast<char32_t>(text[i] >= 0xF0 ? 0x1F600 + text[i] : text[i]);
        Run(p, t);
        break;
    }
    }
    return 0;
}
