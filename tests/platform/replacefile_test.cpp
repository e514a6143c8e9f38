#include "platform/replacefile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tests/scratch_folder.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// The names in the folder, sorted.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs body in a child process and returns its exit code (-1 when it did not exit), or the signal as 128 + n.
int InChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0)
        _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

// Whether the folder's file system makes unnamed files.
bool HasUnnamedFiles(const std::string& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool BecomeNobody() { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); }

// A large file written in pieces of many sizes (across the windows handed to the disk as the file grows) is
// the bytes written, in order.
TEST(ReplacementFile, LargeFileInPiecesKeepsEveryByte) {
    ScratchFolder folder;
    const std::string target = folder.Write("doc.tmx", "old");
    std::string expected;
    platform::ReplacementFile file(target);
    ASSERT_TRUE(file.ok());
    const size_t sizes[] = {1, 4095, 3u << 20, 17u << 20, 5, 16u << 20, (16u << 20) - 1, 2, 40u << 20, 7};
    unsigned char seed = 0;
    for (const size_t n : sizes) {
        std::string piece(n, '\0');
        for (char& c : piece)
            c = char(seed += 37);
        ASSERT_TRUE(file.Write(piece.data(), piece.size()));
        expected += piece;
    }
    EXPECT_EQ(ReadAll(target), "old");
    ASSERT_TRUE(file.Commit(0644));
    const std::string written = ReadAll(target);
    EXPECT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
}

// A write that fails past the windows already handed to the disk (a file size limit) is reported, and the file
// that is not committed leaves the target as it was, with no temporary file beside it.
TEST(ReplacementFile, FailedLargeWriteLeavesTarget) {
    ScratchFolder folder;
    const std::string target = folder.Write("doc.tmx", "old");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{rlim_t(40) << 20, rlim_t(40) << 20};
        setrlimit(RLIMIT_FSIZE, &limit);
        bool failed = false;
        {
            platform::ReplacementFile file(target);
            const std::string piece(size_t(1) << 20, 'x');
            for (int i = 0; i < 64 && !failed; ++i)
                failed = !file.Write(piece.data(), piece.size());
        } // not committed: removed
        _exit(failed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadAll(target), "old");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        ++files;
    EXPECT_EQ(files, 1);
}

// Through symbolic links (relative, absolute, a chain, one naming a file that does not exist yet) the named file
// gets the content and every link stays a link; without following, the link itself is replaced.
TEST(ReplacementFile, ReplacesTheFileALinkNames) {
    ScratchFolder folder;
    std::filesystem::create_directory(folder.Path("real"));
    const std::string real = folder.Write("real/doc.tmx", "old");
    std::filesystem::create_symlink("real/doc.tmx", folder.Path("relative"));
    std::filesystem::create_symlink(real, folder.Path("absolute"));
    std::filesystem::create_symlink("relative", folder.Path("chain"));
    std::filesystem::create_symlink("real/new.tmx", folder.Path("dangling"));
    const struct {
        const char* link;
        const char* file;
    } cases[] = {{"relative", "real/doc.tmx"}, {"absolute", "real/doc.tmx"}, {"chain", "real/doc.tmx"},
                 {"dangling", "real/new.tmx"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string content = std::string("via ") + c.link;
        platform::ReplacementFile file(folder.Path(c.link));
        EXPECT_EQ(file.target(), std::filesystem::weakly_canonical(folder.Path(c.file)).string());
        ASSERT_TRUE(file.Write(content.data(), content.size()));
        ASSERT_TRUE(file.Commit(0640));
        EXPECT_TRUE(std::filesystem::is_symlink(folder.Path(c.link)));
        EXPECT_EQ(ReadAll(folder.Path(c.file)), content);
        struct stat st {};
        ASSERT_EQ(stat(folder.Path(c.file).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
    EXPECT_EQ(Names(folder.Path("real")), (std::vector<std::string>{"doc.tmx", "new.tmx"}));

    platform::ReplacementFile move(folder.Path("absolute"), false);
    ASSERT_TRUE(move.Write("plain", 5) && move.Commit(0644));
    EXPECT_FALSE(std::filesystem::is_symlink(folder.Path("absolute")));
    EXPECT_EQ(ReadAll(folder.Path("absolute")), "plain");
    EXPECT_EQ(ReadAll(real), "via chain");
}

// A loop of links names no file: the new file is refused with the system's reason for the name, the links stay
// and nothing is written beside them; without following, the link itself is replaced as before.
TEST(ReplacementFile, ALoopOfLinksIsRefused) {
    ScratchFolder folder;
    std::filesystem::create_symlink("b", folder.Path("a"));
    std::filesystem::create_symlink("a", folder.Path("b"));
    for (const char* name : {"a", "b"}) {
        SCOPED_TRACE(name);
        platform::ReplacementFile file(folder.Path(name));
        EXPECT_FALSE(file.ok());
        EXPECT_EQ(file.error(), ELOOP);
        EXPECT_FALSE(file.Write("x", 1));
        EXPECT_FALSE(file.Commit(0644));
        EXPECT_EQ(errno, ELOOP);
    }
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("a")));
    EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("b")));
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"a", "b"}));

    platform::ReplacementFile move(folder.Path("a"), false);
    ASSERT_TRUE(move.Write("plain", 5) && move.Commit(0644));
    EXPECT_EQ(ReadAll(folder.Path("a")), "plain");
}

