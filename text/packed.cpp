/*
 * Unpacks texts stored in the program, each a header followed by raw bytes or a zlib stream, and
 * loads them into strings. UnpackBlob returns a malloc'd buffer. Each FromPackedText frees that
 * buffer, drops one trailing zero terminator and a byte-order mark, then assigns the rest. A blob
 * that fails to unpack, or text too long for the string, leaves the string as it was.
 */
#include "text/packed.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <zlib.h>

#include "text/files.h"

namespace {

uint32_t ReadLE32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

char* UnpackBlob(const BlobHeader* blob, uint32_t* outSize) {
    if (!blob) return nullptr;
    // The header is read byte by byte: blobs are byte arrays in the program's data.
    const auto* bytes = reinterpret_cast<const unsigned char*>(blob);
    const uint32_t rawSize = ReadLE32(bytes);
    const uint32_t storedSize = ReadLE32(bytes + 4);
    const unsigned char* data = bytes + sizeof(BlobHeader);

    char* out = static_cast<char*>(std::malloc(rawSize ? rawSize : 1));
    if (!out) return nullptr;
    // Compared in 64 bits so rawSize + 8 cannot wrap: in 32 bits a rawSize of 0xFFFFFFF8 would
    // match a storedSize of 0.
    if (uint64_t(storedSize) == uint64_t(rawSize) + 8) {
        if (rawSize) std::memcpy(out, data, rawSize);
        if (outSize) *outSize = rawSize;
        return out;
    }
    uLongf destLen = rawSize;
    // A storedSize below 8 is rejected first, as storedSize - 8 would wrap to nearly 4 GB.
    if (storedSize < 8 || uncompress(reinterpret_cast<Bytef*>(out), &destLen, data, storedSize - 8) != Z_OK) {
        std::free(out);
        if (outSize) *outSize = 0;
        return nullptr;
    }
    if (outSize) *outSize = uint32_t(destLen);
    return out;
}

template <> CStrT<char16_t>& CStrT<char16_t>::FromPackedText(const BlobHeader* blob) {
    uint32_t size = 0;
    char* raw = UnpackBlob(blob, &size);
    if (!raw) return *this;
    // Units in little-endian order; an odd last byte is dropped, a final zero unit is the terminator.
    std::u16string units(size / 2, u'\0');
    const auto* b = reinterpret_cast<const unsigned char*>(raw);
    for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(b[2 * i] | b[2 * i + 1] << 8);
    std::free(raw);
    if (!units.empty() && units.back() == 0) units.pop_back();

    size_t start = 0;
    bool swap = false;
    // Bytes FF FE read little-endian give 0xFEFF and need no swap; bytes FE FF give 0xFFFE, so the
    // text is swapped unless KeepByteOrder is set.
    if (!units.empty() && units[0] == 0xFEFF) {
        start = 1;
    } else if (!units.empty() && units[0] == 0xFFFE) {
        start = 1;
        swap = KeepByteOrder == 0;
    } else {
        swap = KeepByteOrder == 0 && GuessBigEndianUnits(units.data(), uint32_t(units.size())) == 1;
    }
    if (swap)
        for (size_t i = start; i < units.size(); ++i) units[i] = char16_t(units[i] << 8 | units[i] >> 8);
    // Text that cannot fit with its terminator is dropped whole, not cut.
    if (units.size() - start <= size_t(kMaxCapacity - 1)) Assign(units.data() + start, int(units.size() - start));
    return *this;
}

template <> CStrT<char>& CStrT<char>::FromPackedText(const BlobHeader* blob) {
    uint32_t size = 0;
    char* raw = UnpackBlob(blob, &size);
    if (!raw) return *this;
    uint32_t n = size;
    if (n && raw[n - 1] == '\0') --n;
    // Skipped only when at least 3 bytes remain, so n - start below cannot wrap.
    uint32_t start = n >= 3 && std::memcmp(raw, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    if (n - start <= kMaxCapacity - 1) Assign(raw + start, int(n - start));
    std::free(raw);
    return *this;
}
