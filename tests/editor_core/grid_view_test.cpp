// The grid view's logic over a fake grid: the row window, the cells as shown, the notifications, the keys at the
// page edges, the popup's states, and the row, clipboard and filter commands on a loaded file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editor/core/command_ids.h"
#include "editor/core/command_states.h"
#include "editor/core/document.h"
#include "editor/core/grid_view.h"
#include "tests/editor_core/fake_ports.h"
#include "tests/editor_core/utf16_bytes.h"
#include "tests/scratch_folder.h"
#include "text/globals.h"
#include "tmx/model.h"

namespace {

std::u16string U(const CStrW& s) { return std::u16string(s.GetBuffer(), size_t(s.GetLength())); }

// A grid that remembers its shape, selection and widths, as the wx grid would.
class FakeGrid : public GridPort {
  public:
    void ApplyStyle() override {}
    void SetShape(int pageRows, int columnCount, bool rebuild) override {
        rows = pageRows;
        columns = columnCount;
        rebuilds += rebuild;
    }
    void Refresh() override { ++refreshes; }
    int ClientWidth() const override { return 900; }
    int ColumnWidth(int col) const override {
        auto it = widths.find(col);
        return col <= columns ? (it == widths.end() ? 80 : it->second) : -1;
    }
    void SetColumnWidth(int col, int width) override { widths[col] = width; }
    void SelectCell(int g, int c) override { selection = {g, g, c, c}; }
    void ScrollIntoView(int g, int c) override { scrolled.push_back({g, c}); }
    bool IsRowSelected(int g) const override {
        return g >= selection.firstRow && g <= selection.lastRow && selection.lastCol >= 1 && g < rows + 1;
    }
    GridRange VisibleRange() const override { return visible; }
    GridRange Selection() const override { return selection; }
    void CommitCellEdit() override {
        if (typing)
            std::exchange(typing, nullptr)();
    }

    int rows = 0, columns = 0, rebuilds = 0, refreshes = 0;
    std::map<int, int> widths;
    GridRange selection;
    GridRange visible{1, 30, 1, 4};
    std::vector<std::pair<int, int>> scrolled;
    std::function<void()> typing; // an in-place edit still open: what ending it stores
};

class FakeClipboard : public ClipboardPort {
  public:
    void SetText(const CStrW& t) override { text = U(t); }
    bool GetText(CStrW& t) override {
        t.Assign(text.data(), int(text.size()));
        return true;
    }
    std::u16string text;
};

class FakeDetail : public DetailPane {
  public:
    bool IsOn() const override { return on; }
    void LoadRow(int) override { ++loads; }
    void SettlePendingEdits() override { ++settles; }
    bool RunEditCommand(EditCommand) override { return focused; }
    bool CanUndo() const override { return focused && edited; }
    bool on = false, focused = false, edited = false;
    int loads = 0, settles = 0;
};

class FakeFilters : public FilterDialogs {
  public:
    bool ChooseStandardFilter(AppState& state) override {
        state.StdFilterNum = choice;
        return choice != -2;
    }
    bool RunCustomFilter(CQuillonDoc& doc) override {
        return doc.Model().FilterMarkedRows([&] {
            for (int r : customRows)
                doc.Model().SetRowMark(r, MarkBit);
            return true;
        });
    }
    int choice = -2;
    std::vector<int> customRows;
};

// A file in the loader's layout with n units: unit k has the source "s<k>" and the target "t<k>", a creation date,
// a creationid and an x-Client::Name prop. Unit 1's source holds RTF, unit 2's target XML.
std::string WriteTmx(const ScratchFolder& folder, int n) {
    std::u16string text = u"<body>\r\n";
    for (int k = 0; k < n; ++k) {
        std::u16string num;
        for (char ch : std::to_string(k))
            num += char16_t(ch);
        std::u16string src = u"s" + num, tgt = u"t" + num;
        if (k == 1)
            src = u"{\\rtf1 bold} s1";
        if (k == 2)
            tgt = u"&lt;b&gt;t2&lt;/b&gt;";
        text += u"<tu creationdate=\"20240131T235900Z\" creationid=\"bob\">\r\n"
                u"<prop type=\"x-Client::Name\">Acme</prop>\r\n"
                u"<tuv lang=\"en\">\r\n<seg>" + src + u"</seg>\r\n</tuv>\r\n"
                u"<tuv lang=\"de\">\r\n<seg>" + tgt + u"</seg>\r\n</tuv>\r\n</tu>\r\n";
    }
    text += u"</body>\r\n";
    return folder.Write("f.tmx", Utf16Bytes(text));
}

class GridViewTest : public ::testing::Test {
  protected:
    void Load(int n) {
        LibraryStartup();
        const std::string path = WriteTmx(folder_, n);
        ASSERT_EQ(doc_.Model().LoadTmx(CStrW{CStrA(path.c_str())}, CStrW(u"en"), CStrW(u"de")), 1);
        ASSERT_EQ(doc_.Model().GetRowCount(), n);
        view_.SetDocument(&doc_);
        view_.OnUpdate(ViewHint::Refill);
    }
    std::u16string Cell(int g, int c) const {
        CStrW out;
        view_.CellText(g, c, out);
        return U(out);
    }
    // A right click on (g, c), then the popup command.
    void Popup(int g, int c, void (GridView::*command)()) {
        PopupState popup;
        view_.OnRightClick(g, c, popup);
        (view_.*command)();
    }
    // The user types text into (g, c) and leaves the cell.
    bool Edit(int g, int c, std::u16string_view text) {
        return view_.OnEndEdit(g, c, CStrW(text.data(), 0, int(text.size())));
    }

