// What the rows show and what the file holds in the real quillon under Xvfb, the saved files read back with
// Python's XML parser: a global tag mode turned off, or the originals restored, after a Save in that mode makes the
// document modified, so Ctrl+S and Exit write the texts the grid shows again; Replace all with an edit typed in the
// detailed view and not applied asks about that edit first, and the replacement is not overwritten by it; Replace
// all of a word leaves the empty targets empty.
#include "tests/quillon_gui/quillon_fixture.h"

namespace {

// A UTF-16LE file of `units` units "Source k" / "Ziel k"; unit 1's target holds inline tags.
std::string TaggedTmx(int units) {
    std::vector<UnitTexts> all = NumberedUnits(units);
    all.at(0).target = "<bpt i=\"1\">&lt;b&gt;</bpt>Ziel<ept i=\"1\">&lt;/b&gt;</ept> 1";
    return UnitsTmx(all);
}

// A UTF-16LE file of four units whose targets are "Hallo Welt", an empty segment, an empty segment element and
// "Welt".
std::string EmptyTargetsTmx() {
    return Utf16LeFile("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<tmx version=\"1.4\">\n"
                       "<header creationtool=\"test\" srclang=\"en-US\" datatype=\"plaintext\"/>\n<body>\n"
                       "<tu><tuv xml:lang=\"en-US\"><seg>Source 1</seg></tuv>"
                       "<tuv xml:lang=\"de-DE\"><seg>Hallo Welt</seg></tuv></tu>\n"
                       "<tu><tuv xml:lang=\"en-US\"><seg>Source 2</seg></tuv>"
                       "<tuv xml:lang=\"de-DE\"><seg></seg></tuv></tu>\n"
                       "<tu><tuv xml:lang=\"en-US\"><seg>Source 3</seg></tuv>"
                       "<tuv xml:lang=\"de-DE\"><seg/></tuv></tu>\n"
                       "<tu><tuv xml:lang=\"en-US\"><seg>Source 4</seg></tuv>"
                       "<tuv xml:lang=\"de-DE\"><seg>Welt</seg></tuv></tu>\n"
                       "</body>\n</tmx>\n");
}

class QuillonSavedTextsTest : public QuillonProcessTest {
  protected:
    std::string Open(const std::string& name, int units) {
        file_ = folder_.Write(name, TaggedTmx(units));
        return OpenWithPair(file_);
    }
    // Each unit's segments as the XML parser reads them, one JSON list a line: each segment's text and the
    // number of elements in it (the inline tags a stripped text no longer has).
    std::vector<std::string> ParsedUnits() {
        return ScriptLines(
            "import sys, json, xml.etree.ElementTree as ET\n"
            "for tu in ET.parse(sys.argv[1]).getroot().iter('tu'):\n"
            "    print(json.dumps([[''.join(s.itertext()), len(list(s))] for s in tu.iter('seg')]))\n",
            file_);
    }
    void WaitForChange(const std::string& before) { QuillonProcessTest::WaitForChange(file_, before); }
    // Types the search and the replacement text into the replace dialog, over what it holds, and presses
    // Replace all.
    void ReplaceAll(const std::string& dialog, const std::string& search, const std::string& replacement) {
        Keys(dialog, {"ctrl+a"});
        Type(search, dialog);
        Keys(dialog, {"Tab", "ctrl+a"});
        Type(replacement, dialog);
        Keys(dialog, {"alt+a"});
    }
    // Replace all's closing message, which reads done, answered; then the replace dialog closed.
    void ExpectDoneAndClose(const std::string& frame, const std::string& dialog, const std::string& done) {
        const std::string box = WaitForWindow("Quillon", frame);
        ASSERT_FALSE(box.empty()) << "no word after Replace all";
        EXPECT_EQ(MessageText(box), done);
        Keys(box, {"Return"});
        ASSERT_TRUE(WaitUntilGone("Quillon"));
        Keys(dialog, {"alt+c"});
        ASSERT_TRUE(WaitUntilGone("Replace"));
    }
    // Save writes the file, then Exit ends the program without a question.
    void SaveAndExit(const std::string& frame) {
        const std::string before = ReadFile(file_);
        Keys(frame, {"ctrl+s"});
        WaitForChange(before);
        Keys(frame, {"alt+f", "x"});
        ASSERT_EQ(WaitForExit(20s), std::optional<int>(1)) << "Exit asked a question";
    }
    std::string file_;
};

constexpr char kTagged[] = R"([["Source 1", 0], ["<b>Ziel</b> 1", 2]])";
constexpr char kLevel1[] = R"([["Source 1", 0], ["<b>Ziel</b> 1", 0]])";
constexpr char kLevel2[] = R"([["Source 1", 0], ["Ziel 1", 0]])";

TEST_F(QuillonSavedTextsTest, ATagModeTurnedOffOrRestoredAfterASaveIsSavedAgain) {
    const std::string frame = Open("tagged.tmx", 3);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    std::string before = ReadFile(file_);

    // Level 1 on and saved: the file holds the stripped text. Off again: Ctrl+S writes the tags back.
    Keys(frame, {"alt+e", "1", "ctrl+s"});
    WaitForChange(before);
    ASSERT_EQ(ParsedUnits().at(0), kLevel1);
    before = ReadFile(file_);
    Keys(frame, {"alt+e", "1", "ctrl+s"});
    WaitForChange(before);
    std::vector<std::string> units = ParsedUnits();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0], kTagged) << "the grid shows the tags again, the file does not";
    EXPECT_EQ(units[1], R"([["Source 2", 0], ["Ziel 2", 0]])");

    // Level 2 on and saved, then the originals restored: Exit asks, and Yes writes them.
    before = ReadFile(file_);
    Keys(frame, {"alt+e", "2", "ctrl+s"});
    WaitForChange(before);
    ASSERT_EQ(ParsedUnits().at(0), kLevel2);
    Keys(frame, {"alt+e", "o", "alt+f", "x"});
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty()) << "Exit asked nothing";
    EXPECT_EQ(MessageText(box), "Do you want to save changes to " + file_ + "?");
    Keys(box, {"alt+y"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));
    units = ParsedUnits();
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[0], kTagged);
}

