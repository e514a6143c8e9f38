// The in-place editor of the grid's Source and Translation cells.
#pragma once

#include <functional>
#include <wx/grid.h>

// A text control that holds a segment whole, however long (a one-line GTK entry keeps at most 65,535 characters
// and would cut a longer text as it opens), on one line that scrolls sideways. Only a text the user changed is an
// edit: leaving the editor, by Return, Esc or another cell, with the text it opened on stores nothing. Should the
// control not give back the very text it was opened on, the editor closes again without an edit and `refused`
// runs.
class CellTextEditor : public wxGridCellTextEditor {
  public:
    explicit CellTextEditor(std::function<void()> refused) : refused_(std::move(refused)) {}

    void Create(wxWindow* parent, wxWindowID id, wxEvtHandler* handler) override;
    void BeginEdit(int row, int col, wxGrid* grid) override;
    bool EndEdit(int row, int col, const wxGrid* grid, const wxString& oldval, wxString* newval) override;
    void ApplyEdit(int row, int col, wxGrid* grid) override;
    void Reset() override;
    // Return without Ctrl ends the edit in the grid; Ctrl+Return puts a line break into the text.
    void HandleReturn(wxKeyEvent& event) override { event.Skip(); }
    wxGridCellEditor* Clone() const override { return new CellTextEditor(refused_); }

  private:
    std::function<void()> refused_;
    wxString opened_;  // the text the editor opened on
    bool held_ = false; // the control holds opened_ exactly
    wxString edited_;  // the changed text that EndEdit took, for ApplyEdit
};
