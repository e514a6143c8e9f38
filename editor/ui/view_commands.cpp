#include <memory>

#include <wx/grid.h>
#include <wx/modalhook.h>

#include "editor/core/command_ids.h"
#include "editor/core/command_states.h"
#include "editor/core/document.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/no_memory.h"
#include "editor/ui/quillon_view.h"

namespace {

// Once no dialog is shown: the grid's current cell in sight and the focus in the grid.
void GiveFocusBack(CQuillonView& view) {
    for (wxWindow* window : wxTopLevelWindows)
        if (window->IsShown() && wxDynamicCast(window, wxDialog))
            return;
    wxGrid* grid = view.Grid();
    if (grid->GetGridCursorRow() >= 0 && grid->GetGridCursorCol() >= 0)
        grid->MakeCellVisible(grid->GetGridCursorRow(), grid->GetGridCursorCol());
    // Typing may already have begun in the grid (its cell editor is a child of it): the focus stays there.
    const wxWindow* focus = wxWindow::FindFocus();
    if (!focus || (focus != grid && !grid->IsDescendant(const_cast<wxWindow*>(focus))))
        grid->SetFocus();
}

// When the last modal dialog closes, the keyboard focus goes to the grid's current cell, unless a modeless dialog
// (Find, Replace) is open and keeps it.
class FocusGridAfterDialogs : public wxModalDialogHook {
  public:
    FocusGridAfterDialogs(CMainFrame& frame, CQuillonView& view) : frame_(frame), view_(view) { Register(); }

  protected:
    int Enter(wxDialog*) override {
        ++open_;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {
        if (--open_ > 0)
            return;
        // After the dialog has gone and the toolkit has given the focus back where it was.
        frame_.CallAfter([&view = view_] { CatchNoMemory([&view] { GiveFocusBack(view); }); });
    }

  private:
    CMainFrame& frame_;
    CQuillonView& view_;
    int open_ = 0;
};

} // namespace

void InstallViewCommands(CMainFrame& frame, CQuillonView& view) {
    GridView& v = view.Logic();
    v.SetPrompts(&frame.GetPrompts());
    const struct {
        int id;
        void (GridView::*run)();
    } commands[] = {
        {cmd::kPopupCut, &GridView::GridCut},
        {cmd::kPopupCopy, &GridView::GridCopy},
        {cmd::kPopupPaste, &GridView::GridPaste},
        {cmd::kRowRemoveRtf, &GridView::OnRowRemoveRtf},
        {cmd::kRowRemoveXml1, &GridView::OnRowRemoveXml1},
        {cmd::kRowRemoveXml2, &GridView::OnRowRemoveXml2},
        {cmd::kRowRestoreOriginal, &GridView::OnRowRestoreOriginal},
        {cmd::kRowDelete, &GridView::OnRowDelete},
        {cmd::kRowInsertBefore, &GridView::OnRowInsertBefore},
        {cmd::kRowInsertAfter, &GridView::OnRowInsertAfter},
        {cmd::kRemoveFromView, &GridView::OnRemoveFromView},
        {cmd::kFilterOff, &GridView::OnFilterOff},
    };
    for (const auto& c : commands)
        frame.SetCommandHandler(c.id, [&v, run = c.run] { (v.*run)(); });
    const struct {
        int id;
        EditCommand command;
    } edits[] = {{cmd::kEditCopy, EditCommand::Copy},
                 {cmd::kEditCut, EditCommand::Cut},
                 {cmd::kEditPaste, EditCommand::Paste},
                 {cmd::kEditUndo, EditCommand::Undo}};
    // The keys of these commands reach the frame from every control: the grid's cell editor keeps its own.
    for (const auto& e : edits)
        frame.SetCommandHandler(e.id, [&view, &v, command = e.command] {
            if (!view.RunEditInCellEditor(command))
                v.OnEdit(command);
        });
    // The grid's own Ctrl+C would copy the cells without their quotes: the view's copy runs instead (the cell
    // editor, while open, keeps its own).
    wxGrid* grid = view.Grid();
    grid->Bind(wxEVT_KEY_DOWN, [&v, grid](wxKeyEvent& event) {
        const int code = event.GetKeyCode();
        if (event.GetModifiers() != wxMOD_CONTROL || (code != 'C' && code != WXK_INSERT) ||
            grid->IsCellEditControlShown()) {
            event.Skip();
            return;
        }
        v.GridCopy();
    });
    // The hook lives as long as the frame's handlers.
    auto hook = std::make_shared<FocusGridAfterDialogs>(frame, view);
    frame.Bind(wxEVT_DESTROY, [hook](wxWindowDestroyEvent& event) { event.Skip(); });
    // Undo is greyed whenever nothing can be undone; looked at whenever the window goes idle, so the state is
    // right before the next key or click reaches the menu.
    frame.Bind(wxEVT_IDLE, [&v, undo = std::make_shared<UndoCommandState>(frame.States())](wxIdleEvent& event) {
        undo->Update(v.Document() && v.Document()->Model().IsLoaded(), v.Ports().detail);
        event.Skip();
    });
    if (v.Ports().filters) {
        frame.SetCommandHandler(cmd::kFilterStandard, [&v] { v.OnFilterStandard(); });
        frame.SetCommandHandler(cmd::kFilterCustom, [&v] { v.OnFilterCustom(); });
    }
    frame.SetCommandHandler(cmd::kFormatFont, [&frame, &v] {
        AppState& state = frame.State();
        if (SelFontDlg(&frame, state).ShowModal() == wxID_OK)
            state.SaveSettings();
        else
            state.LoadSettings();
        v.FillGrid(false);
    });
}
