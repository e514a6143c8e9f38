#include <gtest/gtest.h>

#include <ctime>
#include <fstream>

#include "editor/core/command_ids.h"
#include "platform/replacefile.h"
#include "tests/alloc_faults.h"
#include "tests/editor_core/document_fixture.h"
#include "text/filereader.h"
#include "tests/xml_parsers.h"

using namespace doc_test;

namespace {

class SaveCloseTest : public DocFixture {
  protected:
    std::u16string SaveQuestion(const std::string& path) {
        return u"Do you want to save changes to " + FromUtf8(path) + u"?";
    }
    std::u16string ChangedQuestion(const std::string& path) {
        return u"The file " + FromUtf8(path) +
               u" was changed by another program since it was opened. Replace it with this document?";
    }
    // The target texts of the rows of the file at path, loaded on its own by a fresh model.
    std::vector<std::u16string> TargetsInFile(const std::string& path) {
        CTmxModel m;
        m.LoadTmx(W(path), CStrW(u"EN-US"), CStrW(u"RU-RU"));
        std::vector<std::u16string> targets;
        CStrW t;
        for (int r = 0; r < m.GetViewRowCount(); ++r) {
            m.GetViewRowTargetText(r, t);
            targets.emplace_back(t.GetBuffer(), t.GetLength());
        }
        return targets;
    }
    std::u16string TargetInFile(const std::string& path) {
        const auto targets = TargetsInFile(path);
        return targets.empty() ? u"" : targets[0];
    }
    // The document's target texts as its grid shows them.
    std::vector<std::u16string> Targets() {
        std::vector<std::u16string> targets;
        for (int r = 0; r < doc->Model().GetViewRowCount(); ++r)
            targets.push_back(Target(r));
        return targets;
    }
    // Lets a child process running as another user reach the documents' folder.
    void OpenFolderToAll() {
        chmod(scratch.Path().c_str(), 0755);
        chmod(Docs().c_str(), 0777);
    }
};

// Writes bytes into the file at p from offset at, in place.
void Overwrite(const std::string& p, size_t at, const std::string& bytes) {
    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(std::streamoff(at));
    f.write(bytes.data(), std::streamsize(bytes.size()));
}

// Another text of the file's size, made of other.
std::string OfTheSize(const std::string& p, std::string other) {
    while (other.size() < std::filesystem::file_size(p))
        other += std::string(" \0", 2);
    return other;
}

// Root may write anywhere: checks of refused writes run as another user.
bool BecomeNobody() { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); }

