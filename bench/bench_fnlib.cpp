// Found-item chains in a replace-all: bench_fnlib FILE.tmx
//
// Loads the segment texts between <seg> and </seg> of a UTF-16LE TMX file and replaces every match of /\w+/ in
// every segment through the replacement path, once with a plain "$&" and once with each function chain. Prints
// "name: ms" per case (the best of three runs) and, on stderr, the units written, so that the cases can be seen
// to do their work.
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_segtext.h"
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
    std::u16string text;
    if (!bench::ReadUtf16LeFile("bench_fnlib", argv[1], text))
        return 1;
    std::vector<CStrW> segments;
    bench::ForEachSegment(text, [&](const char16_t* p, int n) { segments.push_back(CStrW().Assign(p, n)); });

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
