/*
 * Formats a printf-style UTF-16 format with a va_list into a buffer, or only counts the result
 * when no buffer is given. VFormatUtf16 walks the format once. Literal runs go straight to a Sink,
 * and each % spec is parsed into a Spec (flags, width, precision, size letter) before its argument
 * is read with va_arg and written by PutInteger, Pad or the string and character cases. The Sink's
 * count is checked against kMaxUnits after every run and conversion, and any spec that cannot be
 * read ends the call with -1.
 */
#include "text/format.h"

#include "text/encoding.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// The largest count allowed; every check fails on n > kMaxUnits.
constexpr int64_t kMaxUnits = 0x7FFFFFFE;

// Writes into out when it is set; always counts.
struct Sink {
    char16_t* out;
    int64_t n = 0;

    void Put(char16_t c) {
        if (out)
            out[n] = c;
        ++n;
    }
    void Repeat(char16_t c, int64_t count) {
        if (count <= 0)
            return;
        if (out)
            std::fill_n(out + n, count, c);
        n += count;
    }
    void Write(const char16_t* s, int64_t count) {
        if (out)
            std::memcpy(out + n, s, static_cast<size_t>(count) * sizeof(char16_t));
        n += count;
    }
};

enum class Size { Default, Char, Short, Long32, Long64 };

struct Spec {
    bool left = false, plus = false, blank = false, alt = false, zero = false;
    int64_t width = 0;
    int64_t precision = -1; // -1: none
    Size size = Size::Default;
    bool narrow = false; // h: byte string or byte character
    bool wide = false;   // l or w: UTF-16 string or unit
};

// Reads a decimal field; false when it does not fit an int.
bool ReadNumber(const char16_t*& f, int64_t& value) {
    // Stops at the first non-digit and leaves f there; an empty field reads as 0, so "%.d" has
    // precision 0.
    value = 0;
    while (*f >= u'0' && *f <= u'9') {
        value = value * 10 + (*f++ - u'0');
        if (value > INT_MAX)
            return false;
    }
    return true;
}

// Pads from length up to the width. A zero fill needs the 0 flag, a caller that allows it and a
// right-aligned field; otherwise it fills with spaces.
void Pad(Sink& sink, const Spec& spec, int64_t length, bool zeroAllowed) {
    if (spec.width > length)
        sink.Repeat(spec.zero && zeroAllowed && !spec.left ? u'0' : u' ', spec.width - length);
}

void PutInteger(Sink& sink, const Spec& spec, char16_t conv, uint64_t magnitude, bool negative) {
    char16_t digits[24];
    int count = 0;
    const unsigned base = (conv == u'o') ? 8 : (conv == u'x' || conv == u'X') ? 16 : 10;
    const char* set = conv == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    // Digits are collected lowest first and written back in reverse below. A magnitude of 0 gives
    // no digits at all, so the default precision of 1 supplies the single 0.
    for (uint64_t v = magnitude; v != 0; v /= base)
        digits[count++] = static_cast<char16_t>(set[v % base]);
    // With an explicit precision of 0 and a magnitude of 0, only padding is written.
    int64_t precision = spec.precision < 0 ? 1 : spec.precision;
    if (conv == u'o' && spec.alt && precision <= count)
        precision = count + 1; // the first digit is a 0
    const int64_t zeros = std::max<int64_t>(precision - count, 0);

    char16_t prefix[2];
    int prefixLength = 0;
    if (conv == u'd' || conv == u'i') {
        if (negative)
            prefix[prefixLength++] = u'-';
        else if (spec.plus)
            prefix[prefixLength++] = u'+';
        else if (spec.blank)
            prefix[prefixLength++] = u' ';
    } else if ((conv == u'x' || conv == u'X') && spec.alt && magnitude != 0) {
        prefix[prefixLength++] = u'0';
        prefix[prefixLength++] = conv;
    }
    const int64_t length = prefixLength + zeros + count;
    // The 0 flag is ignored when a precision is given or the field is left-aligned, and zero
    // padding goes between the sign or 0x prefix and the digits. Example: %#08x with 255 gives
    // prefix 0x, digits ff and length 4, so 4 fill zeros follow the prefix: 0x0000ff.
    const bool zeroPad = spec.zero && !spec.left && spec.precision < 0;
    if (!spec.left && !zeroPad)
        Pad(sink, spec, length, false);
    sink.Write(prefix, prefixLength);
    if (zeroPad)
        Pad(sink, spec, length, true);
    sink.Repeat(u'0', zeros);
    for (int i = count - 1; i >= 0; --i)
        sink.Put(digits[i]);
    if (spec.left)
        Pad(sink, spec, length, false);
}

// The precision is tested before each unit is read, so a string needs no terminator within its
// first precision units.
template <typename Char> int64_t BoundedLength(const Char* s, int64_t precision) {
    int64_t n = 0;
    while ((precision < 0 || n < precision) && s[n])
        ++n;
    return n;
}

char16_t ByteUnit(unsigned char b) {
    char16_t u;
    Cp1252ToUtf16(reinterpret_cast<const char*>(&b), 1, &u);
    return u;
}

} // namespace

