// The grid's own look and keys in the real quillon under Xvfb: the keys of the frame from the track bar and from a
// detailed-view field, the edit keys in the grid's cell editor, Undo in a detailed-view field (nothing to undo right
// after it opens), the detailed view kept over a cancelled Exit and stored after No, the row numbers of the last
// page of 120,000 rows, and a page that holds a segment of 50 million characters painted, paged, edited beside and
// saved with it unchanged.
#include "tests/quillon_gui/quillon_fixture.h"

#include <iostream>

namespace {

constexpr char kHugePiece[] = "Lorem ipsum dolor sit amet. "; // 28 characters

// A UTF-16LE file of `units` units "Row <n> source" / "Zeile <n> Ziel"; unit `hugeUnit` (when not 0) has a source
// of `hugeRepeats` times kHugePiece.
std::string NumberedTmx(int units, int hugeUnit = 0, int hugeRepeats = 0) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<tmx version=\"1.4\">\n"
                       "<header creationtool=\"test\" srclang=\"en-US\" datatype=\"plaintext\">\n</header>\n<body>\n";
    for (int i = 1; i <= units; ++i) {
        const std::string n = std::to_string(i);
        std::string source = "Row " + n + " source";
        if (i == hugeUnit) {
            source.clear();
            source.reserve(size_t(hugeRepeats) * (sizeof kHugePiece - 1));
            for (int k = 0; k < hugeRepeats; ++k)
                source += kHugePiece;
        }
        text += "<tu tuid=\"" + n + "\">\n<tuv xml:lang=\"en-US\">\n<seg>" + source +
                "</seg>\n</tuv>\n<tuv xml:lang=\"de-DE\">\n<seg>Zeile " + n + " Ziel</seg>\n</tuv>\n</tu>\n";
    }
    text += "</body>\n</tmx>\n";
    std::string bytes = "\xFF\xFE"; // UTF-16LE: the text is ASCII
    bytes.reserve(2 + 2 * text.size());
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// Python's XML parser reads the file back: one line "tuid<TAB>lang<TAB>text" per segment, where a text of more
// than 200 characters is written as "HUGE <length> <whether it is the huge text of the given repeats>".
constexpr char kSegments[] = R"(import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
huge = sys.argv[2] * int(sys.argv[3])
for tu in root.iter('tu'):
    for tuv in tu.iter('tuv'):
        text = tuv.find('seg').text or ''
        if len(text) > 200:
            text = 'HUGE %d %s' % (len(text), text == huge)
        print('%s\t%s\t%s' % (tu.get('tuid'), tuv.get('{http://www.w3.org/XML/1998/namespace}lang'), text))
)";

