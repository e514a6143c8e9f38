/*
 * Builds the filter dialogs on the rules in editor/core/filter_dialogs.h: each dialog lays out its
 * controls, forwards the user's choice to a core object (CustomFilterChooser, CustomFilterEditor,
 * or the Accept functions) and closes or stays open depending on what that call returns. The
 * custom-filter dialog owns the chooser and opens the editor. The editor owns its
 * CustomFilterEditor, which asks for a name through NewFilterNameDlg when saving needs one.
 * FrameFilterDialogs connects the grid view's FilterDialogs interface to these dialogs over the
 * main frame.
 */
#include "editor/ui/filter_dlgs.h"

#include <utility>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "editor/core/document.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/status_bar.h"
#include "editor/ui/wxstr.h"
#include "text/files.h"
#include "tmx/model.h"

namespace {

// The low three bytes are read by wxColour::SetRGB as red, green and blue from the lowest byte up,
// so 0x0000FF is red; the top byte is dropped.
wxColour FromColorRef(uint32_t value) {
    wxColour c;
    c.SetRGB(value & 0xFFFFFF);
    return c;
}

// A group box around control and the dialog's buttons below it.
void LayOut(wxDialog* dialog, const wxString& group, wxWindow* control, wxSizer* buttons) {
    auto* box = new wxStaticBoxSizer(wxVERTICAL, dialog, group);
    box->Add(control, 1, wxEXPAND | wxALL, 6);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(box, 1, wxEXPAND | wxALL, 12);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
    dialog->SetSizerAndFit(top);
    dialog->CentreOnParent();
}

// Buttons appear left to right in the order given, each 6 pixels from the one before; only the one
// whose id equals defaultId answers Return.
wxSizer* ButtonRow(wxDialog* dialog, std::initializer_list<std::pair<int, const char*>> buttons, int defaultId) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    for (const auto& [id, label] : buttons) {
        auto* button = new wxButton(dialog, id, label);
        if (id == defaultId)
            button->SetDefault();
        row->Add(button, 0, wxLEFT, 6);
    }
    return row;
}

// The editor's paragraphs are separated by one line break: CR LF and lone CRs of the file become LF.
wxString EditorText(const CStrW& text) {
    // Example: "a\r\nb\rc" becomes "a\nb\nc", because a CR followed by LF skips the LF and yields
    // one LF.
    std::u16string out;
    const char16_t* p = text.GetBuffer();
    const int n = text.GetLength();
    for (int k = 0; k < n; ++k) {
        if (p[k] == u'\r') {
            if (k + 1 < n && p[k + 1] == u'\n')
                ++k;
            out.push_back(u'\n');
        } else {
            out.push_back(p[k]);
        }
    }
    return ToWx(out);
}

} // namespace

// ---- SelStandardFilterDlg ----

SelStandardFilterDlg::SelStandardFilterDlg(wxWindow* parent, AppState& state)
    : wxDialog(parent, wxID_ANY, "Standard Filter"), state_(state) {
    wxArrayString names;
    for (const char16_t* name : StandardFilterNames)
        names.push_back(ToWx(CStrW(name)));
    list_ = new wxChoice(this, kList, wxDefaultPosition, wxDefaultSize, names);
    // StandardFilterSelection gives the row to preselect from the stored settings.
    list_->SetSelection(StandardFilterSelection(state_));
    LayOut(this, "Filter", list_, ButtonRow(this, {{wxID_OK, "Apply"}, {wxID_CANCEL, "Cancel"}}, wxID_OK));
    Bind(wxEVT_BUTTON, &SelStandardFilterDlg::OnApply, this, wxID_OK);
}

void SelStandardFilterDlg::OnApply(wxCommandEvent&) {
    // The chosen row goes to AcceptStandardFilter, which stores and saves it; the dialog then
    // always ends with OK.
    AcceptStandardFilter(state_, list_->GetSelection());
    EndModal(wxID_OK);
}

// ---- FilterNameList ----

FilterNameList::FilterNameList(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxVListBox(parent, id, wxDefaultPosition, size, wxBORDER_THEME) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOX));
}

void FilterNameList::Set(wxArrayString names) {
    // The names are moved in, and the virtual list only learns the row count, so rows are drawn on
    // demand.
    names_ = std::move(names);
    SetItemCount(names_.size());
    // Clearing the selection keeps an index from the previous names from pointing at a different
    // filter; FillList restores one afterwards if it has one.
    SetSelection(wxNOT_FOUND);
    RefreshAll();
}

wxString FilterNameList::GetStringSelection() const {
    const int selected = GetSelection();
    // An empty string means no row is selected.
    return selected == wxNOT_FOUND ? wxString() : names_[size_t(selected)];
}

