/*
 * The system clock port: GetTickCount32 for timer ticks, std::time for UTC seconds.
 */
#include "editor/core/clock.h"

#include <ctime>

#include "text/globals.h"

uint32_t SystemClock::TickCount() const { return GetTickCount32(); }

int64_t SystemClock::UtcSeconds() const { return static_cast<int64_t>(std::time(nullptr)); }
