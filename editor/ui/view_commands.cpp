#include <memory>

#include "editor/core/command_ids.h"
#include "editor/core/command_states.h"
#include "editor/core/document.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/quillon_view.h"

void InstallViewCommands(CMainFrame& frame, CQuillonView& view) {
    GridView& v = view.Logic();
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
    for (const auto& e : edits)
        frame.SetCommandHandler(e.id, [&v, command = e.command] { v.OnEdit(command); });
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
