// bench_workflow FILE.tmx SRC TGT
// A translator's session on a TMX file without a window, through the document and the view as the editor runs
// them: open (rewrite, language scan, the pair, load, the first page), the next page, a cell edit, Replace all
// of every word with "(?0$&toupper{})", the standard filter "Changed", a custom filter of five tags, save, and the
// tab-delimited export. The file is copied into a temporary folder first; each step prints its time and the peak
// resident memory so far, the save its rate (the bytes of the saved file), and the end the peak and the file's size.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/bench_tmxfile.h"
#include "editor/core/app_state.h"
#include "editor/core/document.h"
#include "editor/core/filter_dialogs.h"
#include "editor/core/find_replace.h"
#include "editor/core/grid_view.h"
#include "editor/core/prompts.h"
#include "filters/filterfiles.h"
#include "fnlib/founditemfuncs.h"
#include "text/globals.h"
#include "tmx/model.h"

namespace {

// A grid of one page on which every row counts as selected, so Page Down moves on.
class PageGrid : public GridPort {
  public:
    void ApplyStyle() override {}
    void SetShape(int, int, bool) override {}
    void Refresh() override {}
    int ClientWidth() const override { return 900; }
    int ColumnWidth(int) const override { return 100; }
    void SetColumnWidth(int, int) override {}
    void SelectCell(int, int) override {}
    void ScrollIntoView(int, int) override {}
    bool IsRowSelected(int) const override { return true; }
    GridRange VisibleRange() const override { return {1, 30, 1, 4}; }
    GridRange Selection() const override { return {}; }
};

// Answers Yes to every question and keeps the last message.
class Answers : public Prompts {
  public:
    PromptAnswer Show(PromptKind kind, const CStrW& text) override {
        const CStrA utf8 = text.ToUtf8();
        last.assign(utf8.GetBuffer(), size_t(utf8.GetLength()));
        return kind == PromptKind::YesNo || kind == PromptKind::YesNoCancel ? PromptAnswer::Yes : PromptAnswer::Ok;
    }
    std::string last;
};

// The language pair given on the command line; the split size as it stands.
class Pair : public DocumentDialogs {
  public:
    CStrW src, tgt;
    bool SelectLangPair(AppState& state) override {
        state.SrcLang = src;
        state.TgtLang = tgt;
        return true;
    }
    bool SelectLangPairSimple(AppState&) override { return true; }
    bool AskSplitCount(AppState&) override { return true; }
};

// The document's view: the grid view, without panes.
class ViewOfDocument : public DocumentView {
  public:
    explicit ViewOfDocument(GridView& view) : view_(view) {}
    void OnUpdate(ViewHint hint) override { view_.OnUpdate(hint); }
    bool ScrollPagesOn() const override { return false; }
    bool DetailedOn() const override { return false; }
    void CloseViewModes() override {}
    void RestoreViewModes(bool, bool) override {}

  private:
    GridView& view_;
};

// The filter dialogs answered as a user would: the standard filter "Changed", and Apply on the one custom filter
// of the folder.
class FilterChoices : public FilterDialogs {
  public:
    FilterChoices(AppState& state, Prompts& prompts, CStrW folder) : chooser_(state, prompts, nullptr, folder) {}
    bool ChooseStandardFilter(AppState& state) override {
        state.StdFilterNum = StdFilterChanged;
        return true;
    }
    bool RunCustomFilter(CQuillonDoc& document) override {
        return chooser_.Fill() >= 0 &&
               chooser_.Apply(0, &document.Model()) == CustomFilterChooser::ApplyResult::FilterOn;
    }

  private:
    CustomFilterChooser chooser_;
};

long PeakRssKb() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs a step and prints its time and the peak resident memory so far.
double Step(const char* name, const std::function<bool()>& action, bool& ok) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool done = action();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s_ms: %.1f ms%s\n", name, ms, done ? "" : " (failed)");
    std::printf("%s_peak_rss_kb: %ld kB\n", name, PeakRssKb());
    ok &= done;
    return ms;
}

