// The real quillon program, run as an ordinary user, on a file that another program cuts short and rewrites in
// place while Quillon reads it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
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

// The size of the file that the process has open in the folder without a name leading to it (the new file of a
// Save while it is written), or -1 when there is none.
long long NewFileSize(pid_t pid, const std::string& folder) {
    std::error_code error;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds, error)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
        struct stat st {};
        if (target.rfind(folder + "/", 0) == 0 &&
            (target.find(" (deleted)") != std::string::npos || target.ends_with(".tmp")) &&
            stat(entry.path().c_str(), &st) == 0)
            return st.st_size;
    }
    return -1;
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

// A memory of 200,000 units (201 MB, UTF-16, already in the line layout), one cell edited, Ctrl+S. While Quillon
// writes the new file (seen growing beside the file, and held still meanwhile so that the change surely comes before
// the end of the write), another program cuts the file short or renames another memory over it. Before the new file
// takes the name Quillon asks whether to replace the changed file: Cancel and No leave that program's file as it
// wrote it (No saves the document under another name), Yes replaces it with the document, which an XML parser reads
// back whole with the edit. No new file is left beside them.
TEST_F(ChangedFileGuiTest, AChangeMadeWhileSaveWritesIsAskedAboutBeforeTheFileIsReplaced) {
    RunAsNobody();
    const std::string layout = folder_.Path("layout.tmx");
    ASSERT_EQ(RunProgram({GEN_TMX_PROGRAM, "200000", layout, "--utf16"}, env_, 120s).first, 0);
    {
        // Opened once, so that the file is in the line layout.
        const std::string frame = OpenWithPair(layout);
        ASSERT_FALSE(frame.empty()) << "the file did not load";
        Keys(frame, {"alt+f", "x"});
        ASSERT_EQ(WaitForExit(60s), std::optional<int>(1));
    }
    const std::string file = folder_.Path("big.tmx"), kept = folder_.Path("kept.tmx");
    const std::string other = SampleTmx(3);
    const auto cutShort = [&] { return truncate(file.c_str(), 4096) == 0; };
    const auto renameOver = [&] {
        const std::string made = folder_.Write("other.tmx", other);
        return rename(made.c_str(), file.c_str()) == 0;
    };
    const struct {
        const char* name;
        std::function<bool()> change;
        const char* key; // the answer to the question
    } cases[] = {
        {"cut short, Cancel", cutShort, "Escape"},
        {"renamed over, No", renameOver, "alt+n"},
        {"cut short, Yes", cutShort, "alt+y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::copy_file(layout, file, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(kept);
        const long long size = (long long)std::filesystem::file_size(file);
        const std::string frame = OpenWithPair(file);
        ASSERT_FALSE(frame.empty()) << "the file did not load";
        Type("Edited1", frame);
        Keys(frame, {"Return"});
        ASSERT_TRUE(WaitUntilIdle());
        std::string theirs;
        std::atomic<bool> changed{false}, failed{false};
        {
            std::jthread writer([&](std::stop_token stop) {
                const pid_t pid = quillon_->Pid();
                while (!stop.stop_requested()) {
                    const long long written = NewFileSize(pid, folder_.Path());
                    if (written > 0) {
                        kill(pid, SIGSTOP);
                        // Still being written (the check comes after the whole file and its sync): change it now.
                        if (NewFileSize(pid, folder_.Path()) < size / 2) {
                            (c.change() ? changed : failed) = true;
                            theirs = ReadFile(file);
                            kill(pid, SIGCONT);
                            return;
                        }
                        kill(pid, SIGCONT);
                    }
                    std::this_thread::sleep_for(1ms);
                }
            });
            Keys(frame, {"ctrl+s"});
            // The question, or else the end of the Save after the change: no new file open and the program idle.
            std::string box;
            int idle = 0;
            WaitUntil(
                [&] {
                    box = WaitForWindow("Quillon", frame, 0ms);
                    idle = changed && NewFileSize(quillon_->Pid(), folder_.Path()) < 0 &&
                                   MainThreadWait(quillon_->Pid()).find("poll") != std::string::npos
                               ? idle + 1
                               : 0;
                    return !box.empty() || idle >= 3;
                },
                120s);
            writer.request_stop();
            writer.join();
            ASSERT_TRUE(changed) << (failed ? "the file could not be changed" : "no new file was seen being written");
            if (box.empty()) {
                EXPECT_TRUE(ReadFile(file) == theirs) << "the other program's file was replaced";
            }
            ASSERT_FALSE(box.empty()) << "no question before the changed file was replaced";
            EXPECT_EQ(MessageText(box), "The file " + file +
                                            " was changed by another program since it was opened. Replace it with "
                                            "this document?");
            Keys(box, {c.key});
            ASSERT_TRUE(Closed(box));
        }
        if (std::string(c.key) == "alt+n") {
            const std::string save = WaitForWindow("Select a file");
            ASSERT_FALSE(save.empty()) << "No asked for no other name";
            Keys(save, {"alt+n", "ctrl+a"});
            Type(kept);
            ASSERT_TRUE(ConfirmFileDialog(save, "Select a file"));
            // 201 MB written and synced: the limit only bounds a hang.
            ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(kept); }, 300s)) << "nothing saved as kept.tmx";
        }
        ASSERT_TRUE(WaitUntilIdle());
        const bool replaced = std::string(c.key) == "alt+y";
        if (!replaced) {
            EXPECT_TRUE(ReadFile(file) == theirs) << "the other program's file was replaced";
        }
        // Exit: the document still holds its edit unless Yes saved it.
        Keys(frame, {"alt+f", "x"});
        if (!replaced) {
            const std::string box = WaitForWindow("Quillon", frame);
            ASSERT_FALSE(box.empty()) << "Exit did not ask about the unsaved edit";
            EXPECT_EQ(MessageText(box), "Do you want to save changes to " + file + "?");
            Keys(box, {"alt+n"});
        }
        ASSERT_EQ(WaitForExit(60s), std::optional<int>(1));
        // Read back unit by unit (a tree of the whole file would take minutes and gigabytes on a busy machine); the
        // limit only bounds a hang.
        const char* kReadBack = "import sys, xml.etree.ElementTree as ET\n"
                                "n, first = 0, None\n"
                                "for _, e in ET.iterparse(sys.argv[1]):\n"
                                "    if e.tag == 'tu':\n"
                                "        if first is None:\n"
                                "            first = ''.join(e.find('tuv').find('seg').itertext())\n"
                                "        n += 1\n"
                                "        e.clear()\n"
                                "print(n)\n"
                                "print(first)\n";
        const std::string saved = replaced ? file : std::string(c.key) == "alt+n" ? kept : std::string();
        if (!saved.empty()) {
            const auto [code, out] = RunProgram({"python3", "-c", kReadBack, saved}, env_, 600s);
            EXPECT_EQ(code, std::optional<int>(0)) << out;
            EXPECT_EQ(out, "200000\nEdited1\n");
        }
        if (!replaced) {
            EXPECT_TRUE(ReadFile(file) == theirs) << "the other program's file was replaced";
        }
        for (const auto& e : std::filesystem::directory_iterator(folder_.Path()))
            EXPECT_NE(e.path().filename().string().front(), '.') << "left behind: " << e.path();
    }
}

