// The clipboard, the found cell and Go to line in the real quillon under Xvfb, driven by keys: cells holding a TAB
// and a line break copied and pasted whole, a two-line text from another program pasted into one cell, pastes on a
// row number landing in that row's cells, the saved files read back with Python's XML parser; the match of Find shown
// while the dialog keeps the focus; a line number out of range answered with a message; a text still being typed in a
// cell saved, asked about at Exit and kept in its unit by the commands that move the rows; Save under a file-size
// limit.
#include <csignal>
#include <iterator>
#include <map>
#include <set>

#include "tests/quillon_gui/quillon_fixture.h"

namespace {

// A UTF-16LE file of `units` units "Source k" / "Ziel k"; unit 2's source holds a TAB.
std::string EditTmx(int units) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<tmx version=\"1.4\">\n"
                       "<header creationtool=\"test\" srclang=\"en-US\" datatype=\"plaintext\"/>\n<body>\n";
    for (int i = 1; i <= units; ++i) {
        const std::string n = std::to_string(i);
        const std::string src = i == 2 ? "tab\there" : "Source " + n;
        const std::string tgt = "Ziel " + n;
        text += "<tu tuid=\"" + n + "\">\n<tuv xml:lang=\"en-US\"><seg>" + src +
                "</seg></tuv>\n<tuv xml:lang=\"de-DE\"><seg>" + tgt + "</seg></tuv>\n</tu>\n";
    }
    text += "</body>\n</tmx>\n";
    std::string bytes = "\xFF\xFE"; // the text is ASCII
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

class QuillonEditTest : public QuillonProcessTest {
  protected:
    // Writes the file, starts quillon on it with the stored pair and returns the frame's id.
    std::string Open(const std::string& name, int units) {
        file_ = folder_.Write(name, EditTmx(units));
        return OpenWithPair(file_);
    }
    // Each unit's segment texts as the XML parser reads them, one JSON list a line.
    std::vector<std::string> ParsedUnits(const std::string& path) {
        return ScriptLines("import sys, json, xml.etree.ElementTree as ET\n"
                           "for tu in ET.parse(sys.argv[1]).getroot().iter('tu'):\n"
                           "    print(json.dumps([''.join(s.itertext()) for s in tu.iter('seg')]))\n",
                           path);
    }
    void WaitForChange(const std::string& before) { QuillonProcessTest::WaitForChange(file_, before); }
    // Types the keys while the program is stopped, so that they all wait for it as behind a long piece of work.
    void TypeWhileStopped(const std::string& frame, std::initializer_list<const char*> keys) {
        RunProgram({"xdotool", "windowfocus", "--sync", frame}, env_, 10s);
        ASSERT_EQ(kill(quillon_->Pid(), SIGSTOP), 0);
        for (const char* key : keys)
            RunProgram({"xdotool", "key", key}, env_, 10s);
        ASSERT_EQ(kill(quillon_->Pid(), SIGCONT), 0);
    }
    // Saves, exits and compares every unit of the saved file with expected.
    void SaveAndExpect(const std::string& frame, const std::vector<std::string>& expected) {
        const std::string before = ReadFile(file_);
        Keys(frame, {"ctrl+s"});
        WaitForChange(before);
        Keys(frame, {"alt+f", "x"});
        ASSERT_EQ(WaitForExit(20s), std::optional<int>(1)) << "Exit asked a question";
        const std::vector<std::string> units = ParsedUnits(file_);
        ASSERT_EQ(units.size(), expected.size());
        for (size_t k = 0; k < units.size(); ++k)
            EXPECT_EQ(units[k], expected[k]) << "unit " << k + 1;
    }
    std::string file_;
};

TEST_F(QuillonEditTest, CopyAndPasteKeepCellsWhole) {
    const std::string frame = Open("clip.tmx", 9);
    ASSERT_FALSE(frame.empty()) << "the file did not load";

    // Row 2's source (a TAB inside) copied and pasted into row 6's source (Ctrl+Home goes to row 1's source).
    Keys(frame, {"ctrl+Home", "Down", "ctrl+c"});
    EXPECT_EQ(ClipboardText("\"tab\there\""), "\"tab\there\"");
    Keys(frame, {"Down", "Down", "Down", "Down", "ctrl+v"});
    // Two lines from another program into row 3's translation: the question, answered No.
    const std::string lines = folder_.Write("lines.txt", "first line\nsecond line");
    ChildProcess owner({"xclip", "-quiet", "-selection", "clipboard", "-i", lines}, env_, true);
    ASSERT_EQ(ClipboardText("first line\nsecond line"), "first line\nsecond line");
    Keys(frame, {"Up", "Up", "Up", "Right", "ctrl+v"});
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty()) << "no question before the paste";
    EXPECT_EQ(MessageText(box), "The clipboard holds 2 rows and 1 column. Paste them over the cells from here (Yes), "
                                "or paste the whole text into this cell (No)?");
    Keys(box, {"alt+n"});
    ASSERT_TRUE(WaitUntilGone("Quillon"));
    // That cell, now holding a line break, copied and pasted into row 7's translation.
    Keys(frame, {"ctrl+c"});
    EXPECT_EQ(ClipboardText("\"first line\nsecond line\""), "\"first line\nsecond line\"");
    Keys(frame, {"Down", "Down", "Down", "Down", "ctrl+v"});
    Keys(frame, {"ctrl+s"});
    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));

    const std::vector<std::string> units = ParsedUnits(file_);
    const std::vector<std::string> expected = {
        R"(["Source 1", "Ziel 1"])", R"(["tab\there", "Ziel 2"])", R"(["Source 3", "first line\nsecond line"])",
        R"(["Source 4", "Ziel 4"])", R"(["Source 5", "Ziel 5"])", R"(["tab\there", "Ziel 6"])",
        R"(["Source 7", "first line\nsecond line"])", R"(["Source 8", "Ziel 8"])", R"(["Source 9", "Ziel 9"])",
    };
    EXPECT_EQ(units, expected);
}

