// Hearthclear: one question, then the deletion of Quillon's stored settings.
#pragma once

#include <functional>
#include <wx/dialog.h>
#include <wx/string.h>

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

// What Yes did, when there is something to say: a store that cannot be read is moved aside (kept, never deleted)
// instead of changed, which resets it; a store that cannot be changed is said with the reason. Empty after the
// deletion of the key and when there was no key.
struct HearthclearReport {
    wxString message;
    bool failed = false; // the settings could not be reset
};
HearthclearReport ResetQuillonSettings(const keystore::KeyStore& store);

// Shows a message: an error (exclamation) or an information.
using HearthclearMessage = std::function<void(const wxString& text, bool error)>;
void ShowHearthclearMessage(const wxString& text, bool error);

// Resets the settings (ResetQuillonSettings) and shows what there is to say about it; true when they could not be
// reset. Memory that runs short in it is one message, said after MemoryRanShort: "Not enough memory to reset
// Quillon's settings." while they are as they were, or that they were reset when they were.
bool ResetAndReport(const keystore::KeyStore& store, const HearthclearMessage& message);

// Shows the question, and on Yes resets the settings and shows what there is to say about it (ResetAndReport);
// returns the dialog's answer. *failed, when given, tells whether Yes could not reset the settings.
int RunHearthclear(wxWindow* parent, const keystore::KeyStore& store,
                   const HearthclearMessage& message = ShowHearthclearMessage, bool* failed = nullptr);