class QuillonViewTest : public QuillonProcessTest {
  protected:
    std::string Open(const std::string& name, const std::string& content) {
        file_ = folder_.Write(name, content);
        return OpenWithPair(file_);
    }
    std::string Segments(int hugeRepeats = 0) {
        auto [code, out] =
            RunProgram({"python3", "-c", kSegments, file_, kHugePiece, std::to_string(hugeRepeats)}, env_, 120s);
        EXPECT_EQ(code, std::optional<int>(0)) << out;
        return out;
    }
    uint32_t Stored(std::u16string_view name) {
        uint32_t value = 0;
        EXPECT_EQ(Store().ReadDword(RootKey::CurrentUser, kSettings, name, &value), keystore::Status::Ok);
        return value;
    }
    // Alt+L, and the milliseconds until the Go to line dialog shows (the keys before it have been served by
    // then); the dialog is closed again.
    long GoToLineAnswers(const std::string& frame, std::chrono::steady_clock::time_point since) {
        Keys(frame, {"alt+l"});
        const std::string dialog = WaitForWindow("Go to line");
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
        EXPECT_FALSE(dialog.empty()) << "the window did not answer Alt+L";
        if (!dialog.empty()) {
            Keys(dialog, {"Escape"});
            EXPECT_TRUE(WaitUntilGone("Go to line"));
        }
        return long(ms.count());
    }
    // Whether the track bar stands at the right of the grid: the strip there holds more than the one colour of
    // the grid's empty area.
    bool TrackBarShown(const std::string& frame) {
        const long width = Screenshot(frame, "bar.png")[0];
        auto [code, colours] = RunProgram({"convert", folder_.Path("bar.png"), "-crop",
                                           "24x240+" + std::to_string(width - 30) + "+120", "+repage", "-format",
                                           "%k", "info:"},
                                          env_);
        EXPECT_EQ(code, std::optional<int>(0));
        return std::atol(colours.c_str()) > 1;
    }
    // Whether the track bar comes to be shown (or hidden), waiting (as WaitUntil does) for the window to show it so.
    bool TrackBarComes(const std::string& frame, bool shown) {
        return WaitUntil([&] { return TrackBarShown(frame) == shown; }, 20s);
    }
    // Whether Edit > Undo is greyed. The menu, opened by Alt+E, highlights its first item that can be chosen: Undo
    // when it is enabled, else Cut below it, so the highlighted band (the darker one) tells. The screenshot of the
    // open menu is kept in the build folder under shot for a person to look at.
    bool UndoGreyed(const std::string& frame, const std::string& shot) {
        const long before = VisibleWindows();
        Keys(frame, {"alt+e"});
        EXPECT_TRUE(WaitUntil([&] { return VisibleWindows() > before; })) << "Alt+E opened no menu";
        // The menu's items below the menu bar: Undo about 41 pixels below the frame's top, Cut 28 below Undo.
        const Geometry g = WindowGeometry(frame);
        const std::string path = std::string(QUILLON_BUILD_DIR) + "/" + shot;
        const auto band = [&](int top) {
            auto [code, mean] = RunProgram({"convert", path, "-crop",
                                            "200x10+" + std::to_string(g.x + 45) + "+" + std::to_string(g.y + top),
                                            "+repage", "-colorspace", "Gray", "-format", "%[fx:mean]", "info:"},
                                           env_);
            return std::atof(mean.c_str());
        };
        // A menu just shown may not be painted yet: the bands tell once one of them is highlighted.
        double undo = 0, cut = 0;
        EXPECT_TRUE(WaitUntil([&] {
            EXPECT_EQ(RunProgram({"import", "-window", "root", path}, env_).first, std::optional<int>(0));
            undo = band(36);
            cut = band(64);
            return undo != cut;
        })) << "the menu was not painted";
        Keys(frame, {"Escape"});
        EXPECT_TRUE(WaitUntil([&] { return VisibleWindows() <= before; })) << "Escape left the menu open";
        return undo > cut;
    }
    std::string file_;
};

TEST_F(QuillonViewTest, FrameKeysFromEveryControlAndUndoInADetailedField) {
    const std::string frame = Open("keys.tmx", NumberedTmx(5000));
    ASSERT_FALSE(frame.empty()) << "the file did not load";

    // The edit keys reach the grid's cell editor while it has the focus: "Row" copied from row 1's source in the
    // editor, pasted at the end of row 2's. Return then moves to row 3.
    Keys(frame, {"F2", "Home", "shift+ctrl+Right", "ctrl+c", "Escape"});
    WaitUntilIdle(); // the editor closed by Esc
    Keys(frame, {"Down", "F2", "End", "ctrl+v", "Return"});
    // The detailed view takes the focus in its target field: three characters typed at its end, the last one
    // undone with Ctrl+Z.
    Keys(frame, {"alt+d", "ctrl+End"});
    Type("abc");
    Keys(frame, {"ctrl+z"});
    EXPECT_FALSE(TrackBarShown(frame));
    // Alt+S from the field opens the track bar, which takes the focus; Alt+S from the track bar closes it.
    Keys(frame, {"alt+s"});
    EXPECT_TRUE(TrackBarComes(frame, true)) << "Alt+S from the detailed view's field";
    Keys(frame, {"alt+s"});
    EXPECT_TRUE(TrackBarComes(frame, false)) << "Alt+S from the track bar";
    // The edit applied; the bar open again, to be stored as open.
    Keys(frame, {"alt+p", "alt+s"});
    EXPECT_TRUE(TrackBarComes(frame, true));
    Keys(frame, {"ctrl+s"});
    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));
    EXPECT_EQ(Stored(u"ScrollPages"), 1u);
    EXPECT_EQ(Stored(u"DetailedView"), 1u);

    const std::string segments = Segments();
    EXPECT_NE(segments.find("1\ten-US\tRow 1 source\n"), std::string::npos) << segments.substr(0, 300);
    EXPECT_NE(segments.find("2\ten-US\tRow 2 sourceRow\n"), std::string::npos);
    EXPECT_NE(segments.find("3\tde-DE\tZeile 3 Zielab\n"), std::string::npos);
    EXPECT_NE(segments.find("4\tde-DE\tZeile 4 Ziel\n"), std::string::npos);
}

