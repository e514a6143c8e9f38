// Memory that cannot be had in a step the user started from the window: a message box, and the program goes on.
// The core's steps say it themselves with what they kept; this is the window's own net under every event handler
// and every call made after an event.
#pragma once

#include <new>
#include <stdexcept>

#include "platform/memory_room.h"

// Shows "Not enough memory is available to complete the operation." over the main window (a text made at start,
// so that saying it takes little memory), once the gauge of the step that ended is gone. A second one while the
// first is shown is not shown again.
void SayNoMemory();

// For a callback that the toolkit's C code runs (where no dialog can show and no exception may leave): the
// message is shown once the program is idle again.
void SayNoMemoryWhenIdle();

// Runs step; memory that cannot be had in it (std::bad_alloc, or std::length_error for a size beyond what can be
// had) is said with SayNoMemory instead of leaving it.
template <typename Step> void CatchNoMemory(Step&& step) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        SayNoMemory();
    } catch (const std::length_error&) {
        SayNoMemory();
    }
}

// Held while a message box is shown: the address space kept aside for it while none is shown is given back for the
// box (platform/memory_room.h).
using platform::MessageRoom;

// Makes the text that SayNoMemory shows, keeps the address space of a message box aside, has the core's
// MemoryRanShort hand it back, and grows the calling thread's stack by its deepest use once: a stack that grows
// while the address space is used up is refused by the system (SIGSEGV), while the pages it keeps are used again.
// Called once, from the main thread, at start.
void PrepareNoMemory();
