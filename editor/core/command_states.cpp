#include "editor/core/command_states.h"

#include "editor/core/command_ids.h"

void SetNoDocumentStates(CommandStates& states) {
    states.Enable(cmd::kDocumentCommands, false);
    states.Enable(cmd::kFilterOff, false);
    states.Enable(cmd::kSelectLangPair, true);
    for (int id : {cmd::kGlobalRemoveRtf, cmd::kGlobalRemoveXml1, cmd::kGlobalRemoveXml2})
        states.Check(id, false);
    for (int id : {cmd::kFilterOff, cmd::kFilterStandard, cmd::kFilterCustom})
        states.Show(id, false);
}
