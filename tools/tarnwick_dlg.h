// Tarnwick's one dialog: a source and a target file, the direction, Recode and Exit.
#pragma once

#include <functional>
#include <wx/dialog.h>

#include "platform/keystore.h"

class wxTextCtrl;
class wxRadioButton;

// What the dialog asks of the desktop; tests replace these.
struct TarnwickPorts {
    // Shows a message: error = true for a failure (exclamation), else information.
    std::function<void(const wxString& text, bool error)> message;
    // Asks for a file to open (save = false) or to write (save = true); empty when cancelled.
    std::function<wxString(wxWindow* parent, bool save)> chooseFile;
    static TarnwickPorts Desktop();
};

class CTarnwickDlg : public wxDialog {
  public:
    CTarnwickDlg(wxWindow* parent, keystore::KeyStore store, TarnwickPorts ports);

    // The dialog's state: what the controls show.
    wxString SourcePath() const;
    wxString TargetPath() const;
    int RecodeType() const; // 0 UTF-8 -> UTF-16, 1 UTF-16 -> UTF-8

    void OnBrowseSource(wxCommandEvent&);
    void OnBrowseTarget(wxCommandEvent&);
    void OnRecode(wxCommandEvent&);
    void OnExit(wxCommandEvent&);
    void OnAbout(wxCommandEvent&);

    static constexpr const char16_t* kKey = u"Software\\Varnholt\\Tarnwick";

  private:
    void LoadSettings();
    void SaveSettings();

    keystore::KeyStore store_;
    TarnwickPorts ports_;
    wxTextCtrl* source_ = nullptr;
    wxTextCtrl* target_ = nullptr;
    wxRadioButton* toUtf16_ = nullptr;
    wxRadioButton* toUtf8_ = nullptr;
};

// The icon of the companion programs, drawn with a letter.
wxIcon MakeProgramIcon(char letter, int size);
