// The real quillon program under a private Xvfb, driven with xdotool as a person would drive it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/keystore.h"
#include "tests/quillon_gui/process.h"
#include "tests/scratch_folder.h"

using namespace std::chrono_literals;
using keystore::RootKey;

namespace {

constexpr char16_t kSettings[] = u"Software\\Varnholt\\Quillon\\Settings";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A UTF-16LE TMX file with a mark, CR LF line ends, twelve units in en-US and de-DE, one unit per line group.
std::string SampleTmx() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<tmx version=\"1.4\">\r\n"
                       "<header creationtool=\"test\" srclang=\"en-US\" datatype=\"plaintext\">\r\n</header>\r\n"
                       "<body>\r\n";
    for (int i = 1; i <= 12; ++i) {
        text += "<tu tuid=\"" + std::to_string(i) + "\">\r\n";
        text += "<tuv xml:lang=\"en-US\">\r\n<seg>Text number " + std::to_string(i) + "</seg>\r\n</tuv>\r\n";
        text += "<tuv xml:lang=\"de-DE\">\r\n<seg>Text Nummer " + std::to_string(i) + "</seg>\r\n</tuv>\r\n";
        text += "</tu>\r\n";
    }
    text += "</body>\r\n</tmx>\r\n";
    std::string utf16 = "\xFF\xFE";
    for (char c : text) {
        utf16 += c;
        utf16 += '\0';
    }
    return utf16;
}

class QuillonProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.Path().empty());
        std::filesystem::create_directory(folder_.Path("home"));
        // A private display: Xvfb writes its number to descriptor 3.
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"},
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
                                {"GTK_A11Y", "none"},
                                {"NO_AT_BRIDGE", "1"}});
    }
    void TearDown() override {
        quillon_.reset();
        if (xvfb_) {
            xvfb_->Kill();
            xvfb_->Wait(10s);
        }
    }

    void StartQuillon(std::vector<std::string> args = {}) {
        args.insert(args.begin(), QUILLON_PROGRAM);
        quillon_ = std::make_unique<ChildProcess>(args, env_);
        ASSERT_TRUE(quillon_->Started());
    }

    // The id of the first visible window whose whole name is name, waiting up to 20 seconds.
    // other, when given, is a window that does not count (the frame, while a message box of the same caption is
    // awaited).
    std::string WaitForWindow(const std::string& name, const std::string& other = {}) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto [code, out] = RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, env_);
            std::istringstream ids(code == 0 ? out : std::string());
            for (std::string id; ids >> id;)
                if (id != other)
                    return id;
            std::this_thread::sleep_for(100ms);
        }
        return {};
    }
    bool WaitUntilGone(const std::string& name) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto [code, out] = RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, env_);
            if (code != 0 || out.empty())
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    void Keys(const std::string& window, const std::vector<std::string>& keys) {
        RunProgram({"xdotool", "windowfocus", "--sync", window}, env_, 10s);
        for (const std::string& key : keys) {
            auto [code, out] = RunProgram({"xdotool", "key", "--delay", "80", key}, env_, 10s);
            EXPECT_EQ(code, 0) << key;
            std::this_thread::sleep_for(150ms); // lets a menu open before its item's key
        }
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
    // Picks entry `steps` below the first one of the file dialog's type list (the list at its lower right).
    void ChooseListEntry(const std::string& dialog, int steps) {
        auto [code, geometry] = RunProgram({"xdotool", "getwindowgeometry", "--shell", dialog}, env_);
        int width = 0, height = 0;
        std::istringstream in(geometry);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("WIDTH=", 0) == 0)
                width = std::stoi(line.substr(6));
            if (line.rfind("HEIGHT=", 0) == 0)
                height = std::stoi(line.substr(7));
        }
        // The list opens as a window of its own: click until one more window is shown.
        auto count = [&] {
            auto [c, out] = RunProgram({"xdotool", "search", "--onlyvisible", "--class", "."}, env_);
            return std::count(out.begin(), out.end(), '\n');
        };
        const auto before = count();
        for (int attempt = 0; attempt < 50 && count() == before; ++attempt) {
            if (attempt % 10 == 0)
                RunProgram({"xdotool", "mousemove", "--window", dialog, std::to_string(width - 100),
                            std::to_string(height - 70), "click", "1"},
                           env_);
            std::this_thread::sleep_for(100ms);
        }
        // The pointer off the list, so that it highlights nothing; Home then picks the first entry.
        RunProgram({"xdotool", "mousemove", "0", "0"}, env_);
        std::vector<std::string> keys{"Home"};
        keys.insert(keys.end(), size_t(steps), "Down");
        keys.push_back("Return");
        for (const std::string& key : keys)
            RunProgram({"xdotool", "key", "--delay", "80", key}, env_, 10s);
    }
    keystore::KeyStore Store() const { return keystore::KeyStore(folder_.Path("registry")); }

    ScratchFolder folder_;
    std::unique_ptr<ChildProcess> xvfb_;
    std::unique_ptr<ChildProcess> quillon_;
    std::vector<std::string> env_;
};