TEST_F(SaveCloseTest, SaveWritesTheFileAtOnceAndCloseWithoutSavingKeepsTheLastSave) {
    const std::string path = OpenSample();
    EditTarget(0, u"first");
    ASSERT_TRUE(doc->OnFileSave());
    EXPECT_EQ(state.Modified, 0);
    EXPECT_EQ(TargetInFile(path), u"first"); // before any Close
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
    EditTarget(0, u"second");
    ASSERT_TRUE(doc->OnFileSave()); // the file as the first Save left it: no question
    EXPECT_EQ(TargetInFile(path), u"second");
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

// An edit after a Save that brings the text back to what the file held at open still differs from the saved
// file: Save writes it and Close asks about it.
TEST_F(SaveCloseTest, UndoingASavedEditIsSavedToo) {
    const std::string path = OpenSample();
    const std::u16string original = Target(0);
    EditTarget(0, u"saved");
    ASSERT_TRUE(doc->OnFileSave());
    EditTarget(0, original);
    prompts.Expect(PromptKind::YesNoCancel, SaveQuestion(path), PromptAnswer::Yes);
    doc->OnFileClose();
    EXPECT_EQ(TargetInFile(path), original);
}

TEST_F(SaveCloseTest, CloseAnsweringYesSavesKeepingTheMode) {
    const std::string path = WriteUtf16Tmx("memory.tmx", TmxText(12));
    chmod(path.c_str(), 0640); // before the open: a change of mode since is asked about, as another program's
    ASSERT_TRUE(doc->OnOpenDocument(W(path)));
    EditTarget(0, u"kept");
    prompts.Expect(PromptKind::YesNoCancel, SaveQuestion(path), PromptAnswer::Yes);
    doc->OnFileClose();
    EXPECT_EQ(TargetInFile(path), u"kept");
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
}

// A document opened through a symbolic link: Save replaces the file the link names, with its mode, and the link
// stays a link.
TEST_F(SaveCloseTest, SaveThroughALinkKeepsTheLink) {
    std::filesystem::create_directory(Doc("real"));
    const std::string real = WriteUtf16Tmx("real/memory.tmx", TmxText(12));
    chmod(real.c_str(), 0604);
    std::filesystem::create_symlink("real/memory.tmx", Doc("link.tmx"));
    ASSERT_TRUE(doc->OnOpenDocument(W(Doc("link.tmx"))));
    EditTarget(0, u"through the link");
    ASSERT_TRUE(doc->OnFileSave());
    EXPECT_TRUE(std::filesystem::is_symlink(Doc("link.tmx")));
    EXPECT_EQ(TargetInFile(real), u"through the link");
    struct stat st {};
    stat(real.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_EQ(Names(Doc("real")), std::vector<std::string>{"memory.tmx"});
    EditTarget(0, u"again");
    ASSERT_TRUE(doc->OnFileSave()); // no question: the file is as the last Save left it
    EXPECT_EQ(TargetInFile(Doc("link.tmx")), u"again");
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

// The panes open when a document closes are stored for the next one: a cancelled Close gives them back, so that
// a later Exit stores them as they are, and a Close without a document (Exit after Close) keeps what was stored.
TEST_F(SaveCloseTest, ViewModesSurviveACancelledCloseAndAnExitAfterClose) {
    const std::string path = OpenSample();
    view.scrollPages = true;
    view.detailed = true;
    EditTarget(0, u"edited");
    prompts.Expect(PromptKind::YesNoCancel, SaveQuestion(path), PromptAnswer::Cancel);
    EXPECT_FALSE(doc->OnAppExit());
    EXPECT_TRUE(view.scrollPages);
    EXPECT_TRUE(view.detailed);
    view.scrollPages = false; // the user closes the bar
    prompts.Expect(PromptKind::YesNoCancel, SaveQuestion(path), PromptAnswer::No);
    EXPECT_TRUE(doc->OnAppExit());
    EXPECT_FALSE(view.detailed);
    for (int closes = 0; closes < 2; ++closes) {
        EXPECT_EQ(profile::ReadSettingInt(state.Store(), u"ScrollPages", -1), 0) << closes;
        EXPECT_EQ(profile::ReadSettingInt(state.Store(), u"DetailedView", -1), 1) << closes;
        EXPECT_TRUE(doc->OnAppExit()); // no document now
    }
}

// A text still being typed in a cell (its in-place edit not ended) is taken into the model before every command that
// saves, closes or replaces the document: Save writes it, Close and the commands that run it ask about it and Yes
// writes it, Save As writes it. The document holds no other change.
TEST_F(SaveCloseTest, ATextBeingTypedIsTakenBeforeSaveCloseAndReplace) {
    const std::string other = WriteUtf16Tmx("other.tmx", TmxText(3));
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> run;
        std::string written; // the file that must hold the typed text: the document's own when empty
    };
    const auto yesToSave = [&](const std::string& path) {
        prompts.Expect(PromptKind::YesNoCancel, SaveQuestion(path), PromptAnswer::Yes);
    };
    const Case cases[] = {
        {"Save", [&](const std::string&) { EXPECT_TRUE(doc->OnFileSave()); }, ""},
        {"Close", [&](const std::string& path) { yesToSave(path); doc->OnFileClose(); }, ""},
        {"Exit", [&](const std::string& path) { yesToSave(path); EXPECT_TRUE(doc->OnAppExit()); }, ""},
        {"Open", [&](const std::string& path) { yesToSave(path); EXPECT_TRUE(doc->OnOpenDocument(W(other))); }, ""},
        {"New",
         [&](const std::string& path) {
             yesToSave(path);
             files.Answer({true, W(Doc("new.tmx")), 0});
             EXPECT_TRUE(doc->OnNewDocument());
         },
         ""},
        {"Save As",
         [&](const std::string&) {
             files.Answer({true, W(Doc("copy.tmx")), 0});
             doc->OnFileSaveAs();
         },
         "copy.tmx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = OpenSample();
        view.typing = [&] { EditTarget(1, u"typed"); };
        c.run(path);
        EXPECT_FALSE(view.typing) << "the edit was not ended";
        EXPECT_EQ(TargetsInFile(c.written.empty() ? path : Doc(c.written))[1], u"typed");
        state.Modified = 0; // the next case starts from a closed document
        doc->OnFileClose();
    }
}

TEST_F(SaveCloseTest, SaveWithNothingChangedWritesNothing) {
    const std::string path = OpenSample();
    const std::string before = ReadFile(path);
    struct stat st {};
    stat(path.c_str(), &st);
    EXPECT_TRUE(doc->OnFileSave());
    doc->SetModified(); // modified, but the model holds no change
    EXPECT_TRUE(doc->OnFileSave());
    EXPECT_EQ(state.Modified, 0);
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
    EXPECT_EQ(ReadFile(path), before);
    struct stat after {};
    stat(path.c_str(), &after);
    EXPECT_EQ(after.st_ino, st.st_ino);
    EXPECT_TRUE(doc->OnAppExit());
}

TEST_F(SaveCloseTest, SaveToAnotherPathWritesTheFullFileOnly) {
    const std::string path = OpenSample();
    EditTarget(0, u"other");
    // The document's own file named another way is the document's Save.
    ASSERT_TRUE(doc->OnSaveDocument(W(Docs() + "/./sub/../memory.tmx")));
    EXPECT_EQ(state.Modified, 0);
    EXPECT_EQ(TargetInFile(path), u"other");
    EditTarget(0, u"elsewhere");
    ASSERT_TRUE(doc->OnSaveDocument(W(Doc("copy.tmx"))));
    EXPECT_EQ(state.Modified, 1);
    EXPECT_EQ(TargetInFile(Doc("copy.tmx")), u"elsewhere");
    EXPECT_EQ(TargetInFile(path), u"other");
}

// A name that the system refuses to write is refused with its reason, before anything is written: the links of a
// loop stay links, and no file or folder is made.
TEST_F(SaveCloseTest, SaveToANameTheSystemRefusesSaysItsReason) {
    const std::string path = OpenSample();
    const std::string bytes = ReadFile(path);
    EditTarget(0, u"kept");
    std::filesystem::create_symlink("loop.tmx", Doc("loop.tmx"));
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"loop.tmx", "Too many levels of symbolic links"},
        {"memory.tmx/", "Not a directory"},
        {"memory.tmx/x.tmx", "Not a directory"},
        {"new.tmx/", "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.Expect(PromptKind::Failure, u"The file " + FromUtf8(Doc(c.name)) + u" could not be written: " +
                                                FromUtf8(c.reason));
        EXPECT_FALSE(doc->OnSaveDocument(W(Doc(c.name))));
        EXPECT_EQ(state.Modified, 1);
        EXPECT_TRUE(std::filesystem::is_symlink(Doc("loop.tmx")));
        EXPECT_EQ(Names(Docs()), (std::vector<std::string>{"loop.tmx", "memory.tmx"}));
        EXPECT_EQ(ReadFile(path), bytes);
    }
}

// The stored pair EN-US / RU-RU opens a file that spells its codes en-US / ru-RU: a row added to it is saved with
// the file's spelling, like the file's own units.
TEST_F(SaveCloseTest, InsertedUnitsAreWrittenWithTheFilesSpellingOfTheCodes) {
    const std::string path = WriteUtf16Tmx("lower.tmx", TmxText(2, "en-US", "ru-RU"));
    ASSERT_TRUE(doc->OnOpenDocument(W(path))); // the dialog answers EN-US / RU-RU
    ASSERT_EQ(doc->Model().InsertRow(-2, CStrW(u"added source"), CStrW(u"added target")), 1);
    doc->SetModified();
    ASSERT_TRUE(doc->OnFileSave());
    const std::string saved = ReadFile(path);
    auto count = [&saved](std::u16string_view text) {
        const std::string bytes = Utf16Bytes(text, false);
        size_t n = 0;
        for (size_t at = saved.find(bytes); at != std::string::npos; at = saved.find(bytes, at + 1))
            n += at % 2 == 0;
        return n;
    };
    EXPECT_EQ(count(u"<tuv xml:lang=\"en-US\">"), 3u);
    EXPECT_EQ(count(u"<tuv xml:lang=\"ru-RU\">"), 3u);
    EXPECT_EQ(count(u"xml:lang=\"EN-US\""), 0u);
    EXPECT_EQ(count(u"xml:lang=\"RU-RU\""), 0u);
    EXPECT_EQ(count(u"<seg>added target</seg>"), 1u);
}

// A full disk (RLIMIT_FSIZE) during Save and during Close's Yes after a successful Save: each failure names the
// document and the error of the failed write, the document stays modified, the file on disk is the last
// successful Save and no temporary file is left.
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
        const std::string saved = ReadFile(path);
        d.Model().SetViewRowTargetText(0, CStrW(u"lost"));
        d.SetModified();
        struct rlimit lim {4096, RLIM_INFINITY};
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &lim);
        if (d.OnFileSave())
            return 3;
        if (state.Modified != 1 || ReadFile(path) != saved)
            return 4;
        if (answers.shown != std::vector<std::string>{"The file " + path + " could not be written: File too large"})
            return 5;
        d.OnFileClose(); // Yes: the save fails again, the document stays open
        if (d.CloseProceeded() || !d.IsLoaded() || state.Modified != 1 || answers.shown.size() != 3)
            return 6;
        answers.answer = PromptAnswer::No;
        d.OnFileClose();
        if (!d.CloseProceeded() || ReadFile(path) != saved)
            return 7;
        return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
    EXPECT_EQ(TargetInFile(path), u"saved");
}

