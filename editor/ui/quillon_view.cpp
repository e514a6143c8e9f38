#include "editor/ui/quillon_view.h"

#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include <wx/bmpbuttn.h>
#include <wx/clipbrd.h>
#include <wx/dc.h>
#include <wx/dcmemory.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textentry.h>
#include <wx/utils.h>

#include "editor/core/command_ids.h"
#include "editor/core/prompts.h"
#include "editor/ui/cell_editor.h"
#include "editor/ui/no_memory.h"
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

// Every cell of the page: the text the logic shows for it (a long text cut), and in the row-number column the
// number right-aligned beside the filter mark while a filter is on.
class CQuillonView::CellRenderer : public wxGridCellStringRenderer {
  public:
    explicit CellRenderer(const GridView& logic) : logic_(logic) {}
    void Draw(wxGrid& grid, wxGridCellAttr& attr, wxDC& dc, const wxRect& rect, int row, int col,
              bool isSelected) override {
        wxGridCellRenderer::Draw(grid, attr, dc, rect, row, col, isSelected); // the background
        SetTextColoursAndFont(grid, attr, dc, isSelected);
        if (col == 0) {
            DrawNumber(grid, dc, rect, row);
            return;
        }
        wxRect textRect = rect;
        textRect.Deflate(1, 1);
        int hAlign = wxALIGN_LEFT, vAlign = wxALIGN_CENTRE;
        attr.GetAlignment(&hAlign, &vAlign);
        grid.DrawTextRectangle(dc, ShownText(row, col), textRect, hAlign, vAlign);
    }
    wxSize GetBestSize(wxGrid&, wxGridCellAttr& attr, wxDC& dc, int row, int col) override {
        if (!fitting_)
            return DoGetBestSize(attr, dc, ShownText(row, col));
        // A size depends on the text and the font only: while columns are fitted, each text is measured once.
        const wxFont font = attr.GetFont();
        if (!font.IsSameAs(fittedFont_)) {
            fitted_.clear();
            fittedFont_ = font;
        }
        logic_.CellShownText(row + 1, col, text_);
        auto [at, fresh] = fitted_.try_emplace(std::u16string(text_.GetBuffer(), size_t(text_.GetLength())));
        if (fresh)
            at->second = DoGetBestSize(attr, dc, ToWx(text_));
        return at->second;
    }
    wxGridCellRenderer* Clone() const override { return new CellRenderer(logic_); }
    // Fits the grid's columns from `first` on to their contents and headers.
    void FitColumns(wxGrid& grid, int first, int columns) {
        fitting_ = true;
        for (int c = first; c < columns; ++c)
            grid.AutoSizeColumn(c, false);
        fitting_ = false;
        fitted_.clear();
        fittedFont_ = wxNullFont;
    }

  private:
    wxString ShownText(int row, int col) {
        logic_.CellShownText(row + 1, col, text_);
        return ToWx(text_);
    }
    // The row number ends kNumberMargin pixels before the column's right end, where the logic's width of the
    // column (the widest number of the page with kNumberMargin on either side, and the filter mark) puts it. The
    // cell's rectangle leaves out the grid line, which is part of the column's width; wx's own right alignment
    // would keep a further pixel free and cut the number's first digit.
    void DrawNumber(wxGrid& grid, wxDC& dc, const wxRect& rect, int row) {
        wxRect textRect = rect;
        if (logic_.RowStatusOf(row + 1).filterMark) {
            DrawFilterMark(dc, rect);
            textRect.x += kFilterMarkWidth;
            textRect.width -= kFilterMarkWidth;
        }
        if (textRect.width <= 0)
            return;
        const wxString number = ShownText(row, 0);
        wxCoord width = 0, height = 0;
        dc.GetTextExtent(number, &width, &height);
        wxDCClipper clip(dc, textRect);
        dc.DrawText(number, rect.x + grid.GetColSize(0) - kNumberMargin - width, rect.y + (rect.height - height) / 2);
    }
    static void DrawFilterMark(wxDC& dc, const wxRect& rect) {
        const int h = std::min(rect.height - 4, 10), x = rect.x + (kFilterMarkWidth - h) / 2 + 1,
                  y = rect.y + (rect.height - h) / 2;
        const wxPoint funnel[] = {{x, y}, {x + h, y}, {x + h / 2 + 1, y + h / 2}, {x + h / 2 + 1, y + h},
                                  {x + h / 2 - 1, y + h}, {x + h / 2 - 1, y + h / 2}};
        dc.SetPen(wxPen(wxColour(0x1F, 0x6F, 0x8B)));
        dc.SetBrush(wxBrush(wxColour(0x5F, 0xA8, 0xC2)));
        dc.DrawPolygon(6, funnel);
    }

