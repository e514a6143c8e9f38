#include "editor/ui/dialog_keys.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combo.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/vlbox.h>

namespace {

bool Usable(const wxWindow* w) { return w && w->IsEnabled() && w->IsShownOnScreen(); }

void Send(wxWindow* control, wxEventType type, int value) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    event.SetInt(value);
    control->HandleWindowEvent(event);
}

// True when Return in the focused window means the dialog's default button. A closed choice or a list takes no
// Return of its own (the toolkit would open the choice's list again), and neither does a read-only text; an open
// choice's list has the keyboard to itself, so its Return never comes here.
bool ReturnMeansDefault(wxWindow* focus) {
    if (auto* text = wxDynamicCast(focus, wxTextCtrl))
        return (!text->IsMultiLine() || !text->IsEditable()) && !text->HasFlag(wxTE_PROCESS_ENTER);
    if (auto* combo = wxDynamicCast(focus, wxComboCtrl))
        return !combo->IsPopupShown();
    return wxDynamicCast(focus, wxCheckBox) || wxDynamicCast(focus, wxRadioButton) ||
           wxDynamicCast(focus, wxSpinCtrl) || wxDynamicCast(focus, wxChoice) || wxDynamicCast(focus, wxListBox) ||
           wxDynamicCast(focus, wxVListBox);
}

// The controls below window whose label's mnemonic is key (an upper-case letter or a digit).
void FindMnemonic(wxWindow* window, wxChar key, std::vector<wxControl*>& found) {
    for (wxWindow* child : window->GetChildren()) {
        if (!child->IsShown() || child->IsTopLevel())
            continue;
        if (auto* control = wxDynamicCast(child, wxControl)) {
            wxString plain;
            const int at = wxControl::FindAccelIndex(control->GetLabel(), &plain);
            if (at >= 0 && size_t(at) < plain.length() && wxToupper(plain[size_t(at)]) == key)
                found.push_back(control);
        }
        FindMnemonic(child, key, found);
    }
}

// Acts on the control of a mnemonic as its click would; false when it is no control that a click acts on.
bool Activate(wxControl* control) {
    if (!Usable(control))
        return false;
    if (auto* button = wxDynamicCast(control, wxButton)) {
        Send(button, wxEVT_BUTTON, 0);
        return true;
    }
    if (auto* box = wxDynamicCast(control, wxCheckBox)) {
        box->SetFocus();
        box->SetValue(!box->GetValue());
        Send(box, wxEVT_CHECKBOX, box->GetValue() ? 1 : 0);
        return true;
    }
    if (auto* radio = wxDynamicCast(control, wxRadioButton)) {
        radio->SetFocus();
        if (!radio->GetValue()) {
            radio->SetValue(true);
            Send(radio, wxEVT_RADIOBUTTON, 1);
        }
        return true;
    }
    return false;
}

} // namespace

int ImmediateDialogKeys::FilterEvent(wxEvent& event) {
    if (event.GetEventType() != wxEVT_CHAR_HOOK)
        return Event_Skip;
    auto* focus = wxDynamicCast(event.GetEventObject(), wxWindow);
    auto* dialog = focus ? wxDynamicCast(wxGetTopLevelParent(focus), wxDialog) : nullptr;
    if (!dialog || !dialog->IsEnabled())
        return Event_Skip;
    const auto& key = static_cast<const wxKeyEvent&>(event);
    const int code = key.GetKeyCode();
    if ((code == WXK_RETURN || code == WXK_NUMPAD_ENTER) && key.GetModifiers() == wxMOD_NONE) {
        if (auto* button = wxDynamicCast(focus, wxButton); button && Usable(button)) {
            Send(button, wxEVT_BUTTON, 0);
            return Event_Processed;
        }
        auto* defaultButton = wxDynamicCast(dialog->GetDefaultItem(), wxButton);
        if (!ReturnMeansDefault(focus) || !Usable(defaultButton))
            return Event_Skip;
        Send(defaultButton, wxEVT_BUTTON, 0);
        return Event_Processed;
    }
    if (key.GetModifiers() == wxMOD_ALT && code < 128 && wxIsalnum(code)) {
        std::vector<wxControl*> found;
        FindMnemonic(dialog, wxChar(wxToupper(code)), found);
        // Several controls of one mnemonic: the toolkit moves the focus among them.
        if (found.size() == 1 && Activate(found[0]))
            return Event_Processed;
    }
    return Event_Skip;
}