// As an unprivileged user: Left from a Source cell puts the cursor on the row number; a paste there starts at that
// row's Source cell, with the question for a text of several cells, and the saved file keeps every neighbour.
TEST_F(QuillonEditTest, PasteOnARowNumberStartsAtItsSourceCell) {
    RunAsNobody();
    const std::string frame = Open("numbers.tmx", 9);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    const struct {
        std::vector<std::string> keys; // to the row number, from where the last paste left the cursor
        std::string text, counts;
    } pastes[] = {
        {{"ctrl+Home", "Down", "Left"}, "AAA\tBBB", "1 row and 2 columns"},
        {{"Down", "Down"}, "a4\tb4\na5\tb5\na6\tb6", "3 rows and 2 columns"},
    };
    for (const auto& paste : pastes) {
        SCOPED_TRACE(paste.counts);
        const std::string cells = folder_.Write("cells.txt", paste.text);
        ChildProcess owner({"xclip", "-quiet", "-selection", "clipboard", "-i", cells}, env_, true);
        ASSERT_EQ(ClipboardText(paste.text), paste.text);
        std::vector<std::string> keys = paste.keys;
        keys.push_back("ctrl+v");
        Keys(frame, keys);
        const std::string box = WaitForWindow("Quillon", frame);
        ASSERT_FALSE(box.empty()) << "no question before the paste";
        EXPECT_EQ(MessageText(box), "The clipboard holds " + paste.counts +
                                        ". Paste them over the cells from here (Yes), or paste the whole text into "
                                        "this cell (No)?");
        Keys(box, {"alt+y"});
        ASSERT_TRUE(WaitUntilGone("Quillon"));
    }
    Keys(frame, {"ctrl+s"});
    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));

    const std::vector<std::string> expected = {
        R"(["Source 1", "Ziel 1"])", R"(["AAA", "BBB"])",         R"(["Source 3", "Ziel 3"])",
        R"(["a4", "b4"])",           R"(["a5", "b5"])",           R"(["a6", "b6"])",
        R"(["Source 7", "Ziel 7"])", R"(["Source 8", "Ziel 8"])", R"(["Source 9", "Ziel 9"])",
    };
    EXPECT_EQ(ParsedUnits(file_), expected);
}

