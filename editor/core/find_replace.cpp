/*
 * Implements find and replace over one model column of the view rows, the column of the current
 * cell. The findtext helpers turn the search settings into a pattern and into match ranges. A
 * Matcher is built once per walk and tests each cell text: for finds it says whether the text
 * matches, for replaces it gives the new text. A find steps from the current view row up or down,
 * across pages, and shows the first hit. Replace acts only on the cell the last find-for-replace
 * recorded in matchRow_, matchCol_ and MatchSelected, then finds the next one. Replace all walks
 * to the document's edge in the search direction. FreshSearch decides whether a walk starts on the
 * current row or the one after it.
 */
#include "editor/core/find_replace.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>

#include "editor/core/grid_view.h"
#include "editor/core/progress.h"
#include "editor/core/prompts.h"
#include "regex/compound.h"
#include "regex/findall.h"
#include "regex/regsearch.h"
#include "regex/replacetemplate.h"

namespace findtext {

// Worked example: "a*.txt" becomes "a.*?\.txt" and is then wrapped as "/a.*?\.txt/".
CStrW WildcardToPattern(const CStrW& text) {
    const char16_t* s = text.GetBuffer();
    const int n = text.GetLength();
    std::u16string out;
    out.reserve(size_t(n) + 8);
    for (int i = 0; i < n; ++i) {
        const char16_t c = s[i];
        // The i + 1 < n test lets a trailing backslash be copied alone.
        if (c == u'\\' && i + 1 < n && (s[i + 1] == u'\\' || s[i + 1] == u'*' || s[i + 1] == u'?')) {
            out += c;
            out += s[++i];
        } else if (c == u'.') {
            out += u"\\.";
        } else if (c == u'*') {
            out += u".*?";
        } else if (c == u'?') {
            out += u'.';
        } else {
            out += c;
        }
    }
    // A result that is a single "/" counts as already wrapped, because its first and last unit are
    // the same slash.
    if (!(out.size() >= 1 && out.front() == u'/' && out.back() == u'/'))
        out = u"/" + out + u"/";
    return CStrW(out.data(), 0, int(out.size()));
}

CStrW SearchPattern(const AppState& state, bool wildcards) {
    CStrW pattern = wildcards ? WildcardToPattern(state.SearchString) : state.SearchString;
    if (state.SearchIgnoreCase) {
        // The third argument searches from the end, so slash is the last "/". The "i" test starts
        // after it: "/abc/g" becomes "/abc/gi", while "/abc/i" is left as it is.
        const int slash = pattern.Find(u"/", S_DEFAULT_OFFSET, true);
        if (pattern.Find(u"i", slash + 1) < 0)
            pattern.Append(CStrW(u"i"));
    }
    return pattern;
}

// Worked examples: "//" gives 1 - 0 = 1 and is empty, while "/a/" gives 2 and is not. A text with
// no slash gives -1 - (-1) = 0 and also counts as empty.
bool IsEmptyExpression(const CStrW& pattern) {
    const int first = pattern.Find(u"/");
    const int last = pattern.Find(u"/", S_DEFAULT_OFFSET, true);
    return last - first <= 1;
}

CStrW CompileStatusWords(int status) {
    switch (status) {
    case kCompileOk:
        return CStrW();
    case kCompileEmpty:
        return CStrW(u"empty pattern");
    case kCompileSyntax:
        return CStrW(u"missing slash or malformed escape");
    case kCompileUnbalanced:
        return CStrW(u"unbalanced brackets");
    case kCompileNoOperand:
        return CStrW(u"operator without an operand");
    case kCompileTooComplex:
        return CStrW(u"pattern too long or too deeply nested");
    default:
        // Any status not named above gets the generic words.
        return CStrW(u"malformed pattern");
    }
}

std::vector<std::pair<int, int>> MatchRanges(const AppState& state, const CStrW& text) {
    std::vector<std::pair<int, int>> out;
    if (!state.UseRegExp) {
        const CStrW& needle = state.SearchString;
        if (needle.IsEmpty())
            return out;
        // Each search resumes after the previous hit, so hits never overlap: "aa" in "aaa" gives
        // only [0, 2).
        for (int at = 0;;) {
            at = state.SearchIgnoreCase ? text.FindNoCase(needle, at) : text.Find(needle, at);
            if (at < 0)
                break;
            out.push_back({at, at + needle.GetLength()});
            at += needle.GetLength();
        }
        return out;
    }
    // SearchRegexMode 1 means the search text is converted from wildcards before it is used as a
    // pattern.
    const CStrW pattern = SearchPattern(state, state.SearchRegexMode == 1);
    CMatchResultW m(text);
    bool tooComplex = false;
    SegmentByPatternCompiled(m, ThreadRegexCache<char16_t>().Get(pattern.GetBuffer()), pattern.GetBuffer(),
                             pattern.GetLength(), &tooComplex);
    for (int i = 0; i < m.ranges.GetCount(); ++i) {
        const MatchRange& r = *m.ranges.ElementAt(i);
        // Ranges outside any group, and empty ranges, are not matches to show.
        if (r.group < 0 || r.end <= r.start)
            continue;
        // A range that starts at or before the end of the previous one is merged into it, so
        // touching ranges [0, 2) and [2, 4) come out as [0, 4).
        if (!out.empty() && r.start <= out.back().second)
            out.back().second = std::max(out.back().second, r.end);
        else
            out.push_back({r.start, r.end});
    }
    return out;
}

} // namespace findtext

