/*
 * Converts text between UTF-16, UTF-8, code page 1252 and an escaped ASCII form that writes other
 * units as backslash-u and four hex digits. ConvertEncoding checks the mode and code page and
 * measures the source, either the given length or up to its terminator. It then sends the text to
 * one single-step helper; modes without UTF-16 on either side decode into a UTF-16 buffer first
 * and free it after the second step. Each result is a malloc'd, zero-terminated buffer from
 * OutBuffer, sized to a bound first and then shrunk, which callers release with FreeConverted. The
 * file also holds the raw converters these helpers share, plus small parsing and surrogate
 * helpers.
 */
#include "text/encoding.h"

#include "text/codepage1252.h"

#include "text/str.h"

#include <cstdlib>
#include <cstring>
#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// 1 makes ToEscaped write an upper-case letter and upper-case hex digits; any other value gives
// lower case. It is read on each ToEscaped call.
int EscapeStyle = 2;

namespace {

// Written once for each ill-formed UTF-8 part and for each lone surrogate.
constexpr char16_t kReplacement = 0xFFFD;
constexpr size_t kMaxOutput = 0x7FFFFFFE; // the output length and its terminator fit a signed 32-bit count

// ---- code page 1252 (text/codepage1252.h) ----

inline char16_t Cp1252Unit(unsigned char b) { return cp1252::ToUnit(b); }

// The byte of a unit, or '?' when the code page lacks it.
inline char Cp1252Byte(char16_t u) {
    const int b = cp1252::FromUnit(u);
    return b < 0 ? '?' : static_cast<char>(b);
}

// IsHigh matches a leading surrogate and IsLow a trailing one; only a high unit followed by a low
// unit counts as a pair anywhere below.
inline bool IsHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// ---- output buffers ----

// A malloc'd buffer of `capacity` units plus a terminator, shrunk to the written length when it is finished.
template <typename Out> struct OutBuffer {
    // Owned here until Finish gives it away; the destructor frees whatever is still held, so an
    // early return leaks nothing.
    Out* data = nullptr;

    // One unit more than capacity holds the terminator: a capacity of 10 char16_t units takes 22
    // bytes. A capacity above kMaxOutput fails without allocating.
    bool Allocate(size_t capacity) {
        if (capacity > kMaxOutput)
            return false;
        data = static_cast<Out*>(std::malloc((capacity + 1) * sizeof(Out)));
        return data != nullptr;
    }
    // Terminates the text of n <= capacity units, gives the buffer away and sets *outLength.
    void* Finish(size_t n, size_t capacity, int* outLength) {
        // The caller keeps n <= capacity, so the terminator lands inside the capacity + 1 units.
        data[n] = 0;
        void* result = data;
        // When realloc fails, the larger block is returned, which still holds the terminated text.
        if (n < capacity) {
            if (void* smaller = std::realloc(data, (n + 1) * sizeof(Out)))
                result = smaller;
        }
        // Cleared so that the destructor does not free the block just handed out.
        data = nullptr;
        if (outLength)
            *outLength = static_cast<int>(n);
        return result;
    }
    ~OutBuffer() { std::free(data); }
};

} // namespace

// Gives the exact byte count Utf16ToUtf8 writes. A pair counts 4 and a lone surrogate 3, the size
// of its replacement. For example, "a", U+00E9 and U+20AC count 1 + 2 + 3 = 6.
size_t Utf16ToUtf8Length(const char16_t* s, size_t n) {
    size_t out = 0, i = 0;
    while (i < n) {
#ifdef __SSE2__
        if (n - i >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            const __m128i high = _mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80)));
            // A lane with none of the bits 0xFF80 set compares equal to 0xFFFF, so all 16 mask
            // bits set means 8 ASCII units. Otherwise the scalar code takes one unit and the block
            // test runs again.
            if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) == 0xFFFF) {
                out += 8;
                i += 8;
                continue;
            }
        }
