// Texts packed into the programs: a small header in front of the raw bytes or of a zlib stream.
#pragma once

#include <cstdint>

#include "text/str.h"

// Both fields little-endian, as the blobs are stored.
struct BlobHeader {
    uint32_t rawSize;    // bytes after unpacking
    uint32_t storedSize; // bytes stored, these 8 header bytes included; rawSize + 8 means the data is raw
};

// A new buffer (free it with std::free) holding the blob's unpacked bytes, or null. outSize, when given,
// receives the unpacked length (0 after a failed decompression). A stream that inflates to fewer bytes
// than rawSize gives the shorter length; one that inflates to more fails. A blob of rawSize 0 gives a
// buffer of one byte holding nothing.
char* UnpackBlob(const BlobHeader* blob, uint32_t* outSize);
