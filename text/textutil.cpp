/*
 * Provides text helpers over the CStrT string classes: splitting by a unit, a string or lines,
 * word scanning, tag checks and removal, and decoding of named character references. It also
 * formats compact timestamps, finds the longest common substring, picks a progress step and
 * compares fingerprint entries for qsort. The in-place rewrites of RemoveTags and
 * DecodeCharacterReferences share one pattern: they write through Units behind a read pointer that
 * never falls behind, then truncate. References are found by packing the name into a 64-bit key
 * and binary-searching kPackedRefs, which is built and sorted at compile time from kCharRefs.
 */
#include "text/textutil.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "text/charclass.h"
#include "text/fingerprint.h"
#include "text/lineend.h"

namespace {

// The units of a non-empty string, for in-place rewrites that only shorten it.
template <typename Unit> Unit* Units(CStrT<Unit>& s) { return &s.GetAt(0); }

// ---- Splitting ----

// A string in the released state (no buffer) splits into nothing, an empty one into one empty field.
template <typename Unit> bool HasNoBuffer(const CStrT<Unit>& s) { return s.GetCapacity() == 0; }

// The result has one field per separator plus one. For example, "a,,b" on ',' gives "a", "", "b",
// "a," gives "a", "", and an empty string with a buffer gives one empty field.
template <typename Array, typename Unit>
Array& SplitByCharT(Array& out, const CStrT<Unit>& text, Unit separator) {
    out.RemoveAll();
    if (HasNoBuffer(text))
        return out;
    const Unit* p = text.GetBuffer();
    const Unit* const end = p + text.GetLength();
    for (;;) {
        const Unit* q = std::find(p, end, separator);
        out.Add(p, static_cast<int>(q - p));
        if (q == end)
            return out;
        p = q + 1;
    }
}

// Adds one element per line that WalkLines reports, reading the line-ending style from the text
// itself with LineWalkStyle.
template <typename Array, typename Unit> Array& SplitLinesT(const CStrT<Unit>& text, Array& out) {
    out.RemoveAll();
    const Unit* units = text.GetBuffer();
    int64_t n = text.GetLength();
    WalkLines(units, n, LineWalkStyle(units, n),
              [&out](const Unit* start, int64_t length) { out.Add(start, static_cast<int>(length)); });
    return out;
}

// Applies its checks in order. A text with no buffer gives nothing and an empty text gives one
// empty field. An empty separator gives nothing, a separator that never occurs splits into lines,
// and otherwise the text splits into fields. For example, "a--b--" on "--" gives "a", "b", "".
template <typename Array, typename Unit>
Array& SplitByStringT(Array& out, const CStrT<Unit>& text, const CStrT<Unit>& separator) {
    out.RemoveAll();
    if (HasNoBuffer(text))
        return out;
    const Unit* p = text.GetBuffer();
    const Unit* const end = p + text.GetLength();
    const Unit* const sep = separator.GetBuffer();
    const int64_t m = separator.GetLength();
    if (text.IsEmpty()) {
        out.Add(p, 0);
        return out;
    }
    if (m == 0)
        return out;
    const Unit* hit = std::search(p, end, sep, sep + m);
    // A text without the separator is split at its line ends instead of being returned whole.
    if (hit == end)
        return SplitLinesT(text, out);
    for (; hit != end; hit = std::search(p, end, sep, sep + m)) {
        out.Add(p, static_cast<int>(hit - p));
        p = hit + m;
    }
    out.Add(p, static_cast<int>(end - p));
    return out;
}

// ---- Character references ----

struct CharRef {
    std::u16string_view name; // with its '&' and ';'
    char16_t unit;
};

// The 252 character entity references of HTML 4.01 and "&apos;", by ascending code point.
constexpr CharRef kCharRefs[] = {
    {u"&quot;", 0x0022}, {u"&amp;", 0x0026}, {u"&apos;", 0x0027}, {u"&lt;", 0x003C}, {u"&gt;", 0x003E},
    {u"&nbsp;", 0x00A0}, {u"&iexcl;", 0x00A1}, {u"&cent;", 0x00A2}, {u"&pound;", 0x00A3}, {u"&curren;", 0x00A4},
    {u"&yen;", 0x00A5}, {u"&brvbar;", 0x00A6}, {u"&sect;", 0x00A7}, {u"&uml;", 0x00A8}, {u"&copy;", 0x00A9},
    {u"&ordf;", 0x00AA}, {u"&laquo;", 0x00AB}, {u"&not;", 0x00AC}, {u"&shy;", 0x00AD}, {u"&reg;", 0x00AE},
    {u"&macr;", 0x00AF}, {u"&deg;", 0x00B0}, {u"&plusmn;", 0x00B1}, {u"&sup2;", 0x00B2}, {u"&sup3;", 0x00B3},
    {u"&acute;", 0x00B4}, {u"&micro;", 0x00B5}, {u"&para;", 0x00B6}, {u"&middot;", 0x00B7}, {u"&cedil;", 0x00B8},
    {u"&sup1;", 0x00B9}, {u"&ordm;", 0x00BA}, {u"&raquo;", 0x00BB}, {u"&frac14;", 0x00BC}, {u"&frac12;", 0x00BD},
    {u"&frac34;", 0x00BE}, {u"&iquest;", 0x00BF}, {u"&Agrave;", 0x00C0}, {u"&Aacute;", 0x00C1}, {u"&Acirc;", 0x00C2},
    {u"&Atilde;", 0x00C3}, {u"&Auml;", 0x00C4}, {u"&Aring;", 0x00C5}, {u"&AElig;", 0x00C6}, {u"&Ccedil;", 0x00C7},
    {u"&Egrave;", 0x00C8}, {u"&Eacute;", 0x00C9}, {u"&Ecirc;", 0x00CA}, {u"&Euml;", 0x00CB}, {u"&Igrave;", 0x00CC},
    {u"&Iacute;", 0x00CD}, {u"&Icirc;", 0x00CE}, {u"&Iuml;", 0x00CF}, {u"&ETH;", 0x00D0}, {u"&Ntilde;", 0x00D1},
    {u"&Ograve;", 0x00D2}, {u"&Oacute;", 0x00D3}, {u"&Ocirc;", 0x00D4}, {u"&Otilde;", 0x00D5}, {u"&Ouml;", 0x00D6},
    {u"&times;", 0x00D7}, {u"&Oslash;", 0x00D8}, {u"&Ugrave;", 0x00D9}, {u"&Uacute;", 0x00DA}, {u"&Ucirc;", 0x00DB},
    {u"&Uuml;", 0x00DC}, {u"&Yacute;", 0x00DD}, {u"&THORN;", 0x00DE}, {u"&szlig;", 0x00DF}, {u"&agrave;", 0x00E0},
    {u"&aacute;", 0x00E1}, {u"&acirc;", 0x00E2}, {u"&atilde;", 0x00E3}, {u"&auml;", 0x00E4}, {u"&aring;", 0x00E5},
    {u"&aelig;", 0x00E6}, {u"&ccedil;", 0x00E7}, {u"&egrave;", 0x00E8}, {u"&eacute;", 0x00E9}, {u"&ecirc;", 0x00EA},
    {u"&euml;", 0x00EB}, {u"&igrave;", 0x00EC}, {u"&iacute;", 0x00ED}, {u"&icirc;", 0x00EE}, {u"&iuml;", 0x00EF},
    {u"&eth;", 0x00F0}, {u"&ntilde;", 0x00F1}, {u"&ograve;", 0x00F2}, {u"&oacute;", 0x00F3}, {u"&ocirc;", 0x00F4},
    {u"&otilde;", 0x00F5}, {u"&ouml;", 0x00F6}, {u"&divide;", 0x00F7}, {u"&oslash;", 0x00F8}, {u"&ugrave;", 0x00F9},
    {u"&uacute;", 0x00FA}, {u"&ucirc;", 0x00FB}, {u"&uuml;", 0x00FC}, {u"&yacute;", 0x00FD}, {u"&thorn;", 0x00FE},
    {u"&yuml;", 0x00FF}, {u"&OElig;", 0x0152}, {u"&oelig;", 0x0153}, {u"&Scaron;", 0x0160}, {u"&scaron;", 0x0161},
    {u"&Yuml;", 0x0178}, {u"&fnof;", 0x0192}, {u"&circ;", 0x02C6}, {u"&tilde;", 0x02DC}, {u"&Alpha;", 0x0391},
    {u"&Beta;", 0x0392}, {u"&Gamma;", 0x0393}, {u"&Delta;", 0x0394}, {u"&Epsilon;", 0x0395}, {u"&Zeta;", 0x0396},
    {u"&Eta;", 0x0397}, {u"&Theta;", 0x0398}, {u"&Iota;", 0x0399}, {u"&Kappa;", 0x039A}, {u"&Lambda;", 0x039B},
    {u"&Mu;", 0x039C}, {u"&Nu;", 0x039D}, {u"&Xi;", 0x039E}, {u"&Omicron;", 0x039F}, {u"&Pi;", 0x03A0},
    {u"&Rho;", 0x03A1}, {u"&Sigma;", 0x03A3}, {u"&Tau;", 0x03A4}, {u"&Upsilon;", 0x03A5}, {u"&Phi;", 0x03A6},
    {u"&Chi;", 0x03A7}, {u"&Psi;", 0x03A8}, {u"&Omega;", 0x03A9}, {u"&alpha;", 0x03B1}, {u"&beta;", 0x03B2},
    {u"&gamma;", 0x03B3}, {u"&delta;", 0x03B4}, {u"&epsilon;", 0x03B5}, {u"&zeta;", 0x03B6}, {u"&eta;", 0x03B7},
    {u"&theta;", 0x03B8}, {u"&iota;", 0x03B9}, {u"&kappa;", 0x03BA}, {u"&lambda;", 0x03BB}, {u"&mu;", 0x03BC},
    {u"&nu;", 0x03BD}, {u"&xi;", 0x03BE}, {u"&omicron;", 0x03BF}, {u"&pi;", 0x03C0}, {u"&rho;", 0x03C1},
    {u"&sigmaf;", 0x03C2}, {u"&sigma;", 0x03C3}, {u"&tau;", 0x03C4}, {u"&upsilon;", 0x03C5}, {u"&phi;", 0x03C6},
    {u"&chi;", 0x03C7}, {u"&psi;", 0x03C8}, {u"&omega;", 0x03C9}, {u"&thetasym;", 0x03D1}, {u"&upsih;", 0x03D2},
    {u"&piv;", 0x03D6}, {u"&ensp;", 0x2002}, {u"&emsp;", 0x2003}, {u"&thinsp;", 0x2009}, {u"&zwnj;", 0x200C},
    {u"&zwj;", 0x200D}, {u"&lrm;", 0x200E}, {u"&rlm;", 0x200F}, {u"&ndash;", 0x2013}, {u"&mdash;", 0x2014},
    {u"&lsquo;", 0x2018}, {u"&rsquo;", 0x2019}, {u"&sbquo;", 0x201A}, {u"&ldquo;", 0x201C}, {u"&rdquo;", 0x201D},
    {u"&bdquo;", 0x201E}, {u"&dagger;", 0x2020}, {u"&Dagger;", 0x2021}, {u"&bull;", 0x2022}, {u"&hellip;", 0x2026},
    {u"&permil;", 0x2030}, {u"&prime;", 0x2032}, {u"&Prime;", 0x2033}, {u"&lsaquo;", 0x2039}, {u"&rsaquo;", 0x203A},
    {u"&oline;", 0x203E}, {u"&frasl;", 0x2044}, {u"&euro;", 0x20AC}, {u"&image;", 0x2111}, {u"&weierp;", 0x2118},
    {u"&real;", 0x211C}, {u"&trade;", 0x2122}, {u"&alefsym;", 0x2135}, {u"&larr;", 0x2190}, {u"&uarr;", 0x2191},
    {u"&rarr;", 0x2192}, {u"&darr;", 0x2193}, {u"&harr;", 0x2194}, {u"&crarr;", 0x21B5}, {u"&lArr;", 0x21D0},
    {u"&uArr;", 0x21D1}, {u"&rArr;", 0x21D2}, {u"&dArr;", 0x21D3}, {u"&hArr;", 0x21D4}, {u"&forall;", 0x2200},
    {u"&part;", 0x2202}, {u"&exist;", 0x2203}, {u"&empty;", 0x2205}, {u"&nabla;", 0x2207}, {u"&isin;", 0x2208},
    {u"&notin;", 0x2209}, {u"&ni;", 0x220B}, {u"&prod;", 0x220F}, {u"&sum;", 0x2211}, {u"&minus;", 0x2212},
    {u"&lowast;", 0x2217}, {u"&radic;", 0x221A}, {u"&prop;", 0x221D}, {u"&infin;", 0x221E}, {u"&ang;", 0x2220},
    {u"&and;", 0x2227}, {u"&or;", 0x2228}, {u"&cap;", 0x2229}, {u"&cup;", 0x222A}, {u"&int;", 0x222B},
    {u"&there4;", 0x2234}, {u"&sim;", 0x223C}, {u"&cong;", 0x2245}, {u"&asymp;", 0x2248}, {u"&ne;", 0x2260},
    {u"&equiv;", 0x2261}, {u"&le;", 0x2264}, {u"&ge;", 0x2265}, {u"&sub;", 0x2282}, {u"&sup;", 0x2283},
    {u"&nsub;", 0x2284}, {u"&sube;", 0x2286}, {u"&supe;", 0x2287}, {u"&oplus;", 0x2295}, {u"&otimes;", 0x2297},
    {u"&perp;", 0x22A5}, {u"&sdot;", 0x22C5}, {u"&lceil;", 0x2308}, {u"&rceil;", 0x2309}, {u"&lfloor;", 0x230A},
    {u"&rfloor;", 0x230B}, {u"&lang;", 0x2329}, {u"&rang;", 0x232A}, {u"&loz;", 0x25CA}, {u"&spades;", 0x2660},
    {u"&clubs;", 0x2663}, {u"&hearts;", 0x2665}, {u"&diams;", 0x2666},
};
constexpr size_t kCharRefCount = std::size(kCharRefs);
static_assert(kCharRefCount == 253);

// A name of up to 8 ASCII units (without '&' and ';') packed into one number, a unit a byte; different names
// give different numbers.
constexpr uint64_t PackName(std::u16string_view name) {
    // Each unit takes one byte, so eight units fill the 64 bits. For example, "lt" gives 0x6C74.
    // Names hold no zero units, so names of different lengths cannot collide.
    uint64_t key = 0;
    for (char16_t c : name)
        key = key << 8 | c;
    return key;
}

struct PackedRef {
    uint64_t key;
    uint8_t index; // position in kCharRefs
};

// The packed names in ascending order, for a binary search.
constexpr auto kPackedRefs = [] {
    // Each index fits in uint8_t because the table has 253 entries. The name is taken without its
    // first and last unit, '&' and ';'.
    std::array<PackedRef, kCharRefCount> refs{};
    for (size_t i = 0; i < kCharRefCount; ++i)
        refs[i] = {PackName(kCharRefs[i].name.substr(1, kCharRefs[i].name.size() - 2)), static_cast<uint8_t>(i)};
    std::sort(refs.begin(), refs.end(), [](const PackedRef& a, const PackedRef& b) { return a.key < b.key; });
    return refs;
}();
// Proves at compile time that no two names in the table pack to the same key, so the search finds
// at most one entry.
static_assert(std::adjacent_find(kPackedRefs.begin(), kPackedRefs.end(), [](const PackedRef& a, const PackedRef& b) {
                  return a.key == b.key;
              }) == kPackedRefs.end());

// kAmpIndex is the position of "&amp;" in kCharRefs. DecodeCharacterReferences compares other
// positions against it to follow table order.
constexpr size_t kAmpIndex = 1;
constexpr size_t kLongestName = 8; // "thetasym"

// The table position of the reference whose name and ';' begin at p (the unit after its '&'), or -1.
int FindCharRefName(const char16_t* p, const char16_t* end) {
    uint64_t key = 0;
    size_t n = 0;
    for (; p + n < end && p[n] != u';'; ++n) {
        // The scan gives up on a name longer than any in the table and on a non-ASCII unit, which
        // would not fit a byte. It also gives up on a '&', which starts another reference.
        if (n == kLongestName || p[n] >= 0x80 || p[n] == u'&')
            return -1;
        key = key << 8 | p[n];
    }
    // "&;" and a name with no ';' before the end are not references.
    if (n == 0 || p + n == end)
        return -1;
    auto it = std::lower_bound(kPackedRefs.begin(), kPackedRefs.end(), key,
                               [](const PackedRef& r, uint64_t k) { return r.key < k; });
    // Matching is case-sensitive, so "&LT;" is not found while "&lt;" is.
    return it != kPackedRefs.end() && it->key == key ? it->index : -1;
}

} // namespace