#endif
        const char16_t u = s[i];
        if (u < 0x80) {
            out += 1;
        } else if (u < 0x800) {
            out += 2;
        } else if (IsHigh(u) && i + 1 < n && IsLow(s[i + 1])) {
            out += 4;
            ++i;
        } else {
            out += 3;
        }
        ++i;
    }
    return out;
}

namespace {

// Zero and the backslash are escaped as well, so "a\\" counts 1 + 6 = 7 bytes; the result is
// exact, which ToEscaped relies on.
size_t EscapedLength(const char16_t* s, size_t n) {
    size_t out = 0;
    for (size_t i = 0; i < n; ++i)
        out += (s[i] >= 0x01 && s[i] <= 0x7F && s[i] != u'\\') ? 1 : 6;
    return out;
}

// ---- single steps ----

void* FromUtf16(const char16_t* s, size_t n, uint32_t codePage, int* outLength) {
    OutBuffer<char> out;
    if (codePage == CodePageUtf8) {
        // The room for the worst case (3 bytes a unit) is only reserved, not touched; when even that cannot be
        // had, the exact size is counted first.
        size_t size = n <= kMaxOutput / 3 ? 3 * n : 0;
        // A size of 0 marks 3 * n as too large for the buffer. Three bytes a unit also covers a
        // pair, which takes 4 bytes for 2 units.
        if (size == 0 || !out.Allocate(size)) {
            size = Utf16ToUtf8Length(s, n);
            if (!out.Allocate(size))
                return nullptr;
        }
        // size is given as the capacity, so a shorter result is shrunk to its real length.
        return out.Finish(Utf16ToUtf8(s, n, out.data), size, outLength);
    }
    // Utf16ToCp1252 writes at most one byte a unit, because a pair becomes one byte, so n bytes
    // suffice.
    if (!out.Allocate(n))
        return nullptr;
    return out.Finish(Utf16ToCp1252(s, n, out.data), n, outLength);
}

// n units suffice for both decoders: each code-page byte gives one unit, and a UTF-8 sequence
// gives no more units than it has bytes.
void* ToUtf16(const char* s, size_t n, uint32_t codePage, int* outLength) {
    OutBuffer<char16_t> out;
    if (!out.Allocate(n))
        return nullptr;
    const size_t written = codePage == CodePageUtf8 ? Utf8ToUtf16(s, n, out.data) : Cp1252ToUtf16(s, n, out.data);
    return out.Finish(written, n, outLength);
}

void* ToEscaped(const char16_t* s, size_t n, int* outLength) {
    // Exact, so Finish below never needs to shrink this buffer.
    const size_t size = EscapedLength(s, n);
    OutBuffer<char> out;
    if (!out.Allocate(size))
        return nullptr;
    static const char kLower[] = "0123456789abcdef";
    static const char kUpper[] = "0123456789ABCDEF";
    const bool upper = EscapeStyle == 1;
    const char* digits = upper ? kUpper : kLower;
    char* d = out.data;
    for (size_t i = 0; i < n; ++i) {
        const char16_t u = s[i];
        if (u >= 0x01 && u <= 0x7F && u != u'\\') {
            *d++ = static_cast<char>(u);
        } else {
            d[0] = '\\';
            d[1] = upper ? 'U' : 'u';
            d[2] = digits[u >> 12];
            d[3] = digits[(u >> 8) & 0xF];
            d[4] = digits[(u >> 4) & 0xF];
            d[5] = digits[u & 0xF];
            d += 6;
        }
    }
    return out.Finish(static_cast<size_t>(d - out.data), size, outLength);
}

void* FromEscaped(const char* s, size_t n, int* outLength) {
    OutBuffer<char16_t> out;
    // Each input byte yields at most one unit, so n units are enough.
    if (!out.Allocate(n))
        return nullptr;
    char16_t* d = out.data;
    size_t i = 0;
    while (i < n) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        // ParseUnsignedPrefix reads at most four bytes after the letter in base 16, and only the
        // low 16 bits of the value are kept.
        if (b == '\\' && i + 3 < n && (s[i + 1] == 'u' || s[i + 1] == 'U')) {
            const char* end = nullptr;
            const uint32_t value = ParseUnsignedPrefix(static_cast<int>(std::min<size_t>(4, n - i - 2)), s + i + 2,
                                                       16, &end);
            *d++ = static_cast<char16_t>(value & 0xFFFF);
            i = end == s + i + 2 ? i + 2 : static_cast<size_t>(end - s);
        } else {
            // Bytes outside ASCII never occur in the escaped form; they are read in the library code page.
            *d++ = Cp1252Unit(b);
            ++i;
        }
    }
    return out.Finish(static_cast<size_t>(d - out.data), n, outLength);
}

