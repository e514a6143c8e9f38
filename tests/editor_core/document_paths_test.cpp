// Names with ".." after a symbolic link to a folder, at each entry of the document: the open (the command line and
// File > Open hand it their name), Save with the opened name, Save As (one file, the split, the two monolingual
// files) and New. Each reads or writes the file the system names for the name (told by its device and inode), and
// never the file that cutting "link/.." from the text names, which stands there with other bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/editor_core/document_fixture.h"
#include "tests/xml_parsers.h"
#include "text/files.h"

using namespace doc_test;

namespace {

namespace fs = std::filesystem;

// A file's identity and the state that a write changes; each file compared is made by the test, so a missing one
// fails it.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    std::string bytes;
    bool operator==(const Identity& o) const {
        return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && bytes == o.bytes;
    }
};

void PrintTo(const Identity& id, std::ostream* out) {
    *out << "device " << id.device << ", inode " << id.inode << ", written " << id.modified.tv_sec << "."
         << id.modified.tv_nsec << ", " << id.bytes.size() << " bytes";
}

Identity IdentityOf(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        ADD_FAILURE() << path << " is missing";
        return {};
    }
    return {st.st_dev, st.st_ino, st.st_mtim, ReadFile(path)};
}

// The number of segments that Python's parser finds in a TMX file; -1 when it does not parse.
int ParsedSegments(const std::string& path) {
    std::string out;
    if (xml_parsers::PythonSegments(path, out) != 0)
        return -1;
    return int(std::count(out.begin(), out.end(), '\n'));
}

// docs/link -> real/sub and docs/chain -> link (a link to a link). The names are given from docs.
class PathsTest : public DocFixture {
  protected:
    void SetUp() override {
        fs::create_directories(Doc("real/sub"));
        fs::create_directory_symlink("real/sub", Doc("link"));
        fs::create_directory_symlink("link", Doc("chain"));
        realDocs = fs::canonical(Docs()).string();
    }
    // Opens docs/source.tmx (12 units) unless a document is loaded.
    void OpenSource() {
        if (doc->IsLoaded())
            return;
        if (!fs::exists(Doc("source.tmx")))
            WriteUtf16Tmx("source.tmx", TmxText(12));
        ASSERT_TRUE(doc->OnOpenDocument(W(Doc("source.tmx"))));
    }
    // Runs body with the current folder at folder.
    static void RunIn(const std::string& folder, const std::function<void()>& body) {
        const fs::path cwd = fs::current_path();
        fs::current_path(folder);
        body();
        fs::current_path(cwd);
    }
    std::string realDocs; // docs as the system resolves it
};

// The memory named through the link is opened and saved (also by a name relative to the current folder, as the
// command line gives it), the recently-used list keeps its name, and Save As starts in its folder; the file that
// cutting the text names (docs/memory.tmx) is neither read nor written. Before, that other file was opened and saved.
TEST_F(PathsTest, TheOpenAndSaveReadAndWriteTheFileTheSystemNames) {
    const std::string file = realDocs + "/real/memory.tmx";
    const struct {
        std::string name;
        bool relative; // from docs
    } cases[] = {
        {"link/../memory.tmx", false},
        {"chain/../memory.tmx", false},
        {"./link//./../memory.tmx", false},
        {"link/../memory.tmx", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + (c.relative ? " from docs" : ""));
        WriteUtf16Tmx("real/memory.tmx", TmxText(12));
        WriteUtf16Tmx("memory.tmx", TmxText(5));
        const Identity other = IdentityOf(Doc("memory.tmx"));
        frame.recent.clear();

        const std::string named = c.relative ? c.name : Doc(c.name);
        bool loaded = false;
        RunIn(Docs(), [&] { loaded = doc->OnOpenDocument(W(named)); });
        ASSERT_TRUE(loaded);
        EXPECT_EQ(doc->Model().GetViewRowCount(), 12);
        const FileStamp& read = doc->Model().File.GetStamp();
        const Identity opened = IdentityOf(file);
        EXPECT_EQ(read.device, uint64_t(opened.device));
        EXPECT_EQ(read.inode, uint64_t(opened.inode));
        EXPECT_EQ(ToUtf8(state.DocPath), file);
        EXPECT_EQ(frame.recent, std::vector<std::string>{file});

        files.Answer({});
        doc->OnFileSaveAs();
        EXPECT_EQ(ToUtf8(files.requests.back().initialPath), realDocs + "/real/");

        EditTarget(0, u"edited");
        ASSERT_TRUE(doc->OnFileSave());
        EXPECT_NE(ReadFile(file).find(Utf16Bytes(u"edited", false)), std::string::npos);
        EXPECT_EQ(ParsedSegments(file), 24);
        EXPECT_EQ(IdentityOf(Doc("memory.tmx")), other);
        doc->OnFileClose();
    }
}

