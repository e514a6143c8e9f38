// The library's pseudo-random generator: MT19937 (624 words) seeded by the 69069 multiplier chain with the
// lowest bit of the seed forced to 1. The generation and tempering are those of the published MT19937; the
// seeding differs from std::mt19937's.
#pragma once

#include <cstdint>

struct RandomState {
    static constexpr int N = 624;

    uint32_t state[N + 1] = {}; // the 625th word is never used
    uint32_t* next = state;     // the word the next draw tempers
    int32_t left = -1;          // words left before the next regeneration; below -1 the regeneration seeds first
    uint32_t seed = 4357;       // the last seed given

    void Seed(uint32_t s);
    uint32_t Reload();
    uint32_t Next();
};

// The process-wide generator. The program draws from it on its user-interface thread only.
extern RandomState LibraryRandomState;

void SeedRandom(uint32_t s);
RandomState& SeedRandomDefault(); // seed 4357
void SeedRandomFromTime();        // srand(time) for the C generator, then SeedRandom(time)
uint32_t ReloadRandom();
uint32_t NextRandom();
