// The clock of the fuzz targets: one fixed second (2026-01-01 00:00:00 UTC) for every caller of time() in the
// program's code, so that what an input does (an inserted unit's creation date, a chain's TIME and DATE, the seed
// the start draws) is the same on every run, and a finding replays as it was found. Linked into each target, it
// takes the place of the C library's time().
#include <ctime>

extern "C" time_t time(time_t* out) noexcept {
    constexpr time_t kFixed = 1767225600;
    if (out)
        *out = kFixed;
    return kFixed;
}
