#include "filters/similarity.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <new>
#include <vector>

#include "text/charclass.h"
#include "text/textutil.h"

namespace {

// The longest common subsequence by the classic table of two rows of counters.
uint32_t LcsByTable(const char16_t* x, int m, const char16_t* y, int n, bool fold) {
    std::unique_ptr<uint32_t[]> rows(new (std::nothrow) uint32_t[2 * (size_t(m) + 1)]());
    if (!rows)
        return 0;
    uint32_t* prev = rows.get();
    uint32_t* cur = prev + m + 1;
    for (int j = 0; j < n; ++j) {
        const char16_t c = fold ? ToLowerUnit(y[j]) : y[j];
        for (int k = 1; k <= m; ++k) {
            const char16_t u = fold ? ToLowerUnit(x[k - 1]) : x[k - 1];
            cur[k] = u == c ? prev[k - 1] + 1 : std::max(prev[k], cur[k - 1]);
        }
        std::swap(prev, cur);
    }
    return prev[m];
}

// For each distinct unit of x, the bit set of its positions in x: a slot per unit, found through a table of all
// 65,536 units whose entries are valid only when stamped with the current call's generation.
struct PositionMasks {
    std::vector<uint32_t> stamp = std::vector<uint32_t>(65536, 0);
    std::vector<uint32_t> slot = std::vector<uint32_t>(65536, 0);
    std::vector<uint64_t> bits;
    uint32_t generation = 0;
};

// Words of masks past which the bit-parallel form gives way to the table (8 MB).
constexpr size_t kMaxMaskWords = size_t(1) << 20;

} // namespace

uint32_t LcsLength(const char16_t* x, int m, const char16_t* y, int n, bool fold) {
    if (m <= 0 || n <= 0)
        return 0;
    if (m > n) { // the shorter text makes the bit vectors
        std::swap(x, y);
        std::swap(m, n);
    }
    const size_t words = (size_t(m) + 63) / 64;
    thread_local PositionMasks masks;
    if (++masks.generation == 0) {
        std::fill(masks.stamp.begin(), masks.stamp.end(), 0);
        masks.generation = 1;
    }
    const uint32_t gen = masks.generation;
    size_t distinct = 0;
    for (int i = 0; i < m; ++i) {
        const char16_t c = fold ? ToLowerUnit(x[i]) : x[i];
        if (masks.stamp[c] != gen) {
            masks.stamp[c] = gen;
            masks.slot[c] = uint32_t(distinct++);
        }
    }
    if (distinct * words > kMaxMaskWords)
        return LcsByTable(x, m, y, n, fold);
    masks.bits.assign(distinct * words, 0);
    for (int i = 0; i < m; ++i) {
        const char16_t c = fold ? ToLowerUnit(x[i]) : x[i];
        masks.bits[masks.slot[c] * words + size_t(i) / 64] |= uint64_t(1) << (i % 64);
    }
    // Bit i of v is 0 where the common subsequence has grown at position i of x; each unit of y updates v by
    // v = (v + (v & match)) | (v & ~match), with the carry running through the words.
    std::vector<uint64_t> v(words, ~uint64_t(0));
    for (int j = 0; j < n; ++j) {
        const char16_t c = fold ? ToLowerUnit(y[j]) : y[j];
        if (masks.stamp[c] != gen)
            continue;
        const uint64_t* match = masks.bits.data() + masks.slot[c] * words;
        uint64_t carry = 0;
        for (size_t k = 0; k < words; ++k) {
            const uint64_t u = v[k] & match[k];
            uint64_t sum;
            const bool c1 = __builtin_add_overflow(v[k], u, &sum);
            const bool c2 = __builtin_add_overflow(sum, carry, &sum);
            carry = c1 || c2;
            v[k] = sum | (v[k] & ~match[k]);
        }
    }
    uint32_t ones = 0;
    for (size_t k = 0; k < words; ++k) {
        uint64_t w = v[k];
        if (k == words - 1 && m % 64 != 0)
            w &= (uint64_t(1) << (m % 64)) - 1;
        ones += uint32_t(std::popcount(w));
    }
    return uint32_t(m) - ones;
}

