// bench_view FILE.tmx SRC TGT
// The grid view's row window on a loaded UTF-16 TMX file, without a display: copies the file into a temporary
// folder and opens the copy as bench_open does (rewrite, language scan, load for SRC/TGT), then drives the view's
// logic over a grid that reads every cell of the page at each repaint (a real grid reads only the cells on
// screen, so these are upper bounds). Each step is timed once, in ms:
//   first_page_ms   the first page filled after the load
//   page_down_ms    Page Down from the last grid row
//   page_up_ms      Page Up from the first grid row
//   last_page_ms    Ctrl+Page Down to the last page
//   edit_cell_ms    an edited source cell stored and the page refilled
//   insert_row_ms   a row inserted in the middle of the page
//   delete_row_ms   that row deleted again
// and the peak resident memory against the file's size.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

#include "bench/bench_tmxfile.h"
#include "editor/core/document.h"
#include "editor/core/grid_view.h"
#include "text/globals.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"

namespace {

CStrW Path(const std::string& path) { return CStrW{CStrA(path.c_str())}; }

// A grid that reads the whole page at every repaint.
class PageReadingGrid : public GridPort {
  public:
    explicit PageReadingGrid(const GridView*& view) : view_(view) {}
    void ApplyStyle() override {}
    void SetShape(int pageRows, int columnCount, bool) override {
        rows_ = pageRows;
        columns_ = columnCount;
    }
    void Refresh() override {
        CStrW text;
        for (int g = 1; g <= rows_; ++g) {
            view_->RowStatusOf(g);
            for (int c = 0; c <= columns_; ++c) {
                view_->CellText(g, c, text);
                units += text.GetLength();
            }
        }
    }
    int ClientWidth() const override { return 1200; }
    int ColumnWidth(int col) const override { return col <= columns_ ? 400 : -1; }
    void SetColumnWidth(int, int) override {}
    void SelectCell(int g, int c) override { selection_ = {g, g, c, c}; }
    void ScrollIntoView(int, int) override {}
    bool IsRowSelected(int g) const override { return g >= selection_.firstRow && g <= selection_.lastRow; }
    GridRange VisibleRange() const override { return {1, 40, 1, columns_}; }
    GridRange Selection() const override { return selection_; }

    long long units = 0;

  private:
    const GridView*& view_;
    int rows_ = 0, columns_ = 0;
    GridRange selection_;
};

void Time(const char* name, const std::function<void()>& run) {
    const auto t0 = std::chrono::steady_clock::now();
    run();
    const auto t1 = std::chrono::steady_clock::now();
    std::printf("%s: %.2f ms\n", name, std::chrono::duration<double, std::milli>(t1 - t0).count());
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_view FILE.tmx SRC TGT\n");
        return 1;
    }
    LibraryStartup();
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_view.XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string copy = folder + "/copy.tmx";
    const std::string registry = folder + "/registry";
    {
        AppState state{keystore::KeyStore(registry)};
        CQuillonDoc doc(state, DocumentPorts{});
        CTmxModel& model = doc.Model();
        CStrArrayW languages;
        const bool opened = bench::CopyFile(argv[1], copy) &&
                            RewriteTmxLayout(copy.c_str(), bench::LineEndStyleOf(copy)) &&
                            CollectFileLanguages(Path(copy), languages) >= 2 &&
                            model.LoadTmx(Path(copy), CStrW{CStrA(argv[2])}, CStrW{CStrA(argv[3])}) &&
                            model.GetRowCount() > 0;
        if (!opened) {
            std::fprintf(stderr, "bench_view: cannot open %s for %s/%s\n", argv[1], argv[2], argv[3]);
        } else {
            const GridView* shown = nullptr;
            PageReadingGrid grid(shown);
            GridView view(state, ViewPorts{&grid});
            shown = &view;
            view.SetDocument(&doc);
            Time("first_page_ms", [&] { view.OnUpdate(ViewHint::Refill); });
            std::printf("  rows: %d, grid columns: %d\n", model.GetRowCount(), state.ColumnCount + 1);
            Time("page_down_ms", [&] {
                grid.SelectCell(state.PageRows, 1);
                view.OnKeyDown(GridKey::PageDown, false);
            });
            Time("page_up_ms", [&] {
                grid.SelectCell(1, 1);
                view.OnKeyDown(GridKey::PageUp, false);
            });
            Time("last_page_ms", [&] { view.OnKeyDown(GridKey::PageDown, true); });
            std::printf("  the last page starts at view row %d of %d\n", state.FirstRow, state.TotalRows);
            PopupState popup;
            Time("edit_cell_ms", [&] { view.OnEndEdit(1000, 1, CStrW(u"an edited source text")); });
            Time("insert_row_ms", [&] {
                view.OnRightClick(1000, 1, popup);
                view.OnRowInsertBefore();
            });
            Time("delete_row_ms", [&] {
                view.OnRightClick(1000, 1, popup);
                view.OnRowDelete();
            });
            std::printf("  cell units read: %lld; rows now %d\n", grid.units, model.GetRowCount());
        }
        model.Close();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        FILE* f = std::fopen(argv[1], "rb");
        long long size = 0;
        if (f) {
            std::fseek(f, 0, SEEK_END);
            size = std::ftell(f);
            std::fclose(f);
        }
        std::printf("peak_rss_mb: %.1f (file %.1f MB, ratio %.2f)\n", usage.ru_maxrss / 1024.0, size / 1048576.0,
                    size > 0 ? usage.ru_maxrss * 1024.0 / double(size) : 0.0);
        if (!opened) {
            unlink(copy.c_str());
            return 1;
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
