/*
 * Builds the grid-font dialog: four read-only fields and a sample show the font and colours stored
 * in AppState. The Font and colour buttons open the toolkit's font and colour choosers and write
 * what the user picks straight into AppState, then ShowSettings redraws. Since AppState changes
 * while the dialog is open, keeping or restoring the values is left to the caller. Custom colours
 * picked in the colour chooser are kept at namespace scope, so they survive between openings of
 * the dialog.
 */
#include <array>
#include <wx/button.h>
#include <wx/colordlg.h>
#include <wx/fontdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "editor/core/settings_dialogs.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/wxstr.h"

namespace {

// The custom colours of the two colour buttons, kept for the rest of the run.
std::array<wxColour, 16> foreCustom, backCustom;

wxColour FromColorRef(uint32_t value) {
    wxColour c;
    c.SetRGB(value & 0xFFFFFF);
    return c;
}

// The grid font of the fields: bold only at weight 700, the size in points.
wxFont GridFont(const AppState& s, bool exactWeight) {
    const int points = s.GridFontSize.ToInt();
    // A size that does not parse to a positive number falls back to 8 points.
    wxFont font(wxFontInfo(points > 0 ? points : 8).FaceName(ToWx(s.GridFontFace)).Italic(s.GridItalic != 0));
    // With exactWeight, a GridBold from 1 to 1000 is used as the numeric weight: 600 gives weight
    // 600. Without exactWeight, only 700 gives bold and 600 gives normal weight.
    if (exactWeight && s.GridBold >= 1 && s.GridBold <= 1000)
        font.SetNumericWeight(s.GridBold);
    else
        font.SetWeight(s.GridBold == 700 ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
    return font;
}

} // namespace

SelFontDlg::SelFontDlg(wxWindow* parent, AppState& state) : wxDialog(parent, wxID_ANY, "Font"), state_(state) {
    auto display = [this](int id) {
        return new wxTextCtrl(this, id, wxEmptyString, wxDefaultPosition, wxSize(150, -1), wxTE_READONLY);
    };
    face_ = display(kFace);
    size_ = display(kSize);
    bold_ = display(kBold);
    italic_ = display(kItalic);
    sample_ = new wxTextCtrl(this, kSample, wxEmptyString, wxDefaultPosition, wxSize(260, 70),
                             wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_NO_VSCROLL);

    auto* grid = new wxFlexGridSizer(2, wxSize(10, 6));
    const char* labels[] = {"Face:", "Size:", "Bold:", "Italic:"};
    wxTextCtrl* fields[] = {face_, size_, bold_, italic_};
    for (int i = 0; i < 4; ++i) {
        grid->Add(new wxStaticText(this, wxID_ANY, labels[i]), 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(fields[i], 1, wxEXPAND);
    }
    grid->AddGrowableCol(1);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->Add(new wxButton(this, kFontButton, "&Font..."), 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(new wxButton(this, kForeButton, "&Text colour..."), 0, wxEXPAND | wxBOTTOM, 6);
    buttons->Add(new wxButton(this, kBackButton, "&Background colour..."), 0, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(grid, 1, wxEXPAND | wxRIGHT, 12);
    row->Add(buttons, 0);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, 0, wxEXPAND | wxALL, 12);
    top->Add(sample_, 1, wxEXPAND | wxLEFT | wxRIGHT, 12);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 12);
    SetSizerAndFit(top);
    CentreOnParent();
    ShowSettings();

    Bind(wxEVT_BUTTON, &SelFontDlg::OnFont, this, kFontButton);
    Bind(wxEVT_BUTTON, &SelFontDlg::OnColour, this, kForeButton);
    Bind(wxEVT_BUTTON, &SelFontDlg::OnColour, this, kBackButton);
}

void SelFontDlg::ShowSettings() {
    // DescribeFont turns the stored fields into the texts of the four displays.
    const FontDisplay shown = DescribeFont(state_);
    // ChangeValue sends no text-changed event.
    face_->ChangeValue(ToWx(shown.face));
    size_->ChangeValue(ToWx(shown.size));
    bold_->ChangeValue(ToWx(shown.bold));
    italic_->ChangeValue(ToWx(shown.italic));
    const wxColour back = FromColorRef(state_.GridFontBgColor);
    sample_->SetBackgroundColour(back);
    sample_->ChangeValue("Sample Text");
    // The style is set over the whole text after ChangeValue, since replacing the text can drop
    // earlier styling; the sample uses bold only at 700, like the grid.
    sample_->SetStyle(0, sample_->GetLastPosition(),
                      wxTextAttr(FromColorRef(state_.GridFontColor), back, GridFont(state_, false)));
    sample_->Refresh();
}

void SelFontDlg::OnFont(wxCommandEvent&) {
    wxFontData data;
    // The chooser starts from the exact stored weight, so a weight other than 700 is not turned
    // into normal or bold.
    data.SetInitialFont(GridFont(state_, true));
    // Effects such as colour and underline are hidden in the chooser; the colours have their own
    // buttons.
    data.EnableEffects(false);
    wxFontDialog dialog(this, data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxFont chosen = dialog.GetFontData().GetChosenFont();
    if (!chosen.IsOk())
        return;
    // Any style other than normal, italic or slanted, counts as italic.
    AcceptChosenFont(state_, ToCStr(chosen.GetFaceName()), chosen.GetPointSize(), chosen.GetNumericWeight(),
                     chosen.GetStyle() != wxFONTSTYLE_NORMAL);
    ShowSettings();
}

void SelFontDlg::OnColour(wxCommandEvent& event) {
    const bool fore = event.GetId() == kForeButton;
    // field refers into state_, so the assignment below changes AppState directly.
    uint32_t& field = fore ? state_.GridFontColor : state_.GridFontBgColor;
    std::array<wxColour, 16>& custom = fore ? foreCustom : backCustom;
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(FromColorRef(field));
    for (int i = 0; i < 16; ++i)
        data.SetCustomColour(i, custom[i].IsOk() ? custom[i] : *wxBLACK);
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK)
        return;
    const wxColourData& result = dialog.GetColourData();
    // The custom colours are copied back only after OK.
    for (int i = 0; i < 16; ++i)
        custom[i] = result.GetCustomColour(i);
    // The colour is stored in the same 24-bit layout that FromColorRef reads.
    const uint32_t chosen = result.GetColour().GetRGB() & 0xFFFFFF;
    // The displays are redrawn only when the colour actually changed.
    if (chosen != field) {
        field = chosen;
        ShowSettings();
    }
}
