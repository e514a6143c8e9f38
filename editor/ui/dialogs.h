// Quillon's small modal dialogs: the language pair (from the file's languages, or typed while no file is open),
// the grid font and colours, the number of units per split part or in a new file, and the About box.
#pragma once

#include <wx/dialog.h>

#include "editor/core/app_state.h"

class Prompts;
class wxOwnerDrawnComboBox;
class wxStaticText;
class wxTextCtrl;

// Picks SrcLang and TgtLang among FileLanguages; OK stores and saves a changed pair.
class SelectLangPairDlg : public wxDialog {
  public:
    static constexpr int kSourceList = 1020;
    static constexpr int kTargetList = 1021;
    SelectLangPairDlg(wxWindow* parent, AppState& state);
    ~SelectLangPairDlg() override;

  private:
    void OnOk(wxCommandEvent&);
    // Esc while a list is open closes the list only; the dialog stays.
    void OnCharHook(wxKeyEvent& event);
    // Closes a list left open, while both lists are still whole.
    void DismissLists();
    AppState& state_;
    // Drop-down lists that draw only the entries in sight: a file may hold thousands of language codes.
    wxOwnerDrawnComboBox* source_;
    wxOwnerDrawnComboBox* target_;
};

// Lets the user type the default pair while no file is open; OK stores and saves a changed pair.
class SelectLangPairSimpleDlg : public wxDialog {
  public:
    static constexpr int kSourceEdit = 1000;
    static constexpr int kTargetEdit = 1001;
    SelectLangPairSimpleDlg(wxWindow* parent, AppState& state);

  private:
    void OnOk(wxCommandEvent&);
    AppState& state_;
    wxTextCtrl* source_;
    wxTextCtrl* target_;
};

// The grid's font and colours. It changes AppState while it is open; the caller saves on OK and reloads the
// stored values on Cancel.
class SelFontDlg : public wxDialog {
  public:
    static constexpr int kFace = 1000, kSize = 1001, kBold = 1002, kItalic = 1003, kSample = 1017;
    static constexpr int kFontButton = 1004, kForeButton = 1005, kBackButton = 1006;
    SelFontDlg(wxWindow* parent, AppState& state);

    // Shows the current fields in the four displays and the sample.
    void ShowSettings();

  private:
    void OnFont(wxCommandEvent&);
    void OnColour(wxCommandEvent&);
    AppState& state_;
    wxTextCtrl* face_;
    wxTextCtrl* size_;
    wxTextCtrl* bold_;
    wxTextCtrl* italic_;
    wxTextCtrl* sample_;
};

// The number of units per split part, or in a new file while NewFileMode is set (1 to 1,000,000). A refused
// text is told through prompts and the dialog stays open; OK stores and saves a changed count.
class NumSplitItemsDlg : public wxDialog {
  public:
    static constexpr int kCount = 1000;
    static constexpr int kLabel = 1026;
    NumSplitItemsDlg(wxWindow* parent, AppState& state, Prompts& prompts);

  private:
    void OnOk(wxCommandEvent&);
    AppState& state_;
    Prompts& prompts_;
    wxTextCtrl* count_;
};

class CAboutDlg : public wxDialog {
  public:
    explicit CAboutDlg(wxWindow* parent);
};

// Quillon's icon at one size.
wxBitmap QuillonBitmap(int size);
