// bench_filter FILE.tmx SRC TGT
// Custom filters over every row of a TMX file: one containment tag, a group of five tags (containment, length,
// count, equality, word count), a regular-expression tag and a similarity tag, and the five-tag group run as the
// editor runs it (marks cleared, the run, the shown rows' list built). The file is copied, rewritten into
// the loader's layout and loaded once; each case prints the best of three runs and the rows it marked.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "bench/bench_tmxfile.h"
#include "filters/customfilter.h"
#include "filters/customfilterrun.h"
#include "text/globals.h"
#include "tmx/model.h"

namespace {

int CountMarked(const CTmxModel& model) {
    int n = 0;
    for (int r = 0; r < model.GetRowCount(); ++r)
        n += (model.GetRowMark(r) & MarkBit) != 0;
    return n;
}

void RunCase(CTmxModel& model, const char* name, std::initializer_list<const char16_t*> filter) {
    double best = 1e300;
    for (int i = 0; i < 3; ++i) {
        model.ClearRowMarks();
        CItemList lines;
        for (const char16_t* line : filter)
            lines.items.Add(line);
        const auto t0 = std::chrono::steady_clock::now();
        ApplyCustomFilter(model, lines);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::printf("%s: %.1f ms\n", name, best);
    std::printf("rows_marked: %d\n", CountMarked(model));
}

// The whole custom filter as the editor applies it: the marks cleared, the run, and the shown rows' list built.
void RunFilterCase(CTmxModel& model, const char* name, std::initializer_list<const char16_t*> filter) {
    double best = 1e300;
    int shown = 0;
    for (int i = 0; i < 3; ++i) {
        model.ClearFilter();
        CItemList lines;
        for (const char16_t* line : filter)
            lines.items.Add(line);
        CustomFilterResult result;
        const auto t0 = std::chrono::steady_clock::now();
        RunCustomFilter(model, lines, result);
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
        shown = model.GetFilteredRowCount();
    }
    model.ClearFilter();
    std::printf("%s: %.1f ms\n", name, best);
    std::printf("rows_shown: %d\n", shown);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_filter FILE.tmx SRC TGT\n");
        return 1;
    }
    LibraryStartup();
    const std::string folder = bench::MakeScratchFolder("bench_filter");
    if (folder.empty())
        return 1;
    const std::string copy = folder + "/copy.tmx";
    CTmxModel model;
    const bool ok = bench::CopyWithLayout(argv[1], copy) &&
                    model.LoadTmx(CStrW(CStrA(copy.c_str())), CStrW(CStrA(argv[2])), CStrW(CStrA(argv[3])));
    if (!ok) {
        std::fprintf(stderr, "bench_filter: cannot load %s\n", argv[1]);
        unlink(copy.c_str());
        rmdir(folder.c_str());
        return 1;
    }
    std::printf("rows: %d\n", model.GetRowCount());
    RunCase(model, "contains", {u"<SrcContains>error"});
    const std::initializer_list<const char16_t*> groupOfFive = {
        u"<SrcContains>the", u"<TgtLengthGreaterThan>20", u"<CountSrcContainsEqualsTgt><ph\t<ph", u"<SrcNotEqualTgt>",
        u"<SrcWordcountGreaterThan>3"};
    RunCase(model, "group_of_five", groupOfFive);
    RunFilterCase(model, "run_group_of_five_with_list", groupOfFive);
    RunCase(model, "regex_digits", {u"<SrcContainsRegexp>/\\d+/"});
    RunCase(model, "similarity", {u"<SimilKoeffGreaterThan>30"});
    model.Close();
    unlink(copy.c_str());
    rmdir(folder.c_str());
    return 0;
}
