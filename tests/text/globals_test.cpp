/*
 * Checks that LibraryStartup stamps LibraryStartTick in monotonic milliseconds only on its first
 * call, while InitLibraryGlobals resets EscapeStyle and DefaultGrowBy on every call.
 */
#include "text/globals.h"

#include "text/ptrarray.h"

#include <gtest/gtest.h>

#include <time.h>

namespace {

uint32_t NowMilliseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

TEST(Globals, StartupSetsTheSettingsOnce) {
    // Another test may already have started the library, so the lower bound on the tick only holds
    // when it was still 0.
    const bool first = LibraryStartTick == 0;
    // Non-default values, so the checks below can see them overwritten.
    EscapeStyle = 1;
    DefaultGrowBy = 3;
    const uint32_t before = NowMilliseconds();
    LibraryStartup();
    InitLibraryGlobals();
    const uint32_t after = NowMilliseconds();
    EXPECT_EQ(EscapeStyle, 2);
    EXPECT_EQ(DefaultGrowBy, 16);
    if (first) {
        EXPECT_LE(before, LibraryStartTick);
    }
    EXPECT_NE(LibraryStartTick, 0u);
    EXPECT_LE(LibraryStartTick, after);

    // A second call changes nothing; InitLibraryGlobals itself sets the values again.
    const uint32_t tick = LibraryStartTick;
    EscapeStyle = 1;
    LibraryStartup();
    EXPECT_EQ(EscapeStyle, 1);
    EXPECT_EQ(LibraryStartTick, tick);
    InitLibraryGlobals();
    EXPECT_EQ(EscapeStyle, 2);
}

} // namespace
