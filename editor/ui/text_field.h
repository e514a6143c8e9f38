// A one-line text field of Quillon's dialogs that keeps its text whole, however long.
#pragma once

#include <wx/textctrl.h>
#include <wx/validate.h>

// A one-line GTK entry holds at most 65,535 characters and cuts a longer text, typed, pasted or put in, without a
// word. This field is a multi-line control without wrap and without that limit, one line high, with an entry's
// keys in a dialog: Return presses the dialog's default button instead of breaking the line, and Tab and Shift+Tab
// move the focus on and back (as the toolkit does in a multi-line control that does not ask for Tab). A line break
// in a pasted text stays in the text, as it does in an entry.
class WholeTextField : public wxTextCtrl {
  public:
    WholeTextField(wxWindow* parent, wxWindowID id, const wxString& value, int width,
                   const wxValidator& validator = wxDefaultValidator);

    // Also keeps the field one line of the new font high.
    bool SetFont(const wxFont& font) override;

  private:
    void FitOneLine();
    void OnKeyDown(wxKeyEvent& event);

    int width_;
};