// The test of one cell text for one of the search functions, prepared once for a walk.
class FindReplace::Matcher {
  public:
    // Find asks whether the text matches. FindForReplace locates the cell for Replace. Replace and
    // ReplaceAll produce the new text.
    enum class Use { Find, FindForReplace, Replace, ReplaceAll };
    enum class Result { No, Yes, TooComplex };

    Matcher(const AppState& state, Use use) : state_(state), use_(use), regex_(state.UseRegExp != 0) {
        if (!regex_)
            return;
        // Only a plain find converts wildcards. The replace functions take SearchString as the
        // pattern as it stands.
        pattern_ = findtext::SearchPattern(state, use == Use::Find && state.SearchRegexMode == 1);
        engine_ = ThreadRegexCache<char16_t>().Get(pattern_.GetBuffer());
        empty_ = findtext::IsEmptyExpression(pattern_);
        // FindForReplace also prepares the replacement: in pattern mode its test is "would
        // replacing change this cell".
        if (use != Use::Find)
            replacement_.Prepare(pattern_, state.ReplaceString);
        // A compound expression of too many parts would find nothing in any row: refuse it up front.
        CItemList parts;
        // More parts than kCompoundMaxParts sets tooManyParts_, which Status() reports as
        // kCompileTooComplex.
        if (SplitCompoundPatternW(CMatchResultW(pattern_), parts) > kCompoundMaxParts)
            tooManyParts_ = true;
    }

    // The compile status of the pattern (0 in plain mode).
    int Status() const {
        if (!regex_)
            return kCompileOk;
        // In pattern mode, too many parts overrides whatever status the engine gave.
        return tooManyParts_ ? kCompileTooComplex : engine_->status;
    }

