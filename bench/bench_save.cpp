// bench_save FILE.tmx SRC TGT OUTDIR
// The save and export paths of a loaded UTF-16 TMX file: copies the file into a temporary folder and opens the
// copy as bench_open does (rewrite, language scan, load for SRC/TGT), edits 10% of the segments (the source of
// every tenth row and the target of every tenth row after the fifth), then writes every export form into OUTDIR,
// each the best of three runs, and reports per form its time, the bytes it wrote and the rate of output:
//   save_full                     the full TMX save
//   save_pair, save_source, save_target
//                                 the language-pair, source-language and target-language TMX of all rows
//   export_tab                    the tab-delimited export of all rows
//   export_source, export_target  the two monolingual text files
//   export_tw4win                 the translation-workbench text export
//   split_200_*                   the split forms in parts of 1,000 rows (200 parts for 200,000 rows): each part
//                                 marked, written and its marks cleared again (the clearing is reported apart)
// Output files are removed before each run (untimed, the removal synced to disk) and after each form.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/bench_tmxfile.h"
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
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
}

CStrW Path(const std::string& path) { return CStrW{CStrA(path.c_str())}; }

std::string PartName(const std::string& stem, int part, const char* extension) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "_%04d%s", part, extension);
    return stem + suffix;
}

using WholeWriter = int (*)(const CTmxModel&, const CStrW&, const TmxProgress&);
using SplitWriter = int (*)(const CTmxModel&, const CStrW&, TmxRowRange, const TmxProgress&);

class Bench {
  public:
    Bench(CTmxModel& model, std::string out) : model_(model), out_(std::move(out)) {}

    // One form written to one file.
    void Whole(const char* name, WholeWriter write) {
        const std::string path = out_ + "bench_save_" + name + ".out";
        Run(name, [&] { ok_ = write(model_, Path(path), {}) && ok_; }, [&] { return FileBytes(path); },
            [&] { unlink(path.c_str()); });
    }

    // The parts of a split form: marks the part's rows, writes the part with its range and clears the marks of
    // the part's rows again, so no part walks all rows.
    void Split(const char* name, SplitWriter write) {
        const std::string stem = out_ + "bench_save_part";
        const int n = model_.GetViewRowCount();
        const int parts = (n + kPartRows - 1) / kPartRows;
        double clearMs = 0;
        Run(name, [&] {
            clearMs = 0;
            int written = 0;
            for (int first = 0, part = 1; first < n; first += kPartRows, ++part) {
                const int count = first + kPartRows <= n ? kPartRows : n - first;
                for (int v = first; v < first + count; ++v)
                    model_.MarkRowForSplit(v);
                written += write(model_, Path(PartName(stem, part, ".out")), TmxRowRange{first, count}, {});
                const auto c0 = std::chrono::steady_clock::now();
                for (int v = first; v < first + count; ++v) {
                    const int r = model_.ViewRowToRow(v);
                    model_.SetRowMark(r, model_.GetRowMark(r) & ~MarkBit);
                }
                clearMs += Ms(c0, std::chrono::steady_clock::now());
            }
            ok_ = written == parts && ok_;
        }, [&] {
            long long bytes = 0;
            for (int part = 1; part <= parts; ++part)
                bytes += FileBytes(PartName(stem, part, ".out"));
            return bytes;
        }, [&] {
            for (int part = 1; part <= parts; ++part)
                unlink(PartName(stem, part, ".out").c_str());
        });
        std::printf("  %s_clear_marks: %.1f ms\n", name, clearMs);
    }

    bool Ok() const { return ok_; }

  private:
    static constexpr int kPartRows = 1000;

    static double CpuMs() {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
        return ms(usage.ru_utime) + ms(usage.ru_stime);
    }

    // Reports the best of three runs: its time, the processor time of the process in it (the rest is waiting,
    // mostly for the disk to confirm the files' syncs), the bytes written and the rate.
    void Run(const char* name, const std::function<void()>& write, const std::function<long long()>& bytes,
             const std::function<void()>& remove) {
        double best = 1e300, bestCpu = 0;
        for (int i = 0; i < 3; ++i) {
            remove(); // a run writes new files, not replacements of the last run's
            sync();   // and does not wait for the freeing of the removed files' blocks
            const double cpu0 = CpuMs();
            const auto t0 = std::chrono::steady_clock::now();
            write();
            const double ms = Ms(t0, std::chrono::steady_clock::now());
            if (ms < best) {
                best = ms;
                bestCpu = CpuMs() - cpu0;
            }
        }
        const long long size = bytes();
        remove();
        std::printf("%-24s %9.1f ms (cpu %7.1f ms) %12lld bytes %7.0f MB/s\n", name, best, bestCpu, size,
                    size / 1e3 / best);
        std::fflush(stdout);
    }

    CTmxModel& model_;
    std::string out_;
    bool ok_ = true;
};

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
    std::printf("rows: %d rows (best of 3 runs per form)\n", rows);

    Bench bench(model, std::string(argv[4]) + "/");
    bench.Whole("save_full", SaveFullTmx);
    bench.Whole("save_pair", SaveLangPairTmx);
    bench.Whole("save_source", SaveSourceLangTmx);
    bench.Whole("save_target", SaveTargetLangTmx);
    bench.Whole("export_tab", ExportTabTxt);
    bench.Whole("export_source", ExportSourceTxt);
    bench.Whole("export_target", ExportTargetTxt);
    bench.Whole("export_tw4win", ExportTw4WinTxt);
    bench.Split("split_200_pair", SaveSplitLangPairTmx);
    bench.Split("split_200_source", SaveSplitSourceLangTmx);
    bench.Split("split_200_target", SaveSplitTargetLangTmx);
    bench.Split("split_200_tab", ExportSplitTabTxt);
    bench.Split("split_200_source_txt", ExportSplitSourceTxt);
    bench.Split("split_200_target_txt", ExportSplitTargetTxt);

    model.Close();
    unlink(copy.c_str());
    rmdir(folder.c_str());
    if (!bench.Ok()) {
        std::fprintf(stderr, "bench_save: a writer failed\n");
        return 1;
    }
    return 0;
}
