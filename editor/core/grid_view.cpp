/*
 * Shows a page of at most kMaxPageRows view rows of the document model in the grid port, and runs
 * the grid's edits, clipboard, row and filter commands. Grid row g, counted from 1, is view row
 * FirstRow + g - 1. Grid column 0 holds the row number, 1 Source, 2 Translation, then the
 * attributes and the property types. AppState holds the row window (FirstRow, PageRows, TotalRows)
 * and the current cell (CurRow, CurCol, the Prev values, DetailRow). FillGrid brings the window
 * and the grid shape back in line after each change. Changes to the model go through ViewRows,
 * which picks the filtered or the unfiltered model call. Pending edits in the cell editor and the
 * detailed view are settled before rows change, and memory that runs out is caught and reported.
 */
#include "editor/core/grid_view.h"

#include <algorithm>

#include "editor/core/clipboard_cells.h"
#include "editor/core/command_ids.h"
#include "editor/core/document.h"
#include "editor/core/prompts.h"
#include "text/charclass.h"
#include "text/system.h"
#include "text/textutil.h"
#include "tmx/model.h"

namespace {

// The row operations on a view row: the filtered twin while the filter is on, else the row form.
class ViewRows {
  public:
    // The filter state is read once, when the object is built, so each operation builds its own
    // ViewRows.
    explicit ViewRows(CTmxModel& m) : m_(m), filtered_(m.FilterActive == 1) {}

    int Flags(int v, bool target) const {
        if (filtered_)
            return target ? m_.GetFilteredRowTargetFlags(v) : m_.GetFilteredRowSourceFlags(v);
        return target ? m_.GetRowTargetFlags(v) : m_.GetRowSourceFlags(v);
    }
    int Content(int v, bool target) const {
        if (filtered_)
            return target ? m_.GetFilteredRowTargetContentFlags(v) : m_.GetFilteredRowSourceContentFlags(v);
        return target ? m_.GetRowTargetContentFlags(v) : m_.GetRowSourceContentFlags(v);
    }
    // Texts are read and written through the view-row calls in both modes; only flags, tags,
    // restore, delete, insert and other cells switch.
    void Text(int v, bool target, CStrW& out) const {
        if (target)
            m_.GetViewRowTargetText(v, out);
        else
            m_.GetViewRowSourceText(v, out);
    }
    int SetText(int v, bool target, const CStrW& text, const CStrW& shown) {
        return m_.SetViewRowText(v, target, text, shown);
    }
    void RemoveTags(int v, bool target, bool rtf, int level) {
        if (filtered_) {
            if (rtf)
                target ? m_.RemoveFilteredRowTargetRtf(v) : m_.RemoveFilteredRowSourceRtf(v);
            else
                target ? m_.RemoveFilteredRowTargetXml(v, level) : m_.RemoveFilteredRowSourceXml(v, level);
        } else if (rtf) {
            target ? m_.RemoveRowTargetRtf(v) : m_.RemoveRowSourceRtf(v);
        } else {
            target ? m_.RemoveRowTargetXml(v, level) : m_.RemoveRowSourceXml(v, level);
        }
    }
    void UndoTags(int v, bool target, bool rtf, int level) {
        if (filtered_) {
            if (rtf)
                target ? m_.UndoFilteredRowTargetRtf(v) : m_.UndoFilteredRowSourceRtf(v);
            else
                target ? m_.UndoFilteredRowTargetXml(v, level) : m_.UndoFilteredRowSourceXml(v, level);
        } else if (rtf) {
            target ? m_.UndoRowTargetRtf(v) : m_.UndoRowSourceRtf(v);
        } else {
            target ? m_.UndoRowTargetXml(v, level) : m_.UndoRowSourceXml(v, level);
        }
    }
    void Restore(int v, bool target) {
        if (filtered_)
            target ? m_.RestoreFilteredRowTarget(v) : m_.RestoreFilteredRowSource(v);
        else
            target ? m_.RestoreRowTarget(v) : m_.RestoreRowSource(v);
    }
    int Delete(int v) { return filtered_ ? m_.DeleteFilteredRow(v) : m_.DeleteRow(v); }
    int Insert(int v) { return filtered_ ? m_.InsertFilteredRow(v, CStrW(), CStrW()) : m_.InsertRow(v, CStrW(), CStrW()); }
    void CellText(int v, int modelColumn, CStrW& out) const {
        if (filtered_)
            m_.GetFilteredRowCellText(v, modelColumn, out);
        else
            m_.GetRowCellText(modelColumn, out, v);
    }

  private:
    CTmxModel& m_;
    bool filtered_;
};

bool IsTextColumn(int c) { return c == 1 || c == 2; }

// "1 row", "2 rows".
CStrW Counted(int n, const char16_t* one, const char16_t* many) {
    return CStrW().Format(u"%d %s", n, n == 1 ? one : many);
}

} // namespace

