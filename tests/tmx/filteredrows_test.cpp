// The filtered-row list: the twins that address a shown row, renumbering on insertion and deletion, the builders
// (marked rows, standard filters), and a randomized run of every list-changing operation against a plain list.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/tmx/tmx_fixture.h"
#include "text/globals.h"
#include "text/lineend.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"

using namespace tmx_test;

namespace {

// Units with a row each, as a load leaves them (no file behind them).
void AddUnits(CTmxModel& model, int n) {
    // Each unit also gets an empty edited source and target, so the edited texts stay one per
    // unit.
    for (int t = 0; t < n; ++t) {
        TmxTuRecord u;
        u.TuLine = t;
        model.Units.Add(&u);
        model.EditedSources.AddEmpty();
        model.EditedTargets.AddEmpty();
        TmxRowItem row;
        row.Kind = RowKindUnit;
        // The row refers to the unit just added, so row r shows unit r until a row is inserted or
        // deleted.
        row.Ref = model.Units.GetCount() - 1;
        model.Rows.Add(&row);
    }
}

// Shows exactly the given rows through the mark builder.
int ShowRows(CTmxModel& model, const std::vector<int>& rows) {
    // Sets MarkBit on each given row and keeps the row's other mark bits. Returning true lets the
    // run complete; the result is the builder's.
    return model.FilterMarkedRows([&] {
        for (int r : rows)
            model.SetRowMark(r, model.GetRowMark(r) | MarkBit);
        return true;
    });
}

// An entry's Ref is the index in Rows of the row it shows (ExpectSame reads RowAt(entry->Ref)), so
// this lists the shown row indexes.
std::vector<int> EntryRefs(const CTmxModel& model) {
    std::vector<int> refs;
    for (int k = 0; k < model.FilteredRows.GetCount(); ++k)
        refs.push_back(model.FilteredRows.ElementAt(k)->Ref);
    return refs;
}

using Refs = std::vector<int>;

// Rows 2, 5 and 9 of 12 are shown. Deleting entry 0 removes row 2 and moves the later entries down
// one, giving {4, 8}. Inserting before entry 1 puts the new row at index 5 and lists it, moving 5
// and 9 to 6 and 10. -1 is the last entry, -2 and any index past the end insert after the last
// shown row, and -3 or a deletion out of range does nothing and answers 0.
TEST(FilteredRowsTest, DeletingAndInsertingRenumber) {
    LibraryStartup();
    struct Case {
        const char* what;
        bool insert;
        int entry;
        Refs expected;
        int newRow; // the inserted row's index in Rows
    };
    const Case cases[] = {
        {"delete shown row 0", false, 0, {4, 8}, -1},
        {"delete the last by -1", false, -1, {2, 5}, -1},
        {"delete out of range", false, 3, {2, 5, 9}, -1},
        {"insert before shown row 1", true, 1, {2, 5, 6, 10}, 5},
        {"insert before the last by -1", true, -1, {2, 5, 9, 10}, 9},
        {"insert past the end", true, 3, {2, 5, 9, 10}, 10},
        {"insert after the last by -2", true, -2, {2, 5, 9, 10}, 10},
        {"insert at -3", true, -3, {2, 5, 9}, -1},
    };
    for (const Case& c : cases) {
        CTmxModel model;
        AddUnits(model, 12);
        ASSERT_EQ(ShowRows(model, {2, 5, 9}), 1);
        const int result = c.insert ? model.InsertFilteredRow(c.entry, W(u"s"), W(u"t")) : model.DeleteFilteredRow(c.entry);
        // A case whose list stays {2, 5, 9} expects nothing to change: a 0 result and the same row
        // count.
        const bool changes = c.expected != Refs{2, 5, 9};
        EXPECT_EQ(result, changes ? 1 : 0) << c.what;
        EXPECT_EQ(EntryRefs(model), c.expected) << c.what;
        EXPECT_EQ(model.GetRowCount(), 12 + (changes ? (c.insert ? 1 : -1) : 0)) << c.what;
        if (c.newRow >= 0) {
            EXPECT_EQ(model.RowAt(c.newRow)->Kind, RowKindInserted) << c.what;
            const Refs& e = c.expected;
            // Finds the inserted row among the expected entries, so that entry k is the one made
            // for it.
            const int k = int(std::find(e.begin(), e.end(), c.newRow) - e.begin());
            const TmxRowItem* entry = model.FilteredRows.ElementAt(k);
            EXPECT_EQ(entry->Kind, RowKindInserted) << c.what;
            EXPECT_EQ(entry->SourceFlags, SegEdited) << c.what;
            EXPECT_EQ(entry->TargetFlags, SegEdited) << c.what;
        }
        // A deleted unit's record stays behind, flagged SegDeleted. Rows still match units here,
        // so entry 0 was unit 2 and the last entry was unit 9.
        if (!c.insert && changes) { // the deleted unit behind entry 0 or the last entry
            EXPECT_EQ(model.UnitAt(c.entry == 0 ? 2 : 9)->SourceFlags, SegDeleted) << c.what;
        }
    }
}

// Plain row operations keep each entry on its row. Deleting shown row 5 drops its entry and moves
// 9 to 8, deleting hidden row 0 moves both down, inserting at 1 moves both up without listing the
// new row, and appending moves nothing.
TEST(FilteredRowsTest, PlainRowOperationsKeepTheListOnItsRows) {
    LibraryStartup();
    CTmxModel model;
    AddUnits(model, 10);
    ShowRows(model, {2, 5, 9});
    model.DeleteRow(5); // a shown row: its entry goes
    EXPECT_EQ(EntryRefs(model), (Refs{2, 8}));
    model.DeleteRow(0); // a hidden row before every shown one
    EXPECT_EQ(EntryRefs(model), (Refs{1, 7}));
    model.InsertRow(1, W(u""), W(u"")); // before a shown row: not shown itself
    EXPECT_EQ(EntryRefs(model), (Refs{2, 8}));
    model.InsertRow(-2, W(u""), W(u""));
    EXPECT_EQ(EntryRefs(model), (Refs{2, 8}));
    // The view refs give the row's unit, not its index: entry 1 sits at row 8 and shows unit 9.
    EXPECT_EQ(model.GetViewRowRef(0), 2); // still unit 2
    EXPECT_EQ(model.GetViewRowRef(1), 9);
}

TEST(FilteredRowsTest, TwinsOffAndOutOfRange) {
    LibraryStartup();
    CTmxModel model;
    AddUnits(model, 4);
    // Unit 3 gets its own mark, flags and content, so that reads through entry -1 can be
    // recognised.
    model.UnitAt(3)->Mark = 4;
    model.UnitAt(3)->SourceFlags = SegRtfRemoved;
    model.UnitAt(3)->TargetFlags = SegXml1Removed;
    model.UnitAt(3)->TargetContent = ContentXml;
    // The text, and the table's one row, start out non-empty so that the calls can be seen to
    // empty them.
    CStrW text(u"x");
    CStrArrayTable table;
    table.AddEmpty();

    // Off: 0 everywhere, outputs emptied where said, nothing changes.
    EXPECT_EQ(model.GetFilteredRowMark(0), 0);
    EXPECT_EQ(model.GetFilteredRowFlags(0), 0);
    EXPECT_EQ(model.GetFilteredRowSourceText(0, text), 0);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(model.ParseFilteredRowAttributes(0, table), 0);
    EXPECT_EQ(table.GetCount(), 0);
    EXPECT_EQ(model.SetFilteredRowSourceText(0, W(u"new")), 0);
    EXPECT_EQ(model.RestoreFilteredRowSource(0), 0);
    EXPECT_EQ(model.DeleteFilteredRow(0), 0);
    model.SetFilteredRowMark(0, 1);
    EXPECT_EQ(model.UnitAt(0)->Mark, 0);
    EXPECT_EQ(model.GetRowCount(), 4);

    // Entry 0 shows row 1 and entry 1 shows row 3; rows and units still match.
    ShowRows(model, {1, 3});
    // Out of range: the word readers -1, the others 0.
    for (int i : {2, 5, -2}) {
        EXPECT_EQ(model.GetFilteredRowMark(i), -1) << i;
        EXPECT_EQ(model.GetFilteredRowSourceFlags(i), -1) << i;
        EXPECT_EQ(model.GetFilteredRowFlags(i), -1) << i;
        EXPECT_EQ(model.GetFilteredRowTargetContentFlags(i), -1) << i;
        EXPECT_EQ(model.RemoveFilteredRowSourceRtf(i), 0) << i;
        EXPECT_EQ(model.GetFilteredRowSourceText(i, text), 0) << i;
    }
    // -1 is the last entry in every twin: row 3, unit 3.
    EXPECT_EQ(model.GetFilteredRowMark(-1), 4);
    // The combined flags join the source's and the target's.
    EXPECT_EQ(model.GetFilteredRowFlags(-1), SegRtfRemoved | SegXml1Removed);
    EXPECT_EQ(model.GetFilteredRowTargetContentFlags(-1), ContentXml);
    // Undoing the target's XML removal and restoring the source each clear that side's flag on
    // unit 3.
    EXPECT_EQ(model.UndoFilteredRowTargetXml(-1, 1), 1);
    EXPECT_EQ(model.UnitAt(3)->TargetFlags, 0);
    EXPECT_EQ(model.RestoreFilteredRowSource(-1), 1);
    EXPECT_EQ(model.UnitAt(3)->SourceFlags, 0);
    model.SetFilteredRowMark(0, 1);
    EXPECT_EQ(model.UnitAt(1)->Mark, 1);
    // Setting a text through an entry flags that side SegEdited.
    EXPECT_EQ(model.SetFilteredRowTargetText(0, W(u"edited")), 1);
    EXPECT_EQ(model.UnitAt(1)->TargetFlags, SegEdited);
    EXPECT_EQ(model.GetFilteredRowTargetText(0, text), 1);
    EXPECT_EQ(U(text), u"edited");

    // Turning the filter off or closing the model empties the list.
    model.ClearFilter();
    EXPECT_EQ(model.FilteredRows.GetCount(), 0);
    EXPECT_EQ(model.GetFilteredRowMark(0), 0);
    // The list is filled again so that Close can be seen to empty it and turn the filter off.
    ShowRows(model, {0});
    model.Close();
    EXPECT_EQ(model.FilterActive, 0);
    EXPECT_EQ(model.FilteredRows.GetCount(), 0);
}

// The insertion at 2 shifts the units, so row 2 is the inserted row and row 5 is unit 4.
TEST(FilteredRowsTest, MarkBuilderClearsMarksAndKeepsTheViewWhenStopped) {
    LibraryStartup();
    CTmxModel model;
    AddUnits(model, 6);
    model.InsertRow(2, W(u"a"), W(u"b"));
    model.UnitAt(4)->Mark = MarkBit | 2; // an old mark bit goes before the run; other bits stay
    ASSERT_EQ(ShowRows(model, {2, 5}), 1);
    EXPECT_EQ(EntryRefs(model), (Refs{2, 5}));
    EXPECT_EQ(model.FilteredRows.ElementAt(0)->Kind, RowKindInserted);
    EXPECT_EQ(model.FilteredRows.ElementAt(0)->SourceFlags, SegEdited);
    EXPECT_EQ(model.FilteredRows.ElementAt(1)->Kind, RowKindUnit);
    // The marks are clear again, so a split export after the filter starts from nothing.
    for (int r = 0; r < model.GetRowCount(); ++r)
        EXPECT_EQ(model.GetRowMark(r) & MarkBit, 0) << r;
    // MarkBit is cleared after the run, but unit 4's other bit survives.
    EXPECT_EQ(model.UnitAt(4)->Mark, 2);

    // A stopped run leaves the earlier view.
    EXPECT_EQ(model.FilterMarkedRows([&] {
        model.SetRowMark(0, MarkBit);
        return false;
    }),
              0);
    EXPECT_EQ(model.FilterActive, 1);
    EXPECT_EQ(EntryRefs(model), (Refs{2, 5}));
    EXPECT_EQ(model.GetRowMark(0), 0);

    // A run that marks nothing turns the filter off.
    EXPECT_EQ(model.FilterMarkedRows([] { return true; }), 0);
    EXPECT_EQ(model.FilterActive, 0);
    EXPECT_EQ(model.FilteredRows.GetCount(), 0);

    // A model without rows answers 0.
    CTmxModel empty;
    EXPECT_EQ(empty.FilterMarkedRows([] { return true; }), 0);
}

// Texts of the shown rows, for reading the standard filters' results.
std::vector<std::string> ShownSources(const CTmxModel& model) {
    // Reads each listed row's source in list order; with the filter off the list is empty, as the
    // check below the edits expects.
    std::vector<std::string> out;
    for (int i = 0; i < model.GetFilteredRowCount(); ++i) {
        CStrW text;
        model.GetFilteredRowSourceText(i, text);
        out.push_back(ToUtf8(U(text)));
    }
    return out;
}

// After the edits, "bold text" has only its RTF removed: it counts as Modified but not as Changed.
// "back" was restored on both sides, so it is Added but not Changed.
TEST(FilteredRowsTest, StandardFiltersOnALoadedFile) {
    LibraryStartup();
    ScratchFolder folder;
    const std::u16string input = FromUtf8(ReadFile(DataPath("segments/segments.tmx")));
    const std::string file = WriteUtf16(folder, "segments.tmx", input);
    // The file is rewritten before loading, as opening it in the editor does.
    ASSERT_EQ(RewriteTmxLayout(file.c_str(), LineEndLF), 1);
    CTmxModel model;
    ASSERT_EQ(model.LoadTmx(W(FromUtf8(file)), W(u"en-US"), W(u"de-DE")), 1);
    ASSERT_EQ(model.GetRowCount(), 6);

    model.DeleteRow(0);                            // "Hello": deleted, no row any more
    model.SetRowSourceText(1, W(u"edited"));       // unit 2: edited
    model.RemoveRowSourceRtf(0);                   // unit 1: RTF removed only
    model.InsertRow(2, W(u"new"), W(u"neu"));      // inserted, flags 2 and 2
    model.InsertRow(-2, W(u"back"), W(u"zurück")); // inserted, both sides restored
    model.RestoreRowSource(-1);
    model.RestoreRowTarget(-1);
    const std::string bold = "bold text", edited = "edited", added = "new", click = R"(Click <bpt i="1">&lt;b&gt;</bpt>Save<ept i="1">&lt;/b&gt;</ept> now <ph x="1"/> .)",
                      open = "{\\b bold", both = R"({\i {\b both} &lt;i&gt;kinds&lt;/i&gt;})", back = "back";
    ASSERT_EQ(ShownSources(model), std::vector<std::string>{}) << "filter off";
    struct Case {
        int n;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {StdFilterChanged, {edited, added}},
        {StdFilterNotChanged, {bold, click, open, both, back}},
        {StdFilterAdded, {added, back}},
        {StdFilterNotAdded, {bold, edited, click, open, both}},
        {StdFilterModified, {bold, edited, added, back}},
        {StdFilterNotModified, {click, open, both}},
    };
    for (const Case& c : cases) {
        // The names are indexed by filter number.
        const std::string name = ToUtf8(StandardFilterNames[c.n]);
        EXPECT_EQ(model.ApplyStandardFilter(c.n), 1) << name;
        EXPECT_EQ(model.FilterActive, 1);
        EXPECT_EQ(ShownSources(model), c.shown) << name;
    }
    EXPECT_EQ(std::u16string(StandardFilterNames[StdFilterNotModified]), u"Not Modified");

    // None, and numbers out of range, turn the filter off.
    EXPECT_EQ(model.ApplyStandardFilter(StdFilterNone), 1);
    EXPECT_EQ(model.FilterActive, 0);
    for (int n : {7, -1}) {
        model.ApplyStandardFilter(StdFilterAdded);
        EXPECT_EQ(model.ApplyStandardFilter(n), 0) << n;
        EXPECT_EQ(model.FilterActive, 0) << n;
        EXPECT_EQ(model.FilteredRows.GetCount(), 0) << n;
    }
}

// An active filter may list no rows: the view then shows none, and a filtered insertion appends to
// the model and lists only the new row (index 3). With the filter off the insertion also appends,
// but nothing is listed.
TEST(FilteredRowsTest, EmptyViewsAndModels) {
    LibraryStartup();
    CTmxModel model;
    AddUnits(model, 3);
    // "Added" without inserted rows: on, no rows shown; an insertion appends a row and shows just that one.
    EXPECT_EQ(model.ApplyStandardFilter(StdFilterAdded), 1);
    EXPECT_EQ(model.FilterActive, 1);
    EXPECT_EQ(model.GetViewRowCount(), 0);
    EXPECT_EQ(model.InsertFilteredRow(0, W(u""), W(u"")), 1);
    EXPECT_EQ(model.GetRowCount(), 4);
    EXPECT_EQ(EntryRefs(model), (Refs{3}));
    EXPECT_EQ(model.GetViewRowKind(0), RowKindInserted);

    // With the filter off an insertion goes to the end of the model and nothing is listed.
    model.ClearFilter();
    EXPECT_EQ(model.InsertFilteredRow(0, W(u""), W(u"")), 1);
    EXPECT_EQ(model.GetRowCount(), 5);
    EXPECT_EQ(model.RowAt(-1)->Kind, RowKindInserted);
    EXPECT_EQ(model.FilteredRows.GetCount(), 0);

    // A model whose rows are all gone: the builders answer 0 and an earlier filter stays on.
    model.ApplyStandardFilter(StdFilterNotAdded);
    // The deletions drop every entry. ApplyStandardFilter then answers 0 before touching anything,
    // so NotAdded stays active with an empty list.
    while (model.GetRowCount() > 0)
        model.DeleteRow(0);
    EXPECT_EQ(model.ApplyStandardFilter(StdFilterChanged), 0);
    EXPECT_EQ(model.FilterActive, 1);
    EXPECT_EQ(model.FilteredRows.GetCount(), 0);
}

// ---- Randomized run against a plain reference ----

// A row is known by its kind and reference, which no other row shares.
using RowId = std::pair<int, int>;

// A plain model of Rows and the filtered list: rows in model order, shown in list order, active as
// FilterActive. nextInserted numbers inserted rows so that every RowId stays unique, and unitFlags
// is indexed by unit number.
struct Reference {
    std::vector<RowId> rows;
    std::vector<RowId> shown;
    bool active = false;
    std::vector<int> unitFlags; // source flags; the target's stay 0
    int nextInserted = 0;