TEST_F(QuillonProcessTest, StartsShowsAboutAndExitsWithCodeOne) {
    StartQuillon();
    const std::string frame = WaitForWindow("Quillon");
    ASSERT_FALSE(frame.empty()) << "no main window";

    // The frame at its default size (on a fresh profile), with menus, tools and status bar drawn.
    const std::vector<long> shot = Screenshot(frame, "frame.png");
    EXPECT_EQ(shot[0], 1000);
    EXPECT_EQ(shot[1], 700);
    EXPECT_GT(shot[2], 16) << "the window looks blank";

    Keys(frame, {"alt+h", "a"});
    const std::string about = WaitForWindow("About Quillon");
    ASSERT_FALSE(about.empty()) << "Help > About did not open";
    Keys(about, {"Return"});
    EXPECT_TRUE(WaitUntilGone("About Quillon"));

    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(quillon_->Wait(20s), std::optional<int>(1));

    // The start wrote the schema version; Exit saved the settings and the rectangle.
    uint32_t version = 0, right = 0;
    EXPECT_EQ(Store().ReadDword(RootKey::CurrentUser, kSettings, u"Version", &version), keystore::Status::Ok);
    EXPECT_EQ(version, 9u);
    std::u16string src;
    EXPECT_EQ(Store().ReadString(RootKey::CurrentUser, kSettings, u"SrcLang", &src), keystore::Status::Ok);
    EXPECT_EQ(src, u"EN-US");
    EXPECT_EQ(Store().ReadDword(RootKey::CurrentUser, kSettings, u"Right", &right), keystore::Status::Ok);
}

TEST_F(QuillonProcessTest, AFileArgumentAsksForTheLanguagePair) {
    const std::string file = folder_.Write("memory.tmx", SampleTmx());

    // Cancelling the pair ends the open with its message, and a failed command-line open ends the program.
    StartQuillon({file});
    std::string dialog = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(dialog.empty()) << "no language-pair dialog";
    EXPECT_GT(Screenshot(dialog, "pair.png")[2], 8);
    Keys(dialog, {"Escape"});
    const std::string message = WaitForWindow("Quillon");
    ASSERT_FALSE(message.empty()) << "no cancel message";
    Keys(message, {"Return"});
    EXPECT_TRUE(quillon_->Wait(20s).has_value());
    // The open rewrote the file into the loader's line layout before it asked for the pair.
    EXPECT_NE(ReadFile(file).find(std::string("<\0s\0e\0g\0>\0T\0e\0x\0t\0", 18)), std::string::npos);

    // OK takes the preselected pair and saves it: the sorted list is de-DE, en-US; the source is the stored EN-US,
    // and the target, RU-RU being missing, is the second entry, en-US as well.
    StartQuillon({file});
    dialog = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(dialog.empty());
    Keys(dialog, {"Return"});
    // No unit holds en-US twice: the open ends with its message, and with it the program.
    const std::string noPair = WaitForWindow("Quillon");
    ASSERT_FALSE(noPair.empty());
    Keys(noPair, {"Return"});
    EXPECT_TRUE(quillon_->Wait(20s).has_value());
    std::u16string src, tgt;
    Store().ReadString(RootKey::CurrentUser, kSettings, u"SrcLang", &src);
    Store().ReadString(RootKey::CurrentUser, kSettings, u"TgtLang", &tgt);
    EXPECT_EQ(src, u"en-US");
    EXPECT_EQ(tgt, u"en-US");
}

