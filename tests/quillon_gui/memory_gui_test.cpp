// The real quillon program under an address-space limit: memory that cannot be had is a message, the window stays
// and keeps the document and its edits, and the file on disk stays whole.
#include <sys/resource.h>

#include "tests/quillon_gui/quillon_fixture.h"

namespace {

// The process's address space in use (VmSize of /proc/PID/status), in bytes; 0 once it is gone.
uint64_t AddressSpace(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmSize:", 0) == 0)
            return std::stoull(line.substr(7)) * 1024;
    return 0;
}

// Sets the process's address-space limit (its soft limit; the hard one is lifted, so that the test can lift the
// soft one again).
bool LimitAddressSpace(pid_t pid, rlim_t bytes) {
    const struct rlimit limit{bytes, RLIM_INFINITY};
    return prlimit(pid, RLIMIT_AS, &limit, nullptr) == 0;
}

class MemoryGuiTest : public QuillonProcessTest {
  protected:
    // A UTF-16 memory of 200,000 units (201 MB) in a folder of its own.
    void MakeBigMemory() {
        std::filesystem::create_directory(folder_.Path("docs"));
        file_ = folder_.Path("docs/u16.tmx");
        ASSERT_EQ(RunProgram({GEN_TMX_PROGRAM, "200000", file_, "--utf16"}, env_, 120s).first, 0);
    }
    // The message box that the frame's program shows next, its text, answered with Return; the program must live.
    std::string AnswerMessage(const std::string& frame, const char* step) {
        std::string box;
        WaitUntil(
            [&] {
                box = WaitForWindow("Quillon", frame, 0ms);
                return !box.empty() || quillon_->Wait(0ms).has_value();
            },
            120s);
        const std::optional<int> ended = quillon_->Wait(0ms);
        EXPECT_FALSE(ended.has_value()) << step << ": the program ended, with " << *ended;
        if (ended || box.empty()) {
            ADD_FAILURE() << step << ": no message";
            return {};
        }
        const std::string text = MessageText(box);
        Keys(box, {"Return"});
        EXPECT_TRUE(Closed(box)) << step;
        return text;
    }
    // The texts of unit `index` of the file, read with Python's XML parser.
    std::vector<std::string> UnitTexts(const std::string& path, int index) {
        return ScriptLines(("import sys, xml.etree.ElementTree as ET\n"
                            "tus = ET.parse(sys.argv[1]).getroot().iter('tu')\n"
                            "for k, tu in enumerate(tus):\n"
                            "    if k == " +
                            std::to_string(index) +
                            ":\n"
                            "        for s in tu.iter('seg'): print(''.join(s.itertext()))\n"
                            "        break\n")
                               .c_str(),
                           path);
    }
    // How many lines the clipboard's text has (0 while it has none).
    size_t ClipboardLines() {
        const std::string lines =
            RunProgram({"sh", "-c", "xclip -o -selection clipboard -t UTF8_STRING | wc -l"}, env_, 20s).second;
        return lines.empty() ? 0 : size_t(std::stoul(lines));
    }
    std::string file_;
};

// The memory named on the command line, as in a start from a file manager, with the address space limited to what
// the program uses while it asks for the language pair, after the file's rewrite: the loading cannot have what it
// needs. It says that memory is short, the window stays without a document and the file keeps its bytes; with the
// limit lifted the same file opens from File > Open.
TEST_F(MemoryGuiTest, AnOpenShortOfMemorySaysSoAndTheWindowStays) {
    ASSERT_NO_FATAL_FAILURE(MakeBigMemory());
    StoreEnglishGermanPair();
    const std::string frame = StartWithFile(file_);
    ASSERT_FALSE(frame.empty());
    const std::string pair = WaitForWindow("Select Language Pair", {}, 120s);
    ASSERT_FALSE(pair.empty());
    ASSERT_TRUE(WaitUntilIdle());
    const std::string laidOut = ReadFile(file_);
    ASSERT_TRUE(LimitAddressSpace(quillon_->Pid(), AddressSpace(quillon_->Pid())));
    Keys(pair, {"Return"});
    const std::string message = AnswerMessage(frame, "open");
    EXPECT_EQ(message.rfind("Not enough memory is available to ", 0), 0u) << message;
    ASSERT_FALSE(quillon_->Wait(0ms).has_value());
    EXPECT_TRUE(ReadFile(file_) == laidOut) << "the file was changed";

    ASSERT_TRUE(LimitAddressSpace(quillon_->Pid(), RLIM_INFINITY));
    Keys(frame, {"ctrl+o"});
    const std::string open = WaitForWindow("Select a file");
    ASSERT_FALSE(open.empty());
    Keys(open, {"ctrl+l"});
    Type(file_);
    ASSERT_TRUE(ConfirmFileDialog(open, "Select a file"));
    const std::string again = WaitForWindow("Select Language Pair", {}, 120s);
    ASSERT_FALSE(again.empty()) << "the file did not open once memory was there";
    Keys(again, {"Return"});
    EXPECT_FALSE(WaitForWindow("u16.tmx - Quillon", {}, 120s).empty());
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(60s), std::optional<int>(1));
}