int64_t VFormatUtf16(char16_t* out, const char16_t* format, va_list args, FormatAliasCheck* alias) {
    if (!format)
        return -1;
    Sink sink{out};
    const char16_t* f = format;
    while (*f) {
        if (*f != u'%') {
            const char16_t* run = f;
            while (*f && *f != u'%')
                ++f;
            sink.Write(run, f - run);
            if (sink.n > kMaxUnits)
                return -1;
            continue;
        }
        ++f;
        Spec spec;
        for (;; ++f) {
            if (*f == u'-')
                spec.left = true;
            else if (*f == u'+')
                spec.plus = true;
            else if (*f == u' ')
                spec.blank = true;
            else if (*f == u'#')
                spec.alt = true;
            else if (*f == u'0')
                spec.zero = true;
            else
                break;
        }
        if (*f == u'*') {
            ++f;
            const int w = va_arg(args, int);
            if (w < 0) {
                spec.left = true;
                // A negative * width means left alignment with its absolute value; widening to
                // int64_t before negating keeps INT_MIN's magnitude representable.
                spec.width = -static_cast<int64_t>(w);
            } else {
                spec.width = w;
            }
        } else if (!ReadNumber(f, spec.width)) {
            return -1;
        }
        if (*f == u'.') {
            ++f;
            if (*f == u'*') {
                ++f;
                const int p = va_arg(args, int);
                spec.precision = p < 0 ? -1 : p;
            } else if (!ReadNumber(f, spec.precision)) {
                return -1;
            }
        }
        switch (*f) {
        case u'h':
            ++f;
            spec.narrow = true;
            spec.size = Size::Short;
            if (*f == u'h') {
                ++f;
                spec.size = Size::Char;
            }
            break;
        case u'l':
            ++f;
            spec.wide = true;
            spec.size = Size::Long32;
            if (*f == u'l') {
                ++f;
                spec.size = Size::Long64;
            }
            break;
        case u'w':
            ++f;
            spec.wide = true;
            break;
        case u'L':
        case u'z':
        case u'j':
        case u't':
            ++f;
            spec.size = Size::Long64;
            break;
        case u'I':
            ++f;
            if (f[0] == u'6' && f[1] == u'4') {
                f += 2;
                spec.size = Size::Long64;
            } else if (f[0] == u'3' && f[1] == u'2') {
                f += 2;
                spec.size = Size::Long32;
            } else {
                spec.size = Size::Long64; // size_t
            }
            break;
        default:
            break;
        }
        const char16_t conv = *f;
        // A format that ends inside a spec is malformed.
        if (conv == 0)
            return -1;
        ++f;
        switch (conv) {
        case u'%':
            sink.Put(u'%');
            break;
        case u'd':
        case u'i': {
            int64_t v;
            switch (spec.size) {
            case Size::Long64:
                v = va_arg(args, long long);
                break;
            case Size::Short:
                // Short and char arguments arrive promoted to int, so they are read as int and
                // narrowed back.
                v = static_cast<short>(va_arg(args, int));
                break;
            case Size::Char:
                v = static_cast<signed char>(va_arg(args, int));
                break;
            default:
                v = va_arg(args, int);
                break;
            }
            // Negating in unsigned arithmetic keeps INT64_MIN exact: its magnitude 2^63 fits in
            // uint64_t, where -v would overflow.
            const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            PutInteger(sink, spec, conv, magnitude, v < 0);
            break;
        }
        case u'u':
        case u'o':
        case u'x':
        case u'X': {
            uint64_t v;
            switch (spec.size) {
            case Size::Long64:
                v = va_arg(args, unsigned long long);
                break;
            case Size::Short:
                v = static_cast<unsigned short>(va_arg(args, unsigned));
                break;
            case Size::Char:
                v = static_cast<unsigned char>(va_arg(args, unsigned));
                break;
            default:
                v = va_arg(args, unsigned);
                break;
            }
            PutInteger(sink, spec, conv, v, false);
            break;
        }
        case u'c':
        case u'C': {
            const int v = va_arg(args, int);
            // %c is a byte only with h, while %C is a byte unless l or w is given; a byte goes
            // through code page 1252 into one unit.
            const bool narrow = conv == u'C' ? !spec.wide : spec.narrow;
            if (!spec.left)
                Pad(sink, spec, 1, true);
            sink.Put(narrow ? ByteUnit(static_cast<unsigned char>(v)) : static_cast<char16_t>(v));
            if (spec.left)
                Pad(sink, spec, 1, false);
            break;
        }
        case u's':
        case u'S': {
            const bool narrow = conv == u'S' ? !spec.wide : spec.narrow;
            const void* arg = va_arg(args, const void*);
            // The alias test runs on the pointer the caller passed, before the null substitution,
            // and only sets the flag; formatting goes on.
            if (alias && arg && arg >= alias->begin && arg < alias->end)
                alias->aliased = true;
            if (!arg) {
                // The (null) text takes the type of the expected string, so the narrow branch
                // below reads it as bytes.
                arg = u"(null)";
                if (narrow)
                    arg = "(null)";
            }
            int64_t length;
            if (narrow) {
                const auto* s = static_cast<const char*>(arg);
                length = BoundedLength(s, spec.precision);
                if (!spec.left)
                    Pad(sink, spec, length, true);
                // Checked before the copy, so an oversized string ends the call before any of its
                // units are written.
                if (sink.n + length > kMaxUnits)
                    return -1;
                for (int64_t i = 0; i < length; ++i)
                    sink.Put(ByteUnit(static_cast<unsigned char>(s[i])));
            } else {
                const auto* s = static_cast<const char16_t*>(arg);
                length = BoundedLength(s, spec.precision);
                if (!spec.left)
                    Pad(sink, spec, length, true);
                if (sink.n + length > kMaxUnits)
                    return -1;
                sink.Write(s, length);
            }
            if (spec.left)
                Pad(sink, spec, length, false);
            break;
        }
        default:
            // An unknown conversion letter ends the call with -1 instead of being copied.
            return -1;
        }
        // Padding and single units are bounded only here, after the conversion has been counted.
        if (sink.n > kMaxUnits)
            return -1;
    }
    return sink.n;
}
