// bench_open_paint [--rounds N] [--busy] [--units N] [--only utf16|layout|utf8] [--quillon PATH] [--gen-tmx PATH]
//                  [--gaps MS]
//
// The longest time the real window stands unpainted while `quillon FILE` opens a large memory (200,000 units by
// default) given on its command line, under a private Xvfb. The window is watched as the window tests watch it
// (tests/quillon_gui/paint_watch.h): a few pixels of the menu bar are marked and an expose asked for, and the time
// until the program paints over the mark is taken; the longest such time from the window's first drawing until
// the document's title shows is one open's figure. Three opens per round, in turn:
//   utf16   a UTF-16 file that the open rewrites into its line layout (a fresh copy each round);
//   layout  the same file opened again, now in the layout (nothing is rewritten);
//   utf8    a UTF-8 file, recoded after Yes to the open's question (a fresh copy each round).
// The pair dialog is answered with Return (en-US / de-DE stored). For each open the median and the maximum over
// the rounds are printed as `name: value ms` lines, each round's figure on standard error.
//
// --busy runs two busy loops per processor beside the opens (ended when the benchmark ends); --quillon runs
// another build of the program (a "before" figure), --gen-tmx another generator; --gaps lists each time an open
// stood unpainted for longer than MS, with its start on the steady clock (CLOCK_MONOTONIC) to compare with a trace.
#include <sys/prctl.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/keystore.h"
#include "tests/quillon_gui/paint_watch.h"
#include "tests/quillon_gui/process.h"
#include "tests/scratch_folder.h"

namespace {

using namespace std::chrono_literals;

// Loops that take every processor they can get, ended by kill (or with the benchmark, should it end otherwise).
class BusyLoops {
  public:
    explicit BusyLoops(unsigned count) {
        for (unsigned k = 0; k < count; ++k) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                for (;;) {
                    asm volatile("");
                }
            }
            if (pid > 0)
                pids_.push_back(pid);
        }
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;
    ~BusyLoops() {
        for (pid_t pid : pids_)
            kill(pid, SIGKILL);
        for (pid_t pid : pids_)
            waitpid(pid, nullptr, 0);
    }

  private:
    std::vector<pid_t> pids_;
};

class Bench {
  public:
    bool Start() {
        if (folder_.Path().empty())
            return false;
        std::filesystem::create_directory(folder_.Path("home"));
        // Xvfb writes its display number to descriptor 3.
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        xvfb_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                     "-noreset"},
            EnvironmentWith({}), false, fds[1]);
        close(fds[1]);
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        for (char c; std::chrono::steady_clock::now() < deadline;) {
            const ssize_t n = read(fds[0], &c, 1);
            if (n == 0 || (n == 1 && c == '\n'))
                break;
            if (n == 1)
                number += c;
            else
                std::this_thread::sleep_for(10ms);
        }
        close(fds[0]);
        if (!xvfb_->Started() || number.empty())
            return false;
        display_ = ":" + number;
        env_ = EnvironmentWith({{"DISPLAY", display_},
                                {"QUILLON_REGISTRY_DIR", folder_.Path("registry")},
                                {"HOME", folder_.Path("home")},
                                {"XDG_CONFIG_HOME", folder_.Path("home")},
                                {"XDG_DATA_HOME", folder_.Path("home") + "/.local/share"},
                                {"GTK_A11Y", "none"},
                                {"NO_AT_BRIDGE", "1"}});
        const char16_t settings[] = u"Software\\Varnholt\\Quillon\\Settings";
        keystore::KeyStore store(folder_.Path("registry"));
        using keystore::RootKey;
        return store.WriteDword(RootKey::CurrentUser, settings, u"Version", 9) == keystore::Status::Ok &&
               store.WriteString(RootKey::CurrentUser, settings, u"SrcLang", u"en-US") == keystore::Status::Ok &&
               store.WriteString(RootKey::CurrentUser, settings, u"TgtLang", u"de-DE") == keystore::Status::Ok;
    }
    ~Bench() {
        if (xvfb_) {
            xvfb_->Kill();
            xvfb_->Wait(10s);
        }
    }

    // Each open lists on standard error the times it stood unpainted for longer than gaps (0: none).
    void ListGaps(std::chrono::milliseconds gaps) { gaps_ = gaps; }
    std::string Folder(const std::string& name) const { return folder_.Path(name); }
    const std::vector<std::string>& Env() const { return env_; }

    // Opens path on the command line of a fresh program, answering the recoding question with Yes when recode is
    // set and the pair dialog with Return; the longest time the window stood unpainted, or -1 when the open did
    // not come to the document's title.
    long long Open(const std::string& program, const std::string& path, bool recode) {
        PaintWatch paint(display_, "Quillon");
        ChildProcess quillon({program, path}, env_);
        const char* failed = nullptr;
        // When the watch starts (it counts the gaps from the window's first showing), to within a few milliseconds.
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (!paint.Watched() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(1ms);
        const auto watched = std::chrono::steady_clock::now();
        const std::string frame = WaitForWindow("Quillon");
        if (frame.empty())
            failed = "no main window";
        if (!failed && recode) {
            const std::string question = WaitForWindow("Quillon", frame);
            if (question.empty() || !Key(question, "Return"))
                failed = "no recoding question";
        }
        if (!failed) {
            const std::string pair = WaitForWindow("Select Language Pair");
            if (pair.empty() || !Key(pair, "Return"))
                failed = "no pair dialog";
        }
        if (!failed &&
            WaitForWindow(std::filesystem::path(path).filename().string() + " - Quillon", {}, 120s) != frame)
            failed = "the document's title did not show";
        paint.Stop();
        if (!failed && std::to_string(paint.Watched()) != frame)
            failed = "not the main window watched";
        if (!failed && paint.Marks() < 5)
            failed = "too few paints watched";
        quillon.Kill(SIGKILL);
        quillon.Wait(10s);
        // The next open starts once the X server has removed this program's windows.
        WaitForNoWindow();
        if (failed)
            std::fprintf(stderr, "%s: %s\n", path.c_str(), failed);
        else if (gaps_ > 0ms)
            for (const PaintWatch::Gap& g : paint.Longer(gaps_))
                std::fprintf(stderr, "  unpainted %lld ms from %lld ms (steady clock)\n",
                             static_cast<long long>(g.length.count()),
                             static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                        watched.time_since_epoch() + g.at)
                                                        .count()));
        return failed ? -1 : paint.Longest().count();
    }

  private:
    // The first visible window whose whole name is name (other than `other`), waiting up to limit.
    std::string WaitForWindow(const std::string& name, const std::string& other = {},
                              std::chrono::milliseconds limit = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto [code, out] = RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^" + name + "$"}, env_);
            std::istringstream ids(code == 0 ? out : std::string());
            for (std::string id; ids >> id;)
                if (id != other)
                    return id;
            std::this_thread::sleep_for(50ms);
        }
        return {};
    }
    void WaitForNoWindow() {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline &&
               !RunProgram({"xdotool", "search", "--onlyvisible", "--name", "Quillon"}, env_).second.empty())
            std::this_thread::sleep_for(50ms);
    }
    bool Key(const std::string& window, const std::string& key) {
        RunProgram({"xdotool", "windowfocus", "--sync", window}, env_, 10s);
        return RunProgram({"xdotool", "key", key}, env_, 10s).first == 0;
    }

    ScratchFolder folder_;
    std::unique_ptr<ChildProcess> xvfb_;
    std::string display_;
    std::vector<std::string> env_;
    std::chrono::milliseconds gaps_{0};
};

