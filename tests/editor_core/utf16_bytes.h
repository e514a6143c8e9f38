// The bytes of a UTF-16 little-endian file: FF FE (unless left out), then the units.
#pragma once

#include <string>
#include <string_view>

inline std::string Utf16Bytes(std::u16string_view units, bool mark = true) {
    std::string b = mark ? std::string("\xFF\xFE", 2) : std::string();
    b.append(reinterpret_cast<const char*>(units.data()), units.size() * 2);
    return b;
}
