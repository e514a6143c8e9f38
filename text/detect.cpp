// Encoding and line-end detection.
#include "text/detect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/encoding.h"
#include "text/filereader.h"
#include "text/files.h"
#include "text/mappedfile.h"

namespace {

using Byte = unsigned char;

// Units are read from bytes little-endian (the first byte lowest), whatever the buffer's alignment.
inline uint16_t Load16(const Byte* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t Load32(const Byte* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

inline bool BadUtf16Unit(uint32_t u) { return u >= 0xFFFE || u - 0xFDD0 < 0x20; }
// IsValidCodePoint, inlined for the scan.
inline bool GoodCodePoint(uint32_t c) {
    return c <= 0x10FFFF && c - 0xD800 >= 0x800 && c - 0xFDD0 >= 0x20 && (c & 0xFFFE) != 0xFFFE;
}
inline bool IsControlByte(unsigned b) { return b < 0x20 && b != 0x09 && b != 0x0A && b != 0x0D; }

// ---- line ends ----

// The line-end state of Width-byte units fed in order, possibly in several pieces. CR and LF are taken in
// either byte order (0x0D or 0x0D << 8 * (Width - 1), likewise for LF).
template <int Width> class LineEndScanner {
  public:
    void Feed(const Byte* p, int64_t units) {
        const Byte* const end = p + units * Width;
#if defined(__SSE2__)
        if constexpr (Width == 2) p = FeedBlocks(p, end);
#endif
        FeedUnits(p, end);
    }
    // What feeding later's units after these gives, when later's first unit is no CR or LF (in either byte order).
    void Join(const LineEndScanner& later) {
        seenCR_ |= later.seenCR_;
        seenLF_ |= later.seenLF_;
        seenCRLF_ |= later.seenCRLF_;
        seenLFCR_ |= later.seenLFCR_;
        prev_ = later.prev_;
    }
    int Result() const {
        if (seenLFCR_) return seenCRLF_ ? LineEndMixed : LineEndLFCR;
        if (seenCRLF_) return LineEndCRLF;
        if (seenCR_) return seenLF_ ? LineEndMixed : LineEndCR;
        return seenLF_ ? LineEndLF : LineEndNone;
    }

  private:
    static constexpr uint32_t kCR = 0x0D, kLF = 0x0A;
    static constexpr uint32_t kCRSwapped = kCR << (8 * (Width - 1)), kLFSwapped = kLF << (8 * (Width - 1));

    // The units of [p, end) one line end at a time.
    void FeedUnits(const Byte* p, const Byte* end) {
        while (p < end) {
            const Byte* q = FindCandidate(p, end);
            if (q != p) prev_ = 0; // other units in between
            if (q == end) return;
            const uint32_t u = Unit(q);
            if (u == kCR || u == kCRSwapped) {
                if (prev_ == 0) prev_ = kCR;
                else if (prev_ == kLF) { prev_ = 0; seenLFCR_ = true; }
                seenCR_ = true;
            } else if (u == kLF || u == kLFSwapped) {
                if (prev_ == 0) prev_ = kLF;
                else if (prev_ == kCR) { prev_ = 0; seenCRLF_ = true; }
                seenLF_ = true;
            } else {
                prev_ = 0;
            }
            p = q + Width;
        }
    }

#if defined(__SSE2__)
    // 16-bit units, 32 at a time: a block whose line ends are all of one simple form (lone CR LF pairs, or
    // only LFs, or only CRs, none of them at the block's first unit, where the state of the last block
    // would matter) sets the state at once; other blocks go unit by unit. Returns where the blocks end.
    const Byte* FeedBlocks(const Byte* p, const Byte* end) {
        const __m128i cr = _mm_set1_epi16(0x000D), lf = _mm_set1_epi16(0x000A);
        const __m128i crSwapped = _mm_set1_epi16(0x0D00), lfSwapped = _mm_set1_epi16(0x0A00);
        // One bit per unit, in the order of the units.
        auto masks = [&](const Byte* q, uint32_t& crBits, uint32_t& lfBits) {
            __m128i c[4], l[4];
            for (int k = 0; k < 4; ++k) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16 * k));
                c[k] = _mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, crSwapped));
                l[k] = _mm_or_si128(_mm_cmpeq_epi16(v, lf), _mm_cmpeq_epi16(v, lfSwapped));
            }
            crBits = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(c[0], c[1]))) |
                     uint32_t(_mm_movemask_epi8(_mm_packs_epi16(c[2], c[3]))) << 16;
            lfBits = uint32_t(_mm_movemask_epi8(_mm_packs_epi16(l[0], l[1]))) |
                     uint32_t(_mm_movemask_epi8(_mm_packs_epi16(l[2], l[3]))) << 16;
        };
        for (; end - p >= 64; p += 64) {
            uint32_t crBits, lfBits;
            masks(p, crBits, lfBits);
            const uint32_t any = crBits | lfBits;
            if (any == 0) {
                prev_ = 0;
                continue;
            }
            if ((any & 1) == 0) { // the first unit resets the state
                if (lfBits == crBits << 1 && ((lfBits << 1) & crBits) == 0 && (any >> 31) == 0) {
                    seenCR_ = seenLF_ = seenCRLF_ = true; // CR LF pairs with other units around each
                    prev_ = 0;
                    continue;
                }
                if (crBits == 0) { // LFs only: runs of them pair with nothing
                    seenLF_ = true;
                    prev_ = lfBits >> 31 ? kLF : 0;
                    continue;
                }
                if (lfBits == 0) {
                    seenCR_ = true;
                    prev_ = crBits >> 31 ? kCR : 0;
                    continue;
                }
            }
            FeedUnits(p, p + 64);
        }
        return p;
    }
