// Find and replace, the detailed view and the scroll-pages bar in the real quillon under Xvfb: Ctrl+H, Replace all
// with a function chain, an edit applied in the detailed view, save, and the file holds both; an edit left pending
// in the detailed view is asked about on Close; Alt+S shows the scroll-pages bar and moving it pages the grid.
#include "tests/quillon_gui/quillon_fixture.h"

namespace {

std::string SearchTmx(int units) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<tmx version=\"1.4\">\n"
                       "<header creationtool=\"test\" srclang=\"en-US\" datatype=\"plaintext\">\n</header>\n<body>\n";
    for (int i = 1; i <= units; ++i) {
        const std::string n = std::to_string(i);
        text += "<tu tuid=\"" + n + "\">\n<tuv xml:lang=\"en-US\">\n<seg>Row " + n +
                " colour source</seg>\n</tuv>\n<tuv xml:lang=\"de-DE\">\n<seg>Zeile " + n +
                " Farbe</seg>\n</tuv>\n</tu>\n";
    }
    text += "</body>\n</tmx>\n";
    std::string bytes = "\xFF\xFE"; // UTF-16LE: the text is ASCII
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// The ASCII units of a UTF-16LE file (the mark dropped).
std::string ReadAscii(const std::string& path) {
    const std::string bytes = ReadFile(path);
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] == 0 ? bytes[i] : '?';
    return text;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class QuillonSearchTest : public QuillonProcessTest {
  protected:
    // Waits until three screenshots of the window 300 ms apart are the same (WaitUntil's bounds); a failure when
    // the window does not come to rest.
    void WaitUntilStill(const std::string& window) {
        const auto shot = [&](const char* name) {
            RunProgram({"import", "-window", window, folder_.Path(name)}, env_);
            return ReadAscii(folder_.Path(name));
        };
        std::string last = shot("still-a.png");
        int still = 0;
        EXPECT_TRUE(WaitUntil(
            [&] {
                std::this_thread::sleep_for(300ms);
                std::string now = shot("still-b.png");
                still = now == last ? still + 1 : 0;
                last = std::move(now);
                return still >= 2;
            },
            20s, 0ms))
            << "the window did not come to rest";
    }

    // The top left of the grid (row numbers, the first rows' sources): another page shows other ones.
    std::string FirstRowsPicture(const std::string& window) {
        RunProgram({"import", "-window", window, "-crop", "400x150+0+95", "+repage", folder_.Path("rows.png")}, env_);
        return ReadFile(folder_.Path("rows.png"));
    }

    // Writes a file of `units` units, starts quillon on it with the stored pair and returns the frame's id.
    std::string Open(const std::string& name, int units) {
        file_ = folder_.Write(name, SearchTmx(units));
        return OpenWithPair(file_);
    }
    std::string file_;
};

TEST_F(QuillonSearchTest, ReplaceAllWithAFunctionChainIsSaved) {
    const std::string frame = Open("search.tmx", 40);
    ASSERT_FALSE(frame.empty()) << "the file did not load";

    Keys(frame, {"ctrl+h"});
    const std::string dialog = WaitForWindow("Replace");
    ASSERT_FALSE(dialog.empty()) << "Ctrl+H opened no dialog";
    Keys(dialog, {}); // the search text has the focus
    RunProgram({"xdotool", "type", "--delay", "40", "/(colour)/"}, env_, 20s);
    Keys(dialog, {"Tab"});
    RunProgram({"xdotool", "type", "--delay", "40", "(?1$&toupper{})"}, env_, 20s);
    Keys(dialog, {"alt+r", "alt+a"});
    const std::string done = WaitForWindow("Quillon");
    ASSERT_FALSE(done.empty()) << "no message after Replace all";
    Keys(done, {"Return"});
    ASSERT_TRUE(WaitUntilGone("Quillon"));
    Keys(dialog, {"alt+c"});
    ASSERT_TRUE(WaitUntilGone("Replace"));

    // The detailed view shows the current row; text added to its target and applied reaches the grid's row.
    Keys(frame, {"alt+d"});
    Keys(frame, {"ctrl+End"});
    RunProgram({"xdotool", "type", "--delay", "40", " neu"}, env_, 20s);
    Keys(frame, {"alt+p"});

    Keys(frame, {"ctrl+s"});
    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));
    const std::string saved = ReadAscii(file_);
    EXPECT_EQ(Count(saved, "COLOUR source"), 40u);
    EXPECT_EQ(Count(saved, "colour"), 0u);
    EXPECT_EQ(Count(saved, "Zeile 7 Farbe"), 1u);
    EXPECT_EQ(Count(saved, "Zeile 1 Farbe neu"), 1u);
}

