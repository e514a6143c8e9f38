// The language-pair dialog of the real quillon under Xvfb, on a profile with no stored settings (the default pair
// EN-US / RU-RU) and a memory in en-US and de-DE: Return takes the preselected pair and the file opens.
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
    EXPECT_GT(Screenshot(frame, "first-open.png")[2], 16);
    EXPECT_EQ(FirstRow(frame), std::make_pair(std::string("Text number 1"), std::string("Text Nummer 1")));

    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(quillon_->Wait(20s), std::optional<int>(1));
    std::u16string src, tgt;
    Store().ReadString(RootKey::CurrentUser, kSettings, u"SrcLang", &src);
    Store().ReadString(RootKey::CurrentUser, kSettings, u"TgtLang", &tgt);
    EXPECT_EQ(src, u"en-US");
    EXPECT_EQ(tgt, u"de-DE");
}

} // namespace
