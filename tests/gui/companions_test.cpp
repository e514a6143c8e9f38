#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "platform/memory_room.h"
#include "tests/alloc_faults.h"
#include "tests/store_faults.h"
#include "tools/hearthclear_dlg.h"
#include "tools/no_memory.h"
#include "tools/tarnwick_dlg.h"
#include "tools/wx_file_names.h"

namespace fs = std::filesystem;
using alloc_faults::FailAllocations;
using keystore::RootKey;
using keystore::Status;

// A failed comparison shows the texts themselves.
void PrintTo(const wxString& text, std::ostream* out) { *out << '"' << text.utf8_str().data() << '"'; }

namespace {

class CompanionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/companions_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    keystore::KeyStore Store() const { return keystore::KeyStore(dir_ + "/registry"); }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The names in the test's folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string StoreBytes() const {
        std::string all;
        for (const auto& e : fs::directory_iterator(dir_ + "/registry"))
            if (e.is_regular_file()) all += e.path().filename().string() + ":" + Read(e.path().string());
        return all;
    }

    // Ports that record messages instead of showing them; the file dialog answers from a list.
    TarnwickPorts ScriptedPorts() {
        TarnwickPorts ports;
        ports.message = [this](const wxString& text, bool error) { messages_.push_back({text, error}); };
        ports.chooseFile = [this](wxWindow*, bool) -> std::optional<std::string> {
            if (chosen_.empty()) return std::nullopt;
            std::string next = chosen_.front();
            chosen_.erase(chosen_.begin());
            return next;
        };
        return ports;
    }

    std::string dir_;
    std::vector<std::pair<wxString, bool>> messages_;
    std::vector<std::string> chosen_; // the names that the scripted file dialog gives, as bytes
};

void Click(wxWindow* dialog, int id) {
    wxWindow* button = dialog->FindWindow(id);
    ASSERT_NE(button, nullptr) << id;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

void Type(wxWindow* dialog, int id, const wxString& text) {
    auto* edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id));
    ASSERT_NE(edit, nullptr) << id;
    edit->SetValue(text);
}

void Choose(wxWindow* dialog, int id) {
    auto* radio = dynamic_cast<wxRadioButton*>(dialog->FindWindow(id));
    ASSERT_NE(radio, nullptr) << id;
    radio->SetValue(true);
}

// Runs the steps inside the dialog's modal loop and returns how the dialog ended.
int RunModal(wxDialog& dialog, std::function<void()> steps) {
    dialog.CallAfter(std::move(steps));
    return dialog.ShowModal();
}

// Lets events run until done() holds or 20 seconds have passed; whether it holds.
bool YieldUntil(const std::function<bool()>& done) {
    const wxLongLong until = wxGetLocalTimeMillis() + 20000;
    while (!done() && wxGetLocalTimeMillis() < until)
        wxYield();
    return done();
}

// Gives window (or, for a dialog, its first control) the keyboard focus, its dialog being the active window, and
// presses Esc there, as a person would; whether the focus got there.
bool PressEscapeIn(wxWindow* window) {
    auto* top = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(window));
    top->Raise();
    window->SetFocus();
    if (!YieldUntil([window, top] {
            wxWindow* focus = wxWindow::FindFocus();
            return top->IsActive() && focus && (focus == window || window->IsDescendant(focus));
        }))
        return false;
    wxUIActionSimulator().Char(WXK_ESCAPE);
    return true;
}

wxDialog* ModalDialogTitled(const wxString& title) {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d->GetTitle() == title) return d;
    return nullptr;
}

// A step run with one of its allocations failing (Nth), or with memory that stays short from that allocation on
// until the step says MemoryRanShort (as the program's room is then handed back: FromNth, the shortage ended by the
// handler). The handler notes how many messages had been shown when memory was first said to run short.
struct ShortRun {
    bool escaped = false;  // an exception left the step
    bool saidShort = false;
    size_t messagesBefore = 0; // the messages shown before memory was said to run short
};
const std::function<size_t()>* messagesShown = nullptr;
ShortRun* currentRun = nullptr;
bool shortageEndsWhenSaid = false;
void NoteRanShort() {
    if (shortageEndsWhenSaid)
        alloc_faults::EndShortage();
    if (currentRun && !currentRun->saidShort) {
        currentRun->saidShort = true;
        currentRun->messagesBefore = (*messagesShown)();
    }
}

template <typename Message>
ShortRun RunShortOfMemory(uint64_t k, bool staysShort, const std::vector<Message>& messages,
                          const std::function<void()>& step) {
    ShortRun run;
    const std::function<size_t()> shown = [&messages] { return messages.size(); };
    messagesShown = &shown;
    currentRun = &run;
    shortageEndsWhenSaid = staysShort;
    SetMemoryShortHandler(&NoteRanShort);
    {
        const FailAllocations fail = staysShort ? FailAllocations::FromNth(k) : FailAllocations::Nth(k);
        try {
            step();
        } catch (...) {
            run.escaped = true;
        }
        alloc_faults::EndShortage();
    }
    SetMemoryShortHandler(nullptr);
    currentRun = nullptr;
    return run;
}

// The allocations to fail in turn, of a step that makes `allocations`: the first 200 one by one, then a stride
// that takes about 200 more across the rest.
std::vector<uint64_t> AllocationsToFail(uint64_t allocations) {
    std::vector<uint64_t> ks;
    const uint64_t stride = std::max<uint64_t>(1, allocations / 200);
    for (uint64_t k = 1; k <= allocations + 1; k += k <= 200 ? 1 : stride)
        ks.push_back(k);
    return ks;
}

} // namespace

