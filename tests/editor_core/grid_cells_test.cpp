// What the grid's cells show beyond their texts: the row-number column sized for the page at every refill, and a
// long text cut for its cell while the model, editing and the detailed view keep it whole.
#include "tests/editor_core/view_fixture.h"

namespace {

using namespace viewfixture;

std::u16string Repeat(std::u16string_view piece, int times) {
    std::u16string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

TEST(CutForCellTest, CutsLongTextsAtACharacterBoundary) {
    const std::u16string ellipsis = u"\u2026";
    const std::u16string a3999 = Repeat(u"a", kCellShownUnits - 1), a3998 = Repeat(u"a", kCellShownUnits - 2);
    const struct {
        const char* name;
        std::u16string text, shown;
    } cases[] = {
        {"short", u"short text", u"short text"},
        {"empty", u"", u""},
        {"exactly the limit", a3999 + u"b", a3999 + u"b"},
        {"one unit more", a3999 + u"bc", a3999 + u"b" + ellipsis},
        // The first unit of a pair stands last within the limit: the pair goes whole.
        {"pair across the cut", a3999 + u"\U0001F600" + u"z", a3999 + ellipsis},
        // The pair ends exactly at the limit: it stays.
        {"pair at the end", a3998 + u"\U0001F600" + u"z", a3998 + u"\U0001F600" + ellipsis},
        {"megabytes", Repeat(u"0123456789", 400000), Repeat(u"0123456789", kCellShownUnits / 10) + ellipsis},
    };
    for (const auto& c : cases) {
        CStrW text = W(c.text);
        CutForCell(text);
        EXPECT_EQ(U(text), c.shown) << c.name;
    }
}

class GridCellsTest : public ViewTest {
  protected:
    int NumberWidth() { return grid_.widths.at(0); }
    int WidthFor(std::u16string_view largest, bool mark) {
        return grid_.TextWidth(W(largest)) + 2 * kNumberMargin + (mark ? kFilterMarkWidth : 0);
    }
};

TEST_F(GridCellsTest, NumberColumnFitsTheLargestNumberOfEveryPage) {
    LoadNumbered(120000);
    EXPECT_EQ(NumberWidth(), WidthFor(u"2000", false));
    // The last page by a move of the row window (a refill, no rebuild): 118001 to 120000.
    view_.ShowViewRow(119978);
    ASSERT_EQ(state_.FirstRow, 118000);
    CStrW cell;
    view_.CellShownText(state_.CurRow, 0, cell);
    EXPECT_EQ(U(cell), u"119979");
    EXPECT_EQ(NumberWidth(), WidthFor(u"120000", false));
    EXPECT_GE(NumberWidth(), WidthFor(u"119979", false));
    // Back on the first page the column is narrow again.
    view_.ShowViewRow(5);
    EXPECT_EQ(NumberWidth(), WidthFor(u"2000", false));

    // With a filter on, the mark stands beside the number: the column grows by its width.
    ASSERT_EQ(doc_.Model().ApplyStandardFilter(StdFilterNotChanged), 1);
    view_.FilterTurnedOn();
    EXPECT_EQ(NumberWidth(), WidthFor(u"2000", true));
    view_.ShowViewRow(119999);
    EXPECT_EQ(NumberWidth(), WidthFor(u"120000", true));
    view_.OnFilterOff();
    EXPECT_EQ(NumberWidth(), WidthFor(u"2000", false));
}

TEST_F(GridCellsTest, NumberColumnOfSmallAndEmptyDocuments) {
    LoadNumbered(9);
    EXPECT_EQ(NumberWidth(), WidthFor(u"9", false));
    doc_.Model().Close();
    view_.OnUpdate(ViewHint::Refill);
    EXPECT_EQ(NumberWidth(), WidthFor(u"1", false));
}

TEST_F(GridCellsTest, CellsShowACutOfAHugeSegmentAndKeepItWhole) {
    const std::u16string huge = Repeat(u"Lorem ipsum \u00E9\u00E8 ", 200000); // 3.2 million units
    Load({{u"before", u"davor"}, {huge, u"riesig"}, {u"after", u"danach"}});
    CStrW shown, whole;
    view_.CellShownText(2, 1, shown);
    view_.CellText(2, 1, whole);
    EXPECT_EQ(shown.GetLength(), kCellShownUnits + 1);
    EXPECT_EQ(U(shown), huge.substr(0, kCellShownUnits) + u"\u2026");
    EXPECT_EQ(U(whole), huge);

    // Edits of the other cells of the page leave the huge text as it was.
    ASSERT_TRUE(view_.OnEndEdit(2, 2, W(u"gross")));
    ASSERT_TRUE(view_.OnEndEdit(3, 1, W(u"later")));
    EXPECT_EQ(Text(1, 0), huge);
    EXPECT_EQ(doc_.Model().GetRowSourceFlags(1), 0);
    EXPECT_EQ(Text(1, 1), u"gross");

    // The cell shows the head of the text as the model gives it, whatever keeps the text: the file's line, the
    // line with its RTF codes removed, an edited text, an inserted row, a filtered view.
    const std::u16string rtf = u"{\\b " + Repeat(u"bold ", 1000) + u"} " + Repeat(u"plain ", 1000);
    Load({{huge, u"t0"}, {rtf, u"t1"}, {u"short", u"t2"}});
    ASSERT_TRUE(view_.OnEndEdit(3, 1, W(Repeat(u"\u00E9dit\U0001F600", 2000))));
    PopupState popup;
    view_.OnRightClick(2, 1, popup);
    view_.OnRowRemoveRtf();
    view_.OnRightClick(3, 1, popup);
    view_.OnRowInsertAfter();
    ASSERT_TRUE(view_.OnEndEdit(4, 2, W(Repeat(u"inserted ", 1000))));
    auto expectShownIsCutOfWhole = [&](const char* when) {
        for (int g = 1; g <= state_.PageRows; ++g)
            for (int c = 0; c <= state_.ColumnCount; ++c) {
                view_.CellShownText(g, c, shown);
                view_.CellText(g, c, whole);
                CutForCell(whole);
                EXPECT_EQ(U(shown), U(whole)) << when << ": cell " << g << ", " << c;
            }
    };
    ASSERT_EQ(state_.PageRows, 4);
    expectShownIsCutOfWhole("all rows");
    ASSERT_EQ(doc_.Model().ApplyStandardFilter(StdFilterNotAdded), 1);
    view_.FilterTurnedOn();
    ASSERT_EQ(state_.PageRows, 3);
    expectShownIsCutOfWhole("filtered");

    // The detailed view gets the whole text.
    Load({{u"before", u"davor"}, {huge, u"riesig"}});
    detail_.on = true;
    view_.OnSelChanged(2, 1);
    EXPECT_EQ(U(state_.DetailSource), huge);
}

} // namespace