TEST_F(QuillonSearchTest, GoToLineSelectsTheRowOnItsPage) {
    const std::string frame = Open("lines.tmx", 5000);
    ASSERT_FALSE(frame.empty()) << "the file did not load";

    Keys(frame, {"alt+l"});
    const std::string dialog = WaitForWindow("Go to line");
    ASSERT_FALSE(dialog.empty()) << "Alt+L opened no dialog";
    Keys(dialog, {});
    RunProgram({"xdotool", "type", "--delay", "40", "4500"}, env_, 20s);
    Keys(dialog, {"Return"});
    ASSERT_TRUE(WaitUntilGone("Go to line"));
    // Typing replaces the selected cell's text: row 4500's source.
    Keys(frame, {});
    RunProgram({"xdotool", "type", "--delay", "40", "Edited4500"}, env_, 20s);
    Keys(frame, {"Return", "ctrl+s"});
    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));
    const std::string saved = ReadAscii(file_);
    EXPECT_EQ(Count(saved, "Edited4500"), 1u);
    EXPECT_EQ(Count(saved, "Row 4500 colour source"), 0u);
    EXPECT_EQ(Count(saved, "Zeile 4500 Farbe"), 1u);
}

uint32_t StoredSetting(const keystore::KeyStore& store, std::u16string_view name) {
    uint32_t value = 0;
    EXPECT_EQ(store.ReadDword(RootKey::CurrentUser, kSettings, name, &value), keystore::Status::Ok);
    return value;
}

TEST_F(QuillonSearchTest, ClosingAsksAboutAPendingDetailedEditAndYesSavesIt) {
    const std::string frame = Open("close.tmx", 5);
    ASSERT_FALSE(frame.empty()) << "the file did not load";

    Keys(frame, {"alt+d", "ctrl+End"});
    RunProgram({"xdotool", "type", "--delay", "40", " offen"}, env_, 20s);
    Keys(frame, {"alt+f", "c"});
    const std::string apply = WaitForWindow("Quillon");
    ASSERT_FALSE(apply.empty()) << "Close did not ask about the detailed view's edit";
    Keys(apply, {"Return"}); // Yes: apply the edit
    const std::string save = WaitForWindow("Quillon", apply);
    ASSERT_FALSE(save.empty()) << "Close did not ask to save the applied edit";
    Keys(save, {"Return"}); // Yes: save
    ASSERT_FALSE(WaitForWindow("Quillon", save).empty()) << "the document did not close";
    EXPECT_EQ(StoredSetting(Store(), u"DetailedView"), 1u);

    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));
    const std::string saved = ReadAscii(file_);
    EXPECT_EQ(Count(saved, "Zeile 1 Farbe offen"), 1u);
    EXPECT_EQ(Count(saved, "Zeile 2 Farbe"), 1u);
}

TEST_F(QuillonSearchTest, TheScrollPagesBarPagesTheGrid) {
    const std::string frame = Open("pages.tmx", 5000);
    ASSERT_FALSE(frame.empty()) << "the file did not load";

    Keys(frame, {"alt+s"}); // the bar takes the focus
    WaitUntilIdle();
    const std::string firstPage = FirstRowsPicture(frame);
    Keys(frame, {"End"});
    // The view's timer changes the page once the thumb has rested, however late a busy machine runs it: wait for
    // the other page, then until the window has stopped changing.
    ASSERT_TRUE(WaitUntil([&] { return FirstRowsPicture(frame) != firstPage; })) << "the page did not change";
    WaitUntilStill(frame);
    // Click a cell of the page now shown and type over its source text.
    RunProgram({"xdotool", "mousemove", "--window", frame, "200", "200", "click", "1"}, env_, 10s);
    RunProgram({"xdotool", "type", "--delay", "40", "Paged"}, env_, 20s);
    Keys(frame, {"Return", "ctrl+s"});
    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));
    const std::string saved = ReadAscii(file_);
    ASSERT_EQ(Count(saved, "Paged"), 1u);
    const size_t tuid = saved.rfind("tuid=\"", saved.find("Paged"));
    ASSERT_NE(tuid, std::string::npos);
    EXPECT_GT(std::stoi(saved.substr(tuid + 6)), 2000) << "the edited row is on the first page";
    EXPECT_EQ(StoredSetting(Store(), u"ScrollPages"), 1u);
}

} // namespace
