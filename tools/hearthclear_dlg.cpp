/*
 * Asks one Yes/No question and, on Yes, deletes Quillon's settings key from a key store, then
 * reports the outcome. RunHearthclear shows CHearthclearDlg, and ResetAndReport runs
 * ResetQuillonSettings inside RunCatchingNoMemory. ResetQuillonSettings first moves an unreadable
 * store aside and otherwise deletes the key through DeleteQuillonSettings. When memory runs short,
 * ResetAndReport asks the store whether the key still exists to tell which message to show.
 */
#include "tools/hearthclear_dlg.h"

#include <wx/button.h>
#include <wx/iconbndl.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "platform/memory_room.h"
#include "text/system.h"
#include "tools/tarnwick_dlg.h"
#include "tools/wxtext.h"

// Splits kQuillonSettingsKey at its first backslash: the part before names the root, the rest is
// the path under it. Any root other than the current user's, or a key without a backslash, gives 0
// without touching the store.
int DeleteQuillonSettings(const keystore::KeyStore& store) {
    std::u16string key(kQuillonSettingsKey);
    size_t slash = key.find(u'\\');
    if (slash == std::u16string::npos) return 0;
    keystore::RootKey root = RootKeyFromNameW(key.substr(0, slash).c_str());
    if (root != keystore::RootKey::CurrentUser) return 0;
    return store.DeleteKey(root, key.substr(slash + 1)) == keystore::Status::Ok ? 1 : 0;
}

CHearthclearDlg::CHearthclearDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Hearthclear") {
    wxIconBundle icons;
    icons.AddIcon(MakeProgramIcon('H', 16));
    icons.AddIcon(MakeProgramIcon('H', 32));
    SetIcons(icons);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(new wxStaticText(this, wxID_ANY,
                              "Do you want to delete all existing settings of Quillon from the registry?"),
             0, wxALL, 12);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    auto* yes = new wxButton(this, wxID_OK, "Yes");
    yes->SetDefault();
    buttons->Add(yes, 0, wxALL, 4);
    buttons->Add(new wxButton(this, wxID_CANCEL, "No"), 0, wxALL, 4);
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 6);
    SetSizerAndFit(top);
    SetEscapeId(wxID_CANCEL);
}

HearthclearReport ResetQuillonSettings(const keystore::KeyStore& store) {
    const wxString path = FromUtf8Text(store.StorePath());
    std::string reason;
    keystore::Tree tree;
    const keystore::Status status = store.Load(&tree, &reason);
    // Only a corrupt or unreadable store is set aside; any other load status goes straight to the
    // deletion. After SetAside succeeds, an empty kept path falls through to that deletion too.
    if (status == keystore::Status::Corrupt || status == keystore::Status::IoError) {
        const wxString head = "Quillon's settings in " + path + " could not be read (" + FromUtf8Text(reason) + ")";
        std::string kept, why;
        if (store.SetAside(&kept, &why) != keystore::Status::Ok)
            return {head + " and could not be reset: the damaged file could not be moved aside (" +
                        FromUtf8Text(why) + ").",
                    true};
        if (!kept.empty())
            return {head + ". They were reset: the damaged file was moved aside to " + FromUtf8Text(kept) +
                        ", and Quillon starts with its default settings.",
                    false};
        // Readable again meanwhile (another program wrote it): reset as usual.
    }
    // The deletion's failure, with its reason; a missing key is no failure.
    keystore::KeyStore watched = store;
    std::string why;
    watched.SetFailureNotice([&why](keystore::Status, const std::string& r) { why = r; });
    if (DeleteQuillonSettings(watched) == 0 && !why.empty())
        return {"Quillon's settings in " + path + " could not be reset (" + FromUtf8Text(why) + ").", true};
    return {};
}

void ShowHearthclearMessage(const wxString& text, bool error) {
    // A platform::MessageRoom is held for as long as the box is shown, as SayNoMemory also does.
    const platform::MessageRoom room;
    wxMessageBox(text, "Hearthclear", wxOK | (error ? wxICON_EXCLAMATION : wxICON_INFORMATION));
}

bool ResetAndReport(const keystore::KeyStore& store, const HearthclearMessage& message) {
    // Memory that runs short is caught with the room handed back first; then the store tells what happened, as each
    // change of it is a whole file: Quillon's key still there (or the damaged store still in place) is a reset not
    // done, without it the reset was done and only what it would have said is lost.
    HearthclearReport report;
    if (RunCatchingNoMemory([&] {
            report = ResetQuillonSettings(store);
            if (!report.message.empty()) message(report.message, report.failed);
        }))
        return report.failed;
    // Looks up the same path under the current user that DeleteQuillonSettings deletes. Only
    // NotFound counts as reset; any other status, an error included, counts as not reset.
    const std::u16string key(kQuillonSettingsKey);
    const bool reset =
        store.KeyExists(keystore::RootKey::CurrentUser, key.substr(key.find(u'\\') + 1)) == keystore::Status::NotFound;
    message(reset ? "Quillon's settings were reset. Not enough memory is available to say more."
                  : "Not enough memory to reset Quillon's settings.",
            true);
    return !reset;
}

int RunHearthclear(wxWindow* parent, const keystore::KeyStore& store, const HearthclearMessage& message,
                   bool* failed) {
    CHearthclearDlg dialog(parent);
    const int answer = dialog.ShowModal();
    // ResetAndReport runs only on Yes, so No, Esc or the close box leave *failed false.
    const bool notReset = answer == wxID_OK && ResetAndReport(store, message);
    if (failed) *failed = notReset;
    return answer;
}
