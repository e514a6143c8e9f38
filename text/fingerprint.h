// Text fingerprints and the sorted set of fingerprint keys.
//
// A TextFingerprint stands for a text: the crc32 and the adler32 of its UTF-16 little-endian bytes, both started at
// 0 (so adler32 does not start at its usual 1). Equal texts have equal fingerprints; where a caller must be sure
// that two texts are equal, it compares the texts once their fingerprints agree.
#pragma once

#include <cstdint>

#include "text/ptrarray.h"
#include "text/str.h"

struct TextFingerprint {
    uint32_t crc32 = 0;
    uint32_t adler32 = 0;
    friend bool operator==(const TextFingerprint&, const TextFingerprint&) = default;
};

TextFingerprint ComputeTextFingerprint(const char16_t* units, int64_t n);
inline TextFingerprint ComputeTextFingerprint(const CStrW& text) {
    return ComputeTextFingerprint(text.GetBuffer(), text.GetLength());
}

// One key with the index of the text it stands for in the caller's own list.
struct FingerprintEntry {
    uint32_t keyLow = 0xFFFFFFFF; // crc32
    uint32_t keyHigh = 0;         // adler32
    int32_t index = -1;

    FingerprintEntry() = default;
    FingerprintEntry(uint32_t low, uint32_t high, int32_t idx) : keyLow(low), keyHigh(high), index(idx) {}
    FingerprintEntry(const TextFingerprint& key, int32_t idx) : keyLow(key.crc32), keyHigh(key.adler32), index(idx) {}
};

// The key order: keyHigh, then keyLow, both unsigned; -1, 0 or 1.
inline int CompareFingerprintEntries(const FingerprintEntry& a, const FingerprintEntry& b) {
    uint64_t ka = uint64_t(a.keyHigh) << 32 | a.keyLow, kb = uint64_t(b.keyHigh) << 32 | b.keyLow;
    return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

// Entries kept in ascending key order when filled through InsertSorted; equal keys stand next to each other.
class CFingerprintArray : public CPtrArrayT<FingerprintEntry> {
  public:
    // Appends a copy of entry (a default entry for null); 1.
    using CPtrArrayT::Add;
    // Places a copy of entry at pos, moving the later entries up: -1 is the position of the last entry (0 for an
    // empty array), any other negative position gives 0, a position at or past the end appends. 1 or 0.
    int InsertAt(int pos, const FingerprintEntry* entry);
    // The position of the first entry with the key, or -1 (a binary search over the sorted entries).
    int Find(uint32_t keyLow, uint32_t keyHigh) const;
    int Find(const TextFingerprint& key) const { return Find(key.crc32, key.adler32); }
    // Inserts a copy of entry at its sorted place, in front of any entries with the same key.
    CFingerprintArray& InsertSorted(const FingerprintEntry& entry);
};