    const GridView& logic_;
    CStrW text_;
    bool fitting_ = false;
    wxFont fittedFont_;
    std::unordered_map<std::u16string, wxSize> fitted_;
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
        if (!view_.logic_.IsCellEditable(row + 1, col)) {
            attr->SetReadOnly();
        } else {
            view_.editor_->IncRef();
            attr->SetEditor(view_.editor_);
        }
        view_.renderer_->IncRef();
        attr->SetRenderer(view_.renderer_);
        if (col == 0) {
            const RowStatus status = view_.logic_.RowStatusOf(row + 1);
            attr->SetTextColour(FromRgb(status.text));
            attr->SetBackgroundColour(FromRgb(status.background));
            attr->SetAlignment(wxALIGN_RIGHT, wxALIGN_CENTRE);
        }
        return attr;
    }

  private:
    CQuillonView& view_;
    CStrW text_;
};

namespace {

// The grid, which can run at once what was queued for it. wx closes a cell editor that lost its focus (as it does
// when Return ends an edit) only when the program next looks at its queue: keys or a click that come before that
// (typed ahead of a busy program) may open the next editor first, which the late close would then shut, and the next
// letter would replace the cell's text instead of going into the edit.
class QueuedGrid : public wxGrid {
  public:
    using wxGrid::wxGrid;
    void RunQueued() {
        // Each call runs one queued event; one that may not run now stays queued, so the count bounds the loop.
        for (size_t n = m_pendingEvents ? m_pendingEvents->GetCount() : 0;
             n > 0 && m_pendingEvents && !m_pendingEvents->IsEmpty(); --n)
            ProcessPendingEvents();
    }
};

} // namespace

CQuillonView::CQuillonView(wxWindow* parent, AppState& state, CommandStates* commands)
    : wxPanel(parent, wxID_ANY), logic_(state, ViewPorts{this, this, commands}), timer_(this, kTimerId) {
    grid_ = new QueuedGrid(this, 200, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS | wxBORDER_SUNKEN);
    table_ = new Table(*this);
    renderer_ = new CellRenderer(logic_);
    editor_ = new CellTextEditor([this] { logic_.TellEditInDetailedView(); });
    grid_->SetTable(table_, true, wxGrid::wxGridSelectCells);
    grid_->SetRowLabelSize(0);
    grid_->EnableDragGridSize(false);
    grid_->SetDefaultCellOverflow(false);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid_, 1, wxEXPAND);
    SetSizer(sizer);

    grid_->Bind(wxEVT_GRID_SELECT_CELL, &CQuillonView::OnSelectCell, this);
    grid_->Bind(wxEVT_GRID_CELL_RIGHT_CLICK, &CQuillonView::OnRightClick, this);
    grid_->Bind(wxEVT_GRID_EDITOR_SHOWN, &CQuillonView::OnEditorShown, this);
    grid_->Bind(wxEVT_GRID_EDITOR_HIDDEN, &CQuillonView::OnEditorHidden, this);
    grid_->Bind(wxEVT_KEY_DOWN, &CQuillonView::OnGridKey, this);
    // A click may open an editor: what was queued for the grid runs first.
    for (const wxEventTypeTag<wxMouseEvent>& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_DCLICK})
        grid_->GetGridWindow()->Bind(type, [this](wxMouseEvent& e) {
            static_cast<QueuedGrid*>(grid_)->RunQueued();
            e.Skip();
        });
    // The wheel and the scroll bars scroll the grid too.
    grid_->GetGridWindow()->Bind(wxEVT_MOUSEWHEEL, [this](wxMouseEvent& e) {
        DropClosedEditor();
        e.Skip();
    });
    for (const wxEventTypeTag<wxScrollWinEvent>& type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
          wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        grid_->Bind(type, [this](wxScrollWinEvent& e) {
            DropClosedEditor();
            e.Skip();
        });
    grid_->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        e.Skip();
        KeepNumberColumnFrozen();
    });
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

void CQuillonView::CommitCellEdit() {
    if (grid_->IsCellEditControlEnabled())
        grid_->DisableCellEditControl();
}

void CQuillonView::HidePane(wxWindow* pane) {
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && (focus == pane || pane->IsDescendant(focus)))
        grid_->SetFocus();
    pane->Hide();
}

CQuillonView::~CQuillonView() {
    timer_.Stop();
    logic_.SetDocument(nullptr);
    renderer_->DecRef();
    editor_->DecRef();
}

wxFont GridFont(const AppState& s) {
    int points = s.GridFontSize.ToInt();
    if (points < 1 || points > 400)
        points = 8;
    return wxFont(wxFontInfo(points).FaceName(ToWx(s.GridFontFace)).Bold(s.GridBold == 700).Italic(s.GridItalic != 0));
}

