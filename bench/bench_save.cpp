// bench_save FILE.tmx SRC TGT OUTDIR
// The save and export paths of a loaded UTF-16 TMX file: copies the file into a temporary folder and opens the
// copy as bench_open does (rewrite, language scan, load for SRC/TGT), edits 10% of the segments (the source of
// every tenth row and the target of every tenth row after the fifth), then writes into OUTDIR:
//   save_full_ms, save_bytes   the full TMX save
//   export_tab_ms              the tab-delimited export of all rows
//   split_200_ms               the tab-delimited export in 200 parts of 1,000 rows, each part marked, written
//                              and its marks cleared again (split_200_clear_marks_ms of it in the clearing)
//   save_pair_ms               the language-pair TMX of all rows
//   split_200_tmx_ms           the same parts as language-pair TMX files
// Output files are removed at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "bench/bench_tmxfile.h"
#include "text/detect.h"
#include "text/globals.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"
#include "tmx/writers.h"

namespace {

using bench::CopyFile;
using bench::LineEndStyleOf;

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

long long FileBytes(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

CStrW Path(const std::string& path) { return CStrW{CStrA(path.c_str())}; }

// Writes the view rows in parts of partRows rows: marks the part's rows, writes the part with its range, and
// clears the marks of the part's rows again (the time of that is added to clearMs), so no part walks all rows. The number of parts written
// successfully.
template <typename Writer>
int WriteParts(CTmxModel& model, const std::string& stem, const char* extension, int partRows, double& clearMs,
               Writer write) {
    const int n = model.GetViewRowCount();
    int written = 0;
    for (int first = 0, part = 1; first < n; first += partRows, ++part) {
        const int count = first + partRows <= n ? partRows : n - first;
        for (int v = first; v < first + count; ++v)
            model.MarkRowForSplit(v);
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "_%04d%s", part, extension);
        written += write(model, Path(stem + suffix), TmxRowRange{first, count});
        const auto c0 = std::chrono::steady_clock::now();
        for (int v = first; v < first + count; ++v) {
            const int r = model.ViewRowToRow(v);
            model.SetRowMark(r, model.GetRowMark(r) & ~MarkBit);
        }
        clearMs += Ms(c0, std::chrono::steady_clock::now());
    }
    return written;
}

void RemoveParts(const std::string& stem, const char* extension, int parts) {
    for (int part = 1; part <= parts; ++part) {
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "_%04d%s", part, extension);
        unlink((stem + suffix).c_str());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_save FILE.tmx SRC TGT OUTDIR\n");
        return 1;
    }
    LibraryStartup();
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_save.XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string copy = folder + "/copy.tmx";
    if (!CopyFile(argv[1], copy)) {
        std::fprintf(stderr, "bench_save: cannot copy %s\n", argv[1]);
        rmdir(folder.c_str());
        return 1;
    }
    CTmxModel model;
    CStrArrayW languages;
    const int opened = RewriteTmxLayout(copy.c_str(), LineEndStyleOf(copy)) &&
                       CollectFileLanguages(Path(copy), languages) >= 2 &&
                       model.LoadTmx(Path(copy), CStrW{CStrA(argv[2])}, CStrW{CStrA(argv[3])}) &&
                       model.GetRowCount() > 0;
    if (!opened) {
        std::fprintf(stderr, "bench_save: cannot open %s for %s/%s\n", argv[1], argv[2], argv[3]);
        unlink(copy.c_str());
        rmdir(folder.c_str());
        return 1;
    }

    const int rows = model.GetRowCount();
    CStrW text;
    for (int r = 0; r < rows; ++r) {
        if (r % 10 == 0) {
            model.GetRowSourceText(r, text);
            text.Append(u" (edited)");
            model.SetRowSourceText(r, text);
        } else if (r % 10 == 5) {
            model.GetRowTargetText(r, text);
            text.Append(u" (bearbeitet)");
            model.SetRowTargetText(r, text);
        }
    }

    const std::string out = std::string(argv[4]) + "/";
    const std::string full = out + "bench_save_full.tmx", tab = out + "bench_save_tab.txt";
    const std::string stem = out + "bench_save_part";
    const int partRows = 1000;
    const int parts = (rows + partRows - 1) / partRows;

    const auto t0 = std::chrono::steady_clock::now();
    const int savedFull = SaveFullTmx(model, Path(full));
    const auto t1 = std::chrono::steady_clock::now();
    const int savedTab = ExportTabTxt(model, Path(tab));
    const auto t2 = std::chrono::steady_clock::now();
    double clearTabMs = 0, clearTmxMs = 0;
    const int tabParts = WriteParts(model, stem, ".txt", partRows, clearTabMs, [](const CTmxModel& m, const CStrW& p,
                                                                      TmxRowRange range) {
        return ExportSplitTabTxt(m, p, range);
    });
    const auto t3 = std::chrono::steady_clock::now();
    const int tmxParts = WriteParts(model, stem, ".tmx", partRows, clearTmxMs, [](const CTmxModel& m, const CStrW& p,
                                                                      TmxRowRange range) {
        return SaveSplitLangPairTmx(m, p, range);
    });
    const auto t4 = std::chrono::steady_clock::now();
    const std::string pair = out + "bench_save_pair.tmx";
    const int savedPair = SaveLangPairTmx(model, Path(pair));
    const auto t5 = std::chrono::steady_clock::now();

    const long long bytes = FileBytes(full);
    std::printf("save_full_ms: %.1f ms\n", Ms(t0, t1));
    std::printf("save_bytes: %lld bytes\n", bytes);
    std::printf("save_full_mb_per_s: %.0f MB/s\n", bytes / 1e3 / Ms(t0, t1));
    std::printf("export_tab_ms: %.1f ms\n", Ms(t1, t2));
    std::printf("export_tab_bytes: %lld bytes\n", FileBytes(tab));
    std::printf("split_200_ms: %.1f ms\n", Ms(t2, t3));
    std::printf("split_200_clear_marks_ms: %.1f ms\n", clearTabMs);
    std::printf("save_pair_ms: %.1f ms\n", Ms(t4, t5));
    std::printf("split_200_tmx_ms: %.1f ms\n", Ms(t3, t4));
    std::printf("split_200_tmx_clear_marks_ms: %.1f ms\n", clearTmxMs);
    std::printf("rows: %d rows\n", rows);

    model.Close();
    unlink(full.c_str());
    unlink(tab.c_str());
    unlink(pair.c_str());
    RemoveParts(stem, ".txt", parts);
    RemoveParts(stem, ".tmx", parts);
    unlink(copy.c_str());
    rmdir(folder.c_str());
    if (!savedFull || !savedTab || !savedPair || tabParts != parts || tmxParts != parts) {
        std::fprintf(stderr, "bench_save: full %d, tab %d, parts %d/%d/%d\n", savedFull, savedTab, tabParts,
                     tmxParts, parts);
        return 1;
    }
    return 0;
}
