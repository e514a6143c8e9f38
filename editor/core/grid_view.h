// The grid view without widgets: the row window over the document's view rows, the cells of the page as the grid
// shows them, the grid's notifications (selection, end of an edit, right click), the keys at the edge of the page,
// the popup menu's states, and the row, clipboard and filter commands.
//
// The grid shows one page of at most 2000 view rows. Grid row g (1 to PageRows) shows view row FirstRow + g - 1;
// row 0 is the header, column 0 the row numbers, 1 Source, 2 Translation, then one read-only column per attribute
// name and per prop type. The grid asks for the cells of the rows it paints (CellText and RowStatusOf) and keeps
// none of them, so a refill only moves the row window and repaints.
#pragma once

#include <cstdint>
#include <functional>

#include "editor/core/app_state.h"
#include "editor/core/command_states.h"
#include "text/str.h"

class CQuillonDoc;
class CTmxModel;
class Prompts;
enum class ViewHint : int;

// A block of grid cells; every field -1 when unknown.
struct GridRange {
    int firstRow = -1;
    int lastRow = -1;
    int firstCol = -1;
    int lastCol = -1;
    bool Known() const { return firstRow >= 0 && lastRow >= 0 && firstCol >= 0 && lastCol >= 0; }
};

// The grid as the view's logic sees it. Rows and columns are grid rows and columns as above.
class GridPort {
  public:
    virtual ~GridPort() = default;
    // The fonts and colours of AppState apply to the grid's cells.
    virtual void ApplyStyle() = 0;
    // The grid has pageRows data rows and columnCount data columns. rebuild: the columns and their headers are
    // laid out anew and sized to their contents; else only the row count may change.
    virtual void SetShape(int pageRows, int columnCount, bool rebuild) = 0;
    // The cells on screen are read again and repainted.
    virtual void Refresh() = 0;
    virtual int ClientWidth() const = 0;
    // The width of a column, or -1 when the grid has no such column.
    virtual int ColumnWidth(int col) const = 0;
    virtual void SetColumnWidth(int col, int width) = 0;
    // The width in pixels of text in the cells' font (a grid that is never drawn may count 8 pixels a unit).
    virtual int TextWidth(const CStrW& text) const { return 8 * text.GetLength(); }
    // The selection becomes the single cell (g, c), which becomes the current cell and is scrolled into view.
    virtual void SelectCell(int g, int c) = 0;
    virtual void ScrollIntoView(int g, int c) = 0;
    // Whether any cell of grid row g in columns 1 and up is selected.
    virtual bool IsRowSelected(int g) const = 0;
    // The data cells (rows and columns from 1) on screen.
    virtual GridRange VisibleRange() const = 0;
    // The selected block, or the current cell when nothing is selected.
    virtual GridRange Selection() const = 0;
    // A text being typed in the current cell's in-place editor goes into the model as an ended edit (OnEndEdit),
    // as Return ends it. A grid without an in-place editor has none.
    virtual void CommitCellEdit() {}
};

// The system clipboard's text.
class ClipboardPort {
  public:
    virtual ~ClipboardPort() = default;
    virtual void SetText(const CStrW& text) = 0;
    virtual bool GetText(CStrW& text) = 0;
};

enum class EditCommand { Copy, Cut, Paste, Undo };

// What the view needs of the detailed view (the pane below the grid). All calls are optional: without the pane
// nothing happens.
class DetailPane {
  public:
    virtual ~DetailPane() = default;
    // The pane is on.
    virtual bool IsOn() const = 0;
    // Shows DetailSource and DetailTarget (already set from the row). searchColumn 0 or 1: the matches of the
    // search settings in the source or target text are highlighted; -1 highlights nothing.
    virtual void LoadRow(int searchColumn) = 0;
    // Edits in the pane that were not applied are applied or dropped (asking the user) before the rows change.
    virtual void SettlePendingEdits() = 0;
    // One of the pane's texts has the keyboard focus: it runs the command and true comes back.
    virtual bool RunEditCommand(EditCommand command) = 0;
    // One of the pane's texts has the keyboard focus and an edit that Undo would take back.
    virtual bool CanUndo() const { return false; }
};