#endif

    static uint32_t Unit(const Byte* p) {
        if constexpr (Width == 1) return *p;
        else if constexpr (Width == 2) return Load16(p);
        else return Load32(p);
    }
    static bool IsCandidate(uint32_t u) { return u == kCR || u == kLF || u == kCRSwapped || u == kLFSwapped; }

    // The first unit in [p, end) that is a CR or LF in either byte order, or end.
    static const Byte* FindCandidate(const Byte* p, const Byte* end) {
        if constexpr (Width == 1) {
            return reinterpret_cast<const Byte*>(lineend_detail::FindEitherUnit(
                reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end), '\r', '\n'));
        } else {
#if defined(__SSE2__)
            if constexpr (Width == 2) {
                const __m128i a = _mm_set1_epi16(0x000D), b = _mm_set1_epi16(0x000A);
                const __m128i c = _mm_set1_epi16(0x0D00), d = _mm_set1_epi16(0x0A00);
                while (end - p >= 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                    const __m128i eq = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b)),
                                                    _mm_or_si128(_mm_cmpeq_epi16(v, c), _mm_cmpeq_epi16(v, d)));
                    const unsigned m = unsigned(_mm_movemask_epi8(eq));
                    if (m) return p + __builtin_ctz(m);
                    p += 16;
                }
            }
#endif
            while (p < end && !IsCandidate(Unit(p))) p += Width;
            return p;
        }
    }

    uint32_t prev_ = 0;
    bool seenCR_ = false, seenLF_ = false, seenCRLF_ = false, seenLFCR_ = false;
};

template <int Width> int DetectLineEnds(const void* units, int64_t n) {
    if (!units || n < 1) return LineEndNone;
    LineEndScanner<Width> scan;
    scan.Feed(static_cast<const Byte*>(units), n);
    return scan.Result();
}

// ---- UTF-8 patterns ----

