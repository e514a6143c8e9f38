// The filter dialogs: the standard-filter choice, the custom-filter list (Apply, Edit, New), the filter editor
// and the name of a new filter. Their rules are in editor/core/filter_dialogs.h.
#pragma once

#include <wx/dialog.h>
#include <wx/vlbox.h>

#include "editor/core/app_state.h"
#include "editor/core/filter_dialogs.h"
#include "editor/core/grid_view.h"

class CMainFrame;
class CTmxModel;
class Progress;
class Prompts;
class wxChoice;
class wxRichTextCtrl;
class wxTextCtrl;

// Chooses one of the standard filters; Apply stores StdFilterNum, saves the settings and ends with OK.
class SelStandardFilterDlg : public wxDialog {
  public:
    static constexpr int kList = 1020;
    SelStandardFilterDlg(wxWindow* parent, AppState& state);

  private:
    void OnApply(wxCommandEvent&);
    AppState& state_;
    wxChoice* list_;
};

// The custom-filter list: one line per filter name, drawn only while in sight, so that thousands of filter files
// are listed at once (a native list box takes its rows one by one).
class FilterNameList : public wxVListBox {
  public:
    FilterNameList(wxWindow* parent, wxWindowID id, const wxSize& size);
    void Set(wxArrayString names);
    const wxArrayString& GetStrings() const { return names_; }
    wxString GetStringSelection() const;

  private:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;
    wxArrayString names_;
};

// Lists the custom filters of folder. Apply runs the selected one over model (null: no document, the dialog
// stays open) and ends with OK when the filter is on, else with Cancel; Edit and New open the filter editor.
class SelCustomFilterDlg : public wxDialog {
  public:
    static constexpr int kList = 1036, kEdit = 1004, kNew = 1005;
    SelCustomFilterDlg(wxWindow* parent, AppState& state, Prompts& prompts, Progress* progress, CTmxModel* model,
                       const CStrW& folder);

  private:
    void FillList();
    // Shows the filter editor on text; true when it ended with OK.
    bool ShowEditor(const CStrW& text, bool newFilter);
    void OnApply(wxCommandEvent&);
    void OnEdit(wxCommandEvent&);
    void OnNew(wxCommandEvent&);
    AppState& state_;
    Prompts& prompts_;
    CTmxModel* model_;
    CustomFilterChooser chooser_;
    FilterNameList* list_;
};

// Edits text, read from the file at CustomFilterPath, in the grid's font and colours; Save writes it (asking a
// name when the file does not exist yet or the filter is new) and ends with OK, unless the write failed.
class EditCustomFilterDlg : public wxDialog {
  public:
    static constexpr int kText = 1017, kSave = 1004;
    EditCustomFilterDlg(wxWindow* parent, AppState& state, Prompts& prompts, const CStrW& folder, const CStrW& text,
                        bool newFilter = false);

  private:
    void OnSave(wxCommandEvent&);
    AppState& state_;
    Prompts& prompts_;
    CStrW folder_;
    CustomFilterEditor editor_;
    wxRichTextCtrl* text_;
};

// Asks the name of a new filter, starting from CustomFilterString; OK sets CustomFilterString and
// CustomFilterPath unless the name is refused (told through prompts; the dialog stays open).
class NewFilterNameDlg : public wxDialog {
  public:
    static constexpr int kName = 1000;
    NewFilterNameDlg(wxWindow* parent, AppState& state, Prompts& prompts, const CStrW& folder);

  private:
    void OnOk(wxCommandEvent&);
    AppState& state_;
    Prompts& prompts_;
    CStrW folder_;
    wxTextCtrl* name_;
};

// The view's filter commands: the standard-filter dialog (true on Apply, StdFilterNum then set) and the
// custom-filter dialog over the document's model in the program's filter folder (true when a filter is on).
bool ChooseStandardFilter(wxWindow* parent, AppState& state);
bool ChooseCustomFilter(wxWindow* parent, AppState& state, Prompts& prompts, Progress* progress, CTmxModel* model);

// The grid view's filter commands shown over the main frame, with its prompts and its status-bar gauge.
class FrameFilterDialogs : public FilterDialogs {
  public:
    explicit FrameFilterDialogs(CMainFrame& frame) : frame_(frame) {}
    bool ChooseStandardFilter(AppState& state) override;
    bool RunCustomFilter(CQuillonDoc& document) override;

  private:
    CMainFrame& frame_;
};