// ---- Words ----

bool IsTextWordUnit(char16_t c) { return (GetCharClassMask(c) & (SYM_WORD | CharClassAmpersand)) != 0; }

// An n of -1 measures the string to its terminator. Any other negative n gives an empty range and
// so null.
const char16_t* NextWordCharW(const char16_t* p, int n) {
    if (!p)
        return nullptr;
    const char16_t* end = p + (n == -1 ? StrLenW(p) : std::max(n, 0));
    const char16_t* q = std::find_if(p, end, IsTextWordUnit);
    return q == end ? nullptr : q;
}

const char16_t* NextNonWordCharW(const char16_t* p, int n) {
    if (!p)
        return nullptr;
    const char16_t* end = p + (n == -1 ? StrLenW(p) : std::max(n, 0));
    const char16_t* q = std::find_if_not(p, end, IsTextWordUnit);
    return q == end ? nullptr : q;
}

// Each element is a maximal run of word units; the units between runs are dropped.
CStrArrayW SplitWords(const CStrW& text) {
    CStrArrayW out;
    const char16_t* p = text.GetBuffer();
    const char16_t* const end = p + text.GetLength();
    while ((p = std::find_if(p, end, IsTextWordUnit)) != end) {
        const char16_t* q = std::find_if_not(p, end, IsTextWordUnit);
        out.Add(p, static_cast<int>(q - p));
        p = q;
    }
    return out;
}

