// The gauge and the Stop button of the real program on a large file: the gauge fills its pane while the file is
// laid out on open and while a split export runs, follows Replace all to half way, a click on Stop ends Replace
// all with its message and ends a custom filter.
#include <array>
#include <atomic>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "tests/quillon_gui/quillon_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Status
#undef None
#undef Bool

namespace {

// Columns of the gauge's fill (the selection colour: clearly blue) among the given pixels.
bool IsFill(int red, int green, int blue) { return blue > red + 60 && blue > green + 30; }

// Watches the frame's status bar straight from the X server (a look costs well under a millisecond, where a
// screenshot takes a few hundred) from its making until the gauge's fill is seen while ready() holds: a short
// operation cannot slip between two looks.
class GaugeWatch {
  public:
    GaugeWatch(const std::string& display, const std::string& frame, std::function<bool()> ready = [] { return true; })
        : ready_(std::move(ready)), window_(std::stoul(frame)) {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); // a window being redrawn or gone is no failure
        display_ = XOpenDisplay(display.c_str());
        if (display_)
            thread_ = std::thread([this] { Run(); });
    }
    ~GaugeWatch() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (display_)
            XCloseDisplay(display_);
    }
    // Waits at most limit for the fill; the number of filled columns seen, or 0.
    int Filled(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (filled_ == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        return filled_;
    }

  private:
    void Run() {
        while (!stop_) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, window_, &a) && a.width > 1 && a.height > 12) {
                if (XImage* image = XGetImage(display_, window_, 0, a.height - 12, unsigned(a.width / 2), 1, AllPlanes,
                                              ZPixmap)) {
                    int filled = 0;
                    for (int x = 0; x < a.width / 2; ++x) {
                        const unsigned long p = XGetPixel(image, x, 0);
                        filled += IsFill(int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255));
                    }
                    XDestroyImage(image);
                    if (filled > 0 && ready_()) {
                        filled_ = filled;
                        return;
                    }
                }
            }
            std::this_thread::sleep_for(2ms);
        }
    }

    std::function<bool()> ready_;
    Window window_;
    Display* display_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> filled_{0};
};

