// Segment texts, tag removal and row editing on loaded files: golden runs of whole command sequences over a
// fixture that goes through the open-time rewrite and the loader, and the edge cases of single operations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tmx/tmx_fixture.h"
#include "text/globals.h"
#include "text/lineend.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"

using namespace tmx_test;

namespace {

std::string Source(const CTmxModel& m, int r) {
    CStrW out;
    m.GetRowSourceText(r, out);
    return ToUtf8(U(out));
}

std::string Target(const CTmxModel& m, int r) {
    CStrW out;
    m.GetRowTargetText(r, out);
    return ToUtf8(U(out));
}

// Every row with its kind, reference and flag words, then its two texts; the change state last.
std::string Dump(const CTmxModel& m) {
    std::string s;
    for (int r = 0; r < m.GetRowCount(); ++r) {
        const TmxRowItem* row = m.RowAt(r);
        s += "row " + std::to_string(r) + " [" + (row->Kind == RowKindUnit ? "unit " : "inserted ") +
             std::to_string(row->Ref) + " flags " + std::to_string(m.GetRowSourceFlags(r)) + "/" +
             std::to_string(m.GetRowTargetFlags(r)) + "]: " + Source(m, r) + " | " + Target(m, r) + "\n";
    }
    s += "changes: " + std::to_string(m.HasChanges()) + "\n";
    return s;
}

class SegmentTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { LibraryStartup(); }

    // The fixture through the rewrite and the loader, for en-US to de-DE.
    void LoadFixture(const char* name) {
        const std::u16string input = FromUtf8(ReadFile(DataPath(std::string("segments/") + name)));
        const std::string file = WriteUtf16(folder, name, input);
        ASSERT_EQ(RewriteTmxLayout(file.c_str(), LineEndLF), 1);
        ASSERT_EQ(model.LoadTmx(W(FromUtf8(file)), W(u"en-US"), W(u"de-DE")), 1);
    }

    // A file in the loader's layout with one unit per pair of texts (en to de); an empty text writes "<seg/>".
    void LoadUnits(const std::vector<std::pair<std::u16string, std::u16string>>& units) {
        std::u16string text = u"<tmx>\r\n<body>\r\n";
        auto variant = [&text](const char16_t* lang, const std::u16string& seg) {
            text += std::u16string(u"<tuv xml:lang=\"") + lang + u"\">\r\n";
            text += seg.empty() ? u"<seg/>" : u"<seg>" + seg + u"</seg>";
            text += u"\r\n</tuv>\r\n";
        };
        for (const auto& [source, target] : units) {
            text += u"<tu>\r\n";
            variant(u"en", source);
            variant(u"de", target);
            text += u"</tu>\r\n";
        }
        text += u"</body>\r\n</tmx>\r\n";
        const std::string file = WriteUtf16(folder, "units.tmx", text);
        ASSERT_EQ(model.LoadTmx(W(FromUtf8(file)), W(u"en"), W(u"de")), 1);
        ASSERT_EQ(model.GetRowCount(), int(units.size()));
    }

    void ExpectGolden(const std::string& got, const char* goldenName) {
        const std::string path = DataPath(std::string("segments/") + goldenName);
        if (std::getenv("QUILLON_UPDATE_GOLDEN"))
            WriteFile(path, got);
        EXPECT_EQ(got, ReadFile(path)) << goldenName;
    }

    ScratchFolder folder;
    CTmxModel model;
};

TEST_F(SegmentTest, GoldenTagRemoval) {
    LoadFixture("segments.tmx");
    std::string log = "== loaded\n" + Dump(model);
    const std::string loaded = Dump(model);
    auto step = [&](const char* name, auto&& action) {
        action();
        log += std::string("== ") + name + "\n" + Dump(model);
    };
    step("RemoveRtfAllRows", [&] { model.RemoveRtfAllRows(); });
    step("RemoveXmlAllRows(1)", [&] { model.RemoveXmlAllRows(1); });
    step("RemoveXmlAllRows(2)", [&] { model.RemoveXmlAllRows(2); });
    step("UndoXmlAllRows(2)", [&] { model.UndoXmlAllRows(2); });
    step("UndoXmlAllRows(1)", [&] { model.UndoXmlAllRows(1); });
    step("UndoRtfAllRows", [&] { model.UndoRtfAllRows(); });
    ExpectGolden(log, "segments_tags.golden");
    // Undoing every removal of unedited segments gives the loaded texts back.
    std::string restored = Dump(model);
    EXPECT_EQ(restored, loaded);
}

