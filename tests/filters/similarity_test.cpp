// The similarity measures: exact single-precision values, and the fast common-subsequence length against the
// two-row table it stands for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filters/similarity.h"
#include "text/charclass.h"
#include "text/globals.h"

namespace {

// Checks the similarity measures to the exact single-precision bit and the fast LcsLength against
// a plain dynamic-programming count. W wraps a UTF-16 string as the CStrW the measures take;
// FloatBits exposes a float's bit pattern so EXPECT_EQ demands the exact value rather than one
// within a tolerance. ReferenceLcs is the slow count that LcsLength must reproduce on random and
// on long inputs. Each test calls LibraryStartup before its first measure.
CStrW W(const std::u16string& s) { return CStrW(s.c_str()); }

uint32_t FloatBits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The common subsequence by the plain two-row table.
uint32_t ReferenceLcs(const std::u16string& x, const std::u16string& y, bool fold) {
    // Slot k holds the longest common subsequence of x[0..k) and the part of y read so far; slot 0
    // stays 0 and stands for an empty prefix of x.
    std::vector<uint32_t> prev(x.size() + 1, 0), cur(x.size() + 1, 0);
    for (char16_t c : y) {
        for (size_t k = 1; k <= x.size(); ++k) {
            const bool same = fold ? ToLowerUnit(x[k - 1]) == ToLowerUnit(c) : x[k - 1] == c;
            // Equal units extend the diagonal; otherwise keep the better of dropping the current
            // unit of y or of x.
            cur[k] = same ? prev[k - 1] + 1 : std::max(prev[k], cur[k - 1]);
        }
        // The finished row becomes prev; every cur slot from 1 up is rewritten on the next pass,
        // so its stale values are never read.
        std::swap(prev, cur);
    }
    // With y empty no row is built and the result is 0.
    return prev[x.size()];
}

TEST(Similarity, ExactValues) {
    LibraryStartup();
    struct Case {
        const char* what;
        float value, expected;
    } cases[] = {
        {"LcsRatioNoCase of two empty texts", LcsRatioNoCase(W(u""), W(u"")), 0.0f},
        {"LcsRatioNoCase of Abc and aBC", LcsRatioNoCase(W(u"Abc"), W(u"aBC")), 1.0f},
        {"LcsRatioNoCase of abcd and abd", LcsRatioNoCase(W(u"abcd"), W(u"abd")), 0.75f},
        {"SimilarityRatio of two empty texts", SimilarityRatio(W(u""), W(u"")), 0.0f},
        {"SimilarityRatio of a text and itself", SimilarityRatio(W(u"same"), W(u"same")), 1.0f},
        {"SimilarityRatio of ABC and abc", SimilarityRatio(W(u"ABC"), W(u"abc")), 0.71000004f},
        {"SimilarityRatio of abc and ABC", SimilarityRatio(W(u"abc"), W(u"ABC")), 0.71000004f},
        {"WordSimilarityRatio of two empty texts", WordSimilarityRatio(W(u""), W(u""), 0.3f), 1.0f},
        {"WordSimilarityRatio of an empty and a full text", WordSimilarityRatio(W(u""), W(u"abc"), 0.3f), 0.0f},
        {"WordSimilarityRatio of the cat and the cat.", WordSimilarityRatio(W(u"the cat"), W(u"the cat."), 0.3f),
         0.949999988f},
        {"WordSimilarityRatio of +++ and ++", WordSimilarityRatio(W(u"+++"), W(u"++"), 0.3f), 0.6666667f},
        {"WordSimilarityRatio of abc and xyz", WordSimilarityRatio(W(u"abc"), W(u"xyz"), 0.3f), 0.0f},
        {"WordSimilarityRatio of + and ++++ under the threshold", WordSimilarityRatio(W(u"+"), W(u"++++"), 0.3f), 0.0f},
        {"WordSimilarityRatio of + and ++++ without threshold", WordSimilarityRatio(W(u"+"), W(u"++++"), 0.0f), 0.25f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatBits(c.value), FloatBits(c.expected)) << c.what << ": " << c.value;
    // As whole percentages: 71, 94 and 66.
    EXPECT_EQ(int(double(SimilarityRatio(W(u"ABC"), W(u"abc"))) * 100.0), 71);
    EXPECT_EQ(int(double(WordSimilarityRatio(W(u"the cat"), W(u"the cat."), 0.3f)) * 100.0), 94);
    EXPECT_EQ(int(double(WordSimilarityRatio(W(u"+++"), W(u"++"), 0.3f)) * 100.0), 66);
}

TEST(Similarity, PunctuationBetweenWordsIsScoredByShapeAlone) {
    LibraryStartup();
    const float r = WordSimilarityRatio(W(u"one two three"), W(u"one, two; three!"), 0.3f);
    EXPECT_GE(r, 0.95f);
    EXPECT_LE(r, 1.0f);
    // Word order and near-words: symmetric measures, and the ones at or above 0.639 count.
    EXPECT_EQ(FloatBits(SimilarityRatio(W(u"Hello World"), W(u"hello world!"))),
              FloatBits(SimilarityRatio(W(u"hello world!"), W(u"Hello World"))));
    EXPECT_GT(WordSimilarityRatio(W(u"the cats sleep"), W(u"the cat sleeps"), 0.3f), 0.3f);
}

TEST(Similarity, FastCommonSubsequenceEqualsTheTable) {
    LibraryStartup();
    // Fixed seed, so a failing round reproduces.
    std::mt19937 rng(12345);
    // ASCII case pairs, an accented pair, a CJK unit, U+0130 and 'i', so folded and unfolded
    // matching can differ.
    const std::u16string alphabet = u"abcABC \u00E9\u00C9\u4E2D\u0130i";
    for (int round = 0; round < 3000; ++round) {
        auto make = [&](size_t maxLength) {
            // Length is rng() % maxLength, from 0 to maxLength - 1, so empty texts occur too.
            std::u16string s(rng() % maxLength, u'a');
            for (char16_t& c : s)
                c = alphabet[rng() % alphabet.size()];
            return s;
        };
        const size_t limit = round < 2000 ? 20 : 300; // one word of bits, then several
        const std::u16string x = make(limit), y = make(limit);
        for (bool fold : {false, true}) {
            ASSERT_EQ(LcsLength(x.data(), int(x.size()), y.data(), int(y.size()), fold), ReferenceLcs(x, y, fold))
                << round << " fold " << fold;
        }
    }
}

TEST(Similarity, LongTextsOfManyDistinctUnitsUseTheTable) {
    LibraryStartup();
    // 9,000 distinct units in each text: too many bit masks, so the two-row table runs; half of them fit.
    std::u16string x(9000, u'a');
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = char16_t(0x4E00 + i);
    std::u16string reversed(x.rbegin(), x.rend()), everyOther;
    for (size_t i = 0; i < x.size(); i += 2)
        everyOther += x[i];
    // everyOther is the 4,500 even-index units then x[0..500). Taking evens below k and then
    // appended units k..499 gives k/2 + 500 - k, at most 500, so the 4,500 evens alone are the
    // longest.
    everyOther += x.substr(0, 500);
    // With all units distinct, the reversal shares only one unit in order.
    EXPECT_EQ(LcsLength(x.data(), int(x.size()), reversed.data(), int(reversed.size()), false), 1u);
    EXPECT_EQ(LcsLength(x.data(), int(x.size()), everyOther.data(), int(everyOther.size()), true), 4500u);
}

} // namespace
