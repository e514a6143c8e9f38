// The clock port: the tick count of timers and the current time of time stamps.
#pragma once

#include <cstdint>

class Clock {
  public:
    virtual ~Clock() = default;
    // Milliseconds of a monotonic clock, wrapping as a 32-bit value.
    virtual uint32_t TickCount() const = 0;
    // Seconds since 1970-01-01 UTC.
    virtual int64_t UtcSeconds() const = 0;
};

// The system's clocks.
class SystemClock : public Clock {
  public:
    uint32_t TickCount() const override;
    int64_t UtcSeconds() const override;
};