// The filter dialogs. ChooseStandardFilter: true on OK with StdFilterNum set; RunCustomFilter: true only when the
// chosen custom filter is now on.
class FilterDialogs {
  public:
    virtual ~FilterDialogs() = default;
    virtual bool ChooseStandardFilter(AppState& state) = 0;
    virtual bool RunCustomFilter(CQuillonDoc& document) = 0;
};

// A grid cell shows at most kCellShownUnits units of its text: a longer text is cut at a character boundary and
// ends with "…". Measuring and drawing a segment of megabytes would hold the window for minutes; the model, editing
// and the detailed view keep the whole text.
constexpr int kCellShownUnits = 4000;
void CutForCell(CStrW& text);

// The grid's in-place editor opens on a Source or Translation text of at most kCellEditUnits units and holds it
// whole. A text control lays its whole text out as it opens, so a longer text would hold the window: it is edited
// in the detailed view.
constexpr int kCellEditUnits = 200000;

// The row-number cell: the filter mark stands in the first kFilterMarkWidth pixels, the number right-aligned
// beside it with kNumberMargin pixels on either side.
constexpr int kFilterMarkWidth = 16;
constexpr int kNumberMargin = 6;

// The row-number cell's look: colours as 0xRRGGBB and whether the filter mark shows.
struct RowStatus {
    uint32_t text = 0x000000;
    uint32_t background = 0xE6E2DC;
    bool filterMark = false;
};

// The popup menu's item states for the clicked cell.
struct PopupState {
    bool removeRtfEnabled = false, removeRtfChecked = false;
    bool removeXml1Enabled = false, removeXml1Checked = false;
    bool removeXml2Enabled = false, removeXml2Checked = false;
    bool restoreEnabled = false;
    bool removeFromViewEnabled = false;
};

enum class GridKey { Down, Up, PageDown, PageUp, Home, End, Other };

struct ViewPorts {
    GridPort* grid = nullptr; // required
    ClipboardPort* clipboard = nullptr;
    CommandStates* commands = nullptr;
    DetailPane* detail = nullptr;
    FilterDialogs* filters = nullptr;
    Prompts* prompts = nullptr; // the paste question; without it a paste spreads without asking
};

class GridView {
  public:
    GridView(AppState& state, const ViewPorts& ports);

    void SetDocument(CQuillonDoc* document) { doc_ = document; }
    CQuillonDoc* Document() const { return doc_; }
    AppState& State() { return state_; }
    const ViewPorts& Ports() const { return ports_; }
    void SetDetailPane(DetailPane* pane) { ports_.detail = pane; }
    void SetFilterDialogs(FilterDialogs* dialogs) { ports_.filters = dialogs; }
    void SetPrompts(Prompts* prompts) { ports_.prompts = prompts; }
    // Runs after every move of the current cell (by the user or by a command).
    void SetCellMoved(std::function<void()> moved) { cellMoved_ = std::move(moved); }
    // Before the rows or their texts change under the grid: the cell being typed in and the detailed view's
    // unapplied edits go into the rows they were made in (the detailed view asks first).
    void SettleEdits();

    // ---- Row window ----
    // The number of view rows (0 without a document).
    int ViewRowCount() const;
    // The view row of grid row g, or -1 when g shows no view row.
    int ViewRowOfGridRow(int g) const;
    // Lays the grid out from the row window; rebuild first puts the window on the first page.
    void FillGrid(bool rebuild);
    void OnInitialUpdate();
    void OnUpdate(ViewHint hint);
    // Column widths of the two text columns kept before the window moves with the same page size.
    void SaveColumnWidths();
    // The view row of the current cell (-1 when it shows none), for find, replace and the detailed view.
    int CurrentViewRow() const { return ViewRowOfGridRow(state_.CurRow); }
    // DetailRow follows CurRow; the detailed view shows its texts (with the matches in searchColumn, see
    // DetailPane::LoadRow). Called after every move of the current cell.
    void RefreshDetail(int searchColumn = -1);
    // The text of view row v in model column modelColumn (0 source, 1 target, then attributes and props).
    void ViewCellText(int v, int modelColumn, CStrW& out) const;
    // Stores text into column c (1 source, 2 target) of view row v when it differs; true when it did.
    bool StoreViewCell(int v, int c, const CStrW& text) { return StoreCell(v, c, text); }
    // The same when shown is the cell's text as ViewCellText gives it now (it is not read again).
    bool StoreViewCell(int v, int c, const CStrW& text, const CStrW& shown) { return StoreCell(v, c, text, &shown); }
    // Brings view row v onto the page (moving the row window when it lies elsewhere), selects it in the current
    // column and lets the detailed view follow (searchColumn as for RefreshDetail).
    void ShowViewRow(int v, int searchColumn = -1);

