// The find and replace dialogs (modeless), the go-to-line dialog and their commands in the frame.
#include <memory>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/grid.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/valtext.h>

#include "editor/core/command_ids.h"
#include "editor/core/find_replace.h"
#include "editor/core/paging.h"
#include "editor/core/prompts.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/quillon_view.h"
#include "editor/ui/search_commands.h"
#include "editor/ui/status_bar.h"
#include "editor/ui/text_field.h"
#include "editor/ui/wxstr.h"

namespace {

// The ids start above wxID_HIGHEST so they cannot clash with wx's stock ids; each later enumerator
// is one more than the one before.
enum { kIdReplace = wxID_HIGHEST + 1004, kIdReplaceAll, kIdUseRegex, kIdFullMode, kIdSimpleMode };

// The grid's font and colours on a search text.
void StyleText(wxTextCtrl* text, const AppState& s) {
    // The settings pack a colour with red in the low byte, green in the next and blue in the
    // third, so 0x0000FF gives pure red and 0xFF0000 pure blue.
    const auto colour = [](uint32_t bgr) { return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); };
    long points = 0;
    // A size that is not a whole number, or lies outside 1 to 200 points, falls back to 9; "abc"
    // and "0" both give 9.
    if (!ToWx(s.GridFontSize).ToLong(&points) || points <= 0 || points > 200)
        points = 9;
    // Only a GridBold of exactly 700 makes the text bold; any nonzero GridItalic makes it italic.
    wxFont font(wxFontInfo(int(points)).FaceName(ToWx(s.GridFontFace)).Bold(s.GridBold == 700).Italic(s.GridItalic != 0));
    text->SetBackgroundColour(colour(s.GridFontBgColor));
    text->SetForegroundColour(colour(s.GridFontColor));
    // When the face cannot make a valid font, the control keeps its own font but still takes the
    // grid's colours.
    if (font.IsOk())
        text->SetFont(font);
}

// What the find and replace dialogs share: the view's search functions and the settings.
struct SearchUi {
    // Both dialogs and every command handler reach the frame, the view and the one FindReplace
    // through this shared struct.
    CMainFrame* frame = nullptr;
    CQuillonView* view = nullptr;
    std::unique_ptr<FindReplace> find;
    // Each dialog pointer is non-null only while that dialog is open, so its command raises it
    // instead of opening a second; CloseDialog sets it back to null.
    wxDialog* findDlg = nullptr;
    wxDialog* replaceDlg = nullptr;
    // Non-null only while the replace dialog is open; the update callback set in
    // InstallSearchCommands checks it before it enables the button.
    wxButton* replaceButton = nullptr;

    // Calls the given FindReplace member and shows the busy cursor until it returns.
    void Run(void (FindReplace::*function)()) {
        wxBusyCursor busy;
        (find.get()->*function)();
    }
};