TEST_F(SegmentTest, GoldenRowEditing) {
    LoadFixture("segments.tmx");
    std::string log = "== loaded\n" + Dump(model);
    auto step = [&](const std::string& name, auto&& action) {
        const int result = action();
        log += "== " + name + " -> " + std::to_string(result) + "\n" + Dump(model);
    };
    step("SetRowSourceText(0, Hello there)", [&] { return model.SetRowSourceText(0, W(u"Hello there")); });
    step("SetRowTargetText(1, as shown)", [&] { return model.SetRowTargetText(1, W(u"{\\b x} \\{y\\}")); });
    step("RemoveUnitSourceRtf(1)", [&] { return model.RemoveUnitSourceRtf(1); });
    step("SetRowSourceText(1, bold text!)", [&] { return model.SetRowSourceText(1, W(u"bold text!")); });
    step("DeleteRow(2)", [&] { return model.DeleteRow(2); });
    step("InsertRow(1)", [&] { return model.InsertRow(1, W(u"ins {\\b a} b"), W(u"ins &lt;b&gt;c&lt;/b&gt;")); });
    step("InsertRow(-1)", [&] { return model.InsertRow(-1, CStrW(), CStrW()); });
    step("InsertRow(-2)", [&] { return model.InsertRow(-2, W(u"last <b>x</b>"), W(u"letzte")); });
    step("InsertRow(-3)", [&] { return model.InsertRow(-3, W(u"never"), W(u"nie")); });
    step("RemoveRtfAllRows", [&] { model.RemoveRtfAllRows(); return 1; });
    step("RemoveXmlAllRows(2)", [&] { model.RemoveXmlAllRows(2); return 1; });
    step("DeleteRow(-1)", [&] { return model.DeleteRow(-1); });
    step("RestoreAllRows", [&] { model.RestoreAllRows(); return 1; });
    ExpectGolden(log, "segments_rows.golden");
}

TEST_F(SegmentTest, SegmentLineIsTrimmedAndUnwrapped) {
    // Written straight in the loader's layout: the seg line keeps its tab and spaces.
    const std::u16string text =
        u"<tmx>\r\n<body>\r\n<tu>\r\n<tuv xml:lang=\"en\">\r\n<seg>\tHello</Seg> \t\r\n</tuv>\r\n"
        u"<tuv xml:lang=\"de\">\r\n<SEG><seg>a</seg>b</seg>\r\n</tuv>\r\n</tu>\r\n</body>\r\n</tmx>\r\n";
    const std::string file = WriteUtf16(folder, "trim.tmx", text);
    ASSERT_EQ(model.LoadTmx(W(FromUtf8(file)), W(u"en"), W(u"de")), 1);
    EXPECT_EQ(Source(model, 0), "\tHello");
    EXPECT_EQ(Target(model, 0), "ab");
}

TEST_F(SegmentTest, EditingAndRemovalOnEditedSegments) {
    LoadUnits({{u"{\\b bold} text", u"a &lt;b&gt;x&lt;/b&gt; ."}, {u"plain", u"Hallo"}});
    CStrW out;
    // Editing to the text shown sets nothing; a new text is kept beside the file.
    EXPECT_EQ(model.SetUnitSourceText(1, W(u"plain")), 1);
    EXPECT_EQ(model.GetRowSourceFlags(1), 0);
    EXPECT_EQ(model.SetUnitTargetText(-1, W(u"Hallo Welt")), 1);
    EXPECT_EQ(model.GetRowTargetFlags(1), SegEdited);
    EXPECT_EQ(Target(model, 1), "Hallo Welt");

    // Removal from an edited segment: without RTF nothing changes; without tags the XML flags are set anyway.
    EXPECT_EQ(model.RemoveUnitTargetRtf(1), 0);
    EXPECT_EQ(model.GetRowTargetFlags(1), SegEdited);
    EXPECT_EQ(model.RemoveUnitTargetXml(1, 2), 1);
    EXPECT_EQ(model.GetRowTargetFlags(1), SegEdited | SegXml1Removed | SegXml2Removed);
    EXPECT_EQ(Target(model, 1), "Hallo Welt");
    // An edited segment cannot be undone.
    EXPECT_EQ(model.UndoUnitTargetXml(1, 1), 0);

    // Editing a segment whose tags are hidden keeps the cleaned text: the tags are gone for good.
    EXPECT_EQ(model.RemoveUnitSourceRtf(0), 1);
    EXPECT_EQ(Source(model, 0), "bold text");
    EXPECT_EQ(model.SetUnitSourceText(0, W(u"bold text!")), 1);
    EXPECT_EQ(model.UndoUnitSourceRtf(0), 0);
    EXPECT_EQ(Source(model, 0), "bold text!");
    // Restoring shows the file's text again; editing back to it sets nothing.
    EXPECT_EQ(model.RestoreRowSource(0), 1);
    EXPECT_EQ(Source(model, 0), "{\\b bold} text");
    EXPECT_EQ(model.SetRowSourceText(0, W(u"{\\b bold} text")), 1);
    EXPECT_EQ(model.GetRowSourceFlags(0), 0);

    // An edited text with tags: one pass for level 1, a second one for level 2 while tags remain.
    EXPECT_EQ(model.SetUnitTargetText(0, W(u"<i>a &lt;b&gt;x&lt;/b&gt;</i>")), 1);
    EXPECT_EQ(model.RemoveUnitTargetXml(0, 1), 1);
    EXPECT_EQ(Target(model, 0), "a <b>x</b>");
    EXPECT_EQ(model.SetUnitTargetText(0, W(u"<i>a &lt;b&gt;x&lt;/b&gt;</i>")), 1);
    EXPECT_EQ(model.RemoveUnitTargetXml(0, 2), 1);
    EXPECT_EQ(Target(model, 0), "a x");

    // Content flags decide for unedited segments.
    EXPECT_EQ(model.RemoveUnitSourceXml(1, 1), 0);
    EXPECT_EQ(model.RemoveUnitSourceRtf(1), 0);
    EXPECT_EQ(model.UndoUnitSourceRtf(1), 0);
    EXPECT_EQ(model.GetRowSourceFlags(1), 0);
}