    // DeleteRow hides an id before erasing it, so each shown id is also in rows and the lookups
    // from the filtered operations find it.
    int IndexOf(const RowId& id) const { return int(std::find(rows.begin(), rows.end(), id) - rows.begin()); }
    void Hide(const RowId& id) {
        auto it = std::find(shown.begin(), shown.end(), id);
        if (it != shown.end())
            shown.erase(it);
    }
    // Inserted rows count as SegEdited, as the model's inserted entries are flagged.
    int Flags(const RowId& id) const { return id.first == RowKindUnit ? unitFlags[size_t(id.second)] : SegEdited; }
    // Indexed by filter number 0 to 6: none, bit 2 set, bit 2 clear, inserted, not inserted, any
    // flag or inserted, neither. The callers keep n in range.
    static bool Passes(int n, const RowId& id, int flags) {
        const bool added = id.first == RowKindInserted;
        const bool table[7] = {false,  (flags & 2) != 0, (flags & 2) == 0,          added,
                               !added, flags || added,   flags == 0 && !added};
        return table[n];
    }

    // -1 is the last row; any other negative or past-the-end index answers 0. Hide comes first, so
    // shown never keeps a removed row.
    int DeleteRow(int r) {
        if (r == -1)
            r = int(rows.size()) - 1;
        if (r < 0 || r >= int(rows.size()))
            return 0;
        Hide(rows[size_t(r)]);
        rows.erase(rows.begin() + r);
        return 1;
    }
    // Inserts at position r of rows (already resolved); the new row's id.
    RowId InsertAt(int r) {
        const RowId id{RowKindInserted, nextInserted++};
        rows.insert(rows.begin() + r, id);
        return id;
    }
    // -1 inserts before the last row, or appends when there are none. -2 and any index at or past
    // the end append, and other negatives answer 0. With three rows, -1 inserts at 2 and 4 appends
    // at 3.
    int InsertRow(int r) {
        if (r == -1)
            r = rows.empty() ? -2 : int(rows.size()) - 1;
        if (r == -2 || r >= int(rows.size()))
            r = int(rows.size());
        else if (r < 0)
            return 0;
        InsertAt(r);
        return 1;
    }
    // An active but empty list counts as off for the filtered delete and remove.
    bool On() const { return active && !shown.empty(); }
    // Maps -1 to the last entry and answers -1 for anything out of range, -2 included.
    int Entry(int i) const {
        if (i == -1)
            i = int(shown.size()) - 1;
        return i >= 0 && i < int(shown.size()) ? i : -1;
    }
    int DeleteFilteredRow(int i) {
        if (!On() || Entry(i) < 0)
            return 0;
        return DeleteRow(IndexOf(shown[size_t(Entry(i))]));
    }
    // With the filter off the row is appended and not listed, whatever i is. An active empty list
    // appends and lists the row. Otherwise i (or -1 for the last) inserts just before that entry's
    // row and lists it at i, while i past the end or -2 inserts after the last shown row. With
    // rows 2, 5 and 9 shown, i = 1 puts the new row at 5, listed second.
    int InsertFilteredRow(int i) {
        if (!active) {
            InsertAt(int(rows.size()));
            return 1;
        }
        if (shown.empty()) {
            shown.push_back(InsertAt(int(rows.size())));
            return 1;
        }
        const int n = int(shown.size());
        if (i == -1)
            i = n - 1;
        if (i >= 0 && i < n) {
            const RowId id = InsertAt(IndexOf(shown[size_t(i)]));
            shown.insert(shown.begin() + i, id);
        } else if (i >= n || i == -2) {
            shown.push_back(InsertAt(IndexOf(shown.back()) + 1));
        } else {
            return 0;
        }
        return 1;
    }
    // Drops only the entry; the row stays in the model.
    int RemoveFromView(int i) {
        if (!On() || Entry(i) < 0)
            return 0;
        shown.erase(shown.begin() + Entry(i));
        return 1;
    }
    // An empty model answers 0 before clearing, so an earlier filter stays. Otherwise the list is
    // cleared first, so an out-of-range number answers 0 with the filter off. A filter that no row
    // passes stays active with an empty list.
    int ApplyStandardFilter(int n) {
        if (rows.empty())
            return 0;
        shown.clear();
        active = false;
        if (n == 0)
            return 1;
        if (n < 0 || n > 6)
            return 0;
        for (const RowId& id : rows)
            if (Passes(n, id, Flags(id)))
                shown.push_back(id);
        active = true;
        return 1;
    }
    // A stopped run or an empty model leaves everything as it was; otherwise the filter is on only
    // if some row was marked.
    int ShowMarked(const std::vector<bool>& marked, bool stopped) {
        if (rows.empty() || stopped)
            return 0;
        shown.clear();
        for (size_t r = 0; r < rows.size(); ++r)
            if (marked[r])
                shown.push_back(rows[r]);
        active = !shown.empty();
        return active ? 1 : 0;
    }
};

// Checks the rows in order by kind and reference, that no MarkBit is left, the active state and
// the list's length. Each entry's Ref must rise strictly, so the list follows row order, and must
// name a row with the reference's id whose kind the entry copies, with a zero mark.
void ExpectSame(const CTmxModel& model, const Reference& ref, int step) {
    ASSERT_EQ(model.GetRowCount(), int(ref.rows.size())) << "step " << step;
    for (int r = 0; r < model.GetRowCount(); ++r) {
        const TmxRowItem* row = model.RowAt(r);
        ASSERT_EQ(RowId(row->Kind, row->Ref), ref.rows[size_t(r)]) << "step " << step << " row " << r;
        ASSERT_EQ(model.GetRowMark(r) & MarkBit, 0) << "step " << step << " row " << r;
    }
    ASSERT_EQ(model.FilterActive, ref.active ? 1 : 0) << "step " << step;
    ASSERT_EQ(model.FilteredRows.GetCount(), int(ref.shown.size())) << "step " << step;
    int previous = -1;
    for (int k = 0; k < model.FilteredRows.GetCount(); ++k) {
        const TmxRowItem* entry = model.FilteredRows.ElementAt(k);
        ASSERT_GT(entry->Ref, previous) << "step " << step << " entry " << k;
        previous = entry->Ref;
        const TmxRowItem* row = model.RowAt(entry->Ref);
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(RowId(row->Kind, row->Ref), ref.shown[size_t(k)]) << "step " << step << " entry " << k;
        ASSERT_EQ(entry->Kind, row->Kind);
        ASSERT_EQ(entry->Mark, 0);
    }
    ASSERT_EQ(model.GetViewRowCount(), ref.active ? int(ref.shown.size()) : int(ref.rows.size()));
}

TEST(FilteredRowsTest, RandomOperationsKeepTheListInStep) {
    LibraryStartup();
    // A fixed seed makes every run repeat the same operations.
    std::mt19937 random(20);
    auto pick = [&random](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int run = 0; run < 200; ++run) {
        CTmxModel model;
        Reference ref;
        // Zero units is possible, which exercises the paths for an empty model.
        const int units = pick(0, 30);
        AddUnits(model, units);
        for (int t = 0; t < units; ++t) {
            ref.rows.emplace_back(RowKindUnit, t);
            // Zero is listed twice, so about half the units start unflagged.
            const int flags = std::vector<int>{0, 0, SegEdited, SegRtfRemoved}[size_t(pick(0, 3))];
            ref.unitFlags.push_back(flags);
            model.UnitAt(t)->SourceFlags = flags;
        }
        for (int step = 0; step < 400; ++step) {
            // Ranges are taken before the step and reach below zero and past the ends, so the
            // out-of-range paths are hit as well.
            const int rows = int(ref.rows.size()), shown = int(ref.shown.size());
            int got = 0, want = 0;
            switch (pick(0, 7)) {
            case 0: {
                const int r = pick(-1, rows);
                // A deleted unit keeps its record flagged deleted; the reference tracks no flags of rows that left.
                got = model.DeleteRow(r), want = ref.DeleteRow(r);
                break;
            }
            case 1: {
                const int r = pick(-3, rows + 1);
                got = model.InsertRow(r, W(u""), W(u"")), want = ref.InsertRow(r);
                break;
            }
            case 2: {
                const int i = pick(-2, shown);
                got = model.DeleteFilteredRow(i), want = ref.DeleteFilteredRow(i);
                break;
            }
            case 3: {
                const int i = pick(-3, shown + 1);
                got = model.InsertFilteredRow(i, W(u""), W(u"")), want = ref.InsertFilteredRow(i);
                break;
            }
            case 4: {
                const int i = pick(-2, shown);
                got = model.RemoveRowFromView(i), want = ref.RemoveFromView(i);
                break;
            }
            case 5: {
                const int n = pick(-1, 7);
                got = model.ApplyStandardFilter(n), want = ref.ApplyStandardFilter(n);
                break;
            }
            case 6:
                model.ClearFilter();
                ref.shown.clear();
                ref.active = false;
                break;
            case 7: {
                // The marks are drawn before the run, each row with a one-in-four chance, and one
                // run in five is stopped; the reference gets the same choices.
                std::vector<bool> marked(size_t(rows), false);
                for (auto&& m : marked)
                    m = pick(0, 3) == 0;
                const bool stopped = pick(0, 4) == 0;
                got = model.FilterMarkedRows([&] {
                    // Sets MarkBit on exactly the rows the reference marks, keeping their other
                    // bits.
                    for (int r = 0; r < rows; ++r)
                        if (marked[size_t(r)])
                            model.SetRowMark(r, model.GetRowMark(r) | MarkBit);
                    return !stopped;
                });
                want = ref.ShowMarked(marked, stopped);
                break;
            }
            }
            ASSERT_EQ(got, want) << "run " << run << " step " << step;
            ExpectSame(model, ref, step);
            // A failed ASSERT only leaves ExpectSame, so this stops the test before later steps
            // run on a model that no longer matches the reference.
            if (HasFatalFailure())
                return;
        }
    }
}

} // namespace
