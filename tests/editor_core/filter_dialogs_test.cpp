// The filter dialogs' rules: the standard-filter choice, the custom-filter list, Apply with its progress, stop
// and report of bad expressions, the editor's start and save, and the name of a new filter.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editor/core/filter_dialogs.h"
#include "editor/core/profile.h"
#include "tests/child_output.h"
#include "tests/editor_core/fake_ports.h"
#include "tests/editor_core/filter_fixture.h"
#include "text/files.h"

namespace {

using namespace filter_fixture;

class FilterDialogsTest : public ::testing::Test {
  protected:
    FilterDialogsTest() : state_(keystore::KeyStore(folder_.Path("registry"))) {
        LibraryStartup();
        state_.LoadSettings();
        filters_ = folder_.Path("Filters") + "/";
    }

    // Writes a filter file into the filter folder.
    void WriteFilter(const std::string& file, const std::u16string& text) {
        filter_fixture::WriteFilter(filters_, file, text);
    }
    CStrW Folder() const { return W(filters_); }

    void LoadModel() { LoadRows(folder_, model_); }

    ScratchFolder folder_;
    AppState state_;
    std::string filters_;
    CTmxModel model_;
};

TEST_F(FilterDialogsTest, StandardFilterChoiceIsStoredAndSaved) {
    for (int stored : {-1, 0, 6, 7, -5}) {
        state_.StdFilterNum = stored;
        EXPECT_EQ(StandardFilterSelection(state_), stored >= 0 && stored <= 6 ? stored : -1) << stored;
    }
    AcceptStandardFilter(state_, 5);
    EXPECT_EQ(state_.StdFilterNum, 5);
    EXPECT_EQ(profile::ReadSettingInt(state_.Store(), u"StdFilterNum", 0), 5);
    AcceptStandardFilter(state_, -1);
    EXPECT_EQ(profile::ReadSettingInt(state_.Store(), u"StdFilterNum", 0), -1);
}

TEST_F(FilterDialogsTest, ListIsSortedAndSelectsTheStoredFilter) {
    ScriptedPrompts prompts;
    CustomFilterChooser chooser(state_, prompts, nullptr, Folder());
    EXPECT_EQ(chooser.Fill(), -1); // no folder yet: an empty list
    EXPECT_EQ(chooser.List().GetCount(), 0);

    for (const char* f : {"b.pat", "A.pat", "a2.pat", "notes.txt"})
        WriteFilter(f, u"<SrcContains>x");
    std::filesystem::create_directories(filters_ + "sub.pat");
    state_.CustomFilterString = u"B";
    EXPECT_EQ(chooser.Fill(), 2);
    ASSERT_EQ(chooser.List().GetCount(), 3);
    EXPECT_TRUE(*chooser.List().names.ElementAt(0) == u"A");
    EXPECT_TRUE(*chooser.List().names.ElementAt(1) == u"a2");
    EXPECT_TRUE(*chooser.List().names.ElementAt(2) == u"b");
    state_.CustomFilterString = u"missing";
    EXPECT_EQ(chooser.Fill(), 0);

    CStrW text;
    EXPECT_TRUE(chooser.PrepareEdit(-1, text)); // the last entry
    EXPECT_TRUE(state_.CustomFilterString == u"b");
    EXPECT_TRUE(state_.CustomFilterPath == W(filters_ + "b.pat"));
    EXPECT_TRUE(text == u"<SrcContains>x");
    EXPECT_EQ(profile::ReadSettingString(state_.Store(), u"CustomFilterString", u""), u""); // Edit saves nothing

    EXPECT_TRUE(chooser.PrepareNew(text));
    EXPECT_TRUE(state_.CustomFilterString == u"Newfilter");
    EXPECT_TRUE(state_.CustomFilterPath == W(filters_ + "Newfilter.pat"));
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(FilterDialogsTest, ApplyRunsTheFilterWithProgressAndSavesTheChoice) {
    ASSERT_NO_FATAL_FAILURE(LoadModel());
    WriteFilter("errors.pat", u"<SrcContains>error");
    WriteFilter("nothing.pat", u"<SrcContains>absent");
    ScriptedPrompts prompts;
    RecordingProgress progress;
    CustomFilterChooser chooser(state_, prompts, &progress, Folder());
    ASSERT_EQ(chooser.Fill(), 0);

    // No document: the choice is saved and the dialog stays open.
    EXPECT_EQ(chooser.Apply(1, nullptr), CustomFilterChooser::ApplyResult::StayOpen);
    EXPECT_EQ(profile::ReadSettingString(state_.Store(), u"CustomFilterString", u""), u"nothing");

    EXPECT_EQ(chooser.Apply(0, &model_), CustomFilterChooser::ApplyResult::FilterOn);
    EXPECT_TRUE(state_.CustomFilterString == u"errors");
    EXPECT_EQ(profile::ReadSettingString(state_.Store(), u"CustomFilterString", u""), u"errors");
    ASSERT_EQ(model_.GetFilteredRowCount(), 2);
    EXPECT_EQ(model_.FilteredRows.ElementAt(0)->Ref, 1);
    EXPECT_EQ(model_.FilteredRows.ElementAt(1)->Ref, 3);
    EXPECT_EQ(progress.stopAllowed, (std::vector<bool>{true, false}));
    ASSERT_FALSE(progress.percents.empty());
    EXPECT_EQ(progress.percents.back(), 0);

    // A filter that matches nothing ends with Cancel and leaves the filter off.
    EXPECT_EQ(chooser.Apply(1, &model_), CustomFilterChooser::ApplyResult::NotOn);
    EXPECT_EQ(model_.FilterActive, 0);
}

TEST_F(FilterDialogsTest, StoppedRunKeepsThePreviousView) {
    ASSERT_NO_FATAL_FAILURE(LoadModel());
    WriteFilter("errors.pat", u"<SrcContains>error");
    WriteFilter("gone.pat", u"<SrcContains>gone");
    ScriptedPrompts prompts;
    RecordingProgress progress;
    CustomFilterChooser chooser(state_, prompts, &progress, Folder());
    chooser.Fill();
    ASSERT_EQ(chooser.Apply(0, &model_), CustomFilterChooser::ApplyResult::FilterOn);
    // The stop request set before the run starts, and set by the user once the run has reported its first row:
    // either way the run ends, offered the stop request, and the previous view stays.
    for (int stopAfter : {0, 1}) {
        progress.percents.clear();
        progress.stopAllowed.clear();
        progress.stopAfter = stopAfter;
        EXPECT_EQ(chooser.Apply(1, &model_), CustomFilterChooser::ApplyResult::NotOn);
        EXPECT_EQ(progress.stopAllowed, (std::vector<bool>{true, false}));
        EXPECT_EQ(progress.percents.size(), size_t(stopAfter) + 1) << "the run went on after the stop request";
        EXPECT_EQ(model_.FilterActive, 1);
        ASSERT_EQ(model_.GetFilteredRowCount(), 2);
        EXPECT_EQ(model_.FilteredRows.ElementAt(0)->Ref, 1);
    }
}

TEST_F(FilterDialogsTest, BadExpressionsAreToldOnceAndTheFilterStillApplies) {
    ASSERT_NO_FATAL_FAILURE(LoadModel());
    // Three groups: lines 1 and 5 are malformed, line 3 finds the rows.
    WriteFilter("mixed.pat", u"<SrcContainsRegexp>/(/\r\n**\r\n<SrcContains>error\r\n**\r\n<SrcContainsRegexp>/[/");
    ScriptedPrompts prompts;
    prompts.Expect(PromptKind::Failure, u"The filter was applied, but some of its regular expressions could not be "
                                        u"used:\nmalformed (they find nothing) on lines 1, 5");
    CustomFilterChooser chooser(state_, prompts, nullptr, Folder());
    chooser.Fill();
    EXPECT_EQ(chooser.Apply(0, &model_), CustomFilterChooser::ApplyResult::FilterOn);
    EXPECT_EQ(prompts.ShownPrompts().size(), 1u);

    // No row matched: the message says so (the filter is off) and still names the bad lines.
    WriteFilter("none.pat", u"<SrcContains>absent\r\n<SrcContainsRegexp>/(/");
    prompts.Expect(PromptKind::Failure, u"No row matched the filter, and some of its regular expressions could not "
                                        u"be used:\nmalformed (they find nothing) on line 2");
    chooser.Fill();
    EXPECT_EQ(chooser.Apply(1, &model_), CustomFilterChooser::ApplyResult::NotOn);
    EXPECT_EQ(model_.FilterActive, 0);

    CustomFilterResult complex;
    complex.TooComplexLines = {4};
    EXPECT_EQ(std::u16string(ExpressionProblemsText(complex).GetBuffer()),
              u"The filter was applied, but some of its regular expressions could not be used:\n"
              u"too complex for some rows (the condition failed there) on line 5");
    EXPECT_TRUE(ExpressionProblemsText(CustomFilterResult()).IsEmpty());
}

// Three files whose names look alike: "caf\xE9.pat" in four letters, "caf" E9 ".pat" (not UTF-8, shown as the first)
// and "caf" U+FFFD ".pat" (what the text decoding makes of the second). The list holds each file; Apply runs, Edit
// opens, and the next list (in this session, and in the next one from the stored name) selects the file chosen,
// never another one that looks the same.
TEST_F(FilterDialogsTest, LookAlikeNamesAreEachTheirOwnFilter) {
    ASSERT_NO_FATAL_FAILURE(LoadModel());
    const struct {
        std::string file;
        std::u16string shown, text;
        std::vector<int> rows;
    } cases[] = {
        // in the list's order
        {"caf\\xE9.pat", u"caf\\xE9", u"<SrcContains>gone", {2}},
        {"caf\xE9.pat", u"caf\\xE9", u"<SrcContains>error", {1, 3}},
        {"caf\xEF\xBF\xBD.pat", u"caf\uFFFD", u"<SrcContains>Press", {0}},
    };
    for (const auto& c : cases)
        WriteFilter(c.file, c.text);
    ScriptedPrompts prompts;
    CustomFilterChooser chooser(state_, prompts, nullptr, Folder());
    for (int k = 0; k < 3; ++k) {
        const auto& c = cases[k];
        SCOPED_TRACE(k);
        chooser.Fill();
        ASSERT_EQ(chooser.List().GetCount(), 3);
        EXPECT_EQ(NameBytesFromPath(*chooser.List().paths.ElementAt(k)), filters_ + c.file);
        EXPECT_EQ(std::u16string(chooser.List().ShownName(k).GetBuffer()), c.shown);

        ASSERT_EQ(chooser.Apply(k, &model_), CustomFilterChooser::ApplyResult::FilterOn);
        std::vector<int> rows;
        for (int r = 0; r < model_.GetFilteredRowCount(); ++r)
            rows.push_back(model_.FilteredRows.ElementAt(r)->Ref);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(chooser.Fill(), k);
        AppState next(keystore::KeyStore(folder_.Path("registry"))); // the next session: the stored name alone
        next.LoadSettings();
        CustomFilterChooser nextChooser(next, prompts, nullptr, Folder());
        EXPECT_EQ(nextChooser.Fill(), k);

        CStrW text;
        ASSERT_TRUE(chooser.PrepareEdit(k, text));
        EXPECT_EQ(std::u16string(text.GetBuffer()), c.text);
        EXPECT_EQ(std::u16string(CustomFilterEditor(state_, prompts, Folder()).Title().GetBuffer()),
                  u"Edit Custom Filter - " + c.shown);
    }
}

// Prompts that keep what they were told, one line each, and answer Yes to every question.
struct SaidPrompts : Prompts {
    std::string said;
    PromptAnswer Show(PromptKind kind, const CStrW& text) override {
        said += ToUtf8(text) + "\n";
        return kind == PromptKind::YesNo ? PromptAnswer::Yes : PromptAnswer::Ok;
    }
};

// A filter file that the user may write but not read (mode 0200), or neither (000): Apply and Edit say that it
// cannot be read and why, and Edit opens no editor (whose Save would write its empty text over the filter). New,
// saved under such a name after the question, says why the save failed. A file removed after the list was made is
// said at Apply; Edit opens it empty, as a filter of that name not yet saved.
TEST_F(FilterDialogsTest, AFilterThatCannotBeReadIsSaidAndNeverEditedEmpty) {
    ASSERT_NO_FATAL_FAILURE(LoadModel());
    const std::u16string filter = u"<SrcContains>error\r\n<TgtContains>x";
    for (const char* file : {"none.pat", "removed.pat", "write-only.pat"})
        WriteFilter(file, filter);
    chmod((filters_ + "none.pat").c_str(), 0);
    chmod((filters_ + "write-only.pat").c_str(), 0200);
    state_.SaveSettings();
    // The filters and the settings belong to that user, in a folder that anyone may enter.
    chmod(folder_.Path().c_str(), 0755);
    for (const std::string& folder : {filters_, folder_.Path("registry")}) {
        ASSERT_EQ(lchown(folder.c_str(), 65534, 65534), 0);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
    }

    const std::string said = OutputAsNobody([&] {
        SaidPrompts prompts;
        CustomFilterChooser chooser(state_, prompts, nullptr, Folder());
        std::string result;
        if (chooser.Fill() < 0 || chooser.List().GetCount() != 3)
            return std::string("(no list)");
        std::filesystem::remove(filters_ + "removed.pat");
        for (int k = 0; k < 3; ++k) {
            CStrW text(u"x");
            const bool on = chooser.Apply(k, &model_) == CustomFilterChooser::ApplyResult::FilterOn;
            const bool edit = chooser.PrepareEdit(k, text);
            result += std::string("apply ") + (on ? "on" : "off") + ", edit " +
                      (edit ? "opens \"" + ToUtf8(text) + "\"" : "refused") + "\n";
        }
        CStrW text;
        chooser.PrepareNew(text);
        CustomFilterEditor editor(state_, prompts, Folder(), true);
        const bool saved = editor.Save(CStrW(u"<SrcContains>new"),
                                       [&] { return AcceptFilterName(state_, prompts, Folder(), CStrW(u"none")); });
        result += saved ? "saved\n" : "not saved\n";
        return result + prompts.said;
    });
    const std::string none = "The filter \"none\" could not be read: Permission denied.\n" + filters_ + "none.pat\n";
    const std::string writeOnly =
        "The filter \"write-only\" could not be read: Permission denied.\n" + filters_ + "write-only.pat\n";
    EXPECT_EQ(said, "apply off, edit refused\n"
                    "apply off, edit opens \"\"\n"
                    "apply off, edit refused\n"
                    "not saved\n" +
                        none + none +
                        "The filter \"removed\" could not be read: No such file or directory.\n" + filters_ +
                        "removed.pat\n" + writeOnly + writeOnly +
                        "The filter none already exists. Replace it?\n"
                        "The filter \"none\" could not be saved: Permission denied.\n" +
                        filters_ + "none.pat\n");
    EXPECT_EQ(ReadBytes(filters_ + "none.pat"), Utf16File(filter));
    EXPECT_EQ(ReadBytes(filters_ + "write-only.pat"), Utf16File(filter));
}

TEST_F(FilterDialogsTest, EditorLoadsAndSavesTheFileByteForByte) {
    WriteFilter("x.pat", u"<SrcContains>a");
    ScriptedPrompts prompts;
    CustomFilterChooser chooser(state_, prompts, nullptr, Folder());
    chooser.Fill();
    CustomFilterEditor editor(state_, prompts, Folder());
    CStrW text;
    ASSERT_TRUE(chooser.PrepareEdit(0, text));
    EXPECT_TRUE(editor.Title() == u"Edit Custom Filter - x");
    EXPECT_TRUE(text == u"<SrcContains>a");
    // An existing file is replaced without a name; the editor's paragraphs (CR) become CR LF.
    EXPECT_TRUE(editor.Save(CStrW(u"A\rB"), [] {
        ADD_FAILURE() << "name asked for an existing file";
        return false;
    }));
    EXPECT_EQ(ReadBytes(filters_ + "x.pat"), std::string("\xFF\xFE" "A\0\r\0\n\0B\0", 10));
}

// A filter written by another editor in the ANSI code page, without a line end after its last letter: Apply finds
// the rows with that letter, and the editor shows it and saves it back.
TEST_F(FilterDialogsTest, AFilterFileThatEndsInACodePageLetterKeepsIt) {
    const std::u16string tmx = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<tmx version=\"1.4\">\r\n"
                               u"<header srclang=\"fr-FR\"/>\r\n<body>\r\n";
    std::u16string body;
    for (const char16_t* text : {u"caf\u00E9 noir", u"cafe", u"caf"})
        body += u"<tu>\r\n<tuv xml:lang=\"fr-FR\">\r\n<seg>" + std::u16string(text) +
                u"</seg>\r\n</tuv>\r\n<tuv xml:lang=\"en-US\">\r\n<seg>x</seg>\r\n</tuv>\r\n</tu>\r\n";
    const std::string path = folder_.Write("cafe.tmx", Utf16File(tmx + body + u"</body>\r\n</tmx>\r\n"));
    ASSERT_EQ(model_.LoadTmx(W(path), CStrW(u"fr-FR"), CStrW(u"en-US")), 1);
    ASSERT_EQ(model_.GetRowCount(), 3);
    std::filesystem::create_directories(filters_);
    std::ofstream(filters_ + "cafe.pat", std::ios::binary) << "<SrcContains>caf\xE9";

    ScriptedPrompts prompts;
    CustomFilterChooser chooser(state_, prompts, nullptr, Folder());
    ASSERT_EQ(chooser.Fill(), 0);
    ASSERT_EQ(chooser.Apply(0, &model_), CustomFilterChooser::ApplyResult::FilterOn);
    ASSERT_EQ(model_.GetFilteredRowCount(), 1);
    EXPECT_EQ(model_.FilteredRows.ElementAt(0)->Ref, 0);

    CustomFilterEditor editor(state_, prompts, Folder());
    CStrW text;
    ASSERT_TRUE(chooser.PrepareEdit(0, text));
    EXPECT_EQ(std::u16string(text.GetBuffer()), u"<SrcContains>caf\u00E9");
    ASSERT_TRUE(editor.Save(text, [] { return false; }));
    EXPECT_EQ(ReadBytes(filters_ + "cafe.pat"), Utf16File(u"<SrcContains>caf\u00E9"));
}

TEST_F(FilterDialogsTest, NewFilterIsNamedThenSavedAndListed) {
    ScriptedPrompts prompts;
    CustomFilterChooser chooser(state_, prompts, nullptr, Folder());
    CustomFilterEditor editor(state_, prompts, Folder());
    chooser.Fill();
    CStrW text;
    ASSERT_TRUE(chooser.PrepareNew(text));

    // A cancelled name ends the editor and writes nothing.
    EXPECT_TRUE(editor.Save(CStrW(u"<SrcContains>x"), [] { return false; }));
    EXPECT_FALSE(std::filesystem::exists(filters_));

    // Refused names are told and keep the name dialog open; then X is taken.
    prompts.Expect(PromptKind::Failure, u"Please enter a name for the filter.")
        .Expect(PromptKind::Failure, u"A filter name cannot contain \"/\" or \"\\\".")
        .Expect(PromptKind::Failure, u"A filter name cannot contain \"..\".")
        .Expect(PromptKind::Failure, u"A filter name cannot contain control characters.");
    for (const char16_t* refused : {u"", u"../up", u"a..b", u"tab\there"})
        EXPECT_FALSE(AcceptFilterName(state_, prompts, Folder(), CStrW(refused)));
    EXPECT_TRUE(state_.CustomFilterString == u"Newfilter");

    int asked = 0;
    EXPECT_TRUE(editor.Save(CStrW(u"<SrcContains>x\r<TgtContains>y"), [&] {
        ++asked;
        return AcceptFilterName(state_, prompts, Folder(), CStrW(u"X"));
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(state_.CustomFilterPath == W(filters_ + "X.pat"));
    EXPECT_EQ(ReadBytes(filters_ + "X.pat"), Utf16File(u"<SrcContains>x\r\n<TgtContains>y"));
    EXPECT_EQ(chooser.Fill(), 0);
    EXPECT_TRUE(*chooser.List().names.ElementAt(0) == u"X");
}

TEST_F(FilterDialogsTest, NewFilterUnderAnExistingNameAsksBeforeReplacing) {
    WriteFilter("X.pat", u"<SrcContains>old");
    WriteFilter("Newfilter.pat", u"<SrcContains>older");
    const std::string kept = Utf16File(u"<SrcContains>old"), keptNew = Utf16File(u"<SrcContains>older");
    ScriptedPrompts prompts;
    CustomFilterChooser chooser(state_, prompts, nullptr, Folder());
    chooser.Fill();
    CStrW text;
    ASSERT_TRUE(chooser.PrepareNew(text));
    EXPECT_TRUE(text == u"<SrcContains>older");
    CustomFilterEditor editor(state_, prompts, Folder(), true);

    // A new filter is always named, even when Newfilter.pat exists; the name is then asked about like any other.
    // No keeps the name dialog open and the files as they were; Yes replaces.
    prompts.Expect(PromptKind::YesNo, u"The filter Newfilter already exists. Replace it?", PromptAnswer::No)
        .Expect(PromptKind::YesNo, u"The filter X already exists. Replace it?", PromptAnswer::Yes);
    int asked = 0;
    EXPECT_TRUE(editor.Save(CStrW(u"<SrcContains>new"), [&] {
        EXPECT_FALSE(AcceptFilterName(state_, prompts, Folder(), CStrW(u"Newfilter")));
        EXPECT_EQ(ReadBytes(filters_ + "Newfilter.pat"), keptNew);
        EXPECT_EQ(ReadBytes(filters_ + "X.pat"), kept);
        ++asked;
        return AcceptFilterName(state_, prompts, Folder(), CStrW(u"X"));
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(state_.CustomFilterString == u"X");
    EXPECT_EQ(ReadBytes(filters_ + "X.pat"), Utf16File(u"<SrcContains>new"));
    EXPECT_EQ(ReadBytes(filters_ + "Newfilter.pat"), keptNew);

    // Editing an existing filter saves over it without a question.
    CustomFilterEditor existing(state_, prompts, Folder());
    EXPECT_TRUE(existing.Save(CStrW(u"<SrcContains>again"), [] {
        ADD_FAILURE() << "name asked for an existing filter";
        return false;
    }));
    EXPECT_EQ(ReadBytes(filters_ + "X.pat"), Utf16File(u"<SrcContains>again"));
}

TEST_F(FilterDialogsTest, FailedSaveIsToldAndKeepsTheEditorOpen) {
    // The filter folder's place is taken by a file: nothing can be written under it.
    std::ofstream(folder_.Path("Filters")) << "in the way";
    ScriptedPrompts prompts;
    state_.CustomFilterString = u"Newfilter";
    state_.CustomFilterPath = W(filters_ + "Newfilter.pat");
    prompts.Expect(PromptKind::Failure, u"The filter \"X\" could not be saved: Not a directory.\n" +
                                            std::u16string(W(filters_ + "X.pat").GetBuffer()));
    CustomFilterEditor editor(state_, prompts, Folder());
    EXPECT_FALSE(editor.Save(CStrW(u"<SrcContains>x"),
                             [&] { return AcceptFilterName(state_, prompts, Folder(), CStrW(u"X")); }));
    EXPECT_EQ(ReadBytes(folder_.Path("Filters")), "in the way");
}

} // namespace
