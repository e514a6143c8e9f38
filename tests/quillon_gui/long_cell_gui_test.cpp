// The grid's in-place editor and paste on the real quillon under Xvfb: a Translation of 100,000 characters opened in
// the editor and left with Esc or Return is no edit (Exit asks nothing, the file keeps its bytes), an edit at its
// end keeps the whole text; a text too long for the editor is not opened in it; no GTK critical warning once the
// editor has been used; a paste of three rows from the last rows of a page fills the next page's first row, and
// one from the second-last row of the file pastes what fits and says how many rows were not pasted; texts of 70,000
// characters pasted into the replace and go-to-line dialogs are taken whole. The saved files are read back with
// Python's XML parser.
#include "tests/quillon_gui/quillon_fixture.h"

namespace {

// A text of n characters whose every cut shows: the digits of its positions.
std::string LongText(size_t n) {
    std::string text;
    for (size_t k = 0; text.size() < n; k += 10)
        text += std::to_string(k) + ' ';
    text.resize(n);
    return text;
}

class QuillonLongCellTest : public QuillonProcessTest {
  protected:
    std::string Open(const std::vector<UnitTexts>& units) {
        file_ = folder_.Write("cells.tmx", UnitsTmx(units));
        return OpenWithPair(file_);
    }
    // Each unit's {source, target} as Python's XML parser reads the file.
    std::vector<UnitTexts> ParsedUnits() {
        const std::vector<std::string> lines = ScriptLines("import sys, xml.etree.ElementTree as ET\n"
                                                           "for tu in ET.parse(sys.argv[1]).getroot().iter('tu'):\n"
                                                           "    for s in tu.iter('seg'):\n"
                                                           "        print(''.join(s.itertext()))\n",
                                                           file_);
        std::vector<UnitTexts> units;
        for (size_t i = 0; i + 1 < lines.size(); i += 2)
            units.push_back({lines[i], lines[i + 1]});
        return units;
    }
    // Quillon's standard error goes to a file of the test's folder.
    std::string CaptureStderr() {
        const std::string path = folder_.Path("stderr.txt");
        launcher_ = {"sh", "-c", "exec \"$@\" 2>\"$0\"", path};
        return path;
    }
    // Clicks (a double click for 2) at a place of the window.
    void Click(const std::string& window, const char* const (&at)[2], int clicks) {
        RunProgram({"xdotool", "mousemove", "--window", window, at[0], at[1], "click", "--repeat",
                    std::to_string(clicks), "1"},
                   env_, 10s);
    }
    // Whether the cell's editor is open on text, waiting as SelectionText does: Ctrl+A selects the editor's whole
    // text, which becomes the primary selection (in the grid it selects cells and leaves that selection as it was).
    bool EditorHolds(const std::string& frame, const std::string& text) {
        Keys(frame, {"ctrl+a"});
        return SelectionText("primary", text) == text;
    }
    // The id of a message box of the program other than `previous`, waiting as WaitUntil does; empty when none
    // came.
    std::string NextBox(const std::string& frame, const std::string& previous) {
        std::string box;
        WaitUntil(
            [&] {
                auto [code, out] = RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^Quillon$"}, env_);
                std::istringstream ids(code == 0 ? out : std::string());
                for (std::string id; ids >> id;)
                    if (id != frame && id != previous) {
                        box = id;
                        return true;
                    }
                return false;
            },
            20s, 100ms);
        return box;
    }
    // Pastes text from the clipboard over the whole of the focused field of window; true once the field holds
    // text exactly. The paste lands when the program has fetched the clipboard, which may come after the next
    // keys: Ctrl+A, pressed until it does, selects the field's text into the primary selection, where it is read.
    bool PasteIntoField(const std::string& window, const std::string& text) {
        const std::string file = folder_.Write("pasted.txt", text);
        ChildProcess owner({"xclip", "-quiet", "-selection", "clipboard", "-i", file}, env_, true);
        if (ClipboardText(text) != text)
            return false;
        Keys(window, {"ctrl+a", "ctrl+v"});
        return WaitUntil(
            [&] {
                Keys(window, {"ctrl+a"});
                return RunProgram({"xclip", "-o", "-selection", "primary"}, env_, 5s).second == text;
            },
            30s, 500ms);
    }
    std::string file_;
};

// A double click at this place of the window (x, y) opens the editor on row 7's Translation (rows 6 and 8 are
// near); a click at the other place ends it there and selects row 7's Source.
const char* const kTranslationRow7[] = {"530", "260"};
const char* const kSourceRow7[] = {"200", "260"};

// Opening the editor on a Translation of 100,000 characters and leaving it without typing changes nothing: Esc,
// Return, another cell by a key, and after a double click another cell by a click. A text longer than the editor
// takes is not opened in it. Afterwards the page moves to the document's end and back without a GTK critical
// warning, and Exit asks nothing.
TEST_F(QuillonLongCellTest, LeavingTheEditorWithoutTypingIsNoEdit) {
    const std::string stderrFile = CaptureStderr();
    std::vector<UnitTexts> units = NumberedUnits(2010);
    units[0].target = LongText(100000);
    units[2].target = LongText(200001);
    for (size_t k = 3; k < 10; ++k)
        units[k].target = LongText(100000);
    const std::string frame = Open(units);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    const std::string before = ReadFile(file_);
    // Row 1's Translation: F2 then Esc; F2 then Return (down to row 2); back up, F2, then Shift+Tab to the Source.
    Keys(frame, {"Right", "F2", "Escape", "F2", "Return", "Up", "F2", "shift+Tab"});
    // Row 3's Translation is too long for the editor: F2 says so and opens nothing.
    Keys(frame, {"Down", "Down", "Right", "F2"});
    if (const std::string box = WaitForWindow("Quillon", frame); !box.empty()) {
        EXPECT_EQ(MessageText(box), "This text is too long to be edited in its cell. Please edit it in the detailed "
                                    "view (View > Detailed view).");
        Keys(box, {"Return"});
        ASSERT_TRUE(WaitUntilGone("Quillon"));
    } else {
        ADD_FAILURE() << "no message for a text too long for the editor";
        Keys(frame, {"Escape"});
    }
    WaitUntilIdle();
    Click(frame, kTranslationRow7, 2);
    EXPECT_TRUE(EditorHolds(frame, LongText(100000))) << "the double click opened no editor";
    Click(frame, kSourceRow7, 1);
    Keys(frame, {"ctrl+End", "ctrl+Home", "ctrl+End", "ctrl+Home"});
    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1)) << "Exit asked a question";
    EXPECT_EQ(ReadFile(file_), before);
    const std::string errors = ReadFile(stderrFile);
    EXPECT_EQ(errors.find("CRITICAL"), std::string::npos) << errors;
}

