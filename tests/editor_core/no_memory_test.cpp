// Each step a user starts, run with one of its allocations made to fail (the first, the second, ... in turn, on
// whatever thread it is made): the program goes on, the failure is said as memory that ran out, the document and
// the files on disk are as they were (or, for a step that ends as a Stop does, whole rows as the step left them,
// and said), and no temporary file is left behind. Each step runs so twice: with that one allocation failing, and
// with memory that stays short from that allocation on until the step hands back what the program keeps aside
// (MemoryRanShort), as under a tight limit of the address space: nothing the step does between running short and
// saying so may take memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "editor/core/clipboard_cells.h"
#include "editor/core/detail_view.h"
#include "editor/core/filter_dialogs.h"
#include "editor/core/find_replace.h"
#include "editor/core/grid_view.h"
#include "tests/alloc_faults.h"
#include "tests/editor_core/document_fixture.h"
#include "tests/editor_core/filter_fixture.h"
#include "tmx/rewrite.h"

namespace {

using alloc_faults::FailAllocations;
using doc_test::FromUtf8;
using doc_test::ReadFile;
using doc_test::W;

constexpr char kNoMemory[] = "Not enough memory is available to ";

class Grid : public GridPort {
  public:
    void ApplyStyle() override {}
    void SetShape(int, int, bool) override {}
    void Refresh() override {}
    int ClientWidth() const override { return 900; }
    int ColumnWidth(int) const override { return 100; }
    void SetColumnWidth(int, int) override {}
    void SelectCell(int g, int c) override { selection = {g, g, c, c}; }
    void ScrollIntoView(int, int) override {}
    bool IsRowSelected(int g) const override { return g == selection.firstRow; }
    GridRange VisibleRange() const override { return {1, 30, 1, 4}; }
    GridRange Selection() const override { return selection; }
    GridRange selection;
};

class Clipboard : public ClipboardPort {
  public:
    void SetText(const CStrW& t) override { text = t; }
    bool GetText(CStrW& t) override {
        t = text;
        return true;
    }
    CStrW text;
};

class StandardFilterDialog : public FilterDialogs {
  public:
    bool ChooseStandardFilter(AppState& state) override {
        state.StdFilterNum = StdFilterChanged;
        return true;
    }
    bool RunCustomFilter(CQuillonDoc&) override { return false; }
};

class Fields : public DetailFields {
  public:
    CStrW Text(int side) const override { return texts[side]; }
    void SetText(int side, const CStrW& text) override { texts[side] = text; }
    void SetSpans(int, const std::vector<TextSpan>&) override {}
    void EnableApply(bool) override {}
    CStrW texts[2];
};

// The file dialog: every name asked for is the name set here.
class NameDialog : public FileDialogs {
  public:
    FileDialogResult Ask(const FileDialogRequest&) override { return {true, name, 0}; }
    CStrW name;
};

// The document's view: the grid view.
class ViewAdapter : public DocumentView {
  public:
    explicit ViewAdapter(GridView& view) : view_(view) {}
    void OnUpdate(ViewHint hint) override { view_.OnUpdate(hint); }
    bool ScrollPagesOn() const override { return false; }
    bool DetailedOn() const override { return false; }
    void CloseViewModes() override {}
    void RestoreViewModes(bool, bool) override {}

  private:
    GridView& view_;
};

// A document and its view over fakes, with a six-unit memory in its folder.
struct World {
    World()
        : state(keystore::KeyStore(scratch.Path("registry"))),
          view(state, ViewPorts{&grid, &clipboard, &commands, nullptr, &filters, &prompts}), adapter(view) {
        std::filesystem::create_directory(Docs());
        DocumentPorts ports;
        ports.prompts = &prompts;
        ports.fileDialogs = &names;
        ports.commands = &commands;
        ports.dialogs = &dialogs;
        ports.progress = &progress;
        ports.view = &adapter;
        doc = std::make_unique<CQuillonDoc>(state, ports);
        view.SetDocument(doc.get());
        dialogs.splitCount = 2;
        path = Docs() + "/memory.tmx";
        doc_test::WriteFile(path, Utf16Bytes(FromUtf8(doc_test::TmxText(6))));
        widePath = W(path);
    }
    std::string Docs() const { return scratch.Path("docs"); }
    // The steps' arguments are made before the step: only the step's own allocations are made to fail.
    bool Open() { return doc->OnOpenDocument(widePath); }
    void SaveAs(const char* name, int type) {
        target = W(Docs() + "/" + name);
        step = [this, type] { doc->SaveAs(target, type); };
    }
    int Rows() const { return doc->Model().GetViewRowCount(); }
    std::u16string Cell(int v, int column) const {
        CStrW text;
        view.ViewCellText(v, column, text);
        return std::u16string(text.GetBuffer(), size_t(text.GetLength()));
    }