GridView::GridView(AppState& state, const ViewPorts& ports) : state_(state), ports_(ports) {}

CTmxModel* GridView::Model() const { return doc_ ? &doc_->Model() : nullptr; }

int GridView::ViewRowCount() const {
    const CTmxModel* m = Model();
    return m ? m->GetViewRowCount() : 0;
}

int GridView::ViewRowOfGridRow(int g) const {
    // Worked example: with FirstRow 2000, grid row 1 is view row 2000. A row outside 1..PageRows,
    // or past the last view row, gives -1.
    if (g < 1 || g > state_.PageRows)
        return -1;
    const int v = state_.FirstRow + g - 1;
    return v >= 0 && v < ViewRowCount() ? v : -1;
}

int GridView::PopupRow() const { return ViewRowOfGridRow(state_.DetailRow); }

// ---- Row window ----

void GridView::SetTextColumnWidths() {
    // Each text column gets a third of the client width. The width is also stored in state, so
    // FillGrid applies it again.
    const int w = ports_.grid->ClientWidth() / 3;
    if (w < 0)
        return;
    ports_.grid->SetColumnWidth(1, w);
    ports_.grid->SetColumnWidth(2, w);
    state_.ColWidthSource = state_.ColWidthTarget = w;
}

void GridView::FillEmpty() {
    // The document has no rows: the grid keeps its columns but has no rows, and the number column
    // is sized for the number 1.
    state_.ResetRowWindow(true);
    ports_.grid->SetShape(0, state_.ColumnCount, true);
    SetTextColumnWidths();
    ports_.grid->SetColumnWidth(0, NumberColumnWidth());
    ports_.grid->Refresh();
}

void GridView::FillGrid(bool rebuild) {
    GridPort& grid = *ports_.grid;
    grid.ApplyStyle();
    const CTmxModel* m = Model();
    const int n = ViewRowCount();
    if (!m || n == 0) {
        FillEmpty();
        return;
    }
    if (rebuild) {
        // A rebuild resets the row window, makes the next find start on the current row, and
        // recounts the model columns: Source and Translation plus one per attribute and property
        // type.
        state_.ResetRowWindow(false);
        state_.FreshSearch = 1;
        state_.ColumnCount = 2 + m->AttributeNames.GetCount() + m->PropTypes.GetCount();
    }
    // The page is always full: at most 2000 rows, and the window never reaches past the last view row.
    state_.TotalRows = n;
    state_.PageRows = std::min(n, AppState::kMaxPageRows);
    // PageRows is min(n, kMaxPageRows), so n - PageRows is never negative. With 5000 rows, a
    // 2000-row page and FirstRow 4000, FirstRow becomes 3000.
    state_.FirstRow = std::clamp(state_.FirstRow, 0, n - state_.PageRows);
    grid.SetShape(state_.PageRows, state_.ColumnCount, rebuild);
    if (rebuild) {
        SetTextColumnWidths();
        grid.SelectCell(1, 1);
        state_.DetailRow = state_.CurRow = state_.CurCol = 1;
        CellMoved();
    }
    // A negative stored width leaves that column at the width the grid gives it.
    if (state_.ColWidthSource >= 0)
        grid.SetColumnWidth(1, state_.ColWidthSource);
    if (state_.ColWidthTarget >= 0)
        grid.SetColumnWidth(2, state_.ColWidthTarget);
    // The number column's width depends on FirstRow + PageRows, so it is measured again on every
    // fill.
    grid.SetColumnWidth(0, NumberColumnWidth());
    grid.Refresh();
    RefreshDetail();
}

void GridView::OnInitialUpdate() {
    ports_.grid->ApplyStyle();
    ports_.grid->SetShape(state_.PageRows, state_.ColumnCount, true);
    SetTextColumnWidths();
    ports_.grid->SetColumnWidth(0, NumberColumnWidth());
    state_.FreshSearch = 1;
}

void GridView::OnUpdate(ViewHint hint) {
    // A Refill without a document does nothing. Any hint other than Refill or Repaint only
    // repaints the grid.
    if (hint == ViewHint::Refill) {
        if (doc_)
            FillGrid(true); // from the first page, the row window reset
    } else if (hint == ViewHint::Repaint) {
        FillGrid(false);
    } else {
        ports_.grid->Refresh();
    }
}

void GridView::SaveColumnWidths() {
    // Called before the window moves, so widths the user dragged survive the FillGrid that
    // follows.
    state_.ColWidthSource = ports_.grid->ColumnWidth(1);
    state_.ColWidthTarget = ports_.grid->ColumnWidth(2);
}

void GridView::CellMoved() {
    if (cellMoved_)
        cellMoved_();
}