// The memory opened with the language pair and one cell edited. Each step is made ready (its dialog filled in),
// then the address space is limited to what the program uses (and 20 MB more, where a step gets under way before
// it runs short) and the step is started: Replace all in the pattern language and in plain text (each making every
// text longer) say that memory is short; Save, the paste of a page copied from the grid, a custom filter and Save As
// (which need less) say it or end. The program stays and the file keeps its bytes; with the limit lifted, Save
// writes the edit.
TEST_F(MemoryGuiTest, StepsShortOfMemorySayItAndKeepTheEdit) {
    ASSERT_NO_FATAL_FAILURE(MakeBigMemory());
    // A copy of the program with a Filters folder of its own beside it, holding a filter that every row passes.
    const std::string bin = folder_.Path("bin");
    std::filesystem::create_directories(bin + "/Filters");
    std::filesystem::copy_file(QUILLON_PROGRAM, bin + "/quillon");
    const std::u16string filter = u"\uFEFF<SrcContainsRegexp>/\\w/";
    std::ofstream(bin + "/Filters/any.pat", std::ios::binary)
        .write(reinterpret_cast<const char*>(filter.data()), std::streamsize(filter.size() * 2));
    program_ = bin + "/quillon";

    const std::string frame = OpenWithPair(file_);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    Type("Edited1", frame);
    Keys(frame, {"Return"});
    const std::string laidOut = ReadFile(file_);
    const pid_t pid = quillon_->Pid();
    constexpr rlim_t kMore = rlim_t(20) << 20;
    // Limits the address space to what is in use once the program is idle (and `more`), starts the step with keys
    // and expects the message; then lifts the limit. With mayPass, a step that needs little memory may also end
    // without one: once its window `gone` (where given) has closed and the program is idle.
    auto shortOfMemory = [&](const std::function<void()>& start, const std::string& step, rlim_t more = 0,
                             bool mayPass = false, const char* gone = nullptr) {
        ASSERT_TRUE(WaitUntilIdle());
        ASSERT_TRUE(LimitAddressSpace(pid, AddressSpace(pid) + more));
        start();
        if (mayPass) {
            std::string box;
            ASSERT_TRUE(WaitUntil(
                [&] {
                    box = WaitForWindow("Quillon", frame, 0ms);
                    return !box.empty() || quillon_->Wait(0ms).has_value() || !gone ||
                           WaitForWindow(gone, {}, 0ms).empty();
                },
                120s))
                << step << ": neither a message nor an end";
            const std::optional<int> ended = quillon_->Wait(0ms);
            ASSERT_FALSE(ended.has_value()) << step << ": the program ended, with " << *ended;
            if (box.empty() && WaitUntilIdle() && WaitForWindow("Quillon", frame, 0ms).empty()) {
                ASSERT_TRUE(LimitAddressSpace(pid, RLIM_INFINITY));
                return;
            }
        }
        const std::string message = AnswerMessage(frame, step.c_str());
        EXPECT_EQ(message.rfind("Not enough memory is available to ", 0), 0u) << step << ": " << message;
        ASSERT_TRUE(WaitUntilIdle());
        ASSERT_FALSE(quillon_->Wait(0ms).has_value()) << step << ": the program ended after its message";
        ASSERT_TRUE(LimitAddressSpace(pid, RLIM_INFINITY));
    };

    // Save may find what it needs within what the program uses (the memory its threads freed): it then writes the
    // file whole, with the edit.
    ASSERT_NO_FATAL_FAILURE(shortOfMemory([&] { Keys(frame, {"ctrl+s"}); }, "Save", 0, true));
    const std::string saved = ReadFile(file_);
    if (saved != laidOut) {
        const std::vector<std::string> texts = UnitTexts(file_, 0);
        EXPECT_TRUE(!texts.empty() && texts[0] == "Edited1") << "Save wrote a file without the edit";
    }

    // Replace all from the row after the edited one on.
    Keys(frame, {"ctrl+h"});
    const std::string replace = WaitForWindow("Replace");
    ASSERT_FALSE(replace.empty());
    Keys(replace, {"ctrl+a"});
    Type("/\\w+/");
    Keys(replace, {"alt+p", "ctrl+a"});
    // Each word with 32 letters before it: every text grows by far more than the program may have freed.
    Type("(?0" + std::string(32, 'X') + "$&)");
    Keys(replace, {"alt+r"}); // the pattern language
    for (const rlim_t more : {rlim_t(0), kMore})
        ASSERT_NO_FATAL_FAILURE(shortOfMemory([&] { Keys(replace, {"alt+a"}); }, "Replace all, pattern", more));
    Keys(replace, {"alt+r", "alt+n", "ctrl+a"}); // plain text
    Type("e");
    Keys(replace, {"alt+p", "ctrl+a"});
    Type(std::string(64, 'e'));
    for (const rlim_t more : {rlim_t(0), kMore})
        ASSERT_NO_FATAL_FAILURE(shortOfMemory([&] { Keys(replace, {"alt+a"}); }, "Replace all, plain", more));
    Keys(replace, {"Escape"});
    ASSERT_TRUE(WaitUntilGone("Replace"));

    // The first page copied from the grid (2,000 rows of the Source and Translation columns) and pasted over itself:
    // it needs a few megabytes, which the program may find within what it uses.
    Keys(frame, {"ctrl+Home", "shift+Right", "shift+ctrl+Down", "ctrl+c"});
    ASSERT_TRUE(WaitUntil([&] { return ClipboardLines() >= 1999; })) << "the page was not copied";
    for (const rlim_t more : {rlim_t(0), kMore})
        ASSERT_NO_FATAL_FAILURE(shortOfMemory([&] { Keys(frame, {"ctrl+v"}); }, "Paste", more, true));

    Keys(frame, {"alt+a", "f", "c"});
    const std::string custom = WaitForWindow("Custom Filter");
    ASSERT_FALSE(custom.empty());
    Keys(custom, {"Home"});
    // Apply: the filter keeps little besides the rows' marks, and may find what it needs.
    ASSERT_NO_FATAL_FAILURE(
        shortOfMemory([&] { Keys(custom, {"Tab", "Return"}); }, "custom filter", 0, true, "Custom Filter"));
    ASSERT_TRUE(WaitUntilGone("Custom Filter"));

    const std::string other = folder_.Path("docs/other.tmx");
    Keys(frame, {"alt+f", "a"});
    const std::string save = WaitForWindow("Select a file");
    ASSERT_FALSE(save.empty());
    ChooseListEntry(save, 0);
    Keys(save, {"alt+n", "ctrl+a"});
    Type(other);
    // Save As writes as it goes and may find what it needs: the file is then whole.
    ASSERT_NO_FATAL_FAILURE(shortOfMemory(
        // The first Return may only close the name's completion list: Return until the dialog closes.
        [&] { EXPECT_TRUE(ConfirmFileDialog(save, "Select a file")) << "the Save As dialog stayed"; }, "Save As",
        0, true, "Select a file"));
    if (std::filesystem::exists(other)) {
        const std::vector<std::string> texts = UnitTexts(other, 0);
        EXPECT_TRUE(!texts.empty() && texts[0] == "Edited1") << "Save As wrote a file without the edit";
    }
    EXPECT_TRUE(ReadFile(file_) == saved) << "the file was changed";

    Keys(frame, {"ctrl+s"});
    WaitForChange(file_, saved);
    const std::vector<std::string> texts = UnitTexts(file_, 0);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "Edited1");
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(60s), std::optional<int>(1));
}

} // namespace