// Where the file system makes unnamed files, the new file has no name before Commit: a program killed while
// writing leaves the folder as it was.
TEST(ReplacementFile, KilledWriterLeavesNoFile) {
    ScratchFolder folder;
    if (!HasUnnamedFiles(folder.Path()))
        GTEST_SKIP() << "no unnamed files on this file system";
    const std::string target = folder.Write("doc.tmx", "old");
    const int code = InChild([&] {
        platform::ReplacementFile file(target);
        const std::string piece(1 << 20, 'x');
        for (int i = 0; i < 4; ++i)
            if (!file.Write(piece.data(), piece.size()))
                return 1;
        if (Names(folder.Path()) != std::vector<std::string>{"doc.tmx"})
            return 2;
        raise(SIGKILL);
        return 3;
    });
    EXPECT_EQ(code, 128 + SIGKILL);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"doc.tmx"});
    EXPECT_EQ(ReadAll(target), "old");
}

// A failure names the error of the step that failed (a file too large for the limit, a folder that refuses new
// files), also in errno after the uncommitted file is gone; the target is untouched and nothing is left beside it.
TEST(ReplacementFile, FailureKeepsTheErrorOfTheFailedStep) {
    ScratchFolder folder;
    chmod(folder.Path().c_str(), 0755);
    const std::string target = folder.Write("doc.tmx", "old");
    chmod(target.c_str(), 0666);
    const struct {
        const char* name;
        int error;
        std::function<bool()> setUp;
    } cases[] = {
        {"file too large", EFBIG,
         [] {
             signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{rlim_t(1) << 20, rlim_t(1) << 20};
             return setrlimit(RLIMIT_FSIZE, &limit) == 0;
         }},
        {"refused folder", EACCES, [&] { return chmod(folder.Path().c_str(), 0555) == 0 && BecomeNobody(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int code = InChild([&] {
            if (!c.setUp())
                return 100;
            int error = 0;
            {
                platform::ReplacementFile file(target);
                const std::string piece(1 << 20, 'x');
                if (file.Write(piece.data(), piece.size()) && file.Write(piece.data(), piece.size()) &&
                    file.Commit(0644))
                    return 101;
                error = file.error();
                if (errno != error)
                    return 102;
            }
            return errno == error ? error : 103;
        });
        chmod(folder.Path().c_str(), 0755);
        EXPECT_EQ(code, c.error);
        EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"doc.tmx"});
        EXPECT_EQ(ReadAll(target), "old");
    }
}

// With durable writes off the file is still replaced whole.
TEST(ReplacementFile, WithoutDurableWritesStillReplaces) {
    ScratchFolder folder;
    const std::string target = folder.Write("doc.tmx", "old");
    platform::SetDurableWrites(false);
    platform::ReplacementFile file(target);
    const bool ok = file.Write("new", 3) && file.Commit(0644);
    platform::SetDurableWrites(true);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ReadAll(target), "new");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"doc.tmx"});
}

// A file synced ahead of its commit is put in place with the commit's mode and every byte, also those written
// after the sync.
TEST(ReplacementFile, ASyncAheadOfTheCommitKeepsTheModeAndLaterWrites) {
    const struct {
        const char* name;
        mode_t syncedMode, committedMode;
        const char* later; // written between the sync and the commit
    } cases[] = {
        {"nothing between", 0640, 0640, ""},
        {"a write between", 0640, 0640, " and more"},
        {"another mode", 0600, 0644, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const std::string target = folder.Write("doc.tmx", "old");
        platform::ReplacementFile file(target);
        ASSERT_TRUE(file.Write("new", 3));
        ASSERT_TRUE(file.Sync(c.syncedMode));
        ASSERT_TRUE(file.Write(c.later, strlen(c.later)));
        ASSERT_TRUE(file.Commit(c.committedMode));
        EXPECT_EQ(ReadAll(target), std::string("new") + c.later);
        struct stat st {};
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.committedMode);
        EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"doc.tmx"});
    }
}