void GridView::RefreshDetail(int searchColumn) {
    // The cell-moved callback runs even when the detailed view is off.
    CellMoved();
    DetailPane* pane = ports_.detail;
    if (!pane || !pane->IsOn())
        return;
    state_.DetailRow = state_.CurRow;
    const int v = ViewRowOfGridRow(state_.DetailRow);
    if (v < 0)
        return;
    // The row's texts are copied into DetailSource and DetailTarget before the pane loads them.
    ViewRows rows(*Model());
    rows.Text(v, false, state_.DetailSource);
    rows.Text(v, true, state_.DetailTarget);
    pane->LoadRow(searchColumn);
}

void GridView::ViewCellText(int v, int modelColumn, CStrW& out) const {
    out.Empty();
    // out stays empty for a row outside the view. The const_cast is there only because ViewRows
    // takes a non-const model; CellText only reads.
    if (const CTmxModel* m = Model(); m && v >= 0 && v < m->GetViewRowCount())
        ViewRows(*const_cast<CTmxModel*>(m)).CellText(v, modelColumn, out);
}

void GridView::ShowViewRow(int v, int searchColumn) {
    const int n = ViewRowCount();
    if (v < 0 || v >= n)
        return;
    const int d = v - state_.FirstRow;
    int g = d + 1;
    // A row outside the page moves the window. Example: 5000 rows, a 2000-row page, FirstRow 0 and
    // v = 4500 give FirstRow min(4500, 3000) = 3000 and grid row 1501.
    if (d < 0 || d >= state_.PageRows) {
        state_.FirstRow = std::max(0, std::min(v, n - state_.PageRows));
        FillGrid(false);
        g = v - state_.FirstRow + 1;
    }
    ports_.grid->SelectCell(g, state_.CurCol);
    state_.PrevRow = state_.CurRow;
    state_.CurRow = g;
    RefreshDetail(searchColumn);
    ports_.grid->Refresh();
}

// ---- Cells ----

void GridView::HeaderText(int c, CStrW& out) const {
    out.Empty();
    if (c == 1) {
        out = u"Source";
        return;
    }
    if (c == 2) {
        out = u"Translation";
        return;
    }
    const CTmxModel* m = Model();
    if (!m || c < 3)
        return;
    const int k = c - 3;
    if (k < m->AttributeNames.GetCount()) {
        // An attribute name is shown with its first unit in upper case.
        out = *m->AttributeNames.ElementAt(k);
        if (out.GetLength() > 0)
            out.SetAt(0, ToUpperUnit(out.GetAt(0)));
        return;
    }
    const int p = k - m->AttributeNames.GetCount();
    if (p < m->PropTypes.GetCount()) {
        out = *m->PropTypes.ElementAt(p);
        // A property type is shown after its first "::", so "a::b" shows as "b".
        const int colons = out.Find(u"::");
        if (colons >= 0)
            out = out.Mid(colons + 2, out.GetLength() - colons - 2);
    }
}

void GridView::CellText(int g, int c, CStrW& out) const {
    out.Empty();
    const int v = ViewRowOfGridRow(g);
    if (v < 0 || c < 0)
        return;
    CTmxModel& m = *Model();
    ViewRows rows(m);
    // The number column shows the view row counted from 1.
    if (c == 0) {
        out.Format(u"%d", v + 1);
        return;
    }
    if (IsTextColumn(c)) {
        rows.Text(v, c == 2, out);
        return;
    }
    // Grid column c is model column c - 1, and attribute k is grid column k + 3.
    rows.CellText(v, c - 1, out);
    const int k = c - 3;
    if (k >= m.AttributeNames.GetCount())
        return;
    const CStrW& name = *m.AttributeNames.ElementAt(k);
    const bool inserted = m.GetViewRowKind(v) == RowKindInserted;
    // Only the shown text changes; nothing is stored. An empty creation date of an inserted row is
    // filled from FormatTmxTimeStamp, and every "date" attribute is then formatted.
    if (name.FindNoCase(u"date") >= 0) {
        if (out.IsEmpty() && inserted && name.FindNoCase(u"creationdate") >= 0)
            FormatTmxTimeStamp(out);
        FormatTmxDate(out, 0);
    }
    if (name.FindNoCase(u"creationid") >= 0 && out.IsEmpty() && inserted)
        GetUserNameStringW(out);
}

RowStatus GridView::RowStatusOf(int g) const {
    RowStatus status;
    const int v = ViewRowOfGridRow(g);
    if (v < 0)
        return status;
    const CTmxModel& m = *Model();
    // Under a filter, one combined flag value is used; otherwise the source and target flags are
    // ORed.
    const int flags = m.FilterActive == 1 ? m.GetFilteredRowFlags(v)
                                          : m.GetRowSourceFlags(v) | m.GetRowTargetFlags(v);
    // The filter mark is set whenever a filter is on, even for a row with no flags.
    status.filterMark = m.FilterActive == 1;
    // Deleted takes precedence over Edited, and Edited over any other flag.
    if (flags == 0) {
        return status;
    } else if (flags & SegDeleted) {
        status.text = 0xFFFFFF;
        status.background = 0x8A1748;
    } else if (flags & SegEdited) {
        status.background = 0xF5874F;
    } else {
        status.background = 0x108DED;
    }
    return status;
}

