#include "editor/ui/no_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include <wx/app.h>
#include <wx/msgdlg.h>

#include "editor/ui/main_frame.h"
#include "editor/ui/status_bar.h"

namespace {

wxString* noMemoryText = nullptr;
bool saying = false;

// The address space kept aside for a message box, mapped without access (it uses no memory), and how many boxes
// are shown (the main thread alone shows them).
constexpr size_t kMessageRoom = size_t(32) << 20;
void* messageRoom = nullptr;
int boxesShown = 0;

void KeepMessageRoom() {
    if (messageRoom)
        return;
    void* room = mmap(nullptr, kMessageRoom, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    messageRoom = room == MAP_FAILED ? nullptr : room;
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
    KeepMessageRoom();
}

MessageRoom::MessageRoom() {
    if (boxesShown++ == 0 && messageRoom) {
        munmap(messageRoom, kMessageRoom);
        messageRoom = nullptr;
    }
}

MessageRoom::~MessageRoom() {
    if (--boxesShown == 0)
        KeepMessageRoom();
}

void SayNoMemory() {
    if (saying)
        return;
    saying = true;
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
