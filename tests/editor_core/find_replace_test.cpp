// Find and replace over the view rows: the search texts, the walk across pages, the replacements and their
// messages, on loaded files with a fake grid.
#include "editor/core/find_replace.h"

#include <functional>

#include "fnlib/founditemfuncs.h"
#include "regex/compound.h"
#include "tests/editor_core/view_fixture.h"

namespace {

using namespace viewfixture;

class FindReplaceTest : public ViewTest {
  protected:
    void Search(std::u16string_view text, int useRegExp = 0, int ignoreCase = 0, int reverse = 0) {
        state_.SearchString = W(text);
        state_.UseRegExp = useRegExp;
        state_.SearchIgnoreCase = ignoreCase;
        state_.SearchReverse = reverse;
    }
    void At(int viewRow, int col) {
        view_.ShowViewRow(viewRow);
        state_.CurCol = col;
        state_.FreshSearch = 1;
    }
    ScriptedPrompts prompts_;
    RecordingProgress progress_;
    FindReplace find_{view_, prompts_, &progress_};
};

TEST(FindText, WildcardConversionAndSearchPattern) {
    const struct {
        std::u16string in, out;
    } cases[] = {
        {u"a*c", u"/a.*?c/"},  {u"a?c", u"/a.c/"},     {u"a.c", u"/a\\.c/"}, {u"/a*c/", u"/a.*?c/"},
        {u"a\\*c", u"/a\\*c/"}, {u"a\\?", u"/a\\?/"},   {u"a\\\\*", u"/a\\\\.*?/"}, {u"*?", u"/.*?./"},
        {u"[ab]+", u"/[ab]+/"}, {u"", u"//"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U(findtext::WildcardToPattern(W(c.in))), c.out) << ToUtf8(W(c.in));

    AppState s{keystore::KeyStore("")};
    s.SearchString = W(u"/ab+/");
    s.SearchIgnoreCase = 1;
    EXPECT_EQ(U(findtext::SearchPattern(s, false)), u"/ab+/i");
    s.SearchString = W(u"/ab+/is");
    EXPECT_EQ(U(findtext::SearchPattern(s, false)), u"/ab+/is");
    s.SearchString = W(u"a*c");
    EXPECT_EQ(U(findtext::SearchPattern(s, true)), u"/a.*?c/i");
    EXPECT_TRUE(findtext::IsEmptyExpression(W(u"//")));
    EXPECT_TRUE(findtext::IsEmptyExpression(W(u"/")));
    EXPECT_FALSE(findtext::IsEmptyExpression(W(u"/a/")));
}

TEST_F(FindReplaceTest, PlainFindIgnoringCaseAndEmptyCells) {
    Load({{u"x", u""}, {u"ABC", u"t"}, {u"y", u""}, {u"abc", u"u"}});
    At(0, 1);
    Search(u"abc", 0, 1);
    find_.DoFind();
    EXPECT_EQ(CurrentViewRow(), 1);
    EXPECT_EQ(state_.TargetRow, 1);
    EXPECT_EQ(grid_.selection.firstRow, 2);
    find_.DoFind();
    EXPECT_EQ(CurrentViewRow(), 3);
    prompts_.Expect(PromptKind::Information, u"Not Found!");
    find_.DoFind(); // no wrap-around
    EXPECT_EQ(CurrentViewRow(), 3);

    At(0, 1);
    Search(u"abc");
    find_.DoFind();
    EXPECT_EQ(CurrentViewRow(), 3);

    At(1, 2); // the target column: the next empty cell
    Search(u"");
    find_.DoFind();
    EXPECT_EQ(CurrentViewRow(), 2);
}

TEST_F(FindReplaceTest, PatternsWildcardsAndMalformedPatterns) {
    Load({{u"a.c", u""}, {u"abbc", u""}, {u"xAB", u""}});
    At(0, 1);
    Search(u"a*c", 1);
    state_.SearchRegexMode = 1;
    find_.DoFind();
    EXPECT_EQ(CurrentViewRow(), 0); // the current row itself is tested first
    find_.DoFind();
    EXPECT_EQ(CurrentViewRow(), 1);

    At(1, 1);
    Search(u"a.c", 1); // a literal dot in wildcard mode
    prompts_.Expect(PromptKind::Information, u"Not Found!");
    find_.DoFind();

    At(0, 1);
    state_.SearchRegexMode = 0;
    Search(u"/ab+/", 1, 1);
    find_.DoFind();
    EXPECT_EQ(CurrentViewRow(), 1);
    find_.DoFind();
    EXPECT_EQ(CurrentViewRow(), 2);

    for (const auto& [pattern, words] : {std::pair{u"/ab(/", u"unbalanced brackets"},
                                         std::pair{u"abc", u"missing slash or malformed escape"}}) {
        At(0, 1);
        Search(pattern, 1);
        prompts_.Expect(PromptKind::Failure, std::u16string(u"Wrong Regular Expression!\n") + words);
        find_.DoFind();
        EXPECT_EQ(CurrentViewRow(), 0);
    }
}

TEST_F(FindReplaceTest, CompoundExpressionOfTooManyPartsIsRefusedBeforeAnyRow) {
    Load({{u"a", u"a"}, {u"b", u"a"}});
    std::u16string compound = u"/a/";
    for (int i = 0; i < kCompoundMaxParts; ++i)
        compound += u"&|/a/";
    const std::u16string refused = u"Wrong Regular Expression!\npattern too long or too deeply nested";
    At(0, 2);
    Search(compound, 1);
    state_.ReplaceString = W(u"(?0X)");
    prompts_.Expect(PromptKind::Failure, refused);
    find_.DoReplaceAll();
    EXPECT_EQ(Text(0, 1), u"a");
    EXPECT_EQ(Text(1, 1), u"a");
    prompts_.Expect(PromptKind::Failure, refused);
    find_.DoFindForReplace();
    EXPECT_EQ(state_.MatchSelected, 0);

    // one part fewer is searched as usual
    compound.resize(compound.size() - 5);
    std::u16string templates = u"(?0X)";
    for (int i = 1; i < kCompoundMaxParts; ++i)
        templates += u"&|(?0X)";
    At(0, 2);
    Search(compound, 1);
    state_.ReplaceString = W(templates);
    prompts_.Expect(PromptKind::Information, u"Done! 2 replacement(s) made");
    find_.DoReplaceAll();
    EXPECT_EQ(Text(1, 1), u"X");
}

TEST_F(FindReplaceTest, MatchesOnOtherPagesMoveTheRowWindow) {
    LoadNumbered(5000);
    Search(u"s4500");
    At(0, 1);
    find_.DoFind();
    EXPECT_EQ(state_.FirstRow, 3000); // the last full page
    EXPECT_EQ(state_.CurRow, 1501);
    EXPECT_EQ(grid_.selection.firstRow, 1501);
    EXPECT_EQ(grid_.selection.firstCol, 1);

    Search(u"s2500");
    At(0, 1);
    find_.DoFind();
    EXPECT_EQ(state_.FirstRow, 2500);
    EXPECT_EQ(state_.CurRow, 1);

    // backwards onto the previous page
    Search(u"s1999", 0, 0, 1);
    find_.DoFind();
    EXPECT_EQ(state_.FirstRow, 1999);
    EXPECT_EQ(state_.CurRow, 1);

    // the detailed view follows, with the matches of a find in the column searched
    detail_.on = true;
    state_.CurCol = 2;
    Search(u"t1000", 0, 0, 1);
    find_.DoFind();
    EXPECT_EQ(CurrentViewRow(), 1000);
    ASSERT_FALSE(detail_.loads.empty());
    EXPECT_EQ(detail_.loads.back(), 1);
}

TEST_F(FindReplaceTest, ReplaceActsOnTheLastMatchThenFindsTheNext) {
    Load({{u"cat", u"the cat"}, {u"x", u"a cat, a cat"}, {u"y", u"dog"}});
    int updates = 0;
    find_.SetReplaceButtonUpdate([&] { ++updates; });
    At(0, 2);
    Search(u"cat");
    state_.ReplaceString = W(u"dog");
    find_.DoReplace(); // nothing found yet: nothing replaced
    EXPECT_EQ(Text(0, 1), u"the cat");
    EXPECT_EQ(state_.Modified, 0);

    find_.DoFindForReplace();
    EXPECT_EQ(state_.MatchSelected, 1);
    EXPECT_EQ(CurrentViewRow(), 0);
    find_.DoReplace();
    EXPECT_EQ(Text(0, 1), u"the dog");
    EXPECT_EQ(state_.Modified, 1);
    EXPECT_EQ(CurrentViewRow(), 1); // the next match is selected
    EXPECT_EQ(state_.MatchSelected, 1);

    view_.ShowViewRow(2); // the selection moved away from the match
    find_.DoReplace();
    EXPECT_EQ(state_.MatchSelected, 0);
    EXPECT_EQ(Text(1, 1), u"a cat, a cat");

    At(1, 2);
    find_.DoFindForReplace();
    prompts_.Expect(PromptKind::Information, u"Not Found!");
    find_.DoReplace();
    EXPECT_EQ(Text(1, 1), u"a dog, a dog");
    EXPECT_EQ(state_.MatchSelected, 0);
    EXPECT_GT(updates, 3);
}

// The Replace button is on only while the current cell is the match: any move away turns it off at once, the next
// find turns it on again.
TEST_F(FindReplaceTest, ReplaceButtonFollowsTheCurrentCell) {
    LoadNumbered(2500);
    bool button = false;
    find_.SetReplaceButtonUpdate([&] { button = state_.MatchSelected == 1; });
    view_.SetCellMoved([&] { find_.FollowCurrentCell(); });
    At(0, 2);
    Search(u"t2");
    find_.DoFindForReplace();
    ASSERT_TRUE(button);
    EXPECT_EQ(CurrentViewRow(), 2);
    EXPECT_EQ(grid_.selection.firstRow, 3); // the found cell is the selection
    EXPECT_EQ(grid_.selection.lastCol, 2);
    view_.OnSelChanged(3, 2); // the match itself again
    EXPECT_TRUE(button);
    const struct {
        const char* move;
        std::function<void()> run;
    } moves[] = {
        {"click on another row", [&] { view_.OnSelChanged(5, 2); }},
        {"click on another column", [&] { view_.OnSelChanged(state_.CurRow, 1); }},
        {"right click", [&] { PopupState p; view_.OnRightClick(9, 2, p); }},
        {"Ctrl+Page Down", [&] { view_.OnKeyDown(GridKey::PageDown, true); }},
        {"go to a row", [&] { state_.TargetRow = 25; view_.ShowViewRow(25); }},
        {"find dialog's find", [&] { state_.FreshSearch = 0; find_.DoFind(); }},
    };
    for (const auto& m : moves) {
        SCOPED_TRACE(m.move);
        At(0, 2);
        find_.DoFindForReplace();
        ASSERT_TRUE(button);
        m.run();
        EXPECT_FALSE(button);
        EXPECT_EQ(state_.MatchSelected, 0);
        // Coming back to the cell does not bring the match back: Find next does.
        view_.ShowViewRow(2);
        state_.CurCol = 2;
        view_.OnSelChanged(state_.CurRow, 2);
        EXPECT_FALSE(button);
    }
}

TEST_F(FindReplaceTest, ReplaceAll) {
    Load({{u"a", u""}, {u"b", u"x"}, {u"c", u""}, {u"d", u""}});
    At(1, 2);
    Search(u"");
    state_.ReplaceString = W(u"NEW");
    prompts_.Expect(PromptKind::Information, u"Done! 2 replacement(s) made");
    find_.DoReplaceAll();
    EXPECT_EQ(Text(0, 1), u""); // before the current row
    EXPECT_EQ(Text(1, 1), u"x");
    EXPECT_EQ(Text(2, 1), u"NEW");
    EXPECT_EQ(Text(3, 1), u"NEW");
    EXPECT_EQ(state_.Modified, 1);
    EXPECT_EQ(CurrentViewRow(), 1); // the current cell stays
    EXPECT_EQ(progress_.stopAllowed, (std::vector<bool>{true, false}));
    EXPECT_EQ(progress_.percents.back(), 0);

    // a pattern that matches but changes nothing
    state_.Modified = 0;
    At(0, 1);
    Search(u"/(a)/", 1);
    state_.ReplaceString = W(u"(?1a)");
    prompts_.Expect(PromptKind::Information, u"Not Found!");
    find_.DoReplaceAll();
    EXPECT_EQ(state_.Modified, 0);

    // backwards from the current row
    At(2, 1);
    Search(u"/[a-c]/", 1, 0, 1);
    state_.ReplaceString = W(u"(?0[$&])");
    prompts_.Expect(PromptKind::Information, u"Done! 3 replacement(s) made");
    find_.DoReplaceAll();
    EXPECT_EQ(Text(0, 0), u"[a]");
    EXPECT_EQ(Text(2, 0), u"[c]");
    EXPECT_EQ(Text(3, 0), u"d");
}

// An empty search text finds the next empty cell, and Replace fills it.
TEST_F(FindReplaceTest, ReplaceFillsTheEmptyCellItsFindSelected) {
    Load({{u"a", u"x"}, {u"b", u""}, {u"c", u"y"}, {u"d", u""}});
    At(0, 2);
    Search(u"");
    state_.ReplaceString = W(u"NEW");
    find_.DoFindForReplace();
    EXPECT_EQ(CurrentViewRow(), 1);
    find_.DoReplace();
    EXPECT_EQ(Text(1, 1), u"NEW");
    EXPECT_EQ(Text(0, 1), u"x");
    EXPECT_EQ(CurrentViewRow(), 3); // the next empty cell
    EXPECT_EQ(state_.MatchSelected, 1);
}

// A plain search text is replaced where a cell holds it: an empty cell holds no text, so it stays empty and
// unedited (only an empty search text looks for empty cells, above).
TEST_F(FindReplaceTest, ReplaceAllOfATextLeavesEmptyCellsAlone) {
    const std::vector<std::u16string> before = {u"Hallo Welt", u"", u"welt", u"", u"Welt"};
    const std::vector<std::u16string> replaced = {u"Hallo World", u"", u"welt", u"", u"World"};
    const struct {
        const char* what;
        int col, startRow;
        std::u16string search;
        int ignoreCase, reverse;
        int count;
        std::vector<std::u16string> after;
    } cases[] = {
        {"forward", 2, 0, u"Welt", 0, 0, 2, replaced},
        {"backwards", 2, 4, u"Welt", 0, 1, 2, replaced},
        {"ignoring case", 2, 0, u"WELT", 1, 0, 3, {u"Hallo World", u"", u"World", u"", u"World"}},
        {"the source column", 1, 0, u"Welt", 0, 0, 2, replaced},
        {"a text no cell holds", 2, 0, u"Mond", 0, 0, 0, before},
        {"a text no cell holds, ignoring case, backwards", 2, 4, u"Mond", 1, 1, 0, before},
    };
    std::vector<std::pair<std::u16string, std::u16string>> units;
    for (const std::u16string& text : before)
        units.push_back({text, text});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load(units);
        At(c.startRow, c.col);
        Search(c.search, 0, c.ignoreCase, c.reverse);
        state_.ReplaceString = W(u"World");
        state_.Modified = 0;
        state_.MatchSelected = 1;
        prompts_.Expect(PromptKind::Information,
                        c.count ? u"Done! " + U(CStrW().Format(u"%d", c.count)) + u" replacement(s) made"
                                : u"Not Found!");
        find_.DoReplaceAll();
        EXPECT_EQ(state_.Modified, c.count ? 1 : 0);
        EXPECT_EQ(state_.MatchSelected, c.count ? 1 : 0);
        for (int r = 0; r < int(before.size()); ++r) {
            const size_t k = size_t(r);
            EXPECT_EQ(Text(r, c.col - 1), c.after[k]) << "row " << r;
            const int flags = c.col == 1 ? doc_.Model().GetRowSourceFlags(r) : doc_.Model().GetRowTargetFlags(r);
            EXPECT_EQ((flags & SegEdited) != 0, c.after[k] != before[k]) << "row " << r;
        }
    }
}

TEST_F(FindReplaceTest, ReplaceAllWithFunctionChainsAndAStop) {
    InstallFoundItemFunctions();
    LoadNumbered(300);
    At(0, 1);
    Search(u"/S\\d+/", 1, 1);
    state_.ReplaceString = W(u"(?0$&toupper{})");
    progress_.stopAfter = 50; // once the gauge shows 50 percent: after row 149 of 300
    prompts_.Expect(PromptKind::Information, u"Stopped: 149 replacement(s) made.");
    find_.DoReplaceAll();
    EXPECT_EQ(Text(0, 0), u"S0");
    EXPECT_EQ(Text(148, 0), u"S148");
    EXPECT_EQ(Text(149, 0), u"s149"); // stopped: the rest stays
    EXPECT_EQ(state_.Modified, 1);
    // The gauge followed the rows done, one step a percent, and went at the end.
    ASSERT_EQ(progress_.percents.size(), 51u);
    for (int p = 1; p <= 50; ++p)
        EXPECT_EQ(progress_.percents[size_t(p - 1)], p);
    EXPECT_EQ(progress_.percents.back(), 0);

    // Stopped before the first row: nothing changed, and no "Not Found!" for rows never looked at.
    At(0, 1);
    state_.Modified = 0;
    progress_.stopAfter = 0;
    prompts_.Expect(PromptKind::Information, u"Stopped: 0 replacement(s) made.");
    find_.DoReplaceAll();
    EXPECT_EQ(Text(149, 0), u"s149");
    EXPECT_EQ(state_.Modified, 0);

    At(0, 1);
    Search(u"/S\\d+/", 1);
    state_.ReplaceString = W(u"(?0$&tolower{})");
    progress_.stopAfter = -1;
    prompts_.Expect(PromptKind::Information, u"Done! 149 replacement(s) made");
    find_.DoReplaceAll();
    EXPECT_EQ(Text(0, 0), u"s0");
}

// Over more than 200 rows the first row rounds to 0 %: Replace all still reports it, so its gauge and Stop show
// from the first row on, and a stop asked then ends it after that row.
TEST_F(FindReplaceTest, ReplaceAllOffersStopFromItsFirstRow) {
    LoadNumbered(1000);
    At(0, 1);
    Search(u"s");
    state_.ReplaceString = W(u"S");
    progress_.stopAfter = 1;
    prompts_.Expect(PromptKind::Information, u"Stopped: 1 replacement(s) made.");
    find_.DoReplaceAll();
    EXPECT_EQ(Text(0, 0), u"S0");
    EXPECT_EQ(Text(1, 0), u"s1");
    ASSERT_EQ(progress_.percents.size(), 2u);
    EXPECT_EQ(progress_.percents.front(), 1);
    EXPECT_EQ(progress_.percents.back(), 0);
}

TEST_F(FindReplaceTest, TooComplexIsReportedAndChangesNothing) {
    const std::u16string hostile = std::u16string(40, u'a') + u"bc";
    Load({{u"x", u"c"}, {u"y", hostile}, {u"z", u"c"}});
    At(0, 2);
    Search(u"/(a|aa)*c/", 1);
    state_.ReplaceString = W(u"(?0X)");
    prompts_.Expect(PromptKind::Failure, u"The expression is too complex for this text. (row 2)")
        .Expect(PromptKind::Information, u"Done! 2 replacement(s) made");
    find_.DoReplaceAll();
    EXPECT_EQ(Text(0, 1), u"X");
    EXPECT_EQ(Text(1, 1), hostile);
    EXPECT_EQ(Text(2, 1), u"X");

    At(1, 2);
    prompts_.Expect(PromptKind::Failure, u"The expression is too complex for this text. (row 2)");
    find_.DoFind();
    EXPECT_EQ(CurrentViewRow(), 1);
}

TEST_F(FindReplaceTest, MatchRangesCountUnits) {
    AppState& s = state_;
    s.SearchString = W(u"abc");
    s.SearchIgnoreCase = 1;
    using Ranges = std::vector<std::pair<int, int>>;
    EXPECT_EQ(findtext::MatchRanges(s, W(u"ABC abc xabcabc")), (Ranges{{0, 3}, {4, 7}, {9, 12}, {12, 15}}));
    s.SearchIgnoreCase = 0;
    EXPECT_EQ(findtext::MatchRanges(s, W(u"\U0001F600abc")), (Ranges{{2, 5}}));
    s.UseRegExp = 1;
    s.SearchString = W(u"/b+/");
    EXPECT_EQ(findtext::MatchRanges(s, W(u"\U0001F600abbcb")), (Ranges{{3, 5}, {6, 7}}));
    s.SearchString = W(u"/b(/");
    EXPECT_TRUE(findtext::MatchRanges(s, W(u"abc")).empty());
    s.SearchString = W(u"");
    s.UseRegExp = 0;
    EXPECT_TRUE(findtext::MatchRanges(s, W(u"abc")).empty());
}

} // namespace