    ScratchFolder scratch;
    AppState state;
    doc_test::FixedPrompts prompts{PromptAnswer::Yes};
    CommandStateTable commands;
    doc_test::FakeDocDialogs dialogs;
    FailingProgress progress; // fails nowhere unless a test says so
    Grid grid;
    Clipboard clipboard;
    StandardFilterDialog filters;
    NameDialog names;
    GridView view;
    ViewAdapter adapter;
    std::unique_ptr<CQuillonDoc> doc;
    Fields fields;
    std::unique_ptr<DetailEditor> detail;
    std::unique_ptr<FindReplace> finder;
    std::unique_ptr<CustomFilterChooser> chooser;
    std::string path;
    CStrW widePath, target;
    std::function<void()> step; // a step that prepare made
    // Where the step stood when it first said that memory ran short (MemoryRanShort): how many gauge reports and
    // prompts had come by then, and whether the gauge was shown.
    struct {
        bool said = false;
        size_t percents = 0, prompts = 0;
        bool gaugeShown = false;
    } ranShort;
};

// How memory runs out in a run of a step.
enum class Shortage {
    OneAllocation, // the chosen allocation fails, the others are had
    StaysShort,    // the chosen allocation and every one after it fail until the step says MemoryRanShort
};

// The world whose step runs: MemoryRanShort notes where it stands (on the test's own thread; without allocating)
// and, as the program's handler hands back the room it keeps aside, ends a shortage. The program's handler does
// nothing on another thread: a worker's failure is said again by the step that waits for it.
World* running = nullptr;
std::thread::id runningThread;
bool endsShortage = false;
void NoteRanShort() {
    if (!running || std::this_thread::get_id() != runningThread)
        return;
    if (endsShortage)
        alloc_faults::EndShortage();
    if (running->ranShort.said)
        return;
    const RecordingProgress& progress = running->progress;
    running->ranShort = {true, progress.percents.size(), running->prompts.shown.size(),
                         !progress.percents.empty() && progress.percents.back() != 0};
}

// What a step may change: the rows (source and target of each view row), Modified, the filter, the split marks, the
// document's file and the names in its folder.
struct Snapshot {
    std::vector<std::u16string> cells; // source, target, source, target, ...
    int modified = 0;
    int filterActive = 0;
    int marked = 0;
    std::string file;
    std::vector<std::string> names;
    std::u16string fields[2]; // the detailed view's

    bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& s, std::ostream* out) {
    *out << "{cells";
    for (const std::u16string& cell : s.cells)
        *out << " [" << ToUtf8(CStrW(cell.c_str())) << "]";
    *out << ", modified " << s.modified << ", filter " << s.filterActive << ", marked " << s.marked << ", file of "
         << s.file.size() << " bytes, names";
    for (const std::string& name : s.names)
        *out << " " << name;
    *out << ", fields [" << ToUtf8(CStrW(s.fields[0].c_str())) << "] [" << ToUtf8(CStrW(s.fields[1].c_str()))
         << "]}";
}

Snapshot Take(const World& w) {
    Snapshot s;
    for (int v = 0; v < w.Rows(); ++v) {
        s.cells.push_back(w.Cell(v, 0));
        s.cells.push_back(w.Cell(v, 1));
    }
    s.modified = w.state.Modified;
    s.filterActive = w.doc->Model().FilterActive;
    for (int r = 0; r < w.doc->Model().GetRowCount(); ++r)
        s.marked += (w.doc->Model().GetRowMark(r) & MarkBit) ? 1 : 0;
    s.file = ReadFile(w.path);
    s.names = doc_test::Names(w.Docs());
    for (int side = 0; side < 2; ++side)
        s.fields[side] = std::u16string(w.fields.texts[side].GetBuffer(), size_t(w.fields.texts[side].GetLength()));
    return s;
}

// How a step that ran out of memory may leave things.
enum class Outcome {
    AsBefore,  // as before the step
    Either,    // as before the step, or as after it (what failed came after its change)
    WholeRows, // as a Stop leaves it: each cell as before or as after the step, Modified when one changed
    Parts,     // a split: the document as before, some of the parts written, nothing else in the folder
    NewFile,   // a new document (new.tmx): none open; the new file written in full and named in the message, or none
};

struct Case {
    const char* name;
    std::function<void(World&)> prepare; // before the step, allocations as usual
    std::function<void(World&)> step;
    Outcome outcome;
};

void OpenAndEdit(World& w) {
    ASSERT_TRUE(w.Open());
    ASSERT_TRUE(w.doc->Model().SetViewRowTargetText(1, CStrW(u"edited")));
    w.doc->SetModified();
}

// A Save As of the edited document to name in its folder, as type.
std::function<void(World&)> SaveAs(const char* name, int type) {
    return [name, type](World& w) {
        OpenAndEdit(w);
        w.SaveAs(name, type);
    };
}

void RunStep(World& w) { w.step(); }

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {"open", [](World&) {}, [](World& w) { w.Open(); }, Outcome::AsBefore},
        {"open a file in the layout, read in pieces and loaded on threads",
         [](World& w) {
             ASSERT_TRUE(w.Open());
             w.doc->OnFileClose();
             SetTmxReadingPieces(4, 64);
             w.doc->Model().LoadThreads = TmxLoadThreads{4, 1};
         },
         [](World& w) { w.Open(); }, Outcome::AsBefore},
        {"open a UTF-8 file, recoded on Yes",
         [](World& w) { doc_test::WriteFile(w.path, doc_test::TmxText(6)); }, [](World& w) { w.Open(); },
         Outcome::AsBefore},
        {"new document",
         [](World& w) {
             w.doc->OnNewDocument(); // the start-up's
             w.names.name = W(w.Docs() + "/new.tmx");
         },
         [](World& w) { w.doc->OnNewDocument(); }, Outcome::NewFile},
        {"save", OpenAndEdit, [](World& w) { w.doc->OnFileSave(); }, Outcome::AsBefore},
        {"save as full TMX", SaveAs("other.tmx", 1), RunStep, Outcome::AsBefore},
        {"export a language pair", SaveAs("pair.tmx", 2), RunStep, Outcome::AsBefore},
        {"export tab-delimited text", SaveAs("tab.txt", 9), RunStep, Outcome::AsBefore},
        {"export workbench text", SaveAs("tw.txt", 8), RunStep, Outcome::AsBefore},
        {"export two monolingual texts", SaveAs("two.txt", 11), RunStep, Outcome::Parts},
        {"split into language pairs", SaveAs("part.tmx", 3), RunStep, Outcome::Parts},
        {"split into monolingual texts", SaveAs("mono.txt", 12), RunStep, Outcome::Parts},
        {"replace all that grows the texts",
         [](World& w) {
             ASSERT_TRUE(w.Open());
             w.state.CurRow = w.state.CurCol = 1;
             w.state.SearchString = CStrW(u"Source");
             w.state.ReplaceString = CStrW(u"Source grown longer than it was");
             w.finder = std::make_unique<FindReplace>(w.view, w.prompts, &w.progress);
         },
         [](World& w) { w.finder->DoReplaceAll(); }, Outcome::WholeRows},
        {"remove the tags from every row",
         [](World& w) {
             ASSERT_TRUE(w.Open());
             for (int v = 0; v < w.Rows(); ++v)
                 ASSERT_TRUE(w.doc->Model().SetViewRowTargetText(v, CStrW(u"<b>bold</b> and <i>italic</i>")));
             w.doc->SetModified();
         },
         [](World& w) { w.doc->OnGlobalRemoveXml1(); }, Outcome::WholeRows},
        {"standard filter", OpenAndEdit, [](World& w) { w.view.OnFilterStandard(); }, Outcome::Either},
        {"custom filter",
         [](World& w) {
             OpenAndEdit(w);
             filter_fixture::WriteFilter(w.scratch.Path("filters/"), "some.pat", u"<SrcContains>1");
             w.chooser = std::make_unique<CustomFilterChooser>(w.state, w.prompts, &w.progress,
                                                               W(w.scratch.Path("filters/")));
             w.chooser->Fill();
         },
         [](World& w) { w.chooser->Apply(0, &w.doc->Model()); }, Outcome::Either},
        {"paste cells",
         [](World& w) {
             ASSERT_TRUE(w.Open());
             w.clipboard.text = clipcells::Write({{CStrW(u"a1"), CStrW(u"b1")}, {CStrW(u"a2"), CStrW(u"b2")},
                                                  {CStrW(u"a3"), CStrW(u"b3")}});
             w.grid.selection = {1, 3, 1, 2};
         },
         [](World& w) { w.view.GridPaste(); }, Outcome::WholeRows},
        {"cut cells",
         [](World& w) {
             ASSERT_TRUE(w.Open());
             w.grid.selection = {1, 3, 1, 2};
         },
         [](World& w) { w.view.GridCut(); }, Outcome::WholeRows},
        {"edit a cell",
         [](World& w) {
             ASSERT_TRUE(w.Open());
             w.target = CStrW(u"typed in the cell");
         },
         [](World& w) { w.view.OnEndEdit(1, 2, w.target); }, Outcome::Either},
        {"detailed view: apply",
         [](World& w) {
             ASSERT_TRUE(w.Open());
             w.state.DetailRow = 1;
             w.state.DetailSource = CStrW(w.Cell(0, 0).c_str());
             w.state.DetailTarget = CStrW(w.Cell(0, 1).c_str());
             w.detail = std::make_unique<DetailEditor>(w.view, w.prompts, w.fields);
             w.detail->Open();
             for (int side = 0; side < 2; ++side) {
                 w.fields.texts[side] = CStrW(side == 0 ? u"new source" : u"new target");
                 w.detail->OnTextChanged(side);
             }
         },
         [](World& w) { w.detail->Apply(); }, Outcome::WholeRows},
        {"detailed view: undo",
         [](World& w) {
             ASSERT_TRUE(w.Open());
             w.state.DetailRow = 1;
             w.state.DetailTarget = CStrW(w.Cell(0, 1).c_str());
             w.detail = std::make_unique<DetailEditor>(w.view, w.prompts, w.fields);
             w.detail->Open();
             w.fields.texts[1] = CStrW(u"typed");
             w.detail->OnTextChanged(1);
         },
         [](World& w) { w.detail->Undo(1); }, Outcome::AsBefore},
    };
    return cases;
}