    // Find functions: whether t matches. Replace functions: whether replacing changes t, the new text in replaced.
    Result Test(const CStrW& t, CStrW& replaced) const {
        if (!regex_)
            return Plain(t, replaced);
        bool tooComplex = false;
        if (use_ == Use::Find) {
            // An empty expression finds only empty cells.
            if (empty_)
                return t.IsEmpty() ? Result::Yes : Result::No;
            CMatchResultW m(t);
            SegmentByPatternCompiled(m, engine_, pattern_.GetBuffer(), pattern_.GetLength(), &tooComplex);
            if (tooComplex)
                return Result::TooComplex;
            // A range in any group counts as a match.
            for (int i = 0; i < m.ranges.GetCount(); ++i) {
                if (m.ranges.ElementAt(i)->group >= 0)
                    return Result::Yes;
            }
            return Result::No;
        }
        // An empty expression finds nothing to replace, except that Replace still runs on the cell
        // its find already selected.
        if (empty_ && use_ != Use::Replace)
            return Result::No;
        replacement_.Replace(t, replaced, tooComplex);
        if (tooComplex)
            return Result::TooComplex;
        // Yes only when the text changes: a replacement that equals what it replaces counts as no
        // match.
        return replaced == t ? Result::No : Result::Yes;
    }

  private:
    Result Plain(const CStrW& t, CStrW& replaced) const {
        const CStrW& search = state_.SearchString;
        const bool incase = state_.SearchIgnoreCase != 0;
        // In plain mode both find uses test containment; an empty search text finds the empty
        // cells.
        if (use_ == Use::Find || use_ == Use::FindForReplace) {
            if (search.IsEmpty())
                return t.IsEmpty() ? Result::Yes : Result::No;
            return (incase ? t.ContainsNoCase(search) : t.Find(search) >= 0) ? Result::Yes : Result::No;
        }
        replaced = t;
        // An empty cell holds no search text: Replace all fills it only when the search text is empty too (the
        // search for empty cells). Replace fills the cell its find selected.
        if (t.IsEmpty()) {
            if (search.IsEmpty() || use_ == Use::Replace)
                replaced = state_.ReplaceString;
        } else if (!search.IsEmpty())
            replaced.ReplaceAll(search, state_.ReplaceString, 0, incase, 0);
        return replaced == t ? Result::No : Result::Yes;
    }

    const AppState& state_;
    Use use_;
    bool regex_;
    bool empty_ = false;
    bool tooManyParts_ = false;
    CStrW pattern_;
    std::shared_ptr<CRegEngineW> engine_;
    CPreparedReplacementW replacement_;
};

FindReplace::FindReplace(GridView& view, Prompts& prompts, Progress* progress)
    : view_(view), state_(view.State()), prompts_(prompts), progress_(progress) {}

// CurCol is the grid column and CurCol - 1 the model column, so the row-number column (0) is
// refused. Replacing is allowed only in Source and Translation (grid columns 1 and 2).
bool FindReplace::Ready(bool replacing) const {
    const AppState& s = state_;
    if (s.TotalRows <= 0 || !view_.Document() || s.FirstRow < 0 || s.CurRow < 1)
        return false;
    if (s.CurCol - 1 < 0 || s.CurCol - 1 >= s.ColumnCount)
        return false;
    return !replacing || s.CurCol <= 2;
}

// Each change is passed on so the replace dialog's Replace button stays in step.
void FindReplace::SetMatchSelected(int value) {
    state_.MatchSelected = value;
    if (updateReplaceButton_)
        updateReplaceButton_();
}

bool FindReplace::MatchIsCurrent() const {
    // The current view row is FirstRow + CurRow - 1: with FirstRow 2000 and CurRow 5 that is view
    // row 2004, which must equal matchRow_ in the same column.
    return state_.MatchSelected == 1 && state_.FirstRow + state_.CurRow - 1 == matchRow_ && state_.CurCol == matchCol_;
}

void FindReplace::FollowCurrentCell() {
    if (state_.MatchSelected == 1 && !MatchIsCurrent())
        SetMatchSelected(0);
}

void FindReplace::ReportTooComplex(int viewRow) {
    // viewRow counts from 0; the message counts from 1.
    prompts_.Fail(CStrW().Format(u"The expression is too complex for this text. (row %d)", viewRow + 1));
}