class Utf8Checker {
  public:
    void Feed(const Byte* p, int64_t n) {
        const Byte* const end = p + n;
        while (ok_ && p < end) {
            if (want_ > 0) { // a sequence begun in an earlier piece
                if ((*p++ & 0xC0) != 0x80) ok_ = false;
                else --want_;
                continue;
            }
#if defined(__SSE2__)
            if (end - p >= 16) { // skip ASCII sixteen bytes at a time, or up to the next high byte
                const unsigned m = unsigned(_mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
                if (m == 0) {
                    p += 16;
                    continue;
                }
                p += __builtin_ctz(m);
            }
#endif
            const Byte b = *p++;
            if (b < 0x80) continue;
            int need;
            if ((b & 0xE0) == 0xC0) need = 1;
            else if ((b & 0xF0) == 0xE0) need = 2;
            else if ((b & 0xF8) == 0xF0) need = 3;
            else {
                ok_ = false;
                return;
            }
            if (end - p < need) { // the sequence goes on in the next piece
                want_ = need;
                continue;
            }
            for (int k = 0; k < need; ++k)
                if ((p[k] & 0xC0) != 0x80) ok_ = false;
            p += need;
        }
    }
    bool Valid() const { return ok_; } // a sequence cut off by the end still counts as valid

  private:
    int want_ = 0;
    bool ok_ = true;
};

// ---- the decision list ----

struct BufferFacts {
    uint64_t ctrlEven = 0, ctrlOdd = 0; // control bytes at even and at odd offsets
    bool highByte = false, zeroByte = false;
    bool bad16le = false, bad16be = false, bad32le = false, bad32be = false;
    uint64_t zeroUnitsEven = 0, zeroUnitsOdd = 0; // zero 16-bit units at even and odd unit positions
    bool utf8 = true;
    int le8 = LineEndNone, le16 = LineEndNone;
};

// Control, high and zero bytes of len bytes that begin at an even offset of the buffer.
void CountBytes(const Byte* p, uint64_t len, BufferFacts& f) {
    uint64_t i = 0;
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi8(0x1F), tab = _mm_set1_epi8(0x09), lf = _mm_set1_epi8(0x0A),
                  cr = _mm_set1_epi8(0x0D), zero = _mm_setzero_si128();
    const __m128i lowBytes = _mm_set1_epi16(0x00FF);
    unsigned high = 0, zeros = 0;
    while (i + 16 <= len) {
        // Per-lane counts of control bytes (at most 255 rounds), then summed by parity of the offset.
        __m128i counts = zero;
        for (int round = 0; round < 255 && i + 16 <= len; ++round, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, top), v); // v <= 0x1F
            const __m128i text =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, cr));
            counts = _mm_sub_epi8(counts, _mm_andnot_si128(text, low));
            high |= unsigned(_mm_movemask_epi8(v));
            zeros |= unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
        }
        const __m128i even = _mm_sad_epu8(_mm_and_si128(counts, lowBytes), zero);
        const __m128i odd = _mm_sad_epu8(_mm_srli_epi16(counts, 8), zero);
        f.ctrlEven += uint64_t(_mm_cvtsi128_si32(even)) + uint64_t(_mm_extract_epi16(even, 4));
        f.ctrlOdd += uint64_t(_mm_cvtsi128_si32(odd)) + uint64_t(_mm_extract_epi16(odd, 4));
    }
    f.highByte |= high != 0;
    f.zeroByte |= zeros != 0;
#endif
    for (; i < len; ++i) {
        const Byte c = p[i];
        if (IsControlByte(c)) ++(i & 1 ? f.ctrlOdd : f.ctrlEven);
        f.highByte |= c >= 0x80;
        f.zeroByte |= c == 0;
    }
}

// The facts of the decision list up to its last step, gathered over n bytes fed in order in chunks that stay in
// the cache: every piece fed but the last begins where the one before ended and is a multiple of 64 KiB long.
class FactGatherer {
  public:
    static constexpr uint64_t kChunk = 64 * 1024; // a multiple of 4, so unit positions keep their parity

    // A length that is no multiple of the unit size makes no candidate: nothing to test then.
    explicit FactGatherer(uint64_t n)
        : bad16le_(n % 2 != 0), bad16be_(bad16le_), bad32le_(n % 4 != 0), bad32be_(bad32le_), units16_(n / 2) {}

    // The len bytes at p, which stand at offset off of the buffer.
    void Feed(const Byte* p, uint64_t len, uint64_t off) {
        for (uint64_t at = 0; at < len; at += kChunk)
            FeedChunk(p + at, len - at < kChunk ? len - at : kChunk, off + at);
    }

    void Finish(BufferFacts& f) const {
        f = facts_;
        f.bad16le = bad16le_;
        f.bad16be = bad16be_;
        f.bad32le = bad32le_;
        f.bad32be = bad32be_;
        f.zeroUnitsEven = z0_;
        f.zeroUnitsOdd = z1_;
        f.utf8 = u8_.Valid();
        f.le8 = le8_.Result();
        f.le16 = le16_.Result();
    }

  private:
    void FeedChunk(const Byte* p, uint64_t len, uint64_t off) {
        CountBytes(p, len, facts_);
        // The 32-bit readings of text fail at once; the zero units only count while one of them holds.
        for (uint64_t g = 0; g < len / 4 && !(bad32le_ && bad32be_); ++g) {
            const uint32_t w = Load32(p + 4 * g);
            bad32le_ |= !GoodCodePoint(w);
            bad32be_ |= !GoodCodePoint(__builtin_bswap32(w));
            z0_ += (w & 0xFFFF) == 0;
            z1_ += (w >> 16) == 0;
        }
        // Every refused 16-bit unit holds a byte FD or FF; blocks without one are skipped.
        for (uint64_t i = 0; i + 2 <= len && !(bad16le_ && bad16be_);) {
#if defined(__SSE2__)
            if (len - i >= 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
                const __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xFD))),
                                                 _mm_cmpeq_epi8(v, _mm_set1_epi8(char(0xFF))));
                if (_mm_movemask_epi8(hit) == 0) {
                    i += 16;
                    continue;
                }
            }