long long Median(std::vector<long long> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

bool CopyFresh(const std::string& from, const std::string& to) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(to).parent_path(), ec))
        if (entry.path().filename().string().rfind(std::filesystem::path(to).filename().string() + ".", 0) == 0)
            std::filesystem::remove(entry.path(), ec); // the recoding's backups
    return std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 11;
    bool busy = false;
    std::chrono::milliseconds gaps{0};
    std::string units = "200000", only;
    std::string program = QUILLON_PROGRAM, generator = GEN_TMX_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--busy")
            busy = true;
        else if (a == "--rounds" && value)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--units" && value)
            units = argv[++i];
        else if (a == "--only" && value)
            only = argv[++i];
        else if (a == "--quillon" && value)
            program = argv[++i];
        else if (a == "--gen-tmx" && value)
            generator = argv[++i];
        else if (a == "--gaps" && value)
            gaps = std::chrono::milliseconds(std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--busy] [--units N] [--only utf16|layout|utf8] "
                                 "[--quillon PATH] [--gen-tmx PATH] [--gaps MS]\n",
                         argv[0]);
            return 2;
        }
    }
    Bench bench;
    bench.ListGaps(gaps);
    if (!bench.Start()) {
        std::fprintf(stderr, "no private display (is Xvfb installed?)\n");
        return 1;
    }
    const std::string source16 = bench.Folder("source16.tmx"), source8 = bench.Folder("source8.tmx");
    if (RunProgram({generator, units, source16, "--utf16"}, bench.Env(), 300s).first != 0 ||
        RunProgram({generator, units, source8}, bench.Env(), 300s).first != 0) {
        std::fprintf(stderr, "%s could not write the files\n", generator.c_str());
        return 1;
    }
    std::unique_ptr<BusyLoops> loops;
    if (busy)
        loops = std::make_unique<BusyLoops>(2 * std::max(1u, std::thread::hardware_concurrency()));

    const std::vector<std::string> names{"utf16", "layout", "utf8"};
    std::map<std::string, std::vector<long long>> figures;
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string file16 = bench.Folder("open16.tmx"), file8 = bench.Folder("open8.tmx");
        if (!CopyFresh(source16, file16) || !CopyFresh(source8, file8)) {
            std::fprintf(stderr, "the files could not be copied\n");
            return 1;
        }
        for (const std::string& name : names) {
            if (!only.empty() && name != only && !(only == "layout" && name == "utf16"))
                continue; // the layout's file is the one the UTF-16 open rewrote
            const long long ms = bench.Open(program, name == "utf8" ? file8 : file16, name == "utf8");
            std::fprintf(stderr, "round %d %s: %lld ms\n", round + 1, name.c_str(), ms);
            if (ms < 0)
                ++failed;
            else if (only.empty() || name == only)
                figures[name].push_back(ms);
        }
    }
    for (const std::string& name : names) {
        const std::vector<long long>& v = figures[name];
        if (v.empty())
            continue;
        std::printf("%s_longest_unpainted_median: %lld ms\n", name.c_str(), Median(v));
        std::printf("%s_longest_unpainted_max: %lld ms\n", name.c_str(), *std::max_element(v.begin(), v.end()));
    }
    if (failed)
        std::printf("failed_opens: %d\n", failed);
    return failed ? 1 : 0;
}