    // ---- Cells ----
    void HeaderText(int c, CStrW& out) const;
    void CellText(int g, int c, CStrW& out) const;
    // The text that cell (g, c) shows: CellText cut for the cell (CutForCell).
    void CellShownText(int g, int c, CStrW& out) const;
    // The width of the row-number column for the page shown: its widest row number and, while a filter is on,
    // the filter mark beside it.
    int NumberColumnWidth() const;
    RowStatus RowStatusOf(int g) const;
    bool IsCellEditable(int g, int c) const;
    // Whether the in-place editor may open on the editable cell (g, c): false when its text is longer than
    // kCellEditUnits. TellEditInDetailedView then says where such a text is edited.
    bool CanEditInCell(int g, int c) const;
    void TellEditInDetailedView();

    // ---- Notifications ----
    void OnSelChanged(int g, int c);
    // An in-place edit ended with a changed text; true when the model took it.
    bool OnEndEdit(int g, int c, const CStrW& text);
    // A right click on (g, c): the current cell follows; true with the popup's states when the menu opens.
    bool OnRightClick(int g, int c, PopupState& popup);
    // A key after the grid handled it (the selection has already moved); ctrl from the key event. Ctrl+Home goes to
    // the first editable cell of the document (row 1, Source), Ctrl+End to the last row's Translation.
    void OnKeyDown(GridKey key, bool ctrl);

    // ---- Commands ----
    void OnEdit(EditCommand command); // Edit menu: the detailed view's focused text, else the grid
    // Copy and cut write the selected cells in the clipboard's cell form (clipboard_cells.h). Paste reads that form
    // and spreads it from the selection's first cell over the editable cells of the view rows that follow, on this
    // page or the next ones; cells past the last column are dropped, rows past the last view row are not pasted and
    // the user is told how many. Into one selected cell a text of more cells asks first whether to spread it or to
    // keep it whole. A selection that starts on a row number pastes as if it started at that row's Source cell.
    void GridCopy();
    void GridCut();
    void GridPaste();
    void OnRowRemoveRtf() { ToggleTags(true, 0); }
    void OnRowRemoveXml1() { ToggleTags(false, 1); }
    void OnRowRemoveXml2() { ToggleTags(false, 2); }
    void OnRowRestoreOriginal();
    void OnRowDelete();
    void OnRowInsertBefore() { InsertRow(false); }
    void OnRowInsertAfter() { InsertRow(true); }
    void OnRemoveFromView();
    void OnFilterOff();
    void OnFilterStandard();
    void OnFilterCustom();
    // The filter-on steps after a filter dialog turned a filter on.
    void FilterTurnedOn();

  private:
    CTmxModel* Model() const;
    // The filter-off steps once the model shows every row: the row window over all rows from the first.
    void ShowAllRows();
    // The view row of the popup's row (FirstRow + DetailRow - 1), or -1.
    int PopupRow() const;
    void ToggleTags(bool rtf, int level);
    // FillGrid(false) after a command changed the rows' texts; memory that runs out there is said.
    void ShowChangedRows();
    // GridCopy; false when memory ran out, which is said.
    bool CopyCells();
    void WriteCellsToClipboard();
    // GridPaste, counting the cells whose text changed in pasted.
    void Paste(int& pasted);
    void InsertRow(bool after);
    // Ctrl+Home (last false) and Ctrl+End.
    void GoToDocumentEdge(bool last);
    // After a change of the number of view rows: the page size, the window and the selection.
    void AfterRowCountChange(const GridRange& visible, int selectRow, int selectCol);
    void FillEmpty();
    void SetTextColumnWidths();
    // Stores text into the cell's segment when it differs; true when it did.
    bool StoreCell(int v, int c, const CStrW& text, const CStrW* shown = nullptr);
    void SetFilterCommands(bool on);
    void CellMoved();

    AppState& state_;
    ViewPorts ports_;
    CQuillonDoc* doc_ = nullptr;
    std::function<void()> cellMoved_;
};