// A length of -1 means a terminated source, counted in 16-bit units when the mode reads UTF-16 and
// in bytes otherwise.
size_t SourceLength(const void* source, int mode, int length) {
    if (length >= 0)
        return static_cast<size_t>(length);
    const bool wide = mode == ConvUtf16ToUtf8 || mode == ConvUtf16ToCodePage || mode == ConvUtf16ToEscaped;
    return wide ? qtext_detail::UnitLength(static_cast<const char16_t*>(source))
                : std::strlen(static_cast<const char*>(source));
}

} // namespace

// dst needs room for n units. Bytes of ill-formed parts are added to *invalidBytes when it is
// given, without resetting it.
size_t Utf8ToUtf16(const char* src, size_t n, char16_t* dst, size_t* invalidBytes) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
    const unsigned char* const end = s + n;
    char16_t* d = dst;
    while (s < end) {
#ifdef __SSE2__
        // ASCII blocks: widen 16 bytes at once. A block that holds other bytes is widened too (the output never
        // runs ahead of the input), and only its ASCII prefix is kept.
        while (end - s >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 8), _mm_unpackhi_epi8(v, zero));
            // Bit k is set when byte k has its high bit, so the lowest set bit counts the leading
            // ASCII bytes: a mask of 0b100 keeps 2.
            const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (mask != 0) {
                const unsigned ascii = static_cast<unsigned>(__builtin_ctz(mask));
                s += ascii;
                d += ascii;
                break;
            }
            s += 16;
            d += 16;
        }
        // The block loop may have taken the input to its end.
        if (s == end)
            break;
#endif
        const unsigned char b = *s;
        if (b < 0x80) {
            *d++ = b;
            ++s;
            continue;
        }
        // The common well-formed two- and three-byte forms first.
        if (b >= 0xC2 && b <= 0xDF && end - s >= 2 && (s[1] & 0xC0) == 0x80) {
            *d++ = static_cast<char16_t>(((b & 0x1F) << 6) | (s[1] & 0x3F));
            s += 2;
            continue;
        }
        // E0, ED and the four-byte leads are left to the general path below, which checks the
        // second byte against the range Utf8LeadOf gives.
        if (b >= 0xE1 && b <= 0xEC && end - s >= 3 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
            *d++ = static_cast<char16_t>(((b & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F));
            s += 3;
            continue;
        }
        // The allowed range of the second byte and the number of continuation bytes, by the lead byte.
        const Utf8Lead lead = Utf8LeadOf(b);
        // A byte with no sequence length gives one replacement of its own.
        if (lead.length == 0) {
            *d++ = kReplacement;
            ++s;
            if (invalidBytes)
                ++*invalidBytes;
            continue;
        }
        const unsigned need = lead.length - 1;
        const unsigned lo = lead.low, hi = lead.high;
        // Keeps the lead's payload bits: the mask is 0x1F for two-byte leads, 0x0F for three and
        // 0x07 for four, so E2 starts cp at 2.
        uint32_t cp = b & (0x3F >> need);
        size_t taken = 1;
        // Only the second byte has a narrowed range; later bytes need just the 10xxxxxx pattern.
        if (s + 1 < end && s[1] >= lo && s[1] <= hi) {
            cp = (cp << 6) | (s[1] & 0x3F);
            taken = 2;
            while (taken <= need && s + taken < end && (s[taken] & 0xC0) == 0x80) {
                cp = (cp << 6) | (s[taken] & 0x3F);
                ++taken;
            }
        }
        s += taken;
        // For a three-byte lead followed by one fitting byte and then 'A', taken is 2. Both bytes
        // become one replacement, and 'A' is decoded on the next pass.
        if (taken != need + 1) {
            *d++ = kReplacement; // one replacement for the maximal ill-formed part
            if (invalidBytes)
                *invalidBytes += taken;
        } else if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, which gives the units 0xD83D and 0xDE00.
            cp -= 0x10000;
            d[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
            d[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
            d += 2;
        } else {
            *d++ = static_cast<char16_t>(cp);
        }
    }
    return static_cast<size_t>(d - dst);
}