float LcsRatioNoCase(const CStrW& a, const CStrW& b) {
    if (a.IsEmpty() || b.IsEmpty())
        return 0.0f;
    if (a.EqualsNoCase(b))
        return 1.0f;
    const uint32_t l = LcsLength(a.GetBuffer(), a.GetLength(), b.GetBuffer(), b.GetLength(), true);
    return float(l) / float(std::max(a.GetLength(), b.GetLength()));
}

float SimilarityRatio(const CStrW& a, const CStrW& b) {
    if (a.IsEmpty() || b.IsEmpty())
        return 0.0f;
    if (a == b)
        return 1.0f;
    const float cs = float(LcsLength(a.GetBuffer(), a.GetLength(), b.GetBuffer(), b.GetLength(), false));
    const float ci = float(LcsLength(a.GetBuffer(), a.GetLength(), b.GetBuffer(), b.GetLength(), true));
    const float d = ci - cs;
    const float r = float(double(ci) - 0.29 * double(d));
    return r / float(std::max(a.GetLength(), b.GetLength()));
}

namespace {

bool HasWordUnit(const CStrW& s) {
    const char16_t* p = s.GetBuffer();
    return std::any_of(p, p + s.GetLength(), IsWordUnit);
}

// The text without its non-word units.
CStrW WordUnitsOnly(const CStrW& s) {
    CStrW out;
    for (int i = 0; i < s.GetLength(); ++i)
        if (IsWordUnit(s.GetBuffer()[i]))
            out.Append(s.GetBuffer()[i]);
    return out;
}

// Non-word units as single spaces between the runs of word units, none at either end.
CStrW WordsSpaced(const CStrW& s) {
    CStrW out;
    bool gap = false;
    for (int i = 0; i < s.GetLength(); ++i) {
        const char16_t c = s.GetBuffer()[i];
        if (!IsWordUnit(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.IsEmpty())
            out.Append(u' ');
        gap = false;
        out.Append(c);
    }
    return out;
}

// Every word unit as 'A', the others kept.
CStrW Shape(const CStrW& s) {
    CStrW out(s);
    for (int i = 0; i < out.GetLength(); ++i)
        if (IsWordUnit(out.GetBuffer()[i]))
            out.SetAt(i, u'A');
    return out;
}

} // namespace

float WordSimilarityRatio(const CStrW& a, const CStrW& b, float threshold) {
    if (a == b)
        return 1.0f;
    if (!HasWordUnit(a) || !HasWordUnit(b)) {
        const float r = SimilarityRatio(b, a);
        return r >= threshold ? r : 0.0f;
    }
    if (SimilarityRatio(WordUnitsOnly(b), WordUnitsOnly(a)) == 0.0f)
        return 0.0f;
    if (threshold != 0.0f && SimilarityRatio(WordsSpaced(b), WordsSpaced(a)) < threshold)
        return 0.0f;
    const CStrArrayW wordsA = SplitWords(a);
    const CStrArrayW wordsB = SplitWords(b);
    const int nA = wordsA.GetCount(), nB = wordsB.GetCount();
    if (nA == 0 || nB == 0)
        return 0.0f;
    // Best sum of word similarities along an alignment of the words, over two rows of cells.
    std::vector<float> rows(2 * (size_t(nA) + 1), 0.0f);
    float* prev = rows.data();
    float* cur = prev + nA + 1;
    int matches = 0;
    for (int j = 0; j < nB; ++j) {
        const CStrW& wordB = *wordsB.ElementAt(j);
        for (int k = 1; k <= nA; ++k) {
            const float s = SimilarityRatio(wordB, *wordsA.ElementAt(k - 1));
            if (double(s) >= 0.639) {
                ++matches;
                cur[k] = s + prev[k - 1];
            } else {
                cur[k] = prev[k] >= cur[k - 1] ? prev[k] : cur[k - 1];
            }
        }
        std::swap(prev, cur);
    }
    if (matches == 0)
        return 0.0f;
    const float w = prev[nA] / float(std::max(nA, nB));
    const float s3 = SimilarityRatio(Shape(b), Shape(a));
    const float f = double(s3) >= 0.95 ? s3 : 0.95f;
    const float r = f * w;
    return double(r) >= 0.3 ? r : 0.0f;
}
