// The real quillon program, run as an ordinary user, on a file that another program cuts short and rewrites in
// place while Quillon reads it.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "tests/quillon_gui/quillon_fixture.h"

namespace {

class ChangedFileGuiTest : public QuillonProcessTest {};

// Whether the process has a file open in the folder that no name leads to: the new file that replaces another is
// made so (a named temporary file where the file system has no such files).
bool WritesNewFileIn(pid_t pid, const std::string& folder) {
    std::error_code error;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        if (target.rfind(folder + "/", 0) == 0 &&
            (target.find(" (deleted)") != std::string::npos || target.ends_with(".tmp")))
            return true;
    }
    return false;
}

// Cuts the file to nothing and writes bytes into it, in place (the file keeps its inode), as an editor that saves
// over its file does.
bool RewriteInPlace(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0)
        return false;
    const bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    return close(fd) == 0 && written;
}

// A UTF-8 memory of 200,000 units (107 MB), recoded after Yes. As soon as the recoding writes its new file, another
// program cuts the original short and writes a small memory into it in place, while the recoding still reads it:
// the program stays, says that the file was changed by another program, and leaves the file as that program wrote
// it, with no backup and no temporary file beside it.
TEST_F(ChangedFileGuiTest, AFileRewrittenInPlaceWhileItIsRecodedIsSaidAndLeftAsTheOtherProgramWroteIt) {
    RunAsNobody();
    const std::string file = folder_.Path("big8.tmx");
    ASSERT_EQ(RunProgram({GEN_TMX_PROGRAM, "200000", file}, env_, 120s).first, 0);
    const std::string other = SampleTmx(3);

    const std::string frame = StartWithFile(file);
    ASSERT_FALSE(frame.empty()) << "no main window";
    const std::string question = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(question.empty()) << "no recoding question";
    std::atomic<bool> rewritten{false}, failed{false};
    {
        // The other program waits for the recoding's new file, which is made before the reading of the text.
        std::jthread writer([&](std::stop_token stop) {
            while (!stop.stop_requested() && !WritesNewFileIn(quillon_->Pid(), folder_.Path()))
                std::this_thread::sleep_for(1ms);
            if (stop.stop_requested())
                return;
            (RewriteInPlace(file, other) ? rewritten : failed) = true;
        });
        Keys(question, {"Return"}); // Yes
        const std::string box = WaitForWindow("Quillon", frame);
        writer.request_stop();
        const std::optional<int> ended = quillon_->Wait(0ms);
        ASSERT_FALSE(ended.has_value()) << "the program ended, with " << *ended;
        ASSERT_TRUE(rewritten) << (failed ? "the file could not be rewritten" : "no new file was seen");
        ASSERT_FALSE(box.empty()) << "no message";
        EXPECT_EQ(MessageText(box), "The file " + file +
                                        " could not be recoded to UTF-16: Another program changed the file while it "
                                        "was recoded\nThe file is unchanged.");
        Keys(box, {"Return"});
        ASSERT_TRUE(Closed(box));
    }
    ExpectEmptyWindowThenExit(frame);
    EXPECT_TRUE(ReadFile(file) == other) << "the file does not hold what the other program wrote";
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_.Path()))
        if (e.is_regular_file())
            names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"big8.tmx"});
}

} // namespace