TEST_F(QuillonSavedTextsTest, ReplaceAllAsksAboutTheDetailedViewsEditFirst) {
    const std::string frame = Open("replace.tmx", 4);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    // The first row's translation typed in the detailed view and not applied.
    Keys(frame, {"Down", "Right", "alt+d", "ctrl+End"});
    Type(" neu");

    Keys(frame, {"alt+e", "e"});
    const std::string dialog = WaitForWindow("Replace");
    ASSERT_FALSE(dialog.empty()) << "Edit > Replace opened no dialog";
    ReplaceAll(dialog, "Ziel", "Goal");
    const std::string question = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(question.empty()) << "Replace all showed nothing";
    EXPECT_EQ(MessageText(question), "Save changes to the document?");
    Keys(question, {"alt+y"});
    ASSERT_NO_FATAL_FAILURE(ExpectDoneAndClose(frame, dialog, "Done! 3 replacement(s) made"));

    // Nothing is asked afterwards: Save writes the replacements with the applied edit, and Exit ends at once.
    ASSERT_NO_FATAL_FAILURE(SaveAndExit(frame));
    const std::vector<std::string> units = ParsedUnits();
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0], R"([["Source 1", 0], ["<b>Ziel</b> 1", 2]])");
    EXPECT_EQ(units[1], R"([["Source 2", 0], ["Goal 2 neu", 0]])");
    EXPECT_EQ(units[2], R"([["Source 3", 0], ["Goal 3", 0]])");
    EXPECT_EQ(units[3], R"([["Source 4", 0], ["Goal 4", 0]])");
}

// Replace all of a word in the Translation column changes the two targets that hold it; the empty targets stay
// empty in the saved file.
TEST_F(QuillonSavedTextsTest, ReplaceAllOfAWordLeavesTheEmptyTargetsEmpty) {
    file_ = folder_.Write("empty.tmx", EmptyTargetsTmx());
    const std::string frame = OpenWithPair(file_);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    Keys(frame, {"Right", "ctrl+h"}); // the first row's translation
    const std::string dialog = WaitForWindow("Replace");
    ASSERT_FALSE(dialog.empty()) << "Ctrl+H opened no dialog";
    ReplaceAll(dialog, "Welt", "World");
    ASSERT_NO_FATAL_FAILURE(ExpectDoneAndClose(frame, dialog, "Done! 2 replacement(s) made"));
    ASSERT_NO_FATAL_FAILURE(SaveAndExit(frame));
    EXPECT_EQ(ParsedUnits(), (std::vector<std::string>{
                                 R"([["Source 1", 0], ["Hallo World", 0]])", R"([["Source 2", 0], ["", 0]])",
                                 R"([["Source 3", 0], ["", 0]])", R"([["Source 4", 0], ["World", 0]])"}));
}

} // namespace
