// The line tests and attribute scanners of the TMX loader, over spans of UTF-16 units (lines of the mapped file)
// without copying them. Each gives exactly what its pattern gives when run by the pattern engine:
//   unit start, whole line        "/<tu.*?>/"
//   attribute pairs               "/(\w+?)=\"(.*?)\"/", groups 1 and 2, matches walked left to right
//   prop type                     "/type=\"(.*?)\"/", group 1
//   prop type and value           "/type=\"(.*?)\".*?>(.*?)<\/prop>/", groups 1 and 2
// ("." is any unit but CR and LF; \w is the engine's word test.) The language of a tuv start tag is read as XML
// reads it (VariantLanguage, SameLanguage).
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "regex/unitclass.h"
#include "text/charclass.h"
#include "text/lineend.h"
#include "tmx/xmlattr.h"

namespace tmx_lines {

struct Span {
    const char16_t* p = nullptr;
    int n = 0;
};

inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }
inline bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// The span without leading and trailing spaces and tabs.
inline Span Trim(Span s) {
    while (s.n > 0 && IsBlank(s.p[0])) {
        ++s.p;
        --s.n;
    }
    while (s.n > 0 && IsBlank(s.p[s.n - 1]))
        --s.n;
    return s;
}

// 1 when the lower-case form of s[at, at + length of lit) equals lit (lit: lower-case, zero-terminated).
inline bool LowerAt(Span s, int at, const char16_t* lit) {
    int i = 0;
    for (; lit[i]; ++i)
        if (at + i >= s.n || ToLowerUnit(s.p[at + i]) != lit[i])
            return false;
    return true;
}
inline bool LowerStartsWith(Span s, const char16_t* lit) { return LowerAt(s, 0, lit); }

// XML white space: space, tab, CR, LF.
inline bool IsXmlSpace(char16_t c) {
    constexpr uint64_t kSpaces =
        uint64_t(1) << u' ' | uint64_t(1) << u'\t' | uint64_t(1) << u'\r' | uint64_t(1) << u'\n';
    return c <= u' ' && (kSpaces >> c & 1);
}

// The length of the seg start tag that s begins with ("<seg>", or "<seg" with attributes up to the '>' that ends
// the tag outside the quoted values), or 0 (also for an empty-element "<seg/>"). The name compares ignoring case
// when anyCase, else exactly.
inline int SegStartTagLength(Span s, bool anyCase = true) {
    if (s.n < 5 || s.p[0] != u'<')
        return 0;
    for (int i = 1; i < 4; ++i)
        if ((anyCase ? ToLowerUnit(s.p[i]) : s.p[i]) != u"<seg"[i])
            return 0;
    if (s.p[4] == u'>')
        return 5;
    if (!IsXmlSpace(s.p[4]))
        return 0;
    for (int i = 5; i < s.n; ++i) {
        if (s.p[i] == u'"' || s.p[i] == u'\'') {
            const char16_t quote = s.p[i];
            while (++i < s.n && s.p[i] != quote) {
            }
        } else if (s.p[i] == u'>') {
            return s.p[i - 1] == u'/' ? 0 : i + 1;
        }
    }
    return 0;
}

// Whether the trimmed segment line s is a seg start tag (SegStartTagLength), a text holding neither "<seg>" nor
// "</seg>" (any case), and "</seg>" (the tags' names in any case when anyCase, else exactly so); inner is then the
// text between them. Removing the start tag and then every "<seg>" and every "</seg>" (any case) from such a line
// leaves exactly inner: no occurrence can reach across its edges, since both tags begin with '<' and hold no other.
inline bool PlainSegmentLine(Span s, bool anyCase, Span& inner) {
    auto at = [&](int i, const char16_t* lit) {
        return anyCase ? LowerAt(s, i, lit) : std::equal(s.p + i, s.p + i + std::char_traits<char16_t>::length(lit), lit);
    };
    const int start = SegStartTagLength(s, anyCase);
    if (start == 0 || s.n < start + 6 || !at(s.n - 6, u"</seg>"))
        return false;
    inner = Span{s.p + start, s.n - start - 6};
    // The units whose lower-case form is '<' are found by a vector search when '<' is the only one.
    static const bool onlyLess = [] {
        for (uint32_t u = 0; u < 0x10000; ++u)
            if (u != u'<' && ToLowerUnit(char16_t(u)) == u'<')
                return false;
        return true;
    }();
    const char16_t* end = inner.p + inner.n;
    auto next = [end](const char16_t* q) {
        return onlyLess ? lineend_detail::FindEitherUnit(q, end, u'<', u'<')
                        : std::find_if(q, end, [](char16_t c) { return ToLowerUnit(c) == u'<'; });
    };
    for (const char16_t* q = next(inner.p); q < end; q = next(q + 1)) {
        const int i = int(q - inner.p);
        if (LowerAt(inner, i, u"<seg>") || LowerAt(inner, i, u"</seg>"))
            return false;
    }
    return true;
}
inline bool LowerEquals(Span s, const char16_t* lit) {
    int len = 0;
    while (lit[len])
        ++len;
    return s.n == len && LowerAt(s, 0, lit);
}
inline bool LowerContains(Span s, const char16_t* lit) {
    for (int i = 0; i < s.n; ++i)
        if (LowerAt(s, i, lit))
            return true;
    return false;
}
inline bool Equals(Span s, const char16_t* lit) {
    int i = 0;
    for (; lit[i]; ++i)
        if (i >= s.n || s.p[i] != lit[i])
            return false;
    return i == s.n;
}
inline bool HasUnit(Span s, char16_t c) {
    for (int i = 0; i < s.n; ++i)
        if (s.p[i] == c)
            return true;
    return false;
}

