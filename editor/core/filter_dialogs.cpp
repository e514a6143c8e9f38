/*
 * Backs the filter dialogs by keeping the chosen standard filter and the chosen custom filter in
 * AppState (StdFilterNum, CustomFilterPath, CustomFilterString), which every later step reads.
 * CustomFilterChooser fills its list from a folder, and each of its actions first takes the
 * selected entry into AppState through TakeEntry and then applies, edits or creates a filter from
 * that path. Apply runs the filter on the model under the progress gauge and reports running out
 * of memory itself. CustomFilterEditor loads and saves a filter's text, and AcceptFilterName
 * checks a new name before storing it.
 */
#include "editor/core/filter_dialogs.h"

#include <cerrno>
#include <new>
#include <string>
#include <utility>

#include "editor/core/progress.h"
#include "editor/core/prompts.h"
#include "filters/customfilterrun.h"
#include "text/files.h"

// ---- Standard filters ----

int StandardFilterSelection(const AppState& state) {
    // A stored number outside 0 to StdFilterCount-1 yields -1, so a value equal to StdFilterCount
    // shows no selection.
    return state.StdFilterNum >= 0 && state.StdFilterNum < StdFilterCount ? state.StdFilterNum : -1;
}

void AcceptStandardFilter(AppState& state, int selected) {
    // The same range rule applies on the way in, and the settings are saved at once.
    state.StdFilterNum = selected >= 0 && selected < StdFilterCount ? selected : -1;
    state.SaveSettings();
}

// ---- Custom-filter list ----

CustomFilterChooser::CustomFilterChooser(AppState& state, Prompts& prompts, Progress* progress, CStrW folder)
    : state_(state), prompts_(prompts), progress_(progress), folder_(std::move(folder)) {}

int CustomFilterChooser::Fill() {
    list_.Fill(folder_);
    // The selection is found from the stored path and name, so it follows the entry taken last
    // time.
    return list_.FindSelection(state_.CustomFilterPath, state_.CustomFilterString);
}

void CustomFilterChooser::TakeEntry(int selected) {
    const int n = list_.GetCount();
    // -1 stands for the last entry; on an empty list n-1 is -1 as well, so the else branch empties
    // both path and name.
    if (selected == -1)
        selected = n - 1;
    if (selected >= 0 && selected < n) {
        state_.CustomFilterPath = *list_.paths.ElementAt(selected);
        state_.CustomFilterString = *list_.names.ElementAt(selected);
    } else {
        state_.CustomFilterPath.Empty();
        state_.CustomFilterString.Empty();
    }
}

CustomFilterChooser::ApplyResult CustomFilterChooser::Apply(int selected, CTmxModel* model) {
    // on stays -1 until RunCustomFilter returns, which lets the no-memory path below tell whether
    // the run had finished.
    int on = -1;
    ApplyResult result = ApplyResult::NotOn;
    if (RunCatchingNoMemory([&] { result = ApplyFilter(selected, model, on); }))
        return result;
    // Memory ran out: before the run, or in the run (which then ends as a stopped one: the filter and its rows as
    // they were), or after it (the filter is on as the run left it).
    if (progress_) {
        ReportProgress(progress_, -1, 0, 0);
        // The run enabled Stop, and an exception skipped the line that disables it, so it is
        // disabled here.
        progress_->AllowStop(false);
    }
    prompts_.Fail(NoMemoryText(CStrW(u"apply the filter"), on < 0 ? CStrW(u"The rows shown are unchanged.")
                                                                   : CStrW()));
    // Only a positive on means the run finished with the filter on; -1 and 0 both give NotOn.
    return on > 0 ? ApplyResult::FilterOn : ApplyResult::NotOn;
}

CustomFilterChooser::ApplyResult CustomFilterChooser::ApplyFilter(int selected, CTmxModel* model, int& on) {
    TakeEntry(selected);
    // The settings are saved before the model check, so the chosen entry is kept even when no file
    // is loaded and the dialog stays open.
    state_.SaveSettings();
    if (!model)
        return ApplyResult::StayOpen;
    CItemList lines;
    int error = 0;
    // A failed read with error 0 falls through and runs with the lines read, and ENOMEM is
    // rethrown so that Apply's handler reports it.
    if (!ReadFilterLines(state_.CustomFilterPath, lines, &error) && error != 0) {
        if (error == ENOMEM)
            throw std::bad_alloc(); // no memory for the filter's text: said as any other memory that ran out
        // No entry chosen (an empty list) runs the empty filter, as before; a file that is there to read but
        // cannot be read is said, and the rows stay as they are.
        if (!state_.CustomFilterPath.IsEmpty()) {
            prompts_.Fail(FilterReadFailureText(state_.CustomFilterPath, error));
            return ApplyResult::NotOn;
        }
    }
    CustomFilterResult result;
    if (progress_)
        progress_->AllowStop(true);
    // The stop callback polls the progress port, and a null progress never stops the run.
    on = RunCustomFilter(*model, lines, result, ProgressCallback(progress_),
                         [this] { return progress_ && progress_->StopRequested(); });
    if (progress_)
        progress_->AllowStop(false);
    // A stopped run skips the expression report because not every row was tried.
    if (!result.Stopped && result.HasExpressionProblems())
        prompts_.Fail(ExpressionProblemsText(result, on != 0));
    return on ? ApplyResult::FilterOn : ApplyResult::NotOn;
}