// Counts the trailing bytes, 0 to 3, that start a sequence the decoder would still await, so a
// caller can hold them back for the next piece. Ending in E2 82 gives 2, provided 0x82 fits E2's
// second-byte range; a complete final sequence gives 0.
size_t Utf8CutTail(const char* src, size_t n) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
    for (size_t k = 1; k <= 3 && k <= n; ++k) {
        const unsigned char b = s[n - k];
        if ((b & 0xC0) == 0x80)
            continue; // a continuation byte: its lead lies further back
        const Utf8Lead lead = Utf8LeadOf(b);
        if (lead.length <= k)
            return 0; // no lead, or a whole sequence (or more) ends the bytes
        if (k >= 2 && (s[n - k + 1] < lead.low || s[n - k + 1] > lead.high))
            return 0; // the second byte's range, as the decoder checks it
        return k;
    }
    return 0;
}

// dst needs the room Utf16ToUtf8Length counts, or 3 bytes a unit. Lone surrogates are added to
// *invalidUnits when it is given.
size_t Utf16ToUtf8(const char16_t* src, size_t n, char* dst, size_t* invalidUnits) {
    unsigned char* d = reinterpret_cast<unsigned char*>(dst);
    size_t i = 0;
    while (i < n) {
#ifdef __SSE2__
        // ASCII blocks: narrow 16 units at once. Every unit gives at least one byte, so the store of a mixed
        // block stays inside the output, and only its ASCII prefix is kept.
        while (n - i >= 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 8));
            const __m128i notAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
            const __m128i zero = _mm_setzero_si128();
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(a, b));
            // ASCII lanes pack to 0xFF, so the inverted mask marks non-ASCII units, and its lowest
            // set bit is the length of the ASCII prefix.
            const __m128i ascii = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(a, notAscii), zero),
                                                  _mm_cmpeq_epi16(_mm_and_si128(b, notAscii), zero));
            const unsigned mask = ~static_cast<unsigned>(_mm_movemask_epi8(ascii)) & 0xFFFF;
            if (mask != 0) {
                const unsigned prefix = static_cast<unsigned>(__builtin_ctz(mask));
                i += prefix;
                d += prefix;
                break;
            }
            i += 16;
            d += 16;
        }
        if (i == n)
            break;