TEST_F(CompanionsTest, TarnwickRemembersItsSettingsOnlyOnExit) {
    std::ofstream(Path("in.tmx"), std::ios::binary) << "<tmx>é</tmx>";
    {
        CTarnwickDlg dialog(nullptr, Store(), ScriptedPorts());
        EXPECT_EQ(dialog.SourcePath(), "");
        EXPECT_EQ(dialog.TargetPath(), "");
        EXPECT_EQ(dialog.RecodeType(), 0);
        chosen_ = {Path("in.tmx"), Path("out.tmx")};
        int answer = RunModal(dialog, [&] {
            Click(&dialog, 1002);
            Click(&dialog, 1003);
            Click(&dialog, wxID_OK); // Recode
            Click(&dialog, wxID_OK); // again: the second run replaces the first output
            Click(&dialog, 1006);    // Exit saves and closes
        });
        EXPECT_EQ(answer, wxID_OK);
    }
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0].first, "Done!");
    EXPECT_FALSE(messages_[0].second);
    EXPECT_EQ(Read(Path("out.tmx")), std::string("\xFF\xFE<\0t\0m\0x\0>\0\xE9\0<\0/\0t\0m\0x\0>\0", 26));

    // The next start shows the saved paths; choosing the other direction and closing with the close
    // box keeps the stored direction.
    {
        CTarnwickDlg dialog(nullptr, Store(), ScriptedPorts());
        EXPECT_EQ(dialog.SourcePath(), wxString::FromUTF8(Path("in.tmx")));
        EXPECT_EQ(dialog.TargetPath(), wxString::FromUTF8(Path("out.tmx")));
        EXPECT_EQ(dialog.RecodeType(), 0);
        int answer = RunModal(dialog, [&] {
            Choose(&dialog, 1005);
            Type(&dialog, 1000, "elsewhere.tmx");
            dialog.Close();
        });
        EXPECT_EQ(answer, wxID_CANCEL);
    }
    {
        CTarnwickDlg dialog(nullptr, Store(), ScriptedPorts());
        EXPECT_EQ(dialog.SourcePath(), wxString::FromUTF8(Path("in.tmx")));
        EXPECT_EQ(dialog.RecodeType(), 0);
        RunModal(dialog, [&] {
            Choose(&dialog, 1005);
            Click(&dialog, 1006);
        });
    }
    CTarnwickDlg dialog(nullptr, Store(), ScriptedPorts());
    EXPECT_EQ(dialog.RecodeType(), 1);
}

// Esc ends the dialog as the close box does, wherever the focus is, and saves nothing; in the About box it closes
// only the About box.
TEST_F(CompanionsTest, TarnwickEscClosesWithoutSaving) {
    keystore::KeyStore store = Store();
    ASSERT_EQ(store.WriteString(RootKey::CurrentUser, u"Software\\Varnholt\\Tarnwick\\Paths", u"Src_Path", u"a.tmx"),
              Status::Ok);
    const std::string before = StoreBytes();
    const struct {
        int focus; // the control that has the focus when Esc is pressed
        bool about; // Esc first in the About box, opened from the dialog
    } cases[] = {{1000, false}, {1005, false}, {1006, false}, {1000, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "focus " << c.focus << (c.about ? ", after the About box" : ""));
        CTarnwickDlg dialog(nullptr, Store(), ScriptedPorts());
        bool aboutFocused = false, aboutClosed = false, stayedOpen = false, focused = false, closed = false;
        const int answer = RunModal(dialog, [&] {
            Type(&dialog, 1000, "elsewhere.tmx");
            Choose(&dialog, 1005);
            if (c.about) {
                wxTheApp->CallAfter([&] {
                    wxDialog* about = nullptr;
                    aboutFocused =
                        YieldUntil([&] { return (about = ModalDialogTitled("About Tarnwick")) != nullptr; }) &&
                        PressEscapeIn(about);
                    aboutClosed = aboutFocused && YieldUntil([&] { return !about->IsModal(); });
                    if (about && about->IsModal()) about->EndModal(wxID_ABORT);
                });
                Click(&dialog, 1007);
                stayedOpen = dialog.IsModal();
            }
            focused = PressEscapeIn(dialog.FindWindow(c.focus));
            closed = focused && YieldUntil([&] { return !dialog.IsModal(); });
            if (dialog.IsModal()) dialog.EndModal(wxID_ABORT);
        });
        ASSERT_TRUE(focused) << "the control did not get the focus";
        EXPECT_TRUE(closed) << "Esc left the dialog open";
        EXPECT_EQ(answer, wxID_CANCEL);
        if (c.about) {
            ASSERT_TRUE(aboutFocused) << "the About box did not open or get the focus";
            EXPECT_TRUE(aboutClosed) << "Esc left the About box open";
            EXPECT_TRUE(stayedOpen) << "Esc in the About box closed the dialog as well";
        }
        EXPECT_TRUE(messages_.empty());
        EXPECT_EQ(StoreBytes(), before);
    }
}

TEST_F(CompanionsTest, TarnwickReportsAFailedRecode) {
    std::ofstream(Path("out.tmx"), std::ios::binary) << "keep";
    CTarnwickDlg dialog(nullptr, Store(), ScriptedPorts());
    RunModal(dialog, [&] {
        Type(&dialog, 1000, wxString::FromUTF8(Path("missing.tmx")));
        Type(&dialog, 1001, wxString::FromUTF8(Path("out.tmx")));
        Click(&dialog, wxID_OK);
        dialog.Close();
    });
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_TRUE(messages_[0].second);
    EXPECT_NE(messages_[0].first.find("missing.tmx"), wxString::npos);
    EXPECT_EQ(Read(Path("out.tmx")), "keep");
    EXPECT_FALSE(fs::exists(Path("missing.tmx")));
}

