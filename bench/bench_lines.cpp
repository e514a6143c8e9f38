// Line indexing and encoding classification of a 200 MB file.
//   index_lines: throughput of CMappedLineReader::Open (reading the file into memory and indexing its lines) on a
//   UTF-16LE file with a mark and CR LF lines
//   bytes_per_line: anonymous memory the open reader holds (its own copy of the text and the line table), per line
//   classify: DetectFileEncoding on the same text as UTF-16LE without a mark, and as UTF-8
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "text/detect.h"
#include "text/mappedfile.h"

namespace {

// 200 MiB of UTF-16, about 105 million units.
constexpr size_t kTargetBytes = 200u << 20;

// A temporary file in $TMPDIR (or /tmp), removed by the destructor.
struct TempFile {
    std::string path;
    // mkstemp fills in the XXXXXX in place, so path holds the real name. A failed create or a
    // short write exits the process.
    explicit TempFile(const std::string& bytes) {
        const char* dir = getenv("TMPDIR");
        path = std::string(dir && *dir ? dir : "/tmp") + "/bench_linesXXXXXX";
        const int fd = mkstemp(path.data());
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
            std::perror("temporary file");
            std::exit(1);
        }
        close(fd);
    }
    ~TempFile() { unlink(path.c_str()); }
    // Widens each byte to one unit, so only an ASCII path converts correctly.
    std::u16string Wide() const { return std::u16string(path.begin(), path.end()); }
};

// TMX-like lines of varying length and content.
std::u16string MakeText() {
    // ASCII, Latin-1, CJK and Cyrillic words, all in the Basic Multilingual Plane, so Utf8Bytes
    // never meets a surrogate.
    static const char16_t* const words[] = {u"translation", u"memory", u"segment", u"caf\u00E9", u"\u00FCber",
                                            u"\u6587\u672C", u"unit", u"the", u"and", u"file", u"\u0444\u0430\u0439\u043B"};
    std::u16string text;
    text.reserve(kTargetBytes / 2 + 1024);
    unsigned seed = 12345;
    // Appends one unit per pass, four CR LF lines each, until the UTF-16 size reaches
    // kTargetBytes. The last unit may run a little past it.
    for (int n = 0; text.size() * 2 < kTargetBytes; ++n) {
        // The tuid is a single digit, n % 10, so ids repeat.
        const std::u16string id = std::u16string(u"") + char16_t(u'0' + n % 10);
        text += u"<tu tuid=\"";
        text += id;
        text += u"\">\r\n<tuv xml:lang=\"en-US\">\r\n<seg>";
        seed = seed * 1103515245 + 12345;
        // The word count, 4 to 19, comes from bits 16 and up of the seed.
        for (unsigned w = 0, count = 4 + (seed >> 16) % 16; w < count; ++w) {
            seed = seed * 1103515245 + 12345;
            text += words[(seed >> 16) % (sizeof words / sizeof *words)];
            text += u' ';
        }
        text += u"</seg>\r\n</tuv>\r\n</tu>\r\n";
    }
    return text;
}

std::string Utf16Bytes(const std::u16string& text, bool mark) {
    // FF FE is the UTF-16LE byte order mark. Units are copied as they lie in memory, so the file
    // is little-endian only on a little-endian host.
    std::string out = mark ? "\xFF\xFE" : "";
    out.append(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    return out;
}

// Encodes each unit on its own in one, two or three bytes, which is right only because the text
// holds no surrogates.
std::string Utf8Bytes(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Reads this process's Anonymous total from Linux's smaps_rollup, or returns -1 when the file or
// the line is missing.
long AnonymousKiB() {
    FILE* f = std::fopen("/proc/self/smaps_rollup", "r");
    long kib = -1;
    char line[256];
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "Anonymous: %ld kB", &kib) == 1) break;
    if (f) std::fclose(f);
    return kib;
}

template <typename F> double BestSeconds(int runs, F&& f) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best) best = s;
    }
    return best;
}

} // namespace

int main() {
    const std::u16string text = MakeText();
    double mb = 0;
    {
        const TempFile file(Utf16Bytes(text, true));
        const std::u16string path = file.Wide();
        // Decimal megabytes, mark included, unlike the 2^20 units of bench_codec.
        mb = double(text.size() * 2 + 2) / 1e6;
        CMappedLineReader reader;
        int lines = 0;
        // Each run opens the same file again, and lines keeps the last run's count.
        const double s = BestSeconds(5, [&] {
            if (!reader.Open(path.c_str())) std::exit(1);
            lines = reader.GetLineCount();
        });
        // Closed first, so the anonymous-memory difference around one fresh Open is what that
        // reader holds; it is spread per line below.
        reader.Close();
        const long before = AnonymousKiB();
        reader.Open(path.c_str());
        const long after = AnonymousKiB();
        std::printf("lines: %d\n", lines);
        std::printf("index_lines: %.0f MB/s\n", mb / s);
        std::printf("bytes_per_line: %.2f\n", double(after - before) * 1024.0 / double(lines));
        // The line table's capacity alone, to set beside the whole per-line figure above.
        std::printf("line_table_bytes_per_line: %.2f\n", double(reader.GetLines().GetCapacityBytes()) / double(lines));
    }
    {
        // Without the mark, the detector must tell UTF-16LE from the content alone.
        const TempFile file(Utf16Bytes(text, false));
        const std::u16string path = file.Wide();
        int kind = 0, order = 0, style = 0;
        const double s = BestSeconds(3, [&] { kind = DetectFileEncoding(path.c_str(), order, style); });
        std::printf("classify: %.0f MB/s (UTF-16LE without mark: kind %d, order %d, line ends %d)\n", double(text.size() * 2) / 1e6 / s, kind, order, style);
    }
    {
        // The same text as UTF-8. Its rate uses its own byte count, which is smaller than the
        // UTF-16 size for this mostly ASCII text.
        const std::string bytes = Utf8Bytes(text);
        const TempFile file(bytes);
        const std::u16string path = file.Wide();
        int kind = 0, order = 0, style = 0;
        const double s = BestSeconds(3, [&] { kind = DetectFileEncoding(path.c_str(), order, style); });
        std::printf("classify_utf8: %.0f MB/s (kind %d, line ends %d, %.0f MB)\n", double(bytes.size()) / 1e6 / s, kind, style, double(bytes.size()) / 1e6);
    }
    return 0;
}