// Runs of one colour, at least 12 pixels long, down the column of pixels x of a screenshot: {colour, top} pairs,
// without the column's most frequent colour (the cells' background).
std::set<std::pair<std::string, int>> ColourRuns(const std::vector<std::string>& env, const std::string& png, int x) {
    auto [code, out] = RunProgram({"convert", png, "-crop", "1x4000+" + std::to_string(x) + "+0", "txt:-"}, env);
    EXPECT_EQ(code, std::optional<int>(0));
    std::vector<std::string> colours; // "0,y: (r,g,b)  #RRGGBB  name" a line, after a header line
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (const size_t hash = line.find('#'); line[0] != '#' && hash != std::string::npos)
            colours.push_back(line.substr(hash, 7));
    std::map<std::string, int> counts;
    for (const std::string& c : colours)
        ++counts[c];
    const auto background = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
        return a.second < b.second;
    });
    std::set<std::pair<std::string, int>> runs;
    for (size_t top = 0, y = 0; y <= colours.size(); ++y) {
        if (y < colours.size() && colours[y] == colours[top])
            continue;
        if (y - top >= 12 && colours[top] != background->first)
            runs.insert({colours[top], int(top)});
        top = y;
    }
    return runs;
}

TEST_F(QuillonEditTest, FindShowsTheMatchWhileTheDialogHasTheFocus) {
    const std::string frame = Open("find.tmx", 60);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    Keys(frame, {"ctrl+f"});
    const std::string dialog = WaitForWindow("Find");
    ASSERT_FALSE(dialog.empty()) << "Ctrl+F opened no dialog";
    Keys(dialog, {"ctrl+a"});
    Type("Source 50");
    Screenshot(frame, "before.png");
    Keys(dialog, {"Return"});
    // The match lies below the rows on screen: the grid scrolls to it and draws it selected, although the dialog
    // keeps the focus. Down a column of pixels inside the Source column (left of the dialog, right of the texts),
    // the first cell's highlight has moved down to the found cell; the rest of the column, but for the cells'
    // background, is as before.
    const auto before = ColourRuns(env_, folder_.Path("before.png"), 150);
    std::set<std::pair<std::string, int>> after, onlyBefore, onlyAfter;
    // Each look once the program is idle: the grid has drawn what the search changed.
    WaitUntil(
        [&] {
            WaitUntilIdle();
            Screenshot(frame, "find.png");
            after = ColourRuns(env_, folder_.Path("find.png"), 150);
            return after != before;
        },
        20s, 200ms);
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                        std::inserter(onlyBefore, onlyBefore.end()));
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(onlyAfter, onlyAfter.end()));
    ASSERT_EQ(onlyBefore.size(), 1u);
    ASSERT_EQ(onlyAfter.size(), 1u);
    EXPECT_GT(onlyAfter.begin()->second, onlyBefore.begin()->second + 200);
    std::filesystem::copy_file(folder_.Path("find.png"), std::string(QUILLON_BUILD_DIR) + "/quillon_find.png",
                               std::filesystem::copy_options::overwrite_existing);
}

TEST_F(QuillonEditTest, GoToLineOutOfRangeSaysSoAndStaysOpen) {
    const std::string frame = Open("goto.tmx", 15);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    Keys(frame, {"alt+l"});
    const std::string dialog = WaitForWindow("Go to line");
    ASSERT_FALSE(dialog.empty()) << "Alt+L opened no dialog";
    Keys(dialog, {});
    Type("x1-6"); // the field keeps the digits: 16
    Keys(dialog, {"Return"});
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty()) << "no message for a number out of range";
    EXPECT_EQ(MessageText(box), "Please enter a number between 1 and 15.");
    Keys(box, {"Return"});
    ASSERT_TRUE(WaitUntilGone("Quillon"));
    // Still open, its text selected: typing replaces it.
    ASSERT_EQ(WaitForWindow("Go to line"), dialog);
    Keys(dialog, {});
    Type("12");
    Keys(dialog, {"Return"});
    ASSERT_TRUE(WaitUntilGone("Go to line"));
    Keys(frame, {});
    Type("Edited12");
    Keys(frame, {"Return", "ctrl+s"});
    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));
    const std::vector<std::string> units = ParsedUnits(file_);
    ASSERT_EQ(units.size(), 15u);
    EXPECT_EQ(units[11], R"(["Edited12", "Ziel 12"])");
    EXPECT_EQ(units[10], R"(["Source 11", "Ziel 11"])");
}

