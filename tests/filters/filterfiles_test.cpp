// Filter files: the folder choice, the list order and names, refused names, and the bytes of a saved filter.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filters/filterfiles.h"
#include "tests/cut_while_read.h"
#include "tests/scratch_folder.h"
#include "text/encoding.h"
#include "text/files.h"
#include "text/globals.h"

namespace {

CStrW W(const std::string& utf8) {
    const std::u16string u = Utf8ToUtf16String(utf8.data(), utf8.size());
    return CStrW(u.data(), 0, int(u.size()));
}

std::string Utf8(const CStrW& s) { return Utf16ToUtf8String(s.GetBuffer(), size_t(s.GetLength())); }

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Sets an environment variable for one test and puts the old value back.
class EnvVar {
  public:
    EnvVar(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            old_ = old;
        }
        setenv(name, value.c_str(), 1);
    }
    ~EnvVar() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

class FilterFilesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { LibraryStartup(); }
    ScratchFolder scratch;
};

TEST_F(FilterFilesTest, FolderBesideTheProgramElseTheDataFolder) {
    const EnvVar data("XDG_DATA_HOME", scratch.Path("data"));
    // A writable program folder: "Filters" beside it, created later by the first save.
    std::filesystem::create_directory(scratch.Path("bin"));
    EXPECT_EQ(Utf8(ChooseFilterFolder(W(scratch.Path("bin") + "/"))), scratch.Path("bin/Filters/"));
    // No usable program folder, or "Filters" there is a file: the data folder.
    const std::string fallback = scratch.Path("data") + "/Quillon/Filters/";
    EXPECT_EQ(Utf8(ChooseFilterFolder(W(scratch.Path("missing") + "/"))), fallback);
    EXPECT_EQ(Utf8(ChooseFilterFolder(CStrW())), fallback);
    std::filesystem::create_directory(scratch.Path("bin2"));
    scratch.Write("bin2/Filters", "not a folder");
    EXPECT_EQ(Utf8(ChooseFilterFolder(W(scratch.Path("bin2/")))), fallback);
    // A relative XDG_DATA_HOME is ignored.
    const EnvVar relative("XDG_DATA_HOME", "relative/data");
    const EnvVar home("HOME", scratch.Path("home"));
    EXPECT_EQ(Utf8(ChooseFilterFolder(CStrW())), scratch.Path("home") + "/.local/share/Quillon/Filters/");
}

// Folders whose names are not UTF-8 ("h" E9) are taken by their bytes, from the environment and from the program's
// path alike, never as the look-alike "h" U+FFFD that the text decoding makes of them (which stands beside the home
// and data folders; the program's folder is judged by its own bytes, its look-alike missing).
TEST_F(FilterFilesTest, FoldersAreTakenByTheirBytes) {
    for (const char* name : {"bin\xE9", "h\xE9", "h\xEF\xBF\xBD", "d\xE9", "d\xEF\xBF\xBD"})
        std::filesystem::create_directory(scratch.Path(name));
    const std::string program = scratch.Path("bin\xE9/");
    EXPECT_EQ(NameBytesFromPath(ChooseFilterFolder(PathFromNameBytes(program.data(), program.size()))),
              program + "Filters/");

    const EnvVar home("HOME", scratch.Path("h\xE9"));
    {
        const EnvVar data("XDG_DATA_HOME", scratch.Path("d\xE9"));
        EXPECT_EQ(NameBytesFromPath(ChooseFilterFolder(CStrW())), scratch.Path("d\xE9") + "/Quillon/Filters/");
    }
    const EnvVar relative("XDG_DATA_HOME", "relative");
    EXPECT_EQ(NameBytesFromPath(ChooseFilterFolder(CStrW())), scratch.Path("h\xE9") + "/.local/share/Quillon/Filters/");
}