#endif
            for (const uint64_t stop = i + 16 < len ? i + 16 : len; i + 2 <= stop; i += 2) {
                const uint32_t u = Load16(p + i);
                bad16le_ |= BadUtf16Unit(u);
                bad16be_ |= BadUtf16Unit(__builtin_bswap16(uint16_t(u)));
            }
        }
        u8_.Feed(p, int64_t(len));
        le8_.Feed(p, int64_t(len));
        const uint64_t firstUnit = off / 2, lastUnit = (off + len) / 2 < units16_ ? (off + len) / 2 : units16_;
        le16_.Feed(p, int64_t(lastUnit - firstUnit));
    }

    BufferFacts facts_;
    bool bad16le_, bad16be_, bad32le_, bad32be_;
    uint64_t units16_;
    uint64_t z0_ = 0, z1_ = 0;
    Utf8Checker u8_;
    LineEndScanner<1> le8_;
    LineEndScanner<2> le16_;
};

// The byte values at even and at odd offsets. Eight tables, one per offset mod 8, so that a repeated
// byte value does not wait for its own previous count.
void ByteHistogram(const Byte* b, uint64_t n, uint64_t (&hist)[2][256]) {
    constexpr uint64_t kChunk = 64 * 1024; // a chunk's counts fit 32 bits
    for (uint64_t off = 0; off < n; off += kChunk) {
        const uint64_t len = n - off < kChunk ? n - off : kChunk;
        const Byte* p = b + off;
        uint32_t c[8][256] = {};
        const uint64_t octets = len / 8;
        for (uint64_t o = 0; o < octets; ++o, p += 8) {
            ++c[0][p[0]];
            ++c[1][p[1]];
            ++c[2][p[2]];
            ++c[3][p[3]];
            ++c[4][p[4]];
            ++c[5][p[5]];
            ++c[6][p[6]];
            ++c[7][p[7]];
        }
        for (int k = 0; k < 8; ++k)
            for (int v = 0; v < 256; ++v) hist[k & 1][v] += c[k][v];
        for (uint64_t i = octets * 8; i < len; ++i) ++hist[i & 1][b[off + i]]; // chunks start at even offsets
    }
}

// 1 - sqrt(256/255 * S), S the sum over the used bins of (share - 1/256)^2; each byte adds 2/n to its bin.
double Flatness(const uint64_t* hist, uint64_t n) {
    double s = 0;
    for (int v = 0; v < 256; ++v) {
        if (!hist[v]) continue;
        const double d = 2.0 * double(hist[v]) / double(n) - 1.0 / 256;
        s += d * d;
    }
    return 1 - std::sqrt(256.0 / 255.0 * s);
}

// Where the classification reads its bytes: a buffer, or a file read in pieces. A pass hands the bytes from the
// start, in order, to take(p, len, offset) until take returns false; every piece but the last is a multiple of
// 64 KiB long. A pass over a file that cannot be read (or ends early: another program cut it short) fails.
class ByteSource {
  public:
    using Take = std::function<bool(const Byte*, size_t, uint64_t)>;
    virtual ~ByteSource() = default;
    uint64_t Size() const { return size_; }
    // The first min(Size(), 4) bytes.
    const Byte* Head() const { return head_; }
    virtual bool Pass(const Take& take) = 0;

  protected:
    uint64_t size_ = 0;
    Byte head_[4] = {};
};

class BufferSource : public ByteSource {
  public:
    BufferSource(const void* buffer, uint64_t n) : bytes_(static_cast<const Byte*>(buffer)) {
        size_ = bytes_ ? n : 0;
        if (size_ > 0) std::memcpy(head_, bytes_, size_t(size_ < 4 ? size_ : 4));
    }
    bool Pass(const Take& take) override {
        if (size_ > 0) take(bytes_, size_t(size_), 0);
        return true;
    }

  private:
    const Byte* bytes_;
};

