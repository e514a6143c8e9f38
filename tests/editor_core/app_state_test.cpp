/*
 * Tests AppState and the profile helpers against a KeyStore kept in a scratch folder. They cover
 * loading and saving the seventeen stored settings, type or name mismatches on read, the two
 * resets, the schema-version check that empties the settings key, recent files, integer settings
 * and the restored frame rectangle. The later tests pair a KeyStore with profile::SettingsNotices
 * and ScriptedPrompts, so each message the user would see is checked word for word. They cover
 * damaged stores, stores that cannot be moved aside, and another process holding the store's lock
 * while the exit saves.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "editor/core/app_state.h"
#include "editor/core/profile.h"
#include "tests/editor_core/fake_ports.h"
#include "tests/scratch_folder.h"
#include "tests/store_faults.h"

using keystore::KeyStore;
using keystore::RootKey;
using keystore::Status;

namespace {

constexpr RootKey kUser = RootKey::CurrentUser;

class AppStateTest : public ::testing::Test {
  protected:
    // Builds a new KeyStore on each call over the same "registry" folder, so a read through one
    // call sees what an earlier call's instance wrote.
    KeyStore Store() const { return KeyStore(folder_.Path("registry")); }
    // Copies exactly GetLength code units from the buffer, so the result does not depend on a
    // terminator.
    static std::u16string Str(const CStrW& s) { return std::u16string(s.GetBuffer(), s.GetLength()); }

    ScratchFolder folder_;
};

// The seventeen values AppState holds when the store supplies none of them. They are expected
// after construction alone and also after LoadSettings from an empty, mistyped, emptied or
// unreadable store.
void ExpectStoredDefaults(const AppState& s) {
    EXPECT_EQ(s.SrcLang, u"EN-US");
    EXPECT_EQ(s.TgtLang, u"RU-RU");
    EXPECT_EQ(s.GridFontFace, u"Tahoma");
    EXPECT_EQ(s.GridFontSize, u"8");
    EXPECT_EQ(s.GridFontColor, 0u);
    EXPECT_EQ(s.GridFontBgColor, 15794175u);
    EXPECT_EQ(s.GridBold, 400);
    EXPECT_EQ(s.GridItalic, 0);
    EXPECT_EQ(s.NumSplitItems, 1000);
    EXPECT_EQ(s.UseRegExp, 0);
    EXPECT_EQ(s.SearchString, u"");
    EXPECT_EQ(s.ReplaceString, u"");
    EXPECT_EQ(s.SearchIgnoreCase, 0);
    EXPECT_EQ(s.SearchReverse, 0);
    EXPECT_EQ(s.SearchRegexMode, 0);
    EXPECT_EQ(s.CustomFilterString, u"");
    EXPECT_EQ(s.StdFilterNum, 0);
}

// The constructor already sets the stored defaults and the session fields, such as ColumnCount 2,
// CurRow -1, FreshSearch 1 and ColWidthSource 200. LoadSettings on a missing key changes none of
// them and adds no file languages.
TEST_F(AppStateTest, DefaultsWithoutAStoredSection) {
    AppState s(Store());
    ExpectStoredDefaults(s);
    EXPECT_EQ(s.ColumnCount, 2);
    EXPECT_EQ(s.CurRow, -1);
    EXPECT_EQ(s.FreshSearch, 1);
    EXPECT_EQ(s.ColWidthSource, 200);
    s.LoadSettings();
    ExpectStoredDefaults(s);
    EXPECT_EQ(s.FileLanguages.GetCount(), 0);
}

// The test expects EnumValues to list the seventeen names in exactly this order. It also checks
// their types: StdFilterNum goes in as a DWORD and GridFontSize as a string.
TEST_F(AppStateTest, SaveWritesTheSeventeenValuesWithTheirTypes) {
    AppState s(Store());
    s.SrcLang = u"de-DE";
    s.GridFontBgColor = 0xFFFFFFFFu;
    s.StdFilterNum = -1;
    s.SearchString = u"/a+/i";
    s.SaveSettings();

    std::vector<keystore::Value> values;
    ASSERT_EQ(Store().EnumValues(kUser, profile::kSettingsKey, &values), Status::Ok);
    std::vector<std::u16string> names;
    for (const auto& v : values)
        names.push_back(v.name);
    EXPECT_EQ(names, (std::vector<std::u16string>{u"SrcLang", u"TgtLang", u"GridFontFace", u"GridFontSize",
                                                  u"GridFontColor", u"GridFontBgColor", u"GridBold", u"GridItalic",
                                                  u"NumSplitItems", u"UseRegExp", u"SearchString", u"ReplaceString",
                                                  u"SearchIgnoreCase", u"SearchReverse", u"SearchRegexMode",
                                                  u"CustomFilterString", u"StdFilterNum"}));
    // -1 is stored as its 32-bit pattern 0xFFFFFFFF, and the reload below turns that pattern back
    // into -1.
    uint32_t dword = 0;
    EXPECT_EQ(Store().ReadDword(kUser, profile::kSettingsKey, u"StdFilterNum", &dword), Status::Ok);
    EXPECT_EQ(dword, 0xFFFFFFFFu);
    std::u16string text;
    EXPECT_EQ(Store().ReadString(kUser, profile::kSettingsKey, u"GridFontSize", &text), Status::Ok);
    EXPECT_EQ(text, u"8");

    AppState again(Store());
    again.LoadSettings();
    EXPECT_EQ(again.SrcLang, u"de-DE");
    EXPECT_EQ(again.GridFontBgColor, 0xFFFFFFFFu);
    EXPECT_EQ(again.StdFilterNum, -1);
    EXPECT_EQ(again.SearchString, u"/a+/i");
}

// A value whose stored type is not the one LoadSettings reads is skipped and the default kept.
// This covers a string for a number, a DWORD for a string, and a QWORD for a DWORD.
TEST_F(AppStateTest, AValueOfAnotherTypeReadsAsItsDefault) {
    KeyStore store = Store();
    ASSERT_EQ(store.WriteString(kUser, profile::kSettingsKey, u"GridBold", u"700"), Status::Ok);
    ASSERT_EQ(store.WriteDword(kUser, profile::kSettingsKey, u"SrcLang", 7), Status::Ok);
    ASSERT_EQ(store.WriteQword(kUser, profile::kSettingsKey, u"NumSplitItems", 5), Status::Ok);
    ASSERT_EQ(store.WriteString(kUser, profile::kSettingsKey, u"tgtlang", u"fr-FR"), Status::Ok); // names ignore case
    AppState s(store);
    s.LoadSettings();
    EXPECT_EQ(s.GridBold, 400);
    EXPECT_EQ(s.SrcLang, u"EN-US");
    EXPECT_EQ(s.NumSplitItems, 1000);
    EXPECT_EQ(s.TgtLang, u"fr-FR");
}

// The dirty lambda changes every field either reset touches, so each expectation shows whether
// that reset keeps or clears the field.
TEST_F(AppStateTest, ResetsKeepOrClearTheDocumentStateAndReloadTheStoredValues) {
    AppState s(Store());
    s.LoadSettings();
    auto dirty = [](AppState& a) {
        a.Modified = 1;
        a.DocPath = u"/tmp/a.tmx";
        a.ColWidthSource = 320;
        a.RemoveRtfAll = 1;
        a.TargetRow = 12;
        a.StdFilterNum = 3;
        a.CustomFilterPath = u"/f/x.pat";
        a.FileLanguages.Add(u"EN-US");
        a.FirstRow = 2000;
        a.TotalRows = 5000;
        a.PageRows = 2000;
        a.ColumnCount = 5;
        a.CurRow = a.CurCol = a.PrevRow = a.PrevCol = 3;
        a.DetailRow = 4;
        a.DetailSource = u"src";
        a.FreshSearch = 0;
        a.MatchSelected = 1;
        // Never saved, so any reset that reloads the store brings back EN-US.
        a.SrcLang = u"xx-XX"; // changed in memory only
    };

    dirty(s);
    // With false, the document's fields are kept: Modified, path, column widths, RemoveRtfAll,
    // TargetRow, filter path, languages and PageRows. The row window, cursor, detail and search
    // state are cleared, and the stored settings are reloaded.
    s.ResetRowWindow(false);
    EXPECT_EQ(s.Modified, 1);
    EXPECT_EQ(s.DocPath, u"/tmp/a.tmx");
    EXPECT_EQ(s.ColWidthSource, 320);
    EXPECT_EQ(s.RemoveRtfAll, 1);
    EXPECT_EQ(s.TargetRow, 12);
    EXPECT_EQ(s.StdFilterNum, 0); // stored value reloaded
    EXPECT_EQ(s.CustomFilterPath, u"/f/x.pat");
    EXPECT_EQ(s.FileLanguages.GetCount(), 1);
    EXPECT_EQ(s.FirstRow, 0);
    EXPECT_EQ(s.TotalRows, 0);
    EXPECT_EQ(s.PageRows, 2000);
    EXPECT_EQ(s.ColumnCount, 2);
    EXPECT_EQ(s.CurRow, -1);
    EXPECT_EQ(s.PrevCol, -1);
    EXPECT_EQ(s.DetailRow, -1);
    EXPECT_EQ(s.DetailSource, u"");
    EXPECT_EQ(s.FreshSearch, 1);
    EXPECT_EQ(s.MatchSelected, 0);
    EXPECT_EQ(s.SrcLang, u"EN-US");
    // true also clears PageRows, from 2000 to 0.
    s.ResetRowWindow(true);
    EXPECT_EQ(s.PageRows, 0);

    dirty(s);
    // ResetAll clears the document's fields as well, then reloads the stored settings.
    s.ResetAll();
    EXPECT_EQ(s.Modified, 0);
    EXPECT_EQ(s.DocPath, u"");
    EXPECT_EQ(s.ColWidthSource, 200);
    EXPECT_EQ(s.RemoveRtfAll, 0);
    EXPECT_EQ(s.TargetRow, -1);
    EXPECT_EQ(s.CustomFilterPath, u"");
    EXPECT_EQ(s.FileLanguages.GetCount(), 0);
    EXPECT_EQ(s.PageRows, 0);
    EXPECT_EQ(s.SrcLang, u"EN-US");
    EXPECT_EQ(s.StdFilterNum, 0); // -1, then the stored value
}

// CheckSettingsSchema returns true when it empties the key. That happens when Version is missing
// or below 9. Left and the recent files go with the key, Version 9 is then written, and another
// program's key is left alone. The 0x80000000 case is kept, so the version is not read as a
// negative signed number.
TEST_F(AppStateTest, SchemaCheckEmptiesTheWholeKeyBelowVersionNine) {
    struct Case {
        const char* name;
        bool writeVersion;
        uint32_t version;
        bool kept;
    };
    const Case cases[] = {{"8", true, 8, false}, {"none", false, 0, false}, {"9", true, 9, true},
                          {"10", true, 10, true}, {"0x80000000", true, 0x80000000u, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        KeyStore store(folder.Path("registry"));
        if (c.writeVersion)
            store.WriteDword(kUser, profile::kSettingsKey, u"Version", c.version);
        store.WriteString(kUser, profile::kSettingsKey, u"SrcLang", u"de-DE");
        store.WriteDword(kUser, profile::kSettingsKey, u"Left", 40);
        store.WriteString(kUser, profile::kRecentFilesKey, u"File1", u"/tmp/a.tmx");
        store.WriteString(kUser, u"Software\\Varnholt\\Tarnwick", u"Source", u"/x"); // another program's key

        // true means the key was emptied, so it is expected exactly when the case is not kept.
        EXPECT_EQ(profile::CheckSettingsSchema(store), !c.kept);
        uint32_t version = 0;
        EXPECT_EQ(store.ReadDword(kUser, profile::kSettingsKey, u"Version", &version), Status::Ok);
        EXPECT_EQ(version, c.kept ? c.version : 9u);
        AppState s(store);
        s.LoadSettings();
        EXPECT_EQ(s.SrcLang, c.kept ? u"de-DE" : u"EN-US");
        EXPECT_EQ(profile::ReadSettingInt(store, u"Left", -1), c.kept ? 40 : -1);
        EXPECT_EQ(profile::LoadRecentFiles(store).size(), c.kept ? 1u : 0u);
        std::u16string other;
        EXPECT_EQ(store.ReadString(kUser, u"Software\\Varnholt\\Tarnwick", u"Source", &other), Status::Ok);
    }
}

// A Version stored as a string is treated as missing. The key is emptied, so SrcLang falls back to
// the given default "none", and Version is rewritten as the DWORD 9.
TEST_F(AppStateTest, AVersionOfAnotherTypeCountsAsMissing) {
    KeyStore store = Store();
    store.WriteString(kUser, profile::kSettingsKey, u"Version", u"9");
    store.WriteString(kUser, profile::kSettingsKey, u"SrcLang", u"de-DE");
    EXPECT_TRUE(profile::CheckSettingsSchema(store));
    EXPECT_EQ(profile::ReadSettingString(store, u"SrcLang", u"none"), u"none");
    EXPECT_EQ(profile::ReadSettingInt(store, u"Version", 0), 9);
}

// Only the first four of five paths are kept. A later save of one path replaces the whole list,
// and none of the earlier entries remain.
TEST_F(AppStateTest, RecentFilesKeepFourInOrder) {
    KeyStore store = Store();
    profile::SaveRecentFiles(store, {u"/a.tmx", u"/b.tmx", u"/c.tmx", u"/d.tmx", u"/e.tmx"});
    EXPECT_EQ(profile::LoadRecentFiles(store), (std::vector<std::u16string>{u"/a.tmx", u"/b.tmx", u"/c.tmx", u"/d.tmx"}));
    profile::SaveRecentFiles(store, {u"/b.tmx"});
    EXPECT_EQ(profile::LoadRecentFiles(store), (std::vector<std::u16string>{u"/b.tmx"}));
}

// A negative value round-trips. A name never written returns the caller's default, here 77.
TEST_F(AppStateTest, SettingIntsWriteInOneGo) {
    KeyStore store = Store();
    profile::WriteSettingInts(store, {{u"Left", -20}, {u"Top", 10}});
    EXPECT_EQ(profile::ReadSettingInt(store, u"Left", 0), -20);
    EXPECT_EQ(profile::ReadSettingInt(store, u"Top", 0), 10);
    EXPECT_EQ(profile::ReadSettingInt(store, u"Right", 77), 77);
}

} // namespace

#include "editor/core/frame_rect.h"

namespace {

// A stored rectangle is returned only when left < right and it shares area with some display;
// otherwise the fallback is returned. For example, -300..200 across overlaps the first display's
// 0..1280 and is kept. -900..-100 ends left of 0, and 4000..4600 starts right of 3200, so both
// fall back.
TEST_F(AppStateTest, FrameRectangleRestoredWhenOnADisplay) {
    const std::vector<ScreenRect> displays = {{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}};
    const ScreenRect fallback{140, 162, 1140, 862};
    KeyStore store = Store();
    EXPECT_EQ(RestoreFrameRect(store, displays, fallback), fallback); // nothing stored

    struct Case {
        ScreenRect stored;
        bool kept;
    };
    const Case cases[] = {
        {{100, 50, 900, 650}, true},
        {{2000, 100, 2600, 700}, true},   // on the second display
        {{-300, -20, 200, 400}, true},    // partly off the screen
        {{4000, 100, 4600, 700}, false},  // off every display
        {{-900, 100, -100, 700}, false},
        {{500, 500, 500, 900}, false},    // no width
        {{800, 100, 100, 700}, false},    // reversed
    };
    for (const Case& c : cases) {
        SaveFrameRect(store, c.stored);
        EXPECT_EQ(RestoreFrameRect(store, displays, fallback), c.kept ? c.stored : fallback)
            << c.stored.left << "," << c.stored.top;
    }
    // With Bottom gone the stored rectangle is incomplete, so the fallback comes back.
    store.DeleteValue(keystore::RootKey::CurrentUser, profile::kSettingsKey, u"Bottom");
    EXPECT_EQ(RestoreFrameRect(store, displays, fallback), fallback);
}

} // namespace

namespace {

// KeyStore alone neither empties nor rewrites an unreadable file. The schema check returns false,
// the load replaces the in-memory "xx" with the defaults, and the save leaves the garbage byte for
// byte.
TEST_F(AppStateTest, ACorruptStoreReadsAsDefaultsAndIsKept) {
    std::filesystem::create_directories(folder_.Path("registry"));
    const std::string garbage = "not a key store";
    folder_.Write("registry/registry.dat", garbage);
    KeyStore store = Store();
    EXPECT_FALSE(profile::CheckSettingsSchema(store));
    AppState s(store);
    s.SrcLang = u"xx";
    s.LoadSettings();
    ExpectStoredDefaults(s);
    s.SaveSettings();
    std::ifstream in(folder_.Path("registry/registry.dat"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

} // namespace

namespace {

// Widens each byte to one code unit, so only ASCII text converts faithfully.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The exit's changes of the store, each as the program makes it: in one batch, which waits for a held lock once
// however long the steps between its changes take.
void SaveAsAtExit(AppState& s) {
    // Held until the function returns, so the three changes below share one wait for a held lock
    // and one notice.
    const KeyStore::Batch exit(s.Store());
    s.SaveSettings();
    profile::WriteSettingInts(s.Store(), {{u"ScrollPages", 0}, {u"DetailedView", 0}});
    profile::SaveRecentFiles(s.Store(), {u"/a.tmx"});
}

// Each store that cannot be read is said once at start-up, moved aside whole, and fresh settings are written.
TEST_F(AppStateTest, ADamagedStoreIsSaidMovedAsideAndWrittenAfresh) {
    // The three cases are an empty file, a file of other bytes, and a folder where the store file
    // should be. The third reason is the system's error text for that folder.
    const struct {
        const char* bytes; // null: a folder in the store's place
        const char* reason;
    } cases[] = {{"", "the file is empty"},
                 {"not a key store at all", "it is not a settings store"},
                 {nullptr, "Is a directory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ScratchFolder folder;
        std::filesystem::create_directories(folder.Path("registry"));
        const std::string path = folder.Path("registry/registry.dat");
        if (c.bytes)
            folder.Write("registry/registry.dat", c.bytes);
        else
            std::filesystem::create_directory(path);
        KeyStore store(folder.Path("registry"));
        ScriptedPrompts prompts;
        // Registers the exact text of the one Failure prompt that Start is expected to show, built
        // from the store's path and the case's reason.
        prompts.Expect(PromptKind::Failure,
                       U16("Quillon's settings in " + path + " could not be read (" + c.reason +
                           "). It starts with its default settings; the damaged file was kept as " + path +
                           ".damaged."));
        profile::SettingsNotices notices(prompts);
        // Start shows the notice and renames the damaged file or folder to path + ".damaged". The
        // checks below read its bytes there.
        notices.Start(store);
        if (c.bytes) {
            std::ifstream in(path + ".damaged", std::ios::binary);
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.bytes);
        } else {
            EXPECT_TRUE(std::filesystem::is_directory(path + ".damaged"));
        }
        AppState s(store);
        s.LoadSettings();
        ExpectStoredDefaults(s);
        s.SrcLang = u"de-DE";
        SaveAsAtExit(s);
        // Read through a fresh KeyStore, so this shows the exit's save reached the newly written
        // store, along with Version 9.
        EXPECT_EQ(profile::ReadSettingString(KeyStore(folder.Path("registry")), u"SrcLang", u""), u"de-DE");
        EXPECT_EQ(profile::ReadSettingInt(store, u"Version", 0), 9);
    }
}

// A damaged store that cannot be moved aside (a folder the user may not change) is said once; the settings are
// not saved and nothing more is said.
TEST_F(AppStateTest, ADamagedStoreThatCannotBeMovedIsSaidOnce) {
    std::filesystem::create_directories(folder_.Path("registry"));
    const std::string path = folder_.Path("registry/registry.dat");
    folder_.Write("registry/registry.dat", "damaged");
    ASSERT_EQ(chmod(folder_.Path().c_str(), 0755), 0);
    // The registry folder loses write permission, so renaming the damaged file inside it fails
    // with "Permission denied", as the expected text says.
    ASSERT_EQ(chmod(folder_.Path("registry").c_str(), 0555), 0);
    const std::u16string expected =
        U16("Quillon's settings in " + path +
            " could not be read (it is not a settings store). It starts with its default settings and cannot save "
            "settings: the damaged file could not be moved aside (Permission denied).");
    // Only the lambda's boolean reaches EXPECT_TRUE, so the prompt checks inside it are returned
    // rather than asserted.
    EXPECT_TRUE(AsNobody([&] {
        KeyStore store(folder_.Path("registry"));
        ScriptedPrompts prompts;
        prompts.Expect(PromptKind::Failure, expected);
        profile::SettingsNotices notices(prompts);
        notices.Start(store);
        AppState s(store);
        SaveAsAtExit(s);
        // Exactly one prompt: Start said it, and the later SaveAsAtExit added nothing.
        return prompts.ShownPrompts().size() == 1 && prompts.ShownPrompts()[0].text == expected;
    }));
    // Gives write permission back to the owner before the file is read.
    chmod(folder_.Path("registry").c_str(), 0700);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "damaged");
    EXPECT_FALSE(std::filesystem::exists(path + ".damaged"));
}

// While another process holds the store's lock the exit waits once, says that the settings were not saved and why,
// and goes on; a later save in the session that meets the lock again says it again.
TEST_F(AppStateTest, AHeldLockAtExitIsWaitedOnOnceAndSaid) {
    KeyStore store = Store();
    // The 300 ms wait appears in the expected message as "300 milliseconds".
    store.SetLockWait(std::chrono::milliseconds(300));
    ScriptedPrompts prompts;
    profile::SettingsNotices notices(prompts);
    notices.Start(store);
    AppState s(store);
    const std::u16string said = U16("Quillon's settings were not saved in " + store.StorePath() +
                                    " (another program kept it locked for 300 milliseconds).");
    LockHolder holder(folder_.Path("registry"));
    // Checked so the lock tests cannot pass without a lock really being held.
    ASSERT_TRUE(holder.Held());
    s.SrcLang = u"de-DE";
    prompts.Expect(PromptKind::Failure, said);
    SaveAsAtExit(s);
    // One wait for the whole three-change batch. SrcLang was not written, so the caller's default
    // "none" is read.
    EXPECT_EQ(s.Store().LockWaits(), 1);
    EXPECT_EQ(profile::ReadSettingString(store, u"SrcLang", u"none"), u"none");

    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    // A later SaveSettings outside any batch meets the still-held lock, waits a second time and
    // shows the same message again, so LockWaits reaches 2.
    prompts.Expect(PromptKind::Failure, said);
    s.SaveSettings();
    EXPECT_EQ(s.Store().LockWaits(), 2);
    holder.Release();
    // Once the lock is released the same in-memory settings save normally.
    s.SaveSettings();
    EXPECT_EQ(profile::ReadSettingString(store, u"SrcLang", u""), u"de-DE");
}

// Exit changes the store before and after its questions (the detailed view's, Close's save question), and the user
// reads each box as long as they like: as one batch, the whole exit waits for a held lock once and says so once.
TEST_F(AppStateTest, AnExitWithQuestionsWaitsForAHeldLockOnce) {
    // Each prompt sleeps 400 ms before answering, longer than the 300 ms lock wait. The test then
    // expects the batch to wait only once, even with a 400 ms pause between its changes.
    const auto wait = std::chrono::milliseconds(300), reading = std::chrono::milliseconds(400);
    class SlowPrompts : public ScriptedPrompts {
      public:
        explicit SlowPrompts(std::chrono::milliseconds reading) : reading_(reading) {}
        PromptAnswer Show(PromptKind kind, const CStrW& text) override {
            std::this_thread::sleep_for(reading_);
            return ScriptedPrompts::Show(kind, text);
        }

      private:
        std::chrono::milliseconds reading_;
    } prompts(reading);
    KeyStore store = Store();
    store.SetLockWait(wait);
    profile::SettingsNotices notices(prompts);
    notices.Start(store);
    AppState s(store);
    LockHolder holder(folder_.Path("registry"));
    ASSERT_TRUE(holder.Held());
    prompts.Expect(PromptKind::Failure, U16("Quillon's settings were not saved in " + store.StorePath() +
                                            " (another program kept it locked for 300 milliseconds)."));
    {
        // SaveAsAtExit opens its own Batch inside this one. With LockWaits expected to be 1, the
        // nested batch adds no further wait.
        KeyStore::Batch exit(s.Store());
        s.SaveSettings();
        std::this_thread::sleep_for(reading); // Close's question
        SaveAsAtExit(s);
    }
    EXPECT_EQ(s.Store().LockWaits(), 1);
    // Only the one lock notice is shown, despite the changes both before and after the simulated
    // question.
    EXPECT_EQ(prompts.ShownPrompts().size(), 1u);
}

} // namespace