// A document that may not be replaced (a read-only file, a folder that refuses new files): Save says so with the
// reason, then asks for another name with the Save As dialog of full TMX files and writes the full file there; the
// document keeps its name and its changes. A name in a folder that refuses files is reported with the reason; a
// cancelled dialog saves nothing.
TEST_F(SaveCloseTest, ADocumentThatMayNotBeWrittenAsksForAnotherName) {
    const struct {
        const char* name;
        mode_t fileMode;
        mode_t folderMode;
    } cases[] = {{"read-only file", 0444, 0777}, {"refused folder", 0666, 0555}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Docs());
        std::filesystem::create_directory(Docs());
        std::filesystem::create_directory(scratch.Path("elsewhere"));
        std::filesystem::create_directory(scratch.Path("locked"));
        chmod(scratch.Path("elsewhere").c_str(), 0777);
        chmod(scratch.Path("locked").c_str(), 0555);
        const std::string path = WriteUtf16Tmx("memory.tmx", TmxText(12));
        chmod(path.c_str(), c.fileMode); // before the open: a change of mode since is asked about
        ASSERT_TRUE(doc->OnOpenDocument(W(path)));
        const std::string before = ReadFile(path);
        OpenFolderToAll();
        chmod(Docs().c_str(), c.folderMode);
        const std::string other = scratch.Path("elsewhere/other.tmx");
        const std::string refused = scratch.Path("locked/refused.tmx");
        const int code = RunInChild([&] {
            if (!BecomeNobody())
                return 1;
            FixedPrompts answers(PromptAnswer::Yes);
            ScriptedFileDialogs dialogs;
            doc->Ports().prompts = &answers;
            doc->Ports().fileDialogs = &dialogs;
            EditTarget(0, u"elsewhere");
            dialogs.Answer({true, W(other), 0});
            const std::string refusal = "The file " + path +
                                        " cannot be written (Permission denied). Choose another name to save the document.";
            if (!doc->OnFileSave() || state.Modified != 1 || ToUtf8(state.DocPath) != path ||
                answers.shown != std::vector<std::string>{refusal})
                return 2;
            if (dialogs.requests.size() != 1 || !dialogs.requests[0].save ||
                dialogs.requests[0].filters.size() != 1 ||
                dialogs.requests[0].filters[0].label != CStrW(u"Full TMX File (*.tmx)"))
                return 3;
            if (TargetInFile(other) != u"elsewhere")
                return 4;
            dialogs.Answer({false, {}, 0});
            if (doc->OnFileSave() || answers.shown != std::vector<std::string>{refusal, refusal})
                return 5;
            // Close's Yes: the refusal is said, then another name in the folder that refuses files is reported.
            dialogs.Answer({true, W(refused), 0});
            doc->OnFileClose();
            if (doc->CloseProceeded() || answers.shown.size() != 5 || answers.shown[3] != refusal ||
                answers.shown[4] != "The file " + refused + " could not be written: Permission denied")
                return 6;
            return 0;
        });
        chmod(Docs().c_str(), 0755);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
        doc->DeleteContents();
        std::filesystem::remove_all(scratch.Path("elsewhere"));
        std::filesystem::remove_all(scratch.Path("locked"));
    }
}