// The memory messages among the prompts shown from the first-th on.
std::vector<std::string> MemoryMessages(const World& w, size_t first) {
    std::vector<std::string> found;
    for (size_t k = first; k < w.prompts.shown.size(); ++k)
        if (w.prompts.shown[k].find("memory") != std::string::npos)
            found.push_back(w.prompts.shown[k]);
    return found;
}

// A case's name as a test's name: each character that is not a letter or a digit becomes "_".
std::string TestName(const char* caseName) {
    std::string name;
    for (const char* ch = caseName; *ch; ++ch)
        name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
    return name;
}

class NoMemoryTest : public ::testing::TestWithParam<std::tuple<size_t, Shortage>> {
  protected:
    void TearDown() override { SetTmxReadingPieces(0, uint64_t(1) << 21); }
};

TEST_P(NoMemoryTest, EachAllocationOfTheStepFailingIsSaidAndLeavesTheDocumentAndTheFilesWhole) {
    const Case& c = Cases()[std::get<0>(GetParam())];
    const Shortage shortage = std::get<1>(GetParam());
    SCOPED_TRACE(c.name);
    // The step as it runs with memory enough: what it makes, and how many allocations it makes.
    uint64_t allocations = 0;
    Snapshot before, after;
    {
        World w;
        c.prepare(w);
        ASSERT_FALSE(HasFatalFailure());
        before = Take(w);
        const size_t shown = w.prompts.shown.size();
        const uint64_t start = alloc_faults::AllocationCount();
        c.step(w);
        allocations = alloc_faults::AllocationCount() - start;
        after = Take(w);
        ASSERT_TRUE(MemoryMessages(w, shown).empty());
        ASSERT_NE(before, after) << "the step changes nothing";
    }
    ASSERT_GT(allocations, 0u);
    // The first allocations one by one, then a sample of the others across the whole step.
    const uint64_t stride = std::max<uint64_t>(1, allocations / 60);
    int failures = 0;
    for (uint64_t k = 1; k <= allocations + 1; k += k <= 30 ? 1 : stride) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
        World w;
        c.prepare(w);
        ASSERT_FALSE(HasFatalFailure());
        const size_t shown = w.prompts.shown.size();
        uint64_t failed = 0;
        running = &w;
        runningThread = std::this_thread::get_id();
        endsShortage = shortage == Shortage::StaysShort;
        SetMemoryShortHandler(&NoteRanShort);
        std::string escaped; // what left the step
        {
            const FailAllocations fail =
                shortage == Shortage::StaysShort ? FailAllocations::FromNth(k) : FailAllocations::Nth(k);
            try {
                c.step(w);
            } catch (const std::exception& e) {
                alloc_faults::EndShortage(); // the test's own words take memory
                escaped = std::string("an exception: ") + e.what();
            }
            failed = fail.Failed();
        }
        SetMemoryShortHandler(nullptr);
        running = nullptr;
        if (!escaped.empty()) {
            ADD_FAILURE() << escaped << " left the step";
            continue;
        }
        const Snapshot now = Take(w);
        const std::vector<std::string> messages = MemoryMessages(w, shown);
        for (size_t p = shown; p < w.prompts.shown.size(); ++p)
            EXPECT_EQ(w.prompts.shown[p].find("Cannot allocate memory"), std::string::npos) << w.prompts.shown[p];
        std::string said;
        for (size_t p = shown; p < w.prompts.shown.size(); ++p)
            said += "\n  prompt: " + w.prompts.shown[p];
        SCOPED_TRACE("prompts shown:" + said);
        if (messages.empty()) {
            // Nothing failed, or what failed was only put off (a thread not had, memory faulted in later): the
            // step did all it does.
            EXPECT_EQ(now, after) << "an allocation failed (" << failed << ") and nothing was said";
            continue;
        }
        ++failures;
        ASSERT_EQ(messages.size(), 1u) << messages[0];
        EXPECT_EQ(messages[0].rfind(kNoMemory, 0), 0u) << messages[0];
        EXPECT_EQ(w.prompts.shown.back(), messages[0]) << "the message comes last";
        // The program hands back what it keeps for the message before the step shows anything more: before the
        // message, and before the gauge that was shown goes.
        EXPECT_TRUE(w.ranShort.said) << "memory ran short unsaid";
        EXPECT_EQ(w.ranShort.prompts, w.prompts.shown.size() - 1) << "the message came before memory was said to run short";
        if (w.ranShort.gaugeShown)
            EXPECT_LT(w.ranShort.percents, w.progress.percents.size())
                << "the gauge went before memory was said to run short";
        if (!w.progress.stopAllowed.empty())
            EXPECT_FALSE(w.progress.stopAllowed.back()) << "Stop is still offered";
        if (!w.progress.percents.empty())
            EXPECT_EQ(w.progress.percents.back(), 0) << "the gauge is still shown";
        switch (c.outcome) {
        case Outcome::AsBefore:
            EXPECT_EQ(now, before);
            break;
        case Outcome::Either:
            EXPECT_TRUE(now == before || now == after) << ::testing::PrintToString(now);
            break;
        case Outcome::WholeRows: {
            ASSERT_EQ(now.cells.size(), before.cells.size());
            int changed = 0;
            for (size_t i = 0; i < now.cells.size(); ++i) {
                EXPECT_TRUE(now.cells[i] == before.cells[i] || now.cells[i] == after.cells[i]) << "cell " << i;
                changed += now.cells[i] != before.cells[i] ? 1 : 0;
            }
            EXPECT_EQ(now.modified, changed > 0 ? 1 : before.modified);
            EXPECT_EQ(now.file, before.file);
            EXPECT_EQ(now.names, before.names);
            break;
        }
        case Outcome::NewFile: {
            EXPECT_FALSE(w.doc->IsLoaded()) << "a document is left open";
            EXPECT_EQ(now.file, before.file);
            const std::string made = w.Docs() + "/new.tmx";
            std::vector<std::string> names = before.names;
            std::string said = std::string(kNoMemory) + "make a new document.";
            if (std::filesystem::exists(made)) {
                const std::string reference = w.scratch.Path("reference.tmx");
                ASSERT_EQ(WriteNewDocument(W(reference), CStrW(u"EN-US"), CStrW(u"RU-RU"), 2), 1);
                EXPECT_TRUE(ReadFile(made) == ReadFile(reference)) << "the new file is not whole";
                names.push_back("new.tmx");
                std::sort(names.begin(), names.end());
                said += "\nThe new file " + made + " was written in full, but it is not open.";
            }
            EXPECT_EQ(now.names, names);
            EXPECT_EQ(messages[0], said);
            break;
        }
        case Outcome::Parts:
            EXPECT_EQ(now.cells, before.cells);
            EXPECT_EQ(now.modified, before.modified);
            EXPECT_EQ(now.marked, 0) << "rows keep the split's marks";
            EXPECT_EQ(now.file, before.file);
            for (const std::string& name : now.names)
                EXPECT_TRUE(std::find(after.names.begin(), after.names.end(), name) != after.names.end()) << name;
            break;
        }
    }
    EXPECT_GT(failures, 0) << "no allocation of the step was ever said to fail";
}