TEST_F(FilterFilesTest, NamesDropOnlyAFinalPat) {
    const std::pair<const char*, const char*> cases[] = {
        {"/f/Notes.pat.PAT", "Notes.pat"}, {"/f/my.pattern.pat", "my.pattern"}, {"/f/x.PaT", "x"},
        {"/f/.pat", ""},                   {"plain", "plain"},                  {"/f/pat", "pat"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(Utf8(FilterNameFromPath(W(path))), name) << path;
    EXPECT_EQ(Utf8(FilterPathForName(W("/f/Filters/"), W("X"))), "/f/Filters/X.pat");
}

TEST_F(FilterFilesTest, RefusedNames) {
    const std::pair<std::string, FilterNameProblem> cases[] = {
        {"", FilterNameEmpty},
        {"a/b", FilterNameSeparator},
        {"a\\b", FilterNameSeparator},
        {"..", FilterNameDots},
        {"x..y", FilterNameDots},
        {std::string("a\tb"), FilterNameControl},
        {std::string("a\x7f"), FilterNameControl},
        {std::string("a\nb"), FilterNameControl},
        {"Newfilter", FilterNameOk},
        {"my.filter", FilterNameOk},
        {"Größe 2", FilterNameOk},
    };
    for (const auto& [name, problem] : cases) {
        EXPECT_EQ(CheckFilterName(W(name)), problem) << name;
        EXPECT_EQ(FilterNameProblemText(problem).IsEmpty(), problem == FilterNameOk) << name;
    }
}

TEST_F(FilterFilesTest, ListIsSortedIgnoringCaseWithPrefixesFirst) {
    const std::string folder = scratch.Path("Filters");
    std::filesystem::create_directory(folder);
    for (const char* name : {"b.pat", "A.pat", "a2.pat", "c.PAT", "notes.txt"})
        scratch.Write(std::string("Filters/") + name, "");
    std::filesystem::create_directory(folder + "/sub.pat"); // folders are not listed

    FilterList list;
    list.Fill(W(folder + "/"));
    std::vector<std::string> names, paths;
    for (int k = 0; k < list.GetCount(); ++k) {
        names.push_back(Utf8(*list.names.ElementAt(k)));
        paths.push_back(Utf8(*list.paths.ElementAt(k)));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"A", "a2", "b", "c"}));
    EXPECT_EQ(paths.front(), folder + "/A.pat");

    // The entry of the file chosen last, else the last one of its name (as it is, else ignoring case), else 0.
    EXPECT_EQ(list.FindSelection(CStrW(), W("B")), 2);
    EXPECT_EQ(list.FindSelection(CStrW(), W("nothing")), 0);
    EXPECT_EQ(list.FindSelection(W(folder + "/a2.pat"), W("b")), 1);
    EXPECT_EQ(list.FindSelection(W(folder + "/gone.pat"), W("c")), 3);
    FilterList empty;
    empty.Fill(W(scratch.Path("no-such-folder/")));
    EXPECT_EQ(empty.GetCount(), 0);
    EXPECT_EQ(empty.FindSelection(CStrW(), W("A")), -1);
}

TEST_F(FilterFilesTest, SavedBytesAndReadingBack) {
    const std::string path = scratch.Path("new/Filters/X.pat"); // folders made by the save
    const std::string expected("\xFF\xFE"
                               "A\0\r\0\n\0B\0",
                               10);
    for (const char* text : {"A\rB", "A\nB", "A\r\nB"}) {
        ASSERT_EQ(SaveFilterText(W(path), W(text)), 1) << text;
        EXPECT_EQ(ReadBytes(path), expected) << text;
    }
    CStrW loaded;
    EXPECT_EQ(LoadFilterText(W(path), loaded), 1);
    EXPECT_EQ(Utf8(loaded), "A\r\nB");
    CItemList lines;
    EXPECT_EQ(ReadFilterLines(W(path), lines), 2);
    EXPECT_EQ(Utf8(lines.items.ElementAt(1)->text), "B");

    // A missing file or a folder: an empty editor and no lines.
    loaded = u"x";
    EXPECT_EQ(LoadFilterText(W(scratch.Path("none.pat")), loaded), 0);
    EXPECT_TRUE(loaded.IsEmpty());
    EXPECT_EQ(LoadFilterText(W(scratch.Path("new")), loaded), 0);
    EXPECT_EQ(ReadFilterLines(W(scratch.Path("none.pat")), lines), 0);
    EXPECT_EQ(lines.items.GetCount(), 0);
}

