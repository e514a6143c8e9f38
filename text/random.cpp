/*
 * Runs the library's single Mersenne Twister generator: Seed fills the state with a multiplier
 * chain, Next tempers one stored word per draw, and Reload regenerates every word once Next has
 * used them all.
 */
#include "text/random.h"

#include <cstdlib>
#include <ctime>

RandomState LibraryRandomState;

namespace {

constexpr int M = 397;
constexpr uint32_t kMatrix = 0x9908B0DFu, kUpper = 0x80000000u, kLower = 0x7FFFFFFFu;

inline uint32_t Twist(uint32_t far, uint32_t u, uint32_t v) {
    return far ^ (((u & kUpper) | (v & kLower)) >> 1) ^ ((v & 1u) ? kMatrix : 0u);
}

inline uint32_t Temper(uint32_t y) {
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    return y ^ (y >> 18);
}

} // namespace

void RandomState::Seed(uint32_t s) {
    // Forcing the low bit keeps every product odd, so no word is zero; seeds 4 and 5 give one
    // state.
    uint32_t x = s | 1u;
    for (int i = 0; i < N; ++i) {
        state[i] = x;
        x *= 69069u;
    }
    left = 0;
    seed = s;
}

uint32_t RandomState::Reload() {
    // Only a never-seeded state gets here: Next turns its initial left of -1 into -2, so the
    // stored seed is applied first.
    if (left < -1)
        Seed(seed);
    // Word 0 is returned below, so N-1 words remain, starting at word 1.
    left = N - 1;
    next = state + 1;
    uint32_t* x = state;
    int k = 0;
    for (; k < N - M; ++k)
        x[k] = Twist(x[k + M], x[k], x[k + 1]);
    for (; k < N - 1; ++k)
        x[k] = Twist(x[k + M - N], x[k], x[k + 1]);
    x[N - 1] = Twist(x[M - 1], x[N - 1], x[0]);
    return Temper(x[0]);
}

uint32_t RandomState::Next() {
    if (--left < 0)
        return Reload();
    return Temper(*next++);
}

void SeedRandom(uint32_t s) { LibraryRandomState.Seed(s); }

RandomState& SeedRandomDefault() {
    LibraryRandomState.Seed(4357);
    return LibraryRandomState;
}

void SeedRandomFromTime() {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    LibraryRandomState.Seed(static_cast<uint32_t>(std::time(nullptr)));
}

uint32_t ReloadRandom() { return LibraryRandomState.Reload(); }

uint32_t NextRandom() { return LibraryRandomState.Next(); }
