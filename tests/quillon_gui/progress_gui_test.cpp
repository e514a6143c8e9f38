// The gauge and the Stop button of the real program on a large file: the gauge fills its pane while the file is
// recoded, laid out, scanned and loaded on open and while a split export runs, follows Replace all to half way, a
// click on Stop ends Replace all with its message and ends a custom filter.
#include <array>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include "tests/quillon_gui/paint_watch.h"
#include "tests/quillon_gui/quillon_fixture.h"
#include "tests/quillon_gui/screen_watch.h"

namespace {

// Columns of the gauge's fill (the selection colour: clearly blue) among the given pixels.
bool IsFill(int red, int green, int blue) { return blue > red + 60 && blue > green + 30; }

// Watches the frame's status bar from its making until the gauge's fill has been seen in every step: a short
// operation cannot slip between two looks. step() names the step under way (0 to steps - 1, or -1 for none); the
// first look that sees the step's own fill also takes a picture of the whole window.
class GaugeWatch {
  public:
    GaugeWatch(const std::string& display, const std::string& frame, std::function<bool()> ready = [] { return true; })
        : GaugeWatch(display, frame, 1, [ready = std::move(ready)] { return ready() ? 0 : -1; }) {}
    GaugeWatch(const std::string& display, const std::string& frame, int steps, std::function<int()> step)
        : step_(std::move(step)), seen_(size_t(steps)), left_(seen_.size()),
          watch_(display, frame, [this](Display* d, Window w, const XWindowAttributes& a) { return Look(d, w, a); }) {}
    // Waits for the fill in step, with wait(done, limit) (the fixture's WaitUntil: a program at work is waited for);
    // the number of filled columns seen, or 0.
    int Filled(const std::function<bool(const std::function<bool()>&, std::chrono::milliseconds)>& wait,
               std::chrono::milliseconds limit, int step = 0) {
        wait([&] { return seen_[size_t(step)].filled != 0; }, limit);
        return seen_[size_t(step)].filled;
    }
    // Writes the picture taken in step to path (any format ImageMagick writes); false when there is none.
    bool SavePicture(int step, const std::string& path, const std::vector<std::string>& env) {
        const Seen& seen = seen_[size_t(step)];
        if (seen.filled == 0 || seen.rgb.empty())
            return false;
        const std::string ppm = path + ".ppm";
        std::ofstream(ppm, std::ios::binary) << "P6 " << seen.width << " " << seen.height << " 255\n"
                                             << std::string(seen.rgb.begin(), seen.rgb.end());
        const bool converted = RunProgram({"convert", ppm, path}, env).first == 0;
        std::filesystem::remove(ppm);
        return converted;
    }

  private:
    struct Seen {
        // The fill at the step's first look, what the gauge may still show of the step before: the step's own
        // fill is one that differs from it.
        int atStart = -1;
        int width = 0, height = 0;
        std::vector<unsigned char> rgb;
        std::atomic<int> filled{0}; // set last: the picture is complete once it is
    };

    // One look at the middle line of the status bar's left half; true once every step's fill was seen.
    bool Look(Display* display, Window window, const XWindowAttributes& a) {
        if (a.height <= 12)
            return false;
        XImage* image = XGetImage(display, window, 0, a.height - 12, unsigned(a.width / 2), 1, AllPlanes, ZPixmap);
        if (!image)
            return false;
        int filled = 0;
        for (int x = 0; x < a.width / 2; ++x) {
            const unsigned long p = XGetPixel(image, x, 0);
            filled += IsFill(int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255));
        }
        XDestroyImage(image);
        const int step = step_();
        if (step < 0 || step >= int(seen_.size()) || seen_[size_t(step)].filled != 0)
            return false;
        Seen& seen = seen_[size_t(step)];
        if (seen.atStart < 0) {
            seen.atStart = filled;
        } else if (filled > 0 && filled != seen.atStart) {
            if (XImage* whole = XGetImage(display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes,
                                          ZPixmap)) {
                seen.rgb = RgbOf(whole, a.width, a.height);
                seen.width = a.width;
                seen.height = a.height;
                XDestroyImage(whole);
            }
            seen.filled = filled;
            --left_;
        }
        return left_ == 0;
    }

    std::function<int()> step_;
    std::vector<Seen> seen_;
    size_t left_;
    ScreenWatch watch_; // last: its looks end before the rest goes
};

