#include "editor/ui/quillon_view.h"

#include <wx/clipbrd.h>
#include <wx/dc.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include "editor/core/command_ids.h"
#include "editor/ui/wx_ids.h"
#include "editor/ui/wxstr.h"
#include "text/str.h"

namespace {

constexpr int kTimerId = 0x402;

wxColour FromRgb(uint32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }
// AppState keeps colours as 0x00BBGGRR.
wxColour FromBgr(uint32_t bgr) { return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

GridKey KeyOf(int code) {
    switch (code) {
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
        return GridKey::Down;
    case WXK_UP:
    case WXK_NUMPAD_UP:
        return GridKey::Up;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
        return GridKey::PageDown;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
        return GridKey::PageUp;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
        return GridKey::Home;
    case WXK_END:
    case WXK_NUMPAD_END:
        return GridKey::End;
    default:
        return GridKey::Other;
    }
}

} // namespace

// The row-number cell: the number right-aligned on its status colour, with the filter mark at the left while a
// filter is on.
class CQuillonView::RowNumberRenderer : public wxGridCellStringRenderer {
  public:
    explicit RowNumberRenderer(const GridView& logic) : logic_(logic) {}
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override {
        wxGridCellStringRenderer::Draw(grid, attr, dc, rect, row, col, isSelected);
        if (!logic_.RowStatusOf(row + 1).filterMark)
            return;
        const int h = std::min(rect.height - 4, 10), x = rect.x + 3, y = rect.y + (rect.height - h) / 2;
        const wxPoint funnel[] = {{x, y}, {x + h, y}, {x + h / 2 + 1, y + h / 2}, {x + h / 2 + 1, y + h},
                                  {x + h / 2 - 1, y + h}, {x + h / 2 - 1, y + h / 2}};
        dc.SetPen(wxPen(wxColour(0x1F, 0x6F, 0x8B)));
        dc.SetBrush(wxBrush(wxColour(0x5F, 0xA8, 0xC2)));
        dc.DrawPolygon(6, funnel);
    }
    wxGridCellRenderer* Clone() const override { return new RowNumberRenderer(logic_); }

  private:
    const GridView& logic_;
};

// The page as wx asks for it: every cell comes from the logic when it is painted.
class CQuillonView::Table : public wxGridTableBase {
  public:
    explicit Table(CQuillonView& view) : view_(view) {}
    int GetNumberRows() override { return view_.rows_; }
    int GetNumberCols() override { return view_.columns_; }
    bool IsEmptyCell(int, int) override { return false; }
    wxString GetValue(int row, int col) override {
        view_.logic_.CellText(row + 1, col, text_);
        return ToWx(text_);
    }
    void SetValue(int row, int col, const wxString& value) override {
        view_.logic_.OnEndEdit(row + 1, col, ToCStr(value));
    }
    wxString GetColLabelValue(int col) override {
        view_.logic_.HeaderText(col, text_);
        return ToWx(text_);
    }
    wxString GetRowLabelValue(int row) override { return wxString::Format("%d", row + 1); }
    bool CanHaveAttributes() override { return true; }
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind) override {
        auto* attr = new wxGridCellAttr;
        if (!view_.logic_.IsCellEditable(row + 1, col))
            attr->SetReadOnly();
        if (col == 0) {
            const RowStatus status = view_.logic_.RowStatusOf(row + 1);
            attr->SetTextColour(FromRgb(status.text));
            attr->SetBackgroundColour(FromRgb(status.background));
            attr->SetAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
            attr->SetRenderer(new RowNumberRenderer(view_.logic_));
        }
        return attr;
    }

  private:
    CQuillonView& view_;
    CStrW text_;
};