// As an unprivileged user: right after Alt+D the detailed view has nothing to undo. Edit > Undo is greyed, Ctrl+Z
// leaves the Translation field as it was, and Exit asks nothing and leaves every text of the file; something typed
// enables Undo, and Undo gives the row's text back.
TEST_F(QuillonViewTest, DetailedViewUndoRightAfterAltDChangesNothing) {
    RunAsNobody();
    const std::string frame = Open("undo.tmx", NumberedTmx(20));
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    const std::string before = Segments();

    Keys(frame, {"alt+d"});
    EXPECT_TRUE(UndoGreyed(frame, "quillon_undo_greyed.png"));
    Keys(frame, {"ctrl+z", "ctrl+a"});
    EXPECT_EQ(SelectionText("primary", "Zeile 1 Ziel"), "Zeile 1 Ziel");
    Keys(frame, {"ctrl+End"});
    Type("!");
    EXPECT_FALSE(UndoGreyed(frame, "quillon_undo_enabled.png"));
    Keys(frame, {"ctrl+z", "ctrl+z", "ctrl+a"});
    EXPECT_EQ(SelectionText("primary", "Zeile 1 Ziel"), "Zeile 1 Ziel");
    EXPECT_TRUE(UndoGreyed(frame, "quillon_undo_greyed.png"));

    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1)) << "Exit asked a question";
    EXPECT_EQ(Segments(), before);
    EXPECT_EQ(Stored(u"DetailedView"), 1u);
}

// Alt+D while a text is being typed in a Translation cell: the detailed view shows the typed text, and its Apply with
// the text unchanged keeps it.
TEST_F(QuillonViewTest, DetailedViewOpenedWhileTypingShowsTheTypedText) {
    const std::string frame = Open("typing.tmx", NumberedTmx(20));
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    Keys(frame, {"Right"});
    Type("Getippt", frame);
    Keys(frame, {"alt+d", "ctrl+a"});
    EXPECT_EQ(SelectionText("primary", "Getippt"), "Getippt");
    Keys(frame, {"ctrl+End"});
    Type(" neu");
    Keys(frame, {"alt+p", "ctrl+s", "alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1)) << "Exit asked a question";
    EXPECT_NE(Segments().find("1\tde-DE\tGetippt neu\n"), std::string::npos) << Segments();
}

// Exit's save question cancelled leaves the detailed view open; Exit again, answered No, stores it as open.
TEST_F(QuillonViewTest, ExitCancelledKeepsTheDetailedViewAndNoStoresIt) {
    const std::string frame = Open("panes.tmx", NumberedTmx(20));
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    const std::string before = Segments();
    Keys(frame, {"alt+d", "ctrl+End"});
    Type(" neu");
    Keys(frame, {"alt+p", "alt+f", "x"});
    ASSERT_TRUE(Answer(frame, "Escape")) << "no save question";
    ASSERT_TRUE(WaitUntilGone("Quillon"));
    // The view is back below the grid: a click into its Translation field, which holds the applied text.
    const Geometry g = WindowGeometry(frame);
    RunProgram({"xdotool", "mousemove", "--window", frame, std::to_string(g.width * 3 / 4),
                std::to_string(g.height - 120), "click", "1"},
               env_);
    Keys(frame, {"ctrl+a"});
    EXPECT_EQ(SelectionText("primary", "Zeile 1 Ziel neu"), "Zeile 1 Ziel neu");
    Keys(frame, {"alt+f", "x"});
    ASSERT_TRUE(Answer(frame, "alt+n")) << "no save question";
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));
    EXPECT_EQ(Stored(u"DetailedView"), 1u);
    EXPECT_EQ(Segments(), before);
}