// A file read into memory of this program's own: another program that cuts the file short while it is classified
// makes the reading fail, where the pages of a mapping would fault. A file that cannot be opened, an empty one and
// one a mapping would refuse (CMappedFile::kMaxMappedBytes or more) have no bytes; Error() tells why a reading
// failed (0 for those).
class FileSource : public ByteSource {
  public:
    explicit FileSource(const CStrW& path) {
        if (!file_.Open(NameBytesFromPath(path).c_str())) {
            error_ = file_.Error();
            return;
        }
        if (file_.GetSize() >= CMappedFile::kMaxMappedBytes) return;
        size_ = file_.GetSize();
        if (!file_.ReadAt(head_, size_t(size_ < 4 ? size_ : 4), 0)) Fail();
    }
    bool Pass(const Take& take) override {
        if (!error_ && file_.ForEachPiece(0, size_, take)) return true;
        Fail();
        return false;
    }
    // 0, the system's error, or CFileReader::kChanged.
    int Error() const { return error_; }

  private:
    void Fail() {
        if (!error_) error_ = file_.Error();
        size_ = 0;
    }
    CFileReader file_;
    int error_ = 0;
};

struct Classification {
    int kind = EncodingUndetermined;
    int order = ByteOrderNone;
    bool haveLineEnds = false; // le8 and le16 were gathered
    int le8 = LineEndNone, le16 = LineEndNone;
    bool failed = false; // the source could not be read: kind 0
};

// Whether the bytes hold `encoding="utf-8"`, read up to where it is found.
bool HoldsUtf8Declaration(ByteSource& s, bool& failed) {
    static constexpr char kDeclaration[] = "encoding=\"utf-8\"";
    constexpr size_t kLength = sizeof kDeclaration - 1;
    bool found = false;
    Byte join[2 * kLength]; // the end of the piece before and the start of this one
    size_t kept = 0;
    failed = !s.Pass([&](const Byte* p, size_t len, uint64_t) {
        const size_t head = len < kLength - 1 ? len : kLength - 1;
        std::memcpy(join + kept, p, head);
        found = memmem(join, kept + head, kDeclaration, kLength) != nullptr ||
                memmem(p, len, kDeclaration, kLength) != nullptr;
        kept = len < kLength - 1 ? 0 : kLength - 1;
        std::memcpy(join, p + len - kept, kept);
        return !found;
    });
    return found && !failed;
}