// Why a filter file gave no text: a reason for a file that is there to read but cannot be read (which Apply says),
// none for an empty one (an empty filter). A file whose name is not UTF-8 is read by its own bytes: "caf" E9 is
// neither "caf" U+FFFD, which the text decoding would make of it, nor the file literally named "caf\xE9".
TEST_F(FilterFilesTest, AFileIsReadByItsOwnNameOrGivesTheReason) {
    std::ofstream(scratch.Path("empty.pat"), std::ios::binary).flush();
    std::ofstream(scratch.Path("caf\xEF\xBF\xBD.pat"), std::ios::binary) << "<SrcContains>look-alike";
    std::ofstream(scratch.Path("caf\\xE9.pat"), std::ios::binary) << "<SrcContains>four letters";
    std::ofstream(scratch.Path("caf\xE9.pat"), std::ios::binary) << "<SrcContains>E9";
    std::filesystem::create_directories(scratch.Path("folder.pat"));
    const std::string bad = scratch.Path("caf\xE9.pat");
    const CStrW nonUtf8 = PathFromNameBytes(bad.data(), bad.size());
    struct Case {
        CStrW path;
        int result, error;
        std::string text;
    } const cases[] = {
        {W(scratch.Path("empty.pat")), 0, 0, ""},
        {W(scratch.Path("none.pat")), 0, ENOENT, ""},
        {W(scratch.Path("folder.pat")), 0, EISDIR, ""},
        {nonUtf8, 1, 0, "<SrcContains>E9"},
        {W(scratch.Path("caf\xEF\xBF\xBD.pat")), 1, 0, "<SrcContains>look-alike"},
        {W(scratch.Path("caf\\xE9.pat")), 1, 0, "<SrcContains>four letters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(ShownPath(c.path)));
        CStrW text(u"x");
        CItemList lines;
        int error = -2, linesError = -2;
        EXPECT_EQ(LoadFilterText(c.path, text, &error), c.result);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Utf8(text), c.text);
        EXPECT_EQ(ReadFilterLines(c.path, lines, &linesError), c.result);
        EXPECT_EQ(linesError, c.error);
    }
    EXPECT_EQ(Utf8(FilterReadFailureText(W(scratch.Path("none.pat")), ENOENT)),
              "The filter \"none\" could not be read: No such file or directory.\n" + scratch.Path("none.pat"));
    const std::string unreadable = scratch.Path("h\xE9/caf\xE9.pat");
    EXPECT_EQ(Utf8(FilterReadFailureText(PathFromNameBytes(unreadable.data(), unreadable.size()), EACCES)),
              "The filter \"caf\\xE9\" could not be read: Permission denied.\n" + scratch.Path("h\\xE9/caf\\xE9.pat"));
}

// A filter file that another program cuts short and writes in place just as it is read (a long one, of many pages):
// no fault; an empty editor, as for a file that cannot be read.
TEST_F(FilterFilesTest, AFileCutShortWhileItIsReadLoadsNothing) {
    std::string text;
    while (text.size() < 64 * 1024)
        text += "<SrcContains>caf\xC3\xA9</SrcContains>\r\n";
    const std::string path = scratch.Path("long.pat");
    std::ofstream(path, std::ios::binary) << text;
    CutWhileRead cut(path, 0, std::string(4096, 'S')); // a page of text
    CStrW loaded(u"x");
    EXPECT_EQ(LoadFilterText(W(path), loaded), 0);
    EXPECT_TRUE(cut.Done());
    EXPECT_TRUE(loaded.IsEmpty());
}

