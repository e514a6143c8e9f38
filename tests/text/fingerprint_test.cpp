/*
 * Checks the text fingerprint and the sorted fingerprint array. ComputeTextFingerprint is compared
 * with zlib's crc32 and adler32 over the bytes of the text's 16-bit units. CFingerprintArray is
 * kept ordered by keyHigh, then keyLow. Find yields the first index of an equal run, or -1, and
 * InsertAt returns 1 or 0 for whether it inserted.
 */
#include "text/fingerprint.h"

#include <gtest/gtest.h>

#include <vector>

#include <zlib.h>

namespace {

// Packs each entry as keyHigh*100+keyLow so an order can be compared as one vector; an entry with
// keyLow 2 and keyHigh 0 gives 2.
std::vector<uint32_t> Keys(const CFingerprintArray& a) {
    std::vector<uint32_t> out;
    for (int i = 0; i < a.GetCount(); ++i)
        out.push_back(a.ElementAt(i)->keyHigh * 100 + a.ElementAt(i)->keyLow);
    return out;
}

TEST(TextFingerprint, BothChecksumsStartAtZero) {
    CStrW text(u"ab");
    const unsigned char bytes[] = {'a', 0, 'b', 0};
    TextFingerprint key = ComputeTextFingerprint(text);
    EXPECT_EQ(key.crc32, crc32(0, bytes, 4));
    EXPECT_EQ(key.adler32, adler32(0, bytes, 4));
    // adler32 is usually seeded with 1, so this shows the fingerprint seeds it with 0.
    EXPECT_NE(key.adler32, adler32(1, bytes, 4));
    EXPECT_EQ(ComputeTextFingerprint(CStrW()), TextFingerprint{});
    EXPECT_NE(ComputeTextFingerprint(CStrW(u"ab")), ComputeTextFingerprint(CStrW(u"ba")));
}

TEST(FingerprintArray, FindGivesTheFirstOfAnEqualRun) {
    CFingerprintArray a;
    EXPECT_EQ(a.Find(1, 1), -1);
    for (uint32_t k : {1u, 2u, 2u, 2u, 3u}) {
        FingerprintEntry e(k, 0, static_cast<int>(k));
        a.Add(&e);
    }
    EXPECT_EQ(a.Find(2, 0), 1);
    EXPECT_EQ(a.Find(1, 0), 0);
    EXPECT_EQ(a.Find(3, 0), 4);
    EXPECT_EQ(a.Find(4, 0), -1);
    EXPECT_EQ(a.Find(0, 0), -1);
    EXPECT_EQ(a.Find(2, 1), -1);
}

// Keys i/3*2 make runs of three even keys with the odd keys absent. For n=7 the keys are
// 0,0,0,2,2,2,4, so Find(2,0) must be 3 and Find(1,0) must be -1. Sizes 1 to 40 cover the search's
// boundary cases.
TEST(FingerprintArray, FindAgreesWithALinearScanOnSortedArrays) {
    for (int n = 1; n <= 40; ++n) {
        CFingerprintArray a;
        for (int i = 0; i < n; ++i) {
            FingerprintEntry e(static_cast<uint32_t>(i / 3 * 2), 0, i);
            a.Add(&e);
        }
        for (uint32_t key = 0; key <= static_cast<uint32_t>(n); ++key) {
            int expected = -1;
            for (int i = 0; i < n && expected < 0; ++i)
                if (a.ElementAt(i)->keyLow == key)
                    expected = i;
            EXPECT_EQ(a.Find(key, 0), expected) << n << " " << key;
        }
    }
}

TEST(FingerprintArray, InsertSortedOrdersByHighThenLowKey) {
    CFingerprintArray a;
    a.InsertSorted(FingerprintEntry(1, 2, 0));
    a.InsertSorted(FingerprintEntry(5, 1, 1));
    a.InsertSorted(FingerprintEntry(0xFFFFFFFF, 1, 2));
    a.InsertSorted(FingerprintEntry(1, 1, 3));
    ASSERT_EQ(a.GetCount(), 4);
    EXPECT_EQ(a.ElementAt(0)->index, 3);
    EXPECT_EQ(a.ElementAt(1)->index, 1);
    EXPECT_EQ(a.ElementAt(2)->index, 2); // keyLow 0xFFFFFFFF after keyLow 5 under the same keyHigh
    EXPECT_EQ(a.ElementAt(3)->index, 0);

    // A key already present goes in front of its equal run, so Find returns the new entry.
    a.InsertSorted(FingerprintEntry(5, 1, 9));
    EXPECT_EQ(a.Find(5, 1), 1);
    EXPECT_EQ(a.ElementAt(1)->index, 9);
    EXPECT_EQ(a.ElementAt(2)->index, 1);
}

TEST(FingerprintArray, InsertAtPositions) {
    CFingerprintArray a;
    FingerprintEntry first(1, 0, 0), second(2, 0, 1), third(3, 0, 2);
    EXPECT_EQ(a.InsertAt(-1, &first), 1); // -1 on an empty array: position 0
    EXPECT_EQ(a.InsertAt(-1, &second), 1); // before the last entry
    EXPECT_EQ(Keys(a), (std::vector<uint32_t>{2, 1}));
    // -2 on two entries is refused: the call returns 0 and inserts nothing, which is why the count
    // ends at 4 after five calls.
    EXPECT_EQ(a.InsertAt(-2, &third), 0);
    EXPECT_EQ(a.InsertAt(7, &third), 1);   // past the end: appended
    EXPECT_EQ(a.InsertAt(1, nullptr), 1);  // a default entry
    EXPECT_EQ(a.ElementAt(1)->keyLow, 0xFFFFFFFFu);
    EXPECT_EQ(a.ElementAt(1)->index, -1);
    EXPECT_EQ(a.GetCount(), 4);
    EXPECT_EQ(a.ElementAt(3)->keyLow, 3u);
}

} // namespace
