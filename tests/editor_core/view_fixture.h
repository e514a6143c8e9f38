// A grid view over a loaded file with fake ports, for the view commands that walk rows (find and replace, go to
// line, scroll pages, the detailed view).
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "editor/core/command_ids.h"
#include "editor/core/document.h"
#include "editor/core/grid_view.h"
#include "tests/editor_core/fake_ports.h"
#include "tests/editor_core/utf16_bytes.h"
#include "tests/scratch_folder.h"
#include "text/globals.h"
#include "tmx/model.h"

namespace viewfixture {

// Copies exactly GetLength units from the buffer, so the result does not rely on a terminator.
inline std::u16string U(const CStrW& s) { return std::u16string(s.GetBuffer(), size_t(s.GetLength())); }
inline CStrW W(std::u16string_view s) { return CStrW(s.data(), 0, int(s.size())); }

// Fake grid that records what the view asks of it: the page row count, each refresh, set column
// widths and a one-cell selection. Its sizes are fixed: a 900-wide client, 100-wide columns, and
// visible rows 1 to 30 over columns 1 to 4.
class Grid : public GridPort {
  public:
    void ApplyStyle() override {}
    void SetShape(int pageRows, int, bool) override { rows = pageRows; }
    void Refresh() override { ++refreshes; }
    int ClientWidth() const override { return 900; }
    int ColumnWidth(int) const override { return 100; }
    void SetColumnWidth(int col, int width) override { widths[col] = width; }
    void SelectCell(int g, int c) override { selection = {g, g, c, c}; }
    void ScrollIntoView(int, int) override {}
    // Only the first row of the selection counts as selected.
    bool IsRowSelected(int g) const override { return g == selection.firstRow; }
    GridRange VisibleRange() const override { return {1, 30, 1, 4}; }
    GridRange Selection() const override { return selection; }
    int rows = 0, refreshes = 0;
    std::map<int, int> widths;
    GridRange selection;
};

// Fake detail pane: IsOn follows the on field, each LoadRow appends its search column to loads,
// and edit commands always report false.
class Detail : public DetailPane {
  public:
    bool IsOn() const override { return on; }
    void LoadRow(int searchColumn) override { loads.push_back(searchColumn); }
    void SettlePendingEdits() override {}
    bool RunEditCommand(EditCommand) override { return false; }
    bool on = false;
    std::vector<int> loads;
};

// Writes a file whose units have the given source and target texts.
inline std::string WriteTmx(const ScratchFolder& folder, const std::vector<std::pair<std::u16string, std::u16string>>& units) {
    std::u16string text = u"<body>\r\n";
    for (const auto& [src, tgt] : units) {
        // Each unit holds an en and then a de variant, matching the languages that Load passes to
        // LoadTmx.
        text += u"<tu creationid=\"bob\">\r\n<tuv lang=\"en\">\r\n<seg>" + src + u"</seg>\r\n</tuv>\r\n"
                u"<tuv lang=\"de\">\r\n<seg>" + tgt + u"</seg>\r\n</tuv>\r\n</tu>\r\n";
    }
    text += u"</body>\r\n";
    // Utf16Bytes writes the FF FE mark before the units.
    return folder.Write("f.tmx", Utf16Bytes(text));
}

class ViewTest : public ::testing::Test {
  protected:
    void Load(const std::vector<std::pair<std::u16string, std::u16string>>& units) {
        LibraryStartup();
        // Closing first lets a test call Load more than once on the same document.
        doc_.Model().Close();
        const std::string path = WriteTmx(folder_, units);
        ASSERT_EQ(doc_.Model().LoadTmx(CStrW{CStrA(path.c_str())}, CStrW(u"en"), CStrW(u"de")), 1);
        view_.SetDocument(&doc_);
        // The Refill hint comes after SetDocument so that the view rebuilds its rows from the
        // newly loaded model.
        view_.OnUpdate(ViewHint::Refill);
    }
    // n units "s<k>" / "t<k>".
    void LoadNumbered(int n) {
        std::vector<std::pair<std::u16string, std::u16string>> units;
        for (int k = 0; k < n; ++k) {
            std::u16string num;
            // Widens the ASCII digits one by one, so k = 12 gives "s12" and "t12".
            for (char ch : std::to_string(k))
                num += char16_t(ch);
            units.push_back({u"s" + num, u"t" + num});
        }
        Load(units);
    }
    std::u16string Text(int v, int modelColumn) const {
        CStrW out;
        view_.ViewCellText(v, modelColumn, out);
        return U(out);
    }
    // For example, FirstRow 10 and CurRow 3 give view row 12.
    int CurrentViewRow() const { return state_.FirstRow + state_.CurRow - 1; }

    ScratchFolder folder_;
    // Members initialize in declaration order: folder_ exists before state_ uses its path, and
    // grid_ and detail_ exist before view_ takes their addresses.
    AppState state_{keystore::KeyStore(folder_.Path("registry"))};
    CQuillonDoc doc_{state_, DocumentPorts{}};
    Grid grid_;
    Detail detail_;
    GridView view_{state_, ViewPorts{&grid_, nullptr, nullptr, &detail_, nullptr}};
};

} // namespace viewfixture