// ---- Splitting ----

CStrArrayW SplitTabFields(const CStrW& text) {
    CStrArrayW out;
    SplitByCharW(out, text, u'\t');
    return out;
}

CStrArrayW& SplitByCharW(CStrArrayW& out, const CStrW& text, char16_t separator) {
    return SplitByCharT(out, text, separator);
}
CStrArrayA& SplitByCharA(CStrArrayA& out, const CStrA& text, char separator) {
    return SplitByCharT(out, text, separator);
}
CStrArray32& SplitByChar32(CStrArray32& out, const CStr32& text, char32_t separator) {
    return SplitByCharT(out, text, separator);
}

CStrArrayW& SplitByStringW(CStrArrayW& out, const CStrW& text, const CStrW& separator) {
    return SplitByStringT(out, text, separator);
}
CStrArrayA& SplitByStringA(CStrArrayA& out, const CStrA& text, const CStrA& separator) {
    return SplitByStringT(out, text, separator);
}
CStrArray32& SplitByString32(CStrArray32& out, const CStr32& text, const CStr32& separator) {
    return SplitByStringT(out, text, separator);
}

CStrArrayW& SplitLinesW(const CStrW& text, CStrArrayW& out) { return SplitLinesT(text, out); }
CStrArrayA& SplitLinesA(const CStrA& text, CStrArrayA& out) { return SplitLinesT(text, out); }

