#include "platform/replacefile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/scratch_folder.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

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

} // namespace
