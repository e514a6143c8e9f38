#include "editor/ui/cell_editor.h"

#include <wx/textctrl.h>

#include "editor/ui/no_memory.h"

void CellTextEditor::Create(wxWindow* parent, wxWindowID id, wxEvtHandler* handler) {
    // A multi-line control has no length limit; without wrapping, a text without line breaks stays one line, so
    // Home and End go to its start and end.
    DoCreate(parent, id, handler, wxTE_MULTILINE | wxTE_DONTWRAP);
}

void CellTextEditor::BeginEdit(int row, int col, wxGrid* grid) {
    opened_ = grid->GetTable()->GetValue(row, col);
    edited_.clear();
    DoBeginEdit(opened_);
    held_ = Text()->GetValue() == opened_;
    if (held_)
        return;
    // Closed once the grid has finished opening it; EndEdit takes nothing from it.
    Text()->ChangeValue(wxString());
    grid->CallAfter([grid, refused = refused_] {
        CatchNoMemory([&] {
            grid->DisableCellEditControl();
            if (refused)
                refused();
        });
    });
}

bool CellTextEditor::EndEdit(int, int, const wxGrid*, const wxString&, wxString* newval) {
    if (!held_)
        return false;
    wxString value = Text()->GetValue();
    if (value == opened_)
        return false;
    edited_ = std::move(value);
    if (newval)
        *newval = edited_;
    return true;
}

void CellTextEditor::ApplyEdit(int row, int col, wxGrid* grid) {
    grid->GetTable()->SetValue(row, col, edited_);
    edited_.clear();
    opened_.clear();
}

void CellTextEditor::Reset() {
    if (held_ && Text()->GetValue() != opened_) {
        Text()->ChangeValue(opened_);
        Text()->SetInsertionPointEnd();
    }
}
