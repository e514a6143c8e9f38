// The library's own printf for UTF-16 text, in the wide dialect whose %s and %c take UTF-16 strings and units.
#pragma once

#include <cstdarg>
#include <cstdint>

// Where the arguments of a format may point: set `begin`/`end` and the formatter reports whether a string
// argument lies in that range.
struct FormatAliasCheck {
    const void* begin = nullptr;
    const void* end = nullptr;
    bool aliased = false;
};

// Formats into out (room for the whole result; null counts only) and returns the number of units, no terminator
// written; -1 for a malformed format or a result of 0x7FFFFFFF units or more.
//
// Conversions: d i u o x X c C s S %, with the flags - + blank # 0, a width and a precision (digits or *), and
// the sizes h, hh, l, w (32-bit or wide), ll, I64, I32, I, z, j, t (64-bit where the letter says so). %s and %ls
// take a const char16_t*, %S and %hs a const char* in code page 1252; %c and %lc take a UTF-16 unit, %C and %hc
// a byte. A null string prints "(null)". As in the dialect, "l" is 32 bits: pass int32_t for %ld.
int64_t VFormatUtf16(char16_t* out, const char16_t* format, va_list args, FormatAliasCheck* alias = nullptr);
