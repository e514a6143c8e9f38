// bench_open FILE.tmx SRC TGT
// The open path of a UTF-16 TMX file without a window: copies the file into a temporary folder, then rewrites
// the copy into the loader's layout, scans its languages and loads it for the pair SRC/TGT. Prints the time of
// each step and of the whole, the number of rows and the peak resident memory. Then loads a generated file whose
// every unit carries an attribute name and a prop type of its own (names_load_ms).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_tmxfile.h"
#include "text/detect.h"
#include "text/globals.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"

namespace {

using bench::CopyFile;
using bench::LineEndStyleOf;

// A file in the loader's layout with units en/de whose attribute name and prop type are new in every unit.
bool WriteDistinctNamesFile(const std::string& path, int units) {
    std::u16string text = u"\uFEFF<tmx>\r\n<body>\r\n";
    for (int i = 0; i < units; ++i) {
        std::u16string n;
        for (const char c : std::to_string(i))
            n += char16_t(c);
        text += u"<tu a" + n + u"=\"x\">\r\n<tuv xml:lang=\"en\">\r\n<seg>s</seg>\r\n</tuv>\r\n"
                u"<tuv xml:lang=\"de\">\r\n<seg>t</seg>\r\n</tuv>\r\n<prop type=\"p" + n +
                u"\">v</prop>\r\n</tu>\r\n";
    }
    text += u"</body>\r\n</tmx>\r\n";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), sizeof(char16_t), text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_open FILE.tmx SRC TGT\n");
        return 1;
    }
    LibraryStartup();
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_open.XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string copy = folder + "/copy.tmx";
    if (!CopyFile(argv[1], copy)) {
        std::fprintf(stderr, "bench_open: cannot copy %s\n", argv[1]);
        rmdir(folder.c_str());
        return 1;
    }
    const int style = LineEndStyleOf(copy);
    const CStrW path{CStrA(copy.c_str())};
    const CStrW source{CStrA(argv[2])}, target{CStrA(argv[3])};

    const auto t0 = std::chrono::steady_clock::now();
    const int rewritten = RewriteTmxLayout(copy.c_str(), style);
    const auto t1 = std::chrono::steady_clock::now();
    CStrArrayW languages;
    const int codes = CollectFileLanguages(path, languages);
    const auto t2 = std::chrono::steady_clock::now();
    CTmxModel model;
    const int loaded = model.LoadTmx(path, source, target);
    const auto t3 = std::chrono::steady_clock::now();
    const int rows = model.GetRowCount();
    model.Close();
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);

    const std::string names = folder + "/names.tmx";
    const bool namesWritten = WriteDistinctNamesFile(names, 50000);
    const auto t4 = std::chrono::steady_clock::now();
    const int namesLoaded = namesWritten && model.LoadTmx(CStrW(CStrA(names.c_str())), CStrW(u"en"), CStrW(u"de"));
    const auto t5 = std::chrono::steady_clock::now();
    const int namesColumns = model.ColumnCount;
    model.Close();
    unlink(names.c_str());
    std::printf("rewrite_ms: %.1f ms\n", Ms(t0, t1));
    std::printf("scan_ms: %.1f ms\n", Ms(t1, t2));
    std::printf("load_ms: %.1f ms\n", Ms(t2, t3));
    std::printf("total_ms: %.1f ms\n", Ms(t0, t3));
    std::printf("rows: %d rows\n", rows);
    std::printf("languages: %d codes\n", codes);
    std::printf("peak_rss_kb: %ld kB\n", usage.ru_maxrss);
    std::printf("names_load_ms: %.1f ms\n", Ms(t4, t5));
    std::printf("names_columns: %d columns\n", namesColumns);
    unlink(copy.c_str());
    rmdir(folder.c_str());
    if (!rewritten || !loaded || !namesLoaded) {
        std::fprintf(stderr, "bench_open: rewrite %d, load %d, names %d\n", rewritten, loaded, namesLoaded);
        return 1;
    }
    return 0;
}
