// The language scan of a whole file, and the unit search it uses.
#include "tmx/langscan.h"

#include "text/mappedfile.h"
#include "tmx/openreading.h"
#include "tmx/rewrite.h"

namespace tmx_langscan {

bool LessIgnoringCase(const CStrW& a, const CStrW& b) {
    const int n = std::min(a.GetLength(), b.GetLength());
    const char16_t* pa = a.GetBuffer();
    const char16_t* pb = b.GetBuffer();
    for (int i = 0; i < n; ++i) {
        const char16_t x = ToLowerUnit(pa[i]), y = ToLowerUnit(pb[i]);
        if (x != y)
            return x < y;
    }
    return a.GetLength() < b.GetLength();
}

} // namespace tmx_langscan

using tmx_langscan::CLanguageCollector;
using tmx_open::kMaxUnits;

int FindInBufferW(const char16_t* buffer, int length, const char16_t* needle, int needleLength, int start) {
    if (!buffer || !needle)
        return -1;
    if (length == 0)
        length = StrLenW(buffer);
    if (needleLength == 0)
        needleLength = StrLenW(needle);
    if (start == S_DEFAULT_OFFSET)
        start = 0;
    if (start < 0 || start >= length || needleLength <= 0 || length < 0)
        return -1;
    const char16_t first = needle[0];
    const int last = length - needleLength;
    const char16_t* const stop = buffer + last + 1;
    for (int i = start; i <= last; ++i) {
        i = int(tmx_scan::FindUnit(buffer + i, stop, first) - buffer);
        if (i > last)
            break;
        int k = 1;
        while (k < needleLength && buffer[i + k] == needle[k])
            ++k;
        if (k == needleLength)
            return i;
    }
    return -1;
}


int CollectFileLanguages(const CStrW& path, CStrArrayW& languages, const TmxProgress& progress) {
    languages.RemoveAll();
    // A copy in memory of this program's own: another program that cuts the file short meanwhile cannot fault the
    // scan, as it would fault the pages of a mapping (a file that changes while it is copied is refused).
    CMappedFile file;
    const char16_t* text = static_cast<const char16_t*>(file.OpenCopyW(path.GetBuffer()));
    if (!text)
        return 0;
    const uint64_t units = file.GetSize() / 2;
    if (units < 10 || units >= kMaxUnits)
        return 0;
    CLanguageCollector collector;
    collector.Feed(text, units, true, &progress);
    file.Close();
    return collector.Finish(languages, units);
}