namespace {

// The file: URI of a path (bytes): each byte outside the unreserved ASCII ones as "%XX", so that it names any byte.
std::string FileUri(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri;
}

// Serves events until done() holds, for at most limit milliseconds; whether it holds.
bool ServeUntil(const std::function<bool()>& done, long limit) {
    const wxLongLong until = wxGetLocalTimeMillis() + limit;
    while (!done() && wxGetLocalTimeMillis() < until) {
        wxYield();
        wxMilliSleep(10);
    }
    return done();
}

// Runs xdotool with the arguments; whether it succeeded. With serve, the dialogs of the test serve their events
// meanwhile (its checks run without: a wait for events may not nest).
bool Xdotool(std::vector<std::string> args, bool serve = true) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "xdotool", &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return false;
    int status = 0;
    if (!serve) {
        waitpid(pid, &status, 0);
    } else if (!ServeUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 60000)) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether a window titled title is shown (the toolkit's file dialog is no window that wx lists).
bool Shown(const std::string& title) { return Xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"}, false); }

// Chooses a file in the toolkit's file dialog titled title, shown by the dialog under test, as a person would: Ctrl+L
// opens its location field, the location is typed there (a file: URI, whose folders may name a byte as "%E9"), Return
// accepts (pressed again while the dialog stays: the first may only close the field's completion list). Whether the
// dialog ended; one left open is closed with Esc, so that the test goes on.
bool ChooseInFileDialog(const std::string& title, const std::string& location) {
    Xdotool({"search", "--sync", "--onlyvisible", "--name", "^" + title + "$", "windowfocus", "--sync", "%1", "key",
             "--delay", "100", "ctrl+l", "ctrl+a", "type", "--delay", "40", location});
    for (long wait = 3000; wait <= 24000 && Shown(title); wait *= 2) {
        Xdotool({"key", "Return"});
        ServeUntil([&] { return !Shown(title); }, wait);
    }
    if (!Shown(title)) return true;
    Xdotool({"key", "Escape"});
    return false;
}

} // namespace

namespace {

// The toolkit's calls that find a row of a file dialog's list on the screen.
extern "C" {
unsigned long gtk_container_get_type();
void gtk_container_forall(void* container, void (*callback)(void* widget, void* data), void* data);
unsigned long gtk_tree_view_get_type();
void* gtk_tree_view_get_model(void* view);
void* gtk_tree_view_get_selection(void* view);
int gtk_tree_selection_iter_is_selected(void* selection, void* iter);
void gtk_tree_view_get_background_area(void* view, void* row, void* column, int* rectangle);
void gtk_tree_view_convert_bin_window_to_widget_coords(void* view, int x, int y, int* widgetX, int* widgetY);
int gtk_widget_translate_coordinates(void* widget, void* to, int x, int y, int* toX, int* toY);
int gtk_tree_model_get_n_columns(void* model);
unsigned long gtk_tree_model_get_column_type(void* model, int column);
int gtk_tree_model_get_iter_first(void* model, void* iter);
int gtk_tree_model_iter_next(void* model, void* iter);
void gtk_tree_model_get(void* model, void* iter, ...);
void* gtk_tree_model_get_path(void* model, void* iter);
void gtk_tree_path_free(void* row);
void* gtk_recent_manager_get_default();
int gtk_recent_manager_add_item(void* manager, const char* uri);
int gtk_recent_manager_has_item(void* manager, const char* uri);
int g_type_check_instance_is_a(void* instance, unsigned long type);
unsigned long g_file_get_type();
char* g_file_get_path(void* file);
void g_object_unref(void* object);
void g_free(void* memory);
}

void FindFileList(void* widget, void* list) {
    if (g_type_check_instance_is_a(widget, gtk_tree_view_get_type()))
        *static_cast<void**>(list) = *static_cast<void**>(list) ? *static_cast<void**>(list) : widget;
    else if (g_type_check_instance_is_a(widget, gtk_container_get_type()))
        gtk_container_forall(widget, FindFileList, list);
}

// The row of a file in the file list of a file dialog: where it shows (the middle of its name, relative to the
// dialog's window) and whether it is selected.
struct ListRow {
    int x, y;
    bool selected;
};

// The row of the file at path in the file list of a file dialog; nothing while the list does not show it.
std::optional<ListRow> RowOnScreen(wxFileDialog& dialog, const std::string& path) {
    void* list = nullptr;
    gtk_container_forall(dialog.GetHandle(), FindFileList, &list);
    void* model = list ? gtk_tree_view_get_model(list) : nullptr;
    int files = -1;
    for (int column = 0; model && column < gtk_tree_model_get_n_columns(model); ++column)
        if (gtk_tree_model_get_column_type(model, column) == g_file_get_type())
            files = column;
    if (files < 0)
        return std::nullopt;
    struct {
        int stamp;
        void* data[3];
    } iter{};
    for (bool more = gtk_tree_model_get_iter_first(model, &iter); more; more = gtk_tree_model_iter_next(model, &iter)) {
        void* file = nullptr;
        gtk_tree_model_get(model, &iter, files, &file, -1);
        char* rowPath = file ? g_file_get_path(file) : nullptr;
        const bool same = rowPath && path == rowPath;
        g_free(rowPath);
        if (file)
            g_object_unref(file);
        if (!same)
            continue;
        const bool selected = gtk_tree_selection_iter_is_selected(gtk_tree_view_get_selection(list), &iter);
        void* row = gtk_tree_model_get_path(model, &iter);
        int area[4] = {};
        gtk_tree_view_get_background_area(list, row, nullptr, area);
        gtk_tree_path_free(row);
        int x = 0, y = 0;
        gtk_tree_view_convert_bin_window_to_widget_coords(list, 0, area[1] + area[3] / 2, &x, &y);
        if (area[3] <= 0 || !gtk_widget_translate_coordinates(list, dialog.GetHandle(), 40, y, &x, &y))
            return std::nullopt;
        return ListRow{x, y, selected};
    }
    return std::nullopt;
}

} // namespace

// A text typed into a file dialog's location and left there counts only where the dialog took it: a file then
// picked in the dialog's search, by a click in its list or among its recent files is the file chosen. Before, a
// name with ".." left in the field (hidden once the search shows) won over the picked file whenever the picked file
// was that name's text-cut form (doc/x.tmx for doc/link/../x.tmx, where the system names doc/real/x.tmx), and a
// location of another computer left there made the picked local file refused. Return on the typed text still takes
// it, also in the forms GLib reads as a location ("FILE:" in capitals, "~user").
TEST_F(CompanionsTest, AFileDialogChoosesThePickedFileOverATextLeftInItsLocation) {
    fs::create_directories(Path("doc/real/sub"));
    fs::create_directory_symlink("real/sub", Path("doc/link"));
    std::ofstream(Path("doc/x.tmx")) << "<tmx>doc</tmx>";
    std::ofstream(Path("doc/real/x.tmx")) << "<tmx>real</tmx>";
    const std::string doc = Path("doc"), picked = doc + "/x.tmx", real = doc + "/real/x.tmx";
    void* recent = gtk_recent_manager_get_default();
    gtk_recent_manager_add_item(recent, ("file://" + picked).c_str());
    ASSERT_TRUE(ServeUntil([&] { return gtk_recent_manager_has_item(recent, ("file://" + picked).c_str()); }, 20000));
    // "~user" of this user, then up to the root and down to doc.
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    std::string home = "~" + std::string(user->pw_name);
    for (const auto& part : fs::path(user->pw_dir).relative_path())
        if (!part.empty())
            home += "/..";
    home += doc;

    enum Pick { Search, Click, Recent, Return };
    const char* pickNames[] = {"a search result", "a row clicked", "a recent file", "Return on the typed text"};
    const std::string elsewhere = "file://fileserver.example" + picked;
    const struct {
        std::string typed;
        Pick pick;
        std::optional<std::string> chosen; // the file chosen (nothing: the location is refused)
    } cases[] = {
        {"link/../x.tmx", Search, picked},   {"link/../x.tmx", Click, picked},
        {"link/../x.tmx", Recent, picked},   {"link/../x.tmx", Return, real},
        {elsewhere, Search, picked},         {elsewhere, Click, picked},
        {elsewhere, Recent, picked},         {elsewhere, Return, std::nullopt},
        {"FILE://" + doc + "/link/../x.tmx", Return, real},
        {home + "/link/../x.tmx", Return, real},
    };
    auto identity = [](const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0 ? std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)
                                            : "missing " + path;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed + ", then " + pickNames[c.pick]);
        wxFileDialog dialog(nullptr, "Pick a file", "", "", "TMX files (*.tmx)|*.tmx", wxFD_OPEN);
        StartFileDialogIn(dialog, doc);
        bool rowPicked = c.pick == Return, closed = false;
        dialog.CallAfter([&] {
            Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Pick a file$", "windowfocus", "--sync", "%1", "key",
                     "--delay", "100", "ctrl+l", "ctrl+a", "type", "--delay", "40", c.typed});
            if (c.pick == Search)
                Xdotool({"key", "--delay", "100", "ctrl+f", "type", "--delay", "40", "x.tmx\n"});
            else if (c.pick == Recent)
                Xdotool({"key", "alt+r"});
            // A click on the row, again while it is not selected: the first may only close the completion list of
            // the typed text.
            for (int click = 0; c.pick != Return && click < 3 && !rowPicked; ++click) {
                std::optional<ListRow> row;
                if (!ServeUntil([&] { return (row = RowOnScreen(dialog, picked)).has_value(); }, 20000))
                    break;
                Xdotool({"search", "--onlyvisible", "--name", "^Pick a file$", "mousemove", "--window", "%1",
                         std::to_string(row->x), std::to_string(row->y), "click", "1"});
                rowPicked = ServeUntil([&] { return (row = RowOnScreen(dialog, picked)) && row->selected; }, 3000);
            }
            for (long wait = 3000; wait <= 24000 && dialog.IsShown(); wait *= 2) {
                Xdotool({"key", "Return"});
                ServeUntil([&] { return !dialog.IsShown(); }, wait);
            }
            closed = !dialog.IsShown();
            if (!closed)
                dialog.EndModal(wxID_CANCEL);
        });
        // A refusal would show the dialog again: it is then ended, so that the case goes on.
        std::vector<std::string> said;
        const std::optional<std::string> chosen = ChooseFileIn(dialog, [&](const std::string& text) {
            said.push_back(text);
            dialog.CallAfter([&dialog] { dialog.EndModal(wxID_CANCEL); });
        });
        ASSERT_TRUE(rowPicked) << "the list did not show " << picked;
        ASSERT_TRUE(closed) << "the dialog did not take the file";
        if (!c.chosen) {
            EXPECT_EQ(chosen, std::nullopt);
            EXPECT_EQ(said, std::vector<std::string>{
                                "The chosen file cannot be used: it is not a file of this computer's folders."});
        } else {
            EXPECT_EQ(chosen ? identity(*chosen) : "nothing", identity(*c.chosen)) << (chosen ? *chosen : "");
            EXPECT_EQ(said, std::vector<std::string>{});
        }
    }
}