// Items equal to separator close the current group and are dropped. Consecutive, leading or
// trailing separators add no empty group.
CItemListGroups SplitItemsAtSeparator(const CMatchResultArray& items, const CStrW& separator) {
    CItemListGroups groups;
    CItemList current;
    auto close = [&] {
        if (current.items.GetCount() > 0) {
            groups.groups.Add(&current);
            current.Reset();
        }
    };
    const int n = items.GetCount();
    for (int i = 0; i < n; ++i) {
        const CMatchResultW* item = items.ElementAt(i);
        // The item's text is compared exactly, including case.
        if (item->text == separator)
            close();
        else
            current.items.Add(item);
    }
    close();
    return groups;
}

// ---- Tags and references ----

int AreTagsBalanced(const CStrW& text) {
    // For example, "<a>b<c>" gives 1, while "<<>>" and "a>" give 0. A text with no '<' or '>' also
    // gives 1.
    const char16_t* p = text.GetBuffer();
    const char16_t* const end = p + text.GetLength();
    // Equal counts with a depth that stays within 0 and 1 means that '<' and '>' alternate, '<' first, and that
    // the last one is a '>'.
    int depth = 0;
    for (; p < end; ++p) {
        if (*p == u'<') {
            if (++depth > 1)
                return 0;
        } else if (*p == u'>') {
            if (--depth < 0)
                return 0;
        }
    }
    return depth == 0 ? 1 : 0;
}

