// The segment texts of a UTF-16LE TMX file, for the benchmarks that search or replace in them.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace bench {

// The units of a UTF-16LE file after its byte-order mark; false, with a message naming the program, for a file
// without that mark.
inline bool ReadUtf16LeFile(const char* program, const char* path, std::u16string& text) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE) {
        std::fprintf(stderr, "%s: %s is no UTF-16LE file with a byte-order mark\n", program, path);
        return false;
    }
    text.assign((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                        static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    return true;
}

// Calls found(text, length) for the text between each "<seg>" and the "</seg>" after it, then prints the count of
// segments and of their units on stderr.
template <typename Found> void ForEachSegment(const std::u16string& text, Found&& found) {
    const std::u16string open = u"<seg>", close = u"</seg>";
    size_t segments = 0;
    long units = 0;
    for (size_t p = text.find(open); p != std::u16string::npos; p = text.find(open, p)) {
        const size_t b = p + open.size(), e = text.find(close, b);
        if (e == std::u16string::npos)
            break;
        found(text.data() + b, static_cast<int>(e - b));
        ++segments;
        units += static_cast<long>(e - b);
        p = e + close.size();
    }
    std::fprintf(stderr, "%zu segments, %ld units\n", segments, units);
}

} // namespace bench
