#include "platform/memory_room.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace {

std::atomic<void (*)()> memoryShortHandler{nullptr};

// Address space kept aside, mapped without access (it uses no memory), and handed back when it is needed.
struct Room {
    size_t size = 0;
    void* at = nullptr;
    void Keep() {
        if (at || size == 0)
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

// The room of a message box, the thread that shows boxes, and how many boxes it shows. Once a step found memory
// short the room stays handed back until the program is idle again: the step's gauge, its message and the repaints
// after it all have it.
Room messageRoom;
pthread_t mainThread;
int boxesShown = 0;
bool memoryShort = false;

// A step found memory short: the room goes back before the step touches the window again.
void HandBackOnMainThread() {
    if (!pthread_equal(pthread_self(), mainThread))
        return;
    memoryShort = true;
    messageRoom.HandBack();
}

// Touches every page of `bytes` below the caller's frame, then gives their contents back to the system: the stack's
// mapping stays that deep, its pages are made again on use without taking more address space.
__attribute__((noinline)) void GrowStack(size_t bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    volatile unsigned char* area = static_cast<volatile unsigned char*>(__builtin_alloca(bytes));
    for (size_t at = bytes; at >= page; at -= page)
        area[at - page] = 0;
    const uintptr_t low = (reinterpret_cast<uintptr_t>(area) + page - 1) & ~(uintptr_t(page) - 1);
    const uintptr_t high = (reinterpret_cast<uintptr_t>(area) + bytes - page) & ~(uintptr_t(page) - 1);
    if (high > low)
        madvise(reinterpret_cast<void*>(low), high - low, MADV_DONTNEED);
}

} // namespace

void MemoryRanShort() {
    if (void (*handler)() = memoryShortHandler.load())
        handler();
}

void SetMemoryShortHandler(void (*handler)()) { memoryShortHandler.store(handler); }

namespace platform {

void KeepMessageRoom(size_t bytes, size_t stackBytes) {
    mainThread = pthread_self();
    GrowStack(stackBytes);
    messageRoom.size = bytes;
    messageRoom.Keep();
    SetMemoryShortHandler(&HandBackOnMainThread);
}

void MessageRoomIdle() {
    if (boxesShown == 0) {
        memoryShort = false;
        messageRoom.Keep();
    }
}

MessageRoom::MessageRoom() {
    if (boxesShown++ == 0)
        messageRoom.HandBack();
}

MessageRoom::~MessageRoom() {
    if (--boxesShown == 0 && !memoryShort)
        messageRoom.Keep();
}

bool MessageBoxShown() { return boxesShown > 0; }

} // namespace platform