class SearchDialog : public wxDialog {
  public:
    // Fills the controls from the settings; only the find dialog gets the two regex-mode buttons.
    // Subclasses add their own buttons and then call Finish.
    SearchDialog(SearchUi& ui, const wxString& title, bool replacing)
        : wxDialog(ui.frame, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
          ui_(ui), replacing_(replacing) {
        AppState& s = ui.frame->State();
        auto* top = new wxBoxSizer(wxVERTICAL);
        search_ = AddText(top, replacing ? "Fi&nd what:" : "Fi&nd what:", s.SearchString);
        if (replacing)
            replacement_ = AddText(top, "Re&place with:", s.ReplaceString);
        useRegex_ = new wxCheckBox(this, kIdUseRegex, "Use &regular expression");
        ignoreCase_ = new wxCheckBox(this, wxID_ANY, "&Ignore case");
        reverse_ = new wxCheckBox(this, wxID_ANY, "Search &backwards");
        useRegex_->SetValue(s.UseRegExp != 0);
        ignoreCase_->SetValue(s.SearchIgnoreCase != 0);
        reverse_->SetValue(s.SearchReverse != 0);
        for (wxCheckBox* box : {useRegex_, ignoreCase_, reverse_})
            top->Add(box, 0, wxLEFT | wxRIGHT | wxTOP, 8);
        if (!replacing) {
            full_ = new wxRadioButton(this, kIdFullMode, "&Full expression language", wxDefaultPosition,
                                      wxDefaultSize, wxRB_GROUP);
            simple_ = new wxRadioButton(this, kIdSimpleMode, "&Simple (* and ? only)");
            (s.SearchRegexMode == 1 ? simple_ : full_)->SetValue(true);
            top->Add(full_, 0, wxLEFT | wxRIGHT | wxTOP, 20);
            top->Add(simple_, 0, wxLEFT | wxRIGHT | wxTOP, 20);
            // This call makes the mode buttons match the checkbox at once; the handler below keeps
            // them in step on each toggle.
            EnableModes();
            useRegex_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { EnableModes(); });
        }
        buttons_ = new wxBoxSizer(wxHORIZONTAL);
        top->Add(buttons_, 0, wxALL | wxALIGN_RIGHT, 8);
        SetSizer(top);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CloseDialog(); });
        s.FreshSearch = 1;
    }

    // Buttons go left to right in the order of calls, so Close, which Finish adds, always comes
    // last.
    wxButton* AddButton(int id, const wxString& label, void (SearchDialog::*action)()) {
        auto* b = new wxButton(this, id, label);
        buttons_->Add(b, 0, wxLEFT, 6);
        b->Bind(wxEVT_BUTTON, [this, action](wxCommandEvent&) { (this->*action)(); });
        return b;
    }

    void Finish() {
        AddButton(wxID_CANCEL, "&Close", &SearchDialog::CloseDialog); // also Esc
        // The size hints are taken after every button is in place, so Finish must be the last step
        // of a subclass constructor.
        GetSizer()->SetSizeHints(this);
        CentreOnParent();
        search_->SetFocus();
        search_->SetInsertionPointEnd();
    }

    // The controls into the settings.
    void Store() {
        AppState& s = ui_.frame->State();
        s.UseRegExp = useRegex_->GetValue();
        s.SearchIgnoreCase = ignoreCase_->GetValue();
        s.SearchReverse = reverse_->GetValue();
        s.SearchString = ToCStr(search_->GetValue());
        if (replacement_)
            s.ReplaceString = ToCStr(replacement_->GetValue());
        if (simple_)
            s.SearchRegexMode = simple_->GetValue() ? 1 : 0;
    }

    // In the replace dialog, Find next runs DoFindForReplace instead of DoFind.
    void Find() {
        Store();
        ui_.Run(replacing_ ? &FindReplace::DoFindForReplace : &FindReplace::DoFind);
    }
    void Replace() {
        Store();
        ui_.Run(&FindReplace::DoReplace);
    }
    void ReplaceAll() {
        Store();
        ui_.Run(&FindReplace::DoReplaceAll);
    }

    // The settings are stored before the dialog's pointer is cleared and before they are saved, so
    // the closed dialog's texts and options persist. The grid then takes the focus.
    void CloseDialog() {
        Hide();
        Store();
        AppState& s = ui_.frame->State();
        (replacing_ ? ui_.replaceDlg : ui_.findDlg) = nullptr;
        if (replacing_)
            ui_.replaceButton = nullptr;
        s.FreshSearch = 1;
        s.SaveSettings();
        ui_.view->Grid()->SetFocus();
        Destroy();
    }

  protected:
    SearchUi& ui_;

  private:
    // Puts the label above a search field that uses the grid's font and colours.
    wxTextCtrl* AddText(wxBoxSizer* top, const wxString& label, const CStrW& value) {
        top->Add(new wxStaticText(this, wxID_ANY, label), 0, wxLEFT | wxRIGHT | wxTOP, 8);
        auto* text = new WholeTextField(this, wxID_ANY, ToWx(value), 360);
        StyleText(text, ui_.frame->State());
        top->Add(text, 0, wxLEFT | wxRIGHT | wxTOP | wxEXPAND, 8);
        return text;
    }
    // The mode buttons matter only for a regular expression, so they are enabled exactly when the
    // checkbox is on.
    void EnableModes() {
        full_->Enable(useRegex_->GetValue());
        simple_->Enable(useRegex_->GetValue());
    }

    bool replacing_;
    wxTextCtrl* search_ = nullptr;
    wxTextCtrl* replacement_ = nullptr;
    wxCheckBox *useRegex_ = nullptr, *ignoreCase_ = nullptr, *reverse_ = nullptr;
    wxRadioButton *full_ = nullptr, *simple_ = nullptr;
    wxBoxSizer* buttons_ = nullptr;
};

class FindDlg : public SearchDialog {
  public:
    explicit FindDlg(SearchUi& ui) : SearchDialog(ui, "Find", false) {
        AddButton(wxID_OK, "Find", &SearchDialog::Find)->SetDefault();
        Finish();
    }
};

class FindReplaceDlg : public SearchDialog {
  public:
    explicit FindReplaceDlg(SearchUi& ui) : SearchDialog(ui, "Replace", true) {
        AddButton(wxID_OK, "Find next", &SearchDialog::Find)->SetDefault();
        ui.replaceButton = AddButton(kIdReplace, "Replace", &SearchDialog::Replace);
        AddButton(kIdReplaceAll, "Replace &all", &SearchDialog::ReplaceAll);
        // The button's state at opening comes from MatchSelected; after that, FindReplace's
        // replace-button update callback keeps it current.
        ui.replaceButton->Enable(ui.frame->State().MatchSelected == 1);
        Finish();
    }
};