// Files chosen in the toolkit's own file dialog in a folder whose name is not UTF-8 ("dir" E9, with "dir" U+FFFD, what
// a decoder would make of it, beside it) are recoded by their bytes, now and after the next start (the names are
// stored with their bytes); a name typed into a field is text, even with a character that wx's file-name conversion
// uses for a byte (U+100041 is no "A"); a failure shows a byte as "\xE9".
TEST_F(CompanionsTest, TarnwickTakesChosenNamesByTheirBytesAndTypedNamesAsText) {
    const std::string folder = Path("dir\xE9"), lookalike = Path("dir\xEF\xBF\xBD");
    fs::create_directory(folder);
    fs::create_directory(lookalike);
    std::ofstream(folder + "/x.tmx", std::ios::binary) << "<tmx>caf\xC3\xA9</tmx>";
    std::ofstream(lookalike + "/x.tmx", std::ios::binary) << "<tmx>look-alike</tmx>";
    std::ofstream(Path("outA.txt"), std::ios::binary) << "keep";
    const std::string recoded("\xFF\xFE<\0t\0m\0x\0>\0c\0a\0f\0\xE9\0<\0/\0t\0m\0x\0>\0", 32);
    TarnwickPorts ports = ScriptedPorts();
    ports.chooseFile = TarnwickPorts::Desktop().chooseFile;
    bool sourceChosen = false, targetChosen = false;
    {
        CTarnwickDlg dialog(nullptr, Store(), ports);
        RunModal(dialog, [&] {
            wxTheApp->CallAfter([&] { sourceChosen = ChooseInFileDialog("Source file", FileUri(folder + "/x.tmx")); });
            Click(&dialog, 1002); // the source's "..."
            wxTheApp->CallAfter([&] { targetChosen = ChooseInFileDialog("Target file", FileUri(folder + "/out.tmx")); });
            Click(&dialog, 1003); // the target's "..."
            Click(&dialog, wxID_OK);
            Type(&dialog, 1001, wxString::FromUTF8(Path("out")) + wxUniChar(0x100041) + ".txt");
            Click(&dialog, wxID_OK);
            Click(&dialog, 1006); // Exit saves the names
        });
    }
    ASSERT_TRUE(sourceChosen) << "the source's file dialog did not take the location";
    ASSERT_TRUE(targetChosen) << "the target's file dialog did not take the location";
    EXPECT_EQ(Read(folder + "/out.tmx"), recoded);
    EXPECT_EQ(Read(Path("out\xF4\x80\x81\x81.txt")), recoded);
    EXPECT_EQ(Read(Path("outA.txt")), "keep");
    EXPECT_EQ(Read(lookalike + "/x.tmx"), "<tmx>look-alike</tmx>");
    EXPECT_FALSE(fs::exists(lookalike + "/out.tmx"));

    // The next start shows the stored source with its byte as "\xE9" and recodes it again; a target in a folder that
    // is missing fails with a message that shows its byte.
    CTarnwickDlg dialog(nullptr, Store(), ScriptedPorts());
    EXPECT_EQ(dialog.SourcePath(), wxString::FromUTF8(Path("dir\\xE9/x.tmx")));
    fs::remove(folder + "/out.tmx");
    chosen_ = {folder + "/out.tmx", Path("none\xE9/out.tmx")};
    RunModal(dialog, [&] {
        Click(&dialog, 1003);
        Click(&dialog, wxID_OK);
        Click(&dialog, 1003);
        Click(&dialog, wxID_OK);
        dialog.Close();
    });
    EXPECT_EQ(Read(folder + "/out.tmx"), recoded);
    ASSERT_EQ(messages_.size(), 4u);
    for (size_t k : {0, 1, 2})
        EXPECT_EQ(messages_[k], std::make_pair(wxString("Done!"), false)) << k;
    EXPECT_TRUE(messages_[3].second);
    EXPECT_NE(messages_[3].first.find(wxString::FromUTF8(Path("none\\xE9/out.tmx"))), wxString::npos)
        << messages_[3].first;
}

