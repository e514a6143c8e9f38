// What the found-item functions share: the argument list and the readers of integers, names, characters,
// positions and special values, the unescaping of names and argument texts and the splitting of an argument text,
// each a template over the unit width.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "fnlib/founditemfuncs.h"
#include "text/str.h"

// Items longer than this are never made by a function that grows the item by a count or a text: it stays as it
// was instead.
inline constexpr uint64_t kMaxFoundItemUnits = uint64_t(1) << 28;

namespace fnargs {

template <typename Unit> inline uint32_t Value(Unit u) { return strunits::Value(u); }

// The decimal value of a text as the C library's _wtoi reads it (saturating at the int32 limits).
template <typename Unit> inline int ReadInt(const CStrT<Unit>& s) {
    return qtext_detail::ParseInt32(s.GetBuffer(), static_cast<size_t>(s.GetLength()));
}

// True when s equals the ASCII name, unit by unit after the lower-case mapping of the width.
template <typename Unit> inline bool NameIs(const CStrT<Unit>& s, std::string_view name) {
    if (static_cast<size_t>(s.GetLength()) != name.size())
        return false;
    using R = strunits::UnitRules<Unit>;
    const Unit* p = s.GetBuffer();
    for (size_t i = 0; i < name.size(); ++i)
        if (R::Lower(p[i]) != R::Lower(static_cast<Unit>(name[i])))
            return false;
    return true;
}

// True when s equals the ASCII text exactly.
template <typename Unit> inline bool TextIs(const Unit* p, size_t n, std::string_view text) {
    if (n != text.size())
        return false;
    for (size_t i = 0; i < n; ++i)
        if (Value(p[i]) != static_cast<unsigned char>(text[i]))
            return false;
    return true;
}

} // namespace fnargs

// The split arguments of one call. Argument k (from 0) is present when the list holds it and given when it is
// present and not empty; an argument that is not given takes its default.
template <typename Unit> struct FoundItemArgs {
    std::vector<CStrT<Unit>> items;

    int Count() const { return static_cast<int>(items.size()); }
    bool Given(int k) const { return k < Count() && !items[static_cast<size_t>(k)].IsEmpty(); }
    const CStrT<Unit>& operator[](int k) const {
        static const CStrT<Unit> none;
        return k < Count() ? items[static_cast<size_t>(k)] : none;
    }
    int Int(int k, int byDefault = 0) const { return Given(k) ? fnargs::ReadInt(items[size_t(k)]) : byDefault; }
    bool Flag(int k) const { return Int(k) != 0; }
    // The first unit of the argument; U+0000 for an empty or absent one.
    Unit Char(int k) const { return Given(k) ? items[size_t(k)].GetBuffer()[0] : Unit(0); }
    bool NameIs(int k, std::string_view name) const { return k < Count() && fnargs::NameIs(items[size_t(k)], name); }
    // A length argument: absent, empty or "END" (exactly) is -1, the rest of the item.
    bool IsEnd(int k) const {
        return !Given(k) || fnargs::TextIs(items[size_t(k)].GetBuffer(), size_t(items[size_t(k)].GetLength()), "END");
    }
    // A search offset: absent, empty or S_DEFAULT_OFFSET (any case) is -1000.
    int Offset(int k) const { return !Given(k) || NameIs(k, "S_DEFAULT_OFFSET") ? S_DEFAULT_OFFSET : Int(k); }
    // A search direction: S_FROM_END (any case) is backward, anything else forward.
    bool Backward(int k) const { return NameIs(k, "S_FROM_END"); }
    // A character type name plus SYM_INVERT when the invert argument asks for it.
    CharClassMask CharType(int typeArg, int invertArg) const;
};

template <typename Unit> CharClassMask FoundItemArgs<Unit>::CharType(int typeArg, int invertArg) const {
    static constexpr struct {
        std::string_view name;
        CharClassMask mask;
    } kTypes[] = {
        {"SYM_UPPER", SYM_UPPER},         {"SYM_LOWER", SYM_LOWER},   {"SYM_DIGIT", SYM_DIGIT},
        {"SYM_SPACE", SYM_SPACE},         {"SYM_PUNCT", SYM_PUNCT},   {"SYM_CONTROL", SYM_CONTROL},
        {"SYM_BLANK", SYM_BLANK},         {"SYM_HEX", SYM_HEX},       {"SYM_ALPHA", SYM_ALPHA},
        {"SYM_UNDERSCORE", SYM_UNDERSCORE}, {"SYM_WORD", SYM_WORD}, {"SYM_ALPHANUM", SYM_ALPHANUM},
    };
    CharClassMask mask = 0;
    for (const auto& t : kTypes) {
        if (NameIs(typeArg, t.name)) {
            mask = t.mask;
            break;
        }
    }
    // Only the name or exactly the integer 1 inverts (2 and -1 do not).
    if (NameIs(invertArg, "SYM_INVERT") || (Given(invertArg) && Int(invertArg) == 1))
        mask |= SYM_INVERT;
    return mask;
}

