// Helpers of the document tests: fakes of the document's own ports, TMX texts of a given size, and a document
// with every port wired to a fake over a scratch folder.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "editor/core/command_states.h"
#include "editor/core/document.h"
#include "editor/core/profile.h"
#include "tests/editor_core/fake_ports.h"
#include "tests/editor_core/utf16_bytes.h"
#include "tests/scratch_folder.h"
#include "text/encoding.h"

namespace doc_test {

// The language-pair and split-size dialogs answered by fields set in the test.
class FakeDocDialogs : public DocumentDialogs {
  public:
    bool SelectLangPair(AppState& state) override {
        ++pairShown;
        offered = state.FileLanguages.GetCount();
        if (whilePairShown)
            whilePairShown();
        if (!acceptPair)
            return false;
        state.SrcLang = source;
        state.TgtLang = target;
        state.SaveSettings(); // as the dialog does
        return true;
    }
    bool SelectLangPairSimple(AppState& state) override { return SelectLangPair(state); }
    bool AskSplitCount(AppState& state) override {
        newFileModes.push_back(state.NewFileMode);
        if (splitCount <= 0)
            return false;
        state.NumSplitItems = splitCount;
        state.SaveSettings();
        return true;
    }

    bool acceptPair = true;
    CStrW source{u"EN-US"};
    CStrW target{u"RU-RU"};
    int splitCount = 1000; // 0: cancelled
    int pairShown = 0;
    int offered = 0;
    std::function<void()> whilePairShown; // what happens while the user chooses the pair
    std::vector<int> newFileModes;
};

// A gauge that lets another program change a file once the operation reports half of its work done.
class HalfWay : public Progress {
  public:
    explicit HalfWay(std::function<void()> change) : change_(std::move(change)) {}
    void SetPercent(int percent) override {
        if (percent >= 50 && change_)
            std::exchange(change_, nullptr)();
    }

  private:
    std::function<void()> change_;
};

// A view that records its hints and, like the grid view, sets the row window on a refill.
class FakeView : public DocumentView {
  public:
    explicit FakeView(CQuillonDoc*& doc) : doc_(doc) {}
    void OnUpdate(ViewHint hint) override {
        hints.push_back(int(hint));
        if (hint == ViewHint::Refill && doc_) {
            AppState& s = doc_->State();
            s.TotalRows = doc_->Model().GetViewRowCount();
            s.PageRows = s.TotalRows < AppState::kMaxPageRows ? s.TotalRows : AppState::kMaxPageRows;
        }
    }
    bool ScrollPagesOn() const override { return scrollPages; }
    bool DetailedOn() const override { return detailed; }
    void CloseViewModes() override {
        ++closedModes;
        scrollPages = detailed = false;
        if (onCloseModes)
            onCloseModes();
    }
    void RestoreViewModes(bool s, bool d) override {
        scrollPages = s;
        detailed = d;
    }
    void CommitCellEdit() override {
        if (typing)
            std::exchange(typing, nullptr)();
    }
    void SettleEdits() override {
        CommitCellEdit();
        if (pendingDetail)
            std::exchange(pendingDetail, nullptr)();
    }

    std::vector<int> hints;
    bool scrollPages = false;
    bool detailed = false;
    int closedModes = 0;
    std::function<void()> onCloseModes; // what closing the panes does (the detailed view applying its edits)
    std::function<void()> typing;       // a cell's in-place edit still open: what ending it stores
    std::function<void()> pendingDetail; // an unapplied edit of the detailed view: what applying it stores

