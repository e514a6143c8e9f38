// Return and the Alt mnemonics of Quillon's own dialogs act at once. GTK shows a button that a key activates as
// pressed for a quarter of a second before it reports the click; the mouse does not wait, and neither should the
// keyboard.
#pragma once

#include <wx/event.h>
#include <wx/eventfilter.h>

// While it lives, Return clicks the dialog's default button (or the focused button) and Alt with a mnemonic
// clicks, ticks or picks the one button, check box or radio button that it names. Keys that the focused control
// needs itself (Return in a multi-line text that can be edited, or in an open drop-down list) and the dialogs of the
// toolkit itself (file choosers, message boxes) are left to the toolkit.
class ImmediateDialogKeys : public wxEventFilter {
  public:
    ImmediateDialogKeys() { wxEvtHandler::AddFilter(this); }
    ~ImmediateDialogKeys() override { wxEvtHandler::RemoveFilter(this); }
    ImmediateDialogKeys(const ImmediateDialogKeys&) = delete;
    ImmediateDialogKeys& operator=(const ImmediateDialogKeys&) = delete;

    int FilterEvent(wxEvent& event) override;
};