TEST_F(SegmentTest, DeletedAndInvalidUnits) {
    LoadUnits({{u"{\\b a} <b>b</b>", u"c"}, {u"d", u"e"}});
    EXPECT_EQ(model.SetUnitSourceText(0, W(u"edited")), 1);
    EXPECT_EQ(model.DeleteUnit(0), 1);
    // Both getters read empty; removal, undo and editing are refused; the edited text is dropped.
    CStrW out;
    EXPECT_EQ(model.GetUnitSourceText(0, out), 0);
    EXPECT_EQ(model.GetUnitTargetText(0, out), 0);
    EXPECT_TRUE(out.IsEmpty());
    EXPECT_EQ(model.RemoveUnitSourceRtf(0), 0);
    EXPECT_EQ(model.UndoUnitSourceRtf(0), 0);
    EXPECT_EQ(model.RemoveUnitSourceXml(0, 1), 0);
    EXPECT_EQ(model.UndoUnitSourceXml(0, 1), 0);
    EXPECT_EQ(model.SetUnitSourceText(0, W(u"again")), 0);
    EXPECT_TRUE(model.EditedSources.GetAt(0).empty());
    EXPECT_EQ(model.Units.ElementAt(0)->SourceFlags, SegDeleted | SegEdited);
    // Restoring a deleted unit leaves it deleted on both segments.
    EXPECT_EQ(model.RestoreUnitSource(0), 1);
    EXPECT_EQ(model.Units.ElementAt(0)->SourceFlags, SegDeleted);
    EXPECT_EQ(model.Units.ElementAt(0)->TargetFlags, SegDeleted | 0);
    EXPECT_EQ(model.HasChanges(), 1);

    // Invalid indexes.
    for (int t : {2, -2, 1000}) {
        EXPECT_EQ(model.GetUnitSourceText(t, out), 0);
        EXPECT_EQ(model.SetUnitSourceText(t, W(u"x")), 0);
        EXPECT_EQ(model.RemoveUnitTargetRtf(t), 0);
        EXPECT_EQ(model.DeleteUnit(t), 0);
        EXPECT_EQ(model.RestoreUnitTarget(t), 0);
    }
    for (int r : {2, -2}) {
        EXPECT_EQ(model.GetRowSourceText(r, out), 0);
        EXPECT_EQ(model.SetRowTargetText(r, W(u"x")), 0);
        EXPECT_EQ(model.DeleteRow(r), 0);
        EXPECT_EQ(model.RestoreRowSource(r), 0);
        EXPECT_EQ(model.GetViewRowSourceText(r, out), 0);
        EXPECT_EQ(model.SetViewRowSourceText(r, W(u"x")), 0);
    }
    EXPECT_EQ(model.GetRowCount(), 2);
}

