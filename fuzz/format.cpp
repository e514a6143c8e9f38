// The library printf on an arbitrary format: a format that does not parse is refused, and a result that is
// counted is then written in exactly the counted units (the buffer is exactly that large).
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/format.h"
#include "text/str.h"

namespace {

// Every argument is this string: valid for %s in both widths ("AB" as units, "A" as bytes), and an integer
// or a character to the other conversions.
alignas(8) const char kArgument[8] = {'A', 0, 'B', 0, 0, 0, 0, 0};

int64_t Call(char16_t* out, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int64_t n = VFormatUtf16(out, format, args);
    va_end(args);
    return n;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char16_t> format(size / 2 + 1, 0);
    if (size >= 2)
        std::memcpy(format.data(), data, (size / 2) * 2);
    // Each conversion and each '*' takes one argument; there are sixteen.
    int taken = 0;
    for (char16_t u : format)
        taken += u == u'%' || u == u'*';
    if (taken > 16)
        return 0;

    const void* a = kArgument;
    const int64_t n = Call(nullptr, format.data(), a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a);
    if (n < -1 || n > 0x7FFFFFFE)
        std::abort();
    if (n < 0 || n > (1 << 20))
        return 0;
    std::vector<char16_t> out(static_cast<size_t>(n));
    if (Call(out.data(), format.data(), a, a, a, a, a, a, a, a, a, a, a, a, a, a, a, a) != n)
        std::abort();
    return 0;
}
