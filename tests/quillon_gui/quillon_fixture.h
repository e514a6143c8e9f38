// The real quillon program under a private Xvfb, driven with xdotool as a person would drive it: the fixture
// of the window tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/keystore.h"
#include "tests/quillon_gui/process.h"
#include "tests/scratch_folder.h"

using namespace std::chrono_literals;
using keystore::RootKey;

// The time limit that ctest gives each case (tests/quillon_gui/CMakeLists.txt), in seconds.
#ifndef QUILLON_CASE_TIMEOUT
#define QUILLON_CASE_TIMEOUT 900
#endif

namespace {

constexpr char16_t kSettings[] = u"Software\\Varnholt\\Quillon\\Settings";
constexpr char16_t kRecentFileList[] = u"Software\\Varnholt\\Quillon\\Recent File List";

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// An ASCII text as the bytes of a UTF-16LE file with a byte-order mark.
inline std::string Utf16LeFile(const std::string& ascii) {
    std::string bytes = "\xFF\xFE";
    for (char c : ascii) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// A UTF-16LE TMX file with a mark, CR LF line ends, `units` units in en-US and de-DE, one unit per line group (the
// loader's layout: opening it rewrites nothing).
inline std::string SampleTmx(int units = 12) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<tmx version=\"1.4\">\r\n"
                       "<header creationtool=\"test\" srclang=\"en-US\" datatype=\"plaintext\">\r\n</header>\r\n"
                       "<body>\r\n";
    for (int i = 1; i <= units; ++i) {
        text += "<tu tuid=\"" + std::to_string(i) + "\">\r\n";
        text += "<tuv xml:lang=\"en-US\">\r\n<seg>Text number " + std::to_string(i) + "</seg>\r\n</tuv>\r\n";
        text += "<tuv xml:lang=\"de-DE\">\r\n<seg>Text Nummer " + std::to_string(i) + "</seg>\r\n</tuv>\r\n";
        text += "</tu>\r\n";
    }
    text += "</body>\r\n</tmx>\r\n";
    return Utf16LeFile(text);
}

struct UnitTexts {
    std::string source, target;
};

// A UTF-16LE file of the units (ASCII texts) in en-US and de-DE.
inline std::string UnitsTmx(const std::vector<UnitTexts>& units) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<tmx version=\"1.4\">\n"
                       "<header creationtool=\"test\" srclang=\"en-US\" datatype=\"plaintext\"/>\n<body>\n";
    for (const UnitTexts& u : units)
        text += "<tu>\n<tuv xml:lang=\"en-US\"><seg>" + u.source + "</seg></tuv>\n<tuv xml:lang=\"de-DE\"><seg>" +
                u.target + "</seg></tuv>\n</tu>\n";
    text += "</body>\n</tmx>\n";
    return Utf16LeFile(text);
}

// "Source k" / "Ziel k" for k from 1.
inline std::vector<UnitTexts> NumberedUnits(int n) {
    std::vector<UnitTexts> units;
    for (int k = 1; k <= n; ++k)
        units.push_back({"Source " + std::to_string(k), "Ziel " + std::to_string(k)});
    return units;
}

// What the main thread of the process waits in, as the kernel names it ("...poll..." for events, "...nanosleep" for
// a timed sleep); empty while it runs or once the process is gone.
inline std::string MainThreadWait(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/wchan");
    std::string waiting;
    in >> waiting;
    return waiting == "0" ? std::string() : waiting;
}

