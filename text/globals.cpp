#include "text/globals.h"

#include <time.h>

#include "text/ptrarray.h" // DefaultGrowBy

// The settings below live with the code that owns them; start-up sets each one whose owner is built in.
#if __has_include("text/random.h")
#include "text/random.h"
#define QUILLON_HAS_RANDOM 1
#endif
#if __has_include("text/charclass.h")
#include "text/charclass.h"
#define QUILLON_HAS_CHARCLASS 1
#endif
#if __has_include("text/lineend.h")
#include "text/lineend.h"
#define QUILLON_HAS_LINEEND 1
#endif
#if __has_include("text/files.h")
#include "text/files.h"
#define QUILLON_HAS_FILES 1
#endif

uint32_t LibraryStartTick = 0;

uint32_t GetTickCount32() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

void InitLibraryGlobals() {
#ifdef QUILLON_HAS_RANDOM
    SeedRandomFromTime();
#endif
#ifdef QUILLON_HAS_CHARCLASS
    LibraryCodePage = SetLibraryCodePage();
#endif
#ifdef QUILLON_HAS_LINEEND
    LibraryLineEndStyle = 5;
#endif
#ifdef QUILLON_HAS_FILES
    MaxLoadUnits = 0;
    KeepByteOrder = 0;
#endif
    EscapeStyle = 2;
    DefaultGrowBy = 16;
}

void LibraryStartup() {
    static const bool started = [] {
        LibraryStartTick = GetTickCount32();
#ifdef QUILLON_HAS_RANDOM
        SeedRandomDefault();
#endif
        InitLibraryGlobals();
        return true;
    }();
    (void)started;
}
