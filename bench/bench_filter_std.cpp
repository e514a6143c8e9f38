// bench_filter_std FILE.tmx SRC TGT
// The standard filters and the filtered-row list on a loaded UTF-16 TMX file: copies the file into a temporary
// folder and opens the copy as bench_open does (rewrite, language scan, load for SRC/TGT), then changes it so
// that every filter has rows to pick: edits the source of every tenth row, removes XML tags (level 1) from
// every seventh row (only rows with tags change), inserts a row before every hundredth row and deletes every
// hundred-and-first. Then, best of three runs each:
//   std_<name>_ms            ApplyStandardFilter for each of the six filters, one after the other (each list
//                            written over the entries of the one before)
//   std_not_added_from_off_ms the longest list, built with the filter off before (its entries allocated anew)
//   twin_delete_1000_ms      1,000 DeleteFilteredRow at the front of the "Not Added" view (renumbering the rest)
//   twin_insert_1000_ms      1,000 InsertFilteredRow at the front of that view
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "bench/bench_timing.h"
#include "bench/bench_tmxfile.h"
#include "text/globals.h"
#include "tmx/model.h"

namespace {

CStrW Path(const std::string& path) { return CStrW{CStrA(path.c_str())}; }

// Changes the loaded model so that every standard filter has rows to pass and to leave out.
void ChangeRows(CTmxModel& model) {
    CStrW text;
    for (int r = 0; r < model.GetRowCount(); ++r) {
        if (r % 10 == 0) {
            model.GetRowSourceText(r, text);
            text.Append(u" (edited)");
            model.SetRowSourceText(r, text);
        }
        if (r % 7 == 0)
            model.RemoveRowSourceXml(r, 1);
    }
    for (int r = model.GetRowCount() - 1; r >= 0; --r) {
        if (r % 100 == 0)
            model.InsertRow(r, CStrW(u"new source"), CStrW(u"new target"));
        else if (r % 101 == 0)
            model.DeleteRow(r);
    }
}

// The standard filters over the whole model; returns 0 when a filter did not turn on.
int BenchStandardFilters(CTmxModel& model) {
    int ok = 1;
    for (int n = StdFilterChanged; n < StdFilterCount; ++n) {
        std::string name = "std_";
        for (const char16_t* p = StandardFilterNames[n]; *p; ++p)
            name += *p == u' ' ? '_' : char(*p | 0x20);
        name += "_ms";
        bench::Time(name.c_str(), [&] { ok &= model.ApplyStandardFilter(n); });
        std::printf("  %s shows %d of %d rows\n", name.c_str(), model.GetViewRowCount(), model.GetRowCount());
    }
    bench::Time("std_not_added_from_off_ms", [&] {
        model.ClearFilter();
        ok &= model.ApplyStandardFilter(StdFilterNotAdded);
    });
    return ok;
}

void BenchTwins(CTmxModel& model) {
    model.ApplyStandardFilter(StdFilterNotAdded);
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 1000; ++k)
        model.DeleteFilteredRow(0);
    const auto t1 = std::chrono::steady_clock::now();
    for (int k = 0; k < 1000; ++k)
        model.InsertFilteredRow(0, CStrW(), CStrW());
    const auto t2 = std::chrono::steady_clock::now();
    std::printf("twin_delete_1000_ms: %.2f ms\n", std::chrono::duration<double, std::milli>(t1 - t0).count());
    std::printf("twin_insert_1000_ms: %.2f ms\n", std::chrono::duration<double, std::milli>(t2 - t1).count());
    std::printf("  the view then shows %d of %d rows\n", model.GetViewRowCount(), model.GetRowCount());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_filter_std FILE.tmx SRC TGT\n");
        return 1;
    }
    LibraryStartup();
    const std::string folder = bench::MakeScratchFolder("bench_filter_std");
    if (folder.empty())
        return 1;
    const std::string copy = folder + "/copy.tmx";
    CTmxModel model;
    CStrArrayW languages;
    const int opened = bench::CopyWithLayout(argv[1], copy) &&
                       CollectFileLanguages(Path(copy), languages) >= 2 &&
                       model.LoadTmx(Path(copy), CStrW{CStrA(argv[2])}, CStrW{CStrA(argv[3])}) &&
                       model.GetRowCount() > 0;
    int ok = 0;
    if (opened) {
        ChangeRows(model);
        std::printf("rows: %d (units %d)\n", model.GetRowCount(), model.GetUnitCount());
        ok = BenchStandardFilters(model);
        BenchTwins(model);
    } else {
        std::fprintf(stderr, "bench_filter_std: cannot open %s for %s/%s\n", argv[1], argv[2], argv[3]);
    }
    model.Close();
    unlink(copy.c_str());
    rmdir(folder.c_str());
    return opened && ok ? 0 : 1;
}
