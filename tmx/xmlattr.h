// Attribute values of TMX tags as XML reads and writes them: the characters an XML document can hold, the
// references that spell characters, the value a parser reads from an attribute's text, and the escaping that writes
// a value so that a parser reads it back unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tmx_xml {

// Whether an XML 1.0 document can hold the code point, as itself or as a reference.
inline bool IsXmlChar(uint32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The length of the reference that starts with the '&' at t[i], or 0 when none does: a decimal or hexadecimal
// character reference to an XML character, or one of the five predefined entities. value receives the character.
inline size_t ReferenceAt(std::u16string_view t, size_t i, uint32_t& value) {
    size_t j = i + 1;
    if (j < t.size() && t[j] == u'#') {
        const bool hex = ++j < t.size() && t[j] == u'x';
        j += hex ? 1 : 0;
        const size_t digits = j;
        uint32_t v = 0;
        for (; j < t.size(); ++j) {
            const char16_t c = t[j];
            uint32_t d;
            if (c >= u'0' && c <= u'9')
                d = c - u'0';
            else if (hex && c >= u'a' && c <= u'f')
                d = c - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F')
                d = c - u'A' + 10;
            else
                break;
            v = v * (hex ? 16 : 10) + d;
            if (v > 0x110000)
                v = 0x110000; // past every character
        }
        if (j > digits && j < t.size() && t[j] == u';' && IsXmlChar(v)) {
            value = v;
            return j + 1 - i;
        }
        return 0;
    }
    static constexpr struct {
        std::u16string_view name;
        char16_t c;
    } kEntities[] = {{u"amp;", u'&'}, {u"lt;", u'<'}, {u"gt;", u'>'}, {u"quot;", u'"'}, {u"apos;", u'\''}};
    for (const auto& e : kEntities)
        if (t.substr(j, e.name.size()) == e.name) {
            value = e.c;
            return e.name.size() + 1;
        }
    return 0;
}

// Whether the text of an attribute value reads as something else: it holds a '&' or white space other than a
// space, which a parser turns into a space.
inline bool ReadsDifferently(const char16_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] == u'&' || p[i] == u'\t' || p[i] == u'\r' || p[i] == u'\n')
            return true;
    return false;
}

// Appends the value that an XML parser reads from the text of an attribute value (between its quotes): each
// reference becomes its character; each TAB, LF, CR and CR LF written as such becomes a space. A '&' that begins no
// reference stays as it is.
inline void AppendAttributeValue(std::u16string_view raw, std::u16string& out) {
    for (size_t i = 0; i < raw.size(); ++i) {
        const char16_t c = raw[i];
        uint32_t value = 0;
        size_t length = 0;
        if (c == u'&' && (length = ReferenceAt(raw, i, value)) > 0) {
            if (value >= 0x10000) {
                out += char16_t(0xD800 + ((value - 0x10000) >> 10));
                out += char16_t(0xDC00 + ((value - 0x10000) & 0x3FF));
            } else {
                out += char16_t(value);
            }
            i += length - 1;
        } else if (c == u'\t' || c == u'\n' || c == u'\r') {
            out += u' ';
            if (c == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n')
                ++i;
        } else {
            out += c;
        }
    }
}

// What a unit of a value is written as inside a double-quoted attribute so that it reads back as itself, or null
// when it stands as itself: '&', '<', '>' and '"' as entities, TAB, LF and CR as character references.
inline const char16_t* AttributeEscape(char16_t c) {
    switch (c) {
    case u'&': return u"&amp;";
    case u'<': return u"&lt;";
    case u'>': return u"&gt;";
    case u'"': return u"&quot;";
    case u'\t': return u"&#9;";
    case u'\n': return u"&#10;";
    case u'\r': return u"&#13;";
    default: return nullptr;
    }
}

// The index of the first unit of t that no XML document can hold in any form (a C0 control other than TAB, LF and
// CR, a surrogate without its partner, U+FFFE or U+FFFF), or npos; code receives it.
inline size_t FindNonXmlUnit(std::u16string_view t, uint32_t& code) {
    for (size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF) {
            ++i; // a pair
            continue;
        }
        if (!IsXmlChar(c)) {
            code = c;
            return i;
        }
    }
    return std::u16string_view::npos;
}

} // namespace tmx_xml