// A text typed into a cell and not yet ended by Return is an edit for Save and Exit: Ctrl+S writes it; Exit asks
// whether to save the next one and Yes writes it too.
TEST_F(QuillonEditTest, ATextStillBeingTypedIsSavedAndExitAsksAboutIt) {
    const std::string frame = Open("typing.tmx", 5);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    const std::string before = ReadFile(file_);
    Type("Typed1", frame);
    Keys(frame, {"ctrl+s"});
    WaitForChange(before);
    std::vector<std::string> units = ParsedUnits(file_);
    ASSERT_EQ(units.size(), 5u);
    EXPECT_EQ(units[0], R"(["Typed1", "Ziel 1"])");

    Keys(frame, {"Down"});
    Type("Typed2", frame);
    Keys(frame, {"alt+f", "x"});
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty()) << "Exit asked nothing";
    EXPECT_EQ(MessageText(box), "Do you want to save changes to " + file_ + "?");
    Keys(box, {"alt+y"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));
    units = ParsedUnits(file_);
    ASSERT_EQ(units.size(), 5u);
    EXPECT_EQ(units[0], R"(["Typed1", "Ziel 1"])");
    EXPECT_EQ(units[1], R"(["Typed2", "Ziel 2"])");
    EXPECT_EQ(units[2], R"(["Source 3", "Ziel 3"])");
}

// Filters > Off from the menu while a text is being typed in a filtered row: the text goes to that row's unit, not to
// the unit that the same grid row shows once every row is back.
TEST_F(QuillonEditTest, FilterOffWhileTypingKeepsTheTextInItsUnit) {
    EXPECT_EQ(Store().WriteDword(RootKey::CurrentUser, kSettings, u"StdFilterNum", 1), keystore::Status::Ok); // Changed
    const std::string frame = Open("filtered.tmx", 5);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    const std::string before = ReadFile(file_);
    Keys(frame, {"Down", "Down"});
    Type("Edited3", frame);
    Keys(frame, {"Return", "alt+a", "f", "s"});
    const std::string dialog = WaitForWindow("Standard Filter");
    ASSERT_FALSE(dialog.empty()) << "no filter dialog";
    Keys(dialog, {"Tab", "Return"}); // from the list to Apply
    ASSERT_TRUE(WaitUntilGone("Standard Filter"));
    Keys(frame, {"Right"});
    Type("Typed3", frame); // the one row left: unit 3
    Keys(frame, {"alt+a", "f", "o"});
    Keys(frame, {"ctrl+s"});
    WaitForChange(before);
    const std::vector<std::string> units = ParsedUnits(file_);
    ASSERT_EQ(units.size(), 5u);
    EXPECT_EQ(units[0], R"(["Source 1", "Ziel 1"])");
    EXPECT_EQ(units[2], R"(["Edited3", "Typed3"])");
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
}