INSTANTIATE_TEST_SUITE_P(Steps, NoMemoryTest,
                         ::testing::Combine(::testing::Range<size_t>(0, Cases().size()),
                                            ::testing::Values(Shortage::OneAllocation, Shortage::StaysShort)),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, Shortage>>& info) {
                             std::string name = TestName(Cases()[std::get<0>(info.param)].name);
                             if (std::get<1>(info.param) == Shortage::StaysShort)
                                 name += "_memory_staying_short";
                             return name;
                         });

// The steps that write, rename or remove files, each run with its gauge running out of memory at one report (the
// first, the second, ... in turn): the step goes on as it would after memory ran out at that point, and its one
// message tells what became of the files. A file on disk changed only where the message names it (the backup of a
// recoded file, a new file, a file of an export) or counts it (the parts of a split); "unchanged" holds.
enum class Left {
    AsBefore, // the document and the folder as before the step
    Recoded,  // as before, or the file recoded and its backup named in the message
    NewFile,  // no document; the new file named in the message, or none
    Named,    // the document as before; each file written is named in the message
    Parts,    // the document as before; each file written belongs to a part the message counts, or is named in it
};

struct FileStep {
    const char* name;
    std::function<void(World&)> prepare;
    std::function<void(World&)> step;
    Left left;
};

