#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "editor/core/command_ids.h"
#include "editor/core/open_recode.h"
#include "editor/core/save_as.h"
#include "tests/alloc_faults.h"
#include "tests/child_output.h"
#include "tests/cut_while_read.h"
#include "text/detect.h"
#include "tmx/rewrite.h"
#include "tests/editor_core/document_fixture.h"
#include "text/files.h"
#include "text/parallel.h"
#include "tests/tmpfs_folder.h"
#include "tests/xml_parsers.h"

using namespace doc_test;

namespace {

const std::u16string kNoStorage = u"Not enough storage is available to open the file";
const std::u16string kNotUtf16 = u"The file is not UTF-16 encoded. Before opening in the Quillon, please recode it to "
                                 u"UTF-16 (Unicode Little Endian).";
const std::u16string kAskRecode =
    u"The file is UTF-8 encoded. Before opening in the Quillon, it is necessary to recode it to UTF-16 (Unicode "
    u"Little Endian).\nWould you like to recode the file (.bak UTF-8 copy will be created)?";

std::u16string ToU16(const CStrW& s) { return std::u16string(s.GetBuffer(), size_t(s.GetLength())); }

// TmxText with every segment in ASCII.
std::string AsciiTmx(int units) {
    const std::string t = TmxText(units), target = "Цель";
    std::string ascii;
    size_t from = 0;
    for (size_t at; (at = t.find(target, from)) != std::string::npos; from = at + target.size())
        ascii.append(t, from, at - from).append("Goal");
    return ascii.append(t, from);
}

class OpenTest : public DocFixture {};

TEST_F(OpenTest, OpensAUtf16FileAndEnablesTheDocumentCommands) {
    const std::string path = OpenSample(12);
    EXPECT_EQ(ToUtf8(state.DocPath), path);
    EXPECT_EQ(state.Modified, 0);
    EXPECT_EQ(dialogs.offered, 2);
    EXPECT_EQ(frame.title, "memory.tmx");
    EXPECT_EQ(frame.recent, std::vector<std::string>{path});
    EXPECT_EQ(view.hints, std::vector<int>{1});
    for (int id : cmd::kDocumentCommands)
        EXPECT_EQ(commands.IsEnabled(id), id != cmd::kViewScrollPages) << id;
    EXPECT_FALSE(commands.IsEnabled(cmd::kSelectLangPair));
    EXPECT_TRUE(commands.IsShown(cmd::kFilterStandard));
    EXPECT_TRUE(commands.IsShown(cmd::kFilterCustom));
    EXPECT_FALSE(doc->FirstNewPending());
    // The long steps moved the gauge and hid it again.
    ASSERT_FALSE(progress.percents.empty());
    EXPECT_EQ(progress.percents.back(), 0);
}

TEST_F(OpenTest, ScrollPagesIsEnabledOnlyWhenTheRowsDoNotFitOnePage) {
    OpenSample(2001);
    EXPECT_TRUE(commands.IsEnabled(cmd::kViewScrollPages));
}

TEST_F(OpenTest, RestoresTheStoredViewModes) {
    profile::WriteSettingInts(state.Store(), {{u"ScrollPages", 1}, {u"DetailedView", 0}});
    OpenSample();
    EXPECT_TRUE(view.scrollPages);
    EXPECT_FALSE(view.detailed);
}

// Each refusal: the message, an empty document, and the file as the test expects it afterwards.
TEST_F(OpenTest, FailureTable) {
    struct Case {
        const char* name;
        std::string bytes;
        bool missing;
        std::u16string message;
        bool askRecode;     // the UTF-8 question comes first, answered No
        bool untouched;     // the file keeps its bytes
        bool acceptPair = true;
        bool staysRecent = false; // a cancel, or a pair the file lacks: the file stays in the recently-used list
    };
    const std::string one = Utf16Bytes(FromUtf8(TmxText(12, "EN-US", nullptr)));
    const std::string mixed = Utf16Bytes(FromUtf8(TmxText(6, "EN-US", "DE-DE") + TmxText(6, "RU-RU", "DE-DE")));
    std::u16string be;
    for (char16_t c : FromUtf8(TmxText(12)))
        be.push_back(char16_t((c >> 8) | (c << 8)));
    const Case cases[] = {
        {"empty", "", false, kNoStorage + u" {path} (it is empty).", false, true},
        {"missing", "", true, u"", false, true}, // the message names the file
        {"ansi", "<tmx>caf\xE9 au lait</tmx>\r\n" + std::string(200, 'a'), false, kNotUtf16, false, true},
        {"binary", std::string("\x01\x02\x03\x00\x05\x06\x07\x08\x00\x00\x01", 11) + std::string(300, '\x02'), false,
         kNotUtf16, false, true},
        {"utf8-no", TmxText(12), false, kNotUtf16, true, true},
        {"ascii-no", AsciiTmx(12), false, kNotUtf16, true, true},
        {"big-endian", std::string("\xFE\xFF", 2) + std::string(reinterpret_cast<const char*>(be.data()), be.size() * 2),
         false, kNotUtf16, false, true},
        {"one-language", one, false, u"The file does not contain at least one Language Pair", false, false},
        {"pair-cancelled", Utf16Bytes(FromUtf8(TmxText(12))), false, u"Load file Canceled by User", false, false,
         false, true},
        {"no-unit-of-the-pair", mixed, false, u"The file does not contain selected Language Pairs", false, false, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Doc(std::string(c.name) + ".tmx");
        if (!c.missing)
            WriteFile(path, c.bytes);
        if (c.askRecode)
            prompts.Expect(PromptKind::YesNo, kAskRecode, PromptAnswer::No);
        std::u16string message = c.missing ? u"The file {path} does not exist." : c.message;
        if (const size_t at = message.find(u"{path}"); at != std::u16string::npos)
            message.replace(at, 6, FromUtf8(path));
        prompts.Expect(PromptKind::Failure, message);
        dialogs.acceptPair = c.acceptPair;
        frame.removed.clear();
        EXPECT_FALSE(doc->OnOpenDocument(W(path)));
        EXPECT_EQ(frame.removed, c.staysRecent ? std::vector<std::string>{} : std::vector<std::string>{path});
        EXPECT_FALSE(doc->IsLoaded());
        EXPECT_TRUE(state.DocPath.IsEmpty());
        EXPECT_EQ(state.FileLanguages.GetCount(), 0);
        if (c.missing) {
            EXPECT_FALSE(std::filesystem::exists(path));
        } else if (c.untouched) {
            EXPECT_EQ(ReadFile(path), c.bytes);
        }
    }
    // Nothing but the test's own files lies in the folder: no backup, no temporary file.
    EXPECT_EQ(Names(Docs()).size(), std::size(cases) - 1);
}

// A name the system refuses is refused with the system's own reason for that name, and leaves Recent Files; only
// a name of which nothing stands ("No such file or directory") is said not to exist. Run as "nobody", whom modes
// stop (the tests run as root).
TEST_F(OpenTest, ARefusedNameSaysTheSystemsReason) {
    const std::string utf16 = Utf16Bytes(FromUtf8(TmxText(12)));
    WriteFile(Doc("memory.tmx"), utf16);
    std::filesystem::create_directories(Doc("real/sub"));
    std::filesystem::create_directory_symlink("real/sub", Doc("link"));
    WriteFile(Doc("real/x.tmx"), utf16);
    std::filesystem::create_symlink("loop.tmx", Doc("loop.tmx"));
    std::filesystem::create_directory(Doc("folder.tmx"));
    WriteFile(Doc("locked.tmx"), utf16);
    chmod(Doc("locked.tmx").c_str(), 0);
    std::filesystem::create_directory(Doc("closed"));
    WriteFile(Doc("closed/x.tmx"), utf16);
    chmod(Doc("closed").c_str(), 0);
    chmod(scratch.Path().c_str(), 0755);
    const std::string longName(300, 'n');
    const struct {
        std::string name;   // in the documents' folder
        std::string shown;  // the full path the message names, when not the name's
        const char* reason; // nullptr: "does not exist"
    } cases[] = {
        {"memory.tmx/", "", "Not a directory"},       // a trailing "/" after a file
        {"link/../x.tmx/", "real/x.tmx/", "Not a directory"},
        {"memory.tmx/x.tmx", "", "Not a directory"},  // a file under a file
        {"missing.tmx", "", nullptr},
        {"missing/x.tmx", "", nullptr},               // a folder on the way is missing
        {"loop.tmx", "", "Too many levels of symbolic links"},
        {"folder.tmx", "", "Is a directory"},
        {"locked.tmx", "", "Permission denied"},
        {"closed/x.tmx", "", "Permission denied"},    // a folder that may not be searched
        {longName + ".tmx", "", "File name too long"},
    };
    // What each open said and took out of Recent Files, from the child that ran them as "nobody".
    const std::string said = OutputAsNobody([&] {
        FixedPrompts answers(PromptAnswer::Yes);
        doc->Ports().prompts = &answers;
        std::string out;
        for (const auto& c : cases) {
            answers.shown.clear();
            frame.removed.clear();
            const bool opened = doc->OnOpenDocument(W(Doc(c.name)));
            const std::string message = opened                      ? "opened"
                                        : answers.shown.size() == 1 ? answers.shown[0]
                                                                    : std::to_string(answers.shown.size()) + " messages";
            out += message + '\n' + (frame.removed.size() == 1 ? frame.removed[0] : "") + '\n';
        }
        return out;
    });
    chmod(Doc("closed").c_str(), 0755);
    std::istringstream lines(said);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size() > 40 ? c.name.substr(0, 20) + "..." : c.name);
        const std::string path = Doc(c.shown.empty() ? c.name : c.shown);
        std::string message, removed;
        std::getline(lines, message);
        std::getline(lines, removed);
        EXPECT_EQ(message, "The file " + path +
                               (c.reason ? std::string(" could not be opened (") + c.reason + ")." : " does not exist."));
        EXPECT_EQ(removed, path);
    }
    EXPECT_EQ(ReadFile(Doc("memory.tmx")), utf16);
    EXPECT_EQ(ReadFile(Doc("real/x.tmx")), utf16);
}