// Another program changes the open file (rewrites it in place, shortens it, empties it, puts another file in its
// place): the grid and Save still show and write the document as it was read, and Save asks first. Yes writes the
// document; No asks for another name; Cancel writes nothing.
TEST_F(SaveCloseTest, AFileChangedByAnotherProgramIsAskedAbout) {
    const std::string other = Utf16Bytes(FromUtf8(TmxText(3)));
    const struct {
        const char* name;
        std::function<void(const std::string&)> change;
    } changes[] = {
        {"rewritten in place", [&](const std::string& p) { WriteFile(p, other); }},
        {"shortened", [](const std::string& p) { truncate(p.c_str(), 300); }},
        {"emptied", [](const std::string& p) { truncate(p.c_str(), 0); }},
        {"replaced", [&](const std::string& p) {
             WriteFile(p + ".new", other);
             std::filesystem::rename(p + ".new", p);
         }},
        {"ten bytes patched, the times put back", TimesPutBack([](const std::string& p) {
             Overwrite(p, 1000, "0123456789");
         })},
        {"another file of its size copied over it with the times",
         TimesPutBack([&](const std::string& p) { WriteFile(p, OfTheSize(p, other)); })},
    };
    const PromptAnswer answers[] = {PromptAnswer::Yes, PromptAnswer::No, PromptAnswer::Cancel};
    for (const auto& change : changes) {
        for (const PromptAnswer answer : answers) {
            SCOPED_TRACE(std::string(change.name) + " " + std::to_string(int(answer)));
            const std::string path = OpenSample(400);
            EditTarget(1, u"edited");
            const std::vector<std::u16string> shown = Targets();
            change.change(path);
            const std::string changed = ReadFile(path);
            EXPECT_EQ(Targets(), shown);
            prompts.Expect(PromptKind::YesNoCancel, ChangedQuestion(path), answer);
            if (answer == PromptAnswer::No)
                files.Answer({true, W(Doc("kept.tmx")), 0});
            EXPECT_EQ(doc->OnFileSave(), answer != PromptAnswer::Cancel);
            if (answer == PromptAnswer::Yes) {
                EXPECT_EQ(TargetsInFile(path), shown);
                EXPECT_EQ(state.Modified, 0);
                EditTarget(2, u"later");
                EXPECT_TRUE(doc->OnFileSave()); // the record is renewed: no second question
            } else {
                EXPECT_EQ(ReadFile(path), changed);
                EXPECT_EQ(state.Modified, 1);
            }
            if (answer == PromptAnswer::No) {
                EXPECT_EQ(TargetsInFile(Doc("kept.tmx")), shown);
            }
            doc->DeleteContents();
            std::filesystem::remove(Doc("kept.tmx"));
        }
    }
}