class ProgressGuiTest : public QuillonProcessTest {
  protected:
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
    // The status bar's middle line of pixels of the frame as it stands, read straight from the X server (a look
    // takes a millisecond where a screenshot takes hundreds); empty when the frame cannot be read.
    static std::vector<std::array<int, 3>> StatusLineNow(Display* display, const std::string& frame) {
        std::vector<std::array<int, 3>> line;
        XWindowAttributes a;
        const Window window = std::stoul(frame);
        if (!XGetWindowAttributes(display, window, &a) || a.width <= 1 || a.height <= 12)
            return line;
        XImage* image = XGetImage(display, window, 0, a.height - 12, unsigned(a.width), 1, AllPlanes, ZPixmap);
        if (!image)
            return line;
        for (int x = 0; x < a.width; ++x) {
            const unsigned long p = XGetPixel(image, x, 0);
            line.push_back({int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)});
        }
        XDestroyImage(image);
        return line;
    }
    // Once the gauge shows, filled to at least minShare (the share seen goes to *share), clicks the Stop button,
    // which stands right of the gauge (white where it is not filled); a gauge at or past the mark counts as long as
    // Stop still stands beside it. The wait goes on while the gauge moves, however slowly: false when it stood still,
    // or stayed away, for a minute.
    bool ClickStop(const std::string& frame, const std::string& name, double minShare = 0, double* share = nullptr) {
        Display* display = XOpenDisplay(DisplayName().c_str());
        if (!display) {
            ADD_FAILURE() << "cannot open the display " << DisplayName();
            return false;
        }
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); // a window being redrawn is no failure
        constexpr auto kStill = 60s;
        int stopX = -1;
        std::vector<std::array<int, 3>> last;
        for (auto changed = std::chrono::steady_clock::now();
             stopX < 0 && std::chrono::steady_clock::now() - changed < kStill; std::this_thread::sleep_for(2ms)) {
            const auto line = StatusLineNow(display, frame);
            if (line != last) {
                changed = std::chrono::steady_clock::now();
                last = line;
            }
            if (FilledColumns(line) == 0 || FilledShare(line) < minShare)
                continue;
            if (share)
                *share = FilledShare(line);
            for (size_t x = 0; x < line.size() / 2; ++x)
                if (line[x] == std::array<int, 3>{255, 255, 255})
                    stopX = int(x);
        }
        // The window as the gauge is clicked (or as the wait gave up), kept in name once the click is made.
        std::vector<unsigned char> rgb;
        XWindowAttributes a{};
        if (XGetWindowAttributes(display, std::stoul(frame), &a) && a.width > 1 && a.height > 1)
            if (XImage* whole = XGetImage(display, std::stoul(frame), 0, 0, unsigned(a.width), unsigned(a.height),
                                          AllPlanes, ZPixmap)) {
                rgb = RgbOf(whole, a.width, a.height);
                XDestroyImage(whole);
            }
        XCloseDisplay(display);
        if (stopX >= 0)
            RunProgram({"xdotool", "mousemove", "--window", frame, std::to_string(stopX + 20),
                        std::to_string(a.height - 12), "click", "1"},
                       env_);
        if (!rgb.empty()) {
            const std::string ppm = folder_.Path(name) + ".ppm";
            std::ofstream(ppm, std::ios::binary) << "P6 " << a.width << " " << a.height << " 255\n"
                                                 << std::string(rgb.begin(), rgb.end());
            RunProgram({"convert", ppm, folder_.Path(name)}, env_);
        }
        return stopX >= 0;
    }
    // The fill in the watch's step, waited for as WaitUntil waits (see GaugeWatch::Filled).
    static int Filled(GaugeWatch& watch, std::chrono::milliseconds limit, int step = 0) {
        return watch.Filled([](const std::function<bool()>& done,
                               std::chrono::milliseconds l) { return WaitUntil(done, l, 5ms); },
                            limit, step);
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
        ASSERT_TRUE(ConfirmFileDialog(open, "Select a file"));
        EXPECT_GT(Filled(rewrite, 30s), 0) << "no gauge during the rewrite";
    }
    const std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty());
    Keys(pair, {"Return"});
    ASSERT_FALSE(WaitForWindow("big.tmx - Quillon").empty());
    // The laid-out form takes the file's name once the document shows.
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(tmx) != original; })) << "the file was not laid out";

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
    std::printf("Stop clicked with the gauge at %.0f %%\n", share * 100);
    std::filesystem::copy_file(folder_.Path("replace-half.png"),
                               std::string(QUILLON_BUILD_DIR) + "/tests/quillon_gui/replace-half-way.png",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty());
    const std::string message = MessageText(box);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(message, m, std::regex(R"(Stopped: (\d+) replacement\(s\) made\.)"))) << message;
    EXPECT_GT(std::stoi(m[1]), 0);
    EXPECT_LT(std::stoi(m[1]), 200000) << "Stop did not end Replace all before its last row";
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
    EXPECT_GT(Filled(split, 30s), 0) << "no gauge during the split export";
}

