// The model's rows, view rows, changes, marks, segment reads and time stamp.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "text/globals.h"
#include "tests/tmx/tmx_fixture.h"
#include "tmx/model.h"
#include "tmx/tags.h"

using namespace tmx_test;

namespace {

class ModelTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { LibraryStartup(); }

    // Three units with a row each, as a load leaves them.
    void AddUnits(int n) {
        for (int t = 0; t < n; ++t) {
            TmxTuRecord u;
            u.TuLine = t;
            model.Units.Add(&u);
            model.EditedSources.AddEmpty();
            model.EditedTargets.AddEmpty();
            TmxRowItem row;
            row.Kind = RowKindUnit;
            row.Ref = t;
            model.Rows.Add(&row);
        }
    }
    void AddInserted(int at) {
        model.InsertedTexts.AddEmpty();
        model.InsertedTexts.ElementAt(-1)->Add(u"s").Add(u"t");
        TmxRowItem row;
        row.Kind = RowKindInserted;
        row.Ref = model.InsertedTexts.GetCount() - 1;
        row.SourceFlags = row.TargetFlags = SegEdited;
        model.Rows.InsertAt(at, &row);
    }
    CTmxModel model;
};

TEST_F(ModelTest, NewRecordsAndEmptyModel) {
    const TmxTuRecord u;
    EXPECT_EQ(u.TuLine, -1);
    EXPECT_EQ(u.SourceSegLine, -1);
    EXPECT_EQ(u.Mark, 0);
    const TmxRowItem row;
    EXPECT_EQ(row.Kind, 0);
    EXPECT_EQ(row.Ref, -1);

    EXPECT_EQ(model.GetRowMark(0), 0);
    EXPECT_EQ(model.GetRowSourceFlags(-1), 0);
    EXPECT_EQ(model.HasChanges(), 0);
    EXPECT_EQ(model.GetViewRowCount(), 0);
    EXPECT_EQ(model.GetViewRowKind(0), 0);
    EXPECT_EQ(model.BodyLine, -1);
    EXPECT_EQ(model.CreationDateAttr, -1);
    EXPECT_FALSE(model.IsLoaded());
    CStrW text(u"x");
    EXPECT_EQ(model.GetRowSourceText(0, text), 0);
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(ModelTest, RowWordsAndMarks) {
    AddUnits(3);
    AddInserted(1); // rows: unit 0, inserted, unit 1, unit 2
    EXPECT_EQ(model.GetRowMark(4), -1);
    EXPECT_EQ(model.GetRowSourceFlags(1), SegEdited);
    EXPECT_EQ(model.GetRowSourceContentFlags(1), 0);
    model.UnitAt(2)->TargetContent = ContentXml;
    EXPECT_EQ(model.GetRowTargetContentFlags(-1), ContentXml);

    model.SetRowMark(2, 5);
    EXPECT_EQ(model.UnitAt(1)->Mark, 5);
    model.SetRowMark(1, 3);
    EXPECT_EQ(model.RowAt(1)->Mark, 3);
    model.ClearRowMarks();
    EXPECT_EQ(model.GetRowMark(2), 4);
    EXPECT_EQ(model.GetRowMark(1), 2);

    // A row whose unit is out of range reads -1 and is skipped.
    model.RowAt(3)->Ref = 9;
    EXPECT_EQ(model.GetRowMark(3), -1);
    model.SetRowMark(3, 1);
    model.ClearRowMarks();
    model.RowAt(3)->Ref = 2;

    model.MarkRowForSplit(1);
    model.MarkRowForSplit(0);
    EXPECT_EQ(model.GetRowMark(1) & MarkBit, MarkBit);
    EXPECT_EQ(model.UnitAt(0)->Mark & MarkBit, MarkBit);
    model.ClearTuMarks();
    EXPECT_EQ(model.GetRowMark(1) & MarkBit, 0);
    EXPECT_EQ(model.GetRowMark(0) & MarkBit, 0);
}

TEST_F(ModelTest, ViewRowsThroughTheFilteredList) {
    AddUnits(4);
    for (int r : {3, 1, 7}) {
        TmxRowItem entry;
        entry.Kind = RowKindUnit;
        entry.Ref = r; // index into Rows
        model.FilteredRows.Add(&entry);
    }
    EXPECT_EQ(model.GetViewRowCount(), 4);
    EXPECT_EQ(model.GetFilteredRowCount(), 0);
    EXPECT_EQ(model.RemoveRowFromView(0), 0);
    model.FilterActive = 1;
    EXPECT_EQ(model.GetViewRowCount(), 3);
    EXPECT_EQ(model.GetViewRowRef(0), 3);
    EXPECT_EQ(model.GetViewRowKind(1), RowKindUnit);
    EXPECT_EQ(model.GetViewRowKind(2), 0); // its entry points beyond the rows
    EXPECT_EQ(model.GetViewRowRef(2), 0);

    // Marking for a split reaches the row behind the entry and no other.
    model.MarkRowForSplit(1);
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(model.UnitAt(t)->Mark, t == 1 ? MarkBit : 0) << t;

    EXPECT_EQ(model.RemoveRowFromView(-1), 1);
    EXPECT_EQ(model.GetViewRowCount(), 2);
    EXPECT_EQ(model.GetRowCount(), 4);
    model.Close();
    EXPECT_EQ(model.FilterActive, 0);
    EXPECT_EQ(model.FilteredRows.GetCount(), 0);
    EXPECT_EQ(model.GetRowCount(), 0);
}

TEST_F(ModelTest, HasChanges) {
    AddUnits(3);
    EXPECT_EQ(model.HasChanges(), 0);
    // A unit deleted from the rows still counts.
    model.UnitAt(0)->SourceFlags = model.UnitAt(0)->TargetFlags = SegDeleted;
    model.Rows.RemoveAt(0);
    EXPECT_EQ(model.RowAt(0)->Ref, 1);
    EXPECT_EQ(model.HasChanges(), 1);
    model.UnitAt(0)->SourceFlags = model.UnitAt(0)->TargetFlags = 0;
    EXPECT_EQ(model.HasChanges(), 0);
    // An inserted row counts even with its flags cleared.
    AddInserted(-1);
    model.RowAt(1)->SourceFlags = model.RowAt(1)->TargetFlags = 0;
    EXPECT_EQ(model.HasChanges(), 1);
}

TEST_F(ModelTest, InsertAtPositions) {
    AddUnits(2);
    AddInserted(-1); // before the last row
    EXPECT_EQ(model.RowAt(1)->Kind, RowKindInserted);
    AddInserted(7); // at or past the end: appended
    EXPECT_EQ(model.RowAt(3)->Kind, RowKindInserted);
    TmxRowItem item;
    EXPECT_EQ(model.Rows.InsertAt(-3, &item), 0);
    EXPECT_EQ(model.GetRowCount(), 4);
}

TEST_F(ModelTest, SegmentTextsReadFromTheFile) {
    ScratchFolder folder;
    const std::string file = WriteUtf16(folder, "seg.tmx",
                                        u"<body>\r\n<tu>\r\n<tuv lang=\"en\">\r\n  <seg>a <SEG>b</seg>  \r\n</tuv>\r\n"
                                        u"<tuv lang=\"de\">\r\n<seg>c</seg>\r\n</tuv>\r\n</tu>\r\n</body>\r\n");
    ASSERT_EQ(model.LoadTmx(W(FromUtf8(file)), W(u"en"), W(u"de")), 1);
    CStrW out;
    EXPECT_EQ(model.GetUnitSourceText(0, out), 1);
    EXPECT_EQ(U(out), u"a b");
    EXPECT_EQ(model.GetRowTargetText(-1, out), 1);
    EXPECT_EQ(U(out), u"c");
    // An edited text is shown as stored; a deleted unit has no text.
    model.EditedSources.SetAt(0, W(u"edited"));
    model.UnitAt(0)->SourceFlags = SegEdited;
    EXPECT_EQ(model.GetUnitSourceText(0, out), 1);
    EXPECT_EQ(U(out), u"edited");
    EXPECT_EQ(model.GetUnitTargetText(0, out), 1);
    EXPECT_EQ(U(out), u"c");
    model.UnitAt(0)->TargetFlags = SegDeleted;
    EXPECT_EQ(model.GetUnitSourceText(0, out), 0);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(model.GetUnitSourceText(1, out), 0);
    model.ReadSegmentLine(-1, out);
    EXPECT_TRUE(out.IsEmpty());
}

// A seg line that is a seg start tag, text, "</seg>" is read by cutting; every other line by trimming it and
// removing its start tag, each "<seg>", then each "</seg>", ignoring case. Both must give the same texts.
TEST_F(ModelTest, SegmentTextsCutOrCleanedAlike) {
    const char16_t* lines[] = {
        u"<seg>a</seg>", u" \t<SEG>a b</Seg>\t ", u"<seg></seg>", u"<seg>a<seg>b</seg>", u"<seg>a</seg>b</seg>",
        u"<seg>a<SeG>b</sEg>c</seg>", u"<seg></seg></seg>", u"<seg><seg></seg>", u"<seg>a</se</seg>",
        u"<seg>a<s</seg>", u"<seg>a</seg", u"<seg>a</seg> x", u"<seg><</seg>", u"<seg>x<ph>1</ph><s>y</s></seg>",
        u"<seg>/seg></seg>", u"<seg>seg></seg>", u"<seg>&lt;seg&gt;</seg>", u"<seg xml:space=\"preserve\">a</seg>",
        u"<SEG a='>' b=\"'\">a <seg>b</seg>", u"<seg\ta=\"x\">  a  </SEG>",
        u"<seg>\u0130<\u017Fe\u0261></seg>", u"<seg>a</seg><seg>b</seg>",
    };
    // The start tags with attributes, by line.
    std::vector<std::u16string> attributed(std::size(lines));
    attributed[17] = u"<seg xml:space=\"preserve\">";
    attributed[18] = u"<SEG a='>' b=\"'\">";
    attributed[19] = u"<seg\ta=\"x\">";
    std::u16string tmx = u"<body>\r\n";
    for (const char16_t* line : lines)
        tmx += u"<tu>\r\n<tuv lang=\"en\">\r\n" + std::u16string(line) +
               u"\r\n</tuv>\r\n<tuv lang=\"de\">\r\n<seg>t</seg>\r\n</tuv>\r\n</tu>\r\n";
    tmx += u"</body>\r\n";
    ScratchFolder folder;
    const std::string file = WriteUtf16(folder, "seg.tmx", tmx);
    ASSERT_EQ(model.LoadTmx(W(FromUtf8(file)), W(u"en"), W(u"de")), 1);
    ASSERT_EQ(model.Units.GetCount(), int(std::size(lines)));
    for (int t = 0; t < model.Units.GetCount(); ++t) {
        for (const int flags : {0, int(SegXml1Removed)}) {
            model.UnitAt(t)->SourceFlags = flags;
            CStrW expected;
            model.ReadSegmentLine(model.UnitAt(t)->SourceSegLine, expected);
            expected.TrimChars(u" \t");
            if (const int start = int(attributed[t].size())) // the start tag with its attributes
                expected.DeleteHead(start);
            expected.ReplaceAll(u"<seg>", u"", true);
            expected.ReplaceAll(u"</seg>", u"", true);
            if (flags)
                CleanXmlTags(expected);
            CStrW out;
            EXPECT_EQ(model.GetUnitSourceText(t, out), 1);
            EXPECT_EQ(U(out), U(expected)) << ToUtf8(lines[t]) << " flags " << flags;
        }
    }
}

TEST_F(ModelTest, SparseEditedTexts) {
    CSparseTextArray texts;
    for (int i = 0; i < 5; ++i)
        texts.AddEmpty();
    EXPECT_EQ(texts.GetCount(), 5);
    EXPECT_EQ(texts.GetAt(2), u""); // nothing set yet
    texts.SetAt(3, W(u"three"));
    texts.SetAt(-1, W(u"four"));
    texts.SetAt(1, W(u"one"));
    texts.SetAt(3, W(u"THREE"));
    texts.SetAt(5, W(u"none"));
    EXPECT_EQ(texts.GetCount(), 5);
    EXPECT_EQ(texts.GetAt(1), u"one");
    EXPECT_EQ(texts.GetAt(3), u"THREE");
    EXPECT_EQ(texts.GetAt(-1), u"four");
    EXPECT_EQ(texts.GetAt(0), u"");
    EXPECT_EQ(texts.GetAt(5), u"");
    // Lengths past 16 bits, U+0000 inside, and an empty text that clears an element.
    std::u16string longText(70001, u'x');
    longText[3] = u'\0';
    texts.SetAt(2, W(longText));
    EXPECT_EQ(texts.GetAt(2), longText);
    texts.SetAt(1, W(u""));
    EXPECT_EQ(texts.GetAt(1), u"");
    // Elements appended after the first text was set.
    texts.AddEmpty();
    texts.AddEmpty();
    texts.SetAt(6, W(u"six"));
    EXPECT_EQ(texts.GetCount(), 7);
    EXPECT_EQ(texts.GetAt(5), u"");
    EXPECT_EQ(texts.GetAt(-1), u"six");
    texts.RemoveAll();
    EXPECT_EQ(texts.GetCount(), 0);
    EXPECT_EQ(texts.GetAt(1), u"");
    texts.SetAt(0, W(u"none"));
    EXPECT_EQ(texts.GetCount(), 0);
    // Texts on both sides of the slot chunks' edges, and far past the first chunk set.
    for (int i = 0; i < 10000; ++i)
        texts.AddEmpty();
    for (int t : {9999, 4095, 4096, 8191})
        texts.SetAt(t, W(std::u16string(u"t") + char16_t(u'0' + t % 10)));
    for (int t : {0, 4094, 4097, 8190, 8192, 9998})
        EXPECT_EQ(texts.GetAt(t), u"") << t;
    for (int t : {9999, 4095, 4096, 8191})
        EXPECT_EQ(texts.GetAt(t), std::u16string(u"t") + char16_t(u'0' + t % 10)) << t;
    texts.SetAt(4096, W(u""));
    EXPECT_EQ(texts.GetAt(4096), u"");
    EXPECT_EQ(texts.GetAt(4095), u"t5");
}

TEST_F(ModelTest, TimeStamp) {
    CStrW stamp;
    const std::time_t before = std::time(nullptr);
    FormatTmxTimeStamp(stamp);
    const std::time_t after = std::time(nullptr);
    char expected[2][32];
    for (int i = 0; i < 2; ++i) {
        std::tm tm{};
        const std::time_t t = i ? after : before;
        gmtime_r(&t, &tm);
        std::strftime(expected[i], sizeof expected[i], "%Y%m%dT%H%M%SZ", &tm);
    }
    const std::string got = ToUtf8(U(stamp));
    EXPECT_EQ(got.size(), 16u);
    // A second of the call, however long it took: the form sorts as the time does.
    EXPECT_TRUE(expected[0] <= got && got <= std::string(expected[1])) << got;
}

} // namespace
