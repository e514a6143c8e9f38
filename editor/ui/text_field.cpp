#include "editor/ui/text_field.h"

#include <wx/button.h>
#include <wx/dialog.h>

WholeTextField::WholeTextField(wxWindow* parent, wxWindowID id, const wxString& value, int width,
                               const wxValidator& validator)
    : wxTextCtrl(parent, id, value, wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE | wxTE_DONTWRAP, validator),
      width_(width) {
    FitOneLine();
    Bind(wxEVT_KEY_DOWN, &WholeTextField::OnKeyDown, this);
}

bool WholeTextField::SetFont(const wxFont& font) {
    const bool changed = wxTextCtrl::SetFont(font);
    FitOneLine();
    return changed;
}

// As high as the toolkit makes a one-line entry of the same font (a short-lived one, gone before it is drawn).
void WholeTextField::FitOneLine() {
    auto* entry = new wxTextCtrl(GetParent(), wxID_ANY, "Ag", wxDefaultPosition, wxDefaultSize);
    entry->SetFont(GetFont());
    const wxSize size(width_, entry->GetBestSize().y);
    entry->Destroy();
    SetMinSize(size);
    SetSize(size);
    InvalidateBestSize();
}

void WholeTextField::OnKeyDown(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && !event.AltDown()) {
        // No line break of its own: Return means the dialog's default button.
        auto* dialog = wxDynamicCast(wxGetTopLevelParent(this), wxDialog);
        auto* button = dialog ? wxDynamicCast(dialog->GetDefaultItem(), wxButton) : nullptr;
        if (button && button->IsEnabled() && button->IsShownOnScreen()) {
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            button->HandleWindowEvent(click);
        }
        return;
    }
    event.Skip();
}
