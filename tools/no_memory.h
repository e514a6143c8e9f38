// Memory that cannot be had in the companion dialogs: a step's own catch hands the room kept aside back
// (MemoryRanShort) before it makes its message; what a step does not catch itself is caught by the application's net
// under every event handler and said with a text made at start. One message, and the dialog stays.
#pragma once

#include <wx/app.h>

#include "platform/memory_room.h"

namespace companion {

// Shows "Not enough memory is available to complete the operation." in a message box captioned with the program's
// name (a text made at start, so that saying it takes little memory), the room handed back first. A second one
// while the first is shown is not shown again.
void SayNoMemory();

// Makes SayNoMemory's text and its caption (name, the program's), keeps the room of a message box aside (taken aside
// again whenever the program is idle) and grows the main thread's stack. Called once, from the main thread, at start.
void PrepareNoMemory(const char* name);

// How SayNoMemory shows its text: in a message box, unless show says otherwise (tests record it).
void SetNoMemoryBox(void (*show)(const wxString& text, const wxString& caption));

// Runs step; memory that cannot be had in it (std::bad_alloc, or std::length_error for a size beyond what can be
// had) is said with SayNoMemory instead of leaving it.
template <typename Step> void CatchNoMemory(Step&& step) {
    if (!RunCatchingNoMemory(step))
        SayNoMemory();
}

// The application of a companion dialog: at start (OnInit) it prepares SayNoMemory (PrepareNoMemory); every event
// handler runs under CatchNoMemory, and memory that cannot be had elsewhere in the main loop is said the same way.
class App : public wxApp {
  public:
    // name: the program's, the caption of the message.
    explicit App(const char* name) : name_(name) {}
    bool OnInit() override;
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
    bool OnExceptionInMainLoop() override;

  private:
    const char* name_;
};

} // namespace companion
