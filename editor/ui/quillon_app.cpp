#include "editor/ui/quillon_app.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <wx/display.h>
#include <wx/filehistory.h>

#include "editor/core/app_state.h"
#include "editor/core/command_ids.h"
#include "editor/core/profile.h"
#include "editor/ui/dialog_keys.h"
#include "editor/ui/filter_dlgs.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/no_memory.h"
#include "editor/ui/quillon_document.h"
#include "editor/ui/quillon_view.h"
#include "editor/ui/search_commands.h"
#include "editor/ui/wx_ids.h"
#include "editor/ui/wx_ports.h"
#include "editor/ui/wxstr.h"
#include "fnlib/founditemfuncs.h"
#include "platform/replacefile.h"
#include "text/files.h"
#include "text/globals.h"
#include "tools/wx_assert_report.h"

namespace {

ScreenRect ToScreenRect(const wxRect& r) { return {r.x, r.y, r.x + r.width, r.y + r.height}; }

// The stored rectangle when it lies on a display, else 1000 x 700 (at most the work area) centred on the first
// display.
ScreenRect StartRect(const keystore::KeyStore& store) {
    std::vector<ScreenRect> displays;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
        displays.push_back(ToScreenRect(wxDisplay(i).GetGeometry()));
    const wxRect area = wxDisplay(0u).GetClientArea();
    const int w = std::min(1000, area.width), h = std::min(700, area.height);
    const ScreenRect centred{area.x + (area.width - w) / 2, area.y + (area.height - h) / 2,
                             area.x + (area.width - w) / 2 + w, area.y + (area.height - h) / 2 + h};
    return RestoreFrameRect(store, displays, centred);
}

int rawArgc = 0;
char** rawArgv = nullptr;

// The file named on the command line (the first argument that is no option), as the bytes given, made absolute
// from the current folder; empty when there is none. wx's own arguments cannot give it: wx decodes them in the
// locale's character set (in the C locale the bytes of "café" become "cafÃ©"; in a UTF-8 locale an argument that
// is not UTF-8 is left out) and GTK then takes out its own options. So each of wx's arguments is matched with the
// next raw argument that decodes to it; a raw argument that does not decode is one that wx left out, one that
// decodes to something else one that GTK took out.
std::string CommandLineFile(const wxArrayString& args) {
    std::string file;
    int j = 1;
    for (int i = 1; i < rawArgc && rawArgv && rawArgv[i] && file.empty(); ++i) {
        const char* raw = rawArgv[i];
        const wxWCharBuffer decoded = wxConvLocal.cMB2WC(raw);
        bool ours = !decoded.data();
        if (!ours && size_t(j) < args.size() && args[size_t(j)] == wxString(decoded)) {
            ours = true;
            ++j;
        }
        if (ours && raw[0] != '-')
            file = raw;
    }
    if (file.empty() || file[0] == '/')
        return file;
    std::vector<char> cwd(4096);
    while (!getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE || cwd.size() > (1u << 20))
            return file; // the document makes it absolute as well as it can
        cwd.resize(cwd.size() * 2);
    }
    std::string folder = cwd.data();
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder + file;
}

} // namespace

void CQuillonApp::KeepRawArguments(int argc, char** argv) {
    rawArgc = argc;
    rawArgv = argv;
}

CQuillonApp::CQuillonApp() { ReportWxAssertsOnStderr(); }
CQuillonApp::~CQuillonApp() = default;

bool CQuillonApp::OnInit() {
    PrepareNoMemory();
    LibraryStartup();
    platform::IgnoreFileSizeSignal();
    // Replacement texts run their found-item function chains through the function library.
    InstallFoundItemFunctions();
    SetAppName("Quillon");
    SetAppDisplayName("Quillon");
    dialogKeys_ = std::make_unique<ImmediateDialogKeys>();

    // The stored settings: a damaged store is moved aside and said, an older schema empties Quillon's whole key
    // first; settings that cannot be saved later are said too.
    keystore::KeyStore store = keystore::KeyStore::Default();
    prompts_ = std::make_unique<WxPrompts>(nullptr);
    notices_ = std::make_unique<profile::SettingsNotices>(*prompts_);
    notices_->Start(store);
    state_ = std::make_unique<AppState>(store);

    history_ = std::make_unique<wxFileHistory>(profile::kRecentFileCount, WxId(cmd::kFileMru1));
    const std::vector<std::u16string> recent = profile::LoadRecentFiles(store);
    for (auto it = recent.rbegin(); it != recent.rend(); ++it)
        history_->AddFileToHistory(ToWx(*it));

    CMainFrame::Setup setup;
    setup.state = state_.get();
    setup.history = history_.get();
    setup.rect = StartRect(store);
    setup.setExitCode = [this](int code) { exitCode_ = code; };
    auto* frame = new CMainFrame(setup);
    auto* view = new CQuillonView(frame, *state_, &frame->States());
    filterDialogs_ = std::make_unique<FrameFilterDialogs>(*frame);
    view->Logic().SetFilterDialogs(filterDialogs_.get());
    InstallViewCommands(*frame, *view);
    InstallSearchCommands(*frame, *view);
    InstallScrollPages(*frame, *view);
    InstallDetailView(*frame, *view);
    auto document = std::make_unique<QuillonDocument>(frame);
    document->Doc().SetView(view);
    view->SetDocument(&document->Doc());
    document_ = std::move(document);
    frame->SetDocumentHost(document_.get());
    SetTopWindow(frame);

    state_->LoadSettings();
    frame->UpdateStatusPanes();
    frame->Show();

    // A file named on the command line is opened from the shown window, as File > Open opens one: its questions
    // and dialogs stand over the window, the status bar's gauge follows every step, and a file that cannot be
    // opened leaves the window open and empty.
    // The name is taken as UTF-8, whatever the locale; a name that is not UTF-8 keeps its bytes, and the open
    // says that it cannot use it.
    const std::string file = CommandLineFile(argv.GetArguments());
    if (!file.empty()) {
        const CStrW path = PathFromNameBytes(file.data(), file.size());
        frame->CallAfter([frame, path] { CatchNoMemory([&] { frame->OpenFile(path); }); });
    }
    return true;
}

int CQuillonApp::OnRun() {
    // Messages from other threads are taken while the main loop runs, however it ends.
    struct ThreadMessages {
        ThreadMessages() { CMainFrame::TakeThreadMessages(true); }
        ~ThreadMessages() { CMainFrame::TakeThreadMessages(false); }
    } threadMessages;
    const int code = wxApp::OnRun();
    return exitCode_ != 0 ? exitCode_ : code;
}

void CQuillonApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const {
    CatchNoMemory([&] { wxApp::CallEventHandler(handler, functor, event); });
}

bool CQuillonApp::OnExceptionInMainLoop() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    } catch (...) {
        return wxApp::OnExceptionInMainLoop();
    }
    SayNoMemory();
    return true;
}

int CQuillonApp::OnExit() {
    document_.reset();
    dialogKeys_.reset();
    return wxApp::OnExit();
}