Classification Classify(ByteSource& s) {
    Classification c;
    auto result = [&](int kind, int order = ByteOrderNone) {
        c.kind = kind;
        c.order = order;
        return c;
    };
    auto failure = [&] {
        c = Classification{};
        c.failed = true;
        return c;
    };
    const Byte* const b = s.Head();
    const uint64_t n = s.Size();
    if (n == 0) return result(EncodingUndetermined);
    if (n == 1) return result(b[0] < 0x80 || !IsValidUtf8(1, b) ? EncodingAnsi : EncodingUndetermined);
    if (n % 4 == 0) {
        if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) return result(EncodingUtf32, ByteOrderLE);
        if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) return result(EncodingUtf32, ByteOrderBE);
    }
    if (n % 2 == 0) {
        if (b[0] == 0xFF && b[1] == 0xFE) return result(EncodingUtf16, ByteOrderLE);
        if (b[0] == 0xFE && b[1] == 0xFF) return result(EncodingUtf16, ByteOrderBE);
    }

    BufferFacts f;
    {
        FactGatherer gather(n);
        if (!s.Pass([&](const Byte* p, size_t len, uint64_t off) {
                gather.Feed(p, len, off);
                return true;
            }))
            return failure();
        gather.Finish(f);
    }
    c.haveLineEnds = true;
    c.le8 = f.le8;
    c.le16 = f.le16;
    const double dn = double(n);
    const bool utf32Candidate = n % 4 == 0 && (!f.bad32le || !f.bad32be);
    const bool utf16Candidate = n % 2 == 0 && (!f.bad16le || !f.bad16be);
    const uint64_t ctrlEven = f.ctrlEven, ctrlOdd = f.ctrlOdd;
    const bool highByte = f.highByte, zeroByte = f.zeroByte;

    if (!utf32Candidate && !utf16Candidate) {
        const double r = double(ctrlEven + ctrlOdd) / dn;
        if (r > 0.8) return result(EncodingBinary);
        if (n > 10 && r > 0.1) return result(EncodingBinary);
        if (n == 2) return result(!highByte || !f.utf8 ? EncodingAnsi : EncodingUndetermined);
    }
    // After the complete sequence EF BB BF the whole buffer is valid exactly when the rest is.
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return result(n == 3 || f.utf8 ? EncodingUtf8 : EncodingAnsi);
    const bool u8 = f.utf8;
    if (n == 3) return result(u8 && highByte ? EncodingUndetermined : EncodingAnsi);
    if (utf32Candidate) {
        const double quarter = double(n / 4);
        if (double(f.zeroUnitsOdd) / quarter > 0.5) return result(EncodingUtf32, ByteOrderLE);
        if (double(f.zeroUnitsEven) / quarter > 0.5) return result(EncodingUtf32, ByteOrderBE);
    }
    uint64_t cOdd = 0, cEven = 0;
    if (utf16Candidate) {
        cOdd = ctrlOdd;
        cEven = ctrlEven;
        const double half = double(n / 2);
        if (double(cOdd) / half > 0.5) return result(EncodingUtf16, ByteOrderLE);
        if (double(cEven) / half > 0.5) return result(EncodingUtf16, ByteOrderBE);
    }
    const int bo = cOdd < cEven ? ByteOrderBE : ByteOrderLE;
    if (!u8) return utf16Candidate && zeroByte ? result(EncodingUtf16, bo) : result(EncodingAnsi);
    if (utf16Candidate && !highByte) return result(EncodingAnsi);
    if (!zeroByte && !highByte) {
        bool failed = false;
        const bool declared = HoldsUtf8Declaration(s, failed);
        if (failed) return failure();
        return result(declared ? EncodingUtf8 : EncodingAnsi);
    }
    if (f.le16 != LineEndMixed && f.le16 != LineEndNone && (f.le8 == LineEndMixed || f.le8 == LineEndNone))
        return result(EncodingUtf16, bo);

    uint64_t hist[2][256] = {};
    if (!s.Pass([&](const Byte* p, size_t len, uint64_t) {
            ByteHistogram(p, len, hist); // pieces start at even offsets
            return true;
        }))
        return failure();
    const double fEven = Flatness(hist[0], n), fOdd = Flatness(hist[1], n);
    double m = fEven < fOdd ? fEven : fOdd;
    if (ctrlEven + ctrlOdd == 0) m *= 2;
    if (m >= 0.3) return result(EncodingUtf8);
    if (cOdd > 0 || cEven > 0) return result(EncodingUtf16, bo);
    return result(EncodingUtf16, fEven < fOdd ? ByteOrderBE : ByteOrderLE);
}

// The line-end style of the source's bytes in Width-byte units; LineEndNone with failed set when the source
// cannot be read.
template <int Width> int LineEndsOf(ByteSource& s, bool& failed) {
    LineEndScanner<Width> scan;
    failed = !s.Pass([&](const Byte* p, size_t len, uint64_t) {
        scan.Feed(p, int64_t(len / Width)); // pieces are whole units, but for the last
        return true;
    });
    return failed ? LineEndNone : scan.Result();
}

// Kind, byte order and line-end style of the source's bytes. Without utf16LineEnds, the style of a UTF-16 text
// that the classification did not read is -1. false when the source could not be read: kind 0 then.
bool DetectSource(ByteSource& s, int& kind, int& byteOrder, int& lineEndStyle, bool utf16LineEnds = true) {
    lineEndStyle = LineEndNone;
    const Classification c = Classify(s);
    kind = c.kind;
    byteOrder = c.order;
    bool failed = c.failed;
    switch (c.kind) {
    case EncodingUtf32: lineEndStyle = LineEndsOf<4>(s, failed); break;
    case EncodingUtf16: lineEndStyle = c.haveLineEnds ? c.le16 : utf16LineEnds ? LineEndsOf<2>(s, failed) : -1; break;
    case EncodingAnsi:
    case EncodingUtf8: lineEndStyle = c.haveLineEnds ? c.le8 : LineEndsOf<1>(s, failed); break;
    default: break;
    }
    if (failed) {
        kind = EncodingUndetermined;
        byteOrder = ByteOrderNone;
        lineEndStyle = LineEndNone;
    }
    return !failed;
}

} // namespace

int DetectTextEncoding(int& byteOrder, const void* buffer, int64_t n) {
    BufferSource source(buffer, n > 0 ? uint64_t(n) : 0);
    const Classification c = Classify(source);
    byteOrder = c.order;
    return c.kind;
}

