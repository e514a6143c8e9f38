// ConvertEncoding in every mode on arbitrary bytes, with an explicit length and up to the first zero: the
// reported lengths match the buffers, UTF-8 output is well formed, and the round trips that must be exact are.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/detect.h"
#include "text/encoding.h"

#include <algorithm>

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The units of a converted result, its terminator kept; frees it.
std::vector<char16_t> TakeUnits(void* converted, int length) {
    Check(converted != nullptr && length >= 0);
    const auto* u = static_cast<const char16_t*>(converted);
    Check(u[length] == 0);
    std::vector<char16_t> out(u, u + length + 1);
    FreeConverted(converted);
    return out;
}

std::vector<char> TakeBytes(void* converted, int length) {
    Check(converted != nullptr && length >= 0);
    const auto* b = static_cast<const char*>(converted);
    Check(b[length] == 0);
    std::vector<char> out(b, b + length + 1);
    FreeConverted(converted);
    return out;
}

// No lone surrogate: the units that UTF-8 carries unchanged.
bool HasOnlyPairedSurrogates(const char16_t* u, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (u[i] >= 0xD800 && u[i] <= 0xDBFF && i + 1 < n && u[i + 1] >= 0xDC00 && u[i + 1] <= 0xDFFF)
            ++i;
        else if (u[i] >= 0xD800 && u[i] <= 0xDFFF)
            return false;
    }
    return true;
}

bool IsWideSource(int mode) {
    return mode == ConvUtf16ToUtf8 || mode == ConvUtf16ToCodePage || mode == ConvUtf16ToEscaped;
}

bool IsWideResult(int mode) {
    return mode == ConvUtf8ToUtf16 || mode == ConvCodePageToUtf16 || mode == ConvEscapedToUtf16;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16)
        return 0;
    // The bytes as they are, zero-terminated, and as UTF-16 units, zero-terminated.
    std::vector<char> bytes(data, data + size);
    bytes.push_back(0);
    std::vector<char16_t> units(size / 2 + 1, 0);
    if (size >= 2)
        std::memcpy(units.data(), data, (size / 2) * 2);

    for (int mode = ConvUtf16ToUtf8; mode <= ConvEscapedToUtf8; ++mode) {
        const void* source = IsWideSource(mode) ? static_cast<const void*>(units.data()) : bytes.data();
        const int explicitLength = IsWideSource(mode) ? int(size / 2) : int(size);
        for (uint32_t codePage : {CodePageAnsi, CodePageUtf8}) {
            for (int length : {explicitLength, -1}) {
                int n = -7;
                void* out = ConvertEncoding(source, mode, codePage, length, &n);
                if (IsWideResult(mode)) {
                    const std::vector<char16_t> u = TakeUnits(out, n);
                    Check(u.size() - 1 <= (length < 0 ? size : size_t(length)));
                } else {
                    const std::vector<char> b = TakeBytes(out, n);
                    const bool utf8 = mode == ConvUtf16ToUtf8 || mode == ConvEscapedToUtf8 ||
                                      mode == ConvCodePageToUtf8 ||
                                      (codePage == CodePageUtf8 && (mode == ConvUtf16ToCodePage ||
                                                                    mode == ConvUtf8ToCodePage ||
                                                                    mode == ConvEscapedToCodePage));
                    if (utf8)
                        Check(IsValidUtf8(int64_t(b.size() - 1), b.data()) != 0 || b.size() == 1);
                }
            }
        }
    }

    // UTF-16 -> UTF-8 -> UTF-16 is exact without lone surrogates; the counted length is the written one.
    const int nUnits = int(size / 2);
    int n8 = 0;
    const std::vector<char> utf8 = TakeBytes(ConvertEncoding(units.data(), ConvUtf16ToUtf8, 0, nUnits, &n8), n8);
    Check(size_t(n8) == Utf16ToUtf8Length(units.data(), size_t(nUnits)));
    if (HasOnlyPairedSurrogates(units.data(), size_t(nUnits))) {
        int n16 = 0;
        const std::vector<char16_t> back =
            TakeUnits(ConvertEncoding(utf8.data(), ConvUtf8ToUtf16, 0, n8, &n16), n16);
        Check(back.size() == size_t(nUnits) + 1 && std::equal(back.begin(), back.end() - 1, units.begin()));
    }

    // The decoder counts the bytes it replaced: none exactly when the bytes come back from their decoding.
    {
        const char* bytes = reinterpret_cast<const char*>(data);
        std::vector<char16_t> plain(size + 1), counted(size + 1);
        size_t invalid = 0;
        const size_t n = Utf8ToUtf16(bytes, size, plain.data());
        Check(Utf8ToUtf16(bytes, size, counted.data(), &invalid) == n && invalid <= size &&
              std::equal(plain.begin(), plain.begin() + n, counted.begin()));
        std::vector<char> again(3 * n + 1);
        const size_t back = Utf16ToUtf8(plain.data(), n, again.data());
        Check((invalid == 0) == (back == size && std::equal(again.begin(), again.begin() + back, bytes)));
    }

    // The escaped form keeps every unit, the zero included.
    for (int style : {1, 2}) {
        EscapeStyle = style;
        int nEsc = 0;
        const std::vector<char> escaped =
            TakeBytes(ConvertEncoding(units.data(), ConvUtf16ToEscaped, 0, nUnits, &nEsc), nEsc);
        int nBack = 0;
        const std::vector<char16_t> back =
            TakeUnits(ConvertEncoding(escaped.data(), ConvEscapedToUtf16, 0, nEsc, &nBack), nBack);
        Check(back.size() == size_t(nUnits) + 1 && std::equal(back.begin(), back.end() - 1, units.begin()));
    }
    EscapeStyle = 2;
    return 0;
}