// Whether a process works, from /proc: its main thread runs (or waits for a processor), or its threads used 50 ms
// of processor time or more in about a second. A program that waits for events, a timer or a lock does not work.
class ProcessWork {
  public:
    explicit ProcessWork(pid_t pid) : pid_(pid) {}
    // Whether the process worked since the look before (processor time is compared a second or more apart).
    bool Worked() {
        if (pid_ <= 0)
            return false;
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::string stat;
        std::getline(in, stat);
        const size_t nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos)
            return false; // gone
        // After the name: the state, nine fields, then the user and system time in clock ticks.
        std::istringstream fields(stat.substr(nameEnd + 1));
        std::string state, skip;
        fields >> state;
        for (int k = 0; k < 10; ++k)
            fields >> skip;
        long long user = 0, system = 0;
        fields >> user >> system;
        const auto now = std::chrono::steady_clock::now();
        bool worked = state == "R";
        if (ticks_ < 0 || now - at_ >= 1s) {
            worked |= ticks_ >= 0 && user + system - ticks_ >= 5;
            ticks_ = user + system;
            at_ = now;
        }
        return worked;
    }

  private:
    pid_t pid_;
    long long ticks_ = -1;
    std::chrono::steady_clock::time_point at_;
};

// Once a case has run close to the time limit that ctest gives it (which ends it without a word), keeps the screen
// in output/<test name>/near-time-limit.png, so that a case that runs out of time still shows what it waited for.
class TimeLimitWatch {
  public:
    TimeLimitWatch(std::string folder, std::vector<std::string> env) {
        // A minute before the limit: time for the screenshot (20 s at most) before ctest ends the case.
        const auto at = std::chrono::steady_clock::now() + std::chrono::seconds(QUILLON_CASE_TIMEOUT) - 60s;
        thread_ = std::thread([this, at, folder = std::move(folder), env = std::move(env)] {
            std::unique_lock<std::mutex> lock(m_);
            if (done_.wait_until(lock, at, [this] { return stop_; }))
                return;
            lock.unlock();
            const std::string path = folder + "/near-time-limit.png";
            std::filesystem::create_directories(folder);
            RunProgram({"import", "-window", "root", path}, env, 20s);
            std::cerr << "the case is a minute from its time limit of " << QUILLON_CASE_TIMEOUT
                      << " s; the screen then: " << path << std::endl;
        });
    }
    TimeLimitWatch(const TimeLimitWatch&) = delete;
    TimeLimitWatch& operator=(const TimeLimitWatch&) = delete;
    ~TimeLimitWatch() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        done_.notify_all();
        thread_.join();
    }

  private:
    std::mutex m_;
    std::condition_variable done_;
    bool stop_ = false; // guarded by m_
    std::thread thread_;
};

