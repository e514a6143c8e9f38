// Quillon's view: a wxGrid over a virtual table of the current page. The logic (row window, notifications,
// commands) is GridView in editor/core; this class is its grid, its clipboard and the document's view.
//
// wx row r of the grid is grid row r + 1 of the logic (the header is the column-label row); wx column c is
// column c. That mapping lives in this file alone.
#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <wx/panel.h>
#include <wx/timer.h>

#include "editor/core/document.h"
#include "editor/core/grid_view.h"

class CellTextEditor;
class wxBitmapButton;
class wxFont;
class wxGrid;
class wxGridEvent;
class wxKeyEvent;

// The grid's font as AppState describes it (face, size in points, bold, italic); the detailed view's fields take
// it too.
wxFont GridFont(const AppState& state);

// The "x" button that closes a docked pane, drawn in the window's text colour.
wxBitmapButton* NewCloseButton(wxWindow* parent);

// A pane that stands for one view mode (the scroll-pages bar, the detailed view).
class ViewModePane {
  public:
    virtual ~ViewModePane() = default;
    virtual bool IsOn() const = 0;
    // Shows or hides the pane as its View command does (hiding the detailed view settles its edits first).
    virtual void TurnOn(bool on) = 0;
};

class CQuillonView : public wxPanel, public GridPort, public ClipboardPort, public DocumentView {
  public:
    CQuillonView(wxWindow* parent, AppState& state, CommandStates* commands);
    ~CQuillonView() override;

    GridView& Logic() { return logic_; }
    wxGrid* Grid() const { return grid_; }
    void SetDocument(CQuillonDoc* document) { logic_.SetDocument(document); }
    // Runs work on every tick of the view's 50 ms timer (the paging of the scroll-pages pane); the timer runs
    // while there is work.
    void SetTimerWork(std::function<void()> work);
    void SetScrollPagesPane(ViewModePane* pane) { scrollPages_ = pane; }
    void SetDetailedPane(ViewModePane* pane) { detailed_ = pane; }
    // Hides a docked pane; when it held the focus, the grid takes it (a window without a focused control
    // receives no keys).
    void HidePane(wxWindow* pane);

    // GridPort
    void ApplyStyle() override;
    void SetShape(int pageRows, int columnCount, bool rebuild) override;
    void Refresh() override;
    int ClientWidth() const override;
    int ColumnWidth(int col) const override;
    void SetColumnWidth(int col, int width) override;
    int TextWidth(const CStrW& text) const override;
    void SelectCell(int g, int c) override;
    void ScrollIntoView(int g, int c) override;
    bool IsRowSelected(int g) const override;
    GridRange VisibleRange() const override;
    GridRange Selection() const override;
    // GridPort and DocumentView: ends the grid's in-place edit as Return does (a changed text goes into the model).
    void CommitCellEdit() override;

    // The grid's in-place editor has the focus: it runs the command (Undo only where the control has it) and
    // true comes back.
    bool RunEditInCellEditor(EditCommand command);

    // ClipboardPort
    void SetText(const CStrW& text) override;
    bool GetText(CStrW& text) override;

    // DocumentView
    void OnUpdate(ViewHint hint) override { logic_.OnUpdate(hint); }
    bool ScrollPagesOn() const override { return scrollPages_ && scrollPages_->IsOn(); }
    bool DetailedOn() const override { return detailed_ && detailed_->IsOn(); }
    void CloseViewModes() override;
    void RestoreViewModes(bool scrollPages, bool detailed) override;
    void SettleEdits() override { logic_.SettleEdits(); }

  private:
    class Table;
    class CellRenderer;
    void OnSelectCell(wxGridEvent& event);
    void OnRightClick(wxGridEvent& event);
    // The in-place editor is about to open: a text too long for it stays closed.
    void OnEditorShown(wxGridEvent& event);
    // The in-place editor has closed: its control goes (DropClosedEditor).
    void OnEditorHidden(wxGridEvent& event);
    // The control of an in-place editor that is no longer open is destroyed.
    void DropClosedEditor();
    void OnGridKey(wxKeyEvent& event);
    // Gives the logic the grid key it has not seen yet, if any.
    void RunPendingKey();
    void OnTimer(wxTimerEvent& event);
    // Column 0 stays in place while the other columns scroll sideways.
    void KeepNumberColumnFrozen();

    GridView logic_;
    wxGrid* grid_ = nullptr;
    Table* table_ = nullptr;
    CellRenderer* renderer_ = nullptr; // shared by every cell's attribute
    CellTextEditor* editor_ = nullptr; // shared by the attributes of the editable cells
    int rows_ = 0;    // wx rows the table reports
    int columns_ = 0; // wx columns, row-number column included
    bool selecting_ = false; // a selection made by the logic itself: no notification
    // A key the grid has moved on and the logic has yet to see (it sees it once the grid is done, or before the
    // next key).
    std::optional<std::pair<GridKey, bool>> pendingKey_; // the key and whether Ctrl was down
    wxTimer timer_;
    bool inTimer_ = false;
    std::function<void()> timerWork_;
    ViewModePane* scrollPages_ = nullptr;
    ViewModePane* detailed_ = nullptr;
};

class CMainFrame;
// The view's commands in the frame: Edit's clipboard and undo, the popup's commands, Filters > Off and Format >
// Font (which refills the grid with the chosen font). The standard and custom filter commands are added with
// their dialogs (GridView::SetFilterDialogs).
void InstallViewCommands(CMainFrame& frame, CQuillonView& view);
