// Scratch files and the bytes of UTF-16 texts for the file tests.
#pragma once

#include <string>
#include <string_view>

#include "tests/scratch_folder.h"

// The bytes of a UTF-16 little-endian text.
inline std::string Utf16LE(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

inline std::string Utf16BE(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) {
        out += char(c >> 8);
        out += char(c & 0xFF);
    }
    return out;
}
