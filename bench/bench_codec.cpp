// UTF-8 <-> UTF-16 throughput of ConvertEncoding beside iconv(3) on the same 100 MB of mixed text (mostly ASCII,
// some Latin-1, CJK and supplementary characters). Figures are MB of UTF-8 per second, best of three runs.
#include "text/encoding.h"

#include <iconv.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

// Builds pseudo-random UTF-8 of about `bytes` bytes. The fixed seed gives the same text on every
// run, so figures can be compared between builds.
std::string MakeText(size_t bytes) {
    std::string out;
    out.reserve(bytes + 8);
    uint32_t x = 12345;
    auto next = [&] {
        // This is a linear congruential step modulo 2^32, done through unsigned wraparound. The
        // low 8 bits, which have the shortest periods, are dropped.
        x = x * 1103515245u + 12345u;
        return x >> 8;
    };
    // Encodes one code point as UTF-8, chosen by its range. For example, 0xE9 gives 0xC0|3 = 0xC3,
    // then 0x80|0x29 = 0xA9.
    auto put = [&](uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    };
    static const char* const words[] = {"the ", "translation ", "memory ", "segment ", "unit ", "of ", "and ",
                                        "<ph x=\"1\"/> ", "file ", "text, ", "source. "};
    while (out.size() < bytes) {
        // Out of 100: 80 give a word, 10 a two-byte letter and a space, 7 four three-byte CJK
        // characters, and 3 one four-byte character.
        const uint32_t r = next() % 100;
        if (r < 80) {
            out += words[next() % 11];
        } else if (r < 90) {
            put(0xC0 + next() % 0x40); // Latin-1 letters
            out.push_back(' ');
        } else if (r < 97) {
            for (int i = 0; i < 4; ++i)
                put(0x4E00 + next() % 0x5000); // CJK
        } else {
            put(0x1F600 + next() % 0x40); // supplementary, a surrogate pair in UTF-16
        }
    }
    // End on a whole character.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
        out.pop_back();
    // The loop above drops trailing continuation bytes, and a lead byte left behind is dropped
    // here. So the last multibyte character goes whole, even if it was complete, while a final
    // ASCII byte stays.
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0)
        out.pop_back();
    return out;
}

// Times three calls and keeps the shortest. The callers free the previous run's buffer inside
// `run`, so that free is part of each timing.
double BestSeconds(const std::function<void()>& run) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (s < best)
            best = s;
    }
    return best;
}

// Converts into a new buffer of the worst-case size (a caller without a size query has to), as ConvertEncoding
// returns a new buffer.
struct IconvResult {
    char* data = nullptr;
    size_t size = 0;
};

// Opens and closes a descriptor on every call. It exits the process on any failure, including an
// output buffer too small for the result.
IconvResult Iconv(const char* to, const char* from, const char* in, size_t inBytes, size_t outBytes) {
    IconvResult r{static_cast<char*>(std::malloc(outBytes)), 0};
    iconv_t cd = iconv_open(to, from);
    if (!r.data || cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open");
        std::exit(1);
    }
    // iconv takes a non-const input pointer but only advances it. It moves src and dst forward and
    // counts down left and room.
    char* src = const_cast<char*>(in);
    char* dst = r.data;
    size_t left = inBytes, room = outBytes;
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1)) {
        std::perror("iconv");
        std::exit(1);
    }
    iconv_close(cd);
    r.size = static_cast<size_t>(dst - r.data);
    return r;
}

} // namespace

int main() {
    const std::string utf8 = MakeText(100u << 20);
    const double mb = static_cast<double>(utf8.size()) / (1 << 20);
    // ConvertEncoding takes int lengths, so the text must stay under 2 GiB.
    const int n8 = static_cast<int>(utf8.size());

    int n16 = 0;
    void* wide = nullptr;
    const double ours16 = BestSeconds([&] {
        FreeConverted(wide);
        wide = ConvertEncoding(utf8.data(), ConvUtf8ToUtf16, 0, n8, &n16);
    });
    // data starts null, and std::free(nullptr) does nothing, so the first run needs no special
    // case.
    IconvResult theirs;
    const double iconv16 = BestSeconds([&] {
        std::free(theirs.data);
        // Each UTF-8 byte yields at most two UTF-16LE bytes: a 3-byte character gives 2 and a
        // 4-byte one gives 4. So twice the input always fits.
        theirs = Iconv("UTF-16LE", "UTF-8", utf8.data(), utf8.size(), utf8.size() * 2);
    });
    // n16 counts 16-bit units, hence the factor 2. The memcmp expects ConvertEncoding to write
    // little-endian units, as iconv's UTF-16LE does.
    if (!wide || theirs.size != static_cast<size_t>(n16) * 2 || std::memcmp(theirs.data, wide, theirs.size) != 0) {
        std::fprintf(stderr, "utf8_to_utf16: results differ from iconv\n");
        return 1;
    }

    int back = 0;
    void* narrow = nullptr;
    const double ours8 = BestSeconds([&] {
        FreeConverted(narrow);
        narrow = ConvertEncoding(wide, ConvUtf16ToUtf8, 0, n16, &back);
    });
    const double iconv8 = BestSeconds([&] {
        std::free(theirs.data);
        // One UTF-16 unit yields at most three UTF-8 bytes, and a surrogate pair yields four for
        // two units, so three bytes per unit fits.
        theirs = Iconv("UTF-8", "UTF-16LE", static_cast<const char*>(wide), static_cast<size_t>(n16) * 2,
                       static_cast<size_t>(n16) * 3);
    });
    // Only our result is compared byte by byte with the original; iconv's is checked by length.
    if (!narrow || back != n8 || std::memcmp(narrow, utf8.data(), utf8.size()) != 0 || theirs.size != utf8.size()) {
        std::fprintf(stderr, "utf16_to_utf8: round trip differs\n");
        return 1;
    }
    FreeConverted(wide);
    FreeConverted(narrow);
    std::free(theirs.data);

    // mb counts the UTF-8 text in 2^20-byte units, and all four rates divide that same figure by
    // the time.
    std::printf("utf8_to_utf16: %.0f MB/s\n", mb / ours16);
    std::printf("iconv_utf8_to_utf16: %.0f MB/s\n", mb / iconv16);
    std::printf("utf16_to_utf8: %.0f MB/s\n", mb / ours8);
    std::printf("iconv_utf16_to_utf8: %.0f MB/s\n", mb / iconv8);
    return 0;
}