// Filter files come from text editors as well as from the program: each encoding is read as what it is, and a
// save writes the program's form.
TEST_F(FilterFilesTest, FilesAreReadInTheirOwnEncoding) {
    using namespace std::string_literals;
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-16 LE with its mark", "\xFF\xFE<\0S\0>\0\xE9\0\r\0\n\0\xE5\x65"s},
        {"UTF-16 BE with its mark", "\xFE\xFF\0<\0S\0>\0\xE9\0\r\0\n\x65\xE5"s},
        {"UTF-16 LE without a mark", "<\0S\0>\0\xE9\0\r\0\n\0\xE5\x65"s},
        {"UTF-8 with its mark", "\xEF\xBB\xBF<S>\xC3\xA9\r\n\xE6\x97\xA5"s},
        {"UTF-8 without a mark", "<S>\xC3\xA9\r\n\xE6\x97\xA5"s},
        {"UTF-8 without a mark, LF only", "<S>\xC3\xA9\n\xE6\x97\xA5"s},
    };
    const std::string path = scratch.Path("enc.pat");
    for (const auto& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        CStrW loaded;
        ASSERT_EQ(LoadFilterText(W(path), loaded), 1) << c.what;
        const std::string lineBreak = c.bytes.find("\r") == std::string::npos ? "\n" : "\r\n";
        EXPECT_EQ(Utf8(loaded), "<S>\xC3\xA9" + lineBreak + "\xE6\x97\xA5") << c.what;
        CItemList lines;
        ASSERT_EQ(ReadFilterLines(W(path), lines), 2) << c.what;
        EXPECT_EQ(Utf8(lines.items.ElementAt(0)->text), "<S>\xC3\xA9") << c.what;
        EXPECT_EQ(Utf8(lines.items.ElementAt(1)->text), "\xE6\x97\xA5") << c.what;
    }

    // 8-bit text that is not UTF-8 is read in the ANSI code page; the save writes the program's UTF-16 form.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "<SrcContains>caf\xE9 \x80";
    CStrW loaded;
    ASSERT_EQ(LoadFilterText(W(path), loaded), 1);
    EXPECT_EQ(Utf8(loaded), "<SrcContains>caf\xC3\xA9 \xE2\x82\xAC");
    ASSERT_EQ(SaveFilterText(W(path), loaded), 1);
    EXPECT_EQ(ReadBytes(path), "\xFF\xFE<\0S\0r\0c\0C\0o\0n\0t\0a\0i\0n\0s\0>\0c\0a\0f\0\xE9\0 \0\xAC\x20"s);

    // The whole file is judged: a letter of the code page at its very end that would lead a UTF-8 sequence (of 2, 3
    // or 4 bytes) the end then cuts, or bytes that only look like UTF-8 (an overlong or a surrogate form), keep the
    // file in the code page, and the save keeps every letter. A UTF-8 file cut short inside its last letter stays
    // UTF-8: the cut letter alone reads as U+FFFD.
    const struct {
        std::string bytes, text; // the file's last bytes after "<SrcContains>", the text read (UTF-8)
    } ends[] = {
        {"Fu\xDF", "Fu\xC3\x9F"},                    // ß: a 2-byte lead
        {"caf\xE9", "caf\xC3\xA9"},                  // é: a 3-byte lead
        {"caf\xE9\xA0", "caf\xC3\xA9\xC2\xA0"},       // é and a no-break space: the 3-byte sequence cut after 2
        {"Malm\xF6", "Malm\xC3\xB6"},                // ö: a 4-byte lead
        {"\xC0\x80 x", "\xC3\x80\xE2\x82\xAC x"},      // À€: an overlong form
        {"\xED\xA0\x80 x", "\xC3\xAD\xC2\xA0\xE2\x82\xAC x"}, // í, a no-break space and €: a surrogate's form
        {"Stra\xC3\x9F" "e caf\xC3", "Stra\xC3\x9F" "e caf\xEF\xBF\xBD"}, // UTF-8 cut after a 2-byte lead
        {"\xE6\x97\xA5 \xE6\x97", "\xE6\x97\xA5 \xEF\xBF\xBD"},         // ... inside a 3-byte letter
        {"\xC3\xA9 \xF0\x9F\x98", "\xC3\xA9 \xEF\xBF\xBD"},              // ... inside a 4-byte letter
        {"\xC3\xA9 \xE0\x80", "\xC3\x83\xC2\xA9 \xC3\xA0\xE2\x82\xAC"},    // no UTF-8 sequence starts E0 80
        {"\xE9t\xC3\xA9 \xC3", "\xC3\xA9t\xC3\x83\xC2\xA9 \xC3\x83"},      // a code-page letter before the cut
    };
    for (const auto& c : ends) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "<SrcContains>" + c.bytes;
        CStrW text;
        ASSERT_EQ(LoadFilterText(W(path), text), 1) << c.text;
        EXPECT_EQ(Utf8(text), "<SrcContains>" + c.text);
        CItemList lines;
        ASSERT_EQ(ReadFilterLines(W(path), lines), 1) << c.text;
        EXPECT_EQ(Utf8(lines.items.ElementAt(0)->text), "<SrcContains>" + c.text);
        ASSERT_EQ(SaveFilterText(W(path), text), 1);
        CStrW again;
        ASSERT_EQ(LoadFilterText(W(path), again), 1);
        EXPECT_EQ(Utf8(again), "<SrcContains>" + c.text);
    }

    // Bytes that are no text at all still load without harm.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << "\x01\xC3\xFF\xFE\x80\x00\x81"s;
    CItemList lines;
    EXPECT_GE(ReadFilterLines(W(path), lines), 0);
}

