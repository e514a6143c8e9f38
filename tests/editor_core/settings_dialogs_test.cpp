#include <gtest/gtest.h>

#include "editor/core/profile.h"
#include "editor/core/settings_dialogs.h"
#include "tests/scratch_folder.h"

namespace {

class SettingsDialogsTest : public ::testing::Test {
  protected:
    SettingsDialogsTest() : state_(keystore::KeyStore(folder_.Path("registry"))) { state_.LoadSettings(); }
    bool StoreHasSettings() const {
        return state_.Store().KeyExists(keystore::RootKey::CurrentUser, profile::kSettingsKey) ==
               keystore::Status::Ok;
    }

    ScratchFolder folder_;
    AppState state_;
};

TEST_F(SettingsDialogsTest, LanguagePairPreselection) {
    struct Case {
        std::vector<const char16_t*> languages;
        const char16_t* src;
        const char16_t* tgt;
        int source, target;
    };
    // Where a stored code is missing (or the target repeats the source), the first entry of another language.
    const Case cases[] = {
        {{u"DE-DE", u"EN-US", u"FR-FR"}, u"en-us", u"IT-IT", 1, 0}, // target missing: DE-DE, not EN-US again
        {{u"de-DE", u"en-US"}, u"EN-US", u"RU-RU", 1, 0},           // a first file on a fresh profile
        {{u"EN-US", u"FR-FR"}, u"en-us", u"RU-RU", 0, 1},
        {{u"DE-DE", u"EN-US"}, u"IT-IT", u"de-de", 1, 0},           // source missing: the first beside the target
        {{u"DE-DE", u"EN-US", u"FR-FR"}, u"IT-IT", u"en-us", 0, 1},
        {{u"DE-DE", u"FR-FR"}, u"EN-US", u"RU-RU", 0, 1},           // neither stored code present
        {{u"DE-DE", u"FR-FR"}, u"fr-fr", u"de-de", 1, 0},           // both present: kept
        {{u"DE-DE", u"EN-US"}, u"en-US", u"EN-US", 1, 0},           // a stored pair of one language
        {{u"JA-JP"}, u"EN-US", u"RU-RU", 0, 0},                     // one entry: entry 0
        {{u"JA-JP"}, u"ja-jp", u"JA-JP", 0, 0},
        {{}, u"EN-US", u"RU-RU", 0, 1},                             // no file: the stored pair
    };
    for (const Case& c : cases) {
        state_.FileLanguages.RemoveAll();
        for (const char16_t* l : c.languages)
            state_.FileLanguages.Add(l);
        state_.SrcLang = c.src;
        state_.TgtLang = c.tgt;
        LangPairLists lists = PreselectLangPair(state_);
        EXPECT_EQ(lists.source, c.source) << "case " << &c - cases;
        EXPECT_EQ(lists.target, c.target) << "case " << &c - cases;
        if (c.languages.empty()) {
            ASSERT_EQ(lists.entries.GetCount(), 2);
            EXPECT_EQ(*lists.entries.ElementAt(0), c.src);
            EXPECT_EQ(*lists.entries.ElementAt(1), c.tgt);
        } else {
            EXPECT_EQ(lists.entries.GetCount(), int(c.languages.size()));
        }
    }
}

TEST_F(SettingsDialogsTest, LanguagePairSavedOnlyWhenChanged) {
    EXPECT_FALSE(AcceptLangPair(state_, u"en-us", u"ru-ru"));
    EXPECT_FALSE(StoreHasSettings());
    EXPECT_EQ(state_.SrcLang, u"EN-US");
    EXPECT_TRUE(AcceptLangPair(state_, u"de-DE", u"de-DE")); // the same code twice is allowed
    AppState reloaded(state_.Store());
    reloaded.LoadSettings();
    EXPECT_EQ(reloaded.SrcLang, u"de-DE");
    EXPECT_EQ(reloaded.TgtLang, u"de-DE");
    EXPECT_TRUE(AcceptLangPair(state_, u"", u"fr")); // typed texts are taken as typed, also when empty
    EXPECT_EQ(state_.SrcLang, u"");
}

TEST_F(SettingsDialogsTest, ChosenFont) {
    AcceptChosenFont(state_, u"DejaVu Sans", 11, 600, true);
    EXPECT_EQ(state_.GridFontFace, u"DejaVu Sans");
    EXPECT_EQ(state_.GridFontSize, u"11");
    EXPECT_EQ(state_.GridBold, 600);
    EXPECT_EQ(state_.GridItalic, 1);
    FontDisplay shown = DescribeFont(state_);
    EXPECT_EQ(shown.bold, u"No"); // only 700 counts as bold
    EXPECT_EQ(shown.italic, u"Yes");

    AcceptChosenFont(state_, u"Ab", 9, 700, false); // a two-character face is not taken
    EXPECT_EQ(state_.GridFontFace, u"DejaVu Sans");
    EXPECT_EQ(DescribeFont(state_).bold, u"Yes");
    EXPECT_EQ(DescribeFont(state_).italic, u"No");
    EXPECT_FALSE(StoreHasSettings()); // the caller saves on OK
}

TEST_F(SettingsDialogsTest, SplitCountRange) {
    struct Case {
        const char16_t* text;
        const char16_t* problem;
    };
    const Case cases[] = {
        {u"0", u"Please enter an integer between 1 and 1000000."},
        {u"1000001", u"Please enter an integer between 1 and 1000000."},
        {u"99999999999999999999", u"Please enter an integer between 1 and 1000000."},
        {u"1", u""},
        {u"1000000", u""},
        {u"0001", u""},
        {u"", u"Please enter an integer."},
        {u"-5", u"Please enter an integer."},
        {u"12a", u"Please enter an integer."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplitCountProblem(c.text), c.problem) << CStrW(c.text).ToUtf8().GetBuffer();
}

TEST_F(SettingsDialogsTest, SplitCountSavedWhenChanged) {
    AcceptSplitCount(state_, 1000);
    EXPECT_FALSE(StoreHasSettings());
    AcceptSplitCount(state_, 250);
    EXPECT_EQ(profile::ReadSettingInt(state_.Store(), u"NumSplitItems", 0), 250);
}

} // namespace