// The length of the end tag "</NAME>" at the start of s, spaces and tabs allowed before its '>' (as XML allows),
// or 0. name is lower case; the tag's letters compare ignoring case when anyCase, else exactly.
inline int EndTagLength(Span s, const char16_t* name, bool anyCase) {
    if (s.n < 2 || s.p[0] != u'<' || s.p[1] != u'/')
        return 0;
    int i = 2;
    for (; *name; ++name, ++i)
        if (i >= s.n || (anyCase ? ToLowerUnit(s.p[i]) : s.p[i]) != *name)
            return 0;
    while (i < s.n && IsBlank(s.p[i]))
        ++i;
    return i < s.n && s.p[i] == u'>' ? i + 1 : 0;
}
// s is exactly such an end tag.
inline bool IsEndTagLine(Span s, const char16_t* name, bool anyCase) { return EndTagLength(s, name, anyCase) == s.n; }

// Whether the text name (an attribute name) equals lit (lower case) ignoring case.
inline bool NameIs(const char16_t* name, int n, const char16_t* lit) {
    int i = 0;
    for (; lit[i]; ++i)
        if (i >= n || ToLowerUnit(name[i]) != lit[i])
            return false;
    return i == n;
}

// The language of the tuv start tag that [p, end) begins with ('<', "tuv" in any case, then XML white space): the
// value of its xml:lang attribute, else of its lang attribute, wherever the attribute stands among the others, its
// value in double or single quotes, attributes separated by any XML white space; attribute names compare ignoring
// case. true with code set when the tag is complete (up to its '>' or "/>") and carries either attribute. stop,
// when given, is set to where the reading ended: the tag's '>' or '/', a unit that breaks the attribute syntax,
// or end.
inline bool VariantLanguage(const char16_t* p, const char16_t* end, Span& code, const char16_t** stop = nullptr) {
    // Only 'T' and 't' (and so on) have the lower-case forms t, u and v.
    if (end - p < 5 || p[0] != u'<' || (p[1] | 0x20) != u't' || (p[2] | 0x20) != u'u' || (p[3] | 0x20) != u'v' ||
        !IsXmlSpace(p[4])) {
        if (stop)
            *stop = p;
        return false;
    }
    bool found = false, fromXmlLang = false;
    const char16_t* q = p + 4;
    for (;;) {
        while (q < end && IsXmlSpace(*q))
            ++q;
        const char16_t* const name = q;
        while (q < end && !IsXmlSpace(*q) && *q != u'=' && *q != u'>' && *q != u'/')
            ++q;
        const int nameLength = int(q - name);
        while (q < end && IsXmlSpace(*q))
            ++q;
        if (nameLength == 0 || q == end || *q != u'=')
            break;
        ++q;
        while (q < end && IsXmlSpace(*q))
            ++q;
        if (q == end || (*q != u'"' && *q != u'\''))
            break;
        const char16_t quote = *q++;
        const char16_t* const value = q;
        while (q < end && *q != quote)
            ++q;
        if (q == end)
            break;
        if (NameIs(name, nameLength, u"xml:lang")) {
            code = Span{value, int(q - value)};
            found = fromXmlLang = true;
        } else if (!fromXmlLang && NameIs(name, nameLength, u"lang")) {
            code = Span{value, int(q - value)};
            found = true;
        }
        ++q;
    }
    if (stop)
        *stop = q;
    // Only a complete tag counts.
    return found && q < end && (*q == u'>' || (*q == u'/' && q + 1 < end && q[1] == u'>'));
}
inline bool VariantLanguage(Span line, Span& code) { return VariantLanguage(line.p, line.p + line.n, code); }

// Whether two language codes are equal ignoring case.
inline bool SameCode(const char16_t* a, int an, const char16_t* b, int bn) {
    if (an != bn)
        return false;
    for (int i = 0; i < bn; ++i)
        if (a[i] != b[i] && ToLowerUnit(a[i]) != ToLowerUnit(b[i]))
            return false;
    return true;
}

// Whether the language that a tag spells as a (its attribute value's text, as VariantLanguage gives it) is the code
// b, ignoring case. The text is read as XML reads it: "en&#45;GB" and "en-GB" are one code.
inline bool SameLanguage(Span a, const char16_t* b, int bn) {
    if (!tmx_xml::ReadsDifferently(a.p, size_t(a.n)))
        return SameCode(a.p, a.n, b, bn);
    std::u16string value;
    tmx_xml::AppendAttributeValue(std::u16string_view(a.p, size_t(a.n)), value);
    return SameCode(value.data(), int(value.size()), b, bn);
}

