#include <gtest/gtest.h>

#include "editor/core/save_as.h"
#include "tests/editor_core/document_fixture.h"

using namespace doc_test;

namespace {

std::string Str(const CStrW& s) { return ToUtf8(s); }

TEST(SaveAsNamesTest, FilterText) {
    CStrW filter;
    BuildSaveAsFilter(filter);
    const std::string f = Str(filter);
    EXPECT_EQ(f.substr(0, 50), "Full TMX File (*.tmx)|*.tmx|Lang Pair TMX File (*.");
    EXPECT_EQ(f.substr(f.size() - 51), "Split Monolingual Unicode TXT Files (*.txt)|*.txt||");
    EXPECT_EQ(std::count(f.begin(), f.end(), '|'), 25);
}

TEST(SaveAsNamesTest, SplitPartNames) {
    struct Case {
        const char* path;
        int part;
        const char* result;
    };
    const Case cases[] = {
        {"/work/memory.tmx", 3, "/work/memory_0003.tmx"}, {"/work/a.b.txt", 0, "/work/a.b_0000.txt"},
        {"/work/plain", 12, "/work/plain_0012"},           {"/my.data/list", 10000, "/my.data/list_10000"},
        {"/work/list_EN-US.txt", 1, "/work/list_EN-US_0001.txt"},
    };
    for (const Case& c : cases) {
        CStrW p = W(c.path);
        MakeSplitPartName(p, c.part);
        EXPECT_EQ(Str(p), c.result);
    }
}

TEST(SaveAsNamesTest, MonolingualNames) {
    struct Case {
        const char* path;
        const char* language;
        const char* result;
    };
    const Case cases[] = {
        {"/out/list.txt", "EN-US", "/out/list_EN-US.txt"},
        {"/my.data/list.txt", "RU-RU", "/my.data/list_RU-RU.txt"},
        {"/out/a.b.txt", "EN-US", "/out/a_EN-US.b.txt"},
        {"/out/list", "EN-US", "/out/list_EN-US"},
        {"/out/list", "", "/out/list"},                       // a "_" at the end goes
        {"/out/list.txt", "../../etc/x", "/out/list_.._.._etc_x.txt"}, // stays in the folder
        {"/out/list.txt", "..", "/out/list__.txt"},
        {"/out/list.txt", "a\tb\nc", "/out/list_a_b_c.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(MonolingualPath(W(c.path), W(c.language))), c.result) << c.path << " " << c.language;
}

class SaveAsTest : public DocFixture {
  protected:
    // Lines of a UTF-16 text file (CR LF ended), the byte-order mark not counted.
    int Lines(const std::string& path) {
        const std::string b = ReadFile(path);
        return int(std::count(b.begin(), b.end(), '\n') / 1); // CR LF in UTF-16: one 0x0A byte per line
    }
    void SaveAs(const std::string& path, int type) {
        files.Answer({true, W(path), type - 1});
        doc->OnFileSaveAs();
    }
};

TEST_F(SaveAsTest, SplitCounts) {
    struct Case {
        int rows, size;
        std::vector<int> parts;
    };
    const Case cases[] = {
        {2500, 1000, {1000, 1000, 500}},
        {2001, 1000, {1000, 1000, 1}},
        {1000, 1000, {1000}},
        {1, 7, {1}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        OpenSample(c.rows, "m" + std::to_string(k) + ".tmx");
        const std::string out = scratch.Path("out" + std::to_string(k++));
        std::filesystem::create_directory(out);
        dialogs.splitCount = c.size;
        progress.percents.clear();
        SaveAs(out + "/list.txt", 12);
        // The gauge runs once over the whole export: it rises across the parts and ends once, at the end.
        const std::vector<int>& sent = progress.percents;
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), 0);
        EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end() - 1));
        if (c.rows >= 1000) {
            EXPECT_GT(sent.end()[-2], 90);
        }
        std::vector<std::string> expected;
        for (size_t p = 0; p < c.parts.size(); ++p) {
            char n[16];
            std::snprintf(n, sizeof n, "%04d", int(p));
            expected.push_back(std::string("list_EN-US_") + n + ".txt");
            expected.push_back(std::string("list_RU-RU_") + n + ".txt");
            EXPECT_EQ(Lines(out + "/" + expected[expected.size() - 2]), c.parts[p]);
            EXPECT_EQ(Lines(out + "/" + expected.back()), c.parts[p]);
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Names(out), expected);
        // The marks are cleared: the model holds none after the export.
        for (int r = 0; r < doc->Model().GetRowCount(); ++r)
            ASSERT_EQ(doc->Model().GetRowMark(r), 0);
        // Save As leaves the document as it was.
        EXPECT_EQ(state.Modified, 0);
    }
}

