// Found-item chains in a replace-all: bench_fnlib FILE.tmx
//
// Loads the segment texts between <seg> and </seg> of a UTF-16LE TMX file and replaces every match of /\w+/ in
// every segment through the replacement path, once with a plain "$&" and once with each function chain. Prints
// "name: ms" per case (the best of three runs) and, on stderr, the units written, so that the cases can be seen
// to do their work.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "fnlib/founditemfuncs.h"
#include "regex/replacetemplate.h"
#include "text/globals.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_fnlib FILE.tmx\n");
        return 2;
    }
    LibraryStartup();
    InstallFoundItemFunctions();
    std::ifstream in(argv[1], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE) {
        std::fprintf(stderr, "bench_fnlib: %s is no UTF-16LE file with a byte-order mark\n", argv[1]);
        return 1;
    }
    std::u16string text((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 + 2 * i]) |
                                        static_cast<unsigned char>(bytes[3 + 2 * i]) << 8);
    bytes.clear();
    bytes.shrink_to_fit();

    std::vector<CStrW> segments;
    const std::u16string open = u"<seg>", close = u"</seg>";
    long units = 0;
    for (size_t p = text.find(open); p != std::u16string::npos; p = text.find(open, p)) {
        const size_t b = p + open.size(), e = text.find(close, b);
        if (e == std::u16string::npos)
            break;
        segments.push_back(CStrW().Assign(text.data() + b, static_cast<int>(e - b)));
        units += static_cast<long>(e - b);
        p = e + close.size();
    }
    std::fprintf(stderr, "%zu segments, %ld units\n", segments.size(), units);

    struct Case {
        const char* name;
        const char16_t* replacement;
    } cases[] = {
        {"plain $&", u"(?0$&)"},
        {"(a) $&tolower{}", u"(?0$&tolower{})"},
        {"(b) $&trim{}&truncate_at{10}&toupper{}", u"(?0$&trim{}&truncate_at{10}&toupper{})"},
        {"(c) $&replace{a,b}&nodup_chars{ }", u"(?0$&replace{a,b}&nodup_chars{ })"},
    };
    for (const Case& c : cases) {
        long written = 0;
        bench::Time(c.name, [&] {
            written = 0;
            for (const CStrW& s : segments) {
                CMatchResultW target(s);
                written += ReplaceByTemplateW(u"/\\w+/", target, c.replacement).GetLength();
            }
        });
        std::fprintf(stderr, "  %s wrote %ld units\n", c.name, written);
    }
    return 0;
}