bool GridView::IsCellEditable(int g, int c) const { return IsTextColumn(c) && ViewRowOfGridRow(g) >= 0; }

// ---- Notifications ----

void GridView::OnSelChanged(int g, int c) {
    state_.PrevRow = state_.CurRow;
    state_.PrevCol = state_.CurCol;
    state_.CurRow = state_.DetailRow = g;
    state_.CurCol = c;
    RefreshDetail();
}

// shown is the text the change is made against; when it is null, the current text is read. An
// unchanged text returns false, so callers set nothing as modified.
bool GridView::StoreCell(int v, int c, const CStrW& text, const CStrW* shown) {
    ViewRows rows(*Model());
    CStrW read;
    if (!shown) {
        rows.Text(v, c == 2, read);
        shown = &read;
    }
    if (*shown == text)
        return false;
    return rows.SetText(v, c == 2, text, *shown) != 0;
}

bool GridView::OnEndEdit(int g, int c, const CStrW& text) {
    const int v = ViewRowOfGridRow(g);
    if (!IsTextColumn(c) || v < 0)
        return false;
    // The detailed view's unapplied edit goes in (or is dropped) first: applied later, it would write the field's
    // older text over the one just typed in the cell.
    if (ports_.detail)
        ports_.detail->SettlePendingEdits();
    // The cell takes its text whole or not at all.
    bool stored = false;
    // A store that ran out of memory and a store that changed nothing both return false before
    // Modified is set.
    if (!RunSayingNoMemory(ports_.prompts, u"store the cell's text", u"The cell keeps the text it had.",
                           [&] { stored = StoreCell(v, c, text); }) ||
        !stored)
        return false;
    state_.Modified = 1;
    ShowChangedRows();
    return true;
}

bool GridView::OnRightClick(int g, int c, PopupState& popup) {
    // Grid row 0, the header, opens no popup.
    if (g < 1)
        return false;
    state_.PrevRow = state_.CurRow;
    state_.PrevCol = state_.CurCol;
    state_.CurRow = state_.DetailRow = g;
    state_.CurCol = c;
    // The clicked cell becomes the current cell before the popup is built, so the popup acts on
    // it.
    ports_.grid->SelectCell(g, c);
    CellMoved();
    if (DetailPane* pane = ports_.detail; pane && pane->IsOn()) {
        // With the detailed view on and no rows, no popup opens.
        if (ViewRowCount() == 0)
            return false;
        RefreshDetail();
    }
    const CTmxModel* m = Model();
    if (!m)
        return false;
    // Every entry starts from PopupState's defaults; Remove from view is offered only while a
    // filter is on.
    popup = PopupState{};
    popup.removeFromViewEnabled = m->FilterActive == 1;
    const int v = PopupRow();
    if (!IsTextColumn(c) || v < 0)
        return true;
    ViewRows rows(*Model());
    const bool target = c == 2;
    const int flags = rows.Flags(v, target);
    const int content = rows.Content(v, target);
    const bool edited = flags & SegEdited;
    popup.removeRtfEnabled = content & ContentRtf;
    // A removal is shown as checked only while the segment has not been edited since.
    popup.removeRtfChecked = (flags & SegRtfRemoved) && !edited;
    popup.removeXml1Enabled = popup.removeXml2Enabled = content & ContentXml;
    popup.removeXml1Checked = (flags & SegXml1Removed) && !edited;
    popup.removeXml2Checked = (flags & SegXml2Removed) && !edited;
    popup.restoreEnabled = flags != 0;
    return true;
}

void GridView::GoToDocumentEdge(bool last) {
    AppState& s = state_;
    // For the last edge, the last page starts at ViewRowCount() - PageRows. Column widths are
    // saved only when the window actually moves.
    const int first = last ? ViewRowCount() - s.PageRows : 0;
    if (s.FirstRow != first) {
        SaveColumnWidths();
        s.FirstRow = first;
        FillGrid(false);
    }
    s.PrevRow = s.CurRow;
    s.PrevCol = s.CurCol;
    // The end goes to the page's last row in Translation; the start goes to row 1 in Source.
    s.CurRow = s.DetailRow = last ? s.PageRows : 1;
    s.CurCol = last ? 2 : 1;
    ports_.grid->SelectCell(s.CurRow, s.CurCol);
    RefreshDetail();
    ports_.grid->Refresh();
}