// A small memory, one cell edited. Another program then writes ten bytes into the file in place and puts the file's
// times back, as touch -r does: the size and the write time are as Quillon read them. Ctrl+S asks before it replaces
// that program's change, and Cancel leaves the file as that program left it.
TEST_F(ChangedFileGuiTest, SaveAsksAboutAChangeThatPutsTheTimesBack) {
    RunAsNobody();
    const std::string file = folder_.Write("small.tmx", SampleTmx(12));
    const std::string frame = OpenWithPair(file);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    Type("Edited1", frame);
    Keys(frame, {"Return"});
    ASSERT_TRUE(WaitUntilIdle());
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    // The patch dates the file's change of status anew once the clock has passed its last one.
    ASSERT_TRUE(WaitUntil(
        [&] {
            timespec now {};
            clock_gettime(CLOCK_REALTIME_COARSE, &now);
            return now.tv_sec > before.st_ctim.tv_sec ||
                   (now.tv_sec == before.st_ctim.tv_sec && now.tv_nsec > before.st_ctim.tv_nsec);
        },
        10s, 1ms));
    {
        const int fd = open(file.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, "0123456789", 10, 400), 10);
        ASSERT_EQ(close(fd), 0);
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    const std::string theirs = ReadFile(file);
    Keys(frame, {"ctrl+s"});
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty()) << "no question before the changed file was replaced";
    EXPECT_EQ(MessageText(box), "The file " + file +
                                    " was changed by another program since it was opened. Replace it with this "
                                    "document?");
    Keys(box, {"Escape"});
    ASSERT_TRUE(Closed(box));
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(ReadFile(file) == theirs) << "the other program's change was replaced";
    Keys(frame, {"alt+f", "x"});
    const std::string exitBox = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(exitBox.empty()) << "Exit did not ask about the unsaved edit";
    Keys(exitBox, {"alt+n"});
    ASSERT_EQ(WaitForExit(60s), std::optional<int>(1));
    EXPECT_TRUE(ReadFile(file) == theirs) << "the other program's change was replaced";
}

} // namespace