bool CustomFilterChooser::PrepareEdit(int selected, CStrW& text) {
    TakeEntry(selected);
    return ReadForEditor(text);
}

bool CustomFilterChooser::PrepareNew(CStrW& text) {
    state_.CustomFilterString = NewFilterName;
    state_.CustomFilterPath = FilterPathForName(folder_, state_.CustomFilterString);
    return ReadForEditor(text);
}

bool CustomFilterChooser::ReadForEditor(CStrW& text) {
    int error = 0;
    // An empty path counts as a success, leaving text as LoadFilterText left it.
    if (LoadFilterText(state_.CustomFilterPath, text, &error) || state_.CustomFilterPath.IsEmpty())
        return true;
    switch (error) {
    case 0:      // an empty file
    case ENOENT: // no file there yet: Save asks its name
    case ENOTDIR:
    case EISDIR:
        return true;
    case ENOMEM:
        // MemoryRanShort is called before the message is built.
        MemoryRanShort();
        prompts_.Fail(NoMemoryText(CStrW(u"open the filter")));
        return false;
    default:
        prompts_.Fail(FilterReadFailureText(state_.CustomFilterPath, error));
        return false;
    }
}

namespace {

void AppendLineNumbers(CStrW& out, const char16_t* label, const std::vector<int>& lines) {
    if (lines.empty())
        return;
    out.Append(u"\n").Append(label).Append(lines.size() == 1 ? u" line " : u" lines ");
    for (size_t k = 0; k < lines.size(); ++k) {
        if (k)
            out.Append(u", ");
        for (char c : std::to_string(lines[k] + 1))
            out.Append(static_cast<char16_t>(c));
    }
}

} // namespace

CStrW ExpressionProblemsText(const CustomFilterResult& result, bool filterOn) {
    CStrW out;
    if (!result.HasExpressionProblems())
        return out;
    out.Append(filterOn ? u"The filter was applied, but some of its regular expressions could not be used:"
                        : u"No row matched the filter, and some of its regular expressions could not be used:");
    AppendLineNumbers(out, u"malformed (they find nothing) on", result.MalformedLines);
    AppendLineNumbers(out, u"too complex for some rows (the condition failed there) on", result.TooComplexLines);
    return out;
}

// ---- Filter editor ----

CustomFilterEditor::CustomFilterEditor(AppState& state, Prompts& prompts, CStrW folder, bool newFilter)
    : state_(state), prompts_(prompts), folder_(std::move(folder)), newFilter_(newFilter) {}

CStrW CustomFilterEditor::Title() const {
    CStrW title(u"Edit Custom Filter - ");
    title.Append(ShownPath(state_.CustomFilterString));
    return title;
}

bool CustomFilterEditor::Save(const CStrW& text, const std::function<bool()>& askName) {
    // A new filter, or one whose file is missing, needs a name first; declining the name returns
    // true, which does not count as a failure.
    if ((newFilter_ || !FileExistsStrW(state_.CustomFilterPath)) && !askName())
        return true;
    int error = 0;
    bool saved = false;
    // RunSayingNoMemory returns false once memory ran out and it has said so with the note.
    if (!RunSayingNoMemory(&prompts_, u"save the filter", u"The filter file is unchanged.",
                           [&] { saved = SaveFilterText(state_.CustomFilterPath, text, &error); }))
        return false;
    if (!saved)
        prompts_.Fail(FilterSaveFailureText(state_.CustomFilterPath, error));
    return saved;
}

// ---- Name of a new filter ----

bool AcceptFilterName(AppState& state, Prompts& prompts, const CStrW& folder, const CStrW& name) {
    const FilterNameProblem problem = CheckFilterName(name);
    if (problem != FilterNameOk) {
        prompts.Fail(FilterNameProblemText(problem));
        return false;
    }
    CStrW path = FilterPathForName(folder, name);
    // When a filter with this name already exists, answering No returns false with AppState
    // untouched.
    if (FileExistsStrW(path)) {
        CStrW question(u"The filter ");
        question.Append(name).Append(u" already exists. Replace it?");
        if (!prompts.AskYesNo(question))
            return false;
    }
    // AppState changes only after the name has passed every check.
    state.CustomFilterString = name;
    state.CustomFilterPath = std::move(path);
    return true;
}
