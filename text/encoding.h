// Conversion between UTF-16, UTF-8, the library code page (1252) and the escaped-ASCII form, and the Unicode
// validity checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum ConversionMode : int {
    ConvUtf16ToUtf8 = 0,
    ConvUtf16ToCodePage = 1,
    ConvUtf8ToUtf16 = 2,
    ConvCodePageToUtf16 = 3,
    ConvUtf8ToCodePage = 4,
    ConvCodePageToUtf8 = 5,
    ConvUtf16ToEscaped = 6,
    ConvEscapedToUtf16 = 7,
    ConvCodePageToEscaped = 8,
    ConvEscapedToCodePage = 9,
    ConvUtf8ToEscaped = 10,
    ConvEscapedToUtf8 = 11,
};

inline constexpr uint32_t CodePageAnsi = 0; // LibraryCodePage
inline constexpr uint32_t CodePage1252 = 1252;
inline constexpr uint32_t CodePageUtf8 = 65001;

// Form of the \u escapes that mode 6 writes: 1 gives "\U00E9", any other value "\u00e9". Starts at 2.
extern int EscapeStyle;

// Converts `length` units of source (UTF-16 units for modes 0, 1 and 6, bytes for the others; -1: up to the first
// zero) as `mode` says. Code page 0 is the library code page (1252); the modes that use a code page know 1252 and
// 65001 and fail for any other.
// Returns a new zero-terminated buffer (bytes, or UTF-16 units for modes 2, 3 and 7) that the caller releases with
// FreeConverted, or null for a null source, an unknown mode or code page, a length below -1, or an output too
// large for a 32-bit length. *outLength (may be null) is set to 0 first and to the output length, terminator left
// out, on success.
//
// UTF-8 input that is not well formed gives one U+FFFD per maximal ill-formed part; a lone surrogate in UTF-16
// input becomes U+FFFD in UTF-8; a character missing from the code page becomes "?". In the escaped form every
// unit 0x01-0x7F other than the backslash stands as itself; the backslash and every other unit stand as "\uXXXX".
void* ConvertEncoding(const void* source, int mode, uint32_t codePage, int length, int* outLength);
void* ConvertWithLibraryCodePage(const void* source, int mode, int length, int* outLength);
void FreeConverted(void* buffer);

// strtoul of at most min(maxBytes, 16) bytes of text (stopping at a zero byte), with the results of a 32-bit
// unsigned long (a value that does not fit gives 0xFFFFFFFF; a minus sign negates). *end (may be null) is set
// after the number, or to text when there is none.
uint32_t ParseUnsignedPrefix(int maxBytes, const char* text, int base, const char** end);

// 1 for a code point up to 0x10FFFF that is no surrogate and no noncharacter (U+FDD0-U+FDEF, U+xxFFFE, U+xxFFFF).
inline int IsValidCodePoint(uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xFDD0 && cp <= 0xFDEF))
        return 0;
    return (cp & 0xFFFE) == 0xFFFE ? 0 : 1;
}
int IsValidUtf16Char(char16_t first, char16_t second);
int32_t CodePointFromSurrogates(char16_t first, char16_t second);
void CopySz32(char32_t* dst, const char32_t* src);
int ParseDecimal32(const char32_t* text, const char32_t** end);

// The codec under the conversions, for callers that size their own buffers.
// Utf8ToUtf16 writes at most n units; Utf16ToUtf8 at most 3n bytes. Both return the count written and add no
// terminator. Cp1252ToUtf16 writes n units; Utf16ToCp1252 at most n bytes. Utf8ToUtf16 adds the number of input
// bytes that went into replacement characters to *invalidBytes when it is given; Utf16ToUtf8 adds the number of
// lone surrogates (each written as U+FFFD) to *invalidUnits.
size_t Utf8ToUtf16(const char* src, size_t n, char16_t* dst, size_t* invalidBytes = nullptr);
// What a UTF-8 lead byte starts: the sequence's length in bytes (1 for ASCII; 0 for a byte that starts none:
// a continuation byte, C0, C1, F5-FF) and the range its second byte must lie in (no overlong form, no surrogate,
// nothing above U+10FFFF).
struct Utf8Lead {
    unsigned length;
    unsigned low, high;
};
constexpr Utf8Lead Utf8LeadOf(unsigned char b) {
    if (b < 0x80)
        return {1, 0, 0};
    if (b >= 0xC2 && b <= 0xDF)
        return {2, 0x80, 0xBF};
    if (b >= 0xE0 && b <= 0xEF)
        return {3, b == 0xE0 ? 0xA0u : 0x80u, b == 0xED ? 0x9Fu : 0xBFu};
    if (b >= 0xF0 && b <= 0xF4)
        return {4, b == 0xF0 ? 0x90u : 0x80u, b == 0xF4 ? 0x8Fu : 0xBFu};
    return {0, 0, 0};
}
// The bytes of the sequence that the end of src cuts short: a lead byte followed by fewer continuation bytes than it
// needs, each in the range UTF-8 allows there (1 to 3; 0 when src ends otherwise). Utf8ToUtf16 writes them as one
// U+FFFD and counts them all as invalid.
size_t Utf8CutTail(const char* src, size_t n);
size_t Utf16ToUtf8(const char16_t* src, size_t n, char* dst, size_t* invalidUnits = nullptr);
size_t Utf16ToUtf8Length(const char16_t* src, size_t n); // the bytes Utf16ToUtf8 writes
size_t Cp1252ToUtf16(const char* src, size_t n, char16_t* dst);
size_t Utf16ToCp1252(const char16_t* src, size_t n, char* dst);
// The same codec into standard strings (paths and system texts).
std::string Utf16ToUtf8String(const char16_t* src, size_t n);
std::u16string Utf8ToUtf16String(const char* src, size_t n);