CQuillonView::CQuillonView(wxWindow* parent, AppState& state, CommandStates* commands)
    : wxPanel(parent, wxID_ANY), logic_(state, ViewPorts{this, this, commands}), timer_(this, kTimerId) {
    grid_ = new wxGrid(this, 200, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_SUNKEN);
    table_ = new Table(*this);
    grid_->SetTable(table_, true, wxGrid::wxGridSelectCells);
    grid_->SetRowLabelSize(0);
    grid_->EnableDragGridSize(false);
    grid_->SetDefaultCellOverflow(false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid_, 1, wxEXPAND);
    SetSizer(sizer);

    grid_->Bind(wxEVT_GRID_SELECT_CELL, &CQuillonView::OnSelectCell, this);
    grid_->Bind(wxEVT_GRID_CELL_RIGHT_CLICK, &CQuillonView::OnRightClick, this);
    grid_->Bind(wxEVT_KEY_DOWN, &CQuillonView::OnGridKey, this);
    Bind(wxEVT_TIMER, &CQuillonView::OnTimer, this, kTimerId);

    logic_.OnInitialUpdate();
}

void CQuillonView::SetTimerWork(std::function<void()> work) {
    timerWork_ = std::move(work);
    if (timerWork_)
        timer_.Start(50);
    else
        timer_.Stop();
}

void CQuillonView::CloseViewModes() {
    for (ViewModePane* pane : {scrollPages_, detailed_}) {
        if (pane && pane->IsOn())
            pane->TurnOn(false);
    }
}

void CQuillonView::RestoreViewModes(bool scrollPages, bool detailed) {
    CloseViewModes();
    if (scrollPages && scrollPages_)
        scrollPages_->TurnOn(true);
    if (detailed && detailed_)
        detailed_->TurnOn(true);
}

CQuillonView::~CQuillonView() {
    timer_.Stop();
    logic_.SetDocument(nullptr);
}

// ---- GridPort ----

void CQuillonView::ApplyStyle() {
    const AppState& s = logic_.State();
    int points = s.GridFontSize.ToInt();
    if (points < 1 || points > 400)
        points = 8;
    const wxFont font(wxFontInfo(points).FaceName(ToWx(s.GridFontFace)).Bold(s.GridBold == 700).Italic(s.GridItalic != 0));
    grid_->SetDefaultCellFont(font);
    grid_->SetLabelFont(font);
    grid_->SetDefaultCellTextColour(FromBgr(s.GridFontColor));
    grid_->SetDefaultCellBackgroundColour(FromBgr(s.GridFontBgColor));
    grid_->SetBackgroundColour(FromBgr(s.GridFontBgColor));
    const int height = grid_->GetCharHeight();
    grid_->SetDefaultRowSize(std::max(height, font.GetPixelSize().y) + 6, true);
    grid_->SetColLabelSize(std::max(height, font.GetPixelSize().y) + 8);
}

void CQuillonView::SetShape(int pageRows, int columnCount, bool rebuild) {
    const int rows = pageRows, columns = columnCount + 1;
    if (rows == rows_ && columns == columns_ && !rebuild)
        return;
    wxGridUpdateLocker lock(grid_);
    // Row and column changes reach the grid as table messages: it keeps no cells of its own.
    if (rows < rows_) {
        const int gone = rows_ - rows;
        rows_ = rows;
        wxGridTableMessage m(table_, wxGRIDTABLE_NOTIFY_ROWS_DELETED, rows, gone);
        grid_->ProcessTableMessage(m);
    } else if (rows > rows_) {
        const int added = rows - rows_;
        rows_ = rows;
        wxGridTableMessage m(table_, wxGRIDTABLE_NOTIFY_ROWS_APPENDED, added);
        grid_->ProcessTableMessage(m);
    }
    if (columns < columns_) {
        const int gone = columns_ - columns;
        columns_ = columns;
        wxGridTableMessage m(table_, wxGRIDTABLE_NOTIFY_COLS_DELETED, columns, gone);
        grid_->ProcessTableMessage(m);
    } else if (columns > columns_) {
        const int added = columns - columns_;
        columns_ = columns;
        wxGridTableMessage m(table_, wxGRIDTABLE_NOTIFY_COLS_APPENDED, added);
        grid_->ProcessTableMessage(m);
    }
    if (!rebuild)
        return;
    grid_->ClearSelection();
    // Only the row numbers and the attribute and prop columns fit their contents; the text columns share the
    // width (set by the logic).
    for (int c = 0; c < columns_; ++c)
        if (c != 1 && c != 2)
            grid_->AutoSizeColumn(c, false);
}

