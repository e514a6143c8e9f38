#include "text/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace {

TEST(Random, PublishedFirstOutputsForSeed4357) {
    const uint32_t expected[] = {3510405877u, 4290933890u, 2191955339u, 564929546u,  152112058u,
                                 4262624192u, 2687398418u, 268830360u,  1763988213u, 578848526u};
    RandomState& r = SeedRandomDefault();
    EXPECT_EQ(&r, &LibraryRandomState);
    for (uint32_t e : expected)
        EXPECT_EQ(NextRandom(), e);
}

TEST(Random, SeedingForcesTheLowBit) {
    RandomState a, b;
    a.Seed(4357);
    b.Seed(4356);
    EXPECT_TRUE(std::equal(a.state, a.state + RandomState::N, b.state));
    EXPECT_EQ(b.seed, 4356u);
    EXPECT_EQ(b.left, 0);
    a.Seed(0);
    EXPECT_EQ(a.state[0], 1u);
    EXPECT_EQ(a.state[1], 69069u);
}

TEST(Random, RegeneratesEvery624DrawsLikeTheReferenceTwister) {
    RandomState r;
    r.Seed(4357);
    // Load the same seeded words into the standard engine (its text form: the words, then the position;
    // position 624 makes its first draw regenerate), so every regeneration is checked, not only the first.
    std::stringstream words;
    for (int i = 0; i < RandomState::N; ++i)
        words << r.state[i] << ' ';
    words << RandomState::N;
    std::mt19937 ref;
    words >> ref;
    for (int i = 0; i < 3 * RandomState::N + 5; ++i) {
        ASSERT_EQ(r.Next(), ref()) << "draw " << i;
        if (i == RandomState::N - 1) {
            EXPECT_EQ(r.left, 0); // the 625th draw regenerates
        }
    }
}

TEST(Random, NeverSeededStateSeedsItself) {
    RandomState fresh, seeded;
    seeded.Seed(4357);
    EXPECT_EQ(fresh.Next(), seeded.Next());
}

TEST(Random, TimeSeeding) {
    SeedRandomFromTime();
    EXPECT_EQ(LibraryRandomState.left, 0);
    EXPECT_NE(LibraryRandomState.seed, 4357u);
    SeedRandomDefault();
}

} // namespace