// Names whose bytes are not UTF-8 (from an old archive, chosen in a dialog, dropped or named on the command line)
// name their own files at every step, as UTF-8 names do: the open of a UTF-16 file and of a UTF-8 file recoded
// with its backup beside it, Save, Save As of every type into such a folder, and New. "caf" U+FFFD, what a decoder
// makes of "caf" E9, stands beside them as a file and as a folder, and is never read or written.
TEST_F(OpenTest, NamesThatAreNotUtf8NameTheirOwnFiles) {
    const std::string lookalike = "\xEF\xBF\xBD";
    const std::string utf16 = Utf16Bytes(FromUtf8(TmxText(12)));
    for (const std::string letter : {std::string("\xC3\xA9"), std::string("\xE9")}) {
        SCOPED_TRACE(letter.size() == 1 ? "caf E9" : "caf\xC3\xA9");
        const std::string folder = Doc("d" + letter), other = Doc("d" + lookalike);
        std::filesystem::create_directories(folder);
        std::filesystem::create_directories(other);
        const std::string decoy = "caf" + lookalike + ".tmx";
        WriteFile(folder + "/" + decoy, utf16);
        WriteFile(other + "/" + decoy, utf16);

        const std::string file = folder + "/caf" + letter + ".tmx";
        WriteFile(file, utf16);
        ASSERT_TRUE(doc->OnOpenDocument(PathFromNameBytes(file)));
        EXPECT_EQ(NameBytesFromPath(state.DocPath), file);
        EXPECT_NE(ReadFile(file), utf16); // put into the layout
        EditTarget(0, u"edited");
        ASSERT_TRUE(doc->OnFileSave());
        EXPECT_NE(ReadFile(file).find(Utf16Bytes(u"edited", false)), std::string::npos);

        dialogs.splitCount = 5;
        for (int type = 1; type <= kSaveAsTypeCount; ++type)
            ASSERT_TRUE(doc->SaveAs(PathFromNameBytes(folder + "/out" + std::to_string(type) + ".txt"), type));
        files.Answer({true, PathFromNameBytes(folder + "/new.tmx"), 0});
        ASSERT_TRUE(doc->OnNewDocument());
        EXPECT_EQ(NameBytesFromPath(state.DocPath), folder + "/new.tmx");
        doc->OnFileClose();

        const std::string utf8 = folder + "/u" + letter + ".tmx";
        WriteFile(utf8, TmxText(12));
        prompts.Expect(PromptKind::YesNo, kAskRecode, PromptAnswer::Yes);
        ASSERT_TRUE(doc->OnOpenDocument(PathFromNameBytes(utf8)));
        EXPECT_EQ(ReadFile(utf8 + ".bak"), TmxText(12));
        doc->OnFileClose();

        // Every file went where it was named: each export's name begins with its own "out<type>".
        std::vector<std::string> names = Names(folder);
        for (const std::string& name : names)
            EXPECT_TRUE(name.rfind("out", 0) == 0 || name == decoy || name == "caf" + letter + ".tmx" ||
                        name == "new.tmx" || name.rfind("u" + letter + ".tmx", 0) == 0)
                << name;
        for (int type = 1; type <= kSaveAsTypeCount; ++type)
            EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& name) {
                return name.rfind("out" + std::to_string(type) + "_", 0) == 0 ||
                       name.rfind("out" + std::to_string(type) + ".", 0) == 0;
            })) << "type " << type;
        EXPECT_EQ(ReadFile(folder + "/" + decoy), utf16);
        EXPECT_EQ(Names(other), std::vector<std::string>{decoy});
        EXPECT_EQ(ReadFile(other + "/" + decoy), utf16);
    }
}

// A TMX text as no file in the layout has it: every line after the first indented.
std::string Indented(std::string text) {
    for (size_t at = 0; (at = text.find("\r\n<", at)) != std::string::npos; at += 4)
        text.insert(at + 2, "  ");
    return text;
}

// The layout the open's rewrite makes of the UTF-16 bytes, made on a copy in a folder of its own.
std::string LaidOut(const std::string& folder, const std::string& bytes) {
    std::filesystem::create_directories(folder);
    const std::string copy = folder + "/copy.tmx";
    WriteFile(copy, bytes);
    EXPECT_EQ(RewriteTmxLayout(copy.c_str(), -1), 1);
    return ReadFile(copy);
}

const timespec kOldTimes[2] = {{1000000000, 0}, {1000000000, 0}};

int64_t MtimeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : -1;
}

// A UTF-16 file that is not opened in the end keeps its bytes and its date, however much the rewrite for the loader
// would have changed it, and no temporary file is left beside it.
TEST_F(OpenTest, ARefusedFileKeepsItsBytesAndItsDate) {
    const std::string mixed = TmxText(6, "EN-US", "DE-DE") + TmxText(6, "RU-RU", "DE-DE");
    std::string oneLine = TmxText(12, "EN-US", nullptr);
    for (size_t at; (at = oneLine.find("\r\n")) != std::string::npos;)
        oneLine.erase(at, 2);
    const std::u16string noPair = u"The file does not contain at least one Language Pair";
    const struct {
        const char* name;
        std::string text; // written as UTF-16 with a byte-order mark
        std::u16string message; // empty: none
        bool acceptPair = true;
        int stopAfter = -1;
    } cases[] = {
        {"text", "This is a translation memory.\r\n  Second line.\r\n\r\nThird line.\r\n", noPair},
        {"html", "<html>\r\n  <head>\r\n    <title>Memory</title>\r\n  </head>\r\n  <body>\r\n    <p>One\r\n    two</p>"
                 "\r\n  </body>\r\n</html>\r\n", noPair},
        {"one-language-on-one-line", oneLine, noPair},
        {"empty-body", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<tmx version=\"1.4\">\r\n  <header "
                       "srclang=\"EN-US\" />\r\n  <body>\r\n  </body>\r\n</tmx>\r\n", noPair},
        {"no-unit-of-the-pair", Indented(mixed), u"The file does not contain selected Language Pairs"},
        {"pair-cancelled", Indented(TmxText(12)), u"Load file Canceled by User", false},
        {"load-stopped", Indented(TmxText(40)), u"", true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Doc(std::string(c.name) + ".tmx");
        const std::string bytes = Utf16Bytes(FromUtf8(c.text));
        // The case is worth its name only when the rewrite would change the file.
        ASSERT_NE(LaidOut(scratch.Path("layout"), bytes), bytes);
        WriteFile(path, bytes);
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), kOldTimes, 0), 0);
        if (!c.message.empty())
            prompts.Expect(PromptKind::Failure, c.message);
        dialogs.acceptPair = c.acceptPair;
        progress.stopAfter = c.stopAfter;
        EXPECT_FALSE(doc->OnOpenDocument(W(path)));
        EXPECT_FALSE(doc->IsLoaded());
        EXPECT_EQ(ReadFile(path), bytes);
        EXPECT_EQ(MtimeOf(path), int64_t(1000000000) * 1000000000);
    }
    EXPECT_EQ(Names(Docs()).size(), std::size(cases));
}

// An opened file is put into the layout on disk, as the loader read it, with its mode; a file the user leaves
// alone while choosing the pair is rewritten once the document is loaded, not before.
TEST_F(OpenTest, AnOpenedFileIsRewrittenOnceItIsLoaded) {
    const std::string bytes = Utf16Bytes(FromUtf8(Indented(TmxText(12))));
    const std::string laidOut = LaidOut(scratch.Path("layout"), bytes);
    ASSERT_NE(laidOut, bytes);
    const std::string path = Doc("memory.tmx");
    WriteFile(path, bytes);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), kOldTimes, 0), 0);
    std::string whilePair;
    dialogs.whilePairShown = [&] {
        whilePair = ReadFile(path);
        timespec now {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        WaitForTheClockToPass(now); // the rewrite takes the file's name later than it was written
    };
    ASSERT_TRUE(doc->OnOpenDocument(W(path)));
    EXPECT_EQ(whilePair, bytes);
    EXPECT_EQ(doc->Model().GetViewRowCount(), 12);
    EXPECT_EQ(ReadFile(path), laidOut);
    EXPECT_NE(MtimeOf(path), int64_t(1000000000) * 1000000000);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
    // Saved without a change, the file is the same: the document's stamp is the rewritten file's.
    EXPECT_TRUE(doc->OnFileSave());
    EXPECT_EQ(ReadFile(path), laidOut);
    // Its own rename is no other program's change: an edit is saved without a question.
    EditTarget(0, u"edited");
    EXPECT_TRUE(doc->OnFileSave());
    EXPECT_EQ(state.Modified, 0);
}

// The file's state: its bytes, inode and modification time.
struct FileState {
    std::string bytes;
    ino_t inode = 0;
    int64_t mtime = -1;
    bool operator==(const FileState&) const = default;
};

FileState StateOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {};
    return {ReadFile(path), st.st_ino, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A file that is not in the layout, which the user may read but the open cannot rewrite in its folder, opens from
// the document's own copy with no word and stays as it was: a write-protected file, a file in a folder the user may
// not write, another owner's file in a sticky folder (the rename over it is refused), and a folder made read-only
// while the pair is chosen. Save then asks nothing about another program: it says that it cannot write there and
// asks for another name, the file still as it was. Run as "nobody" (the tests run as root, whom no mode stops).
TEST_F(OpenTest, AFileTheOpenCannotRewriteOpensFromItsCopyAndStaysAsItWas) {
    const struct {
        const char* name;
        mode_t fileMode;
        mode_t folderMode;
        bool ownedByUser;     // file and folder belong to "nobody" (else to root)
        bool lockWhilePair;   // the folder becomes read-only while the pair is chosen
        const char* reason;   // Save's
    } cases[] = {
        {"write-protected file", 0444, 0755, true, false, "Permission denied"},
        {"folder the user may not write", 0644, 0555, true, false, "Permission denied"},
        {"another owner's file in a sticky folder", 0666, 01777, false, false, "Operation not permitted"},
        {"folder made read-only while the pair is chosen", 0644, 0755, true, true, "Permission denied"},
    };
    const std::string bytes = Utf16Bytes(FromUtf8(Indented(TmxText(12))));
    chmod(scratch.Path().c_str(), 0755);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(Docs());
        std::filesystem::create_directory(Docs());
        const std::string path = Doc("memory.tmx");
        WriteFile(path, bytes);
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), kOldTimes, 0), 0);
        const uid_t owner = c.ownedByUser ? 65534 : 0;
        ASSERT_EQ(chown(Docs().c_str(), owner, owner), 0);
        ASSERT_EQ(chown(path.c_str(), owner, owner), 0);
        ASSERT_EQ(chmod(path.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(Docs().c_str(), c.folderMode), 0);
        const FileState before = StateOf(path);
        const int code = RunInChild([&] {
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                return 1;
            FixedPrompts answers(PromptAnswer::Yes);
            doc->Ports().prompts = &answers;
            if (c.lockWhilePair)
                dialogs.whilePairShown = [&] { chmod(Docs().c_str(), 0555); };
            if (!doc->OnOpenDocument(W(path)) || !answers.shown.empty())
                return 2;
            if (doc->Model().GetViewRowCount() != 12 || StateOf(path) != before)
                return 3;
            doc->Model().SetViewRowTargetText(0, CStrW(u"edited"));
            doc->SetModified();
            files.Answer({}); // the other name's dialog, cancelled
            if (doc->OnFileSave() || files.requests.size() != 1)
                return 4;
            const std::string said = "The file " + path + " cannot be written (" + c.reason +
                                     "). Choose another name to save the document.";
            return answers.shown == std::vector<std::string>{said} ? 0 : 5;
        });
        chmod(Docs().c_str(), 0755);
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(StateOf(path) == before);
        EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
    }
}