wxBitmapButton* NewCloseButton(wxWindow* parent) {
    const int size = std::max(parent->FromDIP(12), 8);
    wxBitmap bitmap(size, size, 32);
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(parent->GetForegroundColour(), std::max(2, size / 6)));
        dc.DrawLine(1, 1, size - 1, size - 1);
        dc.DrawLine(size - 2, 1, 0, size - 1);
    }
    wxImage image = bitmap.ConvertToImage();
    image.SetMaskColour(255, 255, 255);
    auto* button = new wxBitmapButton(parent, wxID_CLOSE, wxBitmap(image));
    button->SetToolTip("Close");
    return button;
}

// ---- GridPort ----

void CQuillonView::ApplyStyle() {
    const AppState& s = logic_.State();
    const wxFont font = GridFont(s);
    const bool newFont = font != grid_->GetDefaultCellFont();
    grid_->SetDefaultCellFont(font);
    grid_->SetLabelFont(font);
    grid_->SetDefaultCellTextColour(FromBgr(s.GridFontColor));
    grid_->SetDefaultCellBackgroundColour(FromBgr(s.GridFontBgColor));
    grid_->SetBackgroundColour(FromBgr(s.GridFontBgColor));
    const int height = grid_->GetCharHeight();
    grid_->SetDefaultRowSize(std::max(height, font.GetPixelSize().y) + 6, true);
    grid_->SetColLabelSize(std::max(height, font.GetPixelSize().y) + 8);
    // The headers and values of the attribute and prop columns fit the new font (the logic sizes the number
    // column and keeps the user's widths of the text columns).
    if (newFont)
        renderer_->FitColumns(*grid_, 3, columns_);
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
    // The attribute and prop columns fit their contents; the logic sets the widths of the others.
    renderer_->FitColumns(*grid_, 3, columns_);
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
    if (col == 0)
        KeepNumberColumnFrozen();
}

int CQuillonView::TextWidth(const CStrW& text) const {
    int w = 0, h = 0;
    const wxFont font = grid_->GetDefaultCellFont();
    grid_->GetTextExtent(ToWx(text), &w, &h, nullptr, nullptr, &font);
    return w;
}

void CQuillonView::KeepNumberColumnFrozen() {
    // wx freezes columns only while they fit in the window; a narrow window tries again when it grows.
    if (grid_->GetNumberFrozenCols() != 1 && columns_ > 1)
        grid_->FreezeTo(0, 1);
}

void CQuillonView::SelectCell(int g, int c) {
    if (g < 1 || g > rows_ || c < 0 || c >= columns_)
        return;
    DropClosedEditor();
    selecting_ = true;
    grid_->SetGridCursor(g - 1, c);
    // A one-cell block: the grid draws its cursor only while it has the focus, a selection also without it (a
    // found cell shows while the find dialog has the focus).
    grid_->SelectBlock(g - 1, c, g - 1, c);
    grid_->MakeCellVisible(g - 1, c);
    selecting_ = false;
}

