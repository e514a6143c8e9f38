// Compiles arbitrary patterns and runs them on arbitrary texts with every engine width. Checks that every search
// ends, and that every reported group lies inside the text, never ends before it starts, and that a group either
// took part (both ends set) or did not (-1 and -1).
#include "regex/regengine.h"
#include "regex/regsearch.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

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

template <typename Unit> void Run(const std::basic_string<Unit>& pattern, const std::basic_string<Unit>& text) {
    CRegEngineT<Unit> e;
    if (e.Compile(pattern.c_str(), static_cast<int>(pattern.size())) != kCompileOk)
        return;
    const int n = static_cast<int>(text.size());
    for (int start : {0, n / 2, n}) {
        int r = e.Search(text.data(), n, start);
        if (r == kRegexMatch)
            Check(e, n, start);
        else if (r != kRegexNoMatch && r != kRegexTooComplex)
            std::abort();
    }
}

} // namespace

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
        // The cached search: every recorded range lies inside the text, group 0 first.
        CMatchResultW m(t.data(), 0, static_cast<int>(t.size()));
        for (int position : {0, -1, static_cast<int>(t.size()) / 3}) {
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
