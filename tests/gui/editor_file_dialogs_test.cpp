// The file dialogs of Quillon (Open, Save As) and Tarnwick (Source) read a typed name as the system reads it: the file
// the name names is the file that the dialog checks and chooses. The toolkit's real dialog is driven with xdotool from
// a thread of the test, while the test's main thread runs the program's own call that shows it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "editor/ui/wx_ports.h"
#include "text/files.h"
#include "tools/tarnwick_dlg.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs a program with its arguments: its exit code (-1 when it could not start) and its standard output.
std::pair<int, std::string> RunProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return {-1, {}};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = read(out[0], buffer, sizeof buffer)) != 0;)
        if (n > 0) text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid) return {-1, {}};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// Waits (polling) until done() holds, for at most limit; whether it holds.
bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

// The id of the shown window whose whole name is title, empty when none is shown.
std::string WindowId(const std::string& title) {
    auto [code, out] = RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
    return code == 0 ? out.substr(0, out.find('\n')) : std::string();
}
bool Shown(const std::string& title) { return !WindowId(title).empty(); }

// Presses the keys in the window titled title, after giving it the focus.
void Keys(const std::string& title, std::vector<std::string> keys) {
    keys.insert(keys.begin(), {"xdotool", "windowfocus", "--sync", WindowId(title), "key", "--delay", "100"});
    RunProgram(keys);
}

// Presses Return in the window titled title until it is gone; whether it went.
bool PressReturnUntilGone(const std::string& title) {
    for (auto limit = 3000ms; limit <= 24000ms; limit *= 2) {
        if (!Shown(title)) return true;
        Keys(title, {"Return"});
        if (WaitFor([&] { return !Shown(title); }, limit)) return true;
    }
    return false;
}

// The text of the message box titled title, as a person reads it (Tab selects the message, the selection holds it).
std::string MessageText(const std::string& title) {
    Keys(title, {"Tab"});
    std::string text;
    WaitFor([&] { return !(text = RunProgram({"xclip", "-o", "-selection", "primary"}).second).empty(); }, 10s);
    Keys(title, {"shift+Tab"});
    return text;
}

// A file's identity (device and inode), or its path where no file stands: two names of one file give one identity.
std::string Identity(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)
                                        : "no file at " + path;
}

// A user whose home folder is the root, as GLib reads "~user"; empty when this computer has none.
std::string UserHomedAtTheRoot() {
    std::string name;
    setpwent();
    for (passwd* entry; name.empty() && (entry = getpwent()) != nullptr;)
        if (entry->pw_dir && std::string(entry->pw_dir) == "/") name = entry->pw_name;
    endpwent();
    return name;
}

enum class Dialog { QuillonOpen, QuillonSaveAs, TarnwickSource };

class FileDialogNamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/file_dialog_names.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // doc/link -> real/sub: the system's doc/link/../x.tmx is doc/real/x.tmx, GLib's text-cut form doc/x.tmx.
        fs::create_directories(dir_ + "/doc/real/sub");
        fs::create_directories(dir_ + "/doc/real/sub2");
        fs::create_directory_symlink("real/sub", dir_ + "/doc/link");
        for (const char* name : {"doc/real/x.tmx", "doc/real/sub2/y.tmx", "doc/a b.tmx"})
            std::ofstream(dir_ + "/" + name) << "<tmx/>";
        char* cwd = getcwd(nullptr, 0);
        cwd_ = cwd ? cwd : "/";
        free(cwd);
    }
    void TearDown() override {
        if (chdir(cwd_.c_str()) != 0) ADD_FAILURE() << "the test's folder could not be entered again";
        fs::remove_all(dir_);
    }

    // Shows the program's own file dialog of the kind, in folder; the file it gives (bytes), nothing when none.
    static std::optional<std::string> Ask(Dialog dialog, const std::string& folder) {
        if (dialog == Dialog::TarnwickSource) {
            // Tarnwick's dialog starts in the current folder.
            if (chdir(folder.c_str()) != 0) return std::nullopt;
            return TarnwickPorts::Desktop().chooseFile(nullptr, false);
        }
        FileDialogRequest request;
        request.save = dialog == Dialog::QuillonSaveAs;
        request.initialPath = PathFromNameBytes(folder == "/" ? folder : folder + "/");
        request.filters = {{u"TMX files (*.tmx)", u"*.tmx"}, {u"All files (*)", u"*"}};
        const FileDialogResult result = WxFileDialogs(nullptr).Ask(request);
        if (!result.accepted) return std::nullopt;
        return NameBytesFromPath(result.path);
    }

    // Each case: a name typed into the dialog's field in a folder (doc/x.tmx, the name's text-cut form, present or
    // not), and what the dialog gives: the file an open dialog chooses, or its refusal (the message box's text), after
    // which the dialog comes back in its folder and "x.tmx" typed alone chooses doc/x.tmx; the file a save dialog
    // chooses.
    void ExpectTypedNamesChooseTheSystemsFile(Dialog dialog) {
        const std::string doc = dir_ + "/doc", real = doc + "/real/x.tmx", home = UserHomedAtTheRoot();
        const struct {
            std::string folder, typed;
            bool cutPresent;
            std::string opened, refusal, saved;
        } cases[] = {
            {doc, "link/../x.tmx", true, real, "", real},
            {doc, "link/../x.tmx", false, real, "", real},
            {"/", doc.substr(1) + "/link/../x.tmx", false, real, "", real},
            {"/", home.empty() ? "" : "~" + home + doc + "/link/../x.tmx", true, real, "", real},
            // The text-cut folder doc/sub2 does not exist: the toolkit's own check refused the name.
            {doc, "link/../sub2/y.tmx", true, doc + "/real/sub2/y.tmx", "", doc + "/real/sub2/y.tmx"},
            {doc, "file://" + doc + "/a%20b.tmx", false, doc + "/a b.tmx", "", doc + "/a b.tmx"},
            {doc, "file://" + doc + "/new%20one.tmx", true, "", "The file " + doc + "/new one.tmx does not exist.",
             doc + "/new one.tmx"},
            {doc, "link/../none.tmx", true, "", "The file " + doc + "/real/none.tmx does not exist.",
             doc + "/real/none.tmx"},
            {doc, "link/../x.tmx/../x.tmx", true, "",
             "The file " + doc + "/link/../x.tmx/../x.tmx could not be opened (Not a directory).",
             doc + "/link/../x.tmx/../x.tmx"},
        };
        const bool save = dialog == Dialog::QuillonSaveAs;
        const std::string title = dialog == Dialog::TarnwickSource ? "Source file" : "Select a file";
        const std::string box = dialog == Dialog::TarnwickSource ? "Tarnwick" : "Quillon";
        for (const auto& c : cases) {
            SCOPED_TRACE("typed " + c.typed + " in " + c.folder + (c.cutPresent ? ", doc/x.tmx present" : ""));
            if (c.typed.empty()) {
                std::printf("No user has the root as home: the \"~user\" case is left out.\n");
                continue;
            }
            if (c.cutPresent)
                std::ofstream(doc + "/x.tmx") << "<tmx/>";
            else
                fs::remove(doc + "/x.tmx");
            const bool refused = !save && !c.refusal.empty();
            std::atomic<bool> answered{false};
            std::string said, failed;
            // The thread only starts programs: the windows are served by the main thread, in the dialog's loop.
            std::thread person([&] {
                auto type = [&](const std::string& text) {
                    Keys(title, {save ? "alt+n" : "ctrl+l", "ctrl+a"});
                    RunProgram({"xdotool", "type", "--delay", "40", text});
                };
                // In an open dialog one Return takes the typed name (GTK checks it, then presses its button again for
                // the answer); the name field of a save dialog may first take a Return to close its completion list.
                auto answer = [&](const std::string& text) {
                    type(text);
                    Keys(title, {"Return"});
                    if (save || WaitFor([&] { return !Shown(title); }))
                        return PressReturnUntilGone(title);
                    failed = "Return did not take " + text;
                    return PressReturnUntilGone(title);
                };
                if (!WaitFor([&] { return Shown(title); }))
                    failed = "the file dialog did not show";
                else if (!answer(c.typed))
                    failed += ", nor did more Returns";
                else if (refused && !WaitFor([&] { return Shown(box) || answered; }))
                    failed = "nothing was said";
                else if (refused && !answered) {
                    said = MessageText(box);
                    if (!PressReturnUntilGone(box))
                        failed = "the message stayed";
                    else if (!WaitFor([&] { return Shown(title); }))
                        failed = "the file dialog did not come back";
                    else if (!answer("x.tmx"))
                        failed += ", nor did more Returns";
                }
                // Whatever is still shown is said and closed, so that the dialog's call returns.
                while (!answered) {
                    if (Shown(box)) {
                        said += (said.empty() ? "" : " / ") + MessageText(box);
                        Keys(box, {"Return"});
                    } else if (Shown(title)) {
                        Keys(title, {"Escape"});
                    }
                    std::this_thread::sleep_for(200ms);
                }
            });
            const std::optional<std::string> chosen = Ask(dialog, c.folder);
            answered = true;
            person.join();
            EXPECT_EQ(failed, "");
            const std::string expected = refused ? doc + "/x.tmx" : save ? c.saved : c.opened;
            EXPECT_EQ(said, refused ? c.refusal : "");
            EXPECT_EQ(chosen ? Identity(*chosen) : "nothing chosen", Identity(expected))
                << chosen.value_or("") << " for " << expected;
        }
    }

    std::string dir_, cwd_;
};

// Before, the dialogs checked and chose the name's text-cut form: an open of doc/link/../x.tmx said "Please choose an
// existing file." where doc/x.tmx was missing, link/../sub2/y.tmx was refused for doc/sub2, a folder of "/" or a home
// of "/" joined into "//" and the text-cut file was chosen, and a file: URI's escapes named a file "a%20b.tmx".
TEST_F(FileDialogNamesTest, QuillonsOpenChecksAndChoosesTheFileTheSystemNames) {
    ExpectTypedNamesChooseTheSystemsFile(Dialog::QuillonOpen);
}
TEST_F(FileDialogNamesTest, QuillonsSaveAsChoosesTheFileTheSystemNames) {
    ExpectTypedNamesChooseTheSystemsFile(Dialog::QuillonSaveAs);
}
TEST_F(FileDialogNamesTest, TarnwicksSourceChecksAndChoosesTheFileTheSystemNames) {
    ExpectTypedNamesChooseTheSystemsFile(Dialog::TarnwickSource);
}

} // namespace
