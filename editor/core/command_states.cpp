/*
 * Sets the command states for when no document is loaded, and keeps Edit > Undo in step with the
 * detail pane, passing a state on only when it changes.
 */
#include "editor/core/command_states.h"

#include "editor/core/command_ids.h"
#include "editor/core/grid_view.h"

void SetNoDocumentStates(CommandStates& states) {
    states.Enable(cmd::kDocumentCommands, false);
    states.Enable({cmd::kFilterOff, cmd::kEditUndo}, false);
    states.Enable(cmd::kSelectLangPair, true);
    for (int id : {cmd::kGlobalRemoveRtf, cmd::kGlobalRemoveXml1, cmd::kGlobalRemoveXml2})
        states.Check(id, false);
    for (int id : {cmd::kFilterOff, cmd::kFilterStandard, cmd::kFilterCustom})
        states.Show(id, false);
}

void UndoCommandState::Update(bool documentLoaded, const DetailPane* pane) {
    const bool enabled = documentLoaded && pane && pane->IsOn() && pane->CanUndo();
    // enabled_ starts at -1, which neither 0 nor 1 matches, so the first Update always reaches the
    // port.
    if (int(enabled) == enabled_)
        return;
    enabled_ = enabled;
    states_.Enable(cmd::kEditUndo, enabled);
}
