// The detailed view's logic: the current row's source and target in two editable fields, the markup coloured
// and the matches of the last find highlighted, dirty tracking, and applying or dropping the edits.
#pragma once

#include <vector>

#include "text/str.h"

class GridView;
class Prompts;

// A coloured stretch of a field's text, in UTF-16 units.
struct TextSpan {
    enum Kind { Markup, Match };
    int start = 0, end = 0;
    Kind kind = Markup;
    bool operator==(const TextSpan&) const = default;
};

// The markup ranges of text (RTF codes, tags, escaped tags), merged.
std::vector<TextSpan> MarkupSpans(const CStrW& text);

// The number of code points in the first `units` units of text (a surrogate pair counts once), and back: the unit
// offset of the code point at index points. Text controls count code points where the model counts units.
int CodePointsBefore(const CStrW& text, int units);
int UnitsBefore(const CStrW& text, int points);

// The pane's two fields (0 source, 1 target) and its apply button. A field may report a change of its text
// while the editor writes or formats it (a toolkit may rewrite the whole text for a new font): the editor takes
// only the changes that come while it is not writing for the user's.
class DetailFields {
  public:
    virtual ~DetailFields() = default;
    virtual CStrW Text(int side) const = 0;
    // Replaces the whole text.
    virtual void SetText(int side, const CStrW& text) = 0;
    // The normal format on all text, then the spans' formats; the user's selection stays.
    virtual void SetSpans(int side, const std::vector<TextSpan>& spans) = 0;
    virtual void EnableApply(bool enabled) = 0;
    // The caret's position, in whatever unit the field counts.
    virtual long Caret(int) const { return 0; }
    virtual void SetCaret(int, long) {}
};

class DetailEditor {
  public:
    DetailEditor(GridView& view, Prompts& prompts, DetailFields& fields);

    // The first load, from DetailSource and DetailTarget of the row DetailRow.
    void Open();
    // Settles unapplied edits (asking), then shows DetailSource and DetailTarget; searchColumn 0 or 1 highlights
    // the search settings' matches in that field.
    void LoadRow(int searchColumn);
    // The text of a field changed: an undo step, dirty tracking and the markup colours of the text as it now
    // stands.
    void OnTextChanged(int side);
    // Undo in a field: its text before the user's last change there, with the caret where it stood then. Each
    // field's history starts with the text its row showed, so only texts the field held come back, and there is
    // nothing to undo until the user changed the field.
    bool CanUndo(int side) const;
    void Undo(int side);
    // Unapplied edits: asks "Save changes to the document?", then applies them (Yes) or drops them, the fields
    // showing the row's texts again (No).
    void SettlePendingEdits();
    // Writes changed texts back into the model.
    void Apply();

    bool Busy() const { return busy_; }
    bool Dirty() const { return dirty_; }
    bool SourceDirty() const { return sideDirty_[0]; }
    bool TargetDirty() const { return sideDirty_[1]; }
    int ShownRow() const { return shownRow_; }

  private:
    // A text of a field with the caret after it was entered.
    struct Step {
        CStrW text;
        long caret = 0;
    };
    static constexpr size_t kUndoSteps = 100;

    void Show(int side, const CStrW& text, int searchColumn);
    void ClearDirty();
    // Dirty tracking and the markup colours for the text a field holds now.
    void Track(int side, const CStrW& text);
    void Track(int side, const CStrW& text, const std::vector<TextSpan>& spans);

    GridView& view_;
    Prompts& prompts_;
    DetailFields& fields_;
    bool busy_ = false;
    bool loading_ = false;
    bool writing_ = false; // the editor is setting a field: its change reports are not the user's
    bool dirty_ = false;
    bool sideDirty_[2] = {false, false};
    int shownRow_ = -1;
    CStrW shown_[2];
    std::vector<Step> history_[2];
    Step current_[2];
};
