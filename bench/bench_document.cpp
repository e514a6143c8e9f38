// bench_document FILE.tmx SRC TGT
// The document's flows without a window, on a private copy of FILE (UTF-16, or UTF-8 recoded on the spot):
// first each open step by itself as the document runs it (the classification, recoding for a UTF-8 file, the
// rewrite with the language scan and the private copy in one reading, the load from that copy) with its time and
// the peak resident memory after it; then the document's own open on a fresh copy, one edit, the save that replaces
// the file and the close; then a tab-delimited export of the whole file against a split tab-delimited export in
// 200 parts.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_tmxfile.h"
#include "editor/core/document.h"
#include "editor/core/open_recode.h"
#include "text/detect.h"
#include "text/globals.h"
#include "tmx/rewrite.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

double Ms(SteadyClock::time_point a, SteadyClock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

long PeakKb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void Report(const char* step, SteadyClock::time_point a, SteadyClock::time_point b) {
    std::printf("%-18s %9.1f ms   peak_rss %8ld kB\n", step, Ms(a, b), PeakKb());
}

// Every question answered with one answer; messages printed.
class BenchPrompts : public Prompts {
  public:
    PromptAnswer answer = PromptAnswer::Yes;
    PromptAnswer Show(PromptKind kind, const CStrW& text) override {
        if (kind == PromptKind::Failure) {
            CStrA t = text.ToUtf8();
            std::fprintf(stderr, "message: %s\n", t.GetBuffer());
        }
        return answer;
    }
};

class BenchDialogs : public DocumentDialogs {
  public:
    CStrW source, target;
    int split = 1000;
    bool SelectLangPair(AppState& s) override {
        s.SrcLang = source;
        s.TgtLang = target;
        return true;
    }
    bool SelectLangPairSimple(AppState& s) override { return SelectLangPair(s); }
    bool AskSplitCount(AppState& s) override {
        s.NumSplitItems = split;
        return true;
    }
};

CStrW Wide(const std::string& s) { return CStrW{CStrA(s.c_str())}; }

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_document FILE.tmx SRC TGT\n");
        return 1;
    }
    LibraryStartup();
    const std::string folder = bench::MakeScratchFolder("bench_document");
    if (folder.empty())
        return 1;
    const CStrW source{CStrA(argv[2])}, target{CStrA(argv[3])};
    int failed = 0;

    // ---- Each open step by itself ----
    {
        const std::string copy = folder + "/steps.tmx";
        if (!bench::CopyFile(argv[1], copy)) {
            std::fprintf(stderr, "bench_document: cannot copy %s\n", argv[1]);
            return 1;
        }
        const CStrW path = Wide(copy);
        int kind = 0, style = 0, order = 0, bom = 0;
        auto t0 = SteadyClock::now();
        ClassifyTextFileKind(path, kind, style, order, bom);
        auto t1 = SteadyClock::now();
        Report("classify", t0, t1);
        double total = Ms(t0, t1);
        if (kind == EncodingUtf8) {
            t0 = SteadyClock::now();
            OpenRecodeResult r = RecodeUtf8ForOpen(path);
            t1 = SteadyClock::now();
            Report("recode", t0, t1);
            total += Ms(t0, t1);
            failed |= !r.ok;
        }
        TmxOpenText prepared;
        t0 = SteadyClock::now();
        failed |= !PrepareTmxFile(copy.c_str(), style, prepared);
        t1 = SteadyClock::now();
        Report("rewrite_scan", t0, t1);
        total += Ms(t0, t1);
        CTmxModel model;
        t0 = SteadyClock::now();
        failed |= !model.LoadTmx(prepared, path, source, target);
        t1 = SteadyClock::now();
        Report("load", t0, t1);
        total += Ms(t0, t1);
        std::printf("%-18s %9.1f ms   rows %d, languages %d\n", "steps_total", total, model.GetRowCount(),
                    prepared.languages.GetCount());
    }

    // ---- The document's flows ----
    const std::string copy = folder + "/document.tmx";
    if (!bench::CopyFile(argv[1], copy)) {
        std::fprintf(stderr, "bench_document: cannot copy %s\n", argv[1]);
        return 1;
    }
    AppState state(keystore::KeyStore(folder + "/registry"));
    BenchPrompts prompts;
    BenchDialogs dialogs;
    dialogs.source = source;
    dialogs.target = target;
    DocumentPorts ports;
    ports.prompts = &prompts;
    ports.dialogs = &dialogs;
    CQuillonDoc doc(state, ports);
    doc.OnNewDocument(); // the start-up's

    auto t0 = SteadyClock::now();
    failed |= !doc.OnOpenDocument(Wide(copy));
    auto t1 = SteadyClock::now();
    Report("document_open", t0, t1);
    const int rows = doc.Model().GetViewRowCount();

    doc.Model().SetViewRowTargetText(rows / 2, CStrW(u"edited"));
    doc.SetModified();
    t0 = SteadyClock::now();
    failed |= !doc.OnFileSave();
    t1 = SteadyClock::now();
    Report("save", t0, t1);

    prompts.answer = PromptAnswer::No; // nothing to ask: the save left no change
    t0 = SteadyClock::now();
    doc.OnFileClose();
    t1 = SteadyClock::now();
    Report("close", t0, t1);
    failed |= !doc.CloseProceeded();

    // ---- Exports: one tab-delimited file against 200 parts ----
    prompts.answer = PromptAnswer::Yes;
    failed |= !doc.OnOpenDocument(Wide(copy));
    std::filesystem::create_directory(folder + "/out");
    t0 = SteadyClock::now();
    failed |= !doc.SaveAs(Wide(folder + "/out/all.txt"), 9);
    t1 = SteadyClock::now();
    const double fullMs = Ms(t0, t1);
    Report("tab_export", t0, t1);
    dialogs.split = (rows + 199) / 200;
    t0 = SteadyClock::now();
    failed |= !doc.SaveAs(Wide(folder + "/out/part.txt"), 10);
    t1 = SteadyClock::now();
    Report("split_tab_200", t0, t1);
    std::printf("%-18s %9.2f x\n", "split_vs_full", Ms(t0, t1) / fullMs);
    doc.OnFileClose();

    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (failed) {
        std::fprintf(stderr, "bench_document: a step failed\n");
        return 1;
    }
    return 0;
}
