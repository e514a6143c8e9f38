#include "editor/ui/no_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/thread.h>

#include "editor/core/prompts.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/status_bar.h"

namespace {

wxString* noMemoryText = nullptr;
bool saying = false;

// Address space kept aside, mapped without access (it uses no memory), and handed back when it is needed.
struct Room {
    size_t size;
    void* at = nullptr;
    void Keep() {
        if (at)
            return;
        void* room = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        at = room == MAP_FAILED ? nullptr : room;
    }
    void HandBack() {
        if (at)
            munmap(at, size);
        at = nullptr;
    }
};

// The room of a message box, and how many boxes are shown (the main thread alone shows them). Once a step found
// memory short the room stays handed back until the program is idle again: the step's gauge, its message and the
// repaints after it all have it.
Room messageRoom{size_t(32) << 20};
int boxesShown = 0;
bool memoryShort = false;
bool sayWhenIdle = false;

// The core's word that a step found memory short: the room goes back before the step touches the window again.
// A worker thread's failure is said again by the step that waits for it, on the main thread.
void OnMemoryShort() {
    if (!wxIsMainThread())
        return;
    memoryShort = true;
    messageRoom.HandBack();
}

// Once the program is idle, the step that found memory short has ended, its message is answered and the window
// repainted: the room is kept aside again.
void KeepRoomWhenIdle(wxIdleEvent& event) {
    event.Skip();
    if (sayWhenIdle && boxesShown == 0) {
        sayWhenIdle = false;
        SayNoMemory();
    }
    if (boxesShown == 0) {
        memoryShort = false;
        messageRoom.Keep();
    }
}

// How deep the main thread's stack is grown at start: several times the deepest that Quillon's steps and the
// toolkit's dialogs go (a custom filter's compiling keeps a quarter of a megabyte on it).
constexpr size_t kStackReserve = size_t(2) << 20;

// Touches every page of kStackReserve below the caller's frame, then gives their contents back to the system: the
// stack's mapping stays that deep, its pages are made again on use without taking more address space.
__attribute__((noinline)) void GrowStack() {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    volatile unsigned char* area = static_cast<volatile unsigned char*>(__builtin_alloca(kStackReserve));
    for (size_t at = kStackReserve; at >= page; at -= page)
        area[at - page] = 0;
    const uintptr_t low = (reinterpret_cast<uintptr_t>(area) + page - 1) & ~(uintptr_t(page) - 1);
    const uintptr_t high = (reinterpret_cast<uintptr_t>(area) + kStackReserve - page) & ~(uintptr_t(page) - 1);
    if (high > low)
        madvise(reinterpret_cast<void*>(low), high - low, MADV_DONTNEED);
}

} // namespace

void PrepareNoMemory() {
    if (!noMemoryText)
        noMemoryText = new wxString("Not enough memory is available to complete the operation.");
    GrowStack();
    messageRoom.Keep();
    SetMemoryShortHandler(&OnMemoryShort);
    if (wxTheApp)
        wxTheApp->Bind(wxEVT_IDLE, &KeepRoomWhenIdle);
}

MessageRoom::MessageRoom() {
    if (boxesShown++ == 0)
        messageRoom.HandBack();
}

MessageRoom::~MessageRoom() {
    if (--boxesShown == 0 && !memoryShort)
        messageRoom.Keep();
}

void SayNoMemoryWhenIdle() {
    OnMemoryShort();
    sayWhenIdle = true;
}

void SayNoMemory() {
    if (saying)
        return;
    saying = true;
    OnMemoryShort();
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
