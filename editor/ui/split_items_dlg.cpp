/*
 * Asks for the number of items per file, titled for a new file or for split files by
 * state.NewFileMode, and starting from state.NumSplitItems. The field takes digits only. OK checks
 * the text with SplitCountProblem, and only a text with no problem is parsed and stored through
 * AcceptSplitCount before the dialog closes.
 */
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include "editor/core/prompts.h"
#include "editor/core/settings_dialogs.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/text_field.h"
#include "editor/ui/wxstr.h"

NumSplitItemsDlg::NumSplitItemsDlg(wxWindow* parent, AppState& state, Prompts& prompts)
    : wxDialog(parent, wxID_ANY,
               state.NewFileMode ? "Number of Items in New file" : "Number of Items in Split files"),
      state_(state), prompts_(prompts) {
    auto* label = new wxStaticText(this, kLabel,
                                   state.NewFileMode ? "Num of Items in New file:" : "Num of Items in Split files:");
    // WholeTextField keeps the field one line high at a width of 120 whatever the length of the
    // count typed.
    count_ = new WholeTextField(this, kCount, wxString::Format("%d", state.NumSplitItems), 120,
                                wxTextValidator(wxFILTER_DIGITS));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(label, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 10);
    row->Add(count_, 1);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 12);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    SetSizerAndFit(top);
    CentreOnParent();
    count_->SetFocus();
    count_->SelectAll();
    Bind(wxEVT_BUTTON, &NumSplitItemsDlg::OnOk, this, wxID_OK);
}

void NumSplitItemsDlg::OnOk(wxCommandEvent&) {
    const CStrW text = ToCStr(count_->GetValue());
    const CStrW problem = SplitCountProblem(text);
    // A rejected count keeps the dialog open with its text selected, so the next keystroke
    // replaces it.
    if (!problem.IsEmpty()) {
        prompts_.Fail(problem);
        count_->SetFocus();
        count_->SelectAll();
        return;
    }
    // Dereferencing ParseSplitCount's result relies on SplitCountProblem returning empty only for
    // a text that parses.
    AcceptSplitCount(state_, static_cast<int>(*ParseSplitCount(text)));
    EndModal(wxID_OK);
}