  private:
    CQuillonDoc*& doc_;
};

class FakeFrame : public DocumentFrame {
  public:
    void SetTitle(const CStrW& t) override { title = ToUtf8(t); }
    void AddRecentFile(const CStrW& path) override { recent.push_back(ToUtf8(path)); }
    void RemoveRecentFile(const CStrW& path) override { removed.push_back(ToUtf8(path)); }
    std::string title = "none";
    std::vector<std::string> recent;
    std::vector<std::string> removed; // the files that left the recently-used list
};

inline std::u16string FromUtf8(std::string_view s) {
    std::u16string out(s.size(), u'\0');
    out.resize(Utf8ToUtf16(s.data(), s.size(), out.data()));
    return out;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline CStrW W(const std::string& utf8) { return CStrW(FromUtf8(utf8).c_str()); }

// A TMX text (UTF-8) with units units of the given two languages; unit k has the segments "Source k" and
// "Цель k".
inline std::string TmxText(int units, const char* first = "EN-US", const char* second = "RU-RU") {
    std::string t = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<tmx version=\"1.4\">\r\n<header srclang=\"EN-US\">"
                    "\r\n</header>\r\n<body>\r\n";
    for (int k = 0; k < units; ++k) {
        const std::string n = std::to_string(k);
        t += "<tu>\r\n<tuv xml:lang=\"" + std::string(first) + "\"><seg>Source " + n + "</seg></tuv>\r\n";
        if (second)
            t += "<tuv xml:lang=\"" + std::string(second) + "\"><seg>Цель " + n + "</seg></tuv>\r\n";
        t += "</tu>\r\n";
    }
    return t + "</body>\r\n</tmx>\r\n";
}

// Waits until the clock that dates file changes has passed `last`, so that a change made from now on dates a file
// anew (a change within one tick of the clock keeps the date).
inline void WaitForTheClockToPass(const timespec& last) {
    for (;;) {
        timespec now {};
        clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > last.tv_sec || (now.tv_sec == last.tv_sec && now.tv_nsec > last.tv_nsec))
            return;
        usleep(1000);
    }
}

// WaitForTheClockToPass the dates of the file at path (of its last write and of its last change of status).
inline void WaitForTheClockToPass(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    const bool changedLater = st.st_ctim.tv_sec > st.st_mtim.tv_sec ||
                              (st.st_ctim.tv_sec == st.st_mtim.tv_sec && st.st_ctim.tv_nsec > st.st_mtim.tv_nsec);
    WaitForTheClockToPass(changedLater ? st.st_ctim : st.st_mtim);
}

// Another program's change of the file at the path it is given that puts the file's access and write times back as
// they were (as touch -r, cp -p and rsync -t do), made once the clock has passed the file's dates: only the time of
// the file's last change of status tells it.
inline std::function<void(const std::string&)> TimesPutBack(std::function<void(const std::string&)> change) {
    return [change](const std::string& path) {
        struct stat st {};
        stat(path.c_str(), &st);
        WaitForTheClockToPass(path);
        change(path);
        const timespec times[2] = {st.st_atim, st.st_mtim};
        utimensat(AT_FDCWD, path.c_str(), times, 0);
    };
}

// The names in a folder, sorted.
inline std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A document over fakes; the documents live in Docs(), the key store beside it.
class DocFixture : public ::testing::Test {
  protected:
    DocFixture() : state(keystore::KeyStore(scratch.Path("registry"))), view(docPtr) {
        std::filesystem::create_directory(Docs());
        ports.prompts = &prompts;
        ports.fileDialogs = &files;
        ports.commands = &commands;
        ports.dialogs = &dialogs;
        ports.progress = &progress;
        ports.view = &view;
        ports.frame = &frame;
        doc = std::make_unique<CQuillonDoc>(state, ports);
        docPtr = doc.get();
        SetNoDocumentStates(commands);
    }

    std::string Docs() const { return scratch.Path("docs"); }
    std::string Doc(const std::string& name) const { return Docs() + "/" + name; }
    std::string WriteUtf16Tmx(const std::string& name, const std::string& text) const {
        WriteFile(Doc(name), Utf16Bytes(FromUtf8(text)));
        return Doc(name);
    }
    // Opens a UTF-16 file of n units and checks that it is loaded.
    std::string OpenSample(int units = 12, const std::string& name = "memory.tmx") {
        const std::string path = WriteUtf16Tmx(name, TmxText(units));
        EXPECT_TRUE(doc->OnOpenDocument(W(path)));
        EXPECT_EQ(doc->Model().GetViewRowCount(), units);
        return path;
    }
    void EditTarget(int row, const std::u16string& text) {
        ASSERT_TRUE(doc->Model().SetViewRowTargetText(row, CStrW(text.c_str())));
        doc->SetModified();
    }
    std::u16string Target(int row) const {
        CStrW t;
        doc->Model().GetViewRowTargetText(row, t);
        return std::u16string(t.GetBuffer(), t.GetLength());
    }

    ScratchFolder scratch;
    AppState state;
    ScriptedPrompts prompts;
    ScriptedFileDialogs files;
    CommandStateTable commands;
    FakeDocDialogs dialogs;
    RecordingProgress progress;
    CQuillonDoc* docPtr = nullptr;
    FakeView view;
    FakeFrame frame;
    DocumentPorts ports;
    std::unique_ptr<CQuillonDoc> doc;
};

// Runs body in a forked child and returns its exit code (0 when every check passed, else the number of the
// failed check); -1 when the child did not exit normally.
inline int RunInChild(const std::function<int()>& body) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body());
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Limits the file descriptors to those open now: none is left for the next open.
inline bool NoFileDescriptorLeft() {
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC); // the lowest one free
    close(fd);
    const struct rlimit limit {rlim_t(fd), rlim_t(fd)};
    return fd >= 0 && setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Prints what a child was told where it differs from what it should have been told (one message, expected); the
// child's exit code: 0, or failure.
inline int Said(const std::vector<std::string>& shown, const std::string& expected, int failure) {
    if (shown.size() == 1 && shown[0] == expected)
        return 0;
    for (const std::string& text : shown)
        std::fprintf(stderr, "said: %s\n", text.c_str());
    std::fprintf(stderr, "expected: %s\n", expected.c_str());
    return failure;
}

// Prompts that answer every question with one answer and count what they showed (for forked children, where a
// test failure cannot be reported).
class FixedPrompts : public Prompts {
  public:
    explicit FixedPrompts(PromptAnswer a) : answer(a) {}
    PromptAnswer Show(PromptKind kind, const CStrW& text) override {
        shown.push_back(ToUtf8(text));
        return kind == PromptKind::Failure || kind == PromptKind::Information ? PromptAnswer::Ok : answer;
    }
    PromptAnswer answer;
    std::vector<std::string> shown;
};

} // namespace doc_test