void FilterNameList::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    dc.SetFont(GetFont());
    dc.SetTextForeground(wxSystemSettings::GetColour(IsSelected(n) ? wxSYS_COLOUR_HIGHLIGHTTEXT
                                                                   : wxSYS_COLOUR_LISTBOXTEXT));
    // The text is inset 4 pixels from the left and 2 from the top, which matches the 4 extra
    // pixels of row height in OnMeasureItem.
    dc.DrawText(names_[n], rect.x + 4, rect.y + 2);
}

// Every row has the same height: one line of the list's font plus 2 pixels above and below.
wxCoord FilterNameList::OnMeasureItem(size_t) const { return GetCharHeight() + 4; }

// ---- SelCustomFilterDlg ----

SelCustomFilterDlg::SelCustomFilterDlg(wxWindow* parent, AppState& state, Prompts& prompts, Progress* progress,
                                       CTmxModel* model, const CStrW& folder)
    : wxDialog(parent, wxID_ANY, "Custom Filter"), state_(state), prompts_(prompts), model_(model),
      chooser_(state, prompts, progress, folder) {
    list_ = new FilterNameList(this, kList, wxSize(260, 220));
    LayOut(this, "Custom filters", list_,
           ButtonRow(this, {{wxID_OK, "Apply"}, {kEdit, "Edit"}, {kNew, "New"}, {wxID_CANCEL, "Cancel"}}, wxID_OK));
    // The list is filled after layout, so the focus it sets lands in a control that is already
    // placed.
    FillList();
    Bind(wxEVT_BUTTON, &SelCustomFilterDlg::OnApply, this, wxID_OK);
    Bind(wxEVT_BUTTON, &SelCustomFilterDlg::OnEdit, this, kEdit);
    Bind(wxEVT_BUTTON, &SelCustomFilterDlg::OnNew, this, kNew);
}

void SelCustomFilterDlg::FillList() {
    // Fill loads the filter names and returns the row to select; a negative value means no row is
    // selected.
    const int selected = chooser_.Fill();
    const FilterList& list = chooser_.List();
    wxArrayString names;
    names.reserve(size_t(list.GetCount()));
    for (int k = 0; k < list.GetCount(); ++k)
        names.push_back(ToWx(list.ShownName(k)));
    list_->Set(std::move(names));
    if (selected >= 0)
        list_->SetSelection(selected);
    list_->SetFocus();
}

void SelCustomFilterDlg::OnApply(wxCommandEvent&) {
    if (!model_) {
        chooser_.Apply(list_->GetSelection(), model_); // no document: the dialog stays open
        return;
    }
    // While the filter runs, its only input is the status bar's Stop button and Esc; a modal dialog's input grab
    // would keep every click from that button. So the dialog ends (out of sight, its grab gone) before the run,
    // and the run's result becomes the dialog's: OK when the filter is on.
    const int selected = list_->GetSelection();
    // EndModal sets the return code to Cancel first; if the filter is on, SetReturnCode below
    // replaces it, and ShowModal returns the final code.
    EndModal(wxID_CANCEL);
    if (chooser_.Apply(selected, model_) == CustomFilterChooser::ApplyResult::FilterOn)
        SetReturnCode(wxID_OK);
}

bool SelCustomFilterDlg::ShowEditor(const CStrW& text, bool newFilter) {
    EditCustomFilterDlg editor(this, state_, prompts_, chooser_.Folder(), text, newFilter);
    return editor.ShowModal() == wxID_OK;
}

void SelCustomFilterDlg::OnEdit(wxCommandEvent&) {
    CStrW text;
    // PrepareEdit loads the selected filter's text and returns false when there is nothing to
    // edit. The list is not refilled after editing, because editing keeps the same name.
    if (chooser_.PrepareEdit(list_->GetSelection(), text))
        ShowEditor(text, false);
}

void SelCustomFilterDlg::OnNew(wxCommandEvent&) {
    CStrW text;
    // The list is refilled only after a saved new filter, so the new name appears and Fill can
    // select it.
    if (chooser_.PrepareNew(text) && ShowEditor(text, true))
        FillList();
}

// ---- EditCustomFilterDlg ----