// A source in another encoding than the direction reads (by its mark, or by its text without one) is refused with its
// reason, the target kept; invalid UTF-8 bytes are recoded and counted in the done message.
TEST_F(CompanionsTest, TarnwickRefusesAForeignMarkAndCountsInvalidBytes) {
    std::ofstream(Path("be.tmx"), std::ios::binary) << std::string("\xFE\xFF\0<\0t\0m\0x\0>", 12);
    std::ofstream(Path("le.tmx"), std::ios::binary) << std::string("\xFF\xFE<\0t\0m\0x\0>\0", 12);
    std::ofstream(Path("utf8.tmx"), std::ios::binary) << "\xEF\xBB\xBF<tmx>";
    std::ofstream(Path("plain8.tmx"), std::ios::binary) << "<?xml version=\"1.0\"?>\n<tmx><body>Grüße</body></tmx>\n";
    std::ofstream(Path("broken.tmx"), std::ios::binary) << "<seg>a\xFF b\xC0 c\x80</seg>";
    std::ofstream(Path("out.tmx"), std::ios::binary) << "keep";
    CTarnwickDlg dialog(nullptr, Store(), ScriptedPorts());
    RunModal(dialog, [&] {
        for (const char* target : {"new.tmx", "out.tmx"}) {
            Type(&dialog, 1001, wxString::FromUTF8(Path(target)));
            Choose(&dialog, 1004);
            for (const char* source : {"be.tmx", "le.tmx"}) {
                Type(&dialog, 1000, wxString::FromUTF8(Path(source)));
                Click(&dialog, wxID_OK);
            }
            Choose(&dialog, 1005);
            for (const char* source : {"utf8.tmx", "plain8.tmx"}) {
                Type(&dialog, 1000, wxString::FromUTF8(Path(source)));
                Click(&dialog, wxID_OK);
            }
        }
        EXPECT_FALSE(fs::exists(Path("new.tmx")));
        EXPECT_EQ(Read(Path("out.tmx")), "keep");
        Choose(&dialog, 1004);
        Type(&dialog, 1000, wxString::FromUTF8(Path("broken.tmx")));
        Click(&dialog, wxID_OK);
        dialog.Close();
    });
    const std::pair<wxString, bool> refusals[] = {
        {"The file is UTF-16 big-endian, not UTF-8.", true},
        {"The file is UTF-16 little-endian, not UTF-8.", true},
        {"The file is UTF-8, not UTF-16 little-endian.", true},
        {"The file is UTF-8, not UTF-16 little-endian.", true},
    };
    std::vector<std::pair<wxString, bool>> expected;
    for (int target = 0; target < 2; ++target)
        expected.insert(expected.end(), std::begin(refusals), std::end(refusals));
    expected.push_back({"Done!\n3 bytes that are not valid UTF-8 were replaced by the character U+FFFD.", false});
    EXPECT_EQ(messages_, expected);
    EXPECT_EQ(Read(Path("out.tmx")).substr(0, 8), std::string("\xFF\xFE<\0s\0e\0", 8));
}

// As an ordinary user, a target that exists and may not be written (a write-protected file in a folder the user
// may write) is refused with the reason, the file keeping its bytes and mode; a truncated UTF-16 source is recoded
// and what was replaced or left out is said in the done message.
TEST_F(CompanionsTest, TarnwickRefusesAWriteProtectedTargetAndReportsTruncatedUtf16) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    fs::permissions(dir_, fs::perms::all);
    std::ofstream(Path("source.txt"), std::ios::binary) << "<tmx/>";
    std::ofstream(Path("protected.tmx"), std::ios::binary) << "keep";
    fs::permissions(Path("protected.tmx"), fs::perms(0444));
    std::ofstream(Path("cut16.tmx"), std::ios::binary) << std::string("\xFF\xFE<\0t\0>\0\x3D\xD8\x00", 11);
    CTarnwickDlg dialog(nullptr, Store(), ScriptedPorts());
    RunModal(dialog, [&] {
        Choose(&dialog, 1004);
        Type(&dialog, 1000, wxString::FromUTF8(Path("source.txt")));
        Type(&dialog, 1001, wxString::FromUTF8(Path("protected.tmx")));
        // Only the effective user changes, so that the test takes root back afterwards.
        const bool nobody = setegid(65534) == 0 && seteuid(65534) == 0;
        Click(&dialog, wxID_OK);
        EXPECT_TRUE(nobody && seteuid(0) == 0 && setegid(0) == 0);
        Choose(&dialog, 1005);
        Type(&dialog, 1000, wxString::FromUTF8(Path("cut16.tmx")));
        Type(&dialog, 1001, wxString::FromUTF8(Path("cut8.tmx")));
        Click(&dialog, wxID_OK);
        dialog.Close();
    });
    const std::vector<std::pair<wxString, bool>> expected = {
        {wxString::FromUTF8("Cannot write \"" + Path("protected.tmx") + "\": Permission denied"), true},
        {"Done!\n1 unit that is not valid UTF-16 (a surrogate without its partner) was replaced by the character "
         "U+FFFD.\nThe file ends in the middle of a UTF-16 unit: its last byte was left out.",
         false},
    };
    EXPECT_EQ(messages_, expected);
    EXPECT_EQ(Read(Path("protected.tmx")), "keep");
    EXPECT_EQ(fs::status(Path("protected.tmx")).permissions(), fs::perms(0444));
    EXPECT_EQ(Read(Path("cut8.tmx")), "\xEF\xBB\xBF<t>\xEF\xBF\xBD");
}

