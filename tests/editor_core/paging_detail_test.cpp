// Go to line, paging by the scroll-pages bar and the detailed view's logic on loaded files with fake ports.
#include "editor/core/detail_view.h"
#include "editor/core/find_replace.h"
#include "editor/core/paging.h"
#include "tests/editor_core/view_fixture.h"

namespace {

using namespace viewfixture;

TEST(GoToLine, LabelProposalAndRange) {
    EXPECT_EQ(U(gotoline::Label(300)), u"Line Number (1 - 300):");
    AppState s{keystore::KeyStore("")};
    s.FirstRow = 2000;
    s.CurRow = 5;
    EXPECT_EQ(gotoline::Proposed(s), 2005);
    s.CurRow = -1;
    EXPECT_EQ(gotoline::Proposed(s), 2001);
    EXPECT_EQ(U(gotoline::RangeMessage(15)), u"Please enter a number between 1 and 15.");
    const struct {
        std::u16string_view text;
        int row;
    } cases[] = {{u"1", 0},   {u"300", 299},  {u"0300", 299}, {u"301", -1},          {u"0", -1},
                 {u"", -1},   {u"-5", -1},    {u"+5", -1},    {u" 5", -1},           {u"5x", -1},
                 {u"1e2", -1}, {u"\uFF15", -1}, {u"4294967297", -1}, {u"99999999999999999999", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(CStrW(c.text.data(), 0, int(c.text.size()))));
        EXPECT_EQ(gotoline::TargetRow(CStrW(c.text.data(), 0, int(c.text.size())), 300), c.row);
    }
}

class PagingTest : public ViewTest {};

TEST_F(PagingTest, GoToLineMovesTheRowWindow) {
    LoadNumbered(5000);
    state_.CurCol = 2;
    state_.TargetRow = gotoline::TargetRow(CStrW(u"4500"), state_.TotalRows);
    GoToTargetRow(view_);
    EXPECT_EQ(state_.FirstRow, 3000);
    EXPECT_EQ(state_.CurRow, 1500);
    EXPECT_EQ(grid_.selection.firstRow, 1500);
    EXPECT_EQ(grid_.selection.firstCol, 2);

    state_.FirstRow = 0;
    view_.FillGrid(false);
    state_.TargetRow = gotoline::TargetRow(CStrW(u"2500"), state_.TotalRows);
    GoToTargetRow(view_);
    EXPECT_EQ(state_.FirstRow, 2499);
    EXPECT_EQ(state_.CurRow, 1);

    state_.TargetRow = gotoline::TargetRow(CStrW(u"2600"), state_.TotalRows); // on this page: the window stays
    GoToTargetRow(view_);
    EXPECT_EQ(state_.FirstRow, 2499);
    EXPECT_EQ(state_.CurRow, 101);
}

TEST_F(PagingTest, TrackRangeAndThumbRest) {
    EXPECT_EQ(ScrollPager::TrackRange(250000, 2000), 1000);
    EXPECT_EQ(ScrollPager::TrackRange(5000, 2000), 100);
    LoadNumbered(5000);
    ScrollPager pager;
    EXPECT_EQ(pager.Sync(state_, 0), 0);
    // a drag: nothing happens until the thumb rests for 100 ms
    pager.OnThumbMoved(30, 1000);
    EXPECT_FALSE(pager.OnTick(view_, 1050));
    pager.OnThumbMoved(50, 1080);
    EXPECT_FALSE(pager.OnTick(view_, 1150));
    EXPECT_TRUE(pager.OnTick(view_, 1180));
    EXPECT_EQ(state_.FirstRow, 2500);
    EXPECT_EQ(state_.CurRow, 1);
    EXPECT_FALSE(pager.OnTick(view_, 1300)); // served once
    EXPECT_EQ(pager.Sync(state_, 50), 50);

    // to the bottom: the last full page with its last row selected
    pager.OnThumbMoved(100, 2000);
    EXPECT_TRUE(pager.OnTick(view_, 2100));
    EXPECT_EQ(state_.FirstRow, 3000);
    EXPECT_EQ(state_.CurRow, 2000);
    EXPECT_EQ(pager.Sync(state_, 100), 100); // the thumb stays at the end
    EXPECT_EQ(pager.Sync(state_, 60), 60);   // 3000 rows of 5000

    // back to where the window already is: no request; then to the top
    pager.OnThumbMoved(60, 3000);
    EXPECT_FALSE(pager.OnTick(view_, 3200));
    pager.OnThumbMoved(0, 3300);
    EXPECT_TRUE(pager.OnTick(view_, 3400));
    EXPECT_EQ(state_.FirstRow, 0);
    EXPECT_EQ(state_.CurRow, 1);
}

// Fields that keep texts, spans and carets, as the rich text controls would. Like a toolkit's text view that
// rewrites its whole text when it gets a new font, a field's first formatting (and the first after rewrite is set
// again) reports two changes: to an empty text and back.
class Fields : public DetailFields {
  public:
    CStrW Text(int side) const override { return text[side]; }
    void SetText(int side, const CStrW& t) override { text[side] = t; }
    void SetSpans(int side, const std::vector<TextSpan>& s) override {
        spans[side] = s;
        if (!rewrite[side])
            return;
        rewrite[side] = false;
        const CStrW kept = text[side];
        text[side].Empty();
        editor->OnTextChanged(side);
        text[side] = kept;
        editor->OnTextChanged(side);
    }
    void EnableApply(bool e) override { applyEnabled = e; }
    long Caret(int side) const override { return caret[side]; }
    void SetCaret(int side, long c) override { caret[side] = c; }
    // The user types: the field's text becomes t with the caret at its end.
    void Type(int side, std::u16string_view t) {
        text[side] = W(t);
        caret[side] = long(t.size());
        editor->OnTextChanged(side);
    }
    DetailEditor* editor = nullptr;
    CStrW text[2];
    std::vector<TextSpan> spans[2];
    long caret[2] = {0, 0};
    bool rewrite[2] = {true, true};
    bool applyEnabled = true;
};

class DetailTest : public ViewTest {
  protected:
    void SetUp() override {
        Load({{u"{\\b bold} text", u"ABC x abc"}, {u"two", u"zwei"}, {u"three", u"drei"}});
        detail_.on = true;
        view_.RefreshDetail();
        fields_.editor = &editor_;
        editor_.Open();
    }
    ScriptedPrompts prompts_;
    Fields fields_;
    DetailEditor editor_{view_, prompts_, fields_};
};

TEST_F(DetailTest, MarkupColouredAndDirtyTracking) {
    EXPECT_EQ(U(fields_.text[0]), u"{\\b bold} text");
    EXPECT_EQ(fields_.spans[0], (std::vector<TextSpan>{{0, 4, TextSpan::Markup}, {8, 9, TextSpan::Markup}}));
    EXPECT_FALSE(fields_.applyEnabled);
    fields_.Type(1, u"ABC x abcd");
    EXPECT_TRUE(fields_.applyEnabled);
    EXPECT_TRUE(editor_.TargetDirty());
    fields_.Type(1, u"ABC x abc");
    EXPECT_FALSE(fields_.applyEnabled);
    fields_.Type(0, u"changed");
    fields_.Type(1, u"ABC x abcd");
    fields_.Type(1, u"ABC x abc");
    EXPECT_TRUE(fields_.applyEnabled); // the source is still changed
    EXPECT_TRUE(editor_.SourceDirty());
    EXPECT_FALSE(editor_.TargetDirty());
}

TEST_F(DetailTest, RowChangeAsksAndApplyStores) {
    fields_.Type(1, u"edited");
    prompts_.Expect(PromptKind::YesNo, u"Save changes to the document?", PromptAnswer::No);
    view_.OnSelChanged(2, 1);
    editor_.LoadRow(-1);
    EXPECT_EQ(U(fields_.text[0]), u"two");
    EXPECT_EQ(Text(0, 1), u"ABC x abc");
    EXPECT_EQ(state_.Modified, 0);

    fields_.Type(1, u"zwo");
    prompts_.Expect(PromptKind::YesNo, u"Save changes to the document?", PromptAnswer::Yes);
    view_.OnSelChanged(3, 1);
    editor_.LoadRow(-1);
    EXPECT_EQ(Text(1, 1), u"zwo");
    EXPECT_EQ(state_.Modified, 1);
    EXPECT_EQ(U(fields_.text[1]), u"drei");
    EXPECT_EQ(editor_.ShownRow(), 2);

    // apply, then type back to the first text: still an edit to apply
    fields_.Type(1, u"drei!");
    editor_.Apply();
    EXPECT_EQ(Text(2, 1), u"drei!");
    fields_.Type(1, u"drei");
    EXPECT_TRUE(editor_.Dirty());
    editor_.Apply();
    EXPECT_EQ(Text(2, 1), u"drei");
}

// Undo gives back only what the field held since its row was shown, newest first, with the caret where it stood.
TEST_F(DetailTest, UndoGivesBackOnlyTheFieldsOwnTexts) {
    // Just shown (the fields reported changes while they were formatted): nothing to undo, and Undo changes nothing.
    EXPECT_FALSE(editor_.CanUndo(0));
    EXPECT_FALSE(editor_.CanUndo(1));
    editor_.Undo(1);
    EXPECT_EQ(U(fields_.text[1]), u"ABC x abc");
    EXPECT_FALSE(editor_.Dirty());

    fields_.rewrite[1] = true; // a new font: the field is rewritten when the typed text is formatted
    fields_.Type(1, u"ABC x abcd");
    editor_.OnTextChanged(1); // a report without a change adds no step
    fields_.Type(1, u"ABC x abcde");
    fields_.caret[1] = 0;
    EXPECT_FALSE(editor_.CanUndo(0));
    ASSERT_TRUE(editor_.CanUndo(1));
    editor_.Undo(1);
    EXPECT_EQ(U(fields_.text[1]), u"ABC x abcd");
    EXPECT_EQ(fields_.caret[1], 10);
    EXPECT_TRUE(fields_.applyEnabled);
    editor_.Undo(1);
    EXPECT_EQ(U(fields_.text[1]), u"ABC x abc");
    EXPECT_FALSE(fields_.applyEnabled);
    EXPECT_EQ(fields_.spans[1].size(), 0u);
    EXPECT_FALSE(editor_.CanUndo(1));
    editor_.Undo(1);
    EXPECT_EQ(U(fields_.text[1]), u"ABC x abc");

    // Applied, the edit can still be taken back, and that is an edit to apply again.
    fields_.Type(0, u"{\\b bold} text!");
    editor_.Apply();
    editor_.Undo(0);
    EXPECT_EQ(U(fields_.text[0]), u"{\\b bold} text");
    EXPECT_EQ(fields_.spans[0].size(), 2u);
    EXPECT_TRUE(editor_.SourceDirty());
    editor_.Apply();

    // Another row shown: the former row's texts do not come back.
    fields_.Type(1, u"typed");
    prompts_.Expect(PromptKind::YesNo, u"Save changes to the document?", PromptAnswer::No);
    view_.OnSelChanged(2, 2);
    editor_.LoadRow(-1);
    EXPECT_EQ(U(fields_.text[1]), u"zwei");
    EXPECT_FALSE(editor_.CanUndo(0));
    EXPECT_FALSE(editor_.CanUndo(1));
    editor_.Undo(1);
    EXPECT_EQ(U(fields_.text[1]), u"zwei");
}

TEST_F(DetailTest, MatchesOfTheLastFindHighlighted) {
    state_.SearchString = W(u"abc");
    state_.SearchIgnoreCase = 1;
    view_.OnSelChanged(1, 2);
    editor_.LoadRow(1);
    EXPECT_EQ(fields_.spans[1], (std::vector<TextSpan>{{0, 3, TextSpan::Match}, {6, 9, TextSpan::Match}}));
    EXPECT_EQ(fields_.spans[0].size(), 2u); // markup only
    editor_.LoadRow(-1);
    EXPECT_TRUE(fields_.spans[1].empty());
}

// The view's detailed pane as the program has it: the editor behind it.
class EditorPane : public DetailPane {
  public:
    explicit EditorPane(DetailEditor& editor) : editor_(editor) {}
    bool IsOn() const override { return true; }
    void LoadRow(int searchColumn) override { editor_.LoadRow(searchColumn); }
    void SettlePendingEdits() override { editor_.SettlePendingEdits(); }
    bool RunEditCommand(EditCommand) override { return false; }