void CQuillonView::Refresh() { grid_->Refresh(); }

int CQuillonView::ClientWidth() const {
    // The view fills the frame's client area, also before the frame is first shown and laid out.
    return GetParent() ? GetParent()->GetClientSize().x : GetClientSize().x;
}

int CQuillonView::ColumnWidth(int col) const { return col >= 0 && col < columns_ ? grid_->GetColSize(col) : -1; }

void CQuillonView::SetColumnWidth(int col, int width) {
    if (col >= 0 && col < columns_)
        grid_->SetColSize(col, width);
}

void CQuillonView::SelectCell(int g, int c) {
    if (g < 1 || g > rows_ || c < 0 || c >= columns_)
        return;
    selecting_ = true;
    grid_->ClearSelection();
    grid_->SetGridCursor(g - 1, c);
    grid_->MakeCellVisible(g - 1, c);
    selecting_ = false;
}

void CQuillonView::ScrollIntoView(int g, int c) {
    if (g >= 1 && g <= rows_ && c >= 0 && c < columns_)
        grid_->MakeCellVisible(g - 1, c);
}

bool CQuillonView::IsRowSelected(int g) const {
    const int row = g - 1;
    if (row < 0 || row >= rows_)
        return false;
    if (grid_->GetGridCursorRow() == row && grid_->GetGridCursorCol() >= 1)
        return true;
    for (int c = 1; c < columns_; ++c)
        if (grid_->IsInSelection(row, c))
            return true;
    return false;
}

GridRange CQuillonView::VisibleRange() const {
    GridRange range;
    if (rows_ == 0 || columns_ < 2)
        return range;
    const wxSize size = grid_->GetGridWindow()->GetClientSize();
    const wxPoint topLeft = grid_->CalcUnscrolledPosition(wxPoint(0, 0));
    const wxPoint bottomRight = grid_->CalcUnscrolledPosition(wxPoint(size.x - 1, size.y - 1));
    int firstRow = grid_->YToRow(topLeft.y, true), lastRow = grid_->YToRow(bottomRight.y, true);
    int firstCol = grid_->XToCol(topLeft.x, true), lastCol = grid_->XToCol(bottomRight.x, true);
    if (firstRow < 0 || lastRow < 0 || firstCol < 0 || lastCol < 0)
        return range;
    firstCol = std::max(firstCol, 1);
    if (lastCol < firstCol)
        return range;
    return {firstRow + 1, lastRow + 1, firstCol, lastCol};
}

GridRange CQuillonView::Selection() const {
    const wxGridCellCoordsArray tops = grid_->GetSelectionBlockTopLeft();
    const wxGridCellCoordsArray bottoms = grid_->GetSelectionBlockBottomRight();
    if (!tops.empty() && !bottoms.empty())
        return {tops[0].GetRow() + 1, bottoms[0].GetRow() + 1, tops[0].GetCol(), bottoms[0].GetCol()};
    const wxArrayInt rows = grid_->GetSelectedRows();
    if (!rows.empty())
        return {rows.front() + 1, rows.back() + 1, 0, columns_ - 1};
    const int row = grid_->GetGridCursorRow(), col = grid_->GetGridCursorCol();
    if (row < 0 || col < 0)
        return {};
    return {row + 1, row + 1, col, col};
}

// ---- ClipboardPort ----

void CQuillonView::SetText(const CStrW& text) {
    wxClipboardLocker lock;
    if (!!lock)
        wxTheClipboard->SetData(new wxTextDataObject(ToWx(text)));
}

bool CQuillonView::GetText(CStrW& text) {
    wxClipboardLocker lock;
    if (!lock || !wxTheClipboard->IsSupported(wxDF_UNICODETEXT))
        return false;
    wxTextDataObject data;
    if (!wxTheClipboard->GetData(data))
        return false;
    text = ToCStr(data.GetText());
    return true;
}

