/*
 * Computes a two-checksum key for UTF-16 text and keeps such keys in a sorted pointer array.
 * InsertSorted asks Find for the first entry with an equal key, or runs its own upper-bound search
 * when the key is new, and then InsertAt places the copy. Find depends on the array having been
 * filled only through InsertSorted.
 */
#include "text/fingerprint.h"

#include <bit>

#include <zlib.h>

static_assert(std::endian::native == std::endian::little, "fingerprints are taken over little-endian UTF-16 bytes");

TextFingerprint ComputeTextFingerprint(const char16_t* units, int64_t n) {
    TextFingerprint key;
    if (!units || n <= 0)
        return key;
    const auto* bytes = reinterpret_cast<const Bytef*>(units);
    // Each UTF-16 unit is two bytes, so 3 units hash 6 bytes; the static_assert above keeps those
    // bytes in little-endian order.
    const auto size = static_cast<z_size_t>(n) * 2;
    key.crc32 = static_cast<uint32_t>(crc32_z(0, bytes, size));
    key.adler32 = static_cast<uint32_t>(adler32_z(0, bytes, size));
    return key;
}

int CFingerprintArray::InsertAt(int pos, const FingerprintEntry* entry) {
    const int n = GetCount();
    if (pos == -1)
        pos = n > 0 ? n - 1 : 0;
    if (pos < 0)
        return 0;
    if (pos >= n)
        return Add(entry);
    EmplaceWith(pos, [entry](FingerprintEntry& e) {
        if (entry)
            e = *entry;
    });
    return 1;
}

int CFingerprintArray::Find(uint32_t keyLow, uint32_t keyHigh) const {
    const FingerprintEntry key(keyLow, keyHigh, -1);
    auto cmp = [this, &key](int i) { return CompareFingerprintEntries(*ElementAt(i), key); };
    const int n = GetCount();
    if (n < 1)
        return -1;
    if (n == 1)
        return cmp(0) == 0 ? 0 : -1;
    // When the key is present it lies within [lo, hi). Both ends are tested each round, so a range
    // of two that matches neither end is a miss.
    int lo = 0, hi = n;
    for (;;) {
        int at = cmp(lo) == 0 ? lo : (cmp(hi - 1) == 0 ? hi - 1 : -1);
        if (at >= 0) {
            while (at > 0 && cmp(at - 1) == 0)
                --at;
            return at;
        }
        if (cmp(lo) > 0 || cmp(hi - 1) < 0)
            return -1;
        int mid = lo + (hi - lo) / 2;
        if (mid == lo || mid == hi - 1)
            return -1;
        // An entry at mid equal to the key becomes lo and is caught by the end test in the next
        // round: for keys 1, 3, 5, 7 and key 5, mid 2 becomes lo and then matches.
        if (cmp(mid) <= 0)
            lo = mid;
        else
            hi = mid + 1;
    }
}

CFingerprintArray& CFingerprintArray::InsertSorted(const FingerprintEntry& entry) {
    int at = Find(entry.keyLow, entry.keyHigh);
    if (at < 0) {
        // The first entry with a greater key, or the end.
        int lo = 0, hi = GetCount();
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            if (CompareFingerprintEntries(*ElementAt(mid), entry) > 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        at = lo;
    }
    InsertAt(at, &entry);
    return *this;
}