  private:
    DetailEditor& editor_;
};

// Replace and Replace all first ask about the detailed view's unapplied edit: Yes applies it and the replacement
// works on it, No drops it (the fields show the row's text again); no question comes afterwards, so no older text
// is applied over a replacement.
class DetailReplaceTest : public DetailTest {
  protected:
    void SetUp() override {
        DetailTest::SetUp();
        view_.SetDetailPane(&pane_);
    }
    // The rows loaded afresh (a refill reads the stored settings), the first row's target current, "ei" to be
    // replaced by "EI".
    void Reload() {
        Load({{u"{\\b bold} text", u"ABC x abc"}, {u"two", u"zwei"}, {u"three", u"drei"}});
        view_.OnSelChanged(1, 2);
        state_.Modified = 0;
        state_.SearchString = W(u"ei");
        state_.ReplaceString = W(u"EI");
    }
    EditorPane pane_{editor_};
    FindReplace find_{view_, prompts_};
};

TEST_F(DetailReplaceTest, ReplaceAllSettlesTheDetailedViewsEditFirst) {
    const struct {
        PromptAnswer answer;
        std::u16string_view search;
        std::u16string_view told;
        std::u16string_view row0; // the first row's target afterwards, in the model and in the field
    } cases[] = {
        {PromptAnswer::Yes, u"ei", u"Done! 3 replacement(s) made", u"ABC x abc EI"},
        {PromptAnswer::No, u"ei", u"Done! 2 replacement(s) made", u"ABC x abc"},
        {PromptAnswer::No, u"nowhere", u"Not Found!", u"ABC x abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.answer));
        Reload();
        state_.SearchString = W(c.search);
        fields_.Type(1, u"ABC x abc ei");
        prompts_.Expect(PromptKind::YesNo, u"Save changes to the document?", c.answer);
        prompts_.Expect(PromptKind::Information, std::u16string(c.told));
        find_.DoReplaceAll();
        EXPECT_EQ(Text(0, 1), c.row0);
        EXPECT_EQ(U(fields_.text[1]), c.row0);
        EXPECT_FALSE(editor_.Dirty());
        if (c.search == u"ei") {
            EXPECT_EQ(Text(1, 1), u"zwEI");
            EXPECT_EQ(Text(2, 1), u"drEI");
        }
        EXPECT_EQ(state_.Modified, c.search == u"ei" || c.answer == PromptAnswer::Yes ? 1 : 0);
        // Moving on asks nothing more.
        view_.OnSelChanged(2, 2);
        EXPECT_EQ(Text(0, 1), c.row0);
    }
}

TEST_F(DetailReplaceTest, ReplaceSettlesTheDetailedViewsEditFirst) {
    for (PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
        SCOPED_TRACE(int(answer));
        Reload();
        state_.FreshSearch = 1;
        find_.DoFindForReplace(); // selects the second row
        ASSERT_EQ(CurrentViewRow(), 1);
        fields_.Type(1, u"zweiei");
        prompts_.Expect(PromptKind::YesNo, u"Save changes to the document?", answer);
        find_.DoReplace(); // replaces, then selects the next match
        EXPECT_EQ(Text(1, 1), answer == PromptAnswer::Yes ? u"zwEIEI" : u"zwEI");
        EXPECT_EQ(Text(2, 1), u"drei");
        EXPECT_EQ(CurrentViewRow(), 2);
        EXPECT_EQ(U(fields_.text[1]), u"drei");
    }
}

// A cell edited in place while the detailed view holds an unapplied edit of the same row: the field's edit is asked
// about before the cell's text is stored, so the text typed last is the one the row keeps.
TEST_F(DetailReplaceTest, ACellEditSettlesTheDetailedViewsEditFirst) {
    for (PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
        SCOPED_TRACE(int(answer));
        Reload();
        fields_.Type(0, u"field source");
        fields_.Type(1, u"field target");
        prompts_.Expect(PromptKind::YesNo, u"Save changes to the document?", answer);
        ASSERT_TRUE(view_.OnEndEdit(1, 2, W(u"typed in the cell")));
        EXPECT_EQ(Text(0, 1), u"typed in the cell");
        EXPECT_EQ(Text(0, 0), answer == PromptAnswer::Yes ? u"field source" : u"{\\b bold} text");
        EXPECT_EQ(U(fields_.text[1]), u"typed in the cell");
        EXPECT_FALSE(editor_.Dirty());
    }
}

TEST(DetailOffsets, SurrogatePairsCountOnceInTextControls) {
    const CStrW text(u"\U0001F600a\U0001F600bc");
    EXPECT_EQ(CodePointsBefore(text, 2), 1);
    EXPECT_EQ(CodePointsBefore(text, 5), 3);
    EXPECT_EQ(UnitsBefore(text, 3), 5);
    EXPECT_EQ(UnitsBefore(text, 99), text.GetLength());
    // a match after a surrogate pair: the selection lands on the match
    AppState s{keystore::KeyStore("")};
    s.SearchString = CStrW(u"bc");
    const auto ranges = findtext::MatchRanges(s, text);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(CodePointsBefore(text, ranges[0].first), 3);
    EXPECT_EQ(CodePointsBefore(text, ranges[0].second), 5);
}

} // namespace