TEST_F(CompanionsTest, TarnwickReadsAnUnknownDirectionAsTheFirst) {
    ASSERT_EQ(Store().WriteDword(RootKey::CurrentUser, u"Software\\Varnholt\\Tarnwick\\Settings", u"RecodeType", 7),
              Status::Ok);
    CTarnwickDlg dialog(nullptr, Store(), ScriptedPorts());
    EXPECT_EQ(dialog.RecodeType(), 0);
}

namespace {

CHearthclearDlg* OpenQuestion() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<CHearthclearDlg*>(w)) return d;
    return nullptr;
}

} // namespace

TEST_F(CompanionsTest, HearthclearDeletesExactlyQuillonsKeyOnYes) {
    keystore::KeyStore store = Store();
    ASSERT_EQ(store.WriteString(RootKey::CurrentUser, u"Software\\Varnholt\\Quillon\\Settings", u"GridFontFace",
                                u"Arial"),
              Status::Ok);
    ASSERT_EQ(store.WriteDword(RootKey::CurrentUser, u"Software\\Varnholt\\Quillon", u"Version", 3), Status::Ok);
    ASSERT_EQ(store.WriteString(RootKey::CurrentUser, u"Software\\Varnholt\\Tarnwick\\Paths", u"Src_Path", u"a"),
              Status::Ok);
    ASSERT_EQ(store.WriteString(RootKey::CurrentUser, u"Software\\Varnholt\\QuillonOld", u"x", u"y"), Status::Ok);

    // No, the close box and Esc leave the store as it was.
    std::string before = StoreBytes();
    for (int way = 0; way < 3; ++way) {
        wxTheApp->CallAfter([way] {
            CHearthclearDlg* question = OpenQuestion();
            ASSERT_NE(question, nullptr);
            if (way == 0) Click(question, wxID_CANCEL);
            else if (way == 1) question->Close();
            else if (!PressEscapeIn(question) || !YieldUntil([question] { return !question->IsModal(); }))
                question->EndModal(wxID_ABORT);
        });
        EXPECT_EQ(RunHearthclear(nullptr, store), wxID_CANCEL);
        EXPECT_EQ(StoreBytes(), before);
    }

    wxTheApp->CallAfter([] {
        CHearthclearDlg* question = OpenQuestion();
        ASSERT_NE(question, nullptr);
        Click(question, wxID_OK);
    });
    EXPECT_EQ(RunHearthclear(nullptr, store), wxID_OK);
    EXPECT_EQ(store.KeyExists(RootKey::CurrentUser, u"Software\\Varnholt\\Quillon"), Status::NotFound);
    EXPECT_EQ(store.KeyExists(RootKey::CurrentUser, u"Software\\Varnholt\\Tarnwick\\Paths"), Status::Ok);
    EXPECT_EQ(store.KeyExists(RootKey::CurrentUser, u"Software\\Varnholt\\QuillonOld"), Status::Ok);

    // A second Yes finds nothing to delete and ends just the same.
    EXPECT_EQ(DeleteQuillonSettings(store), 0);
}