TEST_F(SegmentTest, InsertRowPositions) {
    struct Case {
        int rows;
        int r;
        int result;
        int newIndex; // -1: nothing inserted
    } cases[] = {
        {5, -1, 1, 4}, {0, -1, 1, 0}, {3, 7, 1, 3}, {5, -2, 1, 5}, {5, -3, 0, -1}, {3, 0, 1, 0}, {3, 3, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rows " + std::to_string(c.rows) + " r " + std::to_string(c.r));
        std::vector<std::pair<std::u16string, std::u16string>> units;
        for (int i = 0; i < c.rows; ++i)
            units.emplace_back(u"s" + std::u16string(1, char16_t(u'0' + i)), u"t");
        model.Close();
        if (c.rows > 0)
            LoadUnits(units);
        EXPECT_EQ(model.InsertRow(c.r, W(u"new"), W(u"neu")), c.result);
        EXPECT_EQ(model.GetRowCount(), c.rows + (c.result ? 1 : 0));
        EXPECT_EQ(model.HasChanges(), c.result);
        if (c.newIndex < 0)
            continue;
        EXPECT_EQ(Source(model, c.newIndex), "new");
        EXPECT_EQ(Target(model, c.newIndex), "neu");
        const TmxRowItem* row = model.RowAt(c.newIndex);
        EXPECT_EQ(row->Kind, RowKindInserted);
        EXPECT_EQ(row->SourceFlags, SegEdited);
        EXPECT_EQ(row->TargetFlags, SegEdited);
        if (c.r == -1 && c.rows > 0) { // the former last row moves behind the new one
            EXPECT_EQ(Source(model, c.newIndex + 1), "s" + std::string(1, char('0' + c.rows - 1)));
        }
    }
}

TEST_F(SegmentTest, InsertedRowsKeepTheirTexts) {
    LoadUnits({{u"a", u"b"}});
    ASSERT_EQ(model.InsertRow(-2, W(u"{\\b x} y"), W(u"<b>z</b>")), 1);
    model.RemoveRtfAllRows();
    model.RemoveXmlAllRows(1);
    EXPECT_EQ(Source(model, 1), "x y");
    EXPECT_EQ(Target(model, 1), "z");
    // XML removal flags an inserted row whether or not its text had tags.
    EXPECT_EQ(model.GetRowSourceFlags(1), SegEdited | SegRtfRemoved | SegXml1Removed);
    EXPECT_EQ(model.GetRowTargetFlags(1), SegEdited | SegXml1Removed);
    // Undo leaves inserted rows stripped; restoring only clears their flags.
    model.UndoRtfAllRows();
    model.UndoXmlAllRows(1);
    EXPECT_EQ(Source(model, 1), "x y");
    model.RestoreAllRows();
    EXPECT_EQ(model.GetRowSourceFlags(1), 0);
    EXPECT_EQ(Target(model, 1), "z");
    EXPECT_EQ(model.HasChanges(), 1);
    EXPECT_EQ(model.SetRowTargetText(1, W(u"neu")), 1);
    EXPECT_EQ(model.GetRowTargetFlags(1), 0);
    EXPECT_EQ(Target(model, 1), "neu");

    // Deleting the inserted row: its texts stay, the change state is what the other rows give.
    EXPECT_EQ(model.DeleteRow(1), 1);
    EXPECT_EQ(model.InsertedTexts.GetCount(), 1);
    EXPECT_EQ(model.HasChanges(), 0);
}

TEST_F(SegmentTest, DeleteRowShiftsRowsAndKeepsUnits) {
    LoadUnits({{u"a", u"b"}, {u"c", u"d"}, {u"e", u"f"}});
    EXPECT_EQ(model.DeleteRow(0), 1);
    EXPECT_EQ(model.GetRowCount(), 2);
    EXPECT_EQ(model.RowAt(0)->Ref, 1);
    EXPECT_EQ(Source(model, 0), "c");
    EXPECT_EQ(model.Units.GetCount(), 3);
    EXPECT_EQ(model.HasChanges(), 1);
    // Restoring all rows does not bring the deleted unit back.
    model.RestoreAllRows();
    EXPECT_EQ(model.GetRowCount(), 2);
    CStrW out;
    EXPECT_EQ(model.GetUnitSourceText(0, out), 0);
    EXPECT_EQ(model.HasChanges(), 1);
}

TEST_F(SegmentTest, ViewRowsRouteThroughTheFilteredList) {
    LoadUnits({{u"a", u"b"}, {u"c", u"d"}, {u"e", u"f"}});
    TmxRowItem entry;
    entry.Ref = 2;
    model.FilteredRows.Add(&entry);
    model.FilterActive = 1;
    CStrW out;
    EXPECT_EQ(model.GetViewRowSourceText(0, out), 1);
    EXPECT_EQ(U(out), u"e");
    EXPECT_EQ(model.SetViewRowTargetText(-1, W(u"F")), 1);
    EXPECT_EQ(Target(model, 2), "F");
    EXPECT_EQ(model.GetViewRowTargetText(1, out), 0);
    model.FilterActive = 0;
    EXPECT_EQ(model.GetViewRowSourceText(1, out), 1);
    EXPECT_EQ(U(out), u"c");
}

} // namespace