// Runs body in a child in a mount namespace of its own, over a 1 MiB file system mounted on folder; 77 when no
// such file system can be had (no privilege for it).
int RunOnASmallDisk(const std::string& folder, const std::function<int()>& body) {
    return RunInChild([&] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0)
            return 77;
        return body();
    });
}

// A disk that takes none of the rewrite's bytes, full or beyond the file-size limit (the program ignores SIGXFSZ):
// the file opens from the document's copy with no word and stays as it was, nothing is left beside it, and Save says
// why it cannot write the file.
TEST_F(OpenTest, AFileOnADiskThatTakesNoRewriteOpensFromItsCopy) {
    const std::string bytes = Utf16Bytes(FromUtf8(Indented(TmxText(400))));
    const struct {
        const char* name;
        bool fullDisk; // else a file-size limit
        const char* reason;
    } cases[] = {{"file-size limit", false, "File too large"}, {"full disk", true, "No space left on device"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Doc("memory.tmx");
        auto body = [&] {
            WriteFile(path, bytes);
            if (utimensat(AT_FDCWD, path.c_str(), kOldTimes, 0) != 0)
                return 1;
            if (c.fullDisk) {
                // The rest of the disk taken by another file.
                const std::string filler = Doc("filler");
                const int fd = open(filler.c_str(), O_WRONLY | O_CREAT, 0644);
                const std::string block(4096, 'x');
                while (write(fd, block.data(), block.size()) > 0) {
                }
                close(fd);
            } else {
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit limit {4096, RLIM_INFINITY};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            const FileState before = StateOf(path);
            const std::vector<std::string> names = Names(Docs());
            FixedPrompts answers(PromptAnswer::Yes);
            doc->Ports().prompts = &answers;
            if (!doc->OnOpenDocument(W(path)) || !answers.shown.empty())
                return 2;
            if (doc->Model().GetViewRowCount() != 400 || StateOf(path) != before || Names(Docs()) != names)
                return 3;
            doc->Model().SetViewRowTargetText(0, CStrW(u"edited"));
            doc->SetModified();
            if (doc->OnFileSave())
                return 4;
            if (answers.shown != std::vector<std::string>{"The file " + path + " could not be written: " + c.reason})
                return 5;
            return StateOf(path) == before && Names(Docs()) == names ? 0 : 6;
        };
        const int code = c.fullDisk ? RunOnASmallDisk(Docs(), body) : RunInChild(body);
        if (code == 77)
            GTEST_SKIP() << "no small file system can be mounted here for the full disk";
        EXPECT_EQ(code, 0);
    }
}

// An open that cannot read the file says why: here another program adds to the file while the open reads it (at
// each of the open's reports, one of which comes while the reading goes on). The file keeps the other program's
// bytes.
TEST_F(OpenTest, AFileThatCannotBeReadSaysWhy) {
    const std::string path = WriteUtf16Tmx("memory.tmx", Indented(TmxText(12)));
    const std::string original = ReadFile(path);
    class WritingProgress : public RecordingProgress {
      public:
        void SetPercent(int percent) override {
            RecordingProgress::SetPercent(percent);
            if (!path.empty())
                std::ofstream(path, std::ios::binary | std::ios::app) << std::string("<\0!\0-\0-\0>\0", 10);
        }
        std::string path;
    } writing;
    doc->Ports().progress = &writing;
    writing.path = path;
    prompts.Expect(PromptKind::Failure, u"The file " + FromUtf8(path) +
                                            u" could not be prepared for loading (it was changed by another program "
                                            u"while it was read).\nThe file is unchanged.");
    EXPECT_FALSE(doc->OnOpenDocument(W(path)));
    writing.path.clear();
    EXPECT_FALSE(doc->IsLoaded());
    const std::string now = ReadFile(path);
    EXPECT_GT(now.size(), original.size());
    EXPECT_EQ(now.substr(0, original.size()), original);
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
}

// A large UTF-8 file that another program cuts short and writes in place while the open reads it whole to tell its
// encoding (before its first read, after its first piece): the open says so and the file stays as that program
// wrote it.
TEST_F(OpenTest, AFileCutShortWhileItsEncodingIsToldSaysSo) {
    const std::string path = Doc("memory.tmx"), other = "<tmx version=\"1.4\"/>\n";
    for (const uint64_t at : {uint64_t(0), uint64_t(CFileReader::kPieceBytes)}) {
        SCOPED_TRACE(at);
        WriteFile(path, TmxText(30000));
        CutWhileRead cut(path, at, other);
        prompts.Expect(PromptKind::Failure, u"The file " + FromUtf8(path) +
                                                u" could not be read (it was changed by another program while it "
                                                u"was read).");
        EXPECT_FALSE(doc->OnOpenDocument(W(path)));
        EXPECT_TRUE(cut.Done());
        EXPECT_FALSE(doc->IsLoaded());
        EXPECT_EQ(ReadFile(path), other);
        EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
    }
}

TEST_F(OpenTest, CancelledCloseKeepsTheLoadedDocument) {
    const std::string first = OpenSample();
    EditTarget(0, u"changed");
    const std::string second = WriteUtf16Tmx("other.tmx", TmxText(12));
    prompts.Expect(PromptKind::YesNoCancel, u"Do you want to save changes to " + FromUtf8(first) + u"?",
                   PromptAnswer::Cancel);
    EXPECT_FALSE(doc->OnOpenDocument(W(second)));
    EXPECT_EQ(ToUtf8(state.DocPath), first);
    EXPECT_EQ(state.Modified, 1);
    EXPECT_EQ(Target(0), u"changed");
    EXPECT_TRUE(frame.removed.empty()); // the file stays in the recently-used list
}

// The stop request reaches the running load: it ends after its first report, leaves no document, keeps the file
// in the recently-used list and its bytes on disk.
TEST_F(OpenTest, AStoppedLoadLeavesTheDocumentEmpty) {
    const std::string path = OpenSample(40); // laid out for the loader once, so a later open rewrites nothing
    doc->OnFileClose();
    const std::string bytes = ReadFile(path);
    progress.stopAllowed.clear();
    view.hints.clear();
    progress.stopAfter = 1;
    EXPECT_FALSE(doc->OnOpenDocument(W(path)));
    EXPECT_FALSE(doc->IsLoaded());
    EXPECT_FALSE(doc->Model().IsLoaded());
    EXPECT_TRUE(state.DocPath.IsEmpty());
    EXPECT_EQ(progress.stopAllowed, (std::vector<bool>{true, false}));
    // The load's first report, then the end of the gauge.
    EXPECT_EQ(progress.percents.size() - progress.offeredAt, 2u) << "the load went on after the stop request";
    EXPECT_EQ(progress.percents.back(), 0);
    EXPECT_EQ(view.hints, std::vector<int>{1});
    EXPECT_TRUE(frame.removed.empty()); // the file stays in the recently-used list
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
}

// A file that does not end with </tmx> (after white space) is said to be cut short after the pair is chosen, and
// what it holds is opened; a whole file, however its end tag is spaced, opens without a word.
TEST_F(OpenTest, ACutFileIsSaidAndOpensWhatItHolds) {
    const std::string whole = TmxText(12);
    const std::string head = whole.substr(0, whole.find("<tu>\r\n<tuv xml:lang=\"EN-US\"><seg>Source 10<"));
    const std::string longSpace(40000, ' '); // more than one block of the backward read
    const struct {
        const char* name;
        std::string text;
        int rows;
        bool cut;
    } cases[] = {
        {"whole", whole, 12, false},
        {"spaced", whole.substr(0, whole.size() - 3) + " \t>\r\n" + longSpace + "\t\n", 12, false},
        {"bare", whole.substr(0, whole.size() - 2), 12, false},
        {"cut-between-units", head, 10, true},
        {"cut-in-a-unit", head + "<tu>\r\n<tuv xml:lang=\"EN-US\"><seg>Sour", 10, true},
        {"no-end-tag", whole.substr(0, whole.find("</tmx>")), 12, true},
        {"end-tag-unclosed", whole.substr(0, whole.size() - 3) + longSpace, 12, true},
        {"other-end-tag", whole.substr(0, whole.size() - 8) + "</TMX>\r\n", 12, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = WriteUtf16Tmx(std::string(c.name) + ".tmx", c.text);
        if (c.cut)
            prompts.Expect(PromptKind::Failure, u"The file " + FromUtf8(path) +
                                                    u" seems cut short: it does not end with </tmx>. Units after the "
                                                    u"cut are missing.");
        ASSERT_TRUE(doc->OnOpenDocument(W(path)));
        EXPECT_EQ(doc->Model().GetViewRowCount(), c.rows);
        doc->OnFileClose();
    }
}

// Another program writes the file while the user chooses the pair: the rows are those of the file as it was read,
// the other program's bytes stay (a rewrite of what was read is dropped, not put in their place), and Save asks
// before it replaces them. For a file in the layout and for one the open rewrites.
TEST_F(OpenTest, AFileChangedWhileThePairIsChosenOpensAsItWasRead) {
    for (const bool laidOut : {true, false}) {
        SCOPED_TRACE(laidOut);
        const std::string path = WriteUtf16Tmx("memory.tmx", laidOut ? TmxText(12) : Indented(TmxText(12)));
        const std::string other = Utf16Bytes(FromUtf8(TmxText(3)));
        dialogs.whilePairShown = [&] { WriteFile(path, other); };
        ASSERT_TRUE(doc->OnOpenDocument(W(path)));
        EXPECT_EQ(doc->Model().GetViewRowCount(), 12);
        EXPECT_EQ(ReadFile(path), other);
        EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
        EditTarget(11, u"edited");
        prompts.Expect(PromptKind::YesNoCancel,
                       u"The file " + FromUtf8(path) +
                           u" was changed by another program since it was opened. Replace it with this document?",
                       PromptAnswer::Cancel);
        EXPECT_FALSE(doc->OnFileSave());
        EXPECT_EQ(ReadFile(path), other);
        state.Modified = 0;
        doc->OnFileClose();
        dialogs.whilePairShown = nullptr;
    }
}

// A name holding double quotes is opened, made and written as it stands.
TEST_F(OpenTest, PathsWithDoubleQuotesAreTakenAsTheyAre) {
    const std::string path = WriteUtf16Tmx("say \"hi\".tmx", TmxText(12));
    ASSERT_TRUE(doc->OnOpenDocument(W(path)));
    EXPECT_EQ(ToUtf8(state.DocPath), path);
    EXPECT_EQ(frame.recent, std::vector<std::string>{path});
    EXPECT_EQ(frame.title, "say \"hi\".tmx");

    const std::string exported = Doc("a \"copy\".tmx");
    ASSERT_TRUE(doc->SaveAs(W(exported), 1));
    EXPECT_NE(ReadFile(exported).find(Utf16Bytes(u"Цель 11", false)), std::string::npos);
    doc->OnFileClose();

    // A UTF-8 file of such a name is recoded in place, its backup beside it.
    const std::string utf8 = Doc("\"quoted\".tmx");
    WriteFile(utf8, TmxText(12));
    prompts.Expect(PromptKind::YesNo, kAskRecode, PromptAnswer::Yes);
    ASSERT_TRUE(doc->OnOpenDocument(W(utf8)));
    EXPECT_EQ(ReadFile(utf8 + ".bak"), TmxText(12));
    doc->OnFileClose();

    const std::string made = Doc("new \"one\".tmx");
    files.Answer({true, W(made), 0});
    dialogs.splitCount = 2;
    ASSERT_TRUE(doc->OnNewDocument());
    EXPECT_EQ(ToUtf8(state.DocPath), made);
    EXPECT_EQ(doc->Model().GetViewRowCount(), 2);
    EXPECT_EQ(Names(Docs()), (std::vector<std::string>{"\"quoted\".tmx", "\"quoted\".tmx.bak", "a \"copy\".tmx",
                                                         "new \"one\".tmx", "say \"hi\".tmx"}));
}

// A file the open cannot map says so with its name and the reason: no address space for the mapping as memory that
// ran out, no file descriptor left as storage short (both keep the file in the recently-used list, as it may open
// another time), a file the user may not read and a folder with the system's reason. Each runs in a child, whose
// limits and user go with it.
TEST_F(OpenTest, AFileThatCannotBeMappedSaysWhy) {
    const std::string path = WriteUtf16Tmx("memory.tmx", TmxText(20000)); // about 5 MB
    const std::string folder = Doc("folder.tmx");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    chmod(scratch.Path().c_str(), 0755);
    chmod(Docs().c_str(), 0777);
    const struct {
        const char* name;
        const std::string& file;
        std::function<bool()> limit; // in the child, just before the open
        std::string said;
        bool staysRecent;
        bool starvesSanitizers = false; // see alloc_faults::kSanitized
    } cases[] = {
        {"no address space for the mapping", path, [] { return alloc_faults::LimitAddressSpace(1 << 20); },
         "Not enough memory is available to open the file " + path + ".\nThe file is unchanged.", true, true},
        {"no file descriptor left", path,
         NoFileDescriptorLeft,
         "Not enough storage is available to open the file " + path + " (Too many open files).", true, true},
        {"a file the user may not read", path,
         [&] { return chmod(path.c_str(), 0) == 0 && (geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0)); },
         "The file " + path + " could not be opened (Permission denied).", false},
        {"a folder", folder, [] { return true; }, "The file " + folder + " could not be opened (Is a directory).",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.starvesSanitizers && alloc_faults::kSanitized)
            continue;
        const int code = RunInChild([&] {
            FixedPrompts answers(PromptAnswer::Yes);
            doc->Ports().prompts = &answers;
            const CStrW wide = W(c.file);
            if (!c.limit())
                return 1;
            if (doc->OnOpenDocument(wide))
                return 2;
            if (frame.removed.empty() != c.staysRecent)
                return 3;
            return Said(answers.shown, c.said, 4);
        });
        EXPECT_EQ(code, 0);
        chmod(path.c_str(), 0644);
    }
}

// Memory short anywhere in the open, under an address space limited in steps from what the program holds before the
// open up to what lets it open (the file in the layout, read in pieces): the open says that memory ran out, or opens
// the file, and never gives another reason (storage, a file without the pair).
TEST_F(OpenTest, MemoryShortInTheOpenIsSaidAsSuch) {
    if (alloc_faults::kSanitized)
        GTEST_SKIP() << "a sanitizer's runtime does not survive an address space limit";
    const std::string path = OpenSample(20000); // laid out by its first open: about 5 MB, 160,000 lines
    doc->OnFileClose();
    const std::string bytes = ReadFile(path);
    const std::string memoryShort =
        "Not enough memory is available to open the file " + path + ".\nThe file is unchanged.";
    SetTmxReadingPieces(4, 64 << 10);
    int said = 0, opened = 0;
    for (uint64_t extra = 0; opened == 0 && extra < (uint64_t(96) << 20); extra += 256 << 10) {
        SCOPED_TRACE(extra);
        const int code = RunInChild([&] {
            FixedPrompts answers(PromptAnswer::Yes);
            doc->Ports().prompts = &answers;
            const CStrW wide = W(path);
            if (!alloc_faults::LimitAddressSpace(extra))
                return 1;
            if (doc->OnOpenDocument(wide))
                return answers.shown.empty() && doc->Model().GetViewRowCount() == 20000 ? 0 : 2;
            return Said(answers.shown, memoryShort, 3) == 0 ? 4 : 3;
        });
        ASSERT_TRUE(code == 0 || code == 4) << code;
        (code == 0 ? opened : said) += 1;
    }
    SetTmxReadingPieces(0, uint64_t(1) << 21);
    EXPECT_GT(said, 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(ReadFile(path), bytes);
}

// The pair of the open document is the pair the status bar shows and the exports name, whatever the settings store
// holds when the grid is filled again (the view's refill loads the stored settings): another pair that another
// Quillon saved meanwhile, or nothing when the store cannot be read (no file descriptor left). After Close the
// store's pair is the pair again.
TEST_F(OpenTest, TheOpenDocumentsPairStaysWhateverTheStoreHolds) {
    const std::string path = WriteUtf16Tmx("memory.tmx", TmxText(12, "de-DE", "fr-FR"));
    dialogs.source = CStrW(u"DE-DE");
    dialogs.target = CStrW(u"FR-FR");
    const struct {
        const char* name;
        std::function<bool()> change; // what becomes of the store while the document is open
        const char16_t* afterClose[2];
        bool exports = false; // an export is named by the pair
    } cases[] = {
        {"another pair saved",
         [&] {
             AppState other(keystore::KeyStore(scratch.Path("registry")));
             other.LoadSettings();
             other.SrcLang = CStrW(u"EN-US");
             other.TgtLang = CStrW(u"IT-IT");
             other.SaveSettings();
             return true;
         },
         {u"DE-DE", u"FR-FR"}, // Close saves the settings, the document's pair with them
         true},
        {"the store unreadable",
         NoFileDescriptorLeft,
         {u"EN-US", u"RU-RU"}}, // the defaults
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int code = RunInChild([&] {
            auto pair = [&](const char16_t* source, const char16_t* target) {
                return state.SrcLang == CStrW(source) && state.TgtLang == CStrW(target);
            };
            if (!doc->OnOpenDocument(W(path)) || !pair(u"DE-DE", u"FR-FR") || !c.change())
                return 1;
            state.ResetRowWindow(false); // as the grid's refill does
            if (!pair(u"DE-DE", u"FR-FR"))
                return 2;
            // Save As two monolingual texts: named by the document's pair.
            if (c.exports && (!doc->SaveAs(W(Doc("export.txt")), 11) ||
                              Names(Docs()) !=
                                  std::vector<std::string>{"export_DE-DE.txt", "export_FR-FR.txt", "memory.tmx"}))
                return 3;
            doc->OnFileClose();
            return pair(c.afterClose[0], c.afterClose[1]) ? 0 : 4;
        });
        EXPECT_EQ(code, 0);
    }
}

TEST_F(OpenTest, SelectLangPairRefusedWhileADocumentIsLoaded) {
    OpenSample();
    prompts.Expect(PromptKind::Failure, u"Please Close current Document first");
    doc->OnSelectLangPair();
    EXPECT_EQ(dialogs.pairShown, 1); // only the open's dialog
}

// ---- UTF-8 recoding ----

class RecodeTest : public DocFixture {
  protected:
    // Opens the UTF-8 memory at real through links (the first is opened; each leads to the next, the last to
    // real), answering Yes to the recoding and then accepting (opened) or cancelling the language pair. The
    // question names the backup beside real, which keeps the original of an opened memory; a cancelled memory holds
    // its original bytes again with no backup left, and no message but the cancel's shows. The links stay links,
    // and nothing is written beside them.
    void OpenThroughLink(const std::vector<std::string>& links, const std::string& real, bool opened) {
        const std::string original = ReadFile(real);
        std::vector<std::vector<std::string>> beside;
        for (const std::string& link : links)
            beside.push_back(Names(std::filesystem::path(link).parent_path().string()));
        dialogs.acceptPair = opened;
        prompts.Expect(PromptKind::YesNo,
                       kAskRecode.substr(0, kAskRecode.find(u"(.bak")) + u"(its UTF-8 copy will be kept as " +
                           FromUtf8(real) + u".bak)?",
                       PromptAnswer::Yes);
        if (!opened)
            prompts.Expect(PromptKind::Failure, u"Load file Canceled by User");
        EXPECT_EQ(doc->OnOpenDocument(W(links.front())), opened);
        for (size_t i = 0; i < links.size(); ++i) {
            EXPECT_TRUE(std::filesystem::is_symlink(links[i])) << links[i];
            EXPECT_FALSE(std::filesystem::exists(links[i] + ".bak")) << links[i];
            const std::filesystem::path folder = std::filesystem::path(links[i]).parent_path();
            if (folder != std::filesystem::path(real).parent_path()) {
                EXPECT_EQ(Names(folder.string()), beside[i]) << links[i];
            }
        }
        if (opened) {
            EXPECT_EQ(ReadFile(real).substr(0, 4), std::string("\xFF\xFE<\0", 4));
            EXPECT_FALSE(std::filesystem::is_symlink(real + ".bak"));
            EXPECT_EQ(ReadFile(real + ".bak"), original);
            EXPECT_EQ(doc->Model().GetViewRowCount(), 12);
            // The open's rewrite into the loader's layout went through the links to the file as well.
            EXPECT_NE(ReadFile(real).find(Utf16Bytes(u"<tuv xml:lang=\"RU-RU\">\r\n<seg>", false)), std::string::npos);
            doc->OnFileClose();
        } else {
            EXPECT_EQ(ReadFile(real), original);
            EXPECT_FALSE(std::filesystem::exists(real + ".bak"));
        }
    }
};

// A file of ASCII bytes only is UTF-8 too: it gets the question and is recoded on Yes. The classification itself
// still calls it 8-bit.
TEST_F(RecodeTest, AnAsciiFileIsOfferedForRecoding) {
    const std::string path = Doc("ascii.tmx");
    const std::string text = AsciiTmx(12);
    WriteFile(path, text);
    int kind = 0, lineEnds = 0, order = 0, bom = 0;
    ClassifyTextFile(W(path), kind, lineEnds, order, bom);
    EXPECT_EQ(kind, EncodingAnsi);
    prompts.Expect(PromptKind::YesNo, kAskRecode, PromptAnswer::Yes);
    ASSERT_TRUE(doc->OnOpenDocument(W(path)));
    EXPECT_EQ(doc->Model().GetViewRowCount(), 12);
    EXPECT_EQ(Target(11), u"Goal 11");
    EXPECT_EQ(ReadFile(path + ".bak"), text);
    EXPECT_EQ(ReadFile(path).substr(0, 4), std::string("\xFF\xFE<\0", 4));
}

// With or without a UTF-8 byte-order mark, the recoded file starts with exactly one UTF-16 mark: UTF-16 text
// without one is no XML to other tools. A memory without an XML declaration shows it best (nothing else tells the
// encoding); the file is read back with libxml2's parser.
TEST_F(RecodeTest, Utf8FileWithAndWithoutMarkIsRecodedWithABackup) {
    const std::string declared = TmxText(12);
    const std::string undeclared = declared.substr(declared.find("<tmx"));
    const struct {
        const char* name;
        std::string utf8;
    } cases[] = {
        {"marked", "\xEF\xBB\xBF" + declared},
        {"plain", declared},
        {"marked-undeclared", "\xEF\xBB\xBF" + undeclared},
        {"plain-undeclared", undeclared},
    };
    dialogs.whilePairShown = [] {
        timespec now {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        WaitForTheClockToPass(now); // the rewrite takes the file's name later than the recoding and the reading
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Doc(std::string(c.name) + ".tmx");
        WriteFile(path, c.utf8);
        chmod(path.c_str(), 0640);
        prompts.Expect(PromptKind::YesNo, kAskRecode, PromptAnswer::Yes);
        ASSERT_TRUE(doc->OnOpenDocument(W(path)));
        EXPECT_EQ(ReadFile(path + ".bak"), c.utf8);
        EXPECT_EQ(ReadFile(path).substr(0, 4), std::string("\xFF\xFE<\0", 4));
        std::string lint;
        EXPECT_EQ(xml_parsers::Xmllint(path, lint), 0) << lint;
        EXPECT_EQ(doc->Model().GetViewRowCount(), 12);
        EXPECT_EQ(Target(11), u"Цель 11");
        struct stat st {};
        stat(path.c_str(), &st);
        EXPECT_EQ(st.st_mode & 0777, 0640u);
        // The recoding and the rewrite are this program's own: an edit is saved without a question.
        EditTarget(0, u"edited");
        EXPECT_TRUE(doc->OnFileSave());
        doc->OnFileClose();
    }
}

// An existing backup is kept, and the question names the file the UTF-8 copy goes to instead.
TEST_F(RecodeTest, AnExistingBackupIsKept) {
    const std::string path = Doc("memory.tmx");
    WriteFile(path, TmxText(12));
    WriteFile(path + ".bak", "older backup");
    prompts.Expect(PromptKind::YesNo,
                   u"The file is UTF-8 encoded. Before opening in the Quillon, it is necessary to recode it to UTF-16 "
                   u"(Unicode Little Endian).\nWould you like to recode the file (its UTF-8 copy will be kept as "
                   u"memory.tmx.2.bak, as memory.tmx.bak already exists)?",
                   PromptAnswer::Yes);
    ASSERT_TRUE(doc->OnOpenDocument(W(path)));
    EXPECT_EQ(ReadFile(path + ".bak"), "older backup");
    EXPECT_EQ(ReadFile(path + ".2.bak"), TmxText(12));
}

// The backup named before recoding is the one the recoding makes: the first name that no file (nor a dangling
// link) holds, beside the file a link leads to, named in full there.
TEST_F(RecodeTest, TheQuestionNamesTheBackupTheRecodingMakes) {
    std::filesystem::create_directory(Doc("links"));
    const struct {
        const char* name;
        std::vector<std::string> taken; // suffixes already there
        const char* backup;
        bool throughLink = false; // opened through a link in another folder
    } cases[] = {
        {"free", {}, ".bak"},
        {"one taken", {".bak"}, ".2.bak"},
        {"two taken", {".bak", ".2.bak"}, ".3.bak"},
        {"a gap", {".bak", ".3.bak"}, ".2.bak"},
        {"a dangling link", {"@.bak"}, ".2.bak"},
        {"linked", {}, ".bak", true},
        {"linked, one taken", {".bak"}, ".2.bak", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Doc(std::string(c.name) + ".tmx");
        WriteFile(path, TmxText(3));
        for (const std::string& t : c.taken) {
            if (t[0] == '@')
                ASSERT_EQ(symlink("nowhere", (path + t.substr(1)).c_str()), 0);
            else
                WriteFile(path + t, "older");
        }
        const std::string opened = c.throughLink ? Doc("links/" + std::string(c.name) + ".tmx") : path;
        if (c.throughLink) {
            ASSERT_EQ(symlink(("../" + std::string(c.name) + ".tmx").c_str(), opened.c_str()), 0);
        }
        const std::string expected = path + c.backup;
        EXPECT_EQ(ToUtf8(OpenRecodeBackupPath(W(opened))), expected);
        const std::string question = ToUtf8(OpenRecodeQuestion(W(opened)));
        const std::string shown = c.throughLink ? expected : std::string(c.name) + ".tmx" + c.backup;
        if (c.taken.empty() && !c.throughLink)
            EXPECT_EQ(question, ToUtf8(CStrW(kAskRecode.c_str())));
        else if (c.taken.empty())
            EXPECT_NE(question.find("kept as " + shown + ")?"), std::string::npos) << question;
        else
            EXPECT_NE(question.find("kept as " + shown + ", as " + std::string(c.name) + ".tmx.bak already exists)?"),
                      std::string::npos)
                << question;
        const OpenRecodeResult r = RecodeUtf8ForOpen(W(opened));
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(ToUtf8(r.backupPath), expected);
        EXPECT_EQ(ReadFile(expected), TmxText(3));
    }
    EXPECT_EQ(Names(Doc("links")), (std::vector<std::string>{"linked, one taken.tmx", "linked.tmx"}));
}

TEST_F(RecodeTest, TheTextEndsAtAZeroByte) {
    const std::string path = Doc("memory.tmx");
    WriteFile(path, TmxText(12) + std::string(1, '\0') + "<tu>garbage");
    prompts.Expect(PromptKind::YesNo, kAskRecode, PromptAnswer::Yes);
    ASSERT_TRUE(doc->OnOpenDocument(W(path)));
    EXPECT_EQ(doc->Model().GetViewRowCount(), 12);
    EXPECT_EQ(ReadFile(path).find(Utf16Bytes(u"garbage", false)), std::string::npos);
}

// The chunk rule: a chunk ends after the first byte below 0x80 at or after each step; a zero byte found there,
// or anywhere in the last chunk, ends the text.
TEST(Utf8TextEndTest, ChunkRule) {
    struct Case {
        std::string bytes;
        uint64_t chunk;
        uint64_t end;
    };
    const Case cases[] = {
        {"abcdef", 4, 6},
        {std::string("ab\0def", 6), 100, 2},                 // one chunk: the zero ends it
        {std::string("ab\0defgh", 8), 4, 8},                 // a zero inside an earlier chunk stays text
        {std::string("abcd\0fgh", 8), 4, 4},                 // the search meets the zero
        {std::string("abc\xC3\xA9\xC3\xA9\0x", 9), 4, 7},    // the search skips the multibyte tail, meets zero
        {std::string("abc\xC3\xA9\xC3\xA9", 7), 4, 7},       // the search reaches the end: the rest is last
        {std::string("abcdefg\0", 8), 4, 7},                 // zero in the last chunk
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8TextEnd(reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size(), c.chunk), c.end)
            << c.bytes.size() << " " << c.chunk;
}

TEST_F(RecodeTest, RecodingAcrossPieceBoundariesEqualsDecodingWhole) {
    // More than one decoding piece (4 MiB) of two- and three-byte characters at odd offsets.
    std::string text = "x";
    while (text.size() < (size_t(9) << 20))
        text += "é€ab";
    const std::string path = Doc("big.txt");
    WriteFile(path, text);
    OpenRecodeResult r = RecodeUtf8ForOpen(W(path));
    ASSERT_TRUE(r.ok) << r.reason;
    EXPECT_EQ(ReadFile(path), Utf16Bytes(FromUtf8(text)));
    EXPECT_EQ(ToUtf8(r.backupPath), path + ".bak");
}

TEST_F(RecodeTest, TheDeclarationNamesTheEncodingTheFileNowHas) {
    const std::string body = TmxText(3).substr(TmxText(3).find("?>"));
    const std::string path = Doc("declared.tmx");
    for (const std::string head : {"<?xml version=\"1.0\" encoding=\"utf-8\"", "<?xml version='1.0' encoding='UTF-8'"}) {
        WriteFile(path, "\xEF\xBB\xBF" + head + body);
        OpenRecodeResult r = RecodeUtf8ForOpen(W(path));
        ASSERT_TRUE(r.ok) << r.reason;
        const char quote = head.back();
        std::string expected = head.substr(0, head.size() - 6) + "UTF-16" + quote + body;
        EXPECT_EQ(ReadFile(path), "\xFF\xFE" + Utf16Bytes(FromUtf8(expected), false));
        std::remove((path + ".bak").c_str());
    }
    // Without an encoding pseudo-attribute the text is recoded as it stands.
    WriteFile(path, "<?xml version=\"1.0\"" + body);
    ASSERT_TRUE(RecodeUtf8ForOpen(W(path)).ok);
    EXPECT_EQ(ReadFile(path), Utf16Bytes(FromUtf8("<?xml version=\"1.0\"" + body)));
}

// A UTF-8 file recoded on Yes that is then not opened gets its original back under its name, bytes and times, and
// the backup made for it is gone: a file that was not opened is left as it was. An older backup stays.
TEST_F(RecodeTest, ARecodedFileThatIsNotOpenedIsPutBack) {
    const std::string mixed = TmxText(6, "EN-US", "DE-DE") + TmxText(6, "RU-RU", "DE-DE");
    const struct {
        const char* name;
        std::string text;
        std::u16string message; // empty: none
        bool acceptPair = true;
        int stopAfter = -1;
        bool olderBackup = false;
    } cases[] = {
        {"one-language", TmxText(12, "EN-US", nullptr), u"The file does not contain at least one Language Pair"},
        {"pair-cancelled", TmxText(12), u"Load file Canceled by User", false},
        {"no-unit-of-the-pair", mixed, u"The file does not contain selected Language Pairs"},
        {"load-stopped", TmxText(40), u"", true, 1},
        {"beside-an-older-backup", TmxText(12), u"Load file Canceled by User", false, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Doc(std::string(c.name) + ".tmx");
        WriteFile(path, c.text);
        if (c.olderBackup)
            WriteFile(path + ".bak", "older backup");
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        prompts.Expect(PromptKind::YesNo, ToU16(OpenRecodeQuestion(W(path))), PromptAnswer::Yes);
        if (!c.message.empty())
            prompts.Expect(PromptKind::Failure, c.message);
        dialogs.acceptPair = c.acceptPair;
        progress.stopAfter = c.stopAfter;
        EXPECT_FALSE(doc->OnOpenDocument(W(path)));
        EXPECT_FALSE(doc->IsLoaded());
        EXPECT_EQ(ReadFile(path), c.text);
        struct stat st {};
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
        if (c.olderBackup) {
            EXPECT_EQ(ReadFile(path + ".bak"), "older backup");
        }
        EXPECT_EQ(std::filesystem::exists(path + ".bak"), c.olderBackup);
        EXPECT_FALSE(std::filesystem::exists(path + ".2.bak"));
    }
    EXPECT_EQ(Names(Docs()).size(), std::size(cases) + 1); // the files and the older backup
    // Opened, the recoded file stays and so does its backup.
    const std::string path = Doc("opened.tmx");
    WriteFile(path, TmxText(12));
    prompts.Expect(PromptKind::YesNo, kAskRecode, PromptAnswer::Yes);
    dialogs.acceptPair = true;
    progress.stopAfter = -1;
    ASSERT_TRUE(doc->OnOpenDocument(W(path)));
    EXPECT_EQ(ReadFile(path + ".bak"), TmxText(12));
}

// The original cannot take its name again (another program removed the backup while the pair was chosen): the
// message says so, and the recoded file stays.
TEST_F(RecodeTest, AnOriginalThatCannotBePutBackIsSaid) {
    const std::string path = Doc("memory.tmx");
    WriteFile(path, TmxText(12));
    dialogs.acceptPair = false;
    dialogs.whilePairShown = [&] { ASSERT_EQ(unlink((path + ".bak").c_str()), 0); };
    prompts.Expect(PromptKind::YesNo, kAskRecode, PromptAnswer::Yes);
    prompts.Expect(PromptKind::Failure, u"Load file Canceled by User");
    prompts.Expect(PromptKind::Failure, u"The file " + FromUtf8(path) +
                                            u" was not opened, and its original UTF-8 form could not be put back "
                                            u"from " + FromUtf8(path) + u".bak (No such file or directory).");
    EXPECT_FALSE(doc->OnOpenDocument(W(path)));
    EXPECT_EQ(ReadFile(path).substr(0, 4), std::string("\xFF\xFE<\0", 4));
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
}

// A memory opened through symbolic links is recoded where the links lead, the links staying links. The original is
// kept beside the file it keeps (not a second link to the recoded file beside a link), and the question names it
// there; a memory that is not opened holds its original bytes again, with no backup left, and nothing is ever
// written beside a link.
TEST_F(RecodeTest, AFileOpenedThroughALinkKeepsItsOriginal) {
    std::filesystem::create_directory(Doc("real"));
    std::filesystem::create_directory(Doc("links"));
    const struct {
        const char* name;
        std::string real;
        std::vector<std::pair<std::string, std::string>> links; // each link and what it holds, the opened one first
    } cases[] = {
        {"absolute, same folder", Doc("real.tmx"), {{Doc("link.tmx"), Doc("real.tmx")}}},
        {"relative, another folder", Doc("real/real.tmx"), {{Doc("links/relative.tmx"), "../real/real.tmx"}}},
        {"chain",
         Doc("real/real.tmx"),
         {{Doc("chain.tmx"), "links/middle.tmx"}, {Doc("links/middle.tmx"), "../real/real.tmx"}}},
    };
    for (const auto& c : cases) {
        for (const bool opened : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (opened ? ", opened" : ", cancelled"));
            WriteFile(c.real, TmxText(12));
            std::vector<std::string> links;
            for (const auto& [link, to] : c.links) {
                ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0);
                links.push_back(link);
            }
            OpenThroughLink(links, c.real, opened);
            for (const std::string& link : links)
                ASSERT_EQ(unlink(link.c_str()), 0);
            std::remove(c.real.c_str());
            std::remove((c.real + ".bak").c_str());
        }
    }
}

// The same with the file on another file system than the link (a tmpfs, either way round): the backup on the
// link's file system could only be a copy that no rename puts back, and the file stayed recoded with a message
// that it could not be put back. Beside the file, the backup is a second name of the original and is put back by
// a rename. A Save of the opened memory goes through the link to the file as well.
TEST_F(RecodeTest, AFileOnAnotherFileSystemOpenedThroughALinkIsPutBack) {
    const TmpfsFolder tmpfs;
    if (tmpfs.Path().empty())
        GTEST_SKIP() << "no tmpfs apart from the temporary folder";
    const struct {
        const char* name;
        std::string link, real;
    } cases[] = {
        {"link on the disk, file on the tmpfs", Doc("link.tmx"), tmpfs.Path() + "/real.tmx"},
        {"link on the tmpfs, file on the disk", tmpfs.Path() + "/link.tmx", Doc("real.tmx")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The recoding and its putting back, as the open runs them.
        WriteFile(c.real, TmxText(12));
        ASSERT_EQ(symlink(c.real.c_str(), c.link.c_str()), 0);
        const OpenRecodeResult r = RecodeUtf8ForOpen(W(c.link));
        ASSERT_TRUE(r.ok) << r.reason;
        EXPECT_EQ(ToUtf8(r.backupPath), c.real + ".bak");
        int error = 0;
        EXPECT_EQ(PutBackRecodedOriginal(W(c.link), r.backupPath, r.recoded, error), PutBack::Done) << std::strerror(error);
        EXPECT_EQ(ReadFile(c.real), TmxText(12));
        EXPECT_FALSE(std::filesystem::exists(c.link + ".bak"));
        EXPECT_FALSE(std::filesystem::exists(c.real + ".bak"));
        ASSERT_EQ(unlink(c.link.c_str()), 0);
        for (const bool opened : {true, false}) {
            SCOPED_TRACE(opened ? "opened" : "cancelled");
            WriteFile(c.real, TmxText(12));
            ASSERT_EQ(symlink(c.real.c_str(), c.link.c_str()), 0);
            OpenThroughLink({c.link}, c.real, opened);
            if (opened) {
                ASSERT_TRUE(doc->OnOpenDocument(W(c.link)));
                EditTarget(0, u"through the link");
                ASSERT_TRUE(doc->OnFileSave());
                EXPECT_TRUE(std::filesystem::is_symlink(c.link));
                EXPECT_NE(ReadFile(c.real).find(Utf16Bytes(u"through the link", false)), std::string::npos);
                doc->OnFileClose();
            }
            ASSERT_EQ(unlink(c.link.c_str()), 0);
            std::remove(c.real.c_str());
            std::remove((c.real + ".bak").c_str());
        }
    }
}

// Waits until a file written now gets other times than the file at path has (file systems stamp with a clock
// that may move in coarse steps): a change made afterwards shows in its times.
void WaitForTheClockToPass(const std::string& path, const std::string& probe) {
    struct stat st {}, now {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    for (int i = 0; i < 100000; ++i) {
        WriteFile(probe, "x");
        ASSERT_EQ(stat(probe.c_str(), &now), 0);
        if (now.st_ctim.tv_sec != st.st_ctim.tv_sec || now.st_ctim.tv_nsec != st.st_ctim.tv_nsec)
            break;
    }
    std::remove(probe.c_str());
}

// Another program changes the recoded file while the pair is chosen, and the pair is cancelled: its file stays as
// it left it, the original stays in the backup, and the message says where. Written in place with the same size
// and the write time set back, only the time of the change tells.
TEST_F(RecodeTest, AFileAnotherProgramChangedAfterTheRecodingIsNotPutBack) {
    const std::string original = TmxText(12);
    const std::string other = Utf16Bytes(FromUtf8(TmxText(3)));
    const struct {
        const char* name;
        std::function<void(const std::string& path)> change;
        bool remains = true; // the path holds a file afterwards
    } cases[] = {
        {"replaced-by-rename",
         [&](const std::string& path) {
             WriteFile(path + ".new", other);
             ASSERT_EQ(rename((path + ".new").c_str(), path.c_str()), 0);
         }},
        {"written-in-place", [&](const std::string& path) { WriteFile(path, other); }},
        {"same-size-and-time",
         [&](const std::string& path) {
             struct stat st {};
             ASSERT_EQ(stat(path.c_str(), &st), 0);
             WaitForTheClockToPass(path, path + ".probe");
             std::string bytes = ReadFile(path);
             std::replace(bytes.begin(), bytes.end(), 'S', 'Z');
             const int fd = open(path.c_str(), O_WRONLY);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
             const timespec times[2] = {st.st_atim, st.st_mtim};
             ASSERT_EQ(futimens(fd, times), 0);
             close(fd);
         }},
        {"removed", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Doc(std::string(c.name) + ".tmx");
        WriteFile(path, original);
        std::string written;
        dialogs.acceptPair = false;
        dialogs.whilePairShown = [&] {
            c.change(path);
            written = ReadFile(path);
        };
        prompts.Expect(PromptKind::YesNo, kAskRecode, PromptAnswer::Yes);
        prompts.Expect(PromptKind::Failure, u"Load file Canceled by User");
        prompts.Expect(PromptKind::Failure, u"The file " + FromUtf8(path) +
                                                u" was not opened. Another program has changed it since it was "
                                                u"recoded, so it is left as that program wrote it.\nIts original "
                                                u"UTF-8 form is kept as " + FromUtf8(path) + u".bak.");
        EXPECT_FALSE(doc->OnOpenDocument(W(path)));
        EXPECT_EQ(std::filesystem::exists(path), c.remains);
        if (c.remains) {
            EXPECT_EQ(ReadFile(path), written);
        }
        EXPECT_EQ(ReadFile(path + ".bak"), original);
        dialogs.whilePairShown = nullptr;
    }
}
// As above, with memory running out at one allocation after the change (the first, the second, ... in turn, until
// one past the last): the file stays as the other program left it and the original in the backup, and a message
// names the backup, saying what the file holds.
TEST_F(RecodeTest, MemoryShortAfterAnotherProgramChangedTheRecodedFileSaysWhatTheFileHolds) {
    const std::string original = TmxText(12);
    const std::string other = Utf16Bytes(FromUtf8(TmxText(3)));
    bool failedAny = true;
    for (uint64_t k = 1; failedAny; ++k) {
        SCOPED_TRACE("allocation " + std::to_string(k));
        const std::string path = Doc("changed-" + std::to_string(k) + ".tmx");
        WriteFile(path, original);
        std::optional<alloc_faults::FailAllocations> failing;
        dialogs.acceptPair = false;
        dialogs.whilePairShown = [&] {
            WriteFile(path, other);
            failing.emplace(alloc_faults::FailAllocations::Nth(k));
        };
        FixedPrompts answers(PromptAnswer::Yes);
        doc->Ports().prompts = &answers;
        EXPECT_FALSE(doc->OnOpenDocument(W(path)));
        failedAny = failing && failing->Failed() > 0;
        failing.reset();
        doc->Ports().prompts = &prompts;
        dialogs.whilePairShown = nullptr;
        EXPECT_TRUE(ReadFile(path) == other) << "the other program's file is gone";
        EXPECT_TRUE(ReadFile(path + ".bak") == original) << "the backup does not hold the original";
        int naming = 0;
        for (const std::string& said : answers.shown) {
            if (said.find(path + ".bak") == std::string::npos)
                continue;
            ++naming;
            EXPECT_NE(said.find("Another program has changed "), std::string::npos) << said;
        }
        EXPECT_EQ(naming, 1) << "no message, or more than one, names the backup";
    }
}

// A read-only UTF-8 file in a folder the user may write: the question's Yes says that the file is read-only, and
// the file stays as it was. Run as another user when the test runs as root, who may write any file.
TEST_F(RecodeTest, AReadOnlyFileSaysSoAndStaysUntouched) {
    const std::string path = Doc("memory.tmx");
    WriteFile(path, TmxText(12));
    chmod(scratch.Path().c_str(), 0755);
    chmod(Docs().c_str(), 0777);
    chmod(path.c_str(), 0444);
    const int code = RunInChild([&] {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            return 1;
        FixedPrompts answers(PromptAnswer::Yes);
        doc->Ports().prompts = &answers;
        if (doc->OnOpenDocument(W(path)) || answers.shown.size() != 2)
            return 2;
        const std::string expected = "The file " + path + " could not be recoded to UTF-16: The file is read-only, so "
                                     "it cannot be replaced by its recoded form\nThe file is unchanged.";
        return answers.shown[1] == expected ? 0 : 3;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(path), TmxText(12));
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
}

// The open-time recoding refuses what the recoders refuse: a file marked as another encoding.
TEST_F(RecodeTest, AForeignMarkIsRefused) {
    const std::string path = Doc("memory.tmx");
    const std::string bytes = "\xFE\xFF" + Utf16Bytes(u"<tmx/>", false);
    WriteFile(path, bytes);
    const OpenRecodeResult r = RecodeUtf8ForOpen(W(path));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "The file is UTF-16 big-endian, not UTF-8.");
    EXPECT_EQ(ReadFile(path), bytes);
    EXPECT_EQ(Names(Docs()), std::vector<std::string>{"memory.tmx"});
}

// A gauge whose first move (or its `actAt`-th) lets another program act (while the file is being recoded).
class ActingProgress : public RecordingProgress {
  public:
    void SetPercent(int percent) override {
        RecordingProgress::SetPercent(percent);
        if (act && ++moves >= actAt)
            std::exchange(act, nullptr)();
    }
    std::function<void()> act;
    int actAt = 1;
    int moves = 0;
};

// Another program replaces or writes the file while it is recoded: the recoded form of what was read does not take
// the place of its file, and no backup or other file is left. A large file (read in pieces of 1 MiB) is cut short
// and written in place before its text is read and after its first piece: the reading finds it ended early.
TEST_F(RecodeTest, AFileChangedWhileItIsRecodedIsLeftAsTheOtherProgramWroteIt) {
    const std::string other = "<tmx>other</tmx>";
    const struct {
        const char* name;
        int units;
        bool byRename;
        int actAt; // the gauge's move: the first comes before the text is read, then one after each piece
    } cases[] = {
        {"replaced-by-rename", 12, true, 1},
        {"written-in-place", 12, false, 1},
        {"large-written-in-place-before-the-text-is-read", 30000, false, 1},
        {"large-written-in-place-after-the-first-piece", 30000, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Doc(c.name);
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        const std::string path = folder + "/memory.tmx";
        const std::string text = TmxText(c.units);
        ASSERT_GT(text.size(), c.units > 12 ? size_t(3) << 20 : 0);
        WriteFile(path, text);
        ActingProgress gauge;
        gauge.actAt = c.actAt;
        gauge.act = [&] {
            if (c.byRename) {
                WriteFile(Doc("new.tmx"), other);
                ASSERT_EQ(rename(Doc("new.tmx").c_str(), path.c_str()), 0);
            } else {
                WriteFile(path, other);
            }
        };
        const OpenRecodeResult r = RecodeUtf8ForOpen(W(path), &gauge);
        EXPECT_FALSE(gauge.act) << "the gauge moved too few times";
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.reason, "Another program changed the file while it was recoded");
        EXPECT_EQ(ReadFile(path), other);
        EXPECT_EQ(Names(folder), std::vector<std::string>{"memory.tmx"});
    }
}

// The check whether a file is of ASCII bytes only, on a file another program cuts short and writes in place while
// it is read (before its first read, after its first piece): no fault; false, with the change said.
TEST_F(RecodeTest, TheAsciiCheckOfAFileCutShortWhileItIsReadSaysSo) {
    const std::string text = AsciiTmx(30000);
    for (const uint64_t at : {uint64_t(0), uint64_t(CFileReader::kPieceBytes)}) {
        SCOPED_TRACE(at);
        const std::string path = Doc("ascii.tmx");
        WriteFile(path, text);
        int error = 9;
        EXPECT_TRUE(FileIsAscii(W(path), &error));
        EXPECT_EQ(error, 0);
        {
            CutWhileRead cut(path, at, "<tmx/>");
            EXPECT_FALSE(FileIsAscii(W(path), &error));
            EXPECT_TRUE(cut.Done());
        }
        EXPECT_EQ(error, CFileReader::kChanged);
        EXPECT_EQ(ReadFile(path), "<tmx/>");
    }
}

// Holds every other thread of this program in a signal handler from Hold() until Release(): work handed to a kept
// thread meanwhile waits for the release, however quick it would be.
class HeldThreads {
  public:
    HeldThreads() {
        static const bool installed = [] {
            struct sigaction action {};
            action.sa_handler = &Wait;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            return sigaction(SIGUSR2, &action, nullptr) == 0;
        }();
        EXPECT_TRUE(installed);
    }
    ~HeldThreads() { Release(); }
    void Hold() {
        held_ = true;
        const pid_t self = pid_t(syscall(SYS_gettid));
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            const pid_t thread = pid_t(std::stoi(task.path().filename().string()));
            if (thread != self)
                syscall(SYS_tgkill, getpid(), thread, SIGUSR2);
        }
    }
    void Release() { held_ = false; }

  private:
    static void Wait(int) {
        while (held_) {
            const timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
    static inline std::atomic<bool> held_{false};
};

// A gauge that fails (runs out of memory, or throws another error) at its report of 100 % made while the recoding's
// last step (the sync, the backup, the rename) goes on: the reports of 100 % are the last piece's, the one as the
// step starts (when every other thread is held, so that the step is sure to wait) and the step's first report while
// it runs.
class GaugeFailingWhileTheFileIsPutInPlace : public RecordingProgress {
  public:
    explicit GaugeFailingWhileTheFileIsPutInPlace(bool noMemory) : noMemory(noMemory) {}
    void SetPercent(int percent) override {
        if (percent == 100 && ++hundreds == 2)
            threads.Hold();
        if (percent == 100 && hundreds == 3) {
            threads.Release();
            failed = true;
            if (noMemory)
                throw std::bad_alloc();
            throw std::runtime_error("the gauge broke");
        }
        RecordingProgress::SetPercent(percent);
    }
    HeldThreads threads;
    const bool noMemory;
    int hundreds = 0;
    bool failed = false;
};

// What another program writes in a recoded file.
const std::string kOtherProgramsText = "written by another program";

// The one message of an open whose recoding a failing gauge ended (running out of memory, or with the error "the
// gauge broke"), for the memory at path: left as it was, or as another program wrote it (otherWrites), its original
// in the backup.
std::u16string GaugeEndedMessage(const std::string& path, bool noMemory, bool otherWrites) {
    const std::u16string kept = otherWrites ? u"Another program has changed the file since it was recoded, so it is "
                                              u"left as that program wrote it; its original UTF-8 form is kept as " +
                                                  FromUtf8(path) + u".bak."
                                            : u"The file is unchanged.";
    return noMemory ? u"Not enough memory is available to open the file " + FromUtf8(path) + u".\n" + kept
                    : u"The file " + FromUtf8(path) + u" could not be recoded to UTF-16: The recoding was ended by an "
                          u"error (the gauge broke)\n" + kept;
}

// The folder of such a memory, memory.tmx, after the open: only the memory, holding its original text, or what
// another program wrote (otherWrites) with the original in memory.tmx.bak.
void ExpectLeft(const std::string& folder, const std::string& text, bool otherWrites) {
    const std::string path = folder + "/memory.tmx";
    // (Compared whole, so that a recoded file is not printed.)
    if (otherWrites) {
        EXPECT_EQ(ReadFile(path), kOtherProgramsText);
        EXPECT_TRUE(ReadFile(path + ".bak") == text) << "the backup does not hold the original";
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"memory.tmx", "memory.tmx.bak"}));
    } else {
        EXPECT_TRUE(ReadFile(path) == text) << "the file is not its original";
        EXPECT_EQ(Names(folder), std::vector<std::string>{"memory.tmx"});
    }
}

// What another program does once the recoding has ended (at the first word that memory ran short after the word of
// the failing gauge), to the memory at actPath: nothing, or a write of the recoded file.
std::string actPath;
bool writesRecoded = false;
int shortWords = 0;
void ActAfterTheRecoding() {
    if (++shortWords == 2 && writesRecoded)
        WriteFile(actPath, kOtherProgramsText);
}

// The gauge fails while the recoded file takes the file's place (the step goes on until it has): the open ends with
// one message, of memory that ran out or of the error, and the file is as it was, with no backup left; or, where the
// original cannot take its name back (another program wrote the recoded file), the message names the backup that
// holds it.
TEST_F(RecodeTest, AGaugeThatFailsWhileTheFileIsPutInPlaceLeavesTheOriginalOrNamesIt) {
    const std::string text = TmxText(12);
    const struct {
        const char* name;
        bool noMemory;
        bool otherWrites;
    } cases[] = {
        {"no-memory", true, false},
        {"no-memory-written", true, true},
        {"error", false, false},
    };
    for (const auto& c : cases) {
        for (int run = 1; run <= 3; ++run) {
            SCOPED_TRACE(std::string(c.name) + ", run " + std::to_string(run));
            const std::string folder = Doc(std::string(c.name) + "-" + std::to_string(run));
            ASSERT_TRUE(std::filesystem::create_directory(folder));
            const std::string path = folder + "/memory.tmx";
            WriteFile(path, text);
            KeepThreads(2);
            GaugeFailingWhileTheFileIsPutInPlace gauge(c.noMemory);
            doc->Ports().progress = &gauge;
            actPath = path;
            writesRecoded = c.otherWrites;
            shortWords = 0;
            SetMemoryShortHandler(&ActAfterTheRecoding);
            prompts.Expect(PromptKind::YesNo, kAskRecode, PromptAnswer::Yes);
            prompts.Expect(PromptKind::Failure, GaugeEndedMessage(path, c.noMemory, c.otherWrites));
            EXPECT_FALSE(doc->OnOpenDocument(W(path)));
            SetMemoryShortHandler(nullptr);
            ASSERT_TRUE(gauge.failed) << "the gauge never reported while the recoded file was put in place";
            EXPECT_FALSE(doc->IsLoaded());
            ExpectLeft(folder, text, c.otherWrites);
            EXPECT_EQ(gauge.percents.back(), 0) << "the gauge is still shown";
        }
    }
}

// A gauge that fails (runs out of memory, or throws another error) at one call of the recoding at open: its failAt-th
// (the first report, 1 %, the last piece's, the report as the recoded file is put in place), or with failAt 0 the
// hiding once the recoding has ended. act, when set, runs just before it fails.
class GaugeFailingInTheRecoding : public RecordingProgress {
  public:
    void SetPercent(int percent) override {
        recoding = recoding || (percent == 1 && calls == 0);
        if (recoding && (++calls == failAt || (failAt == 0 && percent == 0))) {
            recoding = false;
            failed = true;
            if (act)
                act();
            if (noMemory)
                throw std::bad_alloc();
            throw std::runtime_error("the gauge broke");
        }
        recoding = recoding && percent != 0;
        RecordingProgress::SetPercent(percent);
    }
    bool noMemory = false;
    int failAt = 0;
    std::function<void()> act;
    bool recoding = false;
    int calls = 0;
    bool failed = false;
};

// The gauge fails at each of the recoding's own calls: the open ends with one message, of memory that ran out or of
// the error, and no exception leaves it. The file is as it was with no backup left, and the message says so; where
// another program writes the recoded file before the gauge fails as it hides, that file stays, and the message says
// so and names the backup that holds the original.
TEST_F(RecodeTest, AGaugeThatFailsAtAnyCallOfTheRecodingLeavesTheFileAsTheMessageSays) {
    const std::string text = TmxText(12);
    const struct {
        const char* name;
        int failAt;
        bool otherWrites;
    } cases[] = {
        {"first-report", 1, false},
        {"piece-report", 2, false},
        {"put-in-place-report", 3, false},
        {"hiding-once-in-place", 0, false},
        {"hiding-once-in-place-written", 0, true},
    };
    for (const bool noMemory : {false, true}) {
        for (const auto& c : cases) {
            const std::string name = std::string(c.name) + (noMemory ? "-no-memory" : "-error");
            SCOPED_TRACE(name);
            const std::string folder = Doc(name);
            ASSERT_TRUE(std::filesystem::create_directory(folder));
            const std::string path = folder + "/memory.tmx";
            WriteFile(path, text);
            KeepThreads(2);
            GaugeFailingInTheRecoding gauge;
            gauge.noMemory = noMemory;
            gauge.failAt = c.failAt;
            if (c.otherWrites)
                gauge.act = [&] { WriteFile(path, kOtherProgramsText); };
            doc->Ports().progress = &gauge;
            prompts.Expect(PromptKind::YesNo, kAskRecode, PromptAnswer::Yes);
            prompts.Expect(PromptKind::Failure, GaugeEndedMessage(path, noMemory, c.otherWrites));
            std::string escaped;
            try {
                EXPECT_FALSE(doc->OnOpenDocument(W(path)));
            } catch (const std::exception& e) {
                escaped = e.what();
            }
            EXPECT_EQ(escaped, "") << "an exception left the open";
            ASSERT_TRUE(gauge.failed) << "the gauge made too few calls";
            EXPECT_FALSE(doc->IsLoaded());
            ExpectLeft(folder, text, c.otherWrites);
            EXPECT_TRUE(!gauge.percents.empty() && gauge.percents.back() == 0) << "the gauge is still shown";
            doc->Ports().progress = nullptr;
        }
    }
}

// A gauge that, as the window's event loop may, leaves errno changed.
class ErrnoChangingProgress : public RecordingProgress {
  public:
    void SetPercent(int percent) override {
        RecordingProgress::SetPercent(percent);
        errno = EAGAIN;
    }
};

// A recoding whose file cannot be written (under a file-size limit, on a full disk) says the system's reason, though
// the gauge moved after the failure; the original stays as it was and no other file is left. The full disk is a
// small file system mounted in a namespace of the child's own (skipped where mounting is not allowed).
TEST_F(RecodeTest, AFailedRecodingNamesTheReasonAndLeavesTheOriginal) {
    constexpr int kNoMount = 99;
    const std::string text = TmxText(300); // about 30 KB: its recoded form does not fit beside it in 64 KB
    const struct {
        const char* name;
        const char* reason;
        bool fullDisk;
    } cases[] = {
        {"file-size-limit", "File too large", false},
        {"full-disk", "No space left on device", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Doc(c.name);
        ASSERT_TRUE(std::filesystem::create_directory(folder));
        const std::string path = folder + "/memory.tmx";
        const int code = RunInChild([&] {
            if (c.fullDisk && (unshare(CLONE_NEWNS) != 0 ||
                               mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                               mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") != 0))
                return kNoMount;
            WriteFile(path, text);
            if (ReadFile(path) != text)
                return 1;
            if (!c.fullDisk) {
                struct rlimit lim {4096, 4096};
                signal(SIGXFSZ, SIG_IGN);
                setrlimit(RLIMIT_FSIZE, &lim);
            }
            FixedPrompts answers(PromptAnswer::Yes);
            ErrnoChangingProgress gauge;
            doc->Ports().prompts = &answers;
            doc->Ports().progress = &gauge;
            if (doc->OnOpenDocument(W(path)) || answers.shown.size() != 2)
                return 2;
            const std::string expected = "The file " + path + " could not be recoded to UTF-16: The recoded file "
                                         "cannot be written: " + c.reason + "\nThe file is unchanged.";
            if (answers.shown[1] != expected) {
                fprintf(stderr, "%s\n", answers.shown[1].c_str());
                return 3;
            }
            if (ReadFile(path) != text)
                return 4;
            return Names(folder) == std::vector<std::string>{"memory.tmx"} ? 0 : 5;
        });
        if (code == kNoMount) {
            std::fprintf(stderr, "%s: no file system can be mounted here; case skipped\n", c.name);
            continue;
        }
        EXPECT_EQ(code, 0);
    }
}

} // namespace
