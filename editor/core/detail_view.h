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

// The pane's two fields (0 source, 1 target) and its apply button.
class DetailFields {
  public:
    virtual ~DetailFields() = default;
    virtual CStrW Text(int side) const = 0;
    // Replaces the whole text (no change notification follows).
    virtual void SetText(int side, const CStrW& text) = 0;
    // The normal format on all text, then the spans' formats; the user's selection stays.
    virtual void SetSpans(int side, const std::vector<TextSpan>& spans) = 0;
    virtual void EnableApply(bool enabled) = 0;
};

class DetailEditor {
  public:
    DetailEditor(GridView& view, Prompts& prompts, DetailFields& fields);

    // The first load, from DetailSource and DetailTarget of the row DetailRow.
    void Open();
    // Settles unapplied edits (asking), then shows DetailSource and DetailTarget; searchColumn 0 or 1 highlights
    // the search settings' matches in that field.
    void LoadRow(int searchColumn);
    // The text of a field changed: dirty tracking and the markup colours of the text as it now stands.
    void OnTextChanged(int side);
    // Applies unapplied edits after asking "Save changes to the document?"; true when they are settled.
    void SettlePendingEdits();
    // Writes changed texts back into the model.
    void Apply();

    bool Busy() const { return busy_; }
    bool Dirty() const { return dirty_; }
    bool SourceDirty() const { return sideDirty_[0]; }
    bool TargetDirty() const { return sideDirty_[1]; }
    int ShownRow() const { return shownRow_; }

  private:
    void Show(int side, const CStrW& text, int searchColumn);
    void ClearDirty();

    GridView& view_;
    Prompts& prompts_;
    DetailFields& fields_;
    bool busy_ = false;
    bool loading_ = false;
    bool dirty_ = false;
    bool sideDirty_[2] = {false, false};
    int shownRow_ = -1;
    CStrW shown_[2];
};
