#include "editor/ui/no_memory.h"

#include <cstdio>

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "editor/core/prompts.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/status_bar.h"

namespace {

wxString* noMemoryText = nullptr;
bool saying = false;
bool sayWhenIdle = false;

// Once the program is idle, the step that found memory short has ended, its message is answered and the window
// repainted: the room is kept aside again.
void KeepRoomWhenIdle(wxIdleEvent& event) {
    event.Skip();
    if (sayWhenIdle && !platform::MessageBoxShown()) {
        sayWhenIdle = false;
        SayNoMemory();
    }
    platform::MessageRoomIdle();
}

// The room of a message box, and how deep the main thread's stack is grown at start: several times the deepest
// that Quillon's steps and the toolkit's dialogs go (a custom filter's compiling keeps a quarter of a megabyte on it).
constexpr size_t kMessageRoom = size_t(32) << 20;
constexpr size_t kStackReserve = size_t(2) << 20;

} // namespace

void PrepareNoMemory() {
    if (!noMemoryText)
        noMemoryText = new wxString("Not enough memory is available to complete the operation.");
    platform::KeepMessageRoom(kMessageRoom, kStackReserve);
    if (wxTheApp)
        wxTheApp->Bind(wxEVT_IDLE, &KeepRoomWhenIdle);
}

void SayNoMemoryWhenIdle() {
    MemoryRanShort();
    sayWhenIdle = true;
}

void SayNoMemory() {
    if (saying)
        return;
    saying = true;
    MemoryRanShort();
    try {
        const MessageRoom room;
        wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        // The step that memory ran out in has ended: its gauge and Stop go, and with them the busy state that
        // holds the window's input.
        if (auto* frame = dynamic_cast<CMainFrame*>(top)) {
            frame->ProgressBar().AllowStop(false);
            frame->ProgressBar().SetPercent(0);
        }
        wxMessageDialog box(top, noMemoryText ? *noMemoryText : wxString("Not enough memory."), "Quillon",
                            wxOK | wxICON_EXCLAMATION);
        box.ShowModal();
    } catch (...) {
        std::fputs("Quillon: Not enough memory is available to complete the operation.\n", stderr);
    }
    saying = false;
}