// Unlike AreTagsBalanced, this also needs at least one '<', so a plain text gives 0.
int HasBalancedTags(const CStrW& text) {
    const char16_t* p = text.GetBuffer();
    const char16_t* end = p + text.GetLength();
    return std::find(p, end, u'<') != end && AreTagsBalanced(text) ? 1 : 0;
}

// For example, "x<b>y</b>z" becomes "xyz". Text with no '<', or with unbalanced tags, is left
// unchanged.
CStrW& RemoveTags(CStrW& text) {
    const char16_t* begin = text.GetBuffer();
    const char16_t* const end = begin + text.GetLength();
    const char16_t* first = std::find(begin, end, u'<');
    if (first == end || !AreTagsBalanced(text))
        return text;
    // Balanced tags alternate, so every '<' closes at the next '>': one pass keeps what lies outside them.
    char16_t* out = Units(text) + (first - begin);
    bool inTag = false;
    for (const char16_t* p = first; p < end; ++p) {
        if (inTag)
            inTag = *p != u'>';
        else if (*p == u'<')
            inTag = true;
        else
            *out++ = *p;
    }
    // The text is cut to the units kept. The output pointer never passes the read pointer, because
    // tags are only removed.
    text.Truncate(static_cast<int>(out - text.GetBuffer()));
    return text;
}