EditCustomFilterDlg::EditCustomFilterDlg(wxWindow* parent, AppState& state, Prompts& prompts, const CStrW& folder,
                                         const CStrW& text, bool newFilter)
    : wxDialog(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      state_(state), prompts_(prompts), folder_(folder), editor_(state, prompts, folder, newFilter) {
    SetTitle(ToWx(editor_.Title()));
    text_ = new wxRichTextCtrl(this, kText, wxEmptyString, wxDefaultPosition, wxSize(560, 320),
                               wxRE_MULTILINE | wxHSCROLL | wxVSCROLL | wxBORDER_SUNKEN);
    // The grid's font and colours.
    const wxColour back = FromColorRef(state_.GridFontBgColor);
    text_->SetBackgroundColour(back);
    // A size that does not parse to a positive number falls back to 10 points; bold applies only
    // at weight 700, and any nonzero GridItalic means italic.
    const int points = state_.GridFontSize.ToInt();
    wxFont font(wxFontInfo(points > 0 ? points : 10)
                    .FaceName(ToWx(state_.GridFontFace))
                    .Bold(state_.GridBold == 700)
                    .Italic(state_.GridItalic != 0));
    wxRichTextAttr style;
    style.SetFont(font);
    style.SetTextColour(FromColorRef(state_.GridFontColor));
    style.SetBackgroundColour(back);
    // The basic style is the control's base, the default style covers typed text, and the SetStyle
    // below covers the text loaded by SetValue, so all three show the grid's look.
    text_->SetBasicStyle(style);
    text_->SetDefaultStyle(style);
    text_->SetValue(EditorText(text));
    text_->SetStyle(0, text_->GetLastPosition(), style);

    LayOut(this, "Filter", text_, ButtonRow(this, {{kSave, "Save"}, {wxID_CANCEL, "Cancel"}}, kSave));
    // The caret starts at the end of the loaded text.
    text_->SetInsertionPointEnd();
    text_->SetFocus();
    // Tab goes on to the buttons (Shift+Tab back), as in every other text field; a tab character, which some
    // filter lines put between two fields, is typed with Ctrl+Tab.
    text_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        // Keys other than Tab, and Alt+Tab, are passed on by Skip. A Tab handled here is not
        // skipped, so the control never inserts it on its own.
        if (event.GetKeyCode() != WXK_TAB || event.AltDown()) {
            event.Skip();
            return;
        }
        if (event.ControlDown())
            text_->WriteText("\t");
        else
            text_->Navigate(event.ShiftDown() ? wxNavigationKeyEvent::IsBackward : wxNavigationKeyEvent::IsForward);
    });
    Bind(wxEVT_BUTTON, &EditCustomFilterDlg::OnSave, this, kSave);
}

void EditCustomFilterDlg::OnSave(wxCommandEvent&) {
    // Save receives the text and a callback that shows NewFilterNameDlg and returns true only on
    // OK; Save decides whether the callback is needed.
    const bool done = editor_.Save(ToCStr(text_->GetValue()), [this] {
        NewFilterNameDlg name(this, state_, prompts_, folder_);
        return name.ShowModal() == wxID_OK;
    });
    if (done)
        EndModal(wxID_OK);
    else
        text_->SetFocus();
}

// ---- NewFilterNameDlg ----

NewFilterNameDlg::NewFilterNameDlg(wxWindow* parent, AppState& state, Prompts& prompts, const CStrW& folder)
    : wxDialog(parent, wxID_ANY, "New Filter"), state_(state), prompts_(prompts), folder_(folder) {
    // The field starts from the shown form of the current CustomFilterString.
    name_ = new wxTextCtrl(this, kName, ToWx(ShownPath(state_.CustomFilterString)), wxDefaultPosition,
                           wxSize(260, -1));
    LayOut(this, "Filter name (without extension)", name_, CreateStdDialogButtonSizer(wxOK | wxCANCEL));
    name_->SetFocus();
    // The whole name is selected, so typing replaces the suggestion.
    name_->SelectAll();
    Bind(wxEVT_BUTTON, &NewFilterNameDlg::OnOk, this, wxID_OK);
}

void NewFilterNameDlg::OnOk(wxCommandEvent&) {
    // AcceptFilterName checks the name against folder and reports a refusal through prompts.
    if (AcceptFilterName(state_, prompts_, folder_, ToCStr(name_->GetValue()))) {
        EndModal(wxID_OK);
        return;
    }
    // After a refusal, the name is selected again so the user can retype it at once.
    name_->SetFocus();
    name_->SelectAll();
}

// ---- The view's commands ----

bool ChooseStandardFilter(wxWindow* parent, AppState& state) {
    SelStandardFilterDlg dialog(parent, state);
    return dialog.ShowModal() == wxID_OK;
}

bool ChooseCustomFilter(wxWindow* parent, AppState& state, Prompts& prompts, Progress* progress, CTmxModel* model) {
    SelCustomFilterDlg dialog(parent, state, prompts, progress, model, GetFilterFolder());
    return dialog.ShowModal() == wxID_OK;
}

// The :: prefix reaches the free function; inside this class, the unqualified name would find the
// member function itself.
bool FrameFilterDialogs::ChooseStandardFilter(AppState& state) { return ::ChooseStandardFilter(&frame_, state); }

bool FrameFilterDialogs::RunCustomFilter(CQuillonDoc& document) {
    // The dialog runs over the frame, with the frame's settings and prompts and its status-bar
    // gauge as the progress display.
    return ::ChooseCustomFilter(&frame_, frame_.State(), frame_.GetPrompts(), &frame_.ProgressBar(),
                                &document.Model());
}
