// The rules of the four filter dialogs: the standard-filter choice, the custom-filter list with Apply, Edit and
// New, the filter editor's start and save, and the name of a new filter. They change AppState, read and write the
// filter files, tell the user through prompts and run a custom filter with progress and a stop request. The
// windows are in editor/ui.
#pragma once

#include <functional>

#include "editor/core/app_state.h"
#include "filters/customfilter.h"
#include "filters/filterfiles.h"

class Progress;
class Prompts;

// ---- Standard filters ----

// The entry selected when the standard-filter dialog opens: StdFilterNum, or -1 (none) when it names no filter.
int StandardFilterSelection(const AppState& state);
// Apply: StdFilterNum becomes the selected entry (-1 when none) and the settings are saved.
void AcceptStandardFilter(AppState& state, int selected);

// ---- Custom-filter list ----

class CustomFilterChooser {
  public:
    // folder: the filter folder with its trailing "/" (GetFilterFolder in the program).
    CustomFilterChooser(AppState& state, Prompts& prompts, Progress* progress, CStrW folder);

    // Lists the filter files of the folder; the entry to select (the file at CustomFilterPath, else the last one
    // named CustomFilterString, as it is or ignoring case, else 0; -1 for an empty list).
    int Fill();
    const FilterList& List() const { return list_; }
    const CStrW& Folder() const { return folder_; }

    enum class ApplyResult {
        StayOpen, // no document to filter: the dialog stays open
        FilterOn, // the filter is on and shows its rows (the dialog ends with OK)
        NotOn,    // no row passed, or the run was stopped (the dialog ends with Cancel; the view keeps its rows)
    };
    // Apply: CustomFilterPath and CustomFilterString take the selected entry (-1: the last one; none for an empty
    // list) and the settings are saved; then the filter runs over model (null: no document) with the gauge and the
    // stop request. Lines whose expressions were malformed or too complex are told once, after the run.
    // A filter file that cannot be read is told (FilterReadFailureText) and nothing runs (NotOn).
    // Memory that runs out is said (NoMemoryText); in the run it ends the run as Stop does.
    ApplyResult Apply(int selected, CTmxModel* model);
    // Edit: CustomFilterPath and CustomFilterString take the selected entry (nothing is saved), and text the
    // text of its file for the editor. False when the file is there but cannot be read, which is told as Apply
    // tells it: no editor opens, for an empty one would save its empty text over the filter. A missing file (or
    // none chosen) gives an empty text.
    bool PrepareEdit(int selected, CStrW& text);
    // New: the filter "Newfilter" in the folder, and its text as PrepareEdit reads it.
    bool PrepareNew(CStrW& text);

  private:
    void TakeEntry(int selected);
    // The text of the file at CustomFilterPath for the editor, as PrepareEdit says.
    bool ReadForEditor(CStrW& text);
    // Apply; on is set once the run has ended (RunCustomFilter's result).
    ApplyResult ApplyFilter(int selected, CTmxModel* model, int& on);

    AppState& state_;
    Prompts& prompts_;
    Progress* progress_;
    CStrW folder_;
    FilterList list_;
};

// The message that names the filter lines (counted from 1) whose expressions were malformed or too complex; empty
// when there were none. Its headline says whether the filter is on or no row matched it.
CStrW ExpressionProblemsText(const CustomFilterResult& result, bool filterOn = true);

// ---- Filter editor ----

class CustomFilterEditor {
  public:
    // newFilter: the editor holds a filter made by New, which is always saved under a name asked for.
    CustomFilterEditor(AppState& state, Prompts& prompts, CStrW folder, bool newFilter = false);

    // "Edit Custom Filter - <CustomFilterString>" (a byte that is not UTF-8 shown as "\xE9").
    CStrW Title() const;
    // Save: writes text (paragraphs broken by CR, LF or CR LF) to CustomFilterPath when that file exists and the
    // filter is not new, else asks the name through askName (true when it was accepted and set CustomFilterPath)
    // and writes there. True when the editor ends (with OK: also after a cancelled name); false when the write
    // failed, which is told with its reason (FilterSaveFailureText) and keeps the editor open with its text.
    bool Save(const CStrW& text, const std::function<bool()>& askName);

  private:
    AppState& state_;
    Prompts& prompts_;
    CStrW folder_;
    bool newFilter_;
};

// ---- Name of a new filter ----

// OK of the name dialog: a refused name is told and false is returned (the dialog stays open); so is a name whose
// filter exists when the user does not want it replaced. Otherwise CustomFilterString takes the name as typed,
// CustomFilterPath its file in folder, and true is returned. The settings are not saved here.
bool AcceptFilterName(AppState& state, Prompts& prompts, const CStrW& folder, const CStrW& name);