const std::vector<FileStep>& FileSteps() {
    static const std::vector<FileStep> steps = {
        {"open a file rewritten into the layout", [](World&) {}, [](World& w) { w.Open(); }, Left::AsBefore},
        {"open a UTF-8 file, recoded on Yes", [](World& w) { doc_test::WriteFile(w.path, doc_test::TmxText(6)); },
         [](World& w) { w.Open(); }, Left::Recoded},
        {"new document",
         [](World& w) {
             w.doc->OnNewDocument(); // the start-up's
             w.names.name = W(w.Docs() + "/new.tmx");
         },
         [](World& w) { w.doc->OnNewDocument(); }, Left::NewFile},
        {"save", OpenAndEdit, [](World& w) { w.doc->OnFileSave(); }, Left::AsBefore},
        {"save as full TMX", SaveAs("other.tmx", 1), RunStep, Left::AsBefore},
        {"export a language pair", SaveAs("pair.tmx", 2), RunStep, Left::AsBefore},
        {"export tab-delimited text", SaveAs("tab.txt", 9), RunStep, Left::AsBefore},
        {"export workbench text", SaveAs("tw.txt", 8), RunStep, Left::AsBefore},
        {"export two monolingual texts", SaveAs("two.txt", 11), RunStep, Left::Named},
        {"split into language pairs", SaveAs("part.tmx", 3), RunStep, Left::Parts},
        {"split into monolingual texts", SaveAs("mono.txt", 12), RunStep, Left::Parts},
    };
    return steps;
}

class GaugeFailureTest : public ::testing::TestWithParam<size_t> {};

