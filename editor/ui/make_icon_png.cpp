// Build tool: writes Quillon's icon at one size as a PNG file.
//
//   make_icon_png SIZE OUTPUT.png
#include <cstdio>
#include <cstdlib>
#include <string>
#include <zlib.h>

#include "editor/ui/icon_pixels.h"

namespace {

// Appends v as four bytes, most significant first, the byte order PNG uses for every integer: 13
// gives 00 00 00 0D.
void Put32(std::string& out, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out += char((v >> (8 * i)) & 0xFF);
}

// The length counts the data only, but the CRC covers the type and the data, so both are joined
// into body before the CRC is taken.
void Chunk(std::string& png, const char* type, const std::string& data) {
    Put32(png, uint32_t(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    Put32(png, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon_png SIZE OUTPUT.png\n");
        return 2;
    }
    // A SIZE that is not a number reads as 0 and fails the range check below.
    const int size = std::atoi(argv[1]);
    if (size < 8 || size > 1024) {
        std::fprintf(stderr, "make_icon_png: size out of range\n");
        return 2;
    }
    const std::vector<uint8_t> rgba = QuillonIconPixels(size);
    std::string raw;
    for (int y = 0; y < size; ++y) {
        // Each scanline starts with its filter byte, then the row's pixels from y*size*4: at size
        // 16 that is 65 bytes per line.
        raw += char(0); // no filter
        raw.append(reinterpret_cast<const char*>(&rgba[size_t(y) * size * 4]), size_t(size) * 4);
    }
    // compressBound is the worst case; compress2 lowers packedLen to the real length, which the
    // resize keeps.
    uLongf packedLen = compressBound(raw.size());
    std::string packed(packedLen, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedLen, reinterpret_cast<const Bytef*>(raw.data()),
                  raw.size(), 9) != Z_OK)
        return 1;
    packed.resize(packedLen);

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    Put32(header, uint32_t(size));
    Put32(header, uint32_t(size));
    header += std::string("\x08\x06\x00\x00\x00", 5); // 8 bits, RGBA, deflate, no filter, no interlace
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", "");
    FILE* f = std::fopen(argv[2], "wb");
    // A buffered write can fail only at fclose, so its result counts too.
    if (!f || std::fwrite(png.data(), 1, png.size(), f) != png.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_icon_png: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
