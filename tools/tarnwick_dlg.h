// Tarnwick's one dialog: a source and a target file, the direction, Recode and Exit.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <wx/dialog.h>

#include "platform/keystore.h"

class wxTextCtrl;
class wxRadioButton;

// What the dialog asks of the desktop; tests replace these.
struct TarnwickPorts {
    // Shows a message: error = true for a failure (exclamation), else information.
    std::function<void(const wxString& text, bool error)> message;
    // Asks for a file to open (save = false) or to write (save = true): the chosen name's bytes, nothing when
    // cancelled (or when the dialog holds no file of this computer, which it says).
    std::function<std::optional<std::string>(wxWindow* parent, bool save)> chooseFile;
    static TarnwickPorts Desktop();
};

class CTarnwickDlg : public wxDialog {
  public:
    CTarnwickDlg(wxWindow* parent, keystore::KeyStore store, TarnwickPorts ports);

    // The dialog's state: what the controls show.
    wxString SourcePath() const;
    wxString TargetPath() const;
    // The files that Recode reads and writes: the name chosen in the file dialog (its bytes) while its field shows
    // it, else the field's text as UTF-8.
    std::string SourceName() const;
    std::string TargetName() const;
    int RecodeType() const; // 0 UTF-8 -> UTF-16, 1 UTF-16 -> UTF-8

    void OnBrowseSource(wxCommandEvent&);
    void OnBrowseTarget(wxCommandEvent&);
    void OnRecode(wxCommandEvent&);
    void OnExit(wxCommandEvent&);
    void OnAbout(wxCommandEvent&);

    static constexpr const char16_t* kKey = u"Software\\Varnholt\\Tarnwick";

  private:
    // A name chosen in the file dialog (or stored) beside the text its field shows for it.
    struct Chosen {
        wxString shown;
        std::string bytes;
    };
    static void ShowChosen(wxTextCtrl* field, Chosen& chosen, const std::string& bytes);
    static std::string NameOf(const wxTextCtrl* field, const Chosen& chosen);
    static std::u16string StoredName(const wxTextCtrl* field, const Chosen& chosen);
    void LoadSettings();
    void SaveSettings();

    keystore::KeyStore store_;
    TarnwickPorts ports_;
    wxTextCtrl* source_ = nullptr;
    wxTextCtrl* target_ = nullptr;
    Chosen chosenSource_, chosenTarget_;
    wxRadioButton* toUtf16_ = nullptr;
    wxRadioButton* toUtf8_ = nullptr;
};

// The icon of the companion programs, drawn with a letter.
wxIcon MakeProgramIcon(char letter, int size);
