// Find and replace over the view rows of one grid column: the search texts of the find and replace dialogs
// (plain text, wildcards or a pattern), the walk from the current row across pages, and the replacements.
#pragma once

#include <functional>

#include "editor/core/app_state.h"
#include "text/str.h"

class GridView;
class Prompts;
class Progress;

namespace findtext {

// A wildcard text as a pattern: "*" any run (shortest first), "?" any one unit, "." a literal dot; "\\", "\*" and
// "\?" stay as they are; every other character keeps its meaning in the pattern language. Slashes are put around
// the result unless it already starts and ends with one.
CStrW WildcardToPattern(const CStrW& text);

// The pattern of the search settings: SearchString, converted from wildcards when wildcards is true, with the
// option "i" appended after the last "/" when SearchIgnoreCase is set and none stands there.
CStrW SearchPattern(const AppState& state, bool wildcards);

// True when at most one unit lies between the first and the last "/" of pattern.
bool IsEmptyExpression(const CStrW& pattern);

// A pattern compile status in words ("unbalanced brackets", ...).
CStrW CompileStatusWords(int status);

// The matches of the search settings in text, as [start, end) pairs of units: plain text from left to right
// without overlaps (ignoring case when set, nothing for an empty search text), or the match ranges of the pattern
// (wildcards converted when SearchRegexMode is 1). A pattern that does not compile gives none.
std::vector<std::pair<int, int>> MatchRanges(const AppState& state, const CStrW& text);

} // namespace findtext

// The four search functions of the view, run by the two dialogs. Messages go to prompts; Replace all moves the
// progress gauge and stops when asked.
class FindReplace {
  public:
    FindReplace(GridView& view, Prompts& prompts, Progress* progress = nullptr);

    // Called whenever MatchSelected changes while the replace dialog is open (it enables its Replace button).
    void SetReplaceButtonUpdate(std::function<void()> update) { updateReplaceButton_ = std::move(update); }

    // The current cell moved: once it is no longer the replace dialog's match, MatchSelected becomes 0 (and the
    // Replace button follows) until the next find.
    void FollowCurrentCell();

    void DoFind() { Walk(false); }
    void DoFindForReplace() { Walk(true); }
    void DoReplace();
    // Memory that runs out ends it as a Stop does, said with NoMemoryText.
    void DoReplaceAll();

  private:
    class Matcher;
    bool Ready(bool replacing) const;
    // DoReplaceAll, counting the replacements made in count.
    void ReplaceAll(int& count);
    void Walk(bool forReplace);
    void WalkRows(bool forReplace);
    void ReplaceOne();
    void SetMatchSelected(int value);
    void ReportTooComplex(int viewRow);
    bool MatchIsCurrent() const;

    GridView& view_;
    AppState& state_;
    Prompts& prompts_;
    Progress* progress_;
    std::function<void()> updateReplaceButton_;
    // The cell of the last match of the replace dialog's find (TargetRow also serves the other finds and Go to line).
    int matchRow_ = -1;
    int matchCol_ = -1;
};