// Yes on a store that cannot be read moves it aside (a reset) and says so; on a store that cannot be changed it
// says why and reports the failure; a readable store is reset without a word.
TEST_F(CompanionsTest, HearthclearResetsADamagedStoreAndSaysWhatItCannotChange) {
    enum Fault { Healthy, Damaged, Locked, DamagedAndLocked, FolderIsAFile };
    const std::string store = dir_ + "/registry/registry.dat";
    const struct {
        Fault fault;
        bool failed;
        std::string message;
    } cases[] = {
        {Healthy, false, ""},
        {Damaged, false,
         "Quillon's settings in " + store +
             " could not be read (it is not a settings store). They were reset: the damaged file was moved aside to " +
             store + ".damaged, and Quillon starts with its default settings."},
        {Locked, true,
         "Quillon's settings in " + store + " could not be reset (another program kept it locked for 300 milliseconds)."},
        {DamagedAndLocked, true,
         "Quillon's settings in " + store +
             " could not be read (it is not a settings store) and could not be reset: the damaged file could not be "
             "moved aside (another program kept it locked for 300 milliseconds)."},
        {FolderIsAFile, true, "Quillon's settings in " + dir_ + "/file/registry.dat could not be reset (Not a directory)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        fs::remove_all(dir_ + "/registry");
        keystore::KeyStore keys = Store();
        ASSERT_EQ(keys.WriteDword(RootKey::CurrentUser, u"Software\\Varnholt\\Quillon\\Settings", u"Version", 9),
                  Status::Ok);
        if (c.fault == Damaged || c.fault == DamagedAndLocked)
            std::ofstream(store, std::ios::binary) << "damaged";
        if (c.fault == FolderIsAFile) {
            std::ofstream(Path("file")) << "x";
            keys = keystore::KeyStore(Path("file"));
        }
        keys.SetLockWait(std::chrono::milliseconds(300));
        std::unique_ptr<LockHolder> holder;
        if (c.fault == Locked || c.fault == DamagedAndLocked) {
            holder = std::make_unique<LockHolder>(dir_ + "/registry");
            ASSERT_TRUE(holder->Held());
        }
        wxTheApp->CallAfter([] {
            CHearthclearDlg* question = OpenQuestion();
            ASSERT_NE(question, nullptr);
            Click(question, wxID_OK);
        });
        std::vector<std::pair<wxString, bool>> said;
        bool failed = !c.failed;
        EXPECT_EQ(RunHearthclear(
                      nullptr, keys, [&](const wxString& text, bool error) { said.push_back({text, error}); }, &failed),
                  wxID_OK);
        holder.reset();
        EXPECT_EQ(failed, c.failed);
        if (c.message.empty()) {
            EXPECT_TRUE(said.empty());
        } else {
            ASSERT_EQ(said.size(), 1u);
            EXPECT_EQ(said[0].first.ToStdString(), c.message);
            EXPECT_EQ(said[0].second, c.failed);
        }
        EXPECT_EQ(Store().KeyExists(RootKey::CurrentUser, u"Software\\Varnholt\\Quillon"),
                  !c.failed                     ? Status::NotFound
                  : c.fault == DamagedAndLocked ? Status::Corrupt
                                                : Status::Ok); // untouched
        EXPECT_EQ(fs::exists(store + ".damaged"), c.fault == Damaged);
    }
}

// Recode in the dialog with each of its allocations made to fail in turn, and with memory that stays short from that
// allocation on until the dialog hands back the room it keeps aside: one message, "Done!" with the target whole, or
// "Not enough memory to recode ..." said after the room was handed back, with the target as it was and nothing beside
// it; the dialog goes on, and recodes once memory is there.
TEST_F(CompanionsTest, TarnwickRecodeShortOfMemorySaysItOnceAndTheDialogGoesOn) {
    // One byte that is not UTF-8: the done message carries a note.
    std::ofstream(Path("source.tmx"), std::ios::binary) << "<tmx><seg>Gr\xFC\xC3\xBC\xC3\x9F" "e</seg></tmx>";
    const std::string old = "the target as it was";
    using Messages = std::vector<std::pair<wxString, bool>>;
    const std::pair<wxString, bool> done = {
        "Done!\n1 byte that is not valid UTF-8 was replaced by the character U+FFFD.", false};
    const std::pair<wxString, bool> noMemory = {
        wxString::FromUTF8("Not enough memory to recode \"" + Path("source.tmx") + "\"."), true};
    for (const bool staysShort : {false, true}) {
        SCOPED_TRACE(staysShort ? "memory staying short" : "one allocation failing");
        std::ofstream(Path("target.tmx"), std::ios::binary) << old;
        CTarnwickDlg dialog(nullptr, Store(), ScriptedPorts());
        int failures = 0;
        const auto steps = [&] {
            Type(&dialog, 1000, wxString::FromUTF8(Path("source.tmx")));
            Type(&dialog, 1001, wxString::FromUTF8(Path("target.tmx")));
            wxWindow* button = dialog.FindWindow(wxID_OK);
            wxCommandEvent click(wxEVT_BUTTON, wxID_OK);
            click.SetEventObject(button);
            messages_.reserve(4);
            // What Recode makes with memory enough, and how many allocations it makes.
            const uint64_t start = alloc_faults::AllocationCount();
            button->ProcessWindowEvent(click);
            const uint64_t allocations = alloc_faults::AllocationCount() - start;
            ASSERT_EQ(messages_, Messages{done});
            const std::string recoded = Read(Path("target.tmx"));
            const std::vector<std::string> names = Names();
            for (const uint64_t k : AllocationsToFail(allocations)) {
                SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
                std::ofstream(Path("target.tmx"), std::ios::binary) << old;
                messages_.clear();
                const ShortRun run =
                    RunShortOfMemory(k, staysShort, messages_, [&] { button->ProcessWindowEvent(click); });
                ASSERT_FALSE(run.escaped) << "an exception left Recode";
                ASSERT_EQ(messages_.size(), 1u);
                if (Read(Path("target.tmx")) == recoded) {
                    EXPECT_EQ(messages_[0], done);
                    continue;
                }
                ++failures;
                EXPECT_EQ(messages_[0], noMemory);
                EXPECT_TRUE(run.saidShort && run.messagesBefore == 0) << "the room came back after the message";
                EXPECT_EQ(Read(Path("target.tmx")), old);
                EXPECT_EQ(Names(), names) << "a file was left beside the target";
                if (HasFailure()) break;
            }
            messages_.clear();
            fs::remove(Path("target.tmx"));
            button->ProcessWindowEvent(click);
            EXPECT_EQ(messages_, Messages{done});
            EXPECT_TRUE(dialog.IsModal()) << "the dialog ended";
        };
        RunModal(dialog, [&] {
            steps();
            dialog.Close();
        });
        EXPECT_GT(failures, 0) << "no allocation of Recode was ever said to fail";
        EXPECT_EQ(Read(Path("target.tmx")).substr(0, 4), std::string("\xFF\xFE<\0", 4));
        messages_.clear();
    }
}

// Yes's reset with each of its allocations made to fail in turn, and with memory that stays short from that allocation
// on until the room is handed back, on a readable store and on a damaged one: the reset is done as with memory enough
// (the key deleted without a word, or the damaged file moved aside and said), or one message says that memory ran
// short (after the room was handed back): with the store as it was and the failure reported, or that the settings
// were reset where the store shows it.
TEST_F(CompanionsTest, HearthclearResetShortOfMemorySaysItOnceAndKeepsTheStore) {
    using Messages = std::vector<std::pair<wxString, bool>>;
    Messages said;
    said.reserve(4);
    const auto message = [&said](const wxString& text, bool error) { said.push_back({text, error}); };
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a damaged store" : "a readable store");
        const auto fill = [&] {
            fs::remove_all(dir_ + "/registry");
            keystore::KeyStore store = Store();
            ASSERT_EQ(store.WriteString(RootKey::CurrentUser, u"Software\\Varnholt\\Quillon\\Settings",
                                        u"GridFontFace", u"Arial"),
                      Status::Ok);
            ASSERT_EQ(
                store.WriteString(RootKey::CurrentUser, u"Software\\Varnholt\\Tarnwick\\Paths", u"Src_Path", u"a"),
                Status::Ok);
            if (damaged) std::ofstream(dir_ + "/registry/registry.dat", std::ios::binary) << "damaged";
        };
        // What the reset does with memory enough, and how many allocations it makes.
        ASSERT_NO_FATAL_FAILURE(fill());
        const std::string before = StoreBytes();
        said.clear();
        const uint64_t start = alloc_faults::AllocationCount();
        ASSERT_FALSE(ResetAndReport(Store(), message));
        const uint64_t allocations = alloc_faults::AllocationCount() - start;
        const Messages done = said;
        const std::string after = StoreBytes();
        ASSERT_EQ(done.size(), damaged ? 1u : 0u);
        for (const bool staysShort : {false, true}) {
            SCOPED_TRACE(staysShort ? "memory staying short" : "one allocation failing");
            int failures = 0;
            for (const uint64_t k : AllocationsToFail(allocations)) {
                SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
                ASSERT_NO_FATAL_FAILURE(fill());
                const keystore::KeyStore store = Store();
                said.clear();
                bool failed = false;
                const ShortRun run =
                    RunShortOfMemory(k, staysShort, said, [&] { failed = ResetAndReport(store, message); });
                ASSERT_FALSE(run.escaped) << "an exception left the reset";
                if (said == done) {
                    EXPECT_FALSE(failed);
                    EXPECT_EQ(StoreBytes(), after);
                    continue;
                }
                ++failures;
                EXPECT_TRUE(run.saidShort && run.messagesBefore == 0) << "the room came back after the message";
                const std::string now = StoreBytes();
                if (now == after) { // reset before memory ran short
                    const Messages resetShort = {
                        {"Quillon's settings were reset. Not enough memory is available to say more.", true}};
                    EXPECT_EQ(said, resetShort);
                    EXPECT_FALSE(failed);
                    continue;
                }
                const Messages noMemory = {{"Not enough memory to reset Quillon's settings.", true}};
                EXPECT_EQ(said, noMemory);
                EXPECT_TRUE(failed);
                EXPECT_EQ(now, before);
                if (HasFailure()) break;
            }
            EXPECT_GT(failures, 0) << "no allocation of the reset was ever said to fail";
        }
    }
}

