#include <gtest/gtest.h>

#include "editor/core/command_ids.h"
#include "tests/editor_core/document_fixture.h"

using namespace doc_test;

namespace {

class SaveCloseTest : public DocFixture {
  protected:
    std::u16string SaveQuestion(const std::string& path) {
        return u"Do you want to save changes to " + FromUtf8(path) + u"?";
    }
    // The target text of row 0 in the file at path, loaded on its own.
    std::u16string TargetInFile(const std::string& path) {
        CTmxModel m;
        m.LoadTmx(W(path), CStrW(u"EN-US"), CStrW(u"RU-RU"));
        CStrW t;
        m.GetViewRowTargetText(0, t);
        return std::u16string(t.GetBuffer(), t.GetLength());
    }
};

TEST_F(SaveCloseTest, SaveEditSaveThenCloseWithoutSavingKeepsTheSecondSave) {
    const std::string path = OpenSample();
    EditTarget(0, u"first");
    ASSERT_TRUE(doc->OnFileSave());
    EXPECT_FALSE(state.WorkCopyPath.IsEmpty());
    EXPECT_EQ(state.Modified, 0);
    const std::string copy = ToUtf8(state.WorkCopyPath);
    EXPECT_EQ(copy.substr(0, Docs().size() + 1), Docs() + "/");
    EditTarget(0, u"second");
    ASSERT_TRUE(doc->OnFileSave());
    EXPECT_EQ(ToUtf8(state.WorkCopyPath), copy);
    EditTarget(0, u"third");
    prompts.Expect(PromptKind::YesNoCancel, SaveQuestion(path), PromptAnswer::No);
    doc->OnFileClose();
    EXPECT_TRUE(doc->CloseProceeded());
    EXPECT_FALSE(doc->IsLoaded());
    EXPECT_EQ(TargetInFile(path), u"second");
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
    EXPECT_EQ(frame.title, "");
    for (int id : {cmd::kGlobalRemoveRtf, cmd::kGlobalRemoveXml1, cmd::kGlobalRemoveXml2})
        EXPECT_FALSE(commands.IsChecked(id));
    EXPECT_FALSE(commands.IsEnabled(cmd::kFileSave));
    EXPECT_TRUE(commands.IsEnabled(cmd::kSelectLangPair));
}

TEST_F(SaveCloseTest, CloseAnsweringYesSavesAndMovesTheCopyKeepingTheMode) {
    const std::string path = OpenSample();
    chmod(path.c_str(), 0640);
    EditTarget(0, u"kept");
    prompts.Expect(PromptKind::YesNoCancel, SaveQuestion(path), PromptAnswer::Yes);
    doc->OnFileClose();
    EXPECT_EQ(TargetInFile(path), u"kept");
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
}

TEST_F(SaveCloseTest, CloseStoresTheViewModesThenClosesThemBeforeAskingToSave) {
    const std::string path = OpenSample();
    view.scrollPages = false;
    view.detailed = true;
    view.onCloseModes = [&] {
        EXPECT_EQ(profile::ReadSettingInt(state.Store(), u"DetailedView", 0), 1);
        EXPECT_EQ(profile::ReadSettingInt(state.Store(), u"ScrollPages", 1), 0);
        EditTarget(0, u"applied on close"); // the detailed view's pending edit, applied
    };
    prompts.Expect(PromptKind::YesNoCancel, SaveQuestion(path), PromptAnswer::Yes);
    doc->OnFileClose();
    EXPECT_EQ(view.closedModes, 1);
    EXPECT_FALSE(doc->IsLoaded());
    EXPECT_EQ(TargetInFile(path), u"applied on close");
}

TEST_F(SaveCloseTest, CloseWithoutAnySaveAnsweringNoLeavesTheFile) {
    const std::string path = OpenSample();
    const std::string before = ReadFile(path);
    EditTarget(0, u"lost");
    prompts.Expect(PromptKind::YesNoCancel, SaveQuestion(path), PromptAnswer::No);
    doc->OnFileClose();
    EXPECT_EQ(ReadFile(path), before);
    // No question at the next Close.
    doc->OnFileClose();
    EXPECT_TRUE(doc->CloseProceeded());
}

TEST_F(SaveCloseTest, CancelKeepsTheDocumentModified) {
    const std::string path = OpenSample();
    EditTarget(0, u"edited");
    prompts.Expect(PromptKind::YesNoCancel, SaveQuestion(path), PromptAnswer::Cancel);
    EXPECT_FALSE(doc->OnAppExit());
    EXPECT_TRUE(doc->IsLoaded());
    EXPECT_EQ(state.Modified, 1);
    EXPECT_EQ(Target(0), u"edited");
}

TEST_F(SaveCloseTest, SaveWithNothingChangedWritesNothing) {
    const std::string path = OpenSample();
    const std::string before = ReadFile(path);
    EXPECT_TRUE(doc->OnFileSave());
    doc->SetModified(); // modified, but the model holds no change
    EXPECT_TRUE(doc->OnFileSave());
    EXPECT_EQ(state.Modified, 0);
    EXPECT_TRUE(state.WorkCopyPath.IsEmpty());
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(doc->OnAppExit());
}

TEST_F(SaveCloseTest, SaveToAnotherPathWritesTheFullFileOnly) {
    OpenSample();
    EditTarget(0, u"other");
    // The document's own file named another way still goes to the working copy.
    ASSERT_TRUE(doc->OnSaveDocument(W(Docs() + "/./sub/../memory.tmx")));
    EXPECT_FALSE(state.WorkCopyPath.IsEmpty());
    EditTarget(0, u"elsewhere");
    ASSERT_TRUE(doc->OnSaveDocument(W(Doc("copy.tmx"))));
    EXPECT_EQ(state.Modified, 1);
    EXPECT_EQ(TargetInFile(Doc("copy.tmx")), u"elsewhere");
}

// A full disk (RLIMIT_FSIZE) during Save and during Close's Yes: each failure is reported, the document stays
// modified, the file on disk is the last successful save and no temporary file is left.
TEST_F(SaveCloseTest, FullDiskDuringSaveAndClose) {
    const std::string path = WriteUtf16Tmx("memory.tmx", TmxText(400));
    const int code = RunInChild([&] {
        FixedPrompts answers(PromptAnswer::Yes);
        ports.prompts = &answers;
        CQuillonDoc d(state, ports);
        docPtr = &d;
        if (!d.OnOpenDocument(W(path)))
            return 1;
        d.Model().SetViewRowTargetText(0, CStrW(u"saved"));
        d.SetModified();
        if (!d.OnFileSave())
            return 2;
        const std::string copy = ToUtf8(state.WorkCopyPath);
        const std::string saved = ReadFile(copy);
        d.Model().SetViewRowTargetText(0, CStrW(u"lost"));
        d.SetModified();
        struct rlimit lim {4096, RLIM_INFINITY};
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &lim);
        if (d.OnFileSave())
            return 3;
        if (state.Modified != 1 || ToUtf8(state.WorkCopyPath) != copy || ReadFile(copy) != saved)
            return 4;
        if (answers.shown.size() != 1 || answers.shown[0].find("could not be written") == std::string::npos)
            return 5;
        d.OnFileClose(); // Yes: the save fails again, the document stays open
        if (d.CloseProceeded() || !d.IsLoaded() || state.Modified != 1)
            return 6;
        answers.answer = PromptAnswer::No;
        d.OnFileClose(); // No: the last successful save takes the document's place
        if (!d.CloseProceeded() || ReadFile(path) != saved)
            return 7;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
    EXPECT_EQ(TargetInFile(path), u"saved");
}

// The first Save in a folder where no file can be made: reported, nothing recorded, the original unchanged.
TEST_F(SaveCloseTest, UnwritableFolder) {
    const std::string path = OpenSample();
    const std::string before = ReadFile(path);
    chmod(scratch.Path().c_str(), 0755);
    chmod(Docs().c_str(), 0755);
    chmod(path.c_str(), 0644);
    const int code = RunInChild([&] {
        // Root writes anywhere: the check runs as another user when the test runs as root.
        if (geteuid() == 0 ? setuid(65534) != 0 : chmod(Docs().c_str(), 0555) != 0)
            return 1;
        FixedPrompts answers(PromptAnswer::Yes);
        doc->Ports().prompts = &answers;
        EditTarget(0, u"nowhere");
        if (doc->OnFileSave() || state.Modified != 1 || !state.WorkCopyPath.IsEmpty())
            return 2;
        if (answers.shown.size() != 1 || answers.shown[0].find(Docs()) == std::string::npos)
            return 3;
        doc->OnFileClose();
        if (doc->CloseProceeded() || !doc->IsLoaded())
            return 4;
        return 0;
    });
    chmod(Docs().c_str(), 0755);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
}

TEST_F(SaveCloseTest, AFailedMoveSaysWhereTheSavedCopyLies) {
    const std::string path = OpenSample();
    EditTarget(0, u"moved?");
    ASSERT_TRUE(doc->OnFileSave());
    const std::string copy = ToUtf8(state.WorkCopyPath);
    // The document's name taken by a folder: the rename cannot replace it.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    std::filesystem::create_directory(path + "/keep");
    const std::string name = copy.substr(copy.rfind('/') + 1);
    ASSERT_EQ(Names(Docs()), (std::vector<std::string>{"memory.tmx", name}));
    prompts.Expect(PromptKind::Failure, FromUtf8("The saved document could not replace " + path +
                                                 ": Is a directory\nThe saved copy is kept as " + copy + "."));
    doc->OnFileClose();
    EXPECT_TRUE(std::filesystem::exists(copy));
}

// ---- New ----

class NewTest : public DocFixture {};

TEST_F(NewTest, FirstNewAtStartUpOnlyInitialises) {
    EXPECT_TRUE(doc->OnNewDocument());
    EXPECT_FALSE(doc->FirstNewPending());
    EXPECT_FALSE(doc->IsLoaded());
}

TEST_F(NewTest, ThreeEmptyUnits) {
    doc->OnNewDocument(); // the start-up's
    const std::string path = Doc("new/fresh.tmx");
    files.Answer({true, W(path), 0});
    dialogs.splitCount = 3;
    ASSERT_TRUE(doc->OnNewDocument());
    EXPECT_EQ(dialogs.newFileModes, std::vector<int>{1});
    EXPECT_EQ(state.NewFileMode, 0);
    EXPECT_EQ(state.NumSplitItems, 3);
    ASSERT_EQ(files.requests.size(), 1u);
    EXPECT_TRUE(files.requests[0].save);
    EXPECT_EQ(files.requests[0].defaultExtension, u".tmx");

    const std::u16string units = [&] {
        const std::string b = ReadFile(path);
        std::u16string u(b.size() / 2, u'\0');
        std::memcpy(u.data(), b.data(), u.size() * 2);
        return u;
    }();
    const std::u16string start = u"\uFEFF<?xml version=\"1.0\" ?>\r\n<!DOCTYPE tmx SYSTEM \"tmx14.dtd\">\r\n";
    EXPECT_EQ(units.substr(0, start.size()), start);
    EXPECT_NE(units.find(u"\r\n\t srclang=\"EN-US\"\r\n"), std::u16string::npos);
    EXPECT_EQ(units.find(u"@@-##"), std::u16string::npos);
    std::u16string tail = u"</header>\r\n<body>\r\n";
    for (int i = 0; i < 3; ++i)
        tail += u"<tu>\r\n<tuv xml:lang=\"EN-US\">\r\n<seg></seg>\r\n</tuv>\r\n<tuv xml:lang=\"RU-RU\">\r\n<seg></seg>"
                u"\r\n</tuv>\r\n</tu>\r\n";
    tail += u"</body>\r\n</tmx>\r\n";
    ASSERT_GE(units.size(), tail.size());
    EXPECT_EQ(units.substr(units.size() - tail.size()), tail);
    EXPECT_EQ(doc->Model().GetViewRowCount(), 3);
    EXPECT_EQ(ToUtf8(state.DocPath), path);
    EXPECT_EQ(frame.title, "fresh.tmx");
    EXPECT_TRUE(commands.IsEnabled(cmd::kFileSaveAs));
}

TEST_F(NewTest, TheSourceLanguageIsEscapedInTheHeader) {
    const CStrW head = BuildNewDocumentHead(CStrW(u"E\"N&<"));
    EXPECT_GE(head.Find(CStrW(u"srclang=\"E&quot;N&amp;&lt;\"")), 0);
}

TEST_F(NewTest, AnExistingFileIsReplacedOnlyAfterAYes) {
    doc->OnNewDocument();
    const std::string path = WriteUtf16Tmx("kept.tmx", TmxText(12));
    const std::string before = ReadFile(path);
    files.Answer({true, W(path), 0});
    prompts.Expect(PromptKind::YesNo, u"The file kept.tmx already exists. Overwrite?", PromptAnswer::No);
    EXPECT_FALSE(doc->OnNewDocument());
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_TRUE(dialogs.newFileModes.empty());
}

TEST_F(NewTest, NewAfterACommandLineOpenRunsCloseAndAsks) {
    OpenSample(); // clears the first-New flag
    files.Answer({false, {}, 0});
    EXPECT_FALSE(doc->OnNewDocument());
    EXPECT_FALSE(doc->IsLoaded()); // Close ran
    dialogs.splitCount = 0;        // and a cancelled count makes nothing
    files.Answer({true, W(Doc("none.tmx")), 0});
    EXPECT_FALSE(doc->OnNewDocument());
    EXPECT_FALSE(std::filesystem::exists(Doc("none.tmx")));
}

// ---- Global tag commands ----

class GlobalTagsTest : public DocFixture {
  protected:
    std::string Checks() {
        std::string s;
        for (int id : {cmd::kGlobalRemoveRtf, cmd::kGlobalRemoveXml1, cmd::kGlobalRemoveXml2})
            s += commands.IsChecked(id) ? '1' : '0';
        return s;
    }
};

TEST_F(GlobalTagsTest, CheckStates) {
    OpenSample();
    struct Step {
        void (CQuillonDoc::*command)();
        const char* checks;
        int modified;
    };
    const Step steps[] = {
        {&CQuillonDoc::OnGlobalRemoveXml2, "011", 1}, {&CQuillonDoc::OnGlobalRemoveXml2, "010", 1},
        {&CQuillonDoc::OnGlobalRemoveXml2, "011", 1}, {&CQuillonDoc::OnGlobalRemoveXml1, "000", 1},
        {&CQuillonDoc::OnGlobalRemoveRtf, "100", 1},  {&CQuillonDoc::OnGlobalRemoveXml1, "110", 1},
        {&CQuillonDoc::OnGlobalRestoreOriginals, "000", 1},
    };
    for (const Step& s : steps) {
        (doc.get()->*s.command)();
        EXPECT_EQ(Checks(), s.checks);
        EXPECT_EQ(state.Modified, s.modified);
        EXPECT_EQ(view.hints.back(), 2);
    }
    // Turning a mode off leaves Modified as it is.
    doc->OnGlobalRemoveRtf();
    state.Modified = 0;
    doc->OnGlobalRemoveRtf();
    EXPECT_EQ(state.Modified, 0);
    doc->OnGlobalRemoveXml2();
    doc->OnFileClose(); // the question would fail the test: the model has no changes
    EXPECT_EQ(Checks(), "000");
}

} // namespace