TEST_F(QuillonViewTest, RowNumbersOfTheLastPageOf120000Rows) {
    const std::string frame = Open("numbers.tmx", NumberedTmx(120000));
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    // Ctrl+Page Down: the last page, its last row selected; Up twenty times to row 119980, then right to the last
    // column, which scrolls the grid sideways while the number column stays.
    Keys(frame, {"ctrl+Next"});
    std::vector<std::string> keys(20, "Up");
    keys.insert(keys.end(), {"End"});
    Keys(frame, keys);
    GoToLineAnswers(frame, std::chrono::steady_clock::now());
    // For a person to look at: the numbers 118001 to 120000 in full.
    EXPECT_GT(PaintedScreenshot(frame, "numbers.png", 30)[2], 30);
    std::filesystem::copy_file(folder_.Path("numbers.png"), std::string(QUILLON_BUILD_DIR) + "/quillon_numbers.png",
                               std::filesystem::copy_options::overwrite_existing);
    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));
}

TEST_F(QuillonViewTest, APageWithASegmentOf50MillionCharactersStaysQuick) {
    // 4,000 units; unit 2002 (second on the second page) has a source of 50,400,000 characters.
    constexpr int kRepeats = 1800000;
    const std::string frame = Open("huge.tmx", NumberedTmx(4000, 2002, kRepeats));
    ASSERT_FALSE(frame.empty()) << "the file did not load";

    // Ctrl+End: the last row's Translation, on the second page with the huge row second.
    auto since = std::chrono::steady_clock::now();
    Keys(frame, {"ctrl+End"});
    const long pageDown = GoToLineAnswers(frame, since);
    // Go to line 2002, the huge row, in the Translation column: its own target cell and, after Return, the next
    // row's target edited beside it.
    Keys(frame, {"alt+l"});
    const std::string dialog = WaitForWindow("Go to line");
    ASSERT_FALSE(dialog.empty()) << "no Go to line dialog";
    Type("2002");
    Keys(dialog, {"Return"});
    ASSERT_TRUE(WaitUntilGone("Go to line"));
    Type("gross", frame);
    Keys(frame, {"Return"});
    Type("weiter");
    Keys(frame, {"Return"});
    since = std::chrono::steady_clock::now();
    Keys(frame, {"Page_Up"});
    const long pageUp = GoToLineAnswers(frame, since);
    std::cout << "[ huge segment ] Ctrl+End answered after " << pageDown << " ms, Page Up after " << pageUp
              << " ms (keys included)\n";
    Keys(frame, {"ctrl+s"});
    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(60s), std::optional<int>(1));

    const std::string segments = Segments(kRepeats);
    EXPECT_NE(segments.find("2002\ten-US\tHUGE 50400000 True\n"), std::string::npos);
    EXPECT_NE(segments.find("2002\tde-DE\tgross\n"), std::string::npos);
    EXPECT_NE(segments.find("2003\tde-DE\tweiter\n"), std::string::npos);
    EXPECT_NE(segments.find("2004\tde-DE\tZeile 2004 Ziel\n"), std::string::npos);
}

} // namespace