void GridView::OnKeyDown(GridKey key, bool ctrl) {
    state_.CtrlDown = ctrl ? 1 : 0;
    const int n = ViewRowCount();
    AppState& s = state_;
    GridPort& grid = *ports_.grid;
    bool moved = false;
    if (n > 0 && s.PageRows > 0) {
        switch (key) {
        case GridKey::Home:
        case GridKey::End:
            if (ctrl)
                GoToDocumentEdge(key == GridKey::End);
            break;
        case GridKey::Down:
            // Down moves the window only when the page's last row is selected and rows remain
            // below it; moves inside the page are left to the grid.
            if (grid.IsRowSelected(s.PageRows) && s.FirstRow + s.PageRows < n) {
                SaveColumnWidths();
                s.PrevRow = s.CurRow;
                s.CurRow = s.PageRows;
                ++s.FirstRow;
                moved = true;
            }
            break;
        case GridKey::Up:
            if (grid.IsRowSelected(1) && s.FirstRow > 0) {
                SaveColumnWidths();
                s.PrevRow = s.CurRow;
                s.CurRow = 1;
                --s.FirstRow;
                moved = true;
            }
            break;
        case GridKey::PageDown:
            if ((grid.IsRowSelected(s.PageRows) || ctrl) && s.FirstRow + s.PageRows < n) {
                SaveColumnWidths();
                // Example: 5000 rows, a 2000-row page and FirstRow 2000 give min(4000, 3000) =
                // 3000. Ctrl jumps straight to the last page.
                s.FirstRow = ctrl ? n - s.PageRows : std::min(s.FirstRow + s.PageRows, n - s.PageRows);
                moved = true;
            }
            break;
        case GridKey::PageUp:
            // PageUp also needs the grid's visible range, which is used below to scroll.
            if (grid.VisibleRange().Known() && (grid.IsRowSelected(1) || ctrl) && s.FirstRow > 0) {
                SaveColumnWidths();
                s.FirstRow = ctrl ? 0 : std::max(0, s.FirstRow - s.PageRows);
                moved = true;
            }
            break;
        case GridKey::Other:
            break;
        }
    }
    if (moved) {
        FillGrid(false);
        const int col = s.CurCol >= 1 ? s.CurCol : 1;
        s.PrevRow = s.CurRow;
        // After PageDown, the selection goes to the page's first row, or to its last row with
        // Ctrl. Up and Down set CurRow before the window moved.
        if (key == GridKey::PageDown) {
            s.CurRow = ctrl ? s.PageRows : 1;
            grid.SelectCell(s.CurRow, col);
        } else if (key == GridKey::PageUp) {
            s.CurRow = ctrl ? 1 : s.PageRows;
            if (!ctrl) {
                const GridRange shown = grid.VisibleRange();
                // The grid is scrolled to the page's end, so the last screenful of the new page is
                // in view before its last row is selected.
                grid.ScrollIntoView(std::max(1, s.PageRows - (shown.lastRow - shown.firstRow)), col);
            }
            grid.SelectCell(s.CurRow, col);
        }
        s.DetailRow = s.CurRow;
        RefreshDetail();
        grid.Refresh();
    }
    // The Ctrl state lives in the key event: nothing stays held after it.
    s.CtrlDown = 0;
}

// ---- Clipboard ----

void GridView::OnEdit(EditCommand command) {
    // The detailed view handles the command first when it accepts it. Undo does nothing in the
    // grid.
    if (ports_.detail && ports_.detail->RunEditCommand(command))
        return;
    switch (command) {
    case EditCommand::Copy:
        GridCopy();
        break;
    case EditCommand::Cut:
        SettleEdits(); // the cells' texts change: the detailed view's edit goes in first
        GridCut();
        break;
    case EditCommand::Paste:
        SettleEdits();
        GridPaste();
        break;
    case EditCommand::Undo:
        break;
    }
}

void GridView::ShowChangedRows() {
    // The rows are changed by now: what runs out of memory while they are shown is only said.
    RunSayingNoMemory(ports_.prompts, u"show the changed rows", nullptr, [this] { FillGrid(false); });
}

void GridView::GridCopy() { CopyCells(); }

// Returns false when memory ran out, so GridCut empties nothing.
bool GridView::CopyCells() {
    // Nothing changes when memory runs out: the clipboard keeps what it held.
    return RunSayingNoMemory(ports_.prompts, u"copy the cells", nullptr, [this] { WriteCellsToClipboard(); });
}