// An edit of a 100,000-character Translation at its end keeps the whole text and the typed letter, from F2 and
// Return as from a double click and a click on another cell; Exit asks and Yes writes them. The other units keep
// theirs.
TEST_F(QuillonLongCellTest, AnEditOfALongTextKeepsItWhole) {
    std::vector<UnitTexts> units = NumberedUnits(10);
    for (size_t k : {0, 3, 4, 5, 6, 7, 8, 9})
        units[k].target = LongText(100000);
    const std::string frame = Open(units);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    Keys(frame, {"Right", "F2", "End", "Z", "Return"});
    // The letter goes in once the editor is open: typed onto the cell, it would replace the cell's text. The
    // double click comes once the program has closed the last editor for good (WaitUntilIdle).
    WaitUntilIdle();
    Click(frame, kTranslationRow7, 2);
    ASSERT_TRUE(EditorHolds(frame, LongText(100000))) << "the double click opened no editor";
    Keys(frame, {"End", "Q"});
    Click(frame, kSourceRow7, 1);
    Keys(frame, {"alt+f", "x"});
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty()) << "Exit asked nothing";
    EXPECT_EQ(MessageText(box), "Do you want to save changes to " + file_ + "?");
    Keys(box, {"alt+y"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));
    units[0].target += "Z";
    const std::vector<UnitTexts> saved = ParsedUnits();
    ASSERT_EQ(saved.size(), units.size());
    // The double click's row: near row 7, the one whose text now ends in the letter.
    size_t clicked = 6;
    for (size_t k : {5, 7})
        if (k < saved.size() && !saved[k].target.empty() && saved[k].target.back() == 'Q')
            clicked = k;
    units[clicked].target += "Q";
    for (size_t k = 0; k < units.size(); ++k) {
        EXPECT_EQ(saved[k].source, units[k].source) << k;
        EXPECT_EQ(saved[k].target.size(), units[k].target.size()) << k;
        EXPECT_TRUE(saved[k].target == units[k].target) << k; // not printed: 100,000 characters
    }
}