// Open a file named on the command line, take the pair, write a tab-delimited export through Save As, close;
// then open a UTF-8 file through File > Open, agree to recode it and find the backup and the recoded file.
TEST_F(QuillonProcessTest, OpenExportCloseAndRecode) {
    const std::string file = folder_.Write("memory.tmx", SampleTmx());
    ASSERT_EQ(Store().WriteDword(RootKey::CurrentUser, kSettings, u"Version", 9), keystore::Status::Ok);
    ASSERT_EQ(Store().WriteString(RootKey::CurrentUser, kSettings, u"TgtLang", u"de-DE"), keystore::Status::Ok);
    StartQuillon({file});
    const std::string dialog = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(dialog.empty());
    Keys(dialog, {"Return"});
    const std::string frame = WaitForWindow("memory.tmx - Quillon");
    ASSERT_FALSE(frame.empty()) << "the file did not open";

    // Save As with the ninth type, "Lang Pair Tab Delimited Unicode TXT File", chosen and the name typed.
    Keys(frame, {"alt+f", "a"});
    const std::string save = WaitForWindow("Select a file");
    ASSERT_FALSE(save.empty()) << "no save dialog";
    // The type first: the name field's completion list would be taken for the type list.
    ChooseListEntry(save, 8);
    const std::string exported = folder_.Path("export.txt");
    Keys(save, {"alt+n", "ctrl+a"});
    RunProgram({"xdotool", "type", "--delay", "20", exported}, env_, 20s);
    Keys(save, {"alt+n", "End", "Return"});
    ASSERT_TRUE(WaitUntilGone("Select a file"));
    // The export is in place once its temporary file has been renamed over the name.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(exported) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(100ms);
    const std::string tab = ReadFile(exported);
    auto utf16 = [](const std::string& s) {
        std::string b;
        for (char c : s)
            b += std::string{c, '\0'};
        return b;
    };
    EXPECT_EQ(tab.substr(0, 2), "\xFF\xFE");
    EXPECT_NE(tab.find(utf16("Text number 12\tText Nummer 12\t")), std::string::npos) << [&] {
        std::string narrow;
        for (size_t i = 2; i < tab.size(); i += 2)
            narrow += tab[i];
        return narrow;
    }();

    // Close, then open a UTF-8 file through File > Open and agree to recode it.
    Keys(frame, {"alt+f", "c"});
    ASSERT_FALSE(WaitForWindow("Quillon").empty()) << "the caption did not return to Quillon";
    std::string text;
    for (size_t i = 2; i < SampleTmx().size(); i += 2)
        text += SampleTmx()[i];
    // A character beyond ASCII makes it UTF-8 text.
    for (size_t at; (at = text.find("Nummer")) != std::string::npos;)
        text.replace(at, 6, "N\xC3\xBCmmer");
    const std::string utf8 = folder_.Write("utf8.tmx", text);
    Keys(frame, {"alt+f", "o"});
    const std::string open = WaitForWindow("Select a file");
    ASSERT_FALSE(open.empty()) << "no open dialog";
    Keys(open, {"ctrl+l"});
    RunProgram({"xdotool", "type", "--delay", "20", utf8}, env_, 20s);
    Keys(open, {"Return"});
    ASSERT_TRUE(WaitUntilGone("Select a file"));
    const std::string question = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(question.empty());
    Keys(question, {"Return"}); // Yes
    const std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty()) << "the recoded file was not offered";
    Keys(pair, {"Return"});
    ASSERT_FALSE(WaitForWindow("utf8.tmx - Quillon").empty()) << "the recoded file did not open";
    EXPECT_EQ(ReadFile(utf8 + ".bak"), text);
    const std::string recoded = ReadFile(utf8);
    EXPECT_EQ(recoded.substr(0, 4), std::string("<\0?\0", 4)); // no mark: the UTF-8 file had none
    EXPECT_NE(recoded.find(std::string("<\0s\0e\0g\0>\0T\0e\0x\0t\0 \0N\0\xFC\0m\0", 20)), std::string::npos);

    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(quillon_->Wait(20s), std::optional<int>(1));
}

} // namespace