void GridView::WriteCellsToClipboard() {
    const GridRange sel = ports_.grid->Selection();
    // The selection must start on a real row. Rows past the page are cut off below, and the number
    // column is copied as text.
    if (!ports_.clipboard || !sel.Known() || ViewRowOfGridRow(sel.firstRow) < 0)
        return;
    clipcells::Rows rows;
    for (int g = sel.firstRow; g <= sel.lastRow && g <= state_.PageRows; ++g) {
        std::vector<CStrW>& cells = rows.emplace_back(size_t(sel.lastCol - sel.firstCol + 1));
        for (int c = sel.firstCol; c <= sel.lastCol; ++c)
            CellText(g, c, cells[size_t(c - sel.firstCol)]);
    }
    ports_.clipboard->SetText(clipcells::Write(rows));
}

void GridView::GridCut() {
    if (!CopyCells())
        return; // nothing is emptied that the clipboard does not hold
    const GridRange sel = ports_.grid->Selection();
    if (!ports_.clipboard || !sel.Known())
        return;
    bool changed = false;
    // Each cell is emptied whole or not at all; where memory runs out, the cells emptied so far stay so.
    RunSayingNoMemory(ports_.prompts, u"cut the cells", u"The cut stopped there: the cells before it are empty.", [&] {
        // Only editable Source and Translation cells are emptied; changed records whether any
        // store took effect.
        for (int g = sel.firstRow; g <= sel.lastRow; ++g)
            for (int c = std::max(1, sel.firstCol); c <= std::min(2, sel.lastCol); ++c)
                if (IsCellEditable(g, c))
                    changed |= StoreCell(ViewRowOfGridRow(g), c, CStrW());
    });
    if (changed) {
        state_.Modified = 1;
        ShowChangedRows();
    }
}

void GridView::GridPaste() {
    // Each cell takes its text whole or not at all: where memory runs out, the cells pasted so far keep their texts
    // (the document is then modified), the others are as they were.
    int pasted = 0;
    // Returns true when the paste finished. The normal path sets Modified and repaints inside
    // Paste.
    const bool done = RunCatchingNoMemory([&] { Paste(pasted); });
    if (done)
        return;
    if (pasted > 0) {
        state_.Modified = 1;
        ShowChangedRows();
    }
    if (ports_.prompts)
        ports_.prompts->Fail(NoMemoryText(
            CStrW(u"paste"), CStrW().Format(u"The paste stopped there: %d cell(s) were pasted.", pasted)));
}

void GridView::Paste(int& pasted) {
    GridRange sel = ports_.grid->Selection();
    CStrW text;
    if (!ports_.clipboard || !sel.Known() || !ports_.clipboard->GetText(text))
        return;
    // The row numbers take no text: a paste from there starts at the row's Source cell.
    sel.firstCol = std::max(sel.firstCol, 1);
    sel.lastCol = std::max(sel.lastCol, sel.firstCol);
    clipcells::Rows rows = clipcells::Read(text);
    size_t columns = 0;
    for (const std::vector<CStrW>& cells : rows)
        columns = std::max(columns, cells.size());
    const bool oneCell = sel.firstRow == sel.lastRow && sel.firstCol == sel.lastCol;
    // A block pasted onto a single editable cell asks first. Yes spreads the block over the cells;
    // No puts the whole clipboard text into this one cell; any other answer pastes nothing.
    if (oneCell && (rows.size() > 1 || columns > 1) && ports_.prompts && IsCellEditable(sel.firstRow, sel.firstCol)) {
        const CStrW question = CStrW().Format(u"The clipboard holds %s and %s. Paste them over the cells from here "
                                              u"(Yes), or paste the whole text into this cell (No)?",
                                              Counted(int(rows.size()), u"row", u"rows").GetBuffer(),
                                              Counted(int(columns), u"column", u"columns").GetBuffer());
        switch (ports_.prompts->AskYesNoCancel(question)) {
        case PromptAnswer::Yes:
            break;
        case PromptAnswer::No:
            rows = {{text}};
            break;
        default:
            return;
        }
    }
    // The rows go to the view rows from the first one on, on this page or the following ones.
    const int first = ViewRowOfGridRow(sel.firstRow);
    if (first < 0)
        return;
    const int n = ViewRowCount();
    // Rows go to the view rows from the first one on, past the page if needed; rows beyond the
    // last view row are dropped. Example: 100 view rows, first 98 and 5 clipboard rows give fit 2,
    // with 3 reported.
    const int fit = int(std::min<size_t>(rows.size(), size_t(n - first)));
    for (int i = 0; i < fit; ++i) {
        for (size_t k = 0; k < rows[size_t(i)].size(); ++k) {
            const int c = sel.firstCol + int(k);
            // Only Source and Translation take text. From column 2, the first clipboard column
            // goes to Translation and the others are ignored.
            if (IsTextColumn(c))
                pasted += StoreCell(first + i, c, rows[size_t(i)][k]) ? 1 : 0;
        }
    }
    if (pasted > 0) {
        state_.Modified = 1;
        ShowChangedRows();
    }
    const int left = int(rows.size()) - fit;
    if (left > 0 && ports_.prompts)
        ports_.prompts->Inform(CStrW().Format(u"%d of the %d rows on the clipboard %s not pasted: there are no "
                                              u"more rows after row %d.",
                                              left, int(rows.size()), left == 1 ? u"was" : u"were", n));
}