// ---- Events ----

void CQuillonView::OnSelectCell(wxGridEvent& event) {
    event.Skip();
    if (!selecting_)
        logic_.OnSelChanged(event.GetRow() + 1, event.GetCol());
}

void CQuillonView::OnRightClick(wxGridEvent& event) {
    PopupState state;
    selecting_ = true;
    const bool show = logic_.OnRightClick(event.GetRow() + 1, event.GetCol(), state);
    selecting_ = false;
    if (!show)
        return;
    // The menu opens where the user clicked.
    const wxPoint point = wxGetMousePosition();
    logic_.State().MenuPointX = point.x;
    logic_.State().MenuPointY = point.y;
    wxMenu menu;
    menu.Append(WxId(cmd::kPopupCut), "Cu&t");
    menu.Append(WxId(cmd::kPopupCopy), "&Copy");
    menu.Append(WxId(cmd::kPopupPaste), "&Paste");
    menu.AppendSeparator();
    menu.AppendCheckItem(WxId(cmd::kRowRemoveRtf), "Remove &RTF tags");
    menu.AppendCheckItem(WxId(cmd::kRowRemoveXml1), "Remove XML tags level &1");
    menu.AppendCheckItem(WxId(cmd::kRowRemoveXml2), "Remove XML tags level &2");
    menu.Append(WxId(cmd::kRowRestoreOriginal), "Restore &original");
    menu.AppendSeparator();
    menu.Append(WxId(cmd::kRowDelete), "&Delete");
    menu.Append(WxId(cmd::kRowInsertBefore), "Insert &before");
    menu.Append(WxId(cmd::kRowInsertAfter), "Insert &after");
    menu.Append(WxId(cmd::kRemoveFromView), "Remove from &view");
    menu.Enable(WxId(cmd::kRowRemoveRtf), state.removeRtfEnabled);
    menu.Check(WxId(cmd::kRowRemoveRtf), state.removeRtfChecked);
    menu.Enable(WxId(cmd::kRowRemoveXml1), state.removeXml1Enabled);
    menu.Check(WxId(cmd::kRowRemoveXml1), state.removeXml1Checked);
    menu.Enable(WxId(cmd::kRowRemoveXml2), state.removeXml2Enabled);
    menu.Check(WxId(cmd::kRowRemoveXml2), state.removeXml2Checked);
    menu.Enable(WxId(cmd::kRowRestoreOriginal), state.restoreEnabled);
    menu.Enable(WxId(cmd::kRemoveFromView), state.removeFromViewEnabled);
    // The commands travel up to the frame, which runs their handlers.
    PopupMenu(&menu, ScreenToClient(point));
}

void CQuillonView::OnGridKey(wxKeyEvent& event) {
    // Ctrl+F, Ctrl+H and Alt+S reach the frame's commands before the grid turns them into typed characters or
    // swallows them.
    const int code = event.GetKeyCode();
    int command = 0;
    if (event.GetModifiers() == wxMOD_CONTROL && (code == 'F' || code == 'H'))
        command = code == 'F' ? cmd::kEditFindAccel : cmd::kEditReplace;
    else if (event.GetModifiers() == wxMOD_ALT && code == 'S')
        command = cmd::kViewScrollPagesAccel;
    if (command) {
        wxCommandEvent menu(wxEVT_MENU, WxId(command));
        wxPostEvent(wxGetTopLevelParent(this), menu);
        return;
    }
    event.Skip(); // the grid moves its selection first
    const GridKey key = KeyOf(event.GetKeyCode());
    if (key == GridKey::Other)
        return;
    const bool ctrl = event.ControlDown();
    CallAfter([this, key, ctrl] { logic_.OnKeyDown(key, ctrl); });
}

void CQuillonView::OnTimer(wxTimerEvent&) {
    if (inTimer_ || !timerWork_)
        return;
    inTimer_ = true;
    timerWork_();
    inTimer_ = false;
}
