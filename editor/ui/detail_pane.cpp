// The detailed view: a pane docked below the grid with the current row's source and target in two rich text
// fields, the markup coloured, and View > Detailed view (Alt+D) to show and hide it.
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "editor/core/command_ids.h"
#include "editor/core/detail_view.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/quillon_view.h"
#include "editor/ui/search_commands.h"
#include "editor/ui/wxstr.h"

namespace {

// Colours are stored as 0x00BBGGRR, with red in the low byte, so 0x0000FF is red.
wxColour FromBgr(uint32_t bgr) { return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
// XOR flips each channel, so white 0xFFFFFF becomes black 0x000000.
wxColour Inverted(uint32_t bgr) { return FromBgr(bgr ^ 0xFFFFFF); }

// One panel plays three roles: the view's logic drives it as a DetailPane, its DetailEditor reads
// and writes it through DetailFields, and the view switches it as a ViewModePane.
class DetailViewPane : public wxPanel, public DetailPane, public DetailFields, public ViewModePane {
  public:
    DetailViewPane(CMainFrame& frame, CQuillonView& view)
        : wxPanel(&view, wxID_ANY), frame_(frame), view_(view), editor_(view.Logic(), frame.GetPrompts(), *this) {
        auto* top = new wxBoxSizer(wxVERTICAL);
        auto* fields = new wxBoxSizer(wxHORIZONTAL);
        const wxString labels[2] = {"Source", "Translation"};
        for (int side = 0; side < 2; ++side) {
            auto* box = new wxStaticBoxSizer(wxVERTICAL, this, labels[side]);
            // Side 0 is Source and side 1 is Translation; this index is the side passed to
            // DetailEditor throughout.
            text_[side] = new wxTextCtrl(box->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition,
                                         wxSize(-1, 120), wxTE_MULTILINE | wxTE_RICH2);
            box->Add(text_[side], 1, wxEXPAND);
            fields->Add(box, 1, wxEXPAND | wxALL, 2);
            // wxEVT_TEXT reaches the editor on typing, but SetText uses ChangeValue, which sends
            // no such event, so loading a row is not reported as a change.
            text_[side]->Bind(wxEVT_TEXT, [this, side](wxCommandEvent&) { editor_.OnTextChanged(side); });
        }
        top->Add(fields, 1, wxEXPAND);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        apply_ = new wxButton(this, wxID_APPLY, "A&pply");
        wxButton* close = NewCloseButton(this);
        buttons->Add(apply_, 0, wxRIGHT, 4);
        buttons->AddStretchSpacer();
        buttons->Add(close, 0);
        top->Add(buttons, 0, wxEXPAND | wxALL, 2);
        SetSizer(top);
        apply_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { editor_.Apply(); });
        close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Toggle(); });
        // The pane starts hidden, with on_ false; only Toggle shows it.
        Hide();
    }

    // View > Detailed view: shows the pane with the current row, or settles its edits and hides it.
    void Toggle() {
        AppState& s = frame_.State();
        if (on_) {
            // Pending edits are settled before the pane hides, while the fields still hold them.
            editor_.SettlePendingEdits();
            on_ = false;
            view_.HidePane(this);
        } else {
            // Without rows, a document or view rows, opening does nothing: it returns before the
            // menu check, so on_ and the check both stay off.
            if (s.TotalRows <= 0 || !view_.Logic().Document() || view_.Logic().ViewRowCount() <= 0)
                return;
            on_ = true;
            // With no current row (CurRow -1), the pane opens on row 1.
            s.DetailRow = s.CurRow == -1 ? 1 : s.CurRow;
            view_.Logic().RefreshDetail();
            Show();
            text_[1]->SetFocus();
        }
        // Runs after either branch, so the menu check always matches on_.
        frame_.States().Check(cmd::kViewDetailed, on_);
        view_.Layout();
    }

    void TurnOn(bool on) override {
        // Toggles only on a real change, so TurnOn(true) on an open pane never hides it; opening
        // can still be refused inside Toggle, leaving on_ false.
        if (on != on_)
            Toggle();
    }

    // DetailPane
    bool IsOn() const override { return on_; }
    void LoadRow(int searchColumn) override { editor_.LoadRow(searchColumn); }
    void SettlePendingEdits() override { editor_.SettlePendingEdits(); }
    bool RunEditCommand(EditCommand command) override {
        // Acts only on the field that has the focus; returns false when neither field has it.
        for (wxTextCtrl* text : text_) {
            if (wxWindow::FindFocus() != text)
                continue;
            switch (command) {
            case EditCommand::Copy: text->Copy(); break;
            case EditCommand::Cut: text->Cut(); break;
            case EditCommand::Paste: text->Paste(); break;
            // Undo goes through the editor, not the control, with side 1 for Translation and 0 for
            // Source.
            case EditCommand::Undo: editor_.Undo(int(text == text_[1])); break;
            }
            return true;
        }
        return false;
    }
    bool CanUndo() const override {
        for (int side = 0; side < 2; ++side)
            if (wxWindow::FindFocus() == text_[side])
                return editor_.CanUndo(side);
        return false;
    }

    // DetailFields
    CStrW Text(int side) const override { return ToCStr(text_[side]->GetValue()); }
    void SetText(int side, const CStrW& text) override { text_[side]->ChangeValue(ToWx(text)); }
    void SetSpans(int side, const std::vector<TextSpan>& spans) override {
        const AppState& s = frame_.State();
        wxTextCtrl* t = text_[side];
        // The text is read back from the control so that span offsets can be turned into the
        // control's positions.
        const CStrW text = Text(side);
        // The grid's font and colours, also for what the user types.
        wxTextAttr normal(FromBgr(s.GridFontColor), FromBgr(s.GridFontBgColor), GridFont(s));
        normal.SetFontUnderlined(false);
        // The control's colours, font and default style are reset only when the default style no
        // longer matches the grid's.
        if (!t->GetDefaultStyle().EqPartial(normal, false)) {
            t->SetBackgroundColour(FromBgr(s.GridFontBgColor));
            t->SetForegroundColour(FromBgr(s.GridFontColor));
            t->SetFont(normal.GetFont());
            t->SetDefaultStyle(normal);
        }
        // The whole text is reset to the normal style first, so no styling from a previous row
        // remains.
        t->SetStyle(0, t->GetLastPosition(), normal);
        for (const TextSpan& span : spans) {
            // Markup shows inverted text on the inverted background; other spans show inverted
            // text on the background XOR 0x888888, so white becomes 0x777777 grey, and Match spans
            // are also underlined.
            wxTextAttr attr(Inverted(s.GridFontColor), span.kind == TextSpan::Markup
                                                           ? Inverted(s.GridFontBgColor)
                                                           : FromBgr(s.GridFontBgColor ^ 0x888888));
            attr.SetFontUnderlined(span.kind == TextSpan::Match);
            // Span offsets index the CStrW text; CodePointsBefore turns them into the control's
            // positions.
            t->SetStyle(CodePointsBefore(text, span.start), CodePointsBefore(text, span.end), attr);
        }
    }
    void EnableApply(bool enabled) override { apply_->Enable(enabled); }
    long Caret(int side) const override { return text_[side]->GetInsertionPoint(); }
    void SetCaret(int side, long caret) override { text_[side]->SetInsertionPoint(caret); }

  private:
    CMainFrame& frame_;
    CQuillonView& view_;
    DetailEditor editor_;
    wxTextCtrl* text_[2] = {nullptr, nullptr};
    wxButton* apply_ = nullptr;
    // Whether the pane is shown; only Toggle changes it.
    bool on_ = false;
};

} // namespace

void InstallDetailView(CMainFrame& frame, CQuillonView& view) {
    // The pane is a child window of the view; it is added to the view's sizer, registered with the
    // logic and the view, and tied to the Detailed view command.
    auto* pane = new DetailViewPane(frame, view);
    view.GetSizer()->Add(pane, 0, wxEXPAND);
    view.Logic().SetDetailPane(pane);
    view.SetDetailedPane(pane);
    frame.SetCommandHandler(cmd::kViewDetailed, [pane] { pane->Toggle(); });
}