// Texts longer than a one-line GTK entry holds (65,535 characters), pasted into the dialogs' fields from the
// clipboard: Replace all puts a 70,000-character replacement into a cell whole, and a cell's whole 70,000
// characters pasted as the search text are found and replaced whole (each Replace all changes one cell); Go to line
// with row 2 written in 70,000 digits goes to row 2.
TEST_F(QuillonLongCellTest, LongTextsPastedIntoTheDialogsStayWhole) {
    std::vector<UnitTexts> units = NumberedUnits(3);
    units[2].source = LongText(70000);
    const std::string replacement = "R" + LongText(69999);
    const std::string frame = Open(units);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    const struct {
        std::string search, replacement;
        bool pasteSearch; // else the replacement is pasted
    } steps[] = {
        {"Source 1", replacement, false},
        {units[2].source, "SHORT", true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.pasteSearch ? "search text pasted" : "replacement pasted");
        // The dialog opens on the current cell, row 1's Source, with the focus on its search text.
        Keys(frame, {"ctrl+h"});
        const std::string dialog = WaitForWindow("Replace");
        ASSERT_FALSE(dialog.empty()) << "Ctrl+H opened no dialog";
        if (step.pasteSearch) {
            EXPECT_TRUE(PasteIntoField(dialog, step.search)) << "the search text was not taken whole";
            Keys(dialog, {"Tab", "ctrl+a"});
            Type(step.replacement, dialog);
        } else {
            Keys(dialog, {"ctrl+a"});
            Type(step.search, dialog);
            Keys(dialog, {"Tab"});
            EXPECT_TRUE(PasteIntoField(dialog, step.replacement)) << "the replacement was not taken whole";
        }
        Keys(dialog, {"alt+a"});
        const std::string done = WaitForWindow("Quillon", frame);
        ASSERT_FALSE(done.empty()) << "no message after Replace all";
        EXPECT_EQ(MessageText(done), "Done! 1 replacement(s) made");
        Keys(done, {"Return"});
        ASSERT_TRUE(WaitUntilGone("Quillon"));
        Keys(dialog, {"Escape"});
        ASSERT_TRUE(WaitUntilGone("Replace"));
    }
    Keys(frame, {"alt+l"});
    const std::string go = WaitForWindow("Go to line");
    ASSERT_FALSE(go.empty()) << "Alt+L opened no dialog";
    EXPECT_TRUE(PasteIntoField(go, std::string(69999, '0') + "2")) << "the row number was not taken whole";
    Keys(go, {"Return"});
    ASSERT_TRUE(WaitUntilGone("Go to line")) << "the row number was refused";
    Type("Two", frame);
    Keys(frame, {"Return"});
    Keys(frame, {"ctrl+s", "alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1)) << "Exit asked a question";
    units[0].source = replacement;
    units[1].source = "Two";
    units[2].source = "SHORT";
    const std::vector<UnitTexts> saved = ParsedUnits();
    ASSERT_EQ(saved.size(), units.size());
    for (size_t k = 0; k < units.size(); ++k) {
        EXPECT_EQ(saved[k].source.size(), units[k].source.size()) << k;
        EXPECT_TRUE(saved[k].source == units[k].source) << k; // not printed: up to 70,000 characters
        EXPECT_EQ(saved[k].target, units[k].target) << k;
    }
}

// Three rows of two cells pasted at row 1999 of 2,010 fill rows 1999 to 2001, the last one on the next page; at
// row 2009 the two rows that fit are pasted and a message says that one was not.
TEST_F(QuillonLongCellTest, APasteRunsOnOverThePageEnd) {
    std::vector<UnitTexts> units = NumberedUnits(2010);
    const std::string frame = Open(units);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    const std::string cells = folder_.Write("cells.txt", "a1\tb1\na2\tb2\na3\tb3");
    ChildProcess owner({"xclip", "-quiet", "-selection", "clipboard", "-i", cells}, env_, true);
    ASSERT_EQ(ClipboardText("a1\tb1\na2\tb2\na3\tb3"), "a1\tb1\na2\tb2\na3\tb3");
    const struct {
        std::string line, message;
    } pastes[] = {
        {"1999", ""},
        {"2009", "1 of the 3 rows on the clipboard was not pasted: there are no more rows after row 2010."},
    };
    for (const auto& paste : pastes) {
        SCOPED_TRACE(paste.line);
        Keys(frame, {"alt+l"});
        const std::string go = WaitForWindow("Go to line");
        ASSERT_FALSE(go.empty()) << "Alt+L opened no dialog";
        Type(paste.line, go);
        Keys(go, {"Return"});
        ASSERT_TRUE(WaitUntilGone("Go to line"));
        Keys(frame, {"ctrl+v"});
        const std::string box = WaitForWindow("Quillon", frame);
        ASSERT_FALSE(box.empty()) << "no question before the paste";
        EXPECT_EQ(MessageText(box), "The clipboard holds 3 rows and 2 columns. Paste them over the cells from here "
                                    "(Yes), or paste the whole text into this cell (No)?");
        Keys(box, {"alt+y"});
        if (paste.message.empty()) {
            ASSERT_TRUE(WaitUntilGone("Quillon"));
            continue;
        }
        const std::string told = NextBox(frame, box);
        ASSERT_FALSE(told.empty()) << "nothing said about the rows not pasted";
        EXPECT_EQ(MessageText(told), paste.message);
        Keys(told, {"Return"});
        ASSERT_TRUE(WaitUntilGone("Quillon"));
    }
    Keys(frame, {"ctrl+s", "alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1)) << "Exit asked a question";
    for (int row : {1999, 2000, 2001, 2009, 2010}) {
        const int k = row < 2009 ? row - 1999 : row - 2009;
        units[size_t(row - 1)] = {"a" + std::to_string(k + 1), "b" + std::to_string(k + 1)};
    }
    const std::vector<UnitTexts> saved = ParsedUnits();
    ASSERT_EQ(saved.size(), units.size());
    for (size_t k = 0; k < units.size(); ++k) {
        EXPECT_EQ(saved[k].source, units[k].source) << k;
        EXPECT_EQ(saved[k].target, units[k].target) << k;
    }
}

} // namespace