    ScratchFolder folder_;
    AppState state_{keystore::KeyStore(folder_.Path("registry"))};
    CQuillonDoc doc_{state_, DocumentPorts{}};
    FakeGrid grid_;
    FakeClipboard clipboard_;
    FakeDetail detail_;
    FakeFilters filters_;
    CommandStateTable commands_;
    ScriptedPrompts prompts_;
    GridView view_{state_, ViewPorts{&grid_, &clipboard_, &commands_, &detail_, &filters_, &prompts_}};
};

TEST_F(GridViewTest, RowWindowAfterLoad) {
    struct Case {
        int units, pageRows;
    };
    for (Case c : {Case{2500, 2000}, Case{15, 15}, Case{2000, 2000}}) {
        SCOPED_TRACE(c.units);
        doc_.Model().Close();
        Load(c.units);
        EXPECT_EQ(state_.TotalRows, c.units);
        EXPECT_EQ(state_.PageRows, c.pageRows);
        EXPECT_EQ(grid_.rows, c.pageRows);
        EXPECT_EQ(state_.FirstRow, 0);
        EXPECT_EQ(state_.CurRow, 1);
        EXPECT_EQ(state_.CurCol, 1);
        EXPECT_EQ(Cell(1, 0), u"1");
        EXPECT_EQ(Cell(c.pageRows, 0), U(CStrW().Format(u"%d", c.pageRows)));
        EXPECT_EQ(Cell(c.pageRows + 1, 1), u""); // below the page
        EXPECT_EQ(state_.ColWidthSource, 300);
    }
}

TEST_F(GridViewTest, EmptyAndClosedDocumentsShowOnlyTheHeader) {
    view_.OnUpdate(ViewHint::Refill); // no document: nothing
    EXPECT_EQ(grid_.rebuilds, 0);
    Load(3);
    doc_.Model().Close();
    view_.OnUpdate(ViewHint::Refill);
    EXPECT_EQ(state_.PageRows, 0);
    EXPECT_EQ(grid_.rows, 0);
    EXPECT_EQ(grid_.columns, 2);
    EXPECT_EQ(Cell(1, 1), u"");
}

TEST_F(GridViewTest, HeadersAndDisplayRules) {
    Load(5);
    CStrW h;
    const std::vector<std::u16string> expected = {u"", u"Source", u"Translation", u"Creationdate", u"Creationid", u"Name"};
    ASSERT_EQ(state_.ColumnCount, 5);
    for (int c = 0; c <= 5; ++c) {
        view_.HeaderText(c, h);
        EXPECT_EQ(U(h), expected[size_t(c)]) << c;
    }
    EXPECT_EQ(Cell(1, 1), u"s0");
    EXPECT_EQ(Cell(1, 2), u"t0");
    EXPECT_EQ(Cell(1, 3), u"2024/01/31 23:59:00");
    EXPECT_EQ(Cell(1, 4), u"bob");
    EXPECT_EQ(Cell(1, 5), u"Acme");
    for (int c : {0, 3, 4, 5})
        EXPECT_FALSE(view_.IsCellEditable(1, c)) << c;
    EXPECT_TRUE(view_.IsCellEditable(1, 1));
    EXPECT_FALSE(view_.IsCellEditable(6, 1));

    // An inserted row shows the time of now as a date and the user's name as its creator.
    Popup(1, 1, &GridView::OnRowInsertBefore);
    EXPECT_EQ(Cell(1, 3).size(), 19u);
    EXPECT_EQ(Cell(1, 3)[4], u'/');
    EXPECT_FALSE(Cell(1, 4).empty());
}

TEST_F(GridViewTest, StatusColoursFollowTheFlags) {
    Load(4);
    EXPECT_EQ(view_.RowStatusOf(1).background, 0xE6E2DCu);
    ASSERT_TRUE(Edit(1, 1, u"changed"));
    EXPECT_EQ(view_.RowStatusOf(1).background, 0xF5874Fu);
    EXPECT_EQ(view_.RowStatusOf(1).text, 0u);
    Popup(2, 1, &GridView::OnRowRemoveRtf);
    EXPECT_EQ(view_.RowStatusOf(2).background, 0x108DEDu);
    doc_.Model().DeleteUnit(2);
    EXPECT_EQ(view_.RowStatusOf(3).background, 0x8A1748u);
    EXPECT_EQ(view_.RowStatusOf(3).text, 0xFFFFFFu);
    EXPECT_FALSE(view_.RowStatusOf(1).filterMark);
}

TEST_F(GridViewTest, EditsReachTheModel) {
    Load(3);
    // A supplementary character, right-to-left and CJK text keep every unit.
    const std::u16string text = u"\U0001F600 \u05E9\u05DC\u05D5\u05DD \u6F22\u5B57";
    ASSERT_TRUE(Edit(2, 2, text));
    EXPECT_EQ(state_.Modified, 1);
    CStrW stored;
    doc_.Model().GetRowTargetText(1, stored);
    EXPECT_EQ(U(stored), text);
    EXPECT_EQ(Cell(2, 2), text);
    // Attribute columns and rows off the page change nothing.
    EXPECT_FALSE(Edit(2, 3, u"x"));
    EXPECT_FALSE(Edit(4, 1, u"x"));
    EXPECT_FALSE(Edit(0, 1, u"x"));
}

TEST_F(GridViewTest, KeysAtThePageEdges) {
    Load(5000);
    // Down on the last grid row moves the window by one and keeps the selection there.
    grid_.SelectCell(2000, 1);
    view_.OnKeyDown(GridKey::Down, false);
    EXPECT_EQ(state_.FirstRow, 1);
    EXPECT_EQ(Cell(2000, 0), u"2001");
    EXPECT_EQ(grid_.selection.firstRow, 2000);
    // Up on the first grid row moves it back; at the top it does nothing.
    grid_.SelectCell(1, 1);
    view_.OnKeyDown(GridKey::Up, false);
    EXPECT_EQ(state_.FirstRow, 0);
    view_.OnKeyDown(GridKey::Up, false);
    EXPECT_EQ(state_.FirstRow, 0);
    // Page Down from the last grid row shows the next page with its first row selected; the last page is full.
    grid_.SelectCell(2000, 2);
    state_.CurCol = 2;
    view_.OnKeyDown(GridKey::PageDown, false);
    EXPECT_EQ(state_.FirstRow, 2000);
    EXPECT_EQ(state_.CurRow, 1);
    EXPECT_EQ(grid_.selection.firstRow, 1);
    EXPECT_EQ(grid_.selection.firstCol, 2);
    grid_.SelectCell(2000, 2);
    view_.OnKeyDown(GridKey::PageDown, false);
    EXPECT_EQ(state_.FirstRow, 3000);
    EXPECT_EQ(Cell(2000, 0), u"5000");
    // Page Down on the last page: nothing.
    grid_.SelectCell(2000, 2);
    view_.OnKeyDown(GridKey::PageDown, false);
    EXPECT_EQ(state_.FirstRow, 3000);
    // Page Up from the first grid row shows the previous page with its last row selected.
    grid_.SelectCell(1, 2);
    view_.OnKeyDown(GridKey::PageUp, false);
    EXPECT_EQ(state_.FirstRow, 1000);
    EXPECT_EQ(state_.CurRow, 2000);
    EXPECT_EQ(grid_.selection.firstRow, 2000);
    // Page keys from a middle row change nothing; with Ctrl they jump to the last and first page.
    grid_.SelectCell(500, 2);
    view_.OnKeyDown(GridKey::PageDown, false);
    EXPECT_EQ(state_.FirstRow, 1000);
    view_.OnKeyDown(GridKey::PageDown, true);
    EXPECT_EQ(state_.FirstRow, 3000);
    EXPECT_EQ(grid_.selection.firstRow, 2000);
    EXPECT_EQ(state_.CtrlDown, 0);
    grid_.SelectCell(500, 2);
    view_.OnKeyDown(GridKey::PageUp, true);
    EXPECT_EQ(state_.FirstRow, 0);
    EXPECT_EQ(grid_.selection.firstRow, 1);
    // A Ctrl of an earlier key does not stay held.
    grid_.SelectCell(500, 2);
    view_.OnKeyDown(GridKey::PageDown, false);
    EXPECT_EQ(state_.FirstRow, 0);
}

// Ctrl+Home and Ctrl+End go to the first and last editable cells of the document, never to the row numbers.
TEST_F(GridViewTest, CtrlHomeAndEndGoToTheEditableEdgesOfTheDocument) {
    Load(5000);
    grid_.SelectCell(700, 0); // where the grid's own Ctrl+Home/End would leave it
    view_.OnKeyDown(GridKey::End, true);
    EXPECT_EQ(state_.FirstRow, 3000);
    EXPECT_EQ(Cell(2000, 0), u"5000");
    EXPECT_EQ((std::pair{state_.CurRow, state_.CurCol}), (std::pair{2000, 2}));
    EXPECT_EQ((std::pair{grid_.selection.firstRow, grid_.selection.firstCol}), (std::pair{2000, 2}));
    view_.OnKeyDown(GridKey::Home, true);
    EXPECT_EQ(state_.FirstRow, 0);
    EXPECT_EQ((std::pair{state_.CurRow, state_.CurCol}), (std::pair{1, 1}));
    EXPECT_EQ((std::pair{grid_.selection.firstRow, grid_.selection.firstCol}), (std::pair{1, 1}));
    EXPECT_EQ(state_.CtrlDown, 0);
    // Without Ctrl the keys stay the grid's own.
    grid_.SelectCell(5, 2);
    view_.OnKeyDown(GridKey::End, false);
    EXPECT_EQ(grid_.selection.firstRow, 5);
    // A small document: one page, the same edges.
    doc_.Model().Close();
    Load(3);
    view_.OnKeyDown(GridKey::End, true);
    EXPECT_EQ((std::pair{grid_.selection.firstRow, grid_.selection.firstCol}), (std::pair{3, 2}));
}

// Edit > Undo is enabled only while the detailed view's focused field has an edit to take back; the menu hears of
// changes only.
TEST_F(GridViewTest, UndoIsEnabledOnlyWhenSomethingCanBeUndone) {
    struct CountingStates : CommandStateTable {
        using CommandStates::Enable;
        void Enable(int id, bool enabled) override {
            CommandStateTable::Enable(id, enabled);
            ++calls;
        }
        int calls = 0;
    } states;
    SetNoDocumentStates(states);
    EXPECT_FALSE(states.IsEnabled(cmd::kEditUndo));
    states.Enable(cmd::kDocumentCommands, true); // a document was opened
    EXPECT_FALSE(states.IsEnabled(cmd::kEditUndo));

    UndoCommandState undo(states);
    const struct {
        bool loaded, pane, on, focused, edited, enabled;
    } cases[] = {
        {true, false, false, false, false, false}, // no detailed view: the grid has no undo
        {true, true, false, true, true, false},    // the view is off
        {true, true, true, false, true, false},    // the grid has the focus
        {true, true, true, true, false, false},    // the field holds no edit
        {true, true, true, true, true, true},
        {false, true, true, true, true, false},    // the document was closed
    };
    for (const auto& c : cases) {
        detail_.on = c.on;
        detail_.focused = c.focused;
        detail_.edited = c.edited;
        undo.Update(c.loaded, c.pane ? &detail_ : nullptr);
        EXPECT_EQ(states.IsEnabled(cmd::kEditUndo), c.enabled) << &c - cases;
    }
    const int calls = states.calls;
    for (int k = 0; k < 3; ++k)
        undo.Update(false, &detail_);
    EXPECT_EQ(states.calls, calls);
}

TEST_F(GridViewTest, PagingKeepsTheUsersColumnWidths) {
    Load(3000);
    grid_.SetColumnWidth(1, 123);
    grid_.SelectCell(2000, 1);
    view_.OnKeyDown(GridKey::PageDown, false);
    EXPECT_EQ(state_.ColWidthSource, 123);
    EXPECT_EQ(grid_.widths[1], 123);
}

TEST_F(GridViewTest, PopupStates) {
    Load(4);
    struct Case {
        int g, c;
        bool rtf, xml, restore;
    };
    const Case cases[] = {
        {2, 1, true, false, false},  // RTF in the source
        {2, 2, false, false, false}, // no tags in the target
        {3, 2, false, true, false},  // XML in the target
        {3, 3, false, false, false}, // an attribute column greys all four
    };
    for (const Case& c : cases) {
        PopupState p;
        ASSERT_TRUE(view_.OnRightClick(c.g, c.c, p));
        EXPECT_EQ(p.removeRtfEnabled, c.rtf) << c.g << "," << c.c;
        EXPECT_EQ(p.removeXml1Enabled, c.xml) << c.g << "," << c.c;
        EXPECT_EQ(p.removeXml2Enabled, c.xml) << c.g << "," << c.c;
        EXPECT_EQ(p.restoreEnabled, c.restore) << c.g << "," << c.c;
        EXPECT_FALSE(p.removeFromViewEnabled);
    }
    PopupState p;
    EXPECT_FALSE(view_.OnRightClick(0, 1, p));
    EXPECT_FALSE(view_.OnRightClick(-1, -1, p));
    // Removed RTF shows its check mark until the text is edited; Restore is then enabled.
    Popup(2, 1, &GridView::OnRowRemoveRtf);
    view_.OnRightClick(2, 1, p);
    EXPECT_TRUE(p.removeRtfChecked);
    EXPECT_TRUE(p.restoreEnabled);
    Edit(2, 1, u"new");
    view_.OnRightClick(2, 1, p);
    EXPECT_FALSE(p.removeRtfChecked);
}

TEST_F(GridViewTest, TagToggleAndRestoreSetModified) {
    Load(4);
    Popup(2, 1, &GridView::OnRowRemoveRtf);
    EXPECT_EQ(Cell(2, 1), u"bold s1");
    EXPECT_EQ(state_.Modified, 1);
    state_.Modified = 0;
    Popup(2, 1, &GridView::OnRowRemoveRtf); // undoes it
    EXPECT_EQ(Cell(2, 1), u"{\\rtf1 bold} s1");
    EXPECT_EQ(state_.Modified, 1);
    Edit(1, 2, u"x");
    state_.Modified = 0;
    Popup(1, 2, &GridView::OnRowRestoreOriginal);
    EXPECT_EQ(Cell(1, 2), u"t0");
    EXPECT_EQ(state_.Modified, 1);
    // An attribute column: nothing changes, the page is still refilled.
    state_.Modified = 0;
    const int refreshes = grid_.refreshes;
    Popup(1, 3, &GridView::OnRowRemoveXml1);
    EXPECT_EQ(state_.Modified, 0);
    EXPECT_GT(grid_.refreshes, refreshes);
}

TEST_F(GridViewTest, RowCommandsOnASmallDocument) {
    Load(10);
    // Delete row 4: the page shrinks to 9 rows and the old cell is selected again.
    Popup(4, 2, &GridView::OnRowDelete);
    EXPECT_EQ(state_.TotalRows, 9);
    EXPECT_EQ(state_.PageRows, 9);
    EXPECT_EQ(grid_.rows, 9);
    EXPECT_EQ(Cell(4, 1), u"s4");
    EXPECT_EQ(grid_.selection.firstRow, 4);
    EXPECT_EQ(grid_.selection.firstCol, 2);
    EXPECT_EQ(state_.Modified, 1);
    // Insert after the last row appends row 10 and selects it; insert before row 1 makes a new row 1.
    Popup(9, 1, &GridView::OnRowInsertAfter);
    EXPECT_EQ(state_.PageRows, 10);
    EXPECT_EQ(Cell(10, 1), u"");
    EXPECT_EQ(Cell(10, 0), u"10");
    EXPECT_EQ(doc_.Model().GetViewRowKind(9), RowKindInserted);
    EXPECT_EQ(state_.CurRow, 10);
    EXPECT_EQ(grid_.selection.firstRow, 10);
    Popup(1, 1, &GridView::OnRowInsertBefore);
    EXPECT_EQ(doc_.Model().GetViewRowKind(0), RowKindInserted);
    EXPECT_EQ(Cell(2, 1), u"s0");
    EXPECT_EQ(state_.PageRows, 11);
    EXPECT_EQ(detail_.settles, 3);
}

TEST_F(GridViewTest, InsertIntoAnEmptyView) {
    Load(1);
    Popup(1, 1, &GridView::OnRowDelete);
    EXPECT_EQ(state_.PageRows, 0);
    EXPECT_EQ(state_.TotalRows, 0);
    state_.Modified = 0;
    view_.OnRowInsertBefore();
    EXPECT_EQ(state_.PageRows, 1);
    EXPECT_EQ(state_.Modified, 1);
    EXPECT_TRUE(Edit(1, 1, u"first"));
    CStrW s;
    doc_.Model().GetRowSourceText(0, s);
    EXPECT_EQ(U(s), u"first");
}

TEST_F(GridViewTest, FullLastPageStaysFullAfterDeleteAndRemove) {
    Load(5000);
    grid_.SelectCell(500, 1);
    view_.OnKeyDown(GridKey::PageDown, true);
    ASSERT_EQ(state_.FirstRow, 3000);
    // Deleting on the full last page moves the window back by one: every grid row shows a row, and an edit of the
    // last grid row reaches the last row.
    Popup(2000, 1, &GridView::OnRowDelete);
    EXPECT_EQ(state_.TotalRows, 4999);
    EXPECT_EQ(state_.PageRows, 2000);
    EXPECT_EQ(state_.FirstRow, 2999);
    EXPECT_EQ(Cell(2000, 1), u"s4998");
    ASSERT_TRUE(Edit(2000, 1, u"last"));
    CStrW s;
    doc_.Model().GetRowSourceText(4998, s);
    EXPECT_EQ(U(s), u"last");

    // The same with a filter and Remove from view.
    filters_.choice = 1; // a standard filter: every changed row
    for (int r = 0; r < 2500; ++r)
        doc_.Model().SetRowSourceText(r, CStrW(u"edited"));
    view_.OnFilterStandard();
    ASSERT_EQ(state_.TotalRows, 2501); // with the row edited above
    grid_.SelectCell(500, 1);
    view_.OnKeyDown(GridKey::PageDown, true);
    ASSERT_EQ(state_.FirstRow, 501);
    Popup(1000, 1, &GridView::OnRemoveFromView);
    EXPECT_EQ(state_.TotalRows, 2500);
    EXPECT_EQ(state_.FirstRow, 500);
    ASSERT_TRUE(Edit(2000, 1, u"edited last"));
    doc_.Model().GetRowSourceText(4998, s);
    EXPECT_EQ(U(s), u"edited last");
    // Removing rows until the page is no longer full shrinks it.
    for (int k = 0; k < 501; ++k)
        Popup(1, 1, &GridView::OnRemoveFromView);
    EXPECT_EQ(state_.TotalRows, 1999);
    EXPECT_EQ(state_.PageRows, 1999);
    EXPECT_EQ(state_.FirstRow, 0);
    EXPECT_EQ(grid_.rows, 1999);
}

TEST_F(GridViewTest, InsertAfterTheLastGridRowOfAFullPageShowsTheRow) {
    Load(4500);
    grid_.SelectCell(2000, 1);
    Popup(2000, 1, &GridView::OnRowInsertAfter);
    EXPECT_EQ(state_.FirstRow, 1);
    EXPECT_EQ(state_.CurRow, 2000);
    EXPECT_EQ(grid_.selection.firstRow, 2000);
    EXPECT_EQ(Cell(2000, 0), u"2001");
    EXPECT_EQ(doc_.Model().GetViewRowKind(2000), RowKindInserted);
    EXPECT_EQ(Cell(1999, 1), u"s1999");
}

TEST_F(GridViewTest, ClipboardCopyCutPaste) {
    Load(4);
    const int settles = detail_.settles;
    grid_.selection = {1, 2, 1, 2};
    view_.OnEdit(EditCommand::Copy);
    EXPECT_EQ(clipboard_.text, u"s0\tt0\n{\\rtf1 bold} s1\tt1");
    EXPECT_EQ(detail_.settles, settles); // a copy changes no text
    // Paste of two rows of three cells at (3, 1): the two text cells of each row change, the attribute does not.
    clipboard_.text = u"a\tb\tc\r\nd\te\n";
    grid_.selection = {3, 3, 1, 1};
    const int refreshes = grid_.refreshes;
    prompts_.Expect(PromptKind::YesNoCancel,
                    u"The clipboard holds 2 rows and 3 columns. Paste them over the cells from here (Yes), or paste "
                    u"the whole text into this cell (No)?",
                    PromptAnswer::Yes);
    view_.OnEdit(EditCommand::Paste);
    EXPECT_EQ(Cell(3, 1), u"a");
    EXPECT_EQ(Cell(3, 2), u"b");
    EXPECT_EQ(Cell(3, 3), u"2024/01/31 23:59:00");
    EXPECT_EQ(Cell(4, 1), u"d");
    EXPECT_EQ(Cell(4, 2), u"e");
    EXPECT_EQ(grid_.refreshes, refreshes + 1); // one refill for the whole paste
    EXPECT_EQ(state_.Modified, 1);
    // Cut copies and empties the text cells.
    grid_.selection = {1, 1, 0, 2};
    view_.OnEdit(EditCommand::Cut);
    EXPECT_EQ(clipboard_.text, u"1\ts0\tt0");
    EXPECT_EQ(Cell(1, 1), u"");
    EXPECT_EQ(Cell(1, 2), u"");
    // The paste and the cut first settled the detailed view's edit, so it cannot be applied over them afterwards.
    EXPECT_EQ(detail_.settles, settles + 2);
    // With the detailed view's text focused, the grid is left alone.
    detail_.focused = true;
    clipboard_.text = u"zzz";
    view_.OnEdit(EditCommand::Paste);
    EXPECT_EQ(Cell(1, 1), u"");
}

// Cells holding TABs, line breaks and quotes go through copy and paste whole: nothing spills into a neighbour and
// no row shifts.
TEST_F(GridViewTest, CopyAndPasteKeepCellsWhole) {
    Load(6);
    const std::u16string texts[3][2] = {{u"tab\there", u"line\nbreak"}, {u"dos\r\nline", u""}, {u"say \"hi\"", u"\"x"}};
    for (int g = 1; g <= 3; ++g)
        for (int c = 1; c <= 2; ++c)
            Edit(g, c, texts[g - 1][c - 1]);
    grid_.selection = {1, 3, 1, 2};
    view_.OnEdit(EditCommand::Copy);
    EXPECT_EQ(clipboard_.text,
              u"\"tab\there\"\t\"line\nbreak\"\n\"dos\r\nline\"\t\n\"say \"\"hi\"\"\"\t\"\"\"x\"");
    // Pasted two rows lower over a block: the six cells come back exactly, rows 1, 2 and 6 keep theirs.
    grid_.selection = {3, 4, 1, 2};
    view_.OnEdit(EditCommand::Paste);
    for (int g = 3; g <= 5; ++g)
        for (int c = 1; c <= 2; ++c)
            EXPECT_EQ(Cell(g, c), texts[g - 3][c - 1]) << g << "," << c;
    EXPECT_EQ(Cell(1, 1), texts[0][0]);
    EXPECT_EQ(Cell(2, 2), texts[1][1]);
    EXPECT_EQ(Cell(6, 1), u"s5");
    EXPECT_EQ(Cell(6, 2), u"t5");
    // The whole Translation column copied and pasted back changes nothing.
    state_.Modified = 0;
    grid_.selection = {1, 6, 2, 2};
    view_.OnEdit(EditCommand::Copy);
    const std::u16string column = clipboard_.text;
    view_.OnEdit(EditCommand::Paste);
    EXPECT_EQ(state_.Modified, 0);
    EXPECT_EQ(Cell(6, 2), u"t5");
    EXPECT_EQ(Cell(2, 2), u"");
    // The same column pasted from row 5 runs past the last row: the rest is dropped and counted, no row is added.
    grid_.selection = {5, 6, 2, 2};
    prompts_.Expect(PromptKind::Information,
                    u"4 of the 6 rows on the clipboard were not pasted: there are no more rows after row 6.");
    view_.OnEdit(EditCommand::Paste);
    EXPECT_EQ(Cell(5, 2), texts[0][1]);
    EXPECT_EQ(Cell(6, 2), u"");
    EXPECT_EQ(doc_.Model().GetRowCount(), 6);
}

// Text of more than one cell pasted into one selected cell: the user chooses.
TEST_F(GridViewTest, PasteIntoOneCellAsks) {
    const std::u16string question = u"The clipboard holds 2 rows and 1 column. Paste them over the cells from here "
                                    u"(Yes), or paste the whole text into this cell (No)?";
    const struct {
        PromptAnswer answer;
        std::u16string row2, row3;
    } cases[] = {
        {PromptAnswer::Yes, u"first line", u"second line"},
        {PromptAnswer::No, u"first line\r\nsecond line\r\n", u"t4"},
        {PromptAnswer::Cancel, u"t3", u"t4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        doc_.Model().Close();
        Load(6);
        state_.Modified = 0;
        clipboard_.text = u"first line\r\nsecond line\r\n";
        grid_.selection = {4, 4, 2, 2};
        prompts_.Expect(PromptKind::YesNoCancel, question, c.answer);
        view_.OnEdit(EditCommand::Paste);
        EXPECT_EQ(Cell(4, 2), c.row2);
        EXPECT_EQ(Cell(5, 2), c.row3);
        EXPECT_EQ(Cell(6, 2), u"t5");
        EXPECT_EQ(Cell(4, 1), u"s3");
        EXPECT_EQ(state_.Modified, c.answer == PromptAnswer::Cancel ? 0 : 1);
    }
    // One cell's worth pastes without a question.
    clipboard_.text = u"one\n";
    grid_.selection = {1, 1, 2, 2};
    view_.OnEdit(EditCommand::Paste);
    EXPECT_EQ(Cell(1, 2), u"one");
}

// The row numbers take no text: a paste whose selection starts on a row number starts at that row's Source cell,
// with the question of a one-cell selection when the current cell is the row number alone.
TEST_F(GridViewTest, PasteFromTheRowNumberStartsAtSource) {
    const std::u16string t2 = u"&lt;b&gt;t2&lt;/b&gt;"; // row 3's translation
    const auto question = [](std::u16string_view counts) {
        return u"The clipboard holds " + std::u16string(counts) +
               u". Paste them over the cells from here (Yes), or paste the whole text into this cell (No)?";
    };
    const struct {
        GridRange selection;
        std::u16string clipboard, counts; // counts empty: no question
        PromptAnswer answer;
        std::vector<std::u16string> rows; // the Source and Translation of rows 1 to 5
    } cases[] = {
        {{2, 2, 0, 0}, u"AAA\tBBB", u"1 row and 2 columns", PromptAnswer::Yes,
         {u"s0", u"t0", u"AAA", u"BBB", u"s2", t2, u"s3", u"t3", u"s4", u"t4"}},
        {{2, 2, 0, 0}, u"AAA\tBBB", u"1 row and 2 columns", PromptAnswer::No,
         {u"s0", u"t0", u"AAA\tBBB", u"t1", u"s2", t2, u"s3", u"t3", u"s4", u"t4"}},
        {{2, 2, 0, 0}, u"a\tb\nc\td\ne\tf", u"3 rows and 2 columns", PromptAnswer::Yes,
         {u"s0", u"t0", u"a", u"b", u"c", u"d", u"e", u"f", u"s4", u"t4"}},
        {{2, 2, 0, 0}, u"one", u"", PromptAnswer::Yes,
         {u"s0", u"t0", u"one", u"t1", u"s2", t2, u"s3", u"t3", u"s4", u"t4"}},
        // The number and the Source cell selected count as the Source cell.
        {{2, 2, 0, 1}, u"x\ny", u"2 rows and 1 column", PromptAnswer::Yes,
         {u"s0", u"t0", u"x", u"t1", u"y", t2, u"s3", u"t3", u"s4", u"t4"}},
        // A whole row selected: no question, the cells spread from Source.
        {{2, 3, 0, 4}, u"x\ty\tz", u"", PromptAnswer::Yes,
         {u"s0", u"t0", u"x", u"y", u"s2", t2, u"s3", u"t3", u"s4", u"t4"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clipboard.begin(), c.clipboard.end()));
        doc_.Model().Close();
        Load(5);
        clipboard_.text = c.clipboard;
        grid_.selection = c.selection;
        if (!c.counts.empty())
            prompts_.Expect(PromptKind::YesNoCancel, question(c.counts), c.answer);
        view_.OnEdit(EditCommand::Paste);
        std::vector<std::u16string> rows;
        for (int g = 1; g <= 5; ++g)
            for (int col = 1; col <= 2; ++col)
                rows.push_back(Cell(g, col));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(Cell(2, 3), u"2024/01/31 23:59:00");
        EXPECT_EQ(Cell(2, 0), u"2");
    }
}

// The in-place editor opens on texts up to its limit; a longer one is left to the detailed view, which the message
// names.
TEST_F(GridViewTest, TheEditorOpensOnTextsUpToItsLimit) {
    Load(3);
    ASSERT_TRUE(Edit(1, 2, std::u16string(size_t(kCellEditUnits), u'x')));
    ASSERT_TRUE(Edit(2, 1, std::u16string(size_t(kCellEditUnits) + 1, u'y')));
    EXPECT_TRUE(view_.CanEditInCell(1, 2));
    EXPECT_TRUE(view_.CanEditInCell(1, 1));
    EXPECT_FALSE(view_.CanEditInCell(2, 1));
    EXPECT_TRUE(view_.CanEditInCell(2, 2));
    EXPECT_TRUE(view_.CanEditInCell(2, 3)); // the attribute column, read-only anyway
    prompts_.Expect(PromptKind::Information, u"This text is too long to be edited in its cell. Please edit it in the "
                                             u"detailed view (View > Detailed view).");
    view_.TellEditInDetailedView();
}

// A paste fills the view rows that follow the selected one, on the next page too and, with a filter on, the rows
// of the filtered view; the rows after the last view row are counted in a message.
TEST_F(GridViewTest, PasteRunsOnOverThePageEnd) {
    const std::u16string three = u"a1\tb1\na2\tb2\na3\tb3";
    const std::u16string threeQuestion = u"The clipboard holds 3 rows and 2 columns. Paste them over the cells from "
                                         u"here (Yes), or paste the whole text into this cell (No)?";
    std::vector<int> allBut5; // rows 0 to 2100 but row 5: view row 1999 (grid row 2000) is model row 2000
    for (int r = 0; r <= 2100; ++r)
        if (r != 5)
            allBut5.push_back(r);
    const struct {
        const char* name;
        int units;
        std::vector<int> filtered; // the rows a filter shows; empty: no filter
        int firstRow, g;            // the row window's first row and the selected grid row (Source column)
        std::u16string clipboard, question, message;
        std::map<int, std::u16string> sources; // model row -> its source after the paste
    } cases[] = {
        {"page end", 2010, {}, 0, 1999, three, threeQuestion, u"",
         {{1997, u"s1997"}, {1998, u"a1"}, {1999, u"a2"}, {2000, u"a3"}, {2001, u"s2001"}}},
        {"last page, second-last row", 2010, {}, 10, 1999, three, threeQuestion,
         u"1 of the 3 rows on the clipboard was not pasted: there are no more rows after row 2010.",
         {{2007, u"s2007"}, {2008, u"a1"}, {2009, u"a2"}}},
        {"last row, one column", 2010, {}, 10, 2000, u"x\ny\nz", u"The clipboard holds 3 rows and 1 column. Paste "
         u"them over the cells from here (Yes), or paste the whole text into this cell (No)?",
         u"2 of the 3 rows on the clipboard were not pasted: there are no more rows after row 2010.",
         {{2008, u"s2008"}, {2009, u"x"}}},
        {"filtered page end", 2101, allBut5, 0, 2000, three, threeQuestion, u"",
         {{1999, u"s1999"}, {2000, u"a1"}, {2001, u"a2"}, {2002, u"a3"}, {2003, u"s2003"}}},
        // The filtered view holds rows 3, 7 and 9: a paste at its second row goes to 7 and 9 and stops there.
        {"filtered end", 12, {3, 7, 9}, 0, 2, three, threeQuestion,
         u"1 of the 3 rows on the clipboard was not pasted: there are no more rows after row 3.",
         {{3, u"s3"}, {7, u"a1"}, {8, u"s8"}, {9, u"a2"}, {10, u"s10"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc_.Model().Close();
        Load(c.units);
        if (!c.filtered.empty()) {
            filters_.customRows = c.filtered;
            view_.OnFilterCustom();
        }
        state_.FirstRow = c.firstRow;
        view_.FillGrid(false);
        state_.Modified = 0;
        clipboard_.text = c.clipboard;
        grid_.selection = {c.g, c.g, 1, 1};
        prompts_.Expect(PromptKind::YesNoCancel, c.question, PromptAnswer::Yes);
        if (!c.message.empty())
            prompts_.Expect(PromptKind::Information, c.message);
        view_.OnEdit(EditCommand::Paste);
        CStrW s;
        for (const auto& [row, source] : c.sources) {
            doc_.Model().GetRowSourceText(row, s);
            EXPECT_EQ(U(s), source) << row;
            if (source[0] == u'a') { // the second cell went to the Translation
                doc_.Model().GetRowTargetText(row, s);
                EXPECT_EQ(U(s), u"b" + source.substr(1)) << row;
            }
        }
        EXPECT_EQ(doc_.Model().GetRowCount(), c.units);
        EXPECT_EQ(state_.Modified, 1);
        EXPECT_EQ(state_.FirstRow, c.firstRow); // the page stays
        if (doc_.Model().FilterActive)
            view_.OnFilterOff();
    }
}

TEST_F(GridViewTest, FilterCommands) {
    Load(30);
    view_.OnFilterOff(); // no filter: nothing
    EXPECT_EQ(grid_.rebuilds, 1);
    filters_.customRows = {3, 7, 9};
    view_.OnFilterCustom();
    EXPECT_EQ(state_.TotalRows, 3);
    EXPECT_EQ(state_.PageRows, 3);
    EXPECT_EQ(Cell(2, 1), u"s7");
    EXPECT_EQ(Cell(2, 0), u"2");
    EXPECT_TRUE(view_.RowStatusOf(1).filterMark);
    EXPECT_TRUE(commands_.IsShown(cmd::kFilterOff));
    EXPECT_TRUE(commands_.IsEnabled(cmd::kFilterOff));
    PopupState p;
    view_.OnRightClick(2, 1, p);
    EXPECT_TRUE(p.removeFromViewEnabled);
    // Edits go to the row behind the entry.
    ASSERT_TRUE(Edit(3, 2, u"nine"));
    CStrW s;
    doc_.Model().GetRowTargetText(9, s);
    EXPECT_EQ(U(s), u"nine");
    // Remove from view keeps the row and Modified.
    state_.Modified = 0;
    Popup(1, 1, &GridView::OnRemoveFromView);
    EXPECT_EQ(state_.TotalRows, 2);
    EXPECT_EQ(doc_.Model().GetRowCount(), 30);
    EXPECT_EQ(state_.Modified, 0);
    // Standard filter 0 turns the filter off.
    filters_.choice = 0;
    view_.OnFilterStandard();
    EXPECT_EQ(doc_.Model().FilterActive, 0);
    EXPECT_EQ(state_.TotalRows, 30);
    EXPECT_FALSE(commands_.IsShown(cmd::kFilterOff));
    EXPECT_FALSE(commands_.IsEnabled(cmd::kFilterOff));
    // A cancelled dialog changes nothing.
    filters_.choice = -2;
    view_.OnFilterStandard();
    EXPECT_EQ(doc_.Model().FilterActive, 0);
    // A custom filter that no row passes turns an earlier filter off: the view shows every row again.
    filters_.customRows = {4};
    view_.OnFilterCustom();
    EXPECT_EQ(state_.TotalRows, 1);
    filters_.customRows = {};
    view_.OnFilterCustom();
    EXPECT_EQ(doc_.Model().FilterActive, 0);
    EXPECT_EQ(state_.TotalRows, 30);
    EXPECT_EQ(Cell(5, 1), u"s4");
    EXPECT_FALSE(commands_.IsShown(cmd::kFilterOff));
}

// A text being typed in a filtered row when a command changes the rows goes into that row's unit first, not into the
// unit that its grid row shows afterwards.
TEST_F(GridViewTest, ATextBeingTypedStaysInItsUnitWhenTheRowsChange) {
    const struct {
        const char* name;
        std::function<void()> run;
        int row; // unit 7's row afterwards
    } cases[] = {
        {"Filters > Off", [&] { view_.OnFilterOff(); }, 7},
        {"Standard filter None", [&] { filters_.choice = 0; view_.OnFilterStandard(); }, 7},
        {"Custom filter", [&] { filters_.customRows = {1, 2}; view_.OnFilterCustom(); }, 7},
        {"Remove from view", [&] { state_.DetailRow = 1; view_.OnRemoveFromView(); }, 7},
        {"Insert before unit 3", [&] { state_.DetailRow = 1; view_.OnRowInsertBefore(); }, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc_.Model().Close();
        Load(30);
        filters_.customRows = {3, 7, 9};
        view_.OnFilterCustom();
        grid_.typing = [&] { Edit(2, 2, u"typed"); }; // grid row 2 shows unit 7
        c.run();
        EXPECT_FALSE(grid_.typing) << "the edit was not ended";
        CStrW text;
        doc_.Model().GetRowTargetText(c.row, text);
        EXPECT_EQ(U(text), u"typed");
        doc_.Model().GetRowTargetText(1, text);
        EXPECT_EQ(U(text), u"t1");
    }
}

TEST_F(GridViewTest, DetailedViewFollowsTheSelection) {
    Load(5);
    detail_.on = true;
    view_.OnSelChanged(3, 2);
    EXPECT_EQ(state_.DetailRow, 3);
    EXPECT_EQ(state_.PrevRow, 1);
    EXPECT_EQ(U(state_.DetailSource), u"s2");
    EXPECT_EQ(U(state_.DetailTarget), Cell(3, 2));
    EXPECT_EQ(detail_.loads, 1);
}

} // namespace