// For example, "a &lt; b" becomes "a < b", and "&unknown;" is kept as it is.
void DecodeCharacterReferences(CStrW& text) {
    const char16_t* const begin = text.GetBuffer();
    const char16_t* const end = begin + text.GetLength();
    const char16_t* p = std::find(begin, end, u'&');
    if (p == end)
        return;
    // One pass with the result of replacing each table entry in table order: references never overlap, and the
    // only decoded unit that can start a new reference is the '&' of "&amp;", which then joins the name after it
    // when that name comes later in the table.
    char16_t* out = Units(text) + (p - begin);
    while (p < end) {
        // p stands on a '&'.
        int ref = FindCharRefName(p + 1, end);
        if (ref < 0) {
            *out++ = *p++;
        } else {
            p += kCharRefs[ref].name.size();
            // After "&amp;", a following "name;" is decoded too when its table position comes
            // after "&amp;". For example, "&amp;lt;" gives "<", while "&amp;quot;" gives "&quot;"
            // because "&quot;" sits before "&amp;" in the table.
            if (ref == static_cast<int>(kAmpIndex)) {
                int joined = FindCharRefName(p, end);
                if (joined > ref) {
                    ref = joined;
                    // The table name counts its '&', but p already stands past that '&' of the
                    // joined name, hence the minus one.
                    p += kCharRefs[ref].name.size() - 1;
                }
            }
            *out++ = kCharRefs[ref].unit;
        }
        const char16_t* next = std::find(p, end, u'&');
        out = std::copy(p, next, out); // out never passes p: every reference shrinks
        p = next;
    }
    text.Truncate(static_cast<int>(out - text.GetBuffer()));
}

// ---- Dates, similarity, progress, sorting ----