// ---- Row commands ----

void GridView::SettleEdits() {
    // The in-place cell editor is committed first, then the detailed view's pending edit.
    ports_.grid->CommitCellEdit();
    if (ports_.detail)
        ports_.detail->SettlePendingEdits();
}

void GridView::ToggleTags(bool rtf, int level) {
    if (state_.TotalRows == 0 || !doc_)
        return;
    const int v = PopupRow();
    if (IsTextColumn(state_.CurCol) && v >= 0) {
        ViewRows rows(*Model());
        const bool target = state_.CurCol == 2;
        // The flag for this kind of removal decides the action: set, the removal is undone; clear,
        // the tags are removed.
        const int bit = rtf ? SegRtfRemoved : level == 1 ? SegXml1Removed : SegXml2Removed;
        // The segment is stripped whole or not at all.
        if (!RunSayingNoMemory(ports_.prompts, u"remove the tags", nullptr, [&] {
                if (rows.Flags(v, target) & bit)
                    rows.UndoTags(v, target, rtf, level);
                else
                    rows.RemoveTags(v, target, rtf, level);
            }))
            return;
        state_.Modified = 1;
    }
    // The rows are repainted even when the current column is not a text column.
    ShowChangedRows();
}

void GridView::OnRowRestoreOriginal() {
    if (state_.TotalRows == 0 || !doc_)
        return;
    const int v = PopupRow();
    if (IsTextColumn(state_.CurCol) && v >= 0) {
        if (!RunSayingNoMemory(ports_.prompts, u"restore the original", nullptr,
                               [&] { ViewRows(*Model()).Restore(v, state_.CurCol == 2); }))
            return;
        state_.Modified = 1;
    }
    ShowChangedRows();
}

void GridView::AfterRowCountChange(const GridRange& visible, int selectRow, int selectCol) {
    const int n = ViewRowCount();
    state_.TotalRows = n;
    const int page = std::min(n, AppState::kMaxPageRows);
    // The whole document fitted on one page and its size changes: the grid is rebuilt, and the
    // rebuild's selection of (1, 1) is replaced by scrolling back to the visible range saved
    // before.
    if (state_.PageRows < AppState::kMaxPageRows && page != state_.PageRows) {
        // The whole document was on one page: lay the grid out again and put the view back where it was.
        FillGrid(true);
        if (n == 0)
            return;
        GridPort& grid = *ports_.grid;
        if (visible.Known()) {
            grid.ScrollIntoView(std::min(visible.firstRow, state_.PageRows), visible.firstCol);
            if (visible.lastRow > 0)
                grid.ScrollIntoView(std::min(visible.lastRow, state_.PageRows), std::max(1, visible.lastCol - 1));
        }
        selectRow = std::clamp(selectRow, 1, state_.PageRows);
    } else {
        FillGrid(false);
        if (n == 0)
            return;
        if (selectRow > state_.PageRows) {
            // The row to show lies below the page: the window moves down to it.
            state_.FirstRow = std::min(state_.FirstRow + selectRow - state_.PageRows, n - state_.PageRows);
            selectRow = state_.PageRows;
            FillGrid(false);
        }
        selectRow = std::clamp(selectRow, 1, state_.PageRows);
    }
    selectCol = std::max(1, selectCol);
    ports_.grid->SelectCell(selectRow, selectCol);
    state_.CurRow = state_.DetailRow = selectRow;
    state_.CurCol = selectCol;
    RefreshDetail();
}

void GridView::OnRowDelete() {
    const int v = PopupRow();
    if (state_.TotalRows == 0 || v < 0 || !doc_)
        return;
    SettleEdits();
    const GridRange visible = ports_.grid->VisibleRange();
    bool deleted = false;
    if (!RunSayingNoMemory(ports_.prompts, u"delete the row", nullptr, [&] { deleted = ViewRows(*Model()).Delete(v); }))
        deleted = ViewRowCount() != state_.TotalRows; // the view follows what the model did
    if (!deleted)
        return;
    state_.Modified = 1;
    // CurRow is kept, so the row that moved into the deleted row's place is selected.
    AfterRowCountChange(visible, state_.CurRow, state_.CurCol);
}

