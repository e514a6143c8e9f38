#include "editor/core/detail_view.h"

#include <algorithm>

#include "editor/core/app_state.h"
#include "editor/core/find_replace.h"
#include "editor/core/grid_view.h"
#include "editor/core/prompts.h"
#include "tmx/tags.h"

std::vector<TextSpan> MarkupSpans(const CStrW& text) {
    CMatchResultW m(text);
    FindMarkupRanges(m);
    std::vector<TextSpan> out;
    for (int i = 0; i < m.ranges.GetCount(); ++i) {
        const MatchRange& r = *m.ranges.ElementAt(i);
        if (r.end <= r.start)
            continue;
        if (!out.empty() && r.start <= out.back().end)
            out.back().end = std::max(out.back().end, r.end);
        else
            out.push_back({r.start, r.end, TextSpan::Markup});
    }
    return out;
}

namespace {

// Sets a flag for a scope and puts its former value back.
class FlagScope {
  public:
    explicit FlagScope(bool& flag) : flag_(flag), was_(flag) { flag = true; }
    ~FlagScope() { flag_ = was_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

  private:
    bool& flag_;
    bool was_;
};

bool IsLead(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsTrail(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

} // namespace

int CodePointsBefore(const CStrW& text, int units) {
    const char16_t* s = text.GetBuffer();
    const int n = std::min(units, text.GetLength());
    int points = 0;
    for (int i = 0; i < n; ++i)
        points += !(IsTrail(s[i]) && i > 0 && IsLead(s[i - 1]));
    return points;
}

int UnitsBefore(const CStrW& text, int points) {
    const char16_t* s = text.GetBuffer();
    const int n = text.GetLength();
    int i = 0;
    for (int p = 0; p < points && i < n; ++p)
        i += IsLead(s[i]) && i + 1 < n && IsTrail(s[i + 1]) ? 2 : 1;
    return i;
}

DetailEditor::DetailEditor(GridView& view, Prompts& prompts, DetailFields& fields)
    : view_(view), prompts_(prompts), fields_(fields) {}

void DetailEditor::Show(int side, const CStrW& text, int searchColumn) {
    FlagScope writing(writing_);
    history_[side].clear();
    current_[side] = {text, 0};
    fields_.SetText(side, text);
    std::vector<TextSpan> spans = MarkupSpans(text);
    if (searchColumn == side) {
        for (const auto& [start, end] : findtext::MatchRanges(view_.State(), text))
            spans.push_back({start, end, TextSpan::Match});
    }
    fields_.SetSpans(side, spans);
}

void DetailEditor::ClearDirty() {
    dirty_ = sideDirty_[0] = sideDirty_[1] = false;
    fields_.EnableApply(false);
}

void DetailEditor::Open() {
    const AppState& s = view_.State();
    shown_[0] = s.DetailSource;
    shown_[1] = s.DetailTarget;
    shownRow_ = s.FirstRow + s.DetailRow - 1;
    loading_ = true;
    Show(0, shown_[0], -1);
    Show(1, shown_[1], -1);
    loading_ = false;
    ClearDirty();
}

void DetailEditor::SettlePendingEdits() {
    if (dirty_ && !busy_) {
        if (prompts_.AskYesNo(CStrW(u"Save changes to the document?"))) {
            Apply();
        } else {
            // Dropped: the fields show the row's texts again, so the command that follows leaves no text on
            // screen that the document does not hold.
            Show(0, shown_[0], -1);
            Show(1, shown_[1], -1);
        }
    }
    ClearDirty();
}

void DetailEditor::LoadRow(int searchColumn) {
    if (loading_ || busy_)
        return;
    loading_ = true;
    SettlePendingEdits();
    const AppState& s = view_.State();
    shownRow_ = s.FirstRow + s.DetailRow - 1;
    shown_[0] = s.DetailSource;
    shown_[1] = s.DetailTarget;
    Show(0, shown_[0], searchColumn);
    Show(1, shown_[1], searchColumn);
    ClearDirty();
    loading_ = false;
}

void DetailEditor::OnTextChanged(int side) {
    if (loading_ || writing_ || side < 0 || side > 1)
        return;
    CStrW text = fields_.Text(side);
    if (text != current_[side].text) {
        std::vector<Step>& steps = history_[side];
        if (steps.size() == kUndoSteps)
            steps.erase(steps.begin());
        steps.push_back(std::move(current_[side]));
        current_[side] = {std::move(text), fields_.Caret(side)};
    }
    Track(side, current_[side].text);
}

void DetailEditor::Track(int side, const CStrW& text) {
    sideDirty_[side] = text != shown_[side];
    dirty_ = sideDirty_[0] || sideDirty_[1];
    fields_.EnableApply(dirty_);
    FlagScope writing(writing_);
    fields_.SetSpans(side, MarkupSpans(text));
}

bool DetailEditor::CanUndo(int side) const { return side >= 0 && side <= 1 && !history_[side].empty(); }

void DetailEditor::Undo(int side) {
    if (!CanUndo(side) || loading_ || writing_)
        return;
    current_[side] = std::move(history_[side].back());
    history_[side].pop_back();
    {
        FlagScope writing(writing_);
        fields_.SetText(side, current_[side].text);
        fields_.SetCaret(side, current_[side].caret);
    }
    Track(side, current_[side].text);
}

void DetailEditor::Apply() {
    if (!dirty_) {
        fields_.EnableApply(false);
        return;
    }
    busy_ = true;
    AppState& s = view_.State();
    s.DetailSource = fields_.Text(0);
    s.DetailTarget = fields_.Text(1);
    bool stored = false;
    if (view_.Document() && view_.ViewRowCount() > 0 && shownRow_ >= 0 && shownRow_ < view_.ViewRowCount()) {
        if (s.DetailSource != shown_[0])
            stored |= view_.StoreViewCell(shownRow_, 1, s.DetailSource);
        if (s.DetailTarget != shown_[1])
            stored |= view_.StoreViewCell(shownRow_, 2, s.DetailTarget);
    }
    if (stored) {
        s.Modified = 1;
        view_.FillGrid(false);
    }
    // The fields now hold what the model holds: later edits are compared with the applied texts, so that typing
    // back to the text loaded first is still an edit to apply.
    shown_[0] = s.DetailSource;
    shown_[1] = s.DetailTarget;
    ClearDirty();
    busy_ = false;
}