namespace fnargs {

// Resolves the escapes of a name or argument text in place.
template <typename Unit> void UnescapeFuncText(CStrT<Unit>& text) {
    const int n = text.GetLength();
    const Unit* s = text.GetBuffer();
    int i = 0;
    while (i < n && s[i] != Unit('\\'))
        ++i;
    if (i == n)
        return;
    std::vector<Unit> out(s, s + i);
    out.reserve(static_cast<size_t>(n));
    while (i < n) {
        const Unit c = s[i];
        if (c != Unit('\\') || i + 1 == n) {
            out.push_back(c);
            ++i;
            continue;
        }
        const uint32_t d = Value(s[i + 1]);
        switch (d) {
        case '\\': case '(': case ')': case '{': case '}':
            out.push_back(static_cast<Unit>(d));
            i += 2;
            continue;
        case 't': out.push_back(Unit('\t')); i += 2; continue;
        case 'n': out.push_back(Unit('\n')); i += 2; continue;
        case 'r': out.push_back(Unit('\r')); i += 2; continue;
        case '0': out.push_back(Unit(0)); i += 2; continue;
        case 'x': {
            // At most as many units as the text still holds.
            int read = 0;
            const int avail = std::min(strunits::kHexUnits<Unit>, n - (i + 2));
            const uint32_t v = strunits::ParseHex(s + i + 2, avail, read);
            if (read > 0) {
                out.push_back(static_cast<Unit>(v));
                i += 2 + read;
                continue;
            }
            break;
        }
        default:
            break;
        }
        out.push_back(c); // the backslash stays; the next unit is read as an ordinary one
        ++i;
    }
    text.Assign(out.data(), static_cast<int>(out.size()));
}

template <typename Unit> inline bool IsBlank(Unit u) { return u == Unit(' ') || u == Unit('\t'); }

// The units [b, e) without spaces and TABs at both ends.
template <typename Unit> inline void TrimBlanks(const Unit* s, size_t& b, size_t& e) {
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
}

// Removes the quotes of one argument (double quotes tried first): a text of two units or more that begins and
// ends with the quote, with no backslash before the closing one, loses both, and each backslash-quote pair in it
// becomes the quote.
template <typename Unit> CStrT<Unit> Unquote(const Unit* s, size_t n) {
    for (Unit q : {Unit('"'), Unit('\'')}) {
        if (n >= 2 && s[0] == q && s[n - 1] == q && s[n - 2] != Unit('\\')) {
            std::vector<Unit> out;
            out.reserve(n - 2);
            for (size_t i = 1; i + 1 < n; ++i) {
                if (s[i] == Unit('\\') && i + 2 < n && s[i + 1] == q)
                    ++i;
                out.push_back(s[i]);
            }
            return CStrT<Unit>().Assign(out.data(), static_cast<int>(out.size()));
        }
    }
    return CStrT<Unit>().Assign(s, static_cast<int>(n));
}

inline constexpr char kArgMarker[] = "@8,8@";
inline constexpr size_t kArgMarkerLength = 5;

// The end of the quoted string that opens at i (the index of the closing quote), or -1 when it is not closed: a
// backslash takes the next unit with it unless that is a line break or the end.
template <typename Unit> inline int64_t QuotedEnd(const Unit* s, size_t n, size_t i) {
    const Unit q = s[i];
    for (size_t j = i + 1; j < n; ++j) {
        if (s[j] == q)
            return static_cast<int64_t>(j);
        if (s[j] == Unit('\\')) {
            if (j + 1 >= n || s[j + 1] == Unit('\n') || s[j + 1] == Unit('\r'))
                return -1;
            ++j;
        }
    }
    return -1;
}

// The argument text with every comma outside a quoted string replaced by the marker "@8,8@": quoted strings
// (single or double quotes, a backslash escaping the next unit) are copied as they stand, a quote never closed
// quotes nothing.
template <typename Unit> std::vector<Unit> MarkArgumentCommas(const Unit* s, size_t n) {
    std::vector<Unit> out;
    out.reserve(n + 16);
    size_t i = 0;
    while (i < n) {
        const Unit c = s[i];
        if (c == Unit(',')) {
            for (size_t k = 0; k < kArgMarkerLength; ++k)
                out.push_back(static_cast<Unit>(kArgMarker[k]));
            ++i;
        } else if (c == Unit('\'') || c == Unit('"')) {
            const int64_t e = QuotedEnd(s, n, i);
            const size_t stop = e < 0 ? i + 1 : static_cast<size_t>(e) + 1;
            out.insert(out.end(), s + i, s + stop);
            i = stop;
        } else {
            out.push_back(c);
            ++i;
        }
    }
    return out;
}

// Splits an unescaped argument text into its arguments (at least one).
template <typename Unit> void SplitArgs(const CStrT<Unit>& text, std::vector<CStrT<Unit>>& args) {
    args.clear();
    const Unit* s = text.GetBuffer();
    const size_t n = static_cast<size_t>(text.GetLength());
    bool comma = false, quote = false;
    for (size_t i = 0; i < n; ++i) {
        comma |= s[i] == Unit(',');
        quote |= s[i] == Unit('"') || s[i] == Unit('\'');
    }
    if (n == 0) {
        args.emplace_back();
        return;
    }
    if (!comma) {
        size_t b = 0, e = n;
        TrimBlanks(s, b, e);
        args.push_back(Unquote(s + b, e - b));
        return;
    }
    if (!quote) {
        size_t from = 0;
        for (size_t i = 0; i <= n; ++i) {
            if (i == n || s[i] == Unit(',')) {
                size_t b = from, e = i;
                TrimBlanks(s, b, e);
                args.push_back(CStrT<Unit>().Assign(s + b, static_cast<int>(e - b)));
                from = i + 1;
            }
        }
        return;
    }
    const std::vector<Unit> marked = MarkArgumentCommas(s, n);
    const Unit* m = marked.data();
    const size_t mn = marked.size();
    auto markerAt = [&](size_t i) { return i + kArgMarkerLength <= mn && TextIs(m + i, kArgMarkerLength, kArgMarker); };
    size_t from = 0, i = 0;
    while (true) {
        const bool end = i >= mn;
        if (end || markerAt(i)) {
            size_t b = from, e = end ? mn : i;
            TrimBlanks(m, b, e);
            args.push_back(Unquote(m + b, e - b));
            if (end)
                break;
            i += kArgMarkerLength;
            from = i;
        } else {
            ++i;
        }
    }
}

} // namespace fnargs