CStrW& FormatTmxDate(CStrW& date, int style) {
    // Accepts only the 16-unit form yyyymmddThhmmssZ. Style 0 gives "yyyy/mm/dd hh:mm:ss". Any
    // other style puts the day first and the year last, with ", " before the time.
    const char16_t* d = date.GetBuffer();
    if (date.GetLength() != 16 || d[15] != u'Z' || d[8] != u'T')
        return date;
    auto part = [d](int pos, int n) { return CStrW(d, pos, n); };
    CStrW year = part(0, 4), month = part(4, 2), day = part(6, 2);
    CStrW out = style == 0 ? year : day;
    out.Append(style == 0 ? u"/" : u"").Append(month).Append(style == 0 ? u"/" : u"").Append(style == 0 ? day : year);
    out.Append(style == 0 ? u" " : u", ");
    out.Append(part(9, 2)).Append(u':').Append(part(11, 2)).Append(u':').Append(part(13, 2));
    date = out;
    return date;
}

// Ties keep the first run found, since only a longer run replaces best. The result is copied from
// second in its own case even when ignoreCase compares lowered copies. For example, "abcd" and
// "xbcy" give "bc", with best = 2 and bestEnd = 3.
CStrW LongestCommonSubstring(const CStrW& first, const CStrW& second, int ignoreCase) {
    const int64_t n = first.GetLength(), m = second.GetLength();
    if (n == 0 || m == 0)
        return CStrW();
    // Two rows of run lengths (the run ending at first[i - 1], second[j - 1]) instead of the whole table.
    std::unique_ptr<uint32_t[]> rows(new (std::nothrow) uint32_t[2 * static_cast<size_t>(m + 1)]());
    if (!rows)
        return CStrW();
    uint32_t* prev = rows.get();
    uint32_t* cur = prev + m + 1;
    const char16_t* a = first.GetBuffer();
    const char16_t* b = second.GetBuffer();
    std::unique_ptr<char16_t[]> lowered;
    if (ignoreCase) {
        lowered.reset(new (std::nothrow) char16_t[static_cast<size_t>(n + m)]);
        if (!lowered)
            return CStrW();
        std::transform(a, a + n, lowered.get(), ToLowerUnit);
        std::transform(b, b + m, lowered.get() + n, ToLowerUnit);
        a = lowered.get();
        b = lowered.get() + n;
    }
    uint32_t best = 0;
    int64_t bestEnd = 0;
    for (int64_t i = 1; i <= n; ++i) {
        const char16_t u = a[i - 1];
        for (int64_t j = 1; j <= m; ++j) {
            // The run grows by one from the diagonal cell of the previous row when the units
            // match, and falls to 0 otherwise.
            uint32_t run = u == b[j - 1] ? prev[j - 1] + 1 : 0;
            cur[j] = run;
            if (run > best) {
                best = run;
                bestEnd = j;
            }
        }
        std::swap(prev, cur);
    }
    if (best == 0)
        return CStrW();
    return CStrW(second.GetBuffer(), static_cast<int>(bestEnd - best), static_cast<int>(best));
}

int GetProgressStep(int count) {
    if (count < 100)
        return 1; // the interval is at least 1 and the integer part of log10(count) below 2
    int lg = 0;
    for (int c = count; c >= 10; c /= 10)
        ++lg;
    int q = count / 100;
    int p = 1;
    while (p <= q / 10)
        p *= 10;
    // p is the largest power of ten not above q = count / 100. The step is q itself when q is that
    // power, p when q < 4p, and 10p otherwise, but never below lg. For example, 250 gives q = 2
    // and step 1, raised to lg = 2. 500 gives q = 5 and step 10.
    int step = q == p ? q : (q < 4 * p ? p : 10 * p);
    return std::max(step, lg);
}

// A qsort comparator over an array of pointers: each argument points to a FingerprintEntry
// pointer.
int CompareFingerprintKeys(const void* a, const void* b) {
    const FingerprintEntry* x = *static_cast<const FingerprintEntry* const*>(a);
    const FingerprintEntry* y = *static_cast<const FingerprintEntry* const*>(b);
    return CompareFingerprintEntries(*x, *y);
}

int CompareFingerprintIndexes(const void* a, const void* b) {
    const FingerprintEntry* x = *static_cast<const FingerprintEntry* const*>(a);
    const FingerprintEntry* y = *static_cast<const FingerprintEntry* const*>(b);
    // Orders the entries by ascending index, giving 0 for equal indexes.
    return x->index == y->index ? 0 : (x->index >= y->index ? 1 : -1);
}
