// The RTF and XML tag scanners and removal passes on arbitrary UTF-16 text: no crash, no hang, ranges inside the
// text, and removal never lengthens a text. A typed text made well-formed segment content stays as it is when made
// so again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tmx/segcontent.h"
#include "tmx/tags.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char16_t> units(size / 2);
    if (!units.empty())
        std::memcpy(units.data(), data, units.size() * 2);
    CStrW text;
    text.Assign(units.data(), int(units.size()));

    CStrW rtf = text;
    if (RemoveRtfCodes(rtf) == 0 ? !(rtf == text) : rtf.GetLength() >= text.GetLength())
        std::abort();

    CStrW xml = text;
    CleanXmlTags(xml);
    if (xml.GetLength() > text.GetLength())
        std::abort();

    const CStrW content = MakeWellFormedSegmentContent(text);
    if (content.GetLength() < text.GetLength() || !(MakeWellFormedSegmentContent(content) == content))
        std::abort();

    CMatchResultW m(text);
    const int n = FindMarkupRanges(m);
    if (!(m.text == text) || n != m.ranges.GetCount())
        std::abort();
    for (int i = 0; i < n; ++i)
        if (m.GetRangeStart(i) < 0 || m.GetRangeEnd(i) > text.GetLength() || m.GetRangeStart(i) >= m.GetRangeEnd(i))
            std::abort();
    return 0;
}
