#include "tools/no_memory.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <new>
#include <stdexcept>

#include <wx/msgdlg.h>

namespace companion {
namespace {

const wxString* noMemoryText = nullptr;
const wxString* caption = nullptr;
bool saying = false;

// The room of a message box (the toolkit's takes some megabytes), and how deep the main thread's stack is grown at
// start (the dialogs and the recoding keep little on it).
constexpr size_t kMessageRoom = size_t(32) << 20;
constexpr size_t kStackReserve = size_t(1) << 20;

void KeepRoomWhenIdle(wxIdleEvent& event) {
    event.Skip();
    platform::MessageRoomIdle();
}

void ShowBox(const wxString& text, const wxString& title) {
    wxMessageDialog box(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, text, title, wxOK | wxICON_EXCLAMATION);
    box.ShowModal();
}
void (*showBox)(const wxString& text, const wxString& title) = &ShowBox;

} // namespace

void SayNoMemory() {
    if (saying)
        return;
    saying = true;
    MemoryRanShort();
    try {
        const platform::MessageRoom room;
        showBox(noMemoryText ? *noMemoryText : wxString("Not enough memory."), caption ? *caption : wxString());
    } catch (...) {
        std::fprintf(stderr, "%s: Not enough memory is available to complete the operation.\n",
                     program_invocation_short_name);
    }
    saying = false;
}

void PrepareNoMemory(const char* name) {
    if (!noMemoryText) {
        noMemoryText = new wxString("Not enough memory is available to complete the operation.");
        caption = new wxString(name);
    }
    platform::KeepMessageRoom(kMessageRoom, kStackReserve);
    if (wxTheApp)
        wxTheApp->Bind(wxEVT_IDLE, &KeepRoomWhenIdle);
}

void SetNoMemoryBox(void (*show)(const wxString& text, const wxString& caption)) { showBox = show ? show : &ShowBox; }

bool App::OnInit() {
    // A message on standard error whose reader has gone is lost: it never ends the program.
    std::signal(SIGPIPE, SIG_IGN);
    PrepareNoMemory(name_);
    return true;
}

void App::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const {
    CatchNoMemory([&] { wxApp::CallEventHandler(handler, functor, event); });
}

bool App::OnExceptionInMainLoop() {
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

} // namespace companion