// `quillon FILE` on a UTF-8 memory of 200,000 units: the main window shows first and opens the file from it, and
// its gauge fills while the file is recoded (after Yes), while its languages are listed and while it loads. The
// pictures of the three steps are kept beside the build for a person to look at (quillon_gauge_*.png).
TEST_F(ProgressGuiTest, TheGaugeFollowsEveryStepOfACommandLineOpen) {
    const std::string tmx = folder_.Path("big.tmx"), backup = tmx + ".bak";
    ASSERT_EQ(RunProgram({GEN_TMX_PROGRAM, "200000", tmx}, env_, 120s).first, 0);
    const uintmax_t utf8Size = std::filesystem::file_size(tmx);
    StoreEnglishGermanPair();

    const std::string frame = StartWithFile(tmx);
    ASSERT_FALSE(frame.empty()) << "no main window";
    // The steps, told apart by the file: the original keeps its name until the recoded file replaces it (beside a
    // backup); one reading of the recoded file then lays it out and lists its languages; the load runs once the pair
    // is taken.
    enum { kRecoding, kLayout, kLoad };
    std::atomic<bool> pairTaken{false};
    GaugeWatch watch(DisplayName(), frame, 3, [&] {
        if (pairTaken)
            return int(kLoad);
        std::error_code error;
        if (!std::filesystem::exists(backup, error))
            return int(kRecoding);
        const uintmax_t size = std::filesystem::file_size(tmx, error);
        return error || size == utf8Size ? -1 : int(kLayout);
    });
    const std::string question = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(question.empty()) << "no recoding question";
    Keys(question, {"Return"}); // Yes
    EXPECT_GT(Filled(watch, 60s, kRecoding), 0) << "no gauge while the file was recoded";
    const std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty());
    EXPECT_GT(Filled(watch, 0ms, kLayout), 0) << "no gauge while the file was laid out and its languages listed";
    pairTaken = true;
    Keys(pair, {"Return"});
    EXPECT_GT(Filled(watch, 60s, kLoad), 0) << "no gauge while the file loaded";
    EXPECT_EQ(WaitForWindow("big.tmx - Quillon"), frame) << "the file did not open in the main window";

    const std::string shots = std::string(QUILLON_BUILD_DIR) + "/quillon_gauge_";
    const char* names[] = {"recoding.png", "layout.png", "load.png"};
    for (int step : {kRecoding, kLayout, kLoad})
        watch.SavePicture(step, shots + names[step], env_);
}

// `quillon FILE` on a memory of 200,000 units, UTF-16 and UTF-8 (recoded after Yes): the main window keeps painting
// through the whole open, from its showing until the document is loaded: it never freezes. How long it stands
// unpainted at most is a figure of the benchmarks (bench/), not of this test.
TEST_F(ProgressGuiTest, TheWindowKeepsPaintingThroughACommandLineOpen) {
    // A freeze: the window standing unpainted for seconds. With two busy loops per processor beside the tests, the
    // longest gaps between paints were under a second (the program looks at its events every 50 ms; the rest is
    // the wait for a processor, of the program, of the X server and of the watch); a step of the open that stops
    // painting (each step takes a second or more on such a machine, the whole open several) stands far longer.
    // On a machine busier still, the bound grows with the machine's own pace: four times the longest gap of the
    // loaded program while it only waits for events.
    constexpr auto kBound = 2500ms;
    StoreEnglishGermanPair();
    for (const bool utf16 : {true, false}) {
        SCOPED_TRACE(utf16 ? "UTF-16" : "UTF-8");
        const std::string tmx = folder_.Path(utf16 ? "big16.tmx" : "big8.tmx");
        std::vector<std::string> generate{GEN_TMX_PROGRAM, "200000", tmx};
        if (utf16)
            generate.push_back("--utf16");
        ASSERT_EQ(RunProgram(generate, env_, 120s).first, 0);
        PaintWatch paint(DisplayName(), "Quillon");
        StartQuillon({tmx});
        const std::string frame = WaitForWindow("Quillon");
        ASSERT_FALSE(frame.empty()) << "no main window";
        if (!utf16) {
            const std::string question = WaitForWindow("Quillon", frame);
            ASSERT_FALSE(question.empty()) << "no recoding question";
            Keys(question, {"Return"}); // Yes
        }
        const std::string pair = WaitForWindow("Select Language Pair");
        ASSERT_FALSE(pair.empty());
        Keys(pair, {"Return"});
        EXPECT_EQ(WaitForWindow(std::filesystem::path(tmx).filename().string() + " - Quillon"), frame);
        // The machine's pace: fifty paints of the loaded program that waits for events.
        WaitUntilIdle();
        const std::chrono::milliseconds loaded = paint.Elapsed();
        const int marks = paint.Marks();
        EXPECT_TRUE(WaitUntil([&] { return paint.Marks() >= marks + 50; })) << "the idle window did not paint";
        paint.Stop();
        EXPECT_EQ(std::to_string(paint.Watched()), frame) << "not the main window watched";
        EXPECT_GE(paint.Marks(), 5) << "the window was not watched painting";
        std::chrono::milliseconds idle{0}, open{0};
        for (const PaintWatch::Gap& g : paint.Longer(0ms)) {
            std::chrono::milliseconds& longest = g.at >= loaded ? idle : open;
            longest = std::max(longest, g.length);
        }
        const std::chrono::milliseconds bound = std::max<std::chrono::milliseconds>(kBound, 4 * idle);
        std::string gaps;
        for (const PaintWatch::Gap& g : paint.Longer(bound))
            if (g.at < loaded)
                gaps += " " + std::to_string(g.length.count()) + " ms at " + std::to_string(g.at.count()) + " ms;";
        EXPECT_TRUE(gaps.empty()) << "the window did not paint for" << gaps << " (bound " << bound.count() << " ms)";
        std::printf("%s: %d paints, the longest wait %lld ms during the open, %lld ms once idle\n",
                    utf16 ? "UTF-16" : "UTF-8", paint.Marks(), static_cast<long long>(open.count()),
                    static_cast<long long>(idle.count()));
        quillon_.reset();
    }
}

