// The language-pair dialog of the real quillon under Xvfb, on a profile with no stored settings (the default pair
// EN-US / RU-RU) and a memory in en-US and de-DE: Return takes the preselected pair and the file opens; the source
// list opened with the mouse and closed with Esc leaves the dialog as it was, and OK then opens the file.
#include "tests/quillon_gui/quillon_fixture.h"

namespace {

class QuillonPairDialogTest : public QuillonProcessTest {
  protected:
    // Starts quillon on the sample memory with its standard error written to a file, and returns the pair
    // dialog's id.
    std::string StartOnSample() {
        file_ = folder_.Write("memory.tmx", SampleTmx());
        launcher_ = {"sh", "-c", "exec \"$0\" \"$@\" 2>\"" + folder_.Path("stderr.txt") + "\""};
        StartQuillon({file_});
        return WaitForWindow("Select Language Pair");
    }
    // The first row's texts as Ctrl+C copies its Source and Translation cells.
    std::pair<std::string, std::string> FirstRow(const std::string& frame) {
        Keys(frame, {"ctrl+Home", "ctrl+c"});
        std::string source = ClipboardText("Text number 1");
        Keys(frame, {"Right", "ctrl+c"});
        return {source, ClipboardText("Text Nummer 1")};
    }
    std::string file_;
};

TEST_F(QuillonPairDialogTest, AFirstFileOnAFreshProfileOpensWithThePreselectedPair) {
    const std::string dialog = StartOnSample();
    ASSERT_FALSE(dialog.empty()) << "no language-pair dialog";
    Keys(dialog, {"Return"});
    const std::string frame = WaitForWindow("memory.tmx - Quillon");
    ASSERT_FALSE(frame.empty()) << "the preselected pair did not open the file";
    EXPECT_GT(PaintedScreenshot(frame, "first-open.png", 16)[2], 16);
    EXPECT_EQ(FirstRow(frame), std::make_pair(std::string("Text number 1"), std::string("Text Nummer 1")));

    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
    std::u16string src, tgt;
    Store().ReadString(RootKey::CurrentUser, kSettings, u"SrcLang", &src);
    Store().ReadString(RootKey::CurrentUser, kSettings, u"TgtLang", &tgt);
    EXPECT_EQ(src, u"en-US");
    EXPECT_EQ(tgt, u"de-DE");
}

TEST_F(QuillonPairDialogTest, TheSourceListClosedWithEscKeepsTheDialogAndOkOpensTheFile) {
    const std::string dialog = StartOnSample();
    ASSERT_FALSE(dialog.empty()) << "no language-pair dialog";
    // A click on the source list (at the dialog's top right) opens it as a window of its own.
    const long before = VisibleWindows();
    RunProgram({"xdotool", "mousemove", "--window", dialog, "200", "25", "click", "1"}, env_);
    WaitUntil([&] { return VisibleWindows() != before; }, 20s, 100ms);
    ASSERT_GT(VisibleWindows(), before) << "the source list did not open";
    Screenshot("root", "list-open.png");

    // Esc goes to the open list (the key is sent as it is, without moving the focus to the dialog).
    RunProgram({"xdotool", "key", "Escape"}, env_);
    WaitUntil([&] { return VisibleWindows() == before; }, 20s, 100ms);
    EXPECT_EQ(VisibleWindows(), before) << "the list is still open, or a box came up";
    EXPECT_EQ(WaitForWindow("Select Language Pair"), dialog) << "Esc closed the dialog";

    Keys(dialog, {"Return"}); // OK
    const std::string frame = WaitForWindow("memory.tmx - Quillon");
    ASSERT_FALSE(frame.empty()) << "OK did not open the file";
    EXPECT_EQ(FirstRow(frame), std::make_pair(std::string("Text number 1"), std::string("Text Nummer 1")));
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
    const std::string errors = ReadFile(folder_.Path("stderr.txt"));
    EXPECT_EQ(errors.find("assert"), std::string::npos) << errors;
}

} // namespace