// Go to line: a row number from 1 to the number of rows. The field takes digits only; OK with any other number
// says so and keeps the dialog open.
class GoToLineDlg : public wxDialog {
  public:
    // The validator lets only digits into the field. It starts with the proposed row, fully
    // selected, so typing replaces it.
    GoToLineDlg(wxWindow* parent, AppState& state, Prompts& prompts)
        : wxDialog(parent, wxID_ANY, "Go to line"), state_(state), prompts_(prompts) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(new wxStaticText(this, wxID_ANY, ToWx(gotoline::Label(state.TotalRows))), 0, wxALL, 8);
        text_ = new WholeTextField(this, wxID_ANY, wxString::Format("%d", gotoline::Proposed(state)), 160,
                                   wxTextValidator(wxFILTER_DIGITS));
        top->Add(text_, 0, wxLEFT | wxRIGHT | wxEXPAND, 8);
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 8);
        SetSizerAndFit(top);
        CentreOnParent();
        // OK is bound here so that the dialog closes only for a row in range; otherwise OnOk keeps
        // it open.
        Bind(wxEVT_BUTTON, &GoToLineDlg::OnOk, this, wxID_OK);
        text_->SetFocus();
        text_->SelectAll();
    }
    // The view row chosen, or -1.
    int Run() {
        // TargetRow is written on Cancel too, as -1.
        state_.TargetRow = ShowModal() == wxID_OK ? row_ : -1;
        return state_.TargetRow;
    }

  private:
    void OnOk(wxCommandEvent&) {
        row_ = gotoline::TargetRow(ToCStr(text_->GetValue()), state_.TotalRows);
        // A negative result means the text gave no row in range: the message is shown and the text
        // is selected again for another try.
        if (row_ >= 0) {
            EndModal(wxID_OK);
            return;
        }
        prompts_.Fail(gotoline::RangeMessage(state_.TotalRows));
        text_->SetFocus();
        text_->SelectAll();
    }

    AppState& state_;
    Prompts& prompts_;
    int row_ = -1;
    wxTextCtrl* text_ = nullptr;
};

} // namespace

// The handlers share ownership of ui, so it lives as long as any handler that holds it.
void InstallSearchCommands(CMainFrame& frame, CQuillonView& view) {
    auto ui = std::make_shared<SearchUi>();
    ui->frame = &frame;
    ui->view = &view;
    ui->find = std::make_unique<FindReplace>(view.Logic(), frame.GetPrompts(), &frame.ProgressBar());
    // The callback captures a raw pointer: FindReplace is owned by ui, so holding the shared_ptr
    // here would make ui own itself.
    ui->find->SetReplaceButtonUpdate([raw = ui.get()] {
        if (!raw->replaceButton)
            return;
        const bool on = raw->frame->State().MatchSelected == 1;
        raw->replaceButton->Enable(on);
        // After a match is selected, the focus moves to Replace so that Return replaces it.
        if (on)
            raw->replaceButton->SetFocus();
    });
    // Each move of the current cell is passed to FindReplace, so the next search follows the cell.
    view.Logic().SetCellMoved([ui] { ui->find->FollowCurrentCell(); });
    frame.SetCommandHandler(cmd::kEditFind, [ui] {
        const AppState& s = ui->frame->State();
        if (s.TotalRows <= 0)
            return;
        if (ui->findDlg) {
            ui->findDlg->Raise();
            return;
        }
        ui->findDlg = new FindDlg(*ui);
        ui->findDlg->Show();
    });
    frame.SetCommandHandler(cmd::kEditReplace, [ui] {
        const AppState& s = ui->frame->State();
        // Replace opens only when there is a current row and a document, and the current column is
        // 1 or 2; otherwise the command does nothing.
        if (s.TotalRows <= 0 || s.CurRow < 1 || !ui->view->Logic().Document() || (s.CurCol != 1 && s.CurCol != 2))
            return;
        if (ui->replaceDlg) {
            ui->replaceDlg->Raise();
            return;
        }
        ui->replaceDlg = new FindReplaceDlg(*ui);
        ui->replaceDlg->Show();
    });
    frame.SetCommandHandler(cmd::kViewGoToLine, [ui] {
        AppState& s = ui->frame->State();
        if (s.TotalRows <= 0)
            return;
        // The go-to-line dialog is modal and lives on the stack; the view moves only when a row
        // was chosen.
        if (GoToLineDlg(ui->frame, s, ui->frame->GetPrompts()).Run() >= 0)
            GoToTargetRow(ui->view->Logic());
    });
}
