// The filter run over a loaded model: marks, counts, progress, stopping, and the report of bad expressions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../scratch_folder.h"
#include "filter_test_util.h"
#include "filters/customfilter.h"
#include "filters/customfilterrun.h"
#include "text/encoding.h"
#include "tmx/model.h"

using filter_test::Lines;

namespace {

std::string ReadFixture(const std::string& name) {
    const char* env = std::getenv("QUILLON_TEST_DATA");
    std::ifstream in(std::string(env && *env ? env : QUILLON_TEST_DATA) + "/filters/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixture as the loader reads it (UTF-16 with its mark), loaded for en-US to de-DE.
class LoadedModel : public ::testing::Test {
  protected:
    void SetUp() override {
        LibraryStartup();
        const std::string utf8 = ReadFixture("rows.tmx");
        ASSERT_FALSE(utf8.empty());
        std::u16string text(utf8.size() + 1, u'\0');
        text[0] = u'\uFEFF';
        text.resize(1 + Utf8ToUtf16(utf8.data(), utf8.size(), text.data() + 1));
        const std::string path = folder_.Write("rows.tmx", std::string(reinterpret_cast<const char*>(text.data()),
                                                                      text.size() * 2));
        ASSERT_EQ(model_.LoadTmx(CStrW(CStrA(path.c_str())), CStrW(u"en-US"), CStrW(u"de-DE")), 1);
        ASSERT_EQ(model_.GetRowCount(), 4);
    }

    std::vector<int> Marks() const {
        std::vector<int> marks;
        for (int r = 0; r < model_.GetRowCount(); ++r)
            marks.push_back(model_.GetRowMark(r));
        return marks;
    }

    ScratchFolder folder_;
    CTmxModel model_;
};

TEST_F(LoadedModel, EachRowIsJudgedByItsOwnTextsWithTabsAndLineBreaks) {
    CStrW source;
    model_.GetRowSourceText(0, source);
    ASSERT_TRUE(source == u"Press\tTAB here");
    // A target holding a line break, a deleted unit, and an inserted row with a break and a TAB.
    ASSERT_EQ(model_.SetRowTargetText(0, CStrW(u"Zeile 1\r\nZeile 2")), 1);
    ASSERT_EQ(model_.DeleteUnit(2), 1);
    ASSERT_EQ(model_.InsertRow(-2, CStrW(u"a\r\nb"), CStrW(u"error\tx")), 1);
    model_.SetRowMark(4, 6);
    model_.SetRowMark(1, 2);

    CItemList lines = Lines({u"<SrcContains>error", u"**", u"<SrcContains>Press\tTAB", u"<TgtContains>Zeile 2",
                             u"**", u"<SrcEqualsTgt>", u"**", u"<TgtBeginsWith>x"});
    const CustomFilterResult result = ApplyCustomFilter(model_, lines);
    EXPECT_EQ(result.Count, 4);
    EXPECT_FALSE(result.Stopped);
    EXPECT_FALSE(result.HasExpressionProblems());
    // Rows 0-3 pass one group each (row 2 with the empty texts of its deleted unit); the inserted row none,
    // though its source's second line followed by its target would read "b", TAB, "error".
    EXPECT_EQ(Marks(), (std::vector<int>{1, 3, 1, 1, 6}));
}

TEST_F(LoadedModel, TwoGroupsThatPassARowMarkItOnceAndCountTwice) {
    CItemList lines = Lines({u"<SrcContains>error", u"**", u"<TgtContains>Fehler"});
    EXPECT_EQ(ApplyCustomFilter(model_, lines).Count, 4);
    EXPECT_EQ(Marks(), (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(LoadedModel, AFilterWithoutTagsMarksNothing) {
    for (auto list : {Lines({}), Lines({u"* only a comment"}), Lines({u"<NoSuchTag>x", u"**"})}) {
        int calls = 0, last = 0;
        const CustomFilterResult result = ApplyCustomFilter(model_, list, [&](int step, int, int) {
            ++calls;
            last = step;
        });
        EXPECT_EQ(result.Count, 0);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(last, -1);
    }
    EXPECT_EQ(Marks(), (std::vector<int>{0, 0, 0, 0}));
}

TEST_F(LoadedModel, ProgressRisesToTheRowCountAndEndsWithMinusOne) {
    std::vector<std::pair<int, int>> calls;
    CItemList lines = Lines({u"<SrcLengthGreaterThan>0"});
    ApplyCustomFilter(model_, lines, [&](int step, int total, int flag) {
        calls.emplace_back(step, flag);
        if (step != -1) {
            EXPECT_EQ(total, 4);
        }
    });
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {-1, 0}}));
}

TEST_F(LoadedModel, AStoppedRunLeavesTheMarksAsTheyWere) {
    model_.SetRowMark(3, 4);
    CItemList lines = Lines({u"<SrcLengthGreaterThan>0"});
    int asked = 0, last = 0;
    const CustomFilterResult result = ApplyCustomFilter(
        model_, lines, [&](int step, int, int) { last = step; }, [&] { return ++asked > 2; });
    EXPECT_TRUE(result.Stopped);
    EXPECT_EQ(result.Count, 0);
    EXPECT_EQ(last, -1);
    EXPECT_EQ(Marks(), (std::vector<int>{0, 0, 0, 4}));
}

TEST_F(LoadedModel, MalformedAndTooComplexExpressionsAreReportedByLine) {
    // The last row's target makes the nested repetition run out of its step budget.
    ASSERT_EQ(model_.InsertRow(-2, CStrW(u"x"), CStrW((std::u16string(100000, u'a') + u"cb").c_str())), 1);
    CItemList lines = Lines({u"* bad expressions", u"", u"<SrcContainsRegexp>/(/", u"**", u"not a line",
                             u"<TgtNotContainRegexp>/(a*)*b/", u"**", u"<RegexpCountSrcEqualsTgt>/[/\t1",
                             u"<SrcContains>x"});
    const CustomFilterResult result = ApplyCustomFilter(model_, lines);
    EXPECT_EQ(result.MalformedLines, (std::vector<int>{2, 7}));
    EXPECT_EQ(result.TooComplexLines, (std::vector<int>{5}));
    // The malformed count pattern finds nothing on either side (0 = 0) and the inserted row holds an x; the
    // too-complex row fails the negative tag instead of passing it unread. Every other row passes that tag.
    EXPECT_EQ(Marks(), (std::vector<int>{1, 1, 1, 1, 1}));
    EXPECT_EQ(result.Count, 5);
}

TEST_F(LoadedModel, RunCustomFilterShowsThePassingRowsAndKeepsTheViewWhenStopped) {
    std::vector<int> shown;
    const auto Shown = [&] {
        shown.clear();
        for (int v = 0; v < model_.GetViewRowCount(); ++v)
            shown.push_back(model_.ViewRowToRow(v));
        return shown;
    };
    CustomFilterResult result;
    CItemList lines = Lines({u"<TgtContains>Fehler"});
    ASSERT_EQ(RunCustomFilter(model_, lines, result), 1);
    EXPECT_EQ(model_.FilterActive, 1);
    EXPECT_EQ(Shown(), (std::vector<int>{1, 3}));
    EXPECT_EQ(Marks(), (std::vector<int>{0, 0, 0, 0})); // the marks are not left for a later split export

    // A stopped run leaves the earlier view; a filter that no row passes turns the filter off.
    CItemList all = Lines({u"<SrcLengthGreaterThan>0"});
    EXPECT_EQ(RunCustomFilter(model_, all, result, {}, [] { return true; }), 0);
    EXPECT_TRUE(result.Stopped);
    EXPECT_EQ(Shown(), (std::vector<int>{1, 3}));
    CItemList none = Lines({u"<SrcContains>no such text"});
    EXPECT_EQ(RunCustomFilter(model_, none, result), 0);
    EXPECT_FALSE(result.Stopped);
    EXPECT_EQ(model_.FilterActive, 0);
    EXPECT_EQ(model_.GetViewRowCount(), 4);

    // Bad expressions are reported while the rest of the filter still applies.
    CItemList bad = Lines({u"<SrcContainsRegexp>/(/", u"**", u"<TgtContains>Fehler"});
    EXPECT_EQ(RunCustomFilter(model_, bad, result), 1);
    EXPECT_EQ(result.MalformedLines, (std::vector<int>{0}));
    EXPECT_EQ(Shown(), (std::vector<int>{1, 3}));
}

TEST(FilterExpressions, AFindAllWalkThatRunsOutOfBudgetFailsItsCondition) {
    CItemList lines = Lines({u"<RegexpCountSrcEqualsTgt>/(a*)*b/"});
    CCustomFilter filter(lines);
    const CStrW hostile((std::u16string(100000, u'a') + u"cb").c_str());
    // Read as "no match" the walk would count 0 on both sides and pass.
    EXPECT_EQ(filter.PassedGroups(CStrW(u"x"), hostile), 0);
    EXPECT_EQ(filter.TooComplexLines(), std::vector<int>{0});
    EXPECT_EQ(filter.PassedGroups(CStrW(u"ab b"), CStrW(u"b ab")), 1);
}

TEST(SetUnitMark, SetsAndClearsBitZeroOnly) {
    LibraryStartup();
    CTmxModel model;
    SetUnitMark(model, 0, 1); // no rows: nothing happens
    EXPECT_EQ(model.GetRowMark(0), 0);
    ASSERT_EQ(model.InsertRow(-2, CStrW(u"a"), CStrW(u"b")), 1);
    model.SetRowMark(0, 6);
    SetUnitMark(model, 0, 1);
    EXPECT_EQ(model.GetRowMark(0), 7);
    SetUnitMark(model, 0, 0);
    EXPECT_EQ(model.GetRowMark(0), 6);
    SetUnitMark(model, 5, 1);
    EXPECT_EQ(model.GetRowMark(5), -1);
}

} // namespace
