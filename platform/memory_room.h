// Memory that runs short: the word that every catch of it says first, and the room a windowed program keeps aside
// for what it does after that word (unwinding, its one message, the message box that shows it).
#pragma once

#include <cstddef>
#include <new>
#include <stdexcept>

// Said by every catch of memory that ran out (on any thread), before the step makes or shows anything more (its
// gauge, a repaint, its message): the program hands the address space it keeps aside for them back at once, so that
// the failure's own path has memory. The handler (none by default) is set once at start; KeepMessageRoom sets it.
void MemoryRanShort();
void SetMemoryShortHandler(void (*handler)());

// Runs step; false when memory ran out in it (std::bad_alloc, or std::length_error for a size too large), which is
// then caught and said to MemoryRanShort.
template <typename Step> bool RunCatchingNoMemory(Step&& step) {
    try {
        step();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    MemoryRanShort();
    return false;
}

namespace platform {

// Keeps `bytes` of address space aside for message boxes (a toolkit's box takes some megabytes), mapped without
// access so that it uses no memory, and has MemoryRanShort said on the calling thread hand it back (on other threads
// it does nothing: a worker's failure is said again by the step that waits for it). Grows the calling thread's stack
// by stackBytes once: a stack that grows while the address space is used up is refused by the system (SIGSEGV),
// while the pages it keeps are used again. Called once, from the program's main thread, at start.
void KeepMessageRoom(size_t bytes, size_t stackBytes);

// Said when the program is idle again: the step that found memory short has ended and its message is answered, so
// the room is kept aside again (unless a box is still shown).
void MessageRoomIdle();

// Held while a message box is shown (on the main thread): the room is given back for the box, and kept aside again
// once the last box is gone, unless memory ran short meanwhile (then it waits for MessageRoomIdle).
class MessageRoom {
  public:
    MessageRoom();
    ~MessageRoom();
    MessageRoom(const MessageRoom&) = delete;
    MessageRoom& operator=(const MessageRoom&) = delete;
};

// Whether a MessageRoom is held: a message box is shown.
bool MessageBoxShown();

} // namespace platform
