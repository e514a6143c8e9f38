/*
 * Holds the start-up tick and runs the library's one-time start-up. LibraryStartup records the
 * tick and seeds the generator with its fixed seed, then InitLibraryGlobals reseeds from the clock
 * and resets the shared settings.
 */
#include "text/globals.h"

#include <time.h>

#include "text/charclass.h"
#include "text/encoding.h"
#include "text/files.h"
#include "text/lineend.h"
#include "text/ptrarray.h"
#include "text/random.h"

// The settings set here live with the code that owns them.

uint32_t LibraryStartTick = 0;

uint32_t GetTickCount32() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void InitLibraryGlobals() {
    SeedRandomFromTime();
    LibraryCodePage = SetLibraryCodePage();
    LibraryLineEndStyle = 5;
    MaxLoadUnits = 0;
    KeepByteOrder = 0;
    EscapeStyle = 2;
    DefaultGrowBy = 16;
}

void LibraryStartup() {
    // A function-local static runs the lambda once, even when the first calls are concurrent;
    // later calls only read started.
    static const bool started = [] {
        LibraryStartTick = GetTickCount32();
        SeedRandomDefault();
        InitLibraryGlobals();
        return true;
    }();
    (void)started;
}
