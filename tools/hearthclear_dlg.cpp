#include "tools/hearthclear_dlg.h"

#include <wx/button.h>
#include <wx/iconbndl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "text/system.h"
#include "tools/tarnwick_dlg.h"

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

int RunHearthclear(wxWindow* parent, const keystore::KeyStore& store) {
    CHearthclearDlg dialog(parent);
    int answer = dialog.ShowModal();
    if (answer == wxID_OK) DeleteQuillonSettings(store);
    return answer;
}