namespace {

// True when the status was reported, so the caller stops before walking.
bool ReportIfMalformed(Prompts& prompts, int status) {
    if (status == kCompileOk)
        return false;
    CStrW text(u"Wrong Regular Expression!\n");
    text.Append(findtext::CompileStatusWords(status));
    prompts.Fail(text);
    return true;
}

} // namespace

void FindReplace::Walk(bool forReplace) {
    // A find changes no text: memory that runs out ends it with the message.
    RunSayingNoMemory(&prompts_, u"find", nullptr, [&] { WalkRows(forReplace); });
}

void FindReplace::WalkRows(bool forReplace) {
    if (!Ready(forReplace))
        return;
    const int n = view_.ViewRowCount();
    const int col = state_.CurCol - 1;
    const int step = state_.SearchReverse ? -1 : 1;
    // With FreshSearch set, the walk starts on the current row itself and the flag is cleared.
    // Otherwise it starts one row further in the search direction: with FirstRow 0, CurRow 3 and a
    // forward search that is view row 3.
    int start = state_.FirstRow + state_.CurRow - 1;
    if (state_.FreshSearch == 1)
        state_.FreshSearch = 0;
    else
        start += step;
    int found = -1;
    // A start outside the rows, such as a reverse search from view row 0, reaches "Not Found!"
    // directly.
    if (start >= 0 && start < n) {
        const Matcher matcher(state_, forReplace ? Matcher::Use::FindForReplace : Matcher::Use::Find);
        if (ReportIfMalformed(prompts_, matcher.Status())) {
            if (forReplace)
                SetMatchSelected(0);
            return;
        }
        CStrW text, unused;
        // The walk ends at the first hit or at the first row whose text is too complex for the
        // expression.
        for (int r = start; r >= 0 && r < n; r += step) {
            view_.ViewCellText(r, col, text);
            const Matcher::Result result = matcher.Test(text, unused);
            if (result == Matcher::Result::Yes) {
                found = r;
                break;
            }
            if (result == Matcher::Result::TooComplex) {
                if (forReplace)
                    SetMatchSelected(0);
                ReportTooComplex(r);
                return;
            }
        }
    }
    // A replace find that fails clears MatchSelected, so Replace stays disabled.
    if (found < 0) {
        if (forReplace)
            SetMatchSelected(0);
        prompts_.Inform(CStrW(u"Not Found!"));
        return;
    }
    // TargetRow is set for every find. Only the replace find records the match cell that
    // ReplaceOne checks.
    state_.TargetRow = found;
    if (forReplace) {
        matchRow_ = found;
        matchCol_ = state_.CurCol;
        SetMatchSelected(1);
    }
    // The plain find passes its model column on to the detailed view; the replace find passes -1
    // instead.
    view_.ShowViewRow(found, forReplace ? -1 : col);
}

void FindReplace::DoReplace() {
    // The cell takes its new text whole or not at all.
    RunSayingNoMemory(&prompts_, u"replace", nullptr, [this] { ReplaceOne(); });
}

void FindReplace::ReplaceOne() {
    if (!Ready(true))
        return;
    const int r = state_.FirstRow + state_.CurRow - 1;
    // Replace acts on the cell that the last find selected; once the selection moved, a find comes first.
    if (!MatchIsCurrent()) {
        SetMatchSelected(0);
        return;
    }
    // An unapplied edit of the detailed view goes into its row first (asking), so that the replacement works on
    // the text the user asked for and nothing applied afterwards writes an older text over it.
    view_.SettleEdits();
    CStrW text, replaced;
    view_.ViewCellText(r, state_.CurCol - 1, text);
    const Matcher matcher(state_, Matcher::Use::Replace);
    const Matcher::Result result = matcher.Test(text, replaced);
    if (result == Matcher::Result::TooComplex) {
        ReportTooComplex(r);
        return;
    }
    // The read text is passed as the shown text, so the store is made against exactly what was
    // tested. Modified is set only when the store reports a change.
    if (result == Matcher::Result::Yes && view_.StoreViewCell(r, state_.CurCol, replaced, text))
        state_.Modified = 1;
    // Clearing FreshSearch makes the following find start after this row rather than on it.
    state_.FreshSearch = 0;
    view_.FillGrid(false);
    DoFindForReplace();
}