// A custom filter over 2,000 units whose first ten rows take their time and whose rest is done at once: the gauge
// and its Stop button show from the filter's first row, and a click on Stop ends the filter, which is started from
// its modal dialog: the gauge goes and the filter says nothing of the expressions it did not finish. (The filter
// reports every ten rows; its first report, 1 of 2,000 rows, rounds to 0 %: a gauge that showed only from 1 % on
// came at row 10, with the slow rows done and the rest over in milliseconds, and no Stop could end the filter.)
TEST_F(ProgressGuiTest, StopEndsACustomFilter) {
    constexpr int kUnits = 2000, kSlowUnits = 10;
    // The first units' sources run every expression of the filter into its step budget; the others fail them at
    // once.
    std::vector<UnitTexts> units;
    for (int k = 0; k < kUnits; ++k)
        units.push_back({k < kSlowUnits ? "the file translation memory segment editor quickly review" : "x", "y"});
    const std::string tmx = folder_.Path("memory.tmx");
    std::ofstream(tmx, std::ios::binary) << UnitsTmx(units);
    // A copy of the program with a Filters folder of its own beside it, holding a filter of thirty groups: each of
    // the first units takes about a second (several on a busy machine), the other units some milliseconds in all.
    const std::string bin = folder_.Path("bin");
    std::filesystem::create_directories(bin + "/Filters");
    std::filesystem::copy_file(QUILLON_PROGRAM, bin + "/quillon");
    std::u16string filter = u"\uFEFF";
    for (int g = 0; g < 30; ++g)
        filter += std::u16string(g ? u"\r\n**\r\n" : u"") + u"<SrcContainsRegexp>/(\\w+\\s?)+\\d{9}/";
    std::ofstream(bin + "/Filters/slow.pat", std::ios::binary)
        .write(reinterpret_cast<const char*>(filter.data()), std::streamsize(filter.size() * 2));
    program_ = bin + "/quillon";

    const std::string frame = OpenWithPair(tmx);
    ASSERT_FALSE(frame.empty());
    Keys(frame, {"alt+a", "f", "c"});
    const std::string custom = WaitForWindow("Custom Filter");
    ASSERT_FALSE(custom.empty());
    {
        // Watched from before Apply: the gauge cannot come and go between two looks.
        GaugeWatch running(DisplayName(), frame);
        Keys(custom, {"Home", "Tab", "Return"}); // the filter, then Apply
        ASSERT_GT(Filled(running, 60s), 0) << "no gauge during the custom filter";
    }
    ASSERT_TRUE(ClickStop(frame, "filter.png")) << "no gauge with a Stop button during the custom filter";
    ASSERT_TRUE(WaitUntil([&] { return FilledColumns(StatusLine(frame, "stopped.png")) == 0; }, 60s, 0ms))
        << "the custom filter did not end";
    EXPECT_TRUE(WaitUntilGone("Custom Filter"));
    // A filter that ran to its end says that its expressions ran out of steps, in a message box that takes the
    // program's input; a stopped one says nothing, and the window answers Alt+L with Go to line.
    Keys(frame, {"alt+l"});
    EXPECT_FALSE(WaitForWindow("Go to line").empty()) << "Stop did not end the custom filter";
    EXPECT_EQ(WaitForWindow("Quillon", frame, 0ms), "") << "Stop did not end the custom filter";
}

} // namespace
