#include <wx/grid.h>

#include "editor/core/command_ids.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/quillon_view.h"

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