class ProgressGuiTest : public QuillonProcessTest {
  protected:
    // The private display's name, as the program's environment has it.
    std::string DisplayName() const {
        for (const std::string& entry : env_)
            if (entry.rfind("DISPLAY=", 0) == 0)
                return entry.substr(8);
        return {};
    }
    // The status bar's middle line of pixels in a screenshot of the frame: (red, green, blue) per column.
    std::vector<std::array<int, 3>> StatusLine(const std::string& frame, const std::string& name) {
        const std::vector<long> shot = Screenshot(frame, name);
        const std::string path = folder_.Path(name);
        auto [code, text] = RunProgram({"convert", path, "-crop", std::to_string(shot[0]) + "x1+0+" +
                                                                     std::to_string(shot[1] - 12),
                                        "-depth", "8", "txt:-"},
                                       env_);
        std::vector<std::array<int, 3>> line(size_t(std::max(0L, shot[0])));
        static const std::regex pixel(R"(^(\d+),\d+: \((\d+),(\d+),(\d+))");
        std::istringstream in(text);
        for (std::string row; std::getline(in, row);) {
            std::smatch m;
            if (std::regex_search(row, m, pixel) && std::stoul(m[1]) < line.size())
                line[std::stoul(m[1])] = {std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
        }
        return line;
    }
    // Columns of the gauge's fill (the selection colour: clearly blue) in the left half of the status bar.
    static int FilledColumns(const std::vector<std::array<int, 3>>& line) {
        int filled = 0;
        for (size_t x = 0; x < line.size() / 2; ++x)
            filled += IsFill(line[x][0], line[x][1], line[x][2]);
        return filled;
    }
    // The share of the gauge that is filled: its fill (from its left) over the fill and the white beside it.
    static double FilledShare(const std::vector<std::array<int, 3>>& line) {
        size_t x = 0;
        while (x < line.size() && !IsFill(line[x][0], line[x][1], line[x][2]))
            ++x;
        int filled = 0, width = 0;
        for (; x < line.size(); ++x, ++width) {
            const bool fill = IsFill(line[x][0], line[x][1], line[x][2]);
            if (!fill && line[x] != std::array<int, 3>{255, 255, 255})
                break;
            filled += fill;
        }
        return width > 0 ? double(filled) / width : 0;
    }
    // Once the gauge shows, filled to at least minShare (the share seen goes to *share), clicks the Stop button,
    // which stands right of the gauge (white where it is not filled); false when no such gauge showed within 30 s.
    bool ClickStop(const std::string& frame, const std::string& name, double minShare = 0, double* share = nullptr) {
        const long h = Screenshot(frame, "size.png")[1];
        int stopX = -1;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (stopX < 0 && std::chrono::steady_clock::now() < deadline) {
            const auto line = StatusLine(frame, name);
            if (FilledColumns(line) == 0 || FilledShare(line) < minShare)
                continue;
            if (share)
                *share = FilledShare(line);
            for (size_t x = 0; x < line.size() / 2; ++x)
                if (line[x] == std::array<int, 3>{255, 255, 255})
                    stopX = int(x);
        }
        if (stopX < 0)
            return false;
        RunProgram({"xdotool", "mousemove", "--window", frame, std::to_string(stopX + 20), std::to_string(h - 12),
                    "click", "1"},
                   env_);
        return true;
    }
    // The pair that the open proposes, then File > Open of path and OK in the pair dialog.
    void SetPair(const std::string& frame) {
        Keys(frame, {"alt+t", "l"});
        const std::string pair = WaitForWindow("Select Language Pair");
        ASSERT_FALSE(pair.empty());
        Keys(pair, {"ctrl+a"});
        Type("en-US");
        Keys(pair, {"Tab", "ctrl+a"});
        Type("de-DE");
        Keys(pair, {"Return"});
        ASSERT_TRUE(WaitUntilGone("Select Language Pair"));
    }
};

TEST_F(ProgressGuiTest, GaugeFillsDuringTheRewriteAndSplitExportAndStopEndsReplaceAll) {
    const std::string dir = folder_.Path("files");
    std::filesystem::create_directory(dir);
    const std::string tmx = dir + "/big.tmx";
    ASSERT_EQ(RunProgram({GEN_TMX_PROGRAM, "200000", tmx, "--utf16"}, env_, 120s).first, 0);
    const std::string original = ReadFile(tmx);

    StartQuillon();
    const std::string frame = WaitForWindow("Quillon");
    ASSERT_FALSE(frame.empty());
    ASSERT_NO_FATAL_FAILURE(SetPair(frame));

    // Open: while the file is not yet replaced by its laid-out form, the gauge fills.
    Keys(frame, {"ctrl+o"});
    const std::string open = WaitForWindow("Select a file");
    ASSERT_FALSE(open.empty());
    Keys(open, {"ctrl+l"});
    Type(tmx);
    {
        GaugeWatch rewrite(DisplayName(), frame, [&] { return std::filesystem::file_size(tmx) == original.size(); });
        Keys(open, {"Return"});
        EXPECT_GT(rewrite.Filled(30s), 0) << "no gauge during the rewrite";
    }
    const std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty());
    Keys(pair, {"Return"});
    ASSERT_FALSE(WaitForWindow("big.tmx - Quillon").empty());
    EXPECT_NE(ReadFile(tmx), original) << "the file was laid out";

