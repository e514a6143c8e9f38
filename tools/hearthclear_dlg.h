// Hearthclear: one question, then the deletion of Quillon's stored settings.
#pragma once

#include <wx/dialog.h>

#include "platform/keystore.h"

// The key that holds all of Quillon's settings.
inline constexpr const char16_t* kQuillonSettingsKey = u"HKEY_CURRENT_USER\\Software\\Varnholt\\Quillon";

// Deletes Quillon's settings key with everything below it. 1 when the deletion succeeded, else 0
// (also when the key did not exist).
int DeleteQuillonSettings(const keystore::KeyStore& store);

// The question: Yes ends the dialog with wxID_OK, No, Esc and the close box with wxID_CANCEL.
class CHearthclearDlg : public wxDialog {
  public:
    explicit CHearthclearDlg(wxWindow* parent);
};

// Shows the question and deletes the settings on Yes; returns the dialog's answer.
int RunHearthclear(wxWindow* parent, const keystore::KeyStore& store);
