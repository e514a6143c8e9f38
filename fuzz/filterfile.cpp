// Arbitrary bytes as a filter file (through a scratch file): the editor's text and the run's lines, whatever the
// bytes' encoding. The lines are the text's lines, the text holds no more units than the file has bytes, 8-bit
// text loses no byte to U+FFFD but a UTF-8 letter the file's end cuts short, and UTF-8 text is read as UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

#include "filters/filterfiles.h"
#include "text/detect.h"
#include "text/encoding.h"
#include "text/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* dir = getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_filterfileXXXXXX";
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return 0;
    const bool written = size == 0 || write(fd, data, size) == ssize_t(size);
    close(fd);
    if (written) {
        const CStrW widePath{CStrA(path.c_str())};
        CStrW text;
        const int loaded = LoadFilterText(widePath, text);
        if ((loaded == 0 && !text.IsEmpty()) || uint64_t(text.GetLength()) > size)
            abort();
        // 8-bit text without a mark is read as UTF-8 only when it is UTF-8 throughout (but for a letter cut short at
        // its end, after a letter outside ASCII), else in the code page: either way no byte becomes U+FFFD (the text
        // holds none, or one where the file holds it in UTF-8, EF BF BD), but the cut letter, the text's last unit.
        int order = 0;
        const std::string_view bytes(reinterpret_cast<const char*>(data), size);
        if (loaded && DetectBom(data, int64_t(size)) == BomNone && bytes.find('\0') == std::string_view::npos &&
            DetectTextEncoding(order, data, int64_t(size)) != EncodingUtf16) {
            size_t marks = 0, replaced = 0;
            constexpr std::string_view kMark("\xEF\xBF\xBD");
            for (size_t at = bytes.find(kMark); at != std::string_view::npos; at = bytes.find(kMark, at + 3))
                ++marks;
            for (int i = 0; i < text.GetLength(); ++i)
                replaced += text.GetAt(i) == u'\uFFFD';
            const size_t cut = Utf8CutTail(bytes.data(), bytes.size());
            const bool cutLetter = cut != 0 && replaced == marks + 1 && text.GetAt(text.GetLength() - 1) == u'\uFFFD';
            if (replaced != 0 && replaced != marks && !cutLetter)
                abort();
            // Text that is UTF-8 (a letter outside ASCII, and no byte out of place but a letter cut at the end) is
            // read as UTF-8.
            size_t invalid = 0;
            std::u16string utf8(size, u'\0');
            utf8.resize(Utf8ToUtf16(bytes.data(), size, utf8.data(), &invalid));
            if (invalid == cut && HasHighByte(int64_t(size - cut), data) &&
                std::u16string_view(text.GetBuffer(), size_t(text.GetLength())) != utf8)
                abort();
        }
        CItemList lines, expected;
        if (ReadFilterLines(widePath, lines) != SplitTextLines(expected, text))
            abort();
    }
    unlink(path.c_str());
    return 0;
}