#endif
        uint32_t u = src[i++];
        if (u < 0x80) {
            *d++ = static_cast<unsigned char>(u);
        } else if (u < 0x800) {
            d[0] = static_cast<unsigned char>(0xC0 | (u >> 6));
            d[1] = static_cast<unsigned char>(0x80 | (u & 0x3F));
            d += 2;
        } else {
            if (u >= 0xD800 && u <= 0xDFFF) {
                if (IsHigh(static_cast<char16_t>(u)) && i < n && IsLow(src[i])) {
                    // 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0
                    // 9F 98 80.
                    const uint32_t cp = 0x10000 + ((u - 0xD800) << 10) + (src[i++] - 0xDC00);
                    d[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
                    d[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
                    d[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
                    d[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
                    d += 4;
                    continue;
                }
                // Falls through to the three-byte form, so the replacement becomes EF BF BD.
                u = kReplacement; // a lone surrogate
                if (invalidUnits)
                    ++*invalidUnits;
            }
            d[0] = static_cast<unsigned char>(0xE0 | (u >> 12));
            d[1] = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            d[2] = static_cast<unsigned char>(0x80 | (u & 0x3F));
            d += 3;
        }
    }
    return static_cast<size_t>(d - reinterpret_cast<unsigned char*>(dst));
}

size_t Cp1252ToUtf16(const char* src, size_t n, char16_t* dst) {
    for (size_t i = 0; i < n; ++i)
        dst[i] = Cp1252Unit(static_cast<unsigned char>(src[i]));
    return n;
}

size_t Utf16ToCp1252(const char16_t* src, size_t n, char* dst) {
    char* d = dst;
    for (size_t i = 0; i < n; ++i) {
        const char16_t u = src[i];
        // The pair yields one byte, the one for its first unit.
        if (IsHigh(u) && i + 1 < n && IsLow(src[i + 1]))
            ++i; // one character, missing from the code page
        *d++ = Cp1252Byte(u);
    }
    return static_cast<size_t>(d - dst);
}

std::string Utf16ToUtf8String(const char16_t* src, size_t n) {
    // The exact length is counted first, so the written string fills it.
    std::string out(Utf16ToUtf8Length(src, n), '\0');
    Utf16ToUtf8(src, n, out.data());
    return out;
}

std::u16string Utf8ToUtf16String(const char* src, size_t n) {
    // n units bound the decoded length, and the string is cut to what was written.
    std::u16string out(n, u'\0');
    out.resize(Utf8ToUtf16(src, n, out.data()));
    return out;
}

void* ConvertEncoding(const void* source, int mode, uint32_t codePage, int length, int* outLength) {
    // Cleared first, so every failure leaves a length of 0.
    if (outLength)
        *outLength = 0;
    if (!source || mode < 0 || mode > ConvEscapedToUtf8 || length < -1)
        return nullptr;
    // The library code page is taken as 1252; modes that name a code page accept only 1252 or
    // UTF-8, and the other modes ignore codePage.
    if (codePage == CodePageAnsi)
        codePage = CodePage1252;
    const bool usesCodePage = mode == ConvUtf16ToCodePage || mode == ConvCodePageToUtf16 ||
                              mode == ConvUtf8ToCodePage || mode == ConvCodePageToUtf8 ||
                              mode == ConvCodePageToEscaped || mode == ConvEscapedToCodePage;
    if (usesCodePage && codePage != CodePage1252 && codePage != CodePageUtf8)
        return nullptr;
    const size_t n = SourceLength(source, mode, length);
    const auto* units = static_cast<const char16_t*>(source);
    const auto* bytes = static_cast<const char*>(source);
    switch (mode) {
    case ConvUtf16ToUtf8:
        return FromUtf16(units, n, CodePageUtf8, outLength);
    case ConvUtf16ToCodePage:
        return FromUtf16(units, n, codePage, outLength);
    case ConvUtf8ToUtf16:
        return ToUtf16(bytes, n, CodePageUtf8, outLength);
    case ConvCodePageToUtf16:
        return ToUtf16(bytes, n, codePage, outLength);
    case ConvUtf16ToEscaped:
        return ToEscaped(units, n, outLength);
    case ConvEscapedToUtf16:
        return FromEscaped(bytes, n, outLength);
    default:
        break;
    }
    // Two steps through UTF-16.
    int mid = 0;
    void* wide = nullptr;
    switch (mode) {
    case ConvUtf8ToCodePage:
    case ConvUtf8ToEscaped:
        wide = ToUtf16(bytes, n, CodePageUtf8, &mid);
        break;
    case ConvCodePageToUtf8:
    case ConvCodePageToEscaped:
        wide = ToUtf16(bytes, n, codePage, &mid);
        break;
    default: // ConvEscapedToCodePage, ConvEscapedToUtf8
        wide = FromEscaped(bytes, n, &mid);
        break;
    }
    if (!wide)
        return nullptr;
    const auto* w = static_cast<const char16_t*>(wide);
    void* result = nullptr;
    switch (mode) {
    case ConvUtf8ToCodePage:
    case ConvEscapedToCodePage:
        result = FromUtf16(w, static_cast<size_t>(mid), codePage, outLength);
        break;
    case ConvCodePageToUtf8:
    case ConvEscapedToUtf8:
        result = FromUtf16(w, static_cast<size_t>(mid), CodePageUtf8, outLength);
        break;
    default: // ConvCodePageToEscaped, ConvUtf8ToEscaped
        result = ToEscaped(w, static_cast<size_t>(mid), outLength);
        break;
    }
    // Freed whether or not the second step succeeded.
    std::free(wide);
    return result;
}

void* ConvertWithLibraryCodePage(const void* source, int mode, int length, int* outLength) {
    return ConvertEncoding(source, mode, CodePageAnsi, length, outLength);
}

// Pairs with the malloc'd results of ConvertEncoding.
void FreeConverted(void* buffer) { std::free(buffer); }

// Reads at most min(maxBytes, 16) bytes and stops at a zero byte. It skips leading whitespace and
// one sign, and skips "0x" only when a hex digit follows. A value above 32 bits gives 0xFFFFFFFF
// whatever the sign. Without a digit it returns 0 and leaves *end at text.
uint32_t ParseUnsignedPrefix(int maxBytes, const char* text, int base, const char** end) {
    if (end)
        *end = text;
    if (!text || maxBytes <= 0 || base < 0 || base == 1 || base > 36)
        return 0;
    const size_t limit = std::min(static_cast<size_t>(maxBytes), size_t{16});
    size_t n = 0;
    while (n < limit && text[n])
        ++n;
    // Non-alphanumeric bytes map to 99, which ends the digits in every allowed base.
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'Z')
            return c - 'A' + 10;
        return 99;
    };
    size_t i = 0;
    while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // With base 0, "0x1F" gives base 16 and 31, with *end at text + 4. "0x" alone fails the test,
    // becomes base 8, reads "0" and stops at the 'x'.
    const bool hexPrefix = i + 2 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                           digit(text[i + 2]) < 16;
    if (base == 0)
        base = hexPrefix ? 16 : (i < n && text[i] == '0') ? 8 : 10;
    if (base == 16 && hexPrefix)
        i += 2;
    const size_t first = i;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < n; ++i) {
        const int dv = digit(text[i]);
        if (dv >= base)
            break;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(dv);
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu;
        }
    }
    if (i == first)
        return 0;
    if (end)
        *end = text + i;
    if (overflow)
        return 0xFFFFFFFFu;
    // A minus wraps the value, so "-1" gives 0xFFFFFFFF.
    return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
}