void FindReplace::DoReplaceAll() {
    int count = 0;
    // count is captured by reference, so it still holds the replacements made before memory ran
    // out.
    if (RunCatchingNoMemory([&] { ReplaceAll(count); }))
        return;
    // Memory ran out: the replace ends as a Stop ends it. Each row is replaced whole or not at all (a row's new
    // text is stored only once it is made), so the rows before the failed one keep their replacements.
    if (progress_) {
        // The gauge is ended and Stop is turned off, as at the end of a normal run.
        ReportProgress(progress_, -1, 0, 0);
        progress_->AllowStop(false);
    }
    CStrW done;
    done.Format(u"Stopped: %d replacement(s) made.", count);
    prompts_.Fail(NoMemoryText(CStrW(u"replace all"), done));
    if (count > 0)
        RunCatchingNoMemory([this] { view_.FillGrid(false); });
}

void FindReplace::ReplaceAll(int& count) {
    if (!Ready(true))
        return;
    view_.SettleEdits(); // as for Replace
    // After Replace all, the next find starts on the current row itself.
    state_.FreshSearch = 1;
    const int n = view_.ViewRowCount();
    const int col = state_.CurCol - 1;
    const int start = state_.FirstRow + state_.CurRow - 1;
    if (start < 0 || start >= n)
        return;
    const Matcher matcher(state_, Matcher::Use::ReplaceAll);
    if (ReportIfMalformed(prompts_, matcher.Status()))
        return;
    const int step = state_.SearchReverse ? -1 : 1;
    // Worked example: with 10 view rows and start 3, a forward run covers rows 3 to 9 (7 rows) and
    // a reverse run covers rows 3 to 0 (4 rows).
    const int total = state_.SearchReverse ? start + 1 : n - start;
    int firstTooComplex = -1, lastPercent = 0;
    bool stopped = false;
    if (progress_)
        progress_->AllowStop(true);
    CStrW text, replaced;
    for (int i = 0; i < total; ++i) {
        // Stop is checked before each row, so a row is either fully tested and stored or not
        // looked at.
        if (progress_ && progress_->StopRequested()) {
            stopped = true;
            break;
        }
        const int r = start + i * step;
        view_.ViewCellText(r, col, text);
        const Matcher::Result result = matcher.Test(text, replaced);
        if (result == Matcher::Result::Yes && view_.StoreViewCell(r, state_.CurCol, replaced, text)) {
            ++count;
            state_.Modified = 1;
        } else if (result == Matcher::Result::TooComplex && firstTooComplex < 0) {
            firstTooComplex = r;
        }
        // The gauge is updated only when its percentage changes, not for every row.
        if (const int percent = GaugePercent(i + 1, total); percent != lastPercent) {
            ReportProgress(progress_, i + 1, total, 1);
            lastPercent = percent;
        }
    }
    if (progress_) {
        ReportProgress(progress_, -1, total, 0);
        progress_->AllowStop(false);
    }
    if (firstTooComplex >= 0)
        ReportTooComplex(firstTooComplex);
    if (stopped) {
        // The rows after the stop were not looked at: no "Not Found!", and no word of being done.
        prompts_.Inform(CStrW().Format(u"Stopped: %d replacement(s) made.", count));
    } else if (count == 0) {
        // Nothing was replaced, so nothing is repainted; a too-complex row, if any, has already
        // been reported above.
        SetMatchSelected(0);
        prompts_.Inform(CStrW(u"Not Found!"));
        return;
    } else {
        prompts_.Inform(CStrW().Format(u"Done! %d replacement(s) made", count));
    }
    if (count > 0)
        view_.FillGrid(false);
}