// A save that fails leaves what was there and says why: a file where the folder should be, a folder where the file
// should be, a file that may not be written (for a user who is not root). A new folder of a name that is not UTF-8
// is made by its own bytes.
TEST_F(FilterFilesTest, FailedSaveKeepsTheFileAndSaysWhy) {
    scratch.Write("blocker", "a file where a folder should be");
    std::filesystem::create_directory(scratch.Path("Y.pat"));
    const std::string locked = scratch.Write("locked.pat", "old");
    chmod(locked.c_str(), 0444);
    const struct {
        std::string path;
        int error;
        const char* reason;
        bool asNobody;
    } cases[] = {
        {scratch.Path("blocker/X.pat"), ENOTDIR, "Not a directory", false},
        {scratch.Path("Y.pat"), EISDIR, "Is a directory", false},
        {locked, EACCES, "Permission denied", true},
    };
    chmod(scratch.Path().c_str(), 0755);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        int error = -2;
        if (c.asNobody) {
            // The error as the exit code of a child that is not root, whom no mode stops.
            const pid_t pid = fork();
            if (pid == 0)
                _exit(geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)
                          ? 255
                          : (SaveFilterText(W(c.path), W("A"), &error) == 0 ? error : 0));
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            error = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        } else {
            EXPECT_EQ(SaveFilterText(W(c.path), W("A"), &error), 0);
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(Utf8(FilterSaveFailureText(W(c.path), c.error)),
                  "The filter \"" + Utf8(FilterNameFromPath(W(c.path))) + "\" could not be saved: " + c.reason +
                      ".\n" + c.path);
    }
    EXPECT_EQ(ReadBytes(scratch.Path("blocker")), "a file where a folder should be");
    EXPECT_TRUE(std::filesystem::is_directory(scratch.Path("Y.pat")));
    EXPECT_EQ(ReadBytes(locked), "old");

    // An existing file is replaced whole; missing folders are made by their bytes, not as their look-alikes.
    const std::string kept = scratch.Write("kept.pat", "old");
    ASSERT_EQ(SaveFilterText(W(kept), W("")), 1);
    EXPECT_EQ(ReadBytes(kept), std::string("\xFF\xFE"));
    const std::string fresh = scratch.Path("h\xE9/Filters/X.pat");
    ASSERT_EQ(SaveFilterText(PathFromNameBytes(fresh.data(), fresh.size()), W("A")), 1);
    EXPECT_EQ(ReadBytes(fresh), std::string("\xFF\xFE" "A\0", 4));
    EXPECT_FALSE(std::filesystem::exists(scratch.Path("h\xEF\xBF\xBD")));
}

} // namespace