// Go to line and Find moving the row window to another page while a text is being typed: the text stays in the
// unit it was typed in, and the unit found or gone to keeps its text.
TEST_F(QuillonEditTest, GoToLineAndFindWhileTypingKeepTheTextInItsUnit) {
    const std::string frame = Open("pages.tmx", 2100);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    Type("Typed1", frame);
    Keys(frame, {"alt+l"});
    const std::string go = WaitForWindow("Go to line");
    ASSERT_FALSE(go.empty()) << "Alt+L opened no dialog";
    Type("2050", go);
    Keys(go, {"Return"});
    ASSERT_TRUE(WaitUntilGone("Go to line"));

    Keys(frame, {"ctrl+Home", "Down"});
    Type("Typed2", frame);
    Keys(frame, {"ctrl+f"});
    const std::string find = WaitForWindow("Find");
    ASSERT_FALSE(find.empty()) << "Ctrl+F opened no dialog";
    Keys(find, {"ctrl+a"});
    Type("Source 2060", find);
    Keys(find, {"Return", "Escape"});
    ASSERT_TRUE(WaitUntilGone("Find"));
    Keys(frame, {"ctrl+s", "alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1)) << "Exit asked a question";
    const std::vector<std::string> units = ParsedUnits(file_);
    ASSERT_EQ(units.size(), 2100u);
    EXPECT_EQ(units[0], R"(["Typed1", "Ziel 1"])");
    EXPECT_EQ(units[1], R"(["Typed2", "Ziel 2"])");
    EXPECT_EQ(units[2049], R"(["Source 2050", "Ziel 2050"])");
    EXPECT_EQ(units[2059], R"(["Source 2060", "Ziel 2060"])");
}

// Keys typed while the program is busy (stopped here, so that they all wait for it) act in the order they were
// typed, each on the cell the keys before it chose: Ctrl+End then a text types into the last unit's Translation,
// Ctrl+Home, Down then a text into unit 2's Source, although the page changes with each of those moves.
TEST_F(QuillonEditTest, KeysTypedWhileTheProgramIsBusyActInTheirOrder) {
    const std::string frame = Open("ahead.tmx", 2100);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    std::vector<std::string> expected = ParsedUnits(file_);
    ASSERT_EQ(expected.size(), 2100u);
    expected[1] = R"(["Sec", "Ziel 2"])";
    expected[2099] = R"(["Source 2100", "Last"])";
    TypeWhileStopped(frame, {"ctrl+End", "L", "a", "s", "t", "Return", "ctrl+Home", "Down", "S", "e", "c", "Return"});
    SaveAndExpect(frame, expected);
}

// An edit ended with Return closes its editor only when the program next looks at its queue: an editor opened by
// keys typed ahead of it (F2 on the next row) stays open, and the letter typed into it once the program is idle
// goes into that edit instead of replacing the cell.
TEST_F(QuillonEditTest, AnEditorOpenedBehindAClosedOneStaysOpen) {
    const std::string frame = Open("behind.tmx", 300);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    std::vector<std::string> expected = ParsedUnits(file_);
    ASSERT_EQ(expected.size(), 300u);
    // The typed letters end each unit's source text (the first string of its JSON array).
    auto typedAfterSource = [&](size_t k, const std::string& letters) {
        const size_t end = expected[k].find("\", \"");
        ASSERT_NE(end, std::string::npos) << expected[k];
        expected[k].insert(end, letters);
    };
    typedAfterSource(0, "a");
    typedAfterSource(1, "bc");
    Keys(frame, {"ctrl+Home"});
    WaitUntilIdle();
    TypeWhileStopped(frame, {"F2", "End", "a", "Return", "F2", "End", "b"});
    Type("c", frame);
    Keys(frame, {"Return"});
    SaveAndExpect(frame, expected);
}

// Under a file-size limit smaller than the document (as a batch login's `ulimit -f` sets), Save fails with the write
// error's message and Quillon goes on with its edits: the file keeps its bytes and nothing is left beside it; once
// the limit is lifted, Save writes the same edits. Quillon runs as an unprivileged user.
TEST_F(QuillonEditTest, SaveBeyondAFileSizeLimitSaysSoAndKeepsTheEdits) {
    namespace fs = std::filesystem;
    fs::create_directory(folder_.Path("docs"));
    file_ = folder_.Write("docs/limit.tmx", SampleTmx(300));
    const std::string before = ReadFile(file_);
    // A soft limit under an unlimited hard one, which the user may lift later; the folder becomes the user's own.
    RunAsNobody();
    launcher_.insert(launcher_.begin(), {"prlimit", "--fsize=" + std::to_string(before.size() / 2) + ":unlimited"});
    const std::string frame = OpenWithPair(file_);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    Type("Edited1", frame);
    Keys(frame, {"Return", "ctrl+s"});
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty()) << "no message";
    EXPECT_EQ(MessageText(box), "The file " + file_ + " could not be written: File too large");
    Keys(box, {"Return"});
    ASSERT_TRUE(WaitUntilGone("Quillon"));
    ASSERT_FALSE(quillon_->Wait(0ms).has_value()) << "Quillon ended";
    EXPECT_EQ(ReadFile(file_), before);
    auto names = [&] {
        std::vector<std::string> n;
        for (const auto& entry : fs::directory_iterator(folder_.Path("docs")))
            n.push_back(entry.path().filename().string());
        return n;
    };
    EXPECT_EQ(names(), std::vector<std::string>{"limit.tmx"});

    // As the same user: another user, even root here, may not change the limits of a process it cannot trace.
    ASSERT_EQ(RunProgram({"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "prlimit", "--pid",
                          std::to_string(quillon_->Pid()), "--fsize=unlimited:unlimited"},
                         env_)
                  .first,
              std::optional<int>(0));
    Keys(frame, {"ctrl+s"});
    WaitForChange(before);
    const std::vector<std::string> units = ParsedUnits(file_);
    ASSERT_EQ(units.size(), 300u);
    EXPECT_EQ(units[0], R"(["Edited1", "Text Nummer 1"])");
    EXPECT_EQ(units[1], R"(["Text number 2", "Text Nummer 2"])");
    EXPECT_EQ(names(), std::vector<std::string>{"limit.tmx"});
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
}

// A filter file that another editor wrote in the ANSI code page, ending in an accented letter without a line end
// ("caf" E9): Apply keeps the one row that holds "café" (typed into, then saved, it is that row's unit that changes),
// and the filter editor saves the file back with the letter.
TEST_F(QuillonEditTest, AFilterFileEndingInACodePageLetterAppliesAndSavesItBack) {
    const std::string bin = folder_.Path("bin");
    std::filesystem::create_directories(bin + "/Filters");
    std::filesystem::copy_file(QUILLON_PROGRAM, bin + "/quillon");
    const std::string filter = bin + "/Filters/cafe.pat";
    std::ofstream(filter, std::ios::binary) << "<SrcContains>caf\xE9";
    program_ = bin + "/quillon";
    // The fixture widens each byte to a unit: E9 is U+00E9.
    file_ = folder_.Write("cafe.tmx", UnitsTmx({{"cafe", "Ziel 1"}, {"caf\xE9 noir", "Ziel 2"}, {"caf", "Ziel 3"}}));
    const std::string frame = OpenWithPair(file_);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    const std::string before = ReadFile(file_);

    Keys(frame, {"alt+a", "f", "c"});
    const std::string custom = WaitForWindow("Custom Filter");
    ASSERT_FALSE(custom.empty()) << "no custom-filter dialog";
    Keys(custom, {"Home", "Tab", "Return"}); // the filter, then Apply
    ASSERT_TRUE(WaitUntilGone("Custom Filter"));
    Keys(frame, {"Right"});
    Type("Typed", frame);
    Keys(frame, {"ctrl+s"});
    WaitForChange(before);
    const std::vector<std::string> units = ParsedUnits(file_);
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0], R"(["cafe", "Ziel 1"])");
    EXPECT_EQ(units[1], R"(["caf\u00e9 noir", "Typed"])");

    Keys(frame, {"alt+a", "f", "c"});
    const std::string chooser = WaitForWindow("Custom Filter");
    ASSERT_FALSE(chooser.empty()) << "no custom-filter dialog";
    Keys(chooser, {"Home", "Tab", "Tab", "space"}); // Edit (the list has the focus, then Apply, Edit)
    const std::string editor = WaitForWindow("Edit Custom Filter - cafe");
    ASSERT_FALSE(editor.empty()) << "Edit opened no filter editor";
    Keys(editor, {"Tab", "space"}); // Save (Return breaks the line in the editor)
    ASSERT_TRUE(WaitUntilGone("Edit Custom Filter - cafe"));
    Keys(chooser, {"Escape"});
    ASSERT_TRUE(WaitUntilGone("Custom Filter"));
    EXPECT_EQ(ReadFile(filter), Utf16LeFile("<SrcContains>caf\xE9"));
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
}

} // namespace