TEST_F(SaveAsTest, SingleFilesAndTheirNames) {
    OpenSample(12);
    SaveAs(Doc("export"), 9);
    EXPECT_TRUE(std::filesystem::exists(Doc("export.txt")));
    SaveAs(Doc("pair"), 2);
    EXPECT_TRUE(std::filesystem::exists(Doc("pair")));
    SaveAs(Doc("list.txt"), 11);
    EXPECT_EQ(Lines(Doc("list_EN-US.txt")), 12);
    EXPECT_EQ(Lines(Doc("list_RU-RU.txt")), 12);

    // Existing targets are asked about; No keeps them.
    WriteFile(Doc("taken.txt"), "keep");
    prompts.Expect(PromptKind::YesNo, u"The file taken.txt already exists. Overwrite?", PromptAnswer::No);
    SaveAs(Doc("taken.txt"), 9);
    EXPECT_EQ(ReadFile(Doc("taken.txt")), "keep");
    prompts.Expect(PromptKind::YesNo, u"The files list_EN-US.txt or list_RU-RU.txt already exist. Overwrite?",
                   PromptAnswer::Yes);
    SaveAs(Doc("list.txt"), 11);
}

TEST_F(SaveAsTest, RefusedTargets) {
    const std::string path = OpenSample(12, "mem_0000.tmx");
    const std::string before = ReadFile(path);
    // The document itself, named another way.
    prompts.Expect(PromptKind::Failure, u"Please provide another filename!");
    SaveAs(Docs() + "/sub/../mem_0000.tmx", 2);
    // A type outside the table.
    prompts.Expect(PromptKind::Failure, u"Nothing to do!");
    SaveAs(Doc("x.tmx"), 13);
    // A split part that would be the document: the export stops before writing it.
    prompts.Expect(PromptKind::Failure,
                   u"The part mem_0000.tmx would replace the open document: the export stops.\n0 part(s) were written.");
    SaveAs(Doc("mem.tmx"), 3);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"mem_0000.tmx"});
    EXPECT_EQ(doc->Model().GetRowMark(0), 0);
}

TEST_F(SaveAsTest, NothingToDoWithoutADocument) {
    prompts.Expect(PromptKind::Failure, u"Nothing to do!");
    doc->OnFileSaveAs();
}