// Another program changes the file while Save writes it (cut short, rewritten in place at its size, ten bytes
// patched in place, another file renamed over it), when the new file is half written: the change is found once
// the new file is complete, just before it takes the file's name, and asked about. Yes writes the document; No
// leaves the other program's file and asks for another name; Cancel leaves it, and the document modified with its
// edits. No new file is left beside them.
TEST_F(SaveCloseTest, AChangeMadeWhileSaveWritesIsAskedAboutBeforeTheFileIsReplaced) {
    const std::string other = Utf16Bytes(FromUtf8(TmxText(3)));
    const struct {
        const char* name;
        std::function<void(const std::string&)> change;
    } changes[] = {
        {"cut short", [](const std::string& p) { truncate(p.c_str(), 300); }},
        {"rewritten in place", [&](const std::string& p) { Overwrite(p, 0, OfTheSize(p, other)); }},
        {"ten bytes patched", [](const std::string& p) { Overwrite(p, 1000, "0123456789"); }},
        {"ten bytes patched, the times put back", TimesPutBack([](const std::string& p) {
             Overwrite(p, 1000, "0123456789");
         })},
        {"renamed over", [&](const std::string& p) {
             WriteFile(p + ".new", other);
             std::filesystem::rename(p + ".new", p);
         }},
    };
    const PromptAnswer answers[] = {PromptAnswer::Yes, PromptAnswer::No, PromptAnswer::Cancel};
    for (const auto& change : changes) {
        for (const PromptAnswer answer : answers) {
            SCOPED_TRACE(std::string(change.name) + " " + std::to_string(int(answer)));
            const std::string path = OpenSample(400);
            EditTarget(1, u"edited");
            const std::vector<std::u16string> shown = Targets();
            WaitForTheClockToPass(path);
            std::string changed;
            HalfWay halfWay([&] {
                change.change(path);
                changed = ReadFile(path);
            });
            doc->Ports().progress = &halfWay;
            prompts.Expect(PromptKind::YesNoCancel, ChangedQuestion(path), answer);
            if (answer == PromptAnswer::No)
                files.Answer({true, W(Doc("kept.tmx")), 0});
            EXPECT_EQ(doc->OnFileSave(), answer != PromptAnswer::Cancel);
            doc->Ports().progress = &progress;
            ASSERT_FALSE(changed.empty());
            if (answer == PromptAnswer::Yes) {
                EXPECT_EQ(TargetsInFile(path), shown);
                EXPECT_EQ(state.Modified, 0);
                EditTarget(2, u"later");
                EXPECT_TRUE(doc->OnFileSave()); // the record is renewed: no second question
            } else {
                EXPECT_TRUE(ReadFile(path) == changed) << "the other program's file was replaced";
                EXPECT_EQ(state.Modified, 1);
                EXPECT_EQ(Targets(), shown);
            }
            if (answer == PromptAnswer::No) {
                EXPECT_EQ(TargetsInFile(Doc("kept.tmx")), shown);
                std::filesystem::remove(Doc("kept.tmx"));
            }
            EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
            doc->DeleteContents();
        }
    }
}

// Through a symbolic link: a change of the file the link names while Save writes, or the link pointed at another
// file meanwhile, is asked about too. Cancel leaves both files and the link as they were made. Yes writes the file
// the link named when Save began; a link pointed elsewhere is then asked about at the next Save, so the other file
// is never replaced unasked.
TEST_F(SaveCloseTest, AChangeMadeWhileSaveWritesThroughALinkIsAskedAbout) {
    const std::string other = Utf16Bytes(FromUtf8(TmxText(3)));
    const std::string link = Doc("link.tmx");
    const struct {
        const char* name;
        bool repointed;
        std::function<void(const std::string& real)> change;
    } changes[] = {
        {"the file renamed over", false, [&](const std::string& real) {
             WriteFile(real + ".new", other);
             std::filesystem::rename(real + ".new", real);
         }},
        {"the link pointed elsewhere", true, [&](const std::string&) {
             WriteFile(Doc("elsewhere.tmx"), other);
             std::filesystem::remove(link);
             std::filesystem::create_symlink("elsewhere.tmx", link);
         }},
    };
    for (const auto& change : changes) {
        for (const PromptAnswer answer : {PromptAnswer::Cancel, PromptAnswer::Yes}) {
            SCOPED_TRACE(std::string(change.name) + (answer == PromptAnswer::Yes ? " yes" : " cancel"));
            const std::string real = WriteUtf16Tmx("memory.tmx", TmxText(400));
            std::filesystem::remove(link);
            std::filesystem::create_symlink("memory.tmx", link);
            ASSERT_TRUE(doc->OnOpenDocument(W(link)));
            const std::string opened = ReadFile(real);
            EditTarget(1, u"edited");
            const std::vector<std::u16string> shown = Targets();
            HalfWay halfWay([&] { change.change(real); });
            doc->Ports().progress = &halfWay;
            prompts.Expect(PromptKind::YesNoCancel, ChangedQuestion(link), answer);
            EXPECT_EQ(doc->OnFileSave(), answer == PromptAnswer::Yes);
            doc->Ports().progress = &progress;
            EXPECT_TRUE(std::filesystem::is_symlink(link));
            if (answer == PromptAnswer::Cancel) {
                EXPECT_EQ(state.Modified, 1);
                EXPECT_TRUE(ReadFile(link) == other);
                if (change.repointed) {
                    EXPECT_TRUE(ReadFile(real) == opened);
                }
            } else {
                EXPECT_EQ(TargetsInFile(real), shown);
                if (change.repointed) {
                    EXPECT_TRUE(ReadFile(link) == other);
                    EditTarget(2, u"later");
                    prompts.Expect(PromptKind::YesNoCancel, ChangedQuestion(link), PromptAnswer::Cancel);
                    EXPECT_FALSE(doc->OnFileSave());
                    EXPECT_TRUE(ReadFile(link) == other);
                }
            }
            doc->DeleteContents();
            std::filesystem::remove(Doc("elsewhere.tmx"));
        }
    }
}

