#include "editor/ui/quillon_app.h"

#include <string>
#include <vector>

#include <wx/display.h>

#include "editor/core/app_state.h"
#include "editor/core/command_ids.h"
#include "editor/core/profile.h"
#include "editor/ui/dialog_keys.h"
#include "editor/ui/filter_dlgs.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/no_memory.h"
#include "editor/ui/quillon_document.h"
#include "editor/ui/quillon_view.h"
#include "editor/ui/recent_files.h"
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

std::vector<std::string> commandLineFiles;

} // namespace

void CQuillonApp::SetCommandLineFiles(std::vector<std::string> files) { commandLineFiles = std::move(files); }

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

    recent_ = std::make_unique<RecentFiles>();
    const std::vector<std::u16string> recent = profile::LoadRecentFiles(store);
    for (auto it = recent.rbegin(); it != recent.rend(); ++it)
        recent_->Add(CStrW(it->data(), 0, int(it->size())));

    CMainFrame::Setup setup;
    setup.state = state_.get();
    setup.recent = recent_.get();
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
    // The first file named there is opened, by its bytes, whatever the locale.
    if (!commandLineFiles.empty()) {
        const std::string& file = commandLineFiles.front();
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
