#include "text/files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <tuple>

#include "tests/scratch_folder.h"
#include "text/detect.h"
#include "text/mappedfile.h"
#include "text/matchresult.h"
#include "tests/text/unit_text.h"

namespace fs = std::filesystem;

namespace {

std::string Str(const CStrW& s) {
    std::string out;
    for (int i = 0; i < s.GetLength(); ++i)
        out += static_cast<char>(s.GetBuffer()[i]);
    return out;
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct timespec MTime(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mtim;
}

void SetTimes(const fs::path& p, time_t seconds) {
    struct timespec t[2] = {{seconds, 111}, {seconds + 5, 222}};
    ::utimensat(AT_FDCWD, p.c_str(), t, 0);
}

class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.Path().empty());
        dir = folder_.Path();
    }
    CStrW P(const std::string& rel) const { return W((dir / rel).string()); }
    // Names in the folder that the helpers left behind beside the expected ones.
    size_t EntryCount(const fs::path& folder) const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }
    ScratchFolder folder_;
    fs::path dir;
};

TEST_F(FilesTest, LoadTextFileReadsMarksByteOrderAndOddBytes) {
    struct Case {
        std::string bytes;
        int result;
        std::string text;
    } cases[] = {
        {"\xFF\xFE", 1, ""},
        {"", 0, ""},
        {std::string("\0A\0B", 4), 1, "AB"},   // no mark, big-endian evidence: swapped
        {std::string("A\0B", 3), 1, "AB"},      // the odd last byte is a unit of its own
        {std::string("\xFF\xFE" "A\0", 4), 1, "A"},
        {std::string("\xFE\xFF\0A\0B", 6), 1, "AB"},
        {"\xFE\xFF", 1, ""},
    };
    for (const Case& c : cases) {
        WriteBytes(dir / "t.txt", c.bytes);
        CStrW text = W("stale");
        EXPECT_EQ(LoadTextFileW(text, P("t.txt").GetBuffer()), c.result) << testing::PrintToString(c.bytes);
        EXPECT_EQ(Str(text), c.text) << testing::PrintToString(c.bytes);
    }
    CStrW text = W("stale");
    EXPECT_EQ(LoadTextFileW(text, P("missing.txt").GetBuffer()), 0);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(LoadTextFileW(text, W(dir.string()).GetBuffer()), 0); // a folder
}

TEST_F(FilesTest, LoadTextFileHonoursUnitLimitAndKeepByteOrder) {
    WriteBytes(dir / "t.txt", std::string("\0A\0B\0C", 6));
    CStrW text;
    MaxLoadUnits = 2;
    EXPECT_EQ(LoadTextFileW(text, P("t.txt").GetBuffer()), 1);
    MaxLoadUnits = 0;
    EXPECT_EQ(Str(text), "AB");
    KeepByteOrder = 1;
    EXPECT_EQ(LoadTextFileW(text, P("t.txt").GetBuffer()), 1);
    KeepByteOrder = 0;
    ASSERT_EQ(text.GetLength(), 3);
    EXPECT_EQ(text.GetBuffer()[0], 0x4100);
}

// A named pipe is no text file: the readers refuse it at once instead of waiting for a writer.
TEST_F(FilesTest, ReadersDoNotWaitOnANamedPipe) {
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    const CStrW pipe = P("pipe");
    struct Case {
        const char* name;
        std::function<int64_t()> call;
        int64_t expected;
    } cases[] = {
        {"LoadTextFileW", [&] { CStrW t; return int64_t(LoadTextFileW(t, pipe.GetBuffer())); }, 0},
        {"CopyFileKeepTimesW", [&] { return int64_t(CopyFileKeepTimesW(pipe.GetBuffer(), P("copy.txt").GetBuffer())); },
         0},
        {"FileSizeW", [&] { return FileSizeW(pipe.GetBuffer()); }, 0},
    };
    for (const Case& c : cases) {
        auto result = std::async(std::launch::async, c.call);
        // Minutes: only a reader that waits for a writer takes that long, however busy the machine.
        if (result.wait_for(std::chrono::minutes(2)) == std::future_status::timeout) {
            ADD_FAILURE() << c.name << " waits for a writer";
            ::close(::open((dir / "pipe").c_str(), O_WRONLY | O_NONBLOCK)); // lets the reader go
            result.get();
            continue;
        }
        EXPECT_EQ(result.get(), c.expected) << c.name;
    }
    EXPECT_FALSE(fs::exists(dir / "copy.txt"));
}