namespace {

// What the companions' net shows (text and caption) instead of its message box.
std::vector<std::pair<wxString, wxString>>* netBoxes = nullptr;
void RecordNetBox(const wxString& text, const wxString& caption) { netBoxes->push_back({text, caption}); }

} // namespace

// Exit with each of its allocations made to fail in turn, alone and with memory that stays short, run under the net
// that the application puts under every event handler: either Exit saves the settings and ends the dialog, or the
// net says once that memory is short (after the room was handed back), the dialog stays and the store is as it was.
// Tarnwick's dialog that notes how many allocations were made when Exit ends it, and ends a shortage there: ending
// the dialog hides its window, and the toolkit's focus handling then allocates inside GTK's C code, which no exception
// may cross (a shortage there ends any program of the toolkit). The shortage is kept to what Exit itself does.
class ExitingTarnwick : public CTarnwickDlg {
  public:
    ExitingTarnwick(keystore::KeyStore store, TarnwickPorts ports, uint64_t& endedAt)
        : CTarnwickDlg(nullptr, std::move(store), std::move(ports)), endedAt_(endedAt) {}
    void EndModal(int code) override {
        endedAt_ = alloc_faults::AllocationCount();
        alloc_faults::EndShortage();
        CTarnwickDlg::EndModal(code);
    }

  private:
    uint64_t& endedAt_;
};

TEST_F(CompanionsTest, TarnwickExitShortOfMemoryIsSaidByTheNetAndTheDialogStays) {
    companion::PrepareNoMemory("Tarnwick");
    std::vector<std::pair<wxString, wxString>> boxes;
    boxes.reserve(4);
    netBoxes = &boxes;
    companion::SetNoMemoryBox(&RecordNetBox);
    const std::u16string paths = u"Software\\Varnholt\\Tarnwick\\Paths";
    uint64_t endedAt = 0;
    // Exits after the source was typed; what it saved, and how many allocations it made.
    const auto exit = [&](const std::function<void(const std::function<void()>&)>& run, bool& stayed) {
        fs::remove_all(dir_ + "/registry");
        ASSERT_EQ(Store().WriteString(RootKey::CurrentUser, paths, u"Src_Path", u"a.tmx"), Status::Ok);
        ExitingTarnwick dialog(Store(), ScriptedPorts(), endedAt);
        RunModal(dialog, [&] {
            Type(&dialog, 1000, "b.tmx");
            wxWindow* button = dialog.FindWindow(1006);
            wxCommandEvent click(wxEVT_BUTTON, 1006);
            click.SetEventObject(button);
            run([&] { companion::CatchNoMemory([&] { button->ProcessWindowEvent(click); }); });
            stayed = dialog.IsModal();
            if (stayed) dialog.Close();
        });
    };
    const auto saved = [&] {
        std::u16string source;
        Store().ReadString(RootKey::CurrentUser, paths, u"Src_Path", &source);
        return source;
    };
    uint64_t allocations = 0;
    bool stayed = true;
    ASSERT_NO_FATAL_FAILURE(exit(
        [&](const std::function<void()>& step) {
            const uint64_t start = alloc_faults::AllocationCount();
            step();
            allocations = endedAt - start; // Exit's own, before the dialog ends
        },
        stayed));
    ASSERT_FALSE(stayed);
    ASSERT_EQ(saved(), u"b.tmx");
    ASSERT_TRUE(boxes.empty());
    for (const bool staysShort : {false, true}) {
        SCOPED_TRACE(staysShort ? "memory staying short" : "one allocation failing");
        int failures = 0;
        for (const uint64_t k : AllocationsToFail(allocations)) {
            if (k > allocations)
                break; // an allocation of the toolkit's, as the dialog ends
            SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
            boxes.clear();
            messages_.clear();
            ShortRun run;
            std::string before;
            ASSERT_NO_FATAL_FAILURE(exit(
                [&](const std::function<void()>& step) {
                    before = StoreBytes();
                    run = RunShortOfMemory(k, staysShort, boxes, step);
                },
                stayed));
            ASSERT_FALSE(run.escaped) << "an exception left the net";
            EXPECT_TRUE(messages_.empty()) << messages_[0].first;
            if (boxes.empty()) {
                EXPECT_FALSE(stayed) << "the dialog stayed without a word";
                EXPECT_EQ(saved(), u"b.tmx");
                continue;
            }
            ++failures;
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], std::make_pair(wxString("Not enough memory is available to complete the operation."),
                                               wxString("Tarnwick")));
            EXPECT_TRUE(run.saidShort && run.messagesBefore == 0) << "the room came back after the message";
            EXPECT_TRUE(stayed) << "the dialog ended";
            EXPECT_EQ(StoreBytes(), before);
            if (HasFailure()) break;
        }
        EXPECT_GT(failures, 0) << "no allocation of Exit was ever said to fail";
    }
    companion::SetNoMemoryBox(nullptr);
    SetMemoryShortHandler(nullptr);
}

namespace {

void FailingNetBox(const wxString&, const wxString&) { throw std::bad_alloc(); }

} // namespace

// Where even the message box of memory that ran short cannot be shown, the companions write the message to standard
// error; a standard error whose reader has gone (as "2>&1 | true" leaves it) loses the line, and the program goes on.
// Run in a child with SIGPIPE as a shell leaves it, the program's start made as the companions make it.
TEST_F(CompanionsTest, ALineForAStandardErrorWhoseReaderHasGoneDoesNotEndTheProgram) {
    int closedPipe[2];
    ASSERT_EQ(pipe(closedPipe), 0);
    close(closedPipe[0]);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_DFL);
        companion::App app("Tarnwick");
        app.OnInit();
        companion::SetNoMemoryBox(&FailingNetBox);
        if (dup2(closedPipe[1], 2) < 0)
            _exit(125);
        companion::SayNoMemory();
        _exit(0);
    }
    close(closedPipe[1]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit code " + std::to_string(WEXITSTATUS(status)));
}