long long FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_workflow FILE.tmx SRC TGT\n");
        return 1;
    }
    LibraryStartup();
    InstallFoundItemFunctions();
    const std::string folder = bench::MakeScratchFolder("bench_workflow");
    if (folder.empty())
        return 1;
    const std::string copy = folder + "/copy.tmx", tab = folder + "/export.txt";
    const CStrW filterFolder{CStrA((folder + "/").c_str())};
    const CStrW filterFile = FilterPathForName(filterFolder, CStrW(u"five"));
    if (!bench::CopyFile(argv[1], copy) ||
        !SaveFilterText(filterFile, CStrW(u"<SrcContains>the\r\n<TgtLengthGreaterThan>20\r\n"
                                          u"<CountSrcContainsEqualsTgt><ph\t<ph\r\n<SrcNotEqualTgt>\r\n"
                                          u"<SrcWordcountGreaterThan>3"))) {
        std::fprintf(stderr, "bench_workflow: cannot copy %s\n", argv[1]);
        return 1;
    }
    const long long size = FileSize(copy);

    {
        AppState state{keystore::KeyStore("")};
        Answers prompts;
        Pair pair;
        pair.src = CStrW(CStrA(argv[2]));
        pair.tgt = CStrW(CStrA(argv[3]));
        PageGrid grid;
        FilterChoices filters(state, prompts, filterFolder);
        GridView view(state, ViewPorts{&grid, nullptr, nullptr, nullptr, &filters});
        ViewOfDocument docView(view);
        CQuillonDoc doc(state, DocumentPorts{&prompts, nullptr, nullptr, &pair, nullptr, &docView, nullptr});
        view.SetDocument(&doc);

        bool ok = true;
        Step("open", [&] { return doc.OnOpenDocument(CStrW(CStrA(copy.c_str()))); }, ok);
        std::printf("rows: %d\n", view.ViewRowCount());
        Step("page_down", [&] {
            const int first = state.FirstRow;
            view.OnKeyDown(GridKey::PageDown, false);
            return state.FirstRow > first;
        }, ok);
        Step("edit_cell", [&] {
            int c = 1;
            while (c < 8 && !view.IsCellEditable(2, c))
                ++c;
            return view.OnEndEdit(2, c, CStrW(u"An edited text with <b>tags</b>"));
        }, ok);
        state.SearchString = CStrW(u"/\\w+/");
        state.ReplaceString = CStrW(u"(?0$&toupper{})");
        state.UseRegExp = 1;
        state.CurCol = 1;
        state.FreshSearch = 1;
        Step("replace_all", [&] {
            FindReplace(view, prompts).DoReplaceAll();
            return state.Modified != 0;
        }, ok);
        std::printf("replace_all_message: %s\n", prompts.last.c_str());
        Step("standard_filter_changed", [&] {
            view.OnFilterStandard();
            return doc.Model().FilterActive != 0;
        }, ok);
        std::printf("rows_shown: %d\n", view.ViewRowCount());
        Step("filter_off", [&] {
            view.OnFilterOff();
            return doc.Model().FilterActive == 0;
        }, ok);
        Step("custom_filter_five_tags", [&] {
            view.OnFilterCustom();
            return doc.Model().FilterActive != 0;
        }, ok);
        std::printf("rows_shown: %d\n", view.ViewRowCount());
        view.OnFilterOff();
        // The save replaces the document's file with the whole document.
        const double saveMs = Step("save", [&] { return doc.OnFileSave(); }, ok);
        const long long saved = FileSize(copy);
        std::printf("save_bytes: %lld bytes\n", saved);
        std::printf("save_rate: %.0f MB/s\n", saveMs > 0 && saved > 0 ? saved / 1e6 / (saveMs / 1000) : 0.0);
        Step("export_tab", [&] { return doc.SaveAs(CStrW(CStrA(tab.c_str())), 9); }, ok);
        const long peak = PeakRssKb();
        std::printf("peak_rss_kb: %ld kB\n", peak);
        std::printf("file_kb: %lld kB\n", size / 1024);
        std::printf("peak_rss_per_file_size: %.3f\n", size > 0 ? peak * 1024.0 / double(size) : 0.0);
        doc.DeleteContents();
        if (!ok)
            std::fprintf(stderr, "bench_workflow: a step failed (%s)\n", prompts.last.c_str());
        // The copy, the export and the filter.
        std::error_code error;
        std::filesystem::remove_all(folder, error);
        return ok ? 0 : 1;
    }
}