TEST_F(FilesTest, SaveTextFileCreatesFoldersAndWritesMarkAndUnits) {
    CStrW text = W("hi");
    text.Append(static_cast<char16_t>(0x20AC));
    ASSERT_EQ(SaveTextFileW(P("new/sub/f.txt").GetBuffer(), text), 1);
    EXPECT_EQ(ReadBytes(dir / "new/sub/f.txt"), std::string("\xFF\xFEh\0i\0\xAC\x20", 8));
    EXPECT_EQ(EntryCount(dir / "new/sub"), 1u);

    // Replacing keeps the file's mode; an empty text leaves only the mark.
    ::chmod((dir / "new/sub/f.txt").c_str(), 0640);
    ASSERT_EQ(SaveTextFileA((dir / "new/sub/f.txt").c_str(), CStrW()), 1);
    EXPECT_EQ(ReadBytes(dir / "new/sub/f.txt"), "\xFF\xFE");
    struct stat st {};
    ::stat((dir / "new/sub/f.txt").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_EQ(SaveBytesFile(P("b.bin").GetBuffer(), CStrA("raw")), 1);
    EXPECT_EQ(ReadBytes(dir / "b.bin"), "raw");
}

TEST_F(FilesTest, SaveWithoutSeparatorWritesIntoTheCurrentFolder) {
    fs::path old = fs::current_path();
    fs::current_path(dir);
    int r = SaveTextFileW(u"plain.txt", W("x"));
    fs::current_path(old);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(ReadBytes(dir / "plain.txt"), std::string("\xFF\xFEx\0", 4));
}

TEST_F(FilesTest, FailedSaveLeavesTargetAndFolderUntouched) {
    fs::create_directory(dir / "folder");
    WriteBytes(dir / "afile", "keep");
    EXPECT_EQ(SaveTextFileW(P("folder").GetBuffer(), W("x")), 0);            // the target is a folder
    EXPECT_EQ(SaveTextFileW(P("afile/inner.txt").GetBuffer(), W("x")), 0);   // the folder is a file
    EXPECT_EQ(SaveTextFileW(u"/proc/quillon-test.txt", W("x")), 0);          // a folder that takes no files
    if (::geteuid() != 0) {
        ::chmod((dir / "afile").c_str(), 0444); // a read-only file is not replaced
        EXPECT_EQ(SaveBytesFile(P("afile").GetBuffer(), CStrA("new")), 0);
    }
    EXPECT_EQ(ReadBytes(dir / "afile"), "keep");
    EXPECT_EQ(EntryCount(dir / "folder"), 0u);
    EXPECT_EQ(EntryCount(dir), 2u);
}

// A write-protected file in a folder its user may write is not replaced by any of the writers that replace a file
// by a rename (the saves, the streaming writer, a mapped file's copy), directly or through a link: the permission
// asked is the effective user's, as the shell's ">" asks it. Root may replace it.
TEST_F(FilesTest, AWriteProtectedFileIsNotReplaced) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    ::chmod(dir.c_str(), 0777);
    WriteBytes(dir / "ro.txt", "keep");
    ::chmod((dir / "ro.txt").c_str(), 0444);
    fs::create_symlink(dir / "ro.txt", dir / "link.txt");
    WriteBytes(dir / "src", "payload");
    const std::function<int(const std::string&)> writers[] = {
        [](const std::string& p) { return SaveBytesFile(W(p).GetBuffer(), CStrA("new")); },
        [](const std::string& p) { return SaveTextFileA(p.c_str(), W("new")); },
        [](const std::string& p) {
            CReplaceFileWriter out;
            return out.OpenA(p.c_str()) && out.Write("new", 3) && out.Commit() ? 1 : 0;
        },
        [this](const std::string& p) {
            CMappedFile f;
            return f.OpenA((dir / "src").c_str()) ? f.WriteToA(p.c_str()) : 1;
        },
    };
    for (const char* name : {"ro.txt", "link.txt"}) {
        for (size_t w = 0; w < std::size(writers); ++w) {
            SCOPED_TRACE(std::string(name) + " writer " + std::to_string(w));
            const pid_t child = ::fork();
            if (child == 0) {
                // Only the effective user changes: the real one stays root.
                if (::setegid(65534) != 0 || ::seteuid(65534) != 0)
                    ::_exit(100);
                errno = 0;
                const int written = writers[w]((dir / name).string());
                ::_exit(written ? 1 : errno == EACCES ? 0 : 2);
            }
            int status = -1;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_EQ(ReadBytes(dir / "ro.txt"), "keep");
            EXPECT_EQ(fs::status(dir / "ro.txt").permissions(), fs::perms(0444));
            EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
            EXPECT_EQ(EntryCount(dir), 3u);
        }
    }
    EXPECT_EQ(SaveBytesFile(P("ro.txt").GetBuffer(), CStrA("root")), 1);
    EXPECT_EQ(ReadBytes(dir / "ro.txt"), "root");
    EXPECT_EQ(fs::status(dir / "ro.txt").permissions(), fs::perms(0444));
}

TEST_F(FilesTest, SaveThroughLinkKeepsTheLink) {
    WriteBytes(dir / "real.txt", "old");
    fs::create_symlink(dir / "real.txt", dir / "link.txt");
    ASSERT_EQ(SaveBytesFile(P("link.txt").GetBuffer(), CStrA("new")), 1);
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
    EXPECT_EQ(ReadBytes(dir / "real.txt"), "new");
}