// A file of an export that cannot be written (a folder stands at its name) is reported with what was written before
// it: the parts of a split, with the source's file of a part whose target's failed, and the other file of a pair of
// monolingual texts.
TEST_F(SaveAsTest, AWriterFailureIsReportedWithWhatWasWritten) {
    OpenSample(30);
    dialogs.splitCount = 10;
    const struct {
        const char* name;    // the name chosen
        int type;            // the Save As type
        const char* folder;  // the name a folder takes
        std::string written; // what the message says after the reason
        std::vector<std::string> files; // the files written
    } cases[] = {
        {"part.txt", 10, "part_0001.txt", "1 part(s) were written.", {"part_0000.txt"}},
        {"mono.txt", 12, "mono_RU-RU_0001.txt",
         "1 part(s) were written, and the file " + Doc("mono_EN-US_0001.txt") + " of the next.",
         {"mono_EN-US_0000.txt", "mono_EN-US_0001.txt", "mono_RU-RU_0000.txt"}},
        {"list.txt", 11, "list_RU-RU.txt", "The other file, " + Doc("list_EN-US.txt") + ", was written in full.",
         {"list_EN-US.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directory(Doc(c.folder));
        const std::vector<std::string> before = Names(Docs());
        prompts.Expect(PromptKind::Failure,
                       FromUtf8("The file " + Doc(c.folder) + " could not be written: Is a directory\n" + c.written));
        SaveAs(Doc(c.name), c.type);
        std::vector<std::string> made;
        for (const std::string& name : Names(Docs()))
            if (std::find(before.begin(), before.end(), name) == before.end())
                made.push_back(name);
        EXPECT_EQ(made, c.files);
        for (int r = 0; r < doc->Model().GetRowCount(); ++r)
            ASSERT_EQ(doc->Model().GetRowMark(r), 0);
    }
}

// An export to an existing name its user may not write (a write-protected file in a folder the user may write) is
// refused with the reason, as Save refuses such a document, after the overwrite question was answered Yes: the
// file keeps its bytes and its mode, nothing is left beside it, and a split export stops at that part.
TEST_F(SaveAsTest, AnExistingNameTheUserMayNotWriteIsRefused) {
    OpenSample(30);
    chmod(scratch.Path().c_str(), 0755);
    chmod(Docs().c_str(), 0777);
    dialogs.splitCount = 10;
    const struct {
        const char* name;      // the name chosen
        int type;              // the Save As type
        const char* protectedName; // the existing write-protected file the export meets
        const char* message;   // what the export says after the file's path
    } cases[] = {
        {"full.tmx", 1, "full.tmx", ""},
        {"pair.tmx", 2, "pair.tmx", ""},
        {"tw.txt", 8, "tw.txt", ""},
        {"tab.txt", 9, "tab.txt", ""},
        {"list.txt", 11, "list_EN-US.txt", ""},
        {"part.txt", 10, "part_0001.txt", "\n1 part(s) were written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string target = Doc(c.protectedName);
        WriteFile(target, "keep");
        chmod(target.c_str(), 0444);
        const std::string expected =
            "The file " + target + " could not be written: Permission denied" + c.message;
        const int code = RunInChild([&] {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                return 1;
            FixedPrompts answers(PromptAnswer::Yes);
            ScriptedFileDialogs chosen;
            doc->Ports().prompts = &answers;
            doc->Ports().fileDialogs = &chosen;
            chosen.Answer({true, W(Doc(c.name)), c.type - 1});
            doc->OnFileSaveAs();
            return !answers.shown.empty() && answers.shown.back() == expected ? 0 : 2;
        });
        EXPECT_EQ(code, 0) << expected;
        EXPECT_EQ(ReadFile(target), "keep");
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
        for (const std::string& name : Names(Docs()))
            EXPECT_NE(name.front(), '.') << "left behind: " << name;
        std::filesystem::remove(target);
    }
    // Root may replace a write-protected file, as the shell's ">" may.
    if (geteuid() == 0) {
        WriteFile(Doc("tab.txt"), "keep");
        chmod(Doc("tab.txt").c_str(), 0444);
        prompts.Expect(PromptKind::YesNo, u"The file tab.txt already exists. Overwrite?", PromptAnswer::Yes);
        SaveAs(Doc("tab.txt"), 9);
        EXPECT_NE(ReadFile(Doc("tab.txt")), "keep");
        struct stat st {};
        ASSERT_EQ(stat(Doc("tab.txt").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0444u);
    }
}

// Another program changes (or makes) a file of the export's while the export writes: the file is replaced as it
// stood when its name was chosen, so the change is asked about just before the new file takes the name. Yes
// replaces it; No leaves the other program's file (a split export stops there, with the parts written).
TEST_F(SaveAsTest, AChangeMadeWhileAnExportWritesIsAskedAbout) {
    OpenSample(30);
    dialogs.splitCount = 10;
    const struct {
        const char* name;     // the name chosen
        int type;             // the Save As type
        const char* changed;  // the file another program changes
        bool existed;         // the file stood there when the name was chosen
        const char* overwrite; // the overwrite question, or null
        const char* stop;     // what a split export says after No
        bool timesPutBack = false; // the change keeps the size and puts the file's times back (as touch -r does)
    } cases[] = {
        {"full.tmx", 1, "full.tmx", true, "The file full.tmx already exists. Overwrite?", nullptr},
        {"touched.tmx", 1, "touched.tmx", true, "The file touched.tmx already exists. Overwrite?", nullptr, true},
        {"made.tmx", 1, "made.tmx", false, nullptr, nullptr},
        {"tab.txt", 9, "tab.txt", true, "The file tab.txt already exists. Overwrite?", nullptr},
        {"list.txt", 11, "list_RU-RU.txt", true,
         "The files list_EN-US.txt or list_RU-RU.txt already exist. Overwrite?", nullptr},
        {"part.txt", 10, "part_0002.txt", true, nullptr, "2 part(s) were written."},
    };
    for (const auto& c : cases) {
        for (const PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
            SCOPED_TRACE(std::string(c.name) + (answer == PromptAnswer::Yes ? " yes" : " no"));
            std::filesystem::remove_all(Docs());
            std::filesystem::create_directory(Docs());
            const std::string changed = Doc(c.changed);
            if (c.existed)
                WriteFile(changed, "theirs");
            if (c.overwrite)
                prompts.Expect(PromptKind::YesNo, FromUtf8(c.overwrite), PromptAnswer::Yes);
            prompts.Expect(PromptKind::YesNo,
                           FromUtf8("The file " + changed +
                                    " was changed by another program since its name was chosen. Replace it?"),
                           answer);
            if (answer == PromptAnswer::No && c.stop)
                prompts.Expect(PromptKind::Failure,
                               FromUtf8("The file " + changed + " is left as another program changed it: the export "
                                        "stops.\n" + c.stop));
            const std::string theirs = c.timesPutBack ? "THEIRS" : "theirs, changed";
            const auto write = [&](const std::string& path) { WriteFile(path, theirs); };
            HalfWay halfWay([&] { (c.timesPutBack ? TimesPutBack(write) : write)(changed); });
            doc->Ports().progress = &halfWay;
            SaveAs(Doc(c.name), c.type);
            doc->Ports().progress = &progress;
            if (answer == PromptAnswer::Yes)
                EXPECT_GT(ReadFile(changed).size(), 100u);
            else
                EXPECT_TRUE(ReadFile(changed) == theirs) << "the other program's file was replaced";
            for (const std::string& name : Names(Docs()))
                EXPECT_NE(name.front(), '.') << "left behind: " << name;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(Doc("part_0003.txt")));
}

} // namespace
