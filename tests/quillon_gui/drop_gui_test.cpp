// Drops onto the real quillon under Xvfb, made as a person makes them: the mouse button goes down in a drag source
// (drag_source, a small window of the tests' own that offers a "text/uri-list"), the pointer moves onto Quillon's
// window, and the button goes up there.
#include "tests/quillon_gui/quillon_fixture.h"

namespace {

class QuillonDropTest : public QuillonProcessTest {
  protected:
    // Drags the URI list from a new drag source onto the middle of the window and drops it there; false when a step
    // did not come (the drag did not start, the window did not take it, or the drop did not copy the list).
    bool DropUriList(const std::string& window, const std::string& list) {
        const std::string log = folder_.Path("drag-" + std::to_string(++drags_) + ".log");
        ChildProcess source({DRAG_SOURCE_PROGRAM, log, list}, env_);
        const std::string from = WaitForWindow("Drag source");
        if (from.empty())
            return false;
        auto logged = [&](const std::string& line) { return ReadFile(log).find(line + "\n") != std::string::npos; };
        RunProgram({"xdotool", "mousemove", "--window", from, "100", "100", "mousedown", "1"}, env_);
        if (!WaitUntil([&] { return logged("begun 0"); }))
            return false;
        // Each move of the pointer is a motion of the drag, which asks the window under it whether it takes the drop:
        // the pointer moves a pixel to and fro over the window until its answer has come.
        const Geometry g = WindowGeometry(window);
        int moves = 0;
        const bool taken = WaitUntil(
            [&] {
                RunProgram({"xdotool", "mousemove", std::to_string(g.x + g.width / 2 + moves++ % 2),
                            std::to_string(g.y + g.height / 2)},
                           env_);
                return logged("action 2"); // copy
            },
            20s, 100ms);
        RunProgram({"xdotool", "mouseup", "1"}, env_);
        // The drag ends with the button: "ended 2" when the window took the list.
        return WaitUntil([&] { return ReadFile(log).find("ended ") != std::string::npos; }) && taken &&
               logged("ended 2");
    }

    // A window of the program captioned "Quillon" other than `other`: the frame, or a message box over it. The
    // toolkit's window of drags, a window of one pixel off the screen that bears the program's name too, does not
    // count.
    std::string WaitForQuillonWindow(const std::string& other = {}) {
        return WaitForWindowThat("Quillon",
                                 [&](const std::string& id) { return id != other && WindowGeometry(id).width > 1; });
    }

    int drags_ = 0;
};

// A file: URI whose host is another computer names that computer's file: dropped, it opens nothing (before, the file
// of the same path on this computer opened, and Save wrote it) and the message says why, also for a name whose byte
// is not UTF-8; the file of this computer that the same path names stays as it was. A file of this computer then
// opens from a drop.
TEST_F(QuillonDropTest, AFileOfAnotherComputerOpensNothingAndSaysWhy) {
    const std::string file = folder_.Write("a.tmx", SampleTmx());
    const std::string byteName = folder_.Write("caf\xE9.tmx", SampleTmx());
    StoreEnglishGermanPair();
    StartQuillon();
    const std::string frame = WaitForQuillonWindow();
    ASSERT_FALSE(frame.empty()) << "no main window";
    for (const std::string& uri : {"file://fileserver.example" + folder_.Path() + "/a.tmx",
                                   "file://otherhost" + folder_.Path() + "/caf%E9.tmx"}) {
        SCOPED_TRACE(uri);
        ASSERT_TRUE(DropUriList(frame, uri + "\r\n")) << "the drop did not happen";
        const std::string box = WaitForQuillonWindow(frame);
        ASSERT_FALSE(box.empty()) << "nothing was said (the pair dialog shows when the local file was opened)";
        EXPECT_EQ(MessageText(box), uri + " cannot be opened: it is not a file of this computer's folders.");
        Keys(box, {"Return"});
        ASSERT_TRUE(Closed(box));
        WaitUntilIdle();
        EXPECT_TRUE(WaitForWindow("Select Language Pair", {}, 0ms).empty()) << "a file was opened";
    }

    ASSERT_TRUE(DropUriList(frame, "file://" + folder_.Path() + "/a.tmx\r\n")) << "the drop did not happen";
    const std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty()) << "the dropped file was not opened";
    Keys(pair, {"Return"});
    EXPECT_FALSE(WaitForWindow("a\\.tmx - Quillon").empty()) << "the dropped file did not load";
    WaitUntilIdle();
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
    EXPECT_EQ(ReadFile(file), SampleTmx());
    EXPECT_EQ(ReadFile(byteName), SampleTmx());
}

// A list that holds a file of this computer among entries that name none: the refused entries are said, each with
// its whole URI, and the local file then opens (before, it opened and the refused entries were not said).
TEST_F(QuillonDropTest, AListSaysItsRefusedEntriesAndOpensItsLocalFile) {
    const std::string file = folder_.Write("b.tmx", SampleTmx());
    StoreEnglishGermanPair();
    StartQuillon();
    const std::string frame = WaitForQuillonWindow();
    ASSERT_FALSE(frame.empty()) << "no main window";
    const std::string remote = "file://fileserver.example" + folder_.Path() + "/a.tmx";
    const std::string web = "https://example.org/c.tmx";
    ASSERT_TRUE(DropUriList(frame, remote + "\r\nfile://" + file + "\r\n" + web + "\r\n")) << "the drop did not happen";
    const std::string box = WaitForQuillonWindow(frame);
    ASSERT_FALSE(box.empty()) << "the refused entries were not said";
    EXPECT_EQ(MessageText(box), "These dropped items cannot be opened: they are not files of this computer's "
                                "folders.\n" +
                                    remote + "\n" + web);
    Keys(box, {"Return"});
    ASSERT_TRUE(Closed(box));
    const std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty()) << "the local file was not opened";
    Keys(pair, {"Return"});
    EXPECT_FALSE(WaitForWindow("b\\.tmx - Quillon").empty()) << "the dropped file did not load";
    WaitUntilIdle();
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
    EXPECT_EQ(ReadFile(file), SampleTmx());
}

} // namespace