void GridView::InsertRow(bool after) {
    if (!doc_)
        return;
    SettleEdits();
    // Memory that runs out is said; the view follows whatever the model did.
    auto insert = [&](int position) {
        bool inserted = false;
        if (!RunSayingNoMemory(ports_.prompts, u"insert a row", nullptr,
                               [&] { inserted = ViewRows(*Model()).Insert(position); }))
            inserted = ViewRowCount() != state_.TotalRows;
        return inserted;
    };
    if (state_.TotalRows == 0 || ViewRowCount() == 0) {
        // A document without rows gets its row at position -1, and the grid is rebuilt from the
        // start.
        if (!insert(-1))
            return;
        state_.Modified = 1;
        FillGrid(true);
        return;
    }
    const int v = PopupRow();
    if (v < 0)
        return;
    const GridRange visible = ports_.grid->VisibleRange();
    int position = after ? v + 1 : v;
    // Position is v before and v + 1 after; inserting after the last view row passes -2 instead.
    if (after && position == ViewRowCount())
        position = -2;
    if (!insert(position))
        return;
    state_.Modified = 1;
    // After an insert after the row, the selection moves down one, onto the new row.
    const int row = state_.DetailRow + (after ? 1 : 0);
    AfterRowCountChange(visible, row, state_.CurCol);
}

void GridView::OnRemoveFromView() {
    const int v = PopupRow();
    CTmxModel* m = Model();
    if (state_.TotalRows == 0 || v < 0 || !m || m->FilterActive != 1)
        return;
    SettleEdits();
    const GridRange visible = ports_.grid->VisibleRange();
    bool removed = false;
    if (!RunSayingNoMemory(ports_.prompts, u"remove the row from the view", nullptr,
                           [&] { removed = m->RemoveRowFromView(v) != 0; }))
        removed = ViewRowCount() != state_.TotalRows;
    if (!removed)
        return;
    // Modified is not set here.
    AfterRowCountChange(visible, state_.CurRow, state_.CurCol);
}

// ---- Filters ----

void GridView::SetFilterCommands(bool on) {
    if (!ports_.commands)
        return;
    // The Filter off command is both enabled and shown only while a filter is on.
    ports_.commands->Enable(cmd::kFilterOff, on);
    ports_.commands->Show(cmd::kFilterOff, on);
}

void GridView::OnFilterOff() {
    CTmxModel* m = Model();
    if (!m || m->FilterActive != 1)
        return;
    SettleEdits();
    m->ClearFilter();
    ShowAllRows();
}

void GridView::ShowAllRows() {
    CTmxModel* m = Model();
    state_.FirstRow = 0;
    // TotalRows is the model's full row count, and the previous cell is cleared to -1.
    state_.TotalRows = m->GetRowCount();
    state_.CurCol = state_.CurRow = 1;
    state_.PrevCol = state_.PrevRow = -1;
    SetFilterCommands(false);
    FillGrid(true);
}

void GridView::OnFilterStandard() {
    CTmxModel* m = Model();
    if (!m || m->GetRowCount() == 0 || !ports_.filters)
        return;
    // A negative StdFilterNum applies nothing; 0 turns the filter off.
    if (!ports_.filters->ChooseStandardFilter(state_) || state_.StdFilterNum < 0)
        return;
    if (state_.StdFilterNum == 0) {
        OnFilterOff();
        return;
    }
    SettleEdits();
    // Memory that runs out while the filter is made leaves the filter and the rows shown as they were; once it is
    // made, the rows are shown with it.
    bool made = false;
    // made tells where memory ran out. Before it was set, the filter and the shown rows are
    // unchanged; after it, only the display of the filtered rows failed.
    if (!RunCatchingNoMemory([&] {
            made = m->ApplyStandardFilter(state_.StdFilterNum) != 0;
            if (made)
                FilterTurnedOn();
        }) &&
        ports_.prompts)
        ports_.prompts->Fail(NoMemoryText(CStrW(made ? u"show the filtered rows" : u"apply the filter"),
                                          made ? CStrW() : CStrW(u"The rows shown are unchanged.")));
}

void GridView::OnFilterCustom() {
    CTmxModel* m = Model();
    if (!m || m->GetRowCount() == 0 || !ports_.filters)
        return;
    SettleEdits();
    // Read before the run, so a run that no row passed, which leaves FilterActive at 0, can be
    // told apart from having had no filter at all.
    const bool wasOn = m->FilterActive != 0;
    if (ports_.filters->RunCustomFilter(*doc_))
        FilterTurnedOn();
    else if (wasOn && m->FilterActive == 0)
        ShowAllRows(); // a filter that no row passed has turned the earlier one off
}

void GridView::FilterTurnedOn() {
    const int n = ViewRowCount();
    state_.FirstRow = 0;
    state_.TotalRows = n;
    state_.CurCol = state_.CurRow = 1;
    state_.PrevCol = state_.PrevRow = -1;
    // PageRows is set for the filtered row count before the rebuild lays out the grid.
    state_.PageRows = std::min(n, AppState::kMaxPageRows);
    SetFilterCommands(true);
    FillGrid(true);
}
