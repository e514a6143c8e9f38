// bench_replace_all FILE.tmx SRC TGT
// The view's find and replace over every row of a TMX file, without a window: a find from the first row of a
// word that only the last row holds; Replace all of a literal, of a pattern with a group template, and of a
// pattern with a function chain. The file is copied, rewritten into the loader's layout and loaded afresh for
// each replacement; each case prints its time and the message the view gave.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/bench_tmxfile.h"
#include "editor/core/document.h"
#include "editor/core/find_replace.h"
#include "editor/core/grid_view.h"
#include "editor/core/prompts.h"
#include "fnlib/founditemfuncs.h"
#include "text/globals.h"
#include "tmx/model.h"

namespace {

class NoGrid : public GridPort {
  public:
    void ApplyStyle() override {}
    void SetShape(int, int, bool) override {}
    void Refresh() override {}
    int ClientWidth() const override { return 900; }
    int ColumnWidth(int) const override { return 100; }
    void SetColumnWidth(int, int) override {}
    void SelectCell(int, int) override {}
    void ScrollIntoView(int, int) override {}
    bool IsRowSelected(int) const override { return false; }
    GridRange VisibleRange() const override { return {}; }
    GridRange Selection() const override { return {}; }
};

class LastMessage : public Prompts {
  public:
    PromptAnswer Show(PromptKind, const CStrW& text) override {
        const CStrA utf8 = text.ToUtf8();
        last.assign(utf8.GetBuffer(), size_t(utf8.GetLength()));
        return PromptAnswer::Ok;
    }
    std::string last;
};

struct Bench {
    std::string copy;
    std::string src, tgt;
    AppState state{keystore::KeyStore("")};
    CQuillonDoc doc{state, DocumentPorts{}};
    NoGrid grid;
    GridView view{state, ViewPorts{&grid}};
    LastMessage prompts;
    FindReplace find{view, prompts};

    bool Load() {
        doc.Model().Close();
        if (!doc.Model().LoadTmx(CStrW(CStrA(copy.c_str())), CStrW(CStrA(src.c_str())), CStrW(CStrA(tgt.c_str()))))
            return false;
        view.SetDocument(&doc);
        view.OnUpdate(ViewHint::Refill);
        state.CurCol = 1;
        state.FreshSearch = 1;
        return true;
    }
    void Run(const char* name, const std::function<void()>& action) {
        const auto t0 = std::chrono::steady_clock::now();
        action();
        const auto t1 = std::chrono::steady_clock::now();
        std::printf("%s: %.1f ms (%s)\n", name, std::chrono::duration<double, std::milli>(t1 - t0).count(),
                    prompts.last.c_str());
        prompts.last.clear();
    }
    void ReplaceAll(const char* name, const char16_t* search, const char16_t* replacement, int regex) {
        if (!Load())
            return;
        state.SearchString = CStrW(search);
        state.ReplaceString = CStrW(replacement);
        state.UseRegExp = regex;
        Run(name, [&] { find.DoReplaceAll(); });
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_replace_all FILE.tmx SRC TGT\n");
        return 1;
    }
    LibraryStartup();
    InstallFoundItemFunctions();
    const std::string folder = bench::MakeScratchFolder("bench_replace_all");
    if (folder.empty())
        return 1;
    Bench b;
    b.copy = folder + "/copy.tmx";
    b.src = argv[2];
    b.tgt = argv[3];
    const bool ok = bench::CopyWithLayout(argv[1], b.copy) && b.Load();
    if (!ok) {
        std::fprintf(stderr, "bench_replace_all: cannot load %s\n", argv[1]);
    } else {
        const int n = b.view.ViewRowCount();
        std::printf("rows: %d\n", n);
        CStrW last;
        b.doc.Model().GetRowSourceText(n - 1, last);
        last.Append(CStrW(u" zyzzogeton"));
        b.doc.Model().SetRowSourceText(n - 1, last);
        b.state.SearchString = CStrW(u"zyzzogeton");
        b.Run("find_last_row", [&] { b.find.DoFind(); });
        std::printf("found_row: %d\n", b.state.TargetRow + 1);
        b.ReplaceAll("replace_all_literal", u"the", u"THE", 0);
        b.ReplaceAll("replace_all_pattern_group", u"/(\\w+)(ing)\\b/", u"(?1$&ed)(?2)", 1);
        b.ReplaceAll("replace_all_pattern_group_hits", u"/(\\w+)(ion)/", u"(?1$&ed)(?2)", 1);
        b.ReplaceAll("replace_all_toupper", u"/\\w+/", u"(?0$&toupper{})", 1);
    }
    b.doc.Model().Close();
    unlink(b.copy.c_str());
    rmdir(folder.c_str());
    return ok ? 0 : 1;
}
