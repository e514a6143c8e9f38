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

void DetailEditor::Track(int side, const CStrW& text) { Track(side, text, MarkupSpans(text)); }

void DetailEditor::Track(int side, const CStrW& text, const std::vector<TextSpan>& spans) {
    sideDirty_[side] = text != shown_[side];
    dirty_ = sideDirty_[0] || sideDirty_[1];
    fields_.EnableApply(dirty_);
    FlagScope writing(writing_);
    fields_.SetSpans(side, spans);
}

bool DetailEditor::CanUndo(int side) const { return side >= 0 && side <= 1 && !history_[side].empty(); }

void DetailEditor::Undo(int side) {
    if (!CanUndo(side) || loading_ || writing_)
        return;
    // The step is taken from the history only once the field holds its text: where memory runs out on the way,
    // the field, its history and the document stay as they were.
    RunSayingNoMemory(&prompts_, u"undo", nullptr, [&] {
        const Step& step = history_[side].back();
        const std::vector<TextSpan> spans = MarkupSpans(step.text);
        {
            FlagScope writing(writing_);
            fields_.SetText(side, step.text);
            fields_.SetCaret(side, step.caret);
        }
        current_[side] = std::move(history_[side].back());
        history_[side].pop_back();
        Track(side, current_[side].text, spans);
    });
}

void DetailEditor::Apply() {
    if (!dirty_) {
        fields_.EnableApply(false);
        return;
    }
    FlagScope busy(busy_);
    AppState& s = view_.State();
    // Each text goes into its cell whole or not at all. Where memory runs out, a text already stored counts as
    // applied (the document is modified), and the other stays in its field to be applied again.
    bool applied[2] = {false, false};
    const bool done = RunSayingNoMemory(&prompts_, u"apply the changes", u"The changes not applied stay in the "
                                        u"detailed view.", [&] {
        const CStrW texts[2] = {fields_.Text(0), fields_.Text(1)};
        const bool rowShown =
            view_.Document() && view_.ViewRowCount() > 0 && shownRow_ >= 0 && shownRow_ < view_.ViewRowCount();
        bool stored = false;
        for (int side = 0; side < 2; ++side) {
            CStrW& detail = side == 0 ? s.DetailSource : s.DetailTarget;
            CStrW copies[2] = {texts[side], texts[side]}; // made first: what follows the store cannot fail
            if (rowShown && texts[side] != shown_[side] && view_.StoreViewCell(shownRow_, side + 1, texts[side])) {
                stored = true;
                s.Modified = 1;
            }
            // The field now holds what the model holds: later edits are compared with the applied text, so that
            // typing back to the text loaded first is still an edit to apply.
            shown_[side] = std::move(copies[0]);
            detail = std::move(copies[1]);
            applied[side] = true;
        }
        if (stored)
            view_.FillGrid(false);
    });
    if (done) {
        ClearDirty();
        return;
    }
    for (int side = 0; side < 2; ++side)
        sideDirty_[side] = sideDirty_[side] && !applied[side];
    dirty_ = sideDirty_[0] || sideDirty_[1];
    fields_.EnableApply(dirty_);
}
