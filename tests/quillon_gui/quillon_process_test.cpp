// The real quillon program under a private Xvfb, driven with xdotool as a person would drive it.
#include "tests/quillon_gui/quillon_fixture.h"

namespace {

TEST_F(QuillonProcessTest, StartsShowsAboutAndExitsWithCodeOne) {
    StartQuillon();
    const std::string frame = WaitForWindow("Quillon");
    ASSERT_FALSE(frame.empty()) << "no main window";

    // The frame at its default size (on a fresh profile), with menus, tools and status bar drawn.
    const std::vector<long> shot = Screenshot(frame, "frame.png");
    EXPECT_EQ(shot[0], 1000);
    EXPECT_EQ(shot[1], 700);
    EXPECT_GT(shot[2], 16) << "the window looks blank";

    Keys(frame, {"alt+h", "a"});
    const std::string about = WaitForWindow("About Quillon");
    ASSERT_FALSE(about.empty()) << "Help > About did not open";
    Keys(about, {"Return"});
    EXPECT_TRUE(WaitUntilGone("About Quillon"));

    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(quillon_->Wait(20s), std::optional<int>(1));

    // The start wrote the schema version; Exit saved the settings and the rectangle.
    uint32_t version = 0, right = 0;
    EXPECT_EQ(Store().ReadDword(RootKey::CurrentUser, kSettings, u"Version", &version), keystore::Status::Ok);
    EXPECT_EQ(version, 9u);
    std::u16string src;
    EXPECT_EQ(Store().ReadString(RootKey::CurrentUser, kSettings, u"SrcLang", &src), keystore::Status::Ok);
    EXPECT_EQ(src, u"EN-US");
    EXPECT_EQ(Store().ReadDword(RootKey::CurrentUser, kSettings, u"Right", &right), keystore::Status::Ok);
}

TEST_F(QuillonProcessTest, AFileArgumentAsksForTheLanguagePair) {
    const std::string file = folder_.Write("memory.tmx", SampleTmx());
    const std::string before = ReadFile(file);

    // Cancelling the pair ends the open with its message, and a failed command-line open ends the program.
    StartQuillon({file});
    std::string dialog = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(dialog.empty()) << "no language-pair dialog";
    EXPECT_GT(Screenshot(dialog, "pair.png")[2], 8);
    Keys(dialog, {"Escape"});
    const std::string message = WaitForWindow("Quillon");
    ASSERT_FALSE(message.empty()) << "no cancel message";
    Keys(message, {"Return"});
    EXPECT_TRUE(quillon_->Wait(20s).has_value());
    EXPECT_EQ(ReadFile(file), before);

    // OK takes the preselected pair and saves it: the sorted list is de-DE, en-US; the source is the stored EN-US,
    // and the target, RU-RU being missing, is the second entry, en-US as well. The file holds no such pair, so the
    // open fails with its message and the program ends.
    StartQuillon({file});
    dialog = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(dialog.empty());
    Keys(dialog, {"Return"});
    const std::string failure = WaitForWindow("Quillon");
    ASSERT_FALSE(failure.empty());
    Keys(failure, {"Return"});
    EXPECT_TRUE(quillon_->Wait(20s).has_value());
    std::u16string src, tgt;
    Store().ReadString(RootKey::CurrentUser, kSettings, u"SrcLang", &src);
    Store().ReadString(RootKey::CurrentUser, kSettings, u"TgtLang", &tgt);
    EXPECT_EQ(src, u"en-US");
    EXPECT_EQ(tgt, u"en-US");
    EXPECT_EQ(ReadFile(file), before);
}

} // namespace
