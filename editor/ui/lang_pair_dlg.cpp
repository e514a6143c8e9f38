/*
 * Builds the two language-pair dialogs with a shared two-row layout. SelectLangPairDlg fills two
 * read-only owner-drawn lists from one set of entries returned by PreselectLangPair, along with
 * the indexes to preselect. It keeps Esc from cancelling while a list is open and closes any open
 * list before the dialog ends or is destroyed. SelectLangPairSimpleDlg takes two typed codes. Both
 * dialogs pass the pair to AcceptLangPair on OK.
 */
#include <wx/button.h>
#include <wx/odcombo.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "editor/core/settings_dialogs.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/text_field.h"
#include "editor/ui/wxstr.h"

namespace {

// Two labelled fields in a grid, with OK and Cancel below.
void LayOut(wxDialog* dialog, wxWindow* first, wxWindow* second) {
    auto* grid = new wxFlexGridSizer(2, wxSize(10, 8));
    grid->Add(new wxStaticText(dialog, wxID_ANY, "Source language:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(first, 1, wxEXPAND);
    grid->Add(new wxStaticText(dialog, wxID_ANY, "Target language:"), 0, wxALIGN_CENTER_VERTICAL);
    grid->Add(second, 1, wxEXPAND);
    grid->AddGrowableCol(1);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 12);
    top->Add(dialog->CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    dialog->SetSizerAndFit(top);
    dialog->CentreOnParent();
}

} // namespace

SelectLangPairDlg::SelectLangPairDlg(wxWindow* parent, AppState& state)
    : wxDialog(parent, wxID_ANY, "Select Language Pair"), state_(state) {
    // Each list is filled in one call.
    const LangPairLists lists = PreselectLangPair(state_);
    wxArrayString entries;
    entries.reserve(size_t(lists.entries.GetCount()));
    for (int i = 0; i < lists.entries.GetCount(); ++i)
        entries.push_back(ToWx(*lists.entries.ElementAt(i)));
    source_ = new wxOwnerDrawnComboBox(this, kSourceList, wxEmptyString, wxDefaultPosition, wxSize(160, -1), entries,
                                       wxCB_READONLY);
    target_ = new wxOwnerDrawnComboBox(this, kTargetList, wxEmptyString, wxDefaultPosition, wxSize(160, -1), entries,
                                       wxCB_READONLY);
    // The indexes come unchanged from PreselectLangPair.
    source_->SetSelection(lists.source);
    target_->SetSelection(lists.target);
    LayOut(this, source_, target_);
    Bind(wxEVT_BUTTON, &SelectLangPairDlg::OnOk, this, wxID_OK);
    Bind(wxEVT_CHAR_HOOK, &SelectLangPairDlg::OnCharHook, this);
}

// A list's popup still shown while its combo box is destroyed measures its entries through the half-destroyed
// combo box: it is closed first.
SelectLangPairDlg::~SelectLangPairDlg() { DismissLists(); }

void SelectLangPairDlg::DismissLists() {
    // Each list is checked separately, so one open list is closed and the other is left alone.
    for (wxOwnerDrawnComboBox* list : {source_, target_})
        if (list->IsPopupShown())
            list->Dismiss();
}

void SelectLangPairDlg::OnCharHook(wxKeyEvent& event) {
    // The dialog sees the key before the open list does, and would take Esc for Cancel.
    if (event.GetKeyCode() == WXK_ESCAPE && (source_->IsPopupShown() || target_->IsPopupShown())) {
        // Esc is not skipped here, so the dialog never receives it as Cancel.
        DismissLists();
        return;
    }
    event.Skip();
}

void SelectLangPairDlg::OnOk(wxCommandEvent&) {
    // The lists are closed before the dialog ends, while both combo boxes still exist.
    DismissLists();
    // If either list has no selection, the dialog ends with Cancel and AcceptLangPair is not
    // called.
    if (source_->GetSelection() == wxNOT_FOUND || target_->GetSelection() == wxNOT_FOUND) {
        EndModal(wxID_CANCEL);
        return;
    }
    AcceptLangPair(state_, ToCStr(source_->GetString(source_->GetSelection())),
                   ToCStr(target_->GetString(target_->GetSelection())));
    EndModal(wxID_OK);
}

SelectLangPairSimpleDlg::SelectLangPairSimpleDlg(wxWindow* parent, AppState& state)
    : wxDialog(parent, wxID_ANY, "Select Language Pair"), state_(state) {
    // Both fields start from the stored pair.
    source_ = new WholeTextField(this, kSourceEdit, ToWx(state_.SrcLang), 160);
    target_ = new WholeTextField(this, kTargetEdit, ToWx(state_.TgtLang), 160);
    LayOut(this, source_, target_);
    source_->SetFocus();
    Bind(wxEVT_BUTTON, &SelectLangPairSimpleDlg::OnOk, this, wxID_OK);
}

void SelectLangPairSimpleDlg::OnOk(wxCommandEvent&) {
    // The typed texts go to AcceptLangPair unchecked, empty ones included, and this handler always
    // ends with OK.
    AcceptLangPair(state_, ToCStr(source_->GetValue()), ToCStr(target_->GetValue()));
    EndModal(wxID_OK);
}