class QuillonProcessTest : public ::testing::Test {
  protected:
    // The lines that a Python script prints for the file at path (its one argument): how the tests read what
    // Quillon wrote with an XML parser of its own. The limit only bounds a hang: a memory of 200 MB may take a
    // minute to parse on a busy machine.
    std::vector<std::string> ScriptLines(const char* script, const std::string& path) {
        auto [code, out] = RunProgram({"python3", "-c", script, path}, env_, 600s);
        EXPECT_EQ(code, std::optional<int>(0)) << out;
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
    // Waits for the file at path to hold other bytes than before (a Save has replaced it); a failure when it does
    // not (WaitUntil's bound).
    static void WaitForChange(const std::string& path, const std::string& before) {
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(path) != before; }, 20s, 100ms)) << path << " was not replaced";
    }
    void SetUp() override {
        ASSERT_FALSE(folder_.Path().empty());
        std::filesystem::create_directory(folder_.Path("home"));
        // A private display: Xvfb writes its number to descriptor 3. It does not reset when its last client leaves
        // (a test that starts the program again would otherwise meet a server in the middle of its reset).
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                     "-noreset"},
            EnvironmentWith({}), false, fds[1]);
        close(fds[1]);
        ASSERT_TRUE(xvfb_->Started()) << "Xvfb is missing";
        std::string number;
        char c;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        while (std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = read(fds[0], &c, 1);
            if (n == 1 && c == '\n')
                break;
            if (n == 1)
                number += c;
            else if (n == 0)
                break;
            else
                std::this_thread::sleep_for(10ms);
        }
        close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb did not start";
        env_ = EnvironmentWith({{"DISPLAY", ":" + number},
                                {"QUILLON_REGISTRY_DIR", folder_.Path("registry")},
                                {"HOME", folder_.Path("home")},
                                {"XDG_CONFIG_HOME", folder_.Path("home")},
                                {"XDG_DATA_HOME", folder_.Path("home") + "/.local/share"},
                                {"GTK_A11Y", "none"},
                                {"NO_AT_BRIDGE", "1"}});
        timeLimit_ = std::make_unique<TimeLimitWatch>(FailureFolder(), env_);
    }
    void TearDown() override {
        timeLimit_.reset();
        if (HasFailure())
            KeepScreenAtFailure();
        quillon_.reset();
        workingPid_ = -1;
        if (xvfb_) {
            xvfb_->Kill();
            xvfb_->Wait(10s);
        }
    }

    // Where a failed test keeps what shows its failure: output/<test name>/ of the test program's build folder.
    static std::string FailureFolder() {
        return std::string(QUILLON_TEST_OUTPUT_DIR) + "/" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    // The whole screen as the test failed, while the program still runs: at-failure.png in FailureFolder().
    void KeepScreenAtFailure() {
        const std::string path = FailureFolder() + "/at-failure.png";
        std::filesystem::create_directories(FailureFolder());
        RunProgram({"import", "-window", "root", path}, env_, 20s);
        if (std::filesystem::exists(path))
            std::cerr << "the screen at the failure: " << path << "\n";
    }

    void StartQuillon(std::vector<std::string> args = {}) {
        args.insert(args.begin(), program_);
        args.insert(args.begin(), launcher_.begin(), launcher_.end());
        quillon_ = std::make_unique<ChildProcess>(args, env_);
        workingPid_ = quillon_->Pid();
        ASSERT_TRUE(quillon_->Started());
    }

    // Starts quillon on the file named on its command line and returns its main window's id, empty when none
    // showed. The window shows before the open's first question, so it is listed before every message box (also
    // captioned "Quillon") of the open: those are found with WaitForWindow("Quillon", frame).
    std::string StartWithFile(const std::string& path) {
        StartQuillon({path});
        return WaitForWindow("Quillon");
    }
    // Whether the window, captioned name, is no longer shown, waiting as WaitUntil does with a limit of 20 s.
    bool Closed(const std::string& window, const std::string& name = "Quillon") {
        return WaitUntil(
            [&] {
                auto [code, out] =
                    RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, env_);
                std::istringstream ids(code == 0 ? out : std::string());
                bool shown = false;
                for (std::string id; ids >> id;)
                    shown |= id == window;
                return !shown;
            },
            20s, 100ms);
    }
    // The exit code of the program that StartQuillon started (-signal when a signal ended it), once it has ended,
    // waiting as WaitUntil does; nothing when it did not end.
    std::optional<int> WaitForExit(std::chrono::milliseconds limit = 20s) {
        WaitUntil([&] { return quillon_->Wait(0ms).has_value(); }, limit, 20ms);
        return quillon_->Wait(0ms);
    }
    // After a refused open the main window stays, without a document (captioned "Quillon" alone), and answers
    // File > Exit, which ends the program with exit code 1.
    void ExpectEmptyWindowThenExit(const std::string& frame) {
        EXPECT_FALSE(quillon_->Wait(0ms).has_value()) << "the program ended with the refusal";
        auto [code, out] = RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^Quillon$"}, env_);
        EXPECT_EQ(out, frame + "\n") << "not the main window alone, without a document";
        Keys(frame, {"alt+f", "x"});
        EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
    }

    // Stores the language pair en-US / de-DE, which the pair dialog then proposes.
    void StoreEnglishGermanPair() {
        EXPECT_EQ(Store().WriteDword(RootKey::CurrentUser, kSettings, u"Version", 9), keystore::Status::Ok);
        EXPECT_EQ(Store().WriteString(RootKey::CurrentUser, kSettings, u"SrcLang", u"en-US"), keystore::Status::Ok);
        EXPECT_EQ(Store().WriteString(RootKey::CurrentUser, kSettings, u"TgtLang", u"de-DE"), keystore::Status::Ok);
    }
    // The recently-used files that the program stored at its exit, as the library's paths.
    std::vector<std::u16string> StoredRecentFiles() {
        std::vector<std::u16string> files;
        for (const char16_t* name : {u"File1", u"File2", u"File3", u"File4"}) {
            std::u16string file;
            if (Store().ReadString(RootKey::CurrentUser, kRecentFileList, name, &file) == keystore::Status::Ok)
                files.push_back(file);
        }
        return files;
    }
    // Stores the recently-used files (library paths, the most recent first) as the program stores them at its exit.
    void StoreRecentFiles(const std::vector<std::u16string>& files) {
        Store().DeleteKey(RootKey::CurrentUser, kRecentFileList);
        for (size_t k = 0; k < files.size(); ++k) {
            const std::u16string name = u"File" + std::u16string(1, char16_t(u'1' + k));
            EXPECT_EQ(Store().WriteString(RootKey::CurrentUser, kRecentFileList, name, files[k]), keystore::Status::Ok);
        }
    }
    // Starts quillon on the file at path with the language pair en-US / de-DE stored, confirms the pair and returns
    // the frame's id (empty when the file did not load). With recode (a UTF-8 file), the recoding question that
    // comes first is answered Yes.
    std::string OpenWithPair(const std::string& path, bool recode = false) {
        StoreEnglishGermanPair();
        StartQuillon({path});
        if (recode) {
            const std::string frame = WaitForWindow("Quillon");
            if (frame.empty() || !Answer(frame, "Return"))
                return {};
        }
        const std::string pair = WaitForWindow("Select Language Pair");
        if (pair.empty())
            return {};
        Keys(pair, {"Return"});
        const std::string frame = WaitForWindow(std::filesystem::path(path).filename().string() + " - Quillon");
        // The document shows before the file's laid-out form takes its name: the open has ended once the program
        // is idle.
        if (!frame.empty())
            WaitUntilIdle();
        return frame;
    }

    // Escape in the pair dialog of the frame's open: the open ends with the message "Load file Canceled by User",
    // which is answered and closes.
    void CancelPair(const std::string& pair, const std::string& frame) {
        Keys(pair, {"Escape"});
        const std::string cancelled = WaitForWindow("Quillon", frame);
        ASSERT_FALSE(cancelled.empty()) << "no cancel message";
        EXPECT_EQ(MessageText(cancelled), "Load file Canceled by User");
        Keys(cancelled, {"Return"});
        ASSERT_TRUE(Closed(cancelled));
    }

    // The id of the first visible window whose whole name is name, waiting as WaitUntil does (limit 0: one look).
    // other, when given, is a window that does not count (the frame, while a message box of the same caption is
    // awaited).
    std::string WaitForWindow(const std::string& name, const std::string& other = {},
                              std::chrono::milliseconds limit = 20s) {
        return WaitForWindowThat(name, [&](const std::string& id) { return id != other; }, limit);
    }
    // The id of the first visible window whose whole name is name and for which counts(id) holds, waiting as
    // WaitUntil does.
    std::string WaitForWindowThat(const std::string& name, const std::function<bool(const std::string&)>& counts,
                                  std::chrono::milliseconds limit = 20s) {
        std::string found;
        WaitUntil(
            [&] {
                auto [code, out] =
                    RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, env_);
                std::istringstream ids(code == 0 ? out : std::string());
                for (std::string id; ids >> id;)
                    if (counts(id)) {
                        found = id;
                        return true;
                    }
                return false;
            },
            limit, 100ms);
        return found;
    }
    // Whether no window captioned name is shown, waiting as WaitUntil does (limit 0: one look).
    bool WaitUntilGone(const std::string& name, std::chrono::milliseconds limit = 20s) {
        return WaitUntil(
            [&] {
                auto [code, out] =
                    RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, env_);
                return code != 0 || out.empty();
            },
            limit, 100ms);
    }
    // Presses key in a dialog, once the program is idle, until the dialog closes: a file dialog's first Return may
    // only close the name's completion list, and a key that comes while a busy machine is still making the dialog
    // may be lost. Each press waits twice as long as the one before for the close (45 s of the program's idleness
    // in all), so that a slow close does not take a second key that would reach the window below.
    bool CloseWithKey(const std::string& dialog, const std::string& title, const std::string& key) {
        std::chrono::milliseconds limit = 3s;
        for (int attempt = 0; attempt < 4; ++attempt, limit *= 2) {
            WaitUntilIdle();
            if (WaitUntilGone(title, 0ms))
                return true;
            Keys(dialog, {key});
            if (WaitUntilGone(title, limit))
                return true;
        }
        return false;
    }
    // Presses Return in a file dialog until it closes.
    bool ConfirmFileDialog(const std::string& dialog, const std::string& title) {
        return CloseWithKey(dialog, title, "Return");
    }
    // File > New from the frame with the new file's name typed into the file dialog: the id of the size dialog that
    // follows, its field selected, or empty when a step did not come.
    std::string AskNew(const std::string& frame, const std::string& path) {
        Keys(frame, {"ctrl+n"});
        const std::string save = WaitForWindow("Select a file");
        if (save.empty())
            return {};
        Keys(save, {"alt+n", "ctrl+a"});
        Type(path, save);
        if (!ConfirmFileDialog(save, "Select a file"))
            return {};
        const std::string count = WaitForWindow("Number of Items in New file");
        if (!count.empty())
            Keys(count, {"ctrl+a"});
        return count;
    }
    // Presses the keys in the window, one by one. Before each key after the first, the program has served the one
    // before (WaitUntilIdle): a menu has opened before its item's key, a dialog before its keys.
    void Keys(const std::string& window, const std::vector<std::string>& keys) {
        RunProgram({"xdotool", "windowfocus", "--sync", window}, env_, 10s);
        for (size_t k = 0; k < keys.size(); ++k) {
            if (k > 0)
                WaitUntilIdle();
            auto [code, out] = RunProgram({"xdotool", "key", "--delay", "80", keys[k]}, env_, 10s);
            EXPECT_EQ(code, 0) << keys[k];
            std::this_thread::sleep_for(150ms); // the key's first effect (a menu shown) even without a program to ask
        }
    }
    // Types text once the program is idle (WaitUntilIdle); with a window, once that window has the input focus (a
    // dialog that just closed may still hold it, and what is typed meanwhile would be lost).
    void Type(const std::string& text, const std::string& window = {}) {
        WaitUntilIdle();
        if (!window.empty())
            RunProgram({"xdotool", "windowfocus", "--sync", window}, env_, 10s);
        // A bound against a freeze of xdotool, not a speed: a second for each character on top of the 40 ms.
        const auto limit = 30s + std::chrono::seconds(text.size());
        EXPECT_EQ(RunProgram({"xdotool", "type", "--delay", "40", text}, env_, limit).first, 0)
            << "xdotool did not type " << text;
    }
    // Waits until the program has done what the input before asked, also what that input left for the program to
    // do once idle (the grid closes the cell's editor that way, after a Return or Esc: an editor opened by keys
    // queued behind it would close with it): its main thread waits for events, three looks in a row (WaitUntil's
    // bounds: a program that works is waited for).
    bool WaitUntilIdle() {
        if (!quillon_ || quillon_->Wait(0ms).has_value())
            return true;
        int seen = 0;
        return WaitUntil([&] {
            seen = MainThreadWait(quillon_->Pid()).find("poll") != std::string::npos ? seen + 1 : 0;
            return seen >= 3;
        });
    }

    // A message box of the frame's program (captioned "Quillon"), answered with key; false when none came.
    bool Answer(const std::string& frame, const std::string& key) {
        const std::string box = WaitForWindow("Quillon", frame);
        if (box.empty())
            return false;
        Keys(box, {key});
        return true;
    }
    // The text of a message box: Tab gives its selectable label the focus, which selects the whole text (the
    // primary selection); Shift+Tab gives the focus back to the button that had it.
    std::string MessageText(const std::string& box) {
        Keys(box, {"Tab"});
        std::string text;
        WaitUntil(
            [&] {
                auto [code, out] = RunProgram({"xclip", "-o", "-selection", "primary"}, env_, 5s);
                if (code == 0)
                    text = out;
                return !text.empty();
            },
            20s, 100ms);
        Keys(box, {"shift+Tab"});
        return text;
    }

    // The clipboard's text, waiting (as WaitUntil does) for it to become want.
    std::string ClipboardText(const std::string& want) { return SelectionText("clipboard", want); }

    // Save As into path with type entry `entry` of the dialog's list (0 is the first); false when the dialog
    // did not close.
    bool SaveAs(const std::string& frame, const std::string& path, int entry) {
        Keys(frame, {"alt+f", "a"});
        const std::string save = WaitForWindow("Select a file");
        if (save.empty())
            return false;
        // The type first: the name field's completion list would be taken for the type list.
        ChooseListEntry(save, entry);
        Keys(save, {"alt+n", "ctrl+a"});
        Type(path);
        // Return saves (Alt+S can be taken by the dialog's search).
        return ConfirmFileDialog(save, "Select a file");
    }
    // A file written by the program is in place once its temporary file has been renamed over the name; a failure
    // when it does not come (WaitUntil's bound).
    void WaitForFile(const std::string& path) {
        EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(path); }, 20s, 100ms)) << path << " was not written";
    }

    // Width, height and number of colours of a window's screenshot.
    std::vector<long> Screenshot(const std::string& window, const std::string& name) {
        const std::string path = folder_.Path(name);
        auto [code, out] = RunProgram({"import", "-window", window, path}, env_);
        EXPECT_EQ(code, 0);
        auto [icode, info] = RunProgram({"identify", "-format", "%w %h %k", path}, env_);
        std::istringstream in(info);
        long w = 0, h = 0, colours = 0;
        in >> w >> h >> colours;
        return {w, h, colours};
    }
    // Screenshot() once the window shows more than `colours` colours (a window just shown may not be painted yet),
    // taken again (as WaitUntil waits).
    std::vector<long> PaintedScreenshot(const std::string& window, const std::string& name, long colours) {
        std::vector<long> shot;
        WaitUntil(
            [&] {
                shot = Screenshot(window, name);
                return shot[2] > colours;
            },
            20s);
        return shot;
    }
    // A window's place on the screen and its size.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
    };
    Geometry WindowGeometry(const std::string& window) {
        auto [code, shell] = RunProgram({"xdotool", "getwindowgeometry", "--shell", window}, env_);
        Geometry g;
        const std::pair<std::string, int*> fields[] = {{"X=", &g.x}, {"Y=", &g.y}, {"WIDTH=", &g.width},
                                                       {"HEIGHT=", &g.height}};
        std::istringstream in(shell);
        for (std::string line; std::getline(in, line);)
            for (const auto& [prefix, field] : fields)
                if (line.rfind(prefix, 0) == 0)
                    *field = std::stoi(line.substr(prefix.size()));
        return g;
    }
    // The number of windows shown (a menu or a list opens as a window of its own).
    long VisibleWindows() {
        auto [c, out] = RunProgram({"xdotool", "search", "--onlyvisible", "--class", "."}, env_);
        return long(std::count(out.begin(), out.end(), '\n'));
    }
    // Whether done() comes to hold, asking every `every`. The limit bounds a freeze, not a speed: it counts only
    // the time in which the program under test (the last one StartQuillon started) did not work (ProcessWork), so
    // a busy machine or a long step of the program makes the wait longer, up to ten times the limit in all; a
    // program idle without doing what was asked fails after the limit. Limit 0: one look.
    static bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s,
                          std::chrono::milliseconds every = 50ms) {
        const auto start = std::chrono::steady_clock::now();
        auto worked = start;
        ProcessWork work(workingPid_);
        while (!done()) {
            const auto now = std::chrono::steady_clock::now();
            if (work.Worked())
                worked = now;
            if (now - worked >= limit || now - start >= 10 * limit)
                return false;
            std::this_thread::sleep_for(every);
        }
        return true;
    }
    // A right click at (x, y) of the window, then the key of an item of the popup menu once the menu shows (as a
    // window of its own); false when no menu showed or it stayed open.
    bool ChooseFromPopupMenu(const std::string& window, int x, int y, const std::string& key) {
        const long before = VisibleWindows();
        RunProgram({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "3"},
                   env_, 10s);
        if (!WaitUntil([&] { return VisibleWindows() > before; }))
            return false;
        Keys(window, {key});
        return WaitUntil([&] { return VisibleWindows() <= before; });
    }
    // Picks entry `steps` below the first one of the file dialog's type list (the list at its lower right).
    void ChooseListEntry(const std::string& dialog, int steps) {
        const Geometry g = WindowGeometry(dialog);
        // The list opens as a window of its own: a click, then a wait for one more window to show (as long as the
        // program works); a click the dialog did not take yet (the program idle for two seconds without the list)
        // is made again.
        const long before = VisibleWindows();
        for (int attempt = 0; attempt < 5 && VisibleWindows() == before; ++attempt) {
            WaitUntilIdle();
            if (VisibleWindows() != before)
                break;
            RunProgram({"xdotool", "mousemove", "--window", dialog, std::to_string(g.width - 100),
                        std::to_string(g.height - 70), "click", "1"},
                       env_);
            WaitUntil([&] { return VisibleWindows() != before; }, 2s, 100ms);
        }
        EXPECT_GT(VisibleWindows(), before) << "the file dialog's type list did not open";
        // The pointer off the list, so that it highlights nothing; Home then picks the first entry.
        RunProgram({"xdotool", "mousemove", "0", "0"}, env_);
        std::vector<std::string> keys{"Home"};
        keys.insert(keys.end(), size_t(steps), "Down");
        keys.push_back("Return");
        for (const std::string& key : keys)
            RunProgram({"xdotool", "key", "--delay", "80", key}, env_, 10s);
    }
    keystore::KeyStore Store() const { return keystore::KeyStore(folder_.Path("registry")); }
    // The programs started from now on run as the unprivileged user "nobody" (the tests run as root), with the
    // umask given (an octal number; else the tests' own); the test's folder (the files, the settings store and the
    // home folder) is handed to that user as each one starts.
    void RunAsNobody(const std::string& umask = {}) {
        launcher_ = {"sh", "-c",
                     (umask.empty() ? std::string() : "umask " + umask + " && ") +
                         "chown -R nobody:nogroup \"$0\" && exec setpriv --reuid=nobody --regid=nogroup "
                         "--clear-groups \"$@\"",
                     folder_.Path()};
    }
    // The text of an X selection ("clipboard" or "primary"), waiting (as WaitUntil does) for it to become want.
    std::string SelectionText(const std::string& selection, const std::string& want) {
        std::string text;
        WaitUntil(
            [&] {
                text = RunProgram({"xclip", "-o", "-selection", selection}, env_, 5s).second;
                return text == want;
            },
            20s, 100ms);
        return text;
    }
    // The private display's name, as the program's environment has it.
    std::string DisplayName() const {
        for (const std::string& entry : env_)
            if (entry.rfind("DISPLAY=", 0) == 0)
                return entry.substr(8);
        return {};
    }

    // The program whose work lengthens WaitUntil's waits: the last one StartQuillon started.
    static inline pid_t workingPid_ = -1;

    ScratchFolder folder_;
    std::unique_ptr<TimeLimitWatch> timeLimit_;
    std::unique_ptr<ChildProcess> xvfb_;
    std::unique_ptr<ChildProcess> quillon_;
    std::vector<std::string> env_;
    std::vector<std::string> launcher_; // what StartQuillon puts before the program (another user's start)
    std::string program_ = QUILLON_PROGRAM; // the program StartQuillon runs
};

} // namespace