// Two documents on one file: the second one's Save asks before it replaces the first one's.
TEST_F(SaveCloseTest, TwoDocumentsOnOneFile) {
    const std::string path = OpenSample();
    AppState state2(keystore::KeyStore(scratch.Path("registry2")));
    DocumentPorts ports2 = ports;
    ports2.view = nullptr;
    ports2.frame = nullptr;
    CQuillonDoc second(state2, ports2);
    ASSERT_TRUE(second.OnOpenDocument(W(path)));
    EditTarget(0, u"first document");
    ASSERT_TRUE(doc->OnFileSave());
    ASSERT_TRUE(second.Model().SetViewRowTargetText(1, CStrW(u"second document")));
    second.SetModified();
    prompts.Expect(PromptKind::YesNoCancel, ChangedQuestion(path), PromptAnswer::Cancel);
    EXPECT_FALSE(second.OnFileSave());
    EXPECT_EQ(TargetInFile(path), u"first document");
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

// New to a name that the system refuses says its reason and makes nothing: no file, no folder, the loop's links
// still links.
TEST_F(NewTest, ANameTheSystemRefusesSaysItsReasonAndMakesNothing) {
    doc->OnNewDocument(); // the start-up's
    dialogs.splitCount = 3;
    std::filesystem::create_symlink("loop.tmx", Doc("loop.tmx"));
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {{"loop.tmx", "Too many levels of symbolic links"}, {"new.tmx/", "Is a directory"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        files.Answer({true, W(Doc(c.name)), 0});
        prompts.Expect(PromptKind::Failure, u"The file " + FromUtf8(Doc(c.name)) + u" could not be written: " +
                                                FromUtf8(c.reason));
        EXPECT_FALSE(doc->OnNewDocument());
        EXPECT_FALSE(doc->IsLoaded());
        EXPECT_TRUE(std::filesystem::is_symlink(Doc("loop.tmx")));
        EXPECT_EQ(Names(Docs()), std::vector<std::string>{"loop.tmx"});
    }
}

TEST_F(NewTest, TheSourceLanguageIsEscapedInTheHeader) {
    const CStrW head = BuildNewDocumentHead(CStrW(u"E\"N&<"));
    EXPECT_GE(head.Find(CStrW(u"srclang=\"E&quot;N&amp;&lt;\"")), 0);
}

// Codes as typed in Tools > Select language pair, whatever characters they hold, are written so that an XML parser
// reads them back exactly as typed (the header's srclang and every variant), and Quillon finds the pair again when
// it opens the file.
TEST_F(NewTest, TheCodesAreWrittenAsTypedAndOpenAgain) {
    doc->OnNewDocument(); // the start-up's
    dialogs.splitCount = 2;
    const std::u16string pairs[][2] = {
        {u"en<GB&", u"fr-FR"}, {u"en\"GB", u"fr-FR"}, {u"a'b", u"x>y"},
        {u"&amp;", u"&#45;"}, // typed as they stand: the parser must not read them as references
        {u"a\tb", u"c\r\nd e"}, // white space a parser would read as a space unless it is a reference
    };
    int k = 0;
    for (const auto& pair : pairs) {
        SCOPED_TRACE(ToUtf8(CStrW((pair[0] + u" / " + pair[1]).c_str())));
        dialogs.source = CStrW(pair[0].c_str());
        dialogs.target = CStrW(pair[1].c_str());
        doc->OnSelectLangPair();
        const std::string path = Doc("pair" + std::to_string(k++) + ".tmx");
        files.Answer({true, W(path), 0});
        ASSERT_TRUE(doc->OnNewDocument());
        EXPECT_EQ(doc->Model().GetViewRowCount(), 2);

        std::string read;
        EXPECT_EQ(xml_parsers::PythonLanguages(path, read), 0) << read;
        EXPECT_EQ(read, xml_parsers::JsonLanguages({pair[0], pair[0], pair[1], pair[0], pair[1]}));

        doc->OnFileClose();
        ASSERT_TRUE(doc->OnOpenDocument(W(path)));
        ASSERT_EQ(state.FileLanguages.GetCount(), 2);
        std::vector<std::u16string> listed;
        for (int i = 0; i < 2; ++i)
            listed.emplace_back(state.FileLanguages.ElementAt(i)->GetBuffer(), state.FileLanguages.ElementAt(i)->GetLength());
        EXPECT_NE(std::find(listed.begin(), listed.end(), pair[0]), listed.end());
        EXPECT_NE(std::find(listed.begin(), listed.end(), pair[1]), listed.end());
        EXPECT_EQ(doc->Model().GetViewRowCount(), 2);
        doc->OnFileClose();
    }
}

// A pair that cannot make a document (a variant is found by its code, ignoring case; a file holds only characters
// that XML can hold) is refused with the reason before a file name is asked for, and nothing is written.
TEST_F(NewTest, APairThatCannotMakeADocumentIsRefusedBeforeAnythingIsWritten) {
    using namespace std::string_literals;
    doc->OnNewDocument(); // the start-up's
    const struct {
        std::u16string source, target, why;
    } cases[] = {
        {u"", u"fr-FR", u"the source language is empty"},
        {u"en-GB", u"", u"the target language is empty"},
        {u"en-GB", u"EN-gb", u"the source language en-GB and the target language EN-gb are the same language"},
        {u"en\0GB"s, u"fr-FR", u"the source language holds the character U+0000, which a TMX file cannot hold"},
        {u"en-GB", u"fr\x1b", u"the target language holds the character U+001B, which a TMX file cannot hold"},
        {u"en-GB", u"fr\xD800x", u"the target language holds the character U+D800, which a TMX file cannot hold"},
        {u"en\xDC00", u"fr", u"the source language holds the character U+DC00, which a TMX file cannot hold"},
        {u"en\xFFFE", u"fr", u"the source language holds the character U+FFFE, which a TMX file cannot hold"},
        {u"en-GB", u"fr\xFFFF", u"the target language holds the character U+FFFF, which a TMX file cannot hold"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(CStrW(c.why.c_str())));
        state.SrcLang = CStrW(c.source.data(), 0, int(c.source.size()));
        state.TgtLang = CStrW(c.target.data(), 0, int(c.target.size()));
        prompts.Expect(PromptKind::Failure, u"No new document was made: " + c.why +
                                                u".\nPlease choose another language pair with Tools > Select language "
                                                u"pair.");
        EXPECT_FALSE(doc->OnNewDocument());
        EXPECT_TRUE(files.requests.empty()) << "a file name was asked for";
        EXPECT_TRUE(dialogs.newFileModes.empty()) << "a unit count was asked for";
        EXPECT_TRUE(Names(Docs()).empty());
        EXPECT_FALSE(doc->IsLoaded());
    }
    // A pair with a supplementary character (a surrogate pair) is a pair like any other.
    state.SrcLang = CStrW(u"x\U0001F600");
    state.TgtLang = CStrW(u"fr");
    files.Answer({true, W(Doc("pair.tmx")), 0});
    dialogs.splitCount = 1;
    ASSERT_TRUE(doc->OnNewDocument());
    std::string read;
    EXPECT_EQ(xml_parsers::PythonLanguages(Doc("pair.tmx"), read), 0) << read;
    EXPECT_EQ(read, xml_parsers::JsonLanguages({u"x\U0001F600", u"x\U0001F600", u"fr"}));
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

// A new file that is written but cannot be read back says why as the open says it, each case in a child whose user,
// umask and limits go with it: a file that the umask makes unreadable for its owner (run as "nobody": root reads any
// file), no file descriptor left for the reading, the file cut short by another program while it is read, and memory
// short for its copy, which also says that the file was written in full under its name. Only a file that is read and
// holds no unit of the pair is said to hold none. The document is left empty; the file stays as it was written.
TEST_F(NewTest, ANewFileThatCannotBeReadBackSaysWhy) {
    doc->OnNewDocument(); // the start-up's
    chmod(scratch.Path().c_str(), 0755);
    chmod(Docs().c_str(), 0777);
    const int units = 20000; // about 4 MB
    const std::string reference = Doc("reference.tmx");
    ASSERT_EQ(WriteNewDocument(W(reference), CStrW(u"EN-US"), CStrW(u"RU-RU"), units), 1);
    const std::string whole = ReadFile(reference);
    std::filesystem::remove(reference);
    const std::string path = Doc("new.tmx");
    const std::string otherPair = Utf16Bytes(FromUtf8(TmxText(3, "DE-DE", "FR-FR")));
    const mode_t usual = platform::NewFileMode(); // under the tests' own umask
    const struct {
        const char* name;
        std::function<bool()> before;                   // in the child, before New
        std::function<void(const char*)> atOpen;        // as the new file is opened to be read back
        std::function<void(uint64_t)> atRead;           // as it is read
        std::string said;
        std::string file; // what the file holds afterwards
        mode_t mode;
        bool starvesSanitizers = false; // see alloc_faults::kSanitized
    } cases[] = {
        {"a umask that lets the owner only write",
         [] {
             umask(0477);
             return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0);
         },
         nullptr, nullptr, "The file " + path + " could not be opened (Permission denied).", whole, 0200},
        {"no file descriptor left", [] { return true; },
         [](const char*) { NoFileDescriptorLeft(); }, nullptr,
         "Not enough storage is available to open the file " + path + " (Too many open files).", whole, usual, true},
        {"cut short while it is read", [] { return true; }, nullptr,
         [&](uint64_t) { truncate(path.c_str(), 1000); },
         "The file " + path + " could not be read (it was changed by another program while it was read).",
         whole.substr(0, 1000), usual},
        {"no address space for its copy", [] { return true; },
         [](const char*) { alloc_faults::LimitAddressSpace(1 << 20); }, nullptr,
         "Not enough memory is available to make a new document.\nThe new file " + path +
             " was written in full, but it is not open.",
         whole, usual, true},
        {"another pair written over it", [] { return true; },
         [&](const char*) { WriteFile(path, otherPair); }, nullptr,
         "The file does not contain selected Language Pairs", otherPair, usual},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.starvesSanitizers && alloc_faults::kSanitized)
            continue;
        std::filesystem::remove(path);
        const int code = RunInChild([&] {
            FixedPrompts answers(PromptAnswer::Yes);
            ScriptedFileDialogs names;
            names.Answer({true, W(path), 0});
            doc->Ports().prompts = &answers;
            doc->Ports().fileDialogs = &names;
            dialogs.splitCount = units;
            if (!c.before())
                return 1;
            SetFileOpenHook([&](const char* opened) {
                if (c.atOpen && opened == path)
                    c.atOpen(opened);
            });
            SetFileReadHook(c.atRead);
            if (doc->OnNewDocument())
                return 2;
            if (doc->IsLoaded() || !state.DocPath.IsEmpty())
                return 3;
            return Said(answers.shown, c.said, 4);
        });
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(ReadFile(path) == c.file) << "the file holds " << ReadFile(path).size() << " bytes";
        struct stat st {};
        EXPECT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
}

// ---- Global tag commands ----

class GlobalTagsTest : public SaveCloseTest {
  protected:
    // The targets the document would write now, as a full export of it reads back.
    std::vector<std::u16string> TargetsAsWritten() {
        const std::string copy = Doc("written.tmx");
        std::filesystem::remove(copy);
        EXPECT_TRUE(doc->SaveAs(W(copy), 1));
        return TargetsInFile(copy);
    }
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

// Units whose targets hold inline tags (cleaned differently by levels 1 and 2) and RTF codes.
std::string TaggedTmx() {
    std::string t = TmxText(3);
    const auto put = [&t](const std::string& from, const std::string& to) { t.replace(t.find(from), from.size(), to); };
    put("Цель 0", "<bpt i=\"1\">&lt;b&gt;</bpt>Цель<ept i=\"1\">&lt;/b&gt;</ept> 0");
    put("Цель 1", "{\\b Цель} 1");
    return t;
}

// After a Save in a tag mode the file holds the texts shown then. A command that shows other texts without an
// edit (the mode turned off, level 2 turned back to level 1, the originals restored) leaves the document differing
// from its file: it is modified, Save writes what the rows show, and Close asks.
TEST_F(GlobalTagsTest, TextsShownAgainAfterASaveAreSavedAndAskedAbout) {
    using Command = void (CQuillonDoc::*)();
    const struct {
        const char* name;
        std::vector<Command> before; // before the Save
        Command after;               // after it
    } cases[] = {
        {"xml1 off", {&CQuillonDoc::OnGlobalRemoveXml1}, &CQuillonDoc::OnGlobalRemoveXml1},
        {"xml2 off", {&CQuillonDoc::OnGlobalRemoveXml2}, &CQuillonDoc::OnGlobalRemoveXml2},
        {"xml2 then xml1 off", {&CQuillonDoc::OnGlobalRemoveXml2}, &CQuillonDoc::OnGlobalRemoveXml1},
        {"rtf off", {&CQuillonDoc::OnGlobalRemoveRtf}, &CQuillonDoc::OnGlobalRemoveRtf},
        {"restore", {&CQuillonDoc::OnGlobalRemoveRtf, &CQuillonDoc::OnGlobalRemoveXml2},
         &CQuillonDoc::OnGlobalRestoreOriginals},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteUtf16Tmx("tagged.tmx", TaggedTmx());
        ASSERT_TRUE(doc->OnOpenDocument(W(path)));
        for (Command command : c.before)
            (doc.get()->*command)();
        const std::vector<std::u16string> stripped = TargetsAsWritten();
        ASSERT_NE(stripped, TargetsInFile(path));
        ASSERT_TRUE(doc->OnFileSave());
        EXPECT_EQ(TargetsInFile(path), stripped);

        (doc.get()->*c.after)();
        const std::vector<std::u16string> shown = TargetsAsWritten();
        ASSERT_NE(shown, stripped);
        EXPECT_EQ(state.Modified, 1);
        ASSERT_TRUE(doc->OnFileSave());
        EXPECT_EQ(TargetsInFile(path), shown);
        EXPECT_EQ(state.Modified, 0);

        // Once more, now answered at Close: No keeps the last Save.
        for (Command command : c.before)
            (doc.get()->*command)();
        const std::vector<std::u16string> strippedAgain = TargetsAsWritten();
        ASSERT_TRUE(doc->OnFileSave());
        (doc.get()->*c.after)();
        prompts.Expect(PromptKind::YesNoCancel, SaveQuestion(path), PromptAnswer::No);
        doc->OnFileClose();
        EXPECT_EQ(TargetsInFile(path), strippedAgain);

        ASSERT_TRUE(doc->OnOpenDocument(W(path)));
        const std::vector<std::u16string> reopened = Targets();
        doc->OnGlobalRestoreOriginals(); // nothing to restore in a file saved stripped
        EXPECT_EQ(Targets(), reopened);
        doc->OnFileClose(); // no question: the file holds what the rows show
    }
}

// An edit after a Save that restoring the originals takes back: the file holds the edit, the rows the original.
TEST_F(GlobalTagsTest, RestoringASavedEditIsSaved) {
    const std::string path = OpenSample();
    const std::u16string original = Target(0);
    EditTarget(0, u"edited");
    ASSERT_TRUE(doc->OnFileSave());
    doc->OnGlobalRestoreOriginals();
    EXPECT_EQ(Target(0), original);
    EXPECT_EQ(state.Modified, 1);
    prompts.Expect(PromptKind::YesNoCancel, SaveQuestion(path), PromptAnswer::Yes);
    doc->OnFileClose();
    EXPECT_EQ(TargetInFile(path), original);
}

// The global tag commands first take the detailed view's unapplied edit into its row, so the command works on it
// and no older text is applied over the result afterwards.
TEST_F(GlobalTagsTest, TheDetailedViewsEditIsSettledFirst) {
    const std::string path = WriteUtf16Tmx("tagged.tmx", TaggedTmx());
    ASSERT_TRUE(doc->OnOpenDocument(W(path)));
    using Command = void (CQuillonDoc::*)();
    for (Command command : {&CQuillonDoc::OnGlobalRemoveXml2, &CQuillonDoc::OnGlobalRemoveXml2,
                            &CQuillonDoc::OnGlobalRemoveRtf, &CQuillonDoc::OnGlobalRestoreOriginals}) {
        bool settled = false;
        view.pendingDetail = [&] { settled = true; };
        (doc.get()->*command)();
        EXPECT_TRUE(settled);
    }
    // A typed text with tags is stored before level 1 runs, so it is cleaned with the rest.
    view.pendingDetail = [this] { EditTarget(2, u"<x>typed</x> &amp; more"); };
    doc->OnGlobalRemoveXml1();
    EXPECT_EQ(Target(2), u"typed & more");
}

} // namespace