TEST_F(FilesTest, AppendAndWriteToHandles) {
    WriteBytes(dir / "h.txt", "ab");
    int fd = ::open((dir / "h.txt").c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(AppendToFile(fd, "cd\0ef", -1), 1);
    EXPECT_EQ(AppendToFile(fd, "e\0f", 3), 1);
    EXPECT_EQ(WriteStrToFileHandle(W("g"), fd), 1);
    EXPECT_EQ(AppendToFile(fd, nullptr, 1), 0);
    ::close(fd);
    EXPECT_EQ(ReadBytes(dir / "h.txt"), std::string("abcde\0fg\0", 9));
    EXPECT_EQ(AppendToFile(INVALID_FILE_HANDLE, "x", 1), 0);
    EXPECT_EQ(WriteStrToFileHandle(W("x"), INVALID_FILE_HANDLE), 0);
}

TEST_F(FilesTest, ExistenceSizeAndIdentity) {
    WriteBytes(dir / "a", "same");
    WriteBytes(dir / "b", "same");
    WriteBytes(dir / "c", "diff");
    WriteBytes(dir / "e1", "");
    WriteBytes(dir / "e2", "");
    EXPECT_EQ(FileExistsW(P("a").GetBuffer()), 1);
    EXPECT_EQ(FileExistsStrW(W(dir.string())), 0);
    EXPECT_EQ(FolderExistsW(W(dir.string()).GetBuffer()), 1);
    EXPECT_EQ(FolderExistsA((dir / "a").c_str()), 0);
    EXPECT_EQ(FileSizeW(P("a").GetBuffer()), 4);
    EXPECT_EQ(FileSizeW(P("missing").GetBuffer()), -1);
    EXPECT_EQ(FileSizeA(dir.c_str()), -1);
    EXPECT_EQ(FilesIdenticalW(P("a").GetBuffer(), P("b").GetBuffer()), 1);
    EXPECT_EQ(FilesIdenticalW(P("a").GetBuffer(), P("c").GetBuffer()), 0);
    EXPECT_EQ(FilesIdenticalW(P("e1").GetBuffer(), P("e2").GetBuffer()), 1);
    EXPECT_EQ(FilesIdenticalW(P("a").GetBuffer(), P("e1").GetBuffer()), 0);
    EXPECT_EQ(FilesIdenticalW(P("a").GetBuffer(), W(dir.string()).GetBuffer()), 0);
    EXPECT_EQ(IsSameFileW(P("a").GetBuffer(), P("./x/../a").GetBuffer()), 1);
    EXPECT_EQ(IsSameFileW(P("a").GetBuffer(), P("b").GetBuffer()), 0);
    EXPECT_EQ(IsSameFileW(P("new").GetBuffer(), P("sub/../new").GetBuffer()), 1);
}

TEST_F(FilesTest, CopyKeepsTimesAndModeAndResolvesFolderDestinations) {
    fs::create_directory(dir / "x");
    fs::create_directory(dir / "backup");
    WriteBytes(dir / "x/a.txt", "data");
    ::chmod((dir / "x/a.txt").c_str(), 0604);
    SetTimes(dir / "x/a.txt", 1000000000);
    struct Case {
        std::string destination;
        std::string written;
    } cases[] = {
        {"backup/", "backup/a.txt"},
        {"backup", "backup/a.txt"},   // an existing folder
        {"newdir", "newdir/a.txt"},   // missing and without a dot: a folder to create
        {"new.dir", "new.dir"},       // missing with a dot: a file
        {"deep/er/b.txt", "deep/er/b.txt"},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove(dir / c.written, ec);
        ASSERT_EQ(CopyFileKeepTimesW(P("x/a.txt").GetBuffer(), P(c.destination).GetBuffer()), 1) << c.destination;
        EXPECT_EQ(ReadBytes(dir / c.written), "data") << c.destination;
        EXPECT_EQ(MTime(dir / c.written).tv_sec, 1000000005) << c.destination;
        EXPECT_EQ(MTime(dir / c.written).tv_nsec, 222) << c.destination;
        struct stat st {};
        ::stat((dir / c.written).c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, 0604u) << c.destination;
    }
    EXPECT_EQ(ReadBytes(dir / "x/a.txt"), "data");
}

TEST_F(FilesTest, CopyOntoItselfOrAnIdenticalFileWritesNothing) {
    WriteBytes(dir / "a.txt", "data");
    WriteBytes(dir / "same.txt", "data");
    SetTimes(dir / "same.txt", 2000000000);
    std::string quoted = "\"" + (dir / "a.txt").string() + "\"";
    EXPECT_EQ(CopyFileKeepTimesW(P("a.txt").GetBuffer(), W(quoted).GetBuffer()), 0);
    EXPECT_EQ(CopyFileKeepTimesW(P("a.txt").GetBuffer(), P("./a.txt").GetBuffer()), 0);
    EXPECT_EQ(CopyFileKeepTimesW(P("a.txt").GetBuffer(), P("same.txt").GetBuffer()), 1);
    EXPECT_EQ(MTime(dir / "same.txt").tv_sec, 2000000005);
    EXPECT_EQ(CopyFileKeepTimesW(P("missing.txt").GetBuffer(), P("b.txt").GetBuffer()), 0);
    EXPECT_EQ(CopyFileKeepTimesW(W(dir.string()).GetBuffer(), P("b.txt").GetBuffer()), 0);
    EXPECT_EQ(EntryCount(dir), 2u);
}

TEST_F(FilesTest, CopyOfEmptyFileSucceeds) {
    WriteBytes(dir / "empty", "");
    EXPECT_EQ(CopyFileKeepTimesA((dir / "empty").c_str(), (dir / "copy.txt").c_str()), 1);
    EXPECT_TRUE(fs::exists(dir / "copy.txt"));
    EXPECT_EQ(fs::file_size(dir / "copy.txt"), 0u);
}

TEST_F(FilesTest, MoveRenamesWithinOneFileSystem) {
    WriteBytes(dir / "a.txt", "data");
    SetTimes(dir / "a.txt", 1200000000);
    struct stat before {};
    ::stat((dir / "a.txt").c_str(), &before);
    ino_t inode = before.st_ino;
    ASSERT_EQ(MoveFileKeepTimesW(P("a.txt").GetBuffer(), P("sub/b.txt").GetBuffer()), 1);
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    struct stat after {};
    ::stat((dir / "sub/b.txt").c_str(), &after);
    EXPECT_EQ(after.st_ino, inode);
    EXPECT_EQ(after.st_mtim.tv_sec, 1200000005);

    WriteBytes(dir / "empty", "");
    EXPECT_EQ(MoveFileKeepTimesA((dir / "empty").c_str(), (dir / "empty.bak").c_str()), 1);
    EXPECT_TRUE(fs::exists(dir / "empty.bak"));
    EXPECT_FALSE(fs::exists(dir / "empty"));
}

TEST_F(FilesTest, MoveAcrossFileSystemsCopiesThenDeletes) {
    if (!fs::is_directory("/dev/shm"))
        GTEST_SKIP() << "no second file system";
    std::string tmpl = "/dev/shm/files-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    fs::path other = tmpl;
    WriteBytes(dir / "a.txt", "cross");
    SetTimes(dir / "a.txt", 1300000000);
    int r = MoveFileKeepTimesW(P("a.txt").GetBuffer(), W((other / "a.txt").string()).GetBuffer());
    std::string moved = ReadBytes(other / "a.txt");
    timespec t = MTime(other / "a.txt");
    size_t left = EntryCount(other);
    fs::remove_all(other);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(moved, "cross");
    EXPECT_EQ(t.tv_sec, 1300000005);
    EXPECT_EQ(left, 1u);
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
}

TEST_F(FilesTest, FailedMoveKeepsTheSource) {
    WriteBytes(dir / "a.txt", "data");
    WriteBytes(dir / "afile", "x");
    EXPECT_EQ(MoveFileKeepTimesW(P("missing.txt").GetBuffer(), P("b.txt").GetBuffer()), 0);
    // A target folder that cannot take the file: under a file, and on a file system that takes no new files.
    EXPECT_EQ(MoveFileKeepTimesW(P("a.txt").GetBuffer(), P("afile/a.txt").GetBuffer()), 0);
    EXPECT_EQ(MoveFileKeepTimesW(P("a.txt").GetBuffer(), u"/proc/quillon-test.txt"), 0);
    if (::geteuid() != 0) {
        fs::create_directory(dir / "ro");
        ::chmod((dir / "ro").c_str(), 0555);
        EXPECT_EQ(MoveFileKeepTimesW(P("a.txt").GetBuffer(), P("ro/a.txt").GetBuffer()), 0);
        ::chmod((dir / "ro").c_str(), 0755);
    }
    EXPECT_EQ(ReadBytes(dir / "a.txt"), "data");
}

TEST_F(FilesTest, MoveBetweenTwoNamesOfOneFileNeverLosesIt) {
    WriteBytes(dir / "a.txt", "data");
    SetTimes(dir / "a.txt", 1400000000);
    // One entry under two spellings, and a file moved into the folder it already lies in: nothing to do.
    EXPECT_EQ(MoveFileKeepTimesW(P("a.txt").GetBuffer(), P("./a.txt").GetBuffer()), 0);
    std::string quoted = "\"" + (dir / "a.txt").string() + "\"";
    EXPECT_EQ(MoveFileKeepTimesW(W(quoted).GetBuffer(), P("a.txt").GetBuffer()), 0);
    EXPECT_EQ(MoveFileKeepTimesW(P("a.txt").GetBuffer(), W(dir.string() + "/").GetBuffer()), 0);
    EXPECT_EQ(ReadBytes(dir / "a.txt"), "data");

    // Two hard links: the content ends under the destination's name alone.
    fs::create_hard_link(dir / "a.txt", dir / "b.txt");
    ASSERT_EQ(MoveFileKeepTimesW(P("a.txt").GetBuffer(), P("b.txt").GetBuffer()), 1);
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    EXPECT_EQ(ReadBytes(dir / "b.txt"), "data");
    EXPECT_EQ(MTime(dir / "b.txt").tv_sec, 1400000005);

    // A link onto the file it points to, and the file onto a link that points to it.
    fs::create_symlink(dir / "b.txt", dir / "link1");
    ASSERT_EQ(MoveFileKeepTimesW(P("link1").GetBuffer(), P("b.txt").GetBuffer()), 1);
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link1")));
    EXPECT_EQ(ReadBytes(dir / "b.txt"), "data");
    fs::create_symlink(dir / "b.txt", dir / "link2");
    ASSERT_EQ(MoveFileKeepTimesW(P("b.txt").GetBuffer(), P("link2").GetBuffer()), 1);
    EXPECT_FALSE(fs::exists(dir / "b.txt"));
    EXPECT_FALSE(fs::is_symlink(dir / "link2"));
    EXPECT_EQ(ReadBytes(dir / "link2"), "data");
}

TEST_F(FilesTest, MoveOntoIdenticalFileKeepsItAndRemovesTheSource) {
    WriteBytes(dir / "a.txt", "data");
    WriteBytes(dir / "b.txt", "data");
    SetTimes(dir / "b.txt", 1500000000);
    EXPECT_EQ(MoveFileKeepTimesW(P("a.txt").GetBuffer(), P("b.txt").GetBuffer()), 1);
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
    EXPECT_EQ(MTime(dir / "b.txt").tv_sec, 1500000005);
}

TEST_F(FilesTest, CreateDirectoryPath) {
    EXPECT_EQ(CreateDirectoryPathW(P("p/q/r")), 1);
    EXPECT_TRUE(fs::is_directory(dir / "p/q/r"));
    EXPECT_EQ(CreateDirectoryPathA((dir / "s/t/").c_str()), 1);
    EXPECT_TRUE(fs::is_directory(dir / "s/t"));
    fs::path old = fs::current_path();
    fs::current_path(dir);
    int made = CreateDirectoryPathW(u"single");
    int again = CreateDirectoryPathW(u"single");
    fs::current_path(old);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(again, 0);
    EXPECT_EQ(CreateDirectoryPathW(u""), 0);
}

TEST(PathStrings, StripFolderAndFileName) {
    struct Case {
        std::string path, folder, name;
    } cases[] = {
        {"/a/b.txt", "/a/", "b.txt"},
        {"/a/", "/a/", ""},
        {"file.txt", "file.txt", "file.txt"},
        {"/dir/f", "/dir/", "f"},
        {"", "", ""},
        {"/", "/", ""},
    };
    for (const Case& c : cases) {
        CStrW folder = W(c.path), name = W(c.path);
        folder.StripFileName();
        name.StripFolder();
        EXPECT_EQ(Str(folder), c.folder) << c.path;
        EXPECT_EQ(Str(name), c.name) << c.path;
    }
    CStrA bytes("/x/y.z");
    EXPECT_STREQ(bytes.StripFolder().GetBuffer(), "y.z");
    EXPECT_EQ(W("a/b/c").CountChar(u'/'), 2);
}

// How the system takes a path: the file's device and inode, or the error that refuses it.
std::string SystemTakes(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::string("error ") + std::strerror(errno);
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

// A tree with links to folders: doc/link -> real/sub, doc/chain -> link (a link to a link), a link to a file, one
// that leads nowhere and a loop. doc/x.tmx is what cutting "link/.." from the text would name.
class PathTreeTest : public FilesTest {
  protected:
    void SetUp() override {
        FilesTest::SetUp();
        fs::create_directories(dir / "doc/real/sub");
        fs::create_directories(dir / "doc/locked");
        WriteBytes(dir / "doc/x.tmx", "the wrong file");
        WriteBytes(dir / "doc/real/x.tmx", "the file");
        fs::create_directory_symlink("real/sub", dir / "doc/link");
        fs::create_directory_symlink("link", dir / "doc/chain");
        fs::create_symlink("real/x.tmx", dir / "doc/file-link.tmx");
        fs::create_symlink("nowhere/sub", dir / "doc/dangling");
        fs::create_symlink("loop", dir / "doc/loop");
        real = fs::canonical(dir).string();
    }
    std::string real; // the scratch folder as the system resolves it
};

// Each name is made absolute naming what the system names for it (the same file, or the same refusal): a ".." after
// an existing folder is resolved through its links, anything else after a ".." that the system cannot resolve here
// is kept as given, and the last part stays as named. Before, every ".." cut the part before it from the text:
// "doc/link/../x.tmx" became doc/x.tmx, another file, and "x.tmx/." became the file x.tmx.
TEST_F(PathTreeTest, MakeAbsolutePathNamesWhatTheSystemNames) {
    const std::string d = dir.string();
    const struct {
        std::string in, out;
    } cases[] = {
        {"doc/link/../x.tmx", real + "/doc/real/x.tmx"},          // ".." after a link to a folder
        {"doc/chain/../x.tmx", real + "/doc/real/x.tmx"},         // after a link to a link
        {"doc/./link//./../x.tmx", real + "/doc/real/x.tmx"},     // "." parts and repeated "/"
        {"doc/link/../sub/../x.tmx", real + "/doc/real/x.tmx"},   // two of them
        {"doc/link/..", real + "/doc/real"},                      // a trailing "/.."
        {"doc/link/../", real + "/doc/real/"},
        {"doc/real/sub/../../x.tmx", real + "/doc/x.tmx"},        // no link: the same as the text says
        {"doc//real/./x.tmx", d + "/doc/real/x.tmx"},             // without "..", nothing is resolved
        {"doc/file-link.tmx", d + "/doc/file-link.tmx"},          // a link to the file stays a link
        {"doc/real/x.tmx/.", d + "/doc/real/x.tmx/"},             // names no file
        {"doc/real/./", d + "/doc/real/"},
        {"doc/new/../x.tmx", d + "/doc/new/../x.tmx"},            // a folder that does not exist (yet)
        {"doc/link/new/../../x.tmx", d + "/doc/link/new/../../x.tmx"},
        {"doc/link/../new/../x.tmx", real + "/doc/real/new/../x.tmx"},
        {"doc/real/x.tmx/../x.tmx", d + "/doc/real/x.tmx/../x.tmx"}, // a file is no folder
        {"doc/dangling/../x.tmx", d + "/doc/dangling/../x.tmx"},     // a link that leads nowhere
        {"doc/loop/../x.tmx", d + "/doc/loop/../x.tmx"},             // a loop of links
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        CStrW path = PathFromNameBytes(d + "/" + c.in);
        EXPECT_EQ(NameBytesFromPath(MakeAbsolutePath(path)), c.out);
        EXPECT_EQ(SystemTakes(c.out), SystemTakes(d + "/" + c.in));
    }
    // A relative name starts from the current folder as the system holds it.
    const fs::path cwd = fs::current_path();
    for (const auto& [from, in, out] : {std::tuple(dir / "doc", "link/../x.tmx", real + "/doc/real/x.tmx"),
                                        std::tuple(dir / "doc/link", "../x.tmx", real + "/doc/real/x.tmx"),
                                        std::tuple(dir / "doc/link", "./y.tmx", real + "/doc/real/sub/y.tmx")}) {
        SCOPED_TRACE(from.string() + " " + in);
        fs::current_path(from);
        CStrW path = W(std::string(in));
        MakeAbsolutePath(path);
        fs::current_path(cwd);
        EXPECT_EQ(NameBytesFromPath(path), out);
    }
    // The root has no parent but itself.
    for (const char* root : {"/..", "/../", "/.", "/"}) {
        CStrW path = W(std::string(root));
        EXPECT_EQ(Str(MakeAbsolutePath(path)), "/") << root;
    }
}

// A name to be written is the file that the save writes: the saves make the missing folders, and a ".." after one of
// them then names its parent. Before, the name kept for "doc/link/new/../../x.tmx" was doc/x.tmx (the file asked
// about and stamped), while the save wrote doc/real/x.tmx.
TEST_F(PathTreeTest, ASavePathNamesTheFileTheSaveWrites) {
    const std::string d = dir.string();
    const struct {
        std::string in, out;
        int saved;
    } cases[] = {
        {"doc/new/../x.tmx", d + "/doc/x.tmx", 1},
        {"doc/link/new/../../x.tmx", real + "/doc/real/x.tmx", 1},
        {"doc/link/../new/../x.tmx", real + "/doc/real/x.tmx", 1},
        {"doc/made/sub/../../y.tmx", d + "/doc/y.tmx", 1},
        {"doc/link/../z.tmx", real + "/doc/real/z.tmx", 1},
        {"doc/file-link.tmx", d + "/doc/file-link.tmx", 1},
        {"doc/real/x.tmx/../x.tmx", d + "/doc/real/x.tmx/../x.tmx", 0},
        {"doc/dangling/../x.tmx", d + "/doc/dangling/../x.tmx", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        CStrW path = PathFromNameBytes(d + "/" + c.in);
        EXPECT_EQ(NameBytesFromPath(MakeAbsoluteSavePath(path)), c.out);
        EXPECT_EQ(SaveBytesFile(PathFromNameBytes(d + "/" + c.in).GetBuffer(), CStrA(c.in.c_str())), c.saved);
        if (c.saved) {
            EXPECT_EQ(ReadBytes(c.out), c.in);
        }
    }
    EXPECT_TRUE(fs::is_symlink(dir / "doc/file-link.tmx"));
}

// A folder that may not be searched keeps its "..": the system refuses the name for that user, and so it stays
// refused (here for the unprivileged user; root may search any folder).
TEST_F(PathTreeTest, AFolderThatMayNotBeSearchedKeepsItsDotDot) {
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(::chmod((dir / "doc/locked").c_str(), 0), 0);
    const std::string in = dir.string() + "/doc/locked/../x.tmx";
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setegid(65534) != 0 || ::seteuid(65534) != 0)
            ::_exit(100);
        CStrW path = PathFromNameBytes(in);
        const bool kept = NameBytesFromPath(MakeAbsolutePath(path)) == in;
        ::_exit(kept && SystemTakes(in) == std::string("error ") + std::strerror(EACCES) ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    CStrW path = PathFromNameBytes(in);
    EXPECT_EQ(NameBytesFromPath(MakeAbsolutePath(path)), real + "/doc/x.tmx");
}

// Two names of one file: of files that exist, by their identity; of a file that does not exist yet, by the file
// they name once the saves have made their missing folders (a folder made there is a folder, so a ".." after it
// names its parent).
TEST_F(PathTreeTest, SameFileFollowsTheSystem) {
    const std::string d = real + "/doc/";
    const struct {
        std::string a, b;
        int same;
    } cases[] = {
        {"link/../x.tmx", "real/x.tmx", 1},
        {"link/../x.tmx", "x.tmx", 0},
        {"link/../y.tmx", "real/y.tmx", 1}, // y.tmx does not exist
        {"link/../y.tmx", "y.tmx", 0},
        {"new/../x.tmx", "x.tmx", 1},       // through a folder that does not exist yet
        {"new/../../doc/x.tmx", "x.tmx", 1},
        {"link/new/../../x.tmx", "real/x.tmx", 1},
        {"link/new/../../y.tmx", "real/y.tmx", 1},
        {"link/new/../../y.tmx", "y.tmx", 0},
        {"real/x.tmx/../x.tmx", "real/x.tmx", 0}, // a file is no folder: no file is named
        {"file-link.tmx", "real/x.tmx", 1},
        {"link/y.tmx", "real/sub/y.tmx", 1}, // no file there: one entry through a link to its folder
        {"link/y.tmx", "real/y.tmx", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(IsSameFileA((d + c.a).c_str(), (d + c.b).c_str()), c.same);
        EXPECT_EQ(IsSameFileW(PathFromNameBytes(d + c.b).GetBuffer(), PathFromNameBytes(d + c.a).GetBuffer()),
                  c.same);
    }
}

// A copy or a move of a file onto a spelling of its own name writes, makes and removes nothing (a missing folder
// and "..", a link to its folder, "." and "//"); moved onto a link to it, the file takes the link's place. Before, a
// move through a folder yet to be made made the folder, copied the file onto itself and removed it.
TEST_F(PathTreeTest, CopyOrMoveOntoItsOwnNameKeepsTheFile) {
    fs::create_directory_symlink("real", dir / "doc/real-link");
    const std::string d = dir.string() + "/doc/";
    const std::string file = d + "real/x.tmx";
    const struct {
        std::string destination;
        int moved;
    } cases[] = {
        {"real/new/../x.tmx", 0}, {"real/new/deeper/../../x.tmx", 0}, {"link/new/../../x.tmx", 0},
        {"real-link/x.tmx", 0},   {"link/../x.tmx", 0},               {"./real/./x.tmx", 0},
        {"/real//x.tmx", 0},      {"real/", 0},                       {"file-link.tmx", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.destination);
        WriteBytes(file, "the file");
        SetTimes(file, 1600000000);
        const std::string before = SystemTakes(file);
        const int copied = CopyFileKeepTimesA(file.c_str(), (d + c.destination).c_str());
        EXPECT_EQ(copied, c.destination == "real/" ? 1 : 0); // into its own folder: as onto an identical file
        EXPECT_EQ(SystemTakes(file), before);
        EXPECT_EQ(MoveFileKeepTimesA(file.c_str(), (d + c.destination).c_str()), c.moved);
        const std::string kept = c.moved ? d + c.destination : file;
        EXPECT_EQ(ReadBytes(kept), "the file");
        EXPECT_EQ(MTime(kept).tv_sec, 1600000005);
        EXPECT_EQ(fs::exists(file), !c.moved);
        EXPECT_FALSE(fs::exists(dir / "doc/real/new"));
        EXPECT_FALSE(fs::exists(dir / "doc/real/sub/new"));
    }
    EXPECT_FALSE(fs::is_symlink(dir / "doc/file-link.tmx"));
}

TEST_F(FilesTest, MakeFullPathRemovesQuotes) {
    fs::create_directories(dir / "a/b");
    fs::create_directories(dir / "\"q\"");
    const std::string d = fs::canonical(dir).string();
    const struct {
        std::string in, out;
    } cases[] = {
        {"\"" + dir.string() + "/a/./b/../c.txt\"", d + "/a/c.txt"},
        {dir.string() + "//a//b/", dir.string() + "/a/b/"},
        {"\"\"", ""},
    };
    for (const auto& c : cases) {
        CStrW p = W(c.in);
        EXPECT_EQ(Str(MakeFullPath(p)), c.out) << c.in;
    }
    // MakeAbsolutePath keeps the quotes that belong to a name.
    CStrW quoted = W(dir.string() + "/./say \"hi\".tmx");
    EXPECT_EQ(Str(MakeAbsolutePath(quoted)), dir.string() + "/say \"hi\".tmx");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir);
    CStrW relative = W("\"q\"/../x");
    CStrW unquoted = W("rel/x");
    MakeAbsolutePath(relative);
    MakeFullPath(unquoted);
    fs::current_path(cwd);
    EXPECT_EQ(Str(relative), d + "/x");
    EXPECT_EQ(Str(unquoted), d + "/rel/x");
}

TEST(PathStrings, ModuleFolderHoldsTheProgram) {
    CStrW folder;
    GetModuleFolderW(folder);
    ASSERT_FALSE(folder.IsEmpty());
    EXPECT_EQ(folder.GetBuffer()[folder.GetLength() - 1], u'/');
    EXPECT_TRUE(fs::exists(fs::path(Str(folder)) / "test_text"));
}

TEST_F(FilesTest, TempFileNamesAreNewFiles) {
    CStrW a, b;
    MakeTempFileNameW(a, W(dir.string()));
    MakeTempFileNameW(b, W(dir.string() + "/"));
    ASSERT_FALSE(a.IsEmpty());
    EXPECT_NE(Str(a), Str(b));
    EXPECT_TRUE(fs::is_regular_file(Str(a)));
    EXPECT_TRUE(fs::is_regular_file(Str(b)));
    EXPECT_EQ(fs::path(Str(a)).parent_path(), dir);
    EXPECT_EQ(Str(a).substr(Str(a).size() - 4), ".tmp");
    MakeTempFileNameW(a, P("missing"));
    EXPECT_TRUE(a.IsEmpty());
    CStrA n;
    MakeTempFileNameA(n, CStrA(dir.c_str()));
    EXPECT_TRUE(fs::is_regular_file(n.GetBuffer()));
}

TEST(ByteOrder, GuessBigEndianUnitsAndSwap) {
    struct Case {
        std::u16string units;
        int bigEndian;
    } cases[] = {
        {u"", 0},
        {std::u16string(u"\u4100\u4200", 2), 1},
        {u"AB", 0},
        {std::u16string(u"\u4100A", 2), 0},            // a tie
        {std::u16string(u"\u4100\u4200A\0", 4), 1},    // zero units count for nothing
        {u"\u4E2D\u6587", 0},                          // both bytes set: no evidence
    };
    for (const Case& c : cases)
        EXPECT_EQ(GuessBigEndianUnits(c.units.data(), static_cast<uint32_t>(c.units.size())), c.bigEndian);
    CStrW s(u"\u4100\u00FFz");
    s.SwapByteOrder();
    EXPECT_EQ(std::u16string(s.GetBuffer()), u"A\uFF00\u7A00");
}

TEST_F(FilesTest, ReadTextLinesGivesOneItemPerLine) {
    WriteBytes(dir / "l.txt", std::string("\xFF\xFE" "a\0\r\0\n\0\r\0\n\0b\0\r\0\n\0", 18));
    CItemList list;
    EXPECT_EQ(ReadTextLines(list, P("l.txt").GetBuffer()), 3);
    EXPECT_EQ(Str(list.items.ElementAt(0)->text), "a");
    EXPECT_EQ(Str(list.items.ElementAt(1)->text), "");
    EXPECT_EQ(Str(list.items.ElementAt(2)->text), "b");
    WriteBytes(dir / "e.txt", "\xFF\xFE");
    EXPECT_EQ(ReadTextLines(list, P("e.txt").GetBuffer()), 0);
    EXPECT_EQ(list.items.GetCount(), 0);
}

} // namespace

// ---- File names as bytes ----

// A name's bytes give a path that keeps each of them: UTF-8 decoded, a byte outside a well-formed sequence as a lone
// surrogate; the path gives the bytes back, and a message shows such a byte as "\xNN".
TEST(NameBytesTest, PathsKeepEveryByteOfANameAndShowTheOnesThatAreNotUtf8) {
    struct Case {
        std::string bytes;
        std::u16string path;
        bool nonUtf8;
        std::u16string shown;
    };
    const Case cases[] = {
        {"", u"", false, u""},
        {"/tmp/caf\xC3\xA9.tmx", u"/tmp/caf\u00E9.tmx", false, u"/tmp/caf\u00E9.tmx"},
        {"\xF0\x9F\x98\x80\xEF\xBF\xBD", u"\U0001F600\uFFFD", false, u"\U0001F600\uFFFD"}, // U+FFFD itself is UTF-8
        {"caf\xE9.tmx", u"caf\xDCE9.tmx", true, u"caf\\xE9.tmx"},
        {"d\xE9/caf\xC3\xA9", u"d\xDCE9/caf\u00E9", true, u"d\\xE9/caf\u00E9"},
        {"\xC3", u"\xDCC3", true, u"\\xC3"},                               // a sequence cut by the end
        {"\xC3(", u"\xDCC3(", true, u"\\xC3("},                            // cut by an ASCII byte
        {"\xC0\xAF", u"\xDCC0\xDCAF", true, u"\\xC0\\xAF"},                // overlong "/"
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", true, u"\\xED\\xA0\\x80"}, // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80", true, u"\\xF4\\x90\\x80\\x80"}, // above U+10FFFF
        {"\xFF\xFE", u"\xDCFF\xDCFE", true, u"\\xFF\\xFE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown.size());
        const CStrW path = PathFromNameBytes(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(Text(path), c.path);
        EXPECT_EQ(NameBytesFromPath(path), c.bytes);
        EXPECT_EQ(HasNonUtf8Bytes(path) != 0, c.nonUtf8);
        EXPECT_EQ(Text(ShownPath(path)), c.shown);
    }
    // A surrogate pair is a character, not a byte; a lone surrogate outside the bytes' range stays U+FFFD.
    const CStrW pair = W(std::u16string(u"\xD83D\xDE00"));
    EXPECT_EQ(HasNonUtf8Bytes(pair), 0);
    EXPECT_EQ(NameBytesFromPath(pair), "\xF0\x9F\x98\x80");
    EXPECT_EQ(NameBytesFromPath(W(std::u16string(u"a\xDC10"))), "a\xEF\xBF\xBD");
}

// Every function that names a file by a path names the file of the name's bytes, never the look-alike that a decoder
// makes of it ("caf" U+FFFD for "caf" E9), which stands beside it with other bytes.
TEST(NameBytesTest, EveryFileFunctionNamesTheFileOfTheBytes) {
    ScratchFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::string dir = folder.Path("d\xE9"), lookalikeDir = folder.Path("d\xEF\xBF\xBD");
    const auto at = [&](const std::string& name) { return PathFromNameBytes(dir + "/" + name); };
    ASSERT_EQ(CreateDirectoryPathW(at("sub")), 1);
    ASSERT_TRUE(fs::is_directory(dir + "/sub"));
    fs::create_directories(lookalikeDir);
    const std::string text = "\xFF\xFE" + std::string("a\0b\0", 4);
    WriteBytes(dir + "/caf\xE9", text);
    WriteBytes(dir + "/caf\xEF\xBF\xBD", "other");
    WriteBytes(lookalikeDir + "/caf\xE9", "other");
    const CStrW file = at("caf\xE9");

    EXPECT_EQ(FileExistsW(file.GetBuffer()), 1);
    EXPECT_EQ(FolderExistsW(PathFromNameBytes(dir).GetBuffer()), 1);
    EXPECT_EQ(FileSizeW(file.GetBuffer()), int64_t(text.size()));
    CStrW loaded;
    EXPECT_EQ(LoadTextFileW(loaded, file.GetBuffer()), 1);
    EXPECT_EQ(Text(loaded), u"ab");
    CMappedFile mapped;
    ASSERT_NE(mapped.OpenW(file.GetBuffer()), nullptr);
    EXPECT_EQ(mapped.GetSize(), text.size());
    mapped.Close();
    int kind = 0, lineEnds = 0, order = 0, bom = 0;
    ClassifyTextFileKind(file, kind, lineEnds, order, bom);
    EXPECT_EQ(bom, BomUtf16LE);

    EXPECT_EQ(SaveTextFileW(at("saved\xE9").GetBuffer(), W(std::u16string(u"x"))), 1);
    EXPECT_EQ(CopyFileKeepTimesW(file.GetBuffer(), at("copy\xE9.tmx").GetBuffer()), 1);
    EXPECT_EQ(MoveFileKeepTimesW(at("copy\xE9.tmx").GetBuffer(), at("sub/moved\xE9.tmx").GetBuffer()), 1);
    EXPECT_EQ(ReadBytes(dir + "/sub/moved\xE9.tmx"), text);
    CStrW temp;
    MakeTempFileNameW(temp, PathFromNameBytes(dir));
    EXPECT_EQ(NameBytesFromPath(temp).rfind(dir + "/", 0), 0u) << Str(ShownPath(temp));
    EXPECT_TRUE(fs::exists(NameBytesFromPath(temp)));
    fs::remove(NameBytesFromPath(temp));
    CStrW relative = PathFromNameBytes("d\xE9/../d\xE9/caf\xE9");
    const std::string cwd = fs::current_path();
    fs::current_path(folder.Path());
    MakeFullPath(relative);
    fs::current_path(cwd);
    EXPECT_EQ(NameBytesFromPath(relative), dir + "/caf\xE9");

    const std::vector<std::string> names = [&] {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(dir))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }();
    EXPECT_EQ(names, (std::vector<std::string>{"caf\xE9", "caf\xEF\xBF\xBD", "saved\xE9", "sub"}));
    EXPECT_EQ(ReadBytes(dir + "/caf\xEF\xBF\xBD"), "other");
    EXPECT_EQ(ReadBytes(lookalikeDir + "/caf\xE9"), "other");
    EXPECT_EQ(std::distance(fs::directory_iterator(lookalikeDir), fs::directory_iterator()), 1);
}