void CQuillonView::ScrollIntoView(int g, int c) {
    if (g < 1 || g > rows_ || c < 0 || c >= columns_)
        return;
    DropClosedEditor();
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
    // The window of the scrolling cells starts after the frozen number column.
    int frozen = 0;
    for (int c = 0; c < grid_->GetNumberFrozenCols(); ++c)
        frozen += grid_->GetColSize(c);
    const wxPoint topLeft = grid_->CalcUnscrolledPosition(wxPoint(frozen, 0));
    const wxPoint bottomRight = grid_->CalcUnscrolledPosition(wxPoint(frozen + size.x - 1, size.y - 1));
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

bool CQuillonView::RunEditInCellEditor(EditCommand command) {
    if (!grid_->IsCellEditControlShown())
        return false;
    wxGridCellEditor* editor = grid_->GetCellEditor(grid_->GetGridCursorRow(), grid_->GetGridCursorCol());
    auto* text = dynamic_cast<wxTextEntry*>(editor ? editor->GetControl() : nullptr);
    const bool focused = text && editor->GetControl() == wxWindow::FindFocus();
    if (editor)
        editor->DecRef();
    if (!focused)
        return false;
    switch (command) {
    case EditCommand::Copy: text->Copy(); break;
    case EditCommand::Cut: text->Cut(); break;
    case EditCommand::Paste: text->Paste(); break;
    case EditCommand::Undo: text->Undo(); break;
    }
    return true;
}

// ---- ClipboardPort ----

namespace {

// The clipboard's text as the toolkit's callbacks hand it over: to another program that asks for the text Quillon
// put there, and from the program that put a text there when Quillon reads it. Memory that runs out in them is
// caught inside the callback (the toolkit's C code is below it) and noted; the read that asked fails as short of
// memory once the toolkit has given it back.
class ClipboardText : public wxTextDataObject {
  public:
    explicit ClipboardText(const wxString& text = wxString()) : wxTextDataObject(text) {}
    ~ClipboardText() override {
        if (onClipboard == this)
            onClipboard = nullptr;
    }
    using wxTextDataObject::GetDataHere;
    using wxTextDataObject::GetDataSize;
    using wxTextDataObject::SetData;
    size_t GetDataSize(const wxDataFormat& format) const override {
        size_t size = 0;
        Caught([&] { size = wxTextDataObject::GetDataSize(format); });
        return size;
    }
    bool GetDataHere(const wxDataFormat& format, void* buf) const override {
        bool done = false;
        Caught([&] { done = wxTextDataObject::GetDataHere(format, buf); });
        return done;
    }
    bool SetData(const wxDataFormat& format, size_t len, const void* buf) override {
        bool done = false;
        Caught([&] { done = wxTextDataObject::SetData(format, len, buf); });
        return done;
    }

    // The text that Quillon put on the clipboard while it is there (the toolkit deletes it once another program
    // takes the clipboard): a paste reads it without a round trip through the toolkit.
    static const ClipboardText* onClipboard;
    // Set by a callback that memory ran out in.
    static bool memoryShort;

  private:
    template <typename Step> static void Caught(Step&& step) {
        if (!RunCatchingNoMemory(step))
            memoryShort = true;
    }
};

const ClipboardText* ClipboardText::onClipboard = nullptr;
bool ClipboardText::memoryShort = false;

} // namespace

void CQuillonView::SetText(const CStrW& text) {
    auto data = std::make_unique<ClipboardText>(ToWx(text));
    wxClipboardLocker lock;
    if (!lock)
        return;
    const ClipboardText* set = data.get();
    if (wxTheClipboard->SetData(data.release()))
        ClipboardText::onClipboard = set;
}

bool CQuillonView::GetText(CStrW& text) {
    if (ClipboardText::onClipboard) {
        text = ToCStr(ClipboardText::onClipboard->GetText());
        return true;
    }
    ClipboardText data;
    ClipboardText::memoryShort = false;
    bool got = false;
    {
        wxClipboardLocker lock;
        got = !!lock && wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && wxTheClipboard->GetData(data);
    }
    if (ClipboardText::memoryShort)
        throw std::bad_alloc();
    if (!got)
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

void CQuillonView::OnEditorShown(wxGridEvent& event) {
    if (logic_.CanEditInCell(event.GetRow() + 1, event.GetCol())) {
        event.Skip();
        return;
    }
    // The editor stays closed; the message waits until the grid has finished with the key or click.
    event.Veto();
    CallAfter([this] { CatchNoMemory([this] { logic_.TellEditInDetailedView(); }); });
}

void CQuillonView::OnEditorHidden(wxGridEvent& event) {
    event.Skip();
    CallAfter([this] { CatchNoMemory([this] { DropClosedEditor(); }); });
}

void CQuillonView::DropClosedEditor() {
    // A hidden control stays a child of the grid's window, and wx moves every child as the grid scrolls, hidden or
    // not, which GTK answers with a critical warning each time. The control goes once the edit has ended (the next
    // edit creates it again): when the program is idle, or before the grid scrolls, whichever comes first.
    if (!grid_->IsCellEditControlEnabled() && editor_->IsCreated())
        editor_->Destroy();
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
    // Keys typed ahead of a busy program wait in its queue and come here one after the other, before it is idle:
    // the key before this one has its whole effect first (such as Ctrl+Home's move to the first page), so that this
    // one acts on the cell the user chose.
    RunPendingKey();
    static_cast<QueuedGrid*>(grid_)->RunQueued(); // a key may open an editor
    DropClosedEditor();
    event.Skip(); // the grid moves its selection first
    const GridKey key = KeyOf(event.GetKeyCode());
    if (key == GridKey::Other)
        return;
    pendingKey_.emplace(key, event.ControlDown());
    CallAfter([this] { CatchNoMemory([this] { RunPendingKey(); }); });
}

void CQuillonView::RunPendingKey() {
    if (!pendingKey_)
        return;
    const auto [key, ctrl] = *pendingKey_;
    pendingKey_.reset();
    logic_.OnKeyDown(key, ctrl);
}

void CQuillonView::OnTimer(wxTimerEvent&) {
    if (inTimer_ || !timerWork_)
        return;
    struct Running {
        bool& flag;
        explicit Running(bool& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running(inTimer_);
    timerWork_();
}