TEST_P(GaugeFailureTest, AGaugeThatRunsOutOfMemoryLeavesTheFilesAsTheMessageSays) {
    const FileStep& c = FileSteps()[GetParam()];
    SCOPED_TRACE(c.name);
    // The step as it runs with a gauge that works: what it makes, and how many reports it makes.
    int reports = 0;
    Snapshot after;
    {
        World w;
        c.prepare(w);
        ASSERT_FALSE(HasFatalFailure());
        const int before = w.progress.calls;
        c.step(w);
        reports = w.progress.calls - before;
        after = Take(w);
    }
    ASSERT_GT(reports, 0) << "the step never moves its gauge";
    for (int k = 1; k <= reports; ++k) {
        SCOPED_TRACE("report " + std::to_string(k) + " of " + std::to_string(reports));
        World w;
        c.prepare(w);
        ASSERT_FALSE(HasFatalFailure());
        const Snapshot before = Take(w);
        const size_t shown = w.prompts.shown.size();
        w.progress.failAt = w.progress.calls + k;
        running = &w;
        runningThread = std::this_thread::get_id();
        endsShortage = false;
        SetMemoryShortHandler(&NoteRanShort);
        std::string escaped;
        try {
            c.step(w);
        } catch (const std::exception& e) {
            escaped = e.what();
        }
        SetMemoryShortHandler(nullptr);
        running = nullptr;
        EXPECT_EQ(escaped, "") << "an exception left the step";
        if (!w.progress.failed)
            continue; // a report that came from a wait on the clock in the measured run
        const Snapshot now = Take(w);
        const std::vector<std::string> messages = MemoryMessages(w, shown);
        if (messages.empty()) {
            // Only the gauge's last report failed, the hiding of a gauge whose step is done.
            EXPECT_EQ(now, after) << "the gauge ran out of memory, nothing was said, and the step did not do all it "
                                     "does";
            continue;
        }
        ASSERT_EQ(messages.size(), 1u) << messages[0];
        const std::string& said = messages[0];
        SCOPED_TRACE("message: " + said);
        EXPECT_EQ(said.rfind(kNoMemory, 0), 0u);
        EXPECT_EQ(w.prompts.shown.back(), said) << "the message comes last";
        EXPECT_TRUE(w.ranShort.said) << "memory ran short unsaid";
        if (w.ranShort.gaugeShown)
            EXPECT_LT(w.ranShort.percents, w.progress.percents.size())
                << "the gauge went before memory was said to run short";
        EXPECT_EQ(w.progress.percents.back(), 0) << "the gauge is still shown";
        EXPECT_EQ(now.file, before.file) << "the document's file changed";
        std::vector<std::string> added;
        std::set_difference(now.names.begin(), now.names.end(), before.names.begin(), before.names.end(),
                            std::back_inserter(added));
        auto named = [&](const std::string& name) { return said.find(w.Docs() + "/" + name) != std::string::npos; };
        switch (c.left) {
        case Left::AsBefore:
            EXPECT_EQ(now, before);
            break;
        case Left::Recoded:
            if (now != before) {
                EXPECT_EQ(added, std::vector<std::string>{"memory.tmx.bak"});
                EXPECT_TRUE(named("memory.tmx.bak")) << "the backup that holds the original is not named";
            }
            break;
        case Left::NewFile:
            EXPECT_FALSE(w.doc->IsLoaded()) << "a document is left open";
            for (const std::string& name : added)
                EXPECT_TRUE(named(name)) << name;
            break;
        case Left::Named:
        case Left::Parts: {
            EXPECT_EQ(now.cells, before.cells);
            EXPECT_EQ(now.modified, before.modified);
            EXPECT_EQ(now.marked, 0) << "rows keep the split's marks";
            std::smatch m;
            const bool counts = std::regex_search(said, m, std::regex("(\\d+) part\\(s\\) were written"));
            const int counted = c.left == Left::Parts && counts ? std::stoi(m[1]) : 0;
            for (const std::string& name : added) {
                std::smatch part;
                const bool inCounted = std::regex_search(name, part, std::regex("_(\\d{4})\\.")) &&
                                       std::stoi(part[1]) < counted;
                EXPECT_TRUE(inCounted || named(name)) << name << " was written and the message does not say so";
            }
            break;
        }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, GaugeFailureTest, ::testing::Range<size_t>(0, FileSteps().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return TestName(FileSteps()[info.param].name);
                         });

} // namespace