int DetectFileEncoding(const char16_t* path, int& byteOrder, int& lineEndStyle) {
    FileSource source(path ? CStrW(path) : CStrW());
    int kind = EncodingUndetermined;
    DetectSource(source, kind, byteOrder, lineEndStyle);
    return kind;
}

namespace {

void ClassifyFile(const CStrW& path, int& kind, int& lineEndStyle, int& byteOrder, int& bom, bool utf16LineEnds,
                  int* readError) {
    kind = lineEndStyle = byteOrder = -1;
    bom = BomNone;
    // One reading serves the classification and the mark.
    FileSource source(path);
    int order = 0, style = LineEndNone;
    DetectSource(source, kind, order, style, utf16LineEnds);
    if (readError) *readError = source.Error();
    if (kind == EncodingBinary) return;
    lineEndStyle = style;
    if (kind == EncodingUtf16 || kind == EncodingUtf32) byteOrder = order;
    if (kind == EncodingUtf16 || kind == EncodingUtf32 || kind == EncodingUtf8)
        bom = DetectBom(source.Head(), int64_t(source.Size() < 4 ? source.Size() : 4));
}

} // namespace

void ClassifyTextFile(const CStrW& path, int& kind, int& lineEndStyle, int& byteOrder, int& bom, int* readError) {
    ClassifyFile(path, kind, lineEndStyle, byteOrder, bom, true, readError);
}

void ClassifyTextFileKind(const CStrW& path, int& kind, int& lineEndStyle, int& byteOrder, int& bom,
                          int* readError) {
    ClassifyFile(path, kind, lineEndStyle, byteOrder, bom, false, readError);
}

int DetectFileBom(const CStrW& path) {
    const FileSource source(path);
    return DetectBom(source.Head(), int64_t(source.Size() < 4 ? source.Size() : 4));
}

int DetectBom(const void* buffer, int64_t n) {
    const Byte* b = static_cast<const Byte*>(buffer);
    if (!b || n < 2) return BomNone;
    if (n >= 4) {
        if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) return BomUtf32LE;
        if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) return BomUtf32BE;
    }
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return BomUtf8;
    if (b[0] == 0xFF && b[1] == 0xFE) return BomUtf16LE;
    if (b[0] == 0xFE && b[1] == 0xFF) return BomUtf16BE;
    return BomNone;
}

int HasHighByte(int64_t n, const void* buffer) {
    const Byte* b = static_cast<const Byte*>(buffer);
    for (int64_t i = 0; b && i < n; ++i)
        if (b[i] >= 0x80) return 1;
    return 0;
}

int HasZeroByte(int64_t n, const void* buffer) {
    return buffer && n > 0 && std::memchr(buffer, 0, size_t(n)) ? 1 : 0;
}

int IsValidUtf8(int64_t n, const void* buffer) {
    if (!buffer || n < 1) return 1;
    Utf8Checker check;
    check.Feed(static_cast<const Byte*>(buffer), n);
    return check.Valid() ? 1 : 0;
}

int IsValidUtf16Units(int64_t n, const char16_t* units) {
    for (int64_t i = 0; units && i < n; ++i)
        if (BadUtf16Unit(units[i])) return 0;
    return 1;
}

int IsValidUtf32Units(int64_t n, const char32_t* units) {
    for (int64_t i = 0; units && i < n; ++i)
        if (!GoodCodePoint(uint32_t(units[i]))) return 0;
    return 1;
}

int DetectLineEndStyleA(const char* units, int64_t n) { return DetectLineEnds<1>(units, n); }
int DetectLineEndStyleW(const char16_t* units, int64_t n) { return DetectLineEnds<2>(units, n); }
int DetectLineEndStyle32(const char32_t* units, int64_t n) { return DetectLineEnds<4>(units, n); }

struct CLineEndScanW::State {
    LineEndScanner<2> scan;
};

CLineEndScanW::CLineEndScanW() : state_(new State) {}
CLineEndScanW::~CLineEndScanW() = default;

void CLineEndScanW::Feed(const char16_t* units, int64_t n) {
    if (units && n > 0) state_->scan.Feed(reinterpret_cast<const Byte*>(units), n);
}

void CLineEndScanW::Join(const CLineEndScanW& later) { state_->scan.Join(later.state_->scan); }

int CLineEndScanW::Result() const { return state_->scan.Result(); }
