// Arbitrary bytes to the encoding classifier, the line-end detectors, the line navigation, the line-indexed
// reader and the text-file loader (through a scratch file), checking the reader's line table on the way.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "text/detect.h"
#include "text/files.h"
#include "text/lineend.h"
#include "text/mappedfile.h"

namespace {

// A new scratch file holding the bytes (removed by the destructor), or an empty path.
struct ScratchFile {
    std::string path;
    ScratchFile(const uint8_t* data, size_t size) {
        const char* dir = getenv("TMPDIR");
        std::string p = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_textfileXXXXXX";
        const int fd = mkstemp(p.data());
        if (fd < 0) return;
        path = p;
        if (size > 0 && write(fd, data, size) != ssize_t(size)) path.clear();
        close(fd);
        if (path.empty()) unlink(p.c_str());
    }
    ~ScratchFile() {
        if (!path.empty()) unlink(path.c_str());
    }
};

void Check(bool ok) {
    if (!ok) abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int order = -1;
    const int kind = DetectTextEncoding(order, data, int64_t(size));
    Check(kind >= EncodingUndetermined && kind <= EncodingBinary);
    Check(order == ByteOrderNone || kind == EncodingUtf16 || kind == EncodingUtf32);
    Check(DetectBom(data, int64_t(size)) >= BomNone);
    IsValidUtf8(int64_t(size), data);

    // The unit readings, copied so that the units are aligned.
    std::vector<char16_t> units(size / 2);
    if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
    std::vector<char32_t> wide(size / 4);
    if (!wide.empty()) std::memcpy(wide.data(), data, wide.size() * 4);
    const int styleA = DetectLineEndStyleA(reinterpret_cast<const char*>(data), int64_t(size));
    const int styleW = DetectLineEndStyleW(units.data(), int64_t(units.size()));
    const int style32 = DetectLineEndStyle32(wide.data(), int64_t(wide.size()));
    for (int style = -1; style <= 6 && !units.empty(); ++style) {
        const int n = int(units.size());
        const char16_t* p = units.data();
        const char16_t* e = FindLineEndW(p, n, style);
        Check(e >= p && e <= p + n);
        const char16_t* s = SkipLineBreaksW(p, n, style);
        Check(!s || (s >= p && s < p + n));
        const char16_t* q = NextLineStartW(p, style, n);
        Check(!q || (q > p && q < p + n));
        IsLineBreakW(p, n);
    }

    const ScratchFile file(data, size);
    if (file.path.empty()) return 0;
    const std::string& path = file.path;

    CMappedLineReader reader;
    const void* view = reader.Open(path.c_str());
    Check((view != nullptr) == (size > 0));
    const int64_t n = int64_t(size / 2);
    int64_t previousEnd = 0;
    CStrW line;
    for (int i = 0; i < reader.GetLineCount(); ++i) {
        const LineSpan& span = reader.GetLines().ElementAt(i);
        Check(span.start >= previousEnd && span.length >= 0 && span.start + int64_t(span.length) <= n);
        previousEnd = span.start + int64_t(span.length);
        Check(reader.GetLine(i, line).GetLength() == span.length);
    }
    Check(reader.GetLine(-1, line).GetLength() == reader.GetLines().ElementAt(-1).length);
    Check(reader.GetLine(reader.GetLineCount(), line).GetLength() == 0);

    const std::u16string widePath(path.begin(), path.end());
    int fileOrder = 0, fileStyle = 0;
    Check(DetectFileEncoding(widePath.c_str(), fileOrder, fileStyle) == kind);
    // The file's line ends, however they are read, are those of its units in the width of its kind.
    Check(fileStyle == (kind == EncodingUtf32   ? style32
                        : kind == EncodingUtf16 ? styleW
                        : kind == EncodingUtf8 || kind == EncodingAnsi ? styleA
                                                                        : LineEndNone));

    // The loader keeps every unit (an odd last byte as one more) but a leading mark.
    CStrW loaded;
    const int ok = LoadTextFileW(loaded, widePath.c_str());
    Check(ok == (size > 0 ? 1 : 0));
    const bool mark = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
    Check(!ok || loaded.GetLength() == int((size + 1) / 2) - (mark ? 1 : 0));
    CItemList lines;
    Check(ReadTextLines(lines, widePath.c_str()) <= loaded.GetLength() + 1);
    return 0;
}