// Whether a file may be replaced is the effective user's write permission on it, as for the shell's ">": a
// write-protected file (or another user's file) in a folder the user may write is refused with EACCES, through a
// link too; a file the user may write, and a name where nothing stands yet, may be replaced. Root may replace a
// write-protected file. A process whose real user is root and whose effective user is not is refused as well.
TEST(ReplacementFile, MayReplaceAsksTheEffectiveUsersWritePermission) {
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    ScratchFolder folder;
    chmod(folder.Path().c_str(), 0777);
    const std::string readOnly = folder.Write("read-only.tmx", "old"), others = folder.Write("others.tmx", "old"),
                      open = folder.Write("open.tmx", "old");
    chmod(readOnly.c_str(), 0444);
    chmod(others.c_str(), 0644);
    chmod(open.c_str(), 0666);
    std::filesystem::create_symlink(readOnly, folder.Path("link.tmx"));
    const struct {
        const char* name;
        bool mayReplace;
    } cases[] = {{"missing.tmx", true}, {"open.tmx", true}, {"read-only.tmx", false},
                 {"others.tmx", false}, {"link.tmx", false}};
    const std::function<bool()> users[] = {
        [] { return setgid(65534) == 0 && setuid(65534) == 0; },
        [] { return setegid(65534) == 0 && seteuid(65534) == 0; }, // the real user stays root
    };
    for (const auto& becomeNobody : users) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const int code = InChild([&] {
                if (!becomeNobody())
                    return 100;
                errno = 0;
                if (platform::MayReplace(folder.Path(c.name)))
                    return 1;
                return errno == EACCES ? 0 : 2;
            });
            EXPECT_EQ(code, c.mayReplace ? 1 : 0);
        }
    }
    EXPECT_TRUE(platform::MayReplace(readOnly));
    EXPECT_EQ(ReadAll(readOnly), "old");
}

// The commit check runs after the new file is complete and synced, before the rename, with the file that is to be
// replaced (through a link, the file the link names): at that moment the target is still the old file. Yes puts the
// new file in place; no keeps the target as the check left it (also after another program changed it in the check),
// fails the Commit with ECANCELED and leaves no new file behind.
TEST(ReplacementFile, TheCommitCheckLooksLastAndNoKeepsTheTarget) {
    ScratchFolder folder;
    const std::string real = folder.Write("doc.tmx", "old");
    std::filesystem::create_symlink("doc.tmx", folder.Path("link.tmx"));
    const struct {
        const char* name;
        bool go;
        const char* changeTo; // what another program writes while the check runs, or null
    } cases[] = {{"yes", true, nullptr}, {"no", false, nullptr}, {"no after a change", false, "theirs"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("doc.tmx", "old");
        platform::ReplacementFile file(folder.Path("link.tmx"));
        std::vector<std::string> seen;
        file.SetCommitCheck([&](const std::string& target) {
            seen.push_back(target);
            seen.push_back(ReadAll(real));
            if (c.changeTo)
                folder.Write("doc.tmx", c.changeTo);
            return c.go;
        });
        ASSERT_TRUE(file.Write("new", 3));
        EXPECT_EQ(file.Commit(0644), c.go);
        EXPECT_EQ(seen, (std::vector<std::string>{real, "old"}));
        EXPECT_EQ(ReadAll(real), c.go ? "new" : c.changeTo ? c.changeTo : "old");
        EXPECT_EQ(file.error(), c.go ? 0 : ECANCELED);
        EXPECT_TRUE(std::filesystem::is_symlink(folder.Path("link.tmx")));
    }
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"doc.tmx", "link.tmx"}));
}

// A scoped check reaches the files committed on its thread while it lives (the innermost scope holding), not those
// with a check of their own, not those of other threads, and not a file that the check itself commits.
TEST(ReplacementFile, AScopedCheckReachesTheFilesCommittedOnItsThread) {
    ScratchFolder folder;
    const std::string target = folder.Write("doc.tmx", "old");
    std::vector<std::string> calls;
    const auto commit = [&](const std::string& content, platform::CommitCheck own = {}) {
        platform::ReplacementFile file(target);
        if (own)
            file.SetCommitCheck(std::move(own));
        return file.Write(content.data(), content.size()) && file.Commit(0644);
    };
    {
        platform::ScopedCommitCheck outer([&](const std::string&) {
            calls.push_back("outer");
            return commit("from the check"); // not checked again
        });
        EXPECT_TRUE(commit("one"));
        {
            platform::ScopedCommitCheck inner([&](const std::string&) {
                calls.push_back("inner");
                return false;
            });
            EXPECT_FALSE(commit("two"));
            EXPECT_TRUE(commit("three", [&](const std::string&) {
                calls.push_back("own");
                return true;
            }));
        }
        bool other = false;
        std::thread([&] { other = commit("four"); }).join();
        EXPECT_TRUE(other);
    }
    EXPECT_TRUE(commit("five"));
    EXPECT_EQ(calls, (std::vector<std::string>{"outer", "inner", "own"}));
    EXPECT_EQ(ReadAll(target), "five");
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"doc.tmx"});
}

} // namespace