    // Replace all of every letter (a few seconds): the gauge follows the rows done and is seen about half way
    // (the screenshot is kept in the build folder); then a click on Stop: the message says that it was stopped and
    // how many rows changed, far fewer than the rows that have letters.
    Keys(frame, {"ctrl+h"});
    const std::string replace = WaitForWindow("Replace");
    ASSERT_FALSE(replace.empty());
    Keys(replace, {"ctrl+a"});
    Type("/\\w/");
    Keys(replace, {"alt+p", "ctrl+a"});
    Type("(?0$&toupper{}tolower{}toupper{})");
    Keys(replace, {"alt+r", "alt+a"});
    double share = 0;
    ASSERT_TRUE(ClickStop(frame, "replace-half.png", 0.45, &share)) << "no gauge near half way during Replace all";
    EXPECT_LE(share, 0.65) << "the gauge was not seen about half way";
    std::filesystem::copy_file(folder_.Path("replace-half.png"),
                               std::string(QUILLON_BUILD_DIR) + "/tests/quillon_gui/replace-half-way.png",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty());
    const std::string message = MessageText(box);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(message, m, std::regex(R"(Stopped: (\d+) replacement\(s\) made\.)"))) << message;
    EXPECT_GT(std::stoi(m[1]), 0);
    EXPECT_LT(std::stoi(m[1]), 150000) << "Stop did not end Replace all";
    Keys(box, {"Return"});
    Keys(replace, {"Escape"});
    ASSERT_TRUE(WaitUntilGone("Replace"));

    // A split export in parts of 1,000 rows (about 200 files, each made durable): the gauge runs once over the whole
    // export and fills while the parts are written.
    Keys(frame, {"alt+f", "a"});
    const std::string save = WaitForWindow("Select a file");
    ASSERT_FALSE(save.empty());
    ChooseListEntry(save, 2); // "Split Lang Pair TMX Files"
    Keys(save, {"alt+n", "ctrl+a"});
    Type(dir + "/part.tmx");
    ASSERT_TRUE(ConfirmFileDialog(save, "Select a file"));
    const std::string count = WaitForWindow("Number of Items in Split files");
    ASSERT_FALSE(count.empty());
    Keys(count, {"ctrl+a"});
    Type("1000");
    GaugeWatch split(DisplayName(), frame);
    Keys(count, {"Return"});
    EXPECT_GT(split.Filled(30s), 0) << "no gauge during the split export";
}

// A click on Stop ends a custom filter, which is started from its modal dialog: the gauge goes within a few
// seconds.
TEST_F(ProgressGuiTest, StopEndsACustomFilter) {
    const std::string tmx = folder_.Path("memory.tmx");
    ASSERT_EQ(RunProgram({GEN_TMX_PROGRAM, "20000", tmx, "--utf16"}, env_, 60s).first, 0);
    // A copy of the program with a Filters folder of its own beside it, holding a filter whose expressions run
    // into their step budget on nearly every row: the whole run takes well over ten seconds.
    const std::string bin = folder_.Path("bin");
    std::filesystem::create_directories(bin + "/Filters");
    std::filesystem::copy_file(QUILLON_PROGRAM, bin + "/quillon");
    std::u16string filter = u"\uFEFF";
    for (int g = 0; g < 4; ++g)
        filter += std::u16string(g ? u"\r\n**\r\n" : u"") + u"<SrcContainsRegexp>/(\\w+\\s?)+\\d{9}/";
    std::ofstream(bin + "/Filters/slow.pat", std::ios::binary)
        .write(reinterpret_cast<const char*>(filter.data()), std::streamsize(filter.size() * 2));
    program_ = bin + "/quillon";

    const std::string frame = OpenWithPair(tmx);
    ASSERT_FALSE(frame.empty());
    Keys(frame, {"alt+a", "f", "c"});
    const std::string custom = WaitForWindow("Custom Filter");
    ASSERT_FALSE(custom.empty());
    Keys(custom, {"Home", "Tab", "Return"}); // the filter, then Apply
    ASSERT_TRUE(ClickStop(frame, "filter.png")) << "no gauge during the custom filter";
    const auto clicked = std::chrono::steady_clock::now();
    bool gone = false;
    while (!gone && std::chrono::steady_clock::now() < clicked + 5s)
        gone = FilledColumns(StatusLine(frame, "stopped.png")) == 0;
    EXPECT_TRUE(gone) << "Stop did not end the custom filter";
    EXPECT_TRUE(WaitUntilGone("Custom Filter", 1s));
}

} // namespace