// A line at which the search for a variant's seg line stops: one starting with "</tuv>", or the next tuv tag.
inline bool IsVariantBoundary(Span s) {
    return EndTagLength(s, u"tuv", true) > 0 || LowerStartsWith(s, u"<tuv ") || LowerEquals(s, u"<tuv>");
}

// "/<tu.*?>/" matches the whole line (compared in lower case).
inline bool IsUnitStartLine(Span s) {
    if (!LowerStartsWith(s, u"<tu"))
        return false;
    for (int i = 3; i < s.n; ++i) {
        if (s.p[i] == u'>')
            return i == s.n - 1;
        if (IsBreak(s.p[i]))
            return false;
    }
    return false;
}

// The first '"' at or after i before any CR or LF, or -1.
inline int ClosingQuote(Span s, int i) {
    for (; i < s.n; ++i) {
        if (s.p[i] == u'"')
            return i;
        if (IsBreak(s.p[i]))
            return -1;
    }
    return -1;
}

// The first occurrence of lit at or after i that is reached before any CR or LF, or -1 (lit holds none); stop
// is set to where the search ended (the occurrence, the break or the end).
inline int FindBeforeBreak(Span s, int i, const char16_t* lit, int& stop) {
    for (; i < s.n; ++i) {
        int k = 0;
        while (lit[k] && i + k < s.n && s.p[i + k] == lit[k])
            ++k;
        if (!lit[k] || IsBreak(s.p[i])) {
            stop = i;
            return lit[k] ? -1 : i;
        }
    }
    stop = s.n;
    return -1;
}

inline int FindLiteral(Span s, int i, const char16_t* lit) {
    for (; i < s.n; ++i) {
        int k = 0;
        while (lit[k] && i + k < s.n && s.p[i + k] == lit[k])
            ++k;
        if (!lit[k])
            return i;
    }
    return -1;
}

// Walks the matches of "/(\w+?)=\"(.*?)\"/" from position 0; calls found(name, value) for each.
template <typename Found> void ScanAttributePairs(Span s, Found&& found) {
    int pos = 0;
    while (pos < s.n) {
        // The leftmost match: a run of word units from a start at or after pos, directly followed by '="', then a
        // value up to a '"' with no line break in between. Every start inside one run ends at the same place.
        int m = pos;
        bool matched = false;
        while (m < s.n && !matched) {
            if (!IsWordCharW(s.p[m])) {
                ++m;
                continue;
            }
            int e = m;
            while (e < s.n && IsWordCharW(s.p[e]))
                ++e;
            if (e + 1 < s.n && s.p[e] == u'=' && s.p[e + 1] == u'"') {
                const int q = ClosingQuote(s, e + 2);
                if (q >= 0) {
                    found(Span{s.p + m, e - m}, Span{s.p + e + 2, q - e - 2});
                    pos = q + 1;
                    matched = true;
                    continue;
                }
            }
            m = e;
        }
        if (!matched)
            return;
    }
}

// Walks the matches of "/type=\"(.*?)\"/"; calls found(type) for each.
template <typename Found> void ScanPropTypes(Span s, Found&& found) {
    int pos = 0;
    for (;;) {
        int m = FindLiteral(s, pos, u"type=\"");
        int q = -1;
        while (m >= 0 && (q = ClosingQuote(s, m + 6)) < 0)
            m = FindLiteral(s, m + 1, u"type=\"");
        if (m < 0)
            return;
        found(Span{s.p + m + 6, q - m - 6});
        pos = q + 1;
    }
}

// Walks the matches of "/type=\"(.*?)\".*?>(.*?)<\/prop>/"; calls found(type, value) for each.
template <typename Found> void ScanPropPairs(Span s, Found&& found) {
    // A search that failed from some position up to a break or the end fails from every later position before
    // that point too: failedUntil keeps such points, so no stretch of the line is searched twice.
    int gtFailedUntil = -1, closeFailedUntil = -1;
    int pos = 0;
    for (;;) {
        int m = FindLiteral(s, pos, u"type=\"");
        for (; m >= 0; m = FindLiteral(s, m + 1, u"type=\"")) {
            const int q = ClosingQuote(s, m + 6);
            if (q < 0 || q + 1 < gtFailedUntil)
                continue;
            int stop = 0;
            const int g = FindBeforeBreak(s, q + 1, u">", stop);
            if (g < 0) {
                gtFailedUntil = stop;
                continue;
            }
            if (g + 1 < closeFailedUntil)
                continue;
            // A later '>' cannot help: the value of the first one already runs as far as any could.
            const int x = FindBeforeBreak(s, g + 1, u"</prop>", stop);
            if (x < 0) {
                closeFailedUntil = stop;
                continue;
            }
            found(Span{s.p + m + 6, q - m - 6}, Span{s.p + g + 1, x - g - 1});
            pos = x + 7;
            break;
        }
        if (m < 0)
            return;
    }
}

} // namespace tmx_lines