// A second unit of 0 means a single unit, checked against the noncharacters. A pair is refused
// when it encodes one of the last two code points of a plane: 0xD83F 0xDFFF is U+1FFFF.
int IsValidUtf16Char(char16_t first, char16_t second) {
    if (second == 0)
        return (first == 0xFFFE || first == 0xFFFF || (first >= 0xFDD0 && first <= 0xFDEF)) ? 0 : 1;
    if (!IsHigh(first) || !IsLow(second))
        return 0;
    return ((second == 0xDFFE || second == 0xDFFF) && (first & 0x3F) == 0x3F) ? 0 : 1;
}

int32_t CodePointFromSurrogates(char16_t first, char16_t second) {
    if (second == 0)
        return first;
    if (IsHigh(first) && IsLow(second))
        return (static_cast<int32_t>(first) << 10) + second - 0x35FDC00;
    return -1;
}

// Copies through the terminator; dst must have room for it. A null pointer on either side copies
// nothing.
void CopySz32(char32_t* dst, const char32_t* src) {
    if (!dst || !src)
        return;
    while ((*dst++ = *src++) != 0) {
    }
}

int ParseDecimal32(const char32_t* text, const char32_t** end) {
    if (end)
        *end = text;
    if (!text)
        return 0;
    size_t consumed = 0;
    // Parses across the whole terminated text; *end is moved past only the units ParseInt32
    // reports as consumed.
    const int value = qtext_detail::ParseInt32(text, qtext_detail::UnitLength(text), &consumed);
    if (end)
        *end = text + consumed;
    return value;
}