// Save As in each form and New write where the name leads: through a link, a link to a link, "." parts, and a folder
// that does not exist yet (made beside the link's target, or one that a ".." leaves again). Files of the same names
// where cutting the text leads stay as they were. Before, those other files were asked about and replaced.
TEST_F(PathsTest, SaveAsAndNewWriteTheFilesTheSystemNames) {
    const struct {
        std::string name;
        std::string folder; // where it leads, from docs as the system resolves it
        std::string cut;    // where cutting the text would lead, from docs
    } names[] = {
        {"link/../out.tmx", "real", ""},
        {"chain/../out.tmx", "real", ""},
        {"link/./../out.tmx", "real", ""},
        {"link/new/../../out.tmx", "real", ""},
        {"link/../made/out.tmx", "real/made", "made"},
    };
    const struct {
        const char* what;
        int type; // of Save As; 0 for New
        int split;
        std::vector<std::string> files;
        int segments; // in each file that is a TMX file
    } entries[] = {
        {"Save As", 1, 0, {"out.tmx"}, 24},
        {"Save As split", 3, 6, {"out_0000.tmx", "out_0001.tmx"}, 12},
        {"Save As monolingual", 11, 0, {"out_EN-US.tmx", "out_RU-RU.tmx"}, -1},
        {"New", 0, 3, {"out.tmx"}, 6},
    };
    for (const auto& e : entries) {
        for (const auto& n : names) {
            SCOPED_TRACE(std::string(e.what) + " " + n.name);
            OpenSource();
            const std::string folder = realDocs + "/" + n.folder + "/";
            fs::create_directories(Doc(n.cut));
            std::vector<Identity> others;
            for (const std::string& f : e.files) {
                WriteFile(Doc(n.cut) + "/" + f, "another file");
                others.push_back(IdentityOf(Doc(n.cut) + "/" + f));
            }
            files.Answer({true, W(Doc(n.name)), e.type - 1});
            dialogs.splitCount = e.split;
            if (e.type > 0) {
                doc->OnFileSaveAs();
            } else {
                ASSERT_TRUE(doc->OnNewDocument());
                EXPECT_EQ(ToUtf8(state.DocPath), folder + "out.tmx");
                doc->OnFileClose();
            }
            for (size_t k = 0; k < e.files.size(); ++k) {
                const std::string written = folder + e.files[k];
                EXPECT_TRUE(fs::exists(written)) << written;
                if (e.segments >= 0) {
                    EXPECT_EQ(ParsedSegments(written), e.segments) << written;
                }
                EXPECT_EQ(IdentityOf(Doc(n.cut) + "/" + e.files[k]), others[k]) << e.files[k];
                fs::remove(written);
            }
        }
    }
    // A folder that a ".." leaves again is not made.
    EXPECT_EQ(Names(Doc("real/sub")), std::vector<std::string>{});
}

// A name through a folder that does not exist yet is the file it names once the folder is made: the document itself
// (refused), a file there (asked about before it is replaced, and left with No). The question is about that file,
// and the file where cutting the text leads stays as it was.
TEST_F(PathsTest, ANameThroughAFolderYetToBeMadeIsTheFileItWillName) {
    OpenSource();
    const Identity source = IdentityOf(Doc("source.tmx"));
    prompts.Expect(PromptKind::Failure, u"Please provide another filename!");
    EXPECT_FALSE(doc->SaveAs(W(Doc("new/../source.tmx")), 1));
    EXPECT_EQ(IdentityOf(Doc("source.tmx")), source);

    WriteUtf16Tmx("real/taken.tmx", TmxText(2));
    WriteFile(Doc("taken.tmx"), "another file");
    const Identity other = IdentityOf(Doc("taken.tmx"));
    prompts.Expect(PromptKind::YesNo, u"The file taken.tmx already exists. Overwrite?", PromptAnswer::Yes);
    EXPECT_TRUE(doc->SaveAs(W(Doc("link/new/../../taken.tmx")), 1));
    EXPECT_EQ(ParsedSegments(Doc("real/taken.tmx")), 24);
    EXPECT_EQ(IdentityOf(Doc("taken.tmx")), other);

    const Identity taken = IdentityOf(Doc("real/taken.tmx"));
    prompts.Expect(PromptKind::YesNo, u"The file taken.tmx already exists. Overwrite?", PromptAnswer::No);
    files.Answer({true, W(Doc("link/new/../../taken.tmx")), 0});
    EXPECT_FALSE(doc->OnNewDocument());
    EXPECT_EQ(IdentityOf(Doc("real/taken.tmx")), taken);
    EXPECT_EQ(IdentityOf(Doc("taken.tmx")), other);
    EXPECT_EQ(Names(Doc("real/sub")), std::vector<std::string>{});
    EXPECT_EQ(Names(Docs()), (std::vector<std::string>{"chain", "link", "real", "source.tmx", "taken.tmx"}));
}

} // namespace
