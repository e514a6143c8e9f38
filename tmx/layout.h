// The layout state machine of the open-time rewrite.
//
//
// Outside element content the layout is defined as six passes over the UTF-16 text, each a small state machine:
//   1. spaces and tabs at the start of every line but the first are dropped;
//   2. CR and LF become spaces (the text is now one line);
//   3. every run of spaces becomes one space;
//   4. '>' + one space + '<' becomes '>' B '<' (B is the inserted break);
//   5. "><" becomes '>' B '<';
//   6. everything between "<seg>" and "</seg>" is joined onto one line (CR and LF dropped).
// A markup pass runs before them: inside a tag (outside attribute values) white space before the '>' or "/>" that
// ends the tag is dropped, so every tag reaches the loader in the form it reads ("<body>", "</seg>"), and a tab
// counts as a space; a run of spaces, tabs and line breaks between two tags counts as one space, so real files'
// tabs between and inside tags do not keep tags on one line. Element content (of a seg, prop or note element after
// its start tag, with or without attributes, up to its end tag) is the user's text and is kept as it stands, except
// that each line break in it (CR LF, CR or LF) becomes the reference "&#10;", which reads back as the same line
// break and keeps the element on one line; in an inline tag of the content a line break becomes a space, which
// means the same there. The markup pass (but for the name after a '<' and white space after a '>') and
// passes 1 to 5 look at no unit ahead, so they run chained, unit by unit, over the text outside element content;
// the chain leaves element content alone, so pass 6 has no break to drop there. Finding "<seg>" and the end tags
// needs a few units of look-ahead: an undecided tail of a block is carried into the next one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "tmx/linematch.h"
#include "tmx/unitscan.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tmx_layout {

// The elements whose content the rewrite keeps as it stands, each closed by its end tag.
enum class Kept { None, Seg, Prop, Note };

// Passes 1 to 5, chained behind a markup pass: units go in one by one, the pass-5 output is appended at out. The
// markup pass follows the tags (from '<' to the '>' outside attribute values):
//   - inside a tag, outside attribute values, a tab counts as a space;
//   - a run of only spaces, tabs and line breaks between two tags reaches pass 1 as one space, as a run without
//     tabs comes out of passes 1 to 3, so pass 4 puts the two tags on lines of their own;
//   - the '>' of a prop or note start tag that does not close itself ends a run of the chain: the element's
//     content follows, which the rewrite keeps as it stands.
// Everything else passes the markup pass unchanged.
class CLayoutChain {
  public:
    // The longest run between two tags that is held back; a longer one passes as it stands.
    static constexpr size_t kMaxHeld = 4096;

    explicit CLayoutChain(bool crlf) : breakLen_(crlf ? 2 : 1) {
        break_[0] = crlf ? u'\r' : u'\n';
        break_[1] = u'\n';
    }

    // Runs up to n units through the chain, appending at out (room for 3 units per input unit and kMaxHeld more);
    // returns how many were taken: all of them, or fewer when the last one taken opened the content of a prop or
    // note element (opened then says which). The units up to textEnd (at least n) may be looked at: after a '<',
    // five units follow there unless the text ends.
    size_t Run(const char16_t* in, size_t n, const char16_t* textEnd, char16_t*& out, Kept& opened) {
        out_ = out;
        size_t i = 0;
        while (i < n) {
            if (Neutral()) {
                // In the neutral state every unit but the stops (space, tab, CR, LF, '>') passes all passes
                // unchanged and leaves the state neutral; so does a space followed by such a unit other than '/'
                // (in a tag, white space before "/>" is dropped). '<' and quotes among them move the markup pass
                // along (Mark).
                char16_t* o = out_;
#if defined(__SSE2__)
                // Eight units at a time up to the first stop, or space followed by a stop, a space or '/' (the
                // unit after the eight is looked at too).
                const __m128i cr = _mm_set1_epi16('\r'), lf = _mm_set1_epi16('\n'), gt = _mm_set1_epi16('>'),
                              lt = _mm_set1_epi16('<'), dq = _mm_set1_epi16('"'), sq = _mm_set1_epi16('\''),
                              tab = _mm_set1_epi16('\t'), sp = _mm_set1_epi16(' '), sl = _mm_set1_epi16('/');
                while (i + 9 <= n) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
                    const __m128i stops =
                        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)),
                                     _mm_or_si128(_mm_cmpeq_epi16(v, gt), _mm_cmpeq_epi16(v, tab)));
                    const unsigned stopMask = unsigned(_mm_movemask_epi8(stops));
                    const unsigned spaceMask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, sp)));
                    const unsigned slashMask = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(v, sl)));
                    const unsigned nextMask =
                        (stopMask | spaceMask | slashMask) >> 2 | (PassesAfterSpace(in[i + 8]) ? 0u : 0xC000u);
                    const unsigned bad = stopMask | (spaceMask & nextMask);
                    const size_t k = bad ? size_t(__builtin_ctz(bad)) / 2 : 8;
                    const __m128i quotes = _mm_or_si128(_mm_cmpeq_epi16(v, dq), _mm_cmpeq_epi16(v, sq));
                    const __m128i markUnits = _mm_or_si128(_mm_cmpeq_epi16(v, lt), quotes);
                    unsigned marks = unsigned(_mm_movemask_epi8(markUnits)) & 0x5555u & ((1u << (2 * k)) - 1);
                    for (; marks; marks &= marks - 1)
                        Mark(in + i + size_t(__builtin_ctz(marks)) / 2, textEnd);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
                    o += k;
                    i += k;
                    if (bad)
                        break;
                }
#endif
                while (i < n) {
                    const char16_t c = in[i];
                    if (PassesThrough(c)) {
                        if (IsMark(c))
                            Mark(in + i, textEnd);
                        *o++ = c;
                        ++i;
                    } else if (c == u' ' && i + 1 < n && PassesAfterSpace(in[i + 1])) {
                        if (IsMark(in[i + 1]))
                            Mark(in + i + 1, textEnd);
                        o[0] = u' ';
                        o[1] = in[i + 1];
                        o += 2;
                        i += 2;
                    } else {
                        break;
                    }
                }
                out_ = o;
                if (i >= n)
                    break;
            }
            if (in[i] == u'>' && markup_ != Markup::Text && markup_ != Markup::Value && heldLength_ == 0 &&
                tagSpace_ == TagSpace::None && PassesNeutral() &&
                (markup_ == Markup::Declaration || tag_ == Kept::None)) {
                // A tag that opens no content, and the next tag after white space or none: the break between them
                // at once.
                const size_t k = SkipSpaces(in, i + 1, n);
                if (k < n && in[k] == u'<') {
                    *out_++ = u'>';
                    for (int b = 0; b < breakLen_; ++b)
                        *out_++ = break_[b];
                    *out_++ = u'<';
                    StartTag(in + k, textEnd);
                    i = k + 1;
                    continue;
                }
            }
            if (afterTag_ && heldLength_ == 0 && IsSpace(in[i])) {
                // A run of white space after a tag that ends within these units is decided at once.
                const size_t k = SkipSpaces(in, i + 1, n);
                if (k < n) {
                    afterTag_ = false;
                    if (in[k] == u'<')
                        Pass1(u' ');
                    else
                        for (; i < k; ++i)
                            Pass1(in[i]);
                    i = k;
                    continue;
                }
            }
            PassMarkup(in + i, textEnd, i > 0 ? in[i - 1] : last_);
            ++i;
            if (opened_ != Kept::None) {
                opened = opened_;
                opened_ = Kept::None;
                break;
            }
        }
        if (i > 0)
            last_ = in[i - 1];
        out = out_;
        return i;
    }
    // End of the text: a run held after the last tag passes as it stands, white space held in an unfinished tag as
    // one space; a space held by pass 4 is dropped.
    void Finish(char16_t*& out) {
        out_ = out;
        ReleaseHeld(false);
        ReleaseTagSpace();
        state4_ = 0;
        out = out_;
    }
    // The chain as it stands right after it took the '<' at p that starts a tag in text, with nothing held back.
    void StartAtTag(const char16_t* p, const char16_t* textEnd) {
        Reset();
        StartTag(p, textEnd);
        last_ = u'<';
    }
    // Whether the chain stands so, after a '<' that starts a tag of no kept element ("<tu", say).
    bool AtTagStart() const {
        return markup_ == Markup::Tag && tag_ == Kept::None && last_ == u'<' && !afterTag_ && opened_ == Kept::None &&
               tagSpace_ == TagSpace::None && heldLength_ == 0 && PassesNeutral();
    }
    // Element content follows: what the passes still hold back (a space after '>', a break to put after '>') would
    // fall inside it, where it does not belong; the chain starts afresh after the content.
    void Reset() {
        markup_ = Markup::Text;
        afterTag_ = false;
        heldLength_ = 0;
        tagSpace_ = TagSpace::None;
        opened_ = Kept::None;
        last_ = 0;
        lineStart1_ = false;
        inSpace3_ = false;
        state4_ = 0;
        afterGt5_ = false;
    }

  private:
    enum class Markup : uint8_t { Text, Tag, Value, Declaration };

    static bool IsSpace(char16_t c) { return tmx_lines::IsXmlSpace(c); }
    // The first unit at or after k (below n) that is no space, tab, CR or LF, or n.
    static size_t SkipSpaces(const char16_t* in, size_t k, size_t n) {
#if defined(__SSE2__)
        const __m128i sp = _mm_set1_epi16(' '), tab = _mm_set1_epi16('\t'), cr = _mm_set1_epi16('\r'),
                      lf = _mm_set1_epi16('\n');
        for (; k + 8 <= n; k += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
            const unsigned spaces = unsigned(_mm_movemask_epi8(
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, sp), _mm_cmpeq_epi16(v, tab)),
                             _mm_or_si128(_mm_cmpeq_epi16(v, cr), _mm_cmpeq_epi16(v, lf)))));
            if (spaces != 0xFFFFu)
                return k + size_t(__builtin_ctz(~spaces)) / 2;
        }
#endif
        while (k < n && IsSpace(in[k]))
            ++k;
        return k;
    }
    static bool PassesThrough(char16_t c) {
        constexpr uint64_t kStops = uint64_t(1) << ' ' | uint64_t(1) << '\t' | uint64_t(1) << '\r' |
                                    uint64_t(1) << '\n' | uint64_t(1) << '>';
        return c > u'>' || !((kStops >> c) & 1);
    }
    // Whether a space followed by c passes the chain unchanged in the neutral state: c is no stop, and no '/' (white
    // space before the "/>" that ends a tag is dropped).
    static bool PassesAfterSpace(char16_t c) { return PassesThrough(c) && c != u'/'; }
    static bool IsMark(char16_t c) { return c == u'<' || c == u'"' || c == u'\''; }
    bool Neutral() const {
        return PassesNeutral() && heldLength_ == 0 && !afterTag_ && tagSpace_ == TagSpace::None;
    }
    // Passes 1 to 5 hold nothing back.
    bool PassesNeutral() const { return !lineStart1_ && !inSpace3_ && state4_ == 0 && !afterGt5_; }

    // The held run: as one space when a tag follows, else as it stands.
    void ReleaseHeld(bool tagFollows) {
        if (heldLength_ == 0)
            return;
        if (tagFollows)
            Pass1(u' ');
        else
            for (size_t k = 0; k < heldLength_; ++k)
                Pass1(held_[k]);
        heldLength_ = 0;
    }

    // Whether the tag starting at the '<' at p is a start tag of a seg, prop or note element ("<seg", "<prop" or
    // "<note" followed by white space, '>' or '/').
    static Kept KeptStartTag(const char16_t* p, const char16_t* textEnd) {
        auto nameEnds = [&](int at) { return textEnd - p > at && (IsSpace(p[at]) || p[at] == u'>' || p[at] == u'/'); };
        if (textEnd - p > 4 && p[1] == u's' && p[2] == u'e' && p[3] == u'g' && nameEnds(4))
            return Kept::Seg;
        if (textEnd - p < 6 || !nameEnds(5))
            return Kept::None;
        if (p[1] == u'p' && p[2] == u'r' && p[3] == u'o' && p[4] == u'p')
            return Kept::Prop;
        if (p[1] == u'n' && p[2] == u'o' && p[3] == u't' && p[4] == u'e')
            return Kept::Note;
        return Kept::None;
    }

    // A '<' or a quote at p that passes 1 to 5 take unchanged while the markup pass holds nothing back: what it
    // changes in the markup pass (as PassMarkup would).
    void Mark(const char16_t* p, const char16_t* textEnd) {
        switch (markup_) {
        case Markup::Text:
            if (*p == u'<')
                StartTag(p, textEnd);
            return;
        case Markup::Tag:
            if (*p != u'<') {
                markup_ = Markup::Value;
                quote_ = *p;
            }
            return;
        case Markup::Value:
            if (*p == quote_)
                markup_ = Markup::Tag;
            return;
        case Markup::Declaration:
            return;
        }
    }

    // A tag starts at the '<' at p. A comment, CDATA section or document type declaration is followed without
    // attribute values.
    void StartTag(const char16_t* p, const char16_t* textEnd) {
        markup_ = p + 1 < textEnd && p[1] == u'!' ? Markup::Declaration : Markup::Tag;
        tag_ = KeptStartTag(p, textEnd);
    }

    // White space held in a tag (and a '/' after it): dropped when the tag ends right after it ('>' or "/>"), else
    // passed on as one space.
    void ReleaseTagSpace() {
        if (tagSpace_ == TagSpace::None)
            return;
        Pass1(u' ');
        if (tagSpace_ == TagSpace::Slash)
            Pass1(u'/');
        tagSpace_ = TagSpace::None;
    }

    // The unit at p through the markup pass; prev is the unit before it.
    void PassMarkup(const char16_t* p, const char16_t* textEnd, char16_t prev) {
        const char16_t c = *p;
        if (tagSpace_ != TagSpace::None) {
            if (c == u'>') {
                if (tagSpace_ == TagSpace::Slash)
                    Pass1(u'/');
                tagSpace_ = TagSpace::None;
            } else if (tagSpace_ == TagSpace::Space && (IsSpace(c) || c == u'/')) {
                if (c == u'/')
                    tagSpace_ = TagSpace::Slash;
                return;
            } else {
                ReleaseTagSpace();
            }
        }
        if (heldLength_ > 0) {
            if (IsSpace(c) && heldLength_ < kMaxHeld) {
                held_[heldLength_++] = c;
                return;
            }
            ReleaseHeld(c == u'<');
        }
        switch (markup_) {
        case Markup::Text:
            if (afterTag_ && IsSpace(c)) {
                held_[heldLength_++] = c;
                afterTag_ = false;
                return;
            }
            afterTag_ = false;
            if (c == u'<') {
                StartTag(p, textEnd);
                PassOn(c);
                return;
            }
            Pass1(c);
            return;
        case Markup::Tag:
            break;
        case Markup::Value:
            if (c == quote_) {
                markup_ = Markup::Tag;
                PassOn(c);
                return;
            }
            Pass1(c);
            return;
        case Markup::Declaration:
            if (c == u'>') {
                markup_ = Markup::Text;
                afterTag_ = true;
            }
            Pass1(c);
            return;
        }
        switch (c) {
        case u'"':
        case u'\'':
            markup_ = Markup::Value;
            quote_ = c;
            PassOn(c);
            return;
        case u'>':
            markup_ = Markup::Text;
            afterTag_ = true;
            if (prev != u'/')
                opened_ = tag_;
            Pass1(c);
            return;
        case u' ':
        case u'\t':
        case u'\r':
        case u'\n':
            // Held: a run of white space in a tag passes as one space, or not at all before '>' and "/>".
            tagSpace_ = TagSpace::Space;
            return;
        default:
            Pass1(c);
            return;
        }
    }

    // A unit that is no space, tab, CR, LF or '>': while the passes hold nothing back it passes them unchanged.
    void PassOn(char16_t c) {
        if (PassesNeutral())
            *out_++ = c;
        else
            Pass1(c);
    }
    void Pass1(char16_t c) {
        if (lineStart1_ && (c == u' ' || c == u'\t'))
            return;
        lineStart1_ = c == u'\n';
        Pass2(c);
    }
    // A CR becomes a space like an LF, so the lines of a CR-only file do not run together; next to the space
    // of an LF (CR LF, LF CR) it vanishes in pass 3 as a dropped CR would.
    void Pass2(char16_t c) { Pass3(c == u'\r' || c == u'\n' ? u' ' : c); }
    void Pass3(char16_t c) {
        if (c == u' ') {
            if (inSpace3_)
                return;
            inSpace3_ = true;
        } else {
            inSpace3_ = false;
        }
        Pass4(c);
    }
    void Pass4(char16_t c) {
        switch (state4_) {
        case 0:
            Pass5(c);
            if (c == u'>')
                state4_ = 1;
            return;
        case 1:
            if (c == u' ') {
                state4_ = 2; // the space is held
                return;
            }
            state4_ = 0;
            Pass5(c);
            return;
        default:
            state4_ = 0;
            if (c == u'<') {
                for (int k = 0; k < breakLen_; ++k)
                    Pass5(break_[k]);
            } else {
                Pass5(u' ');
            }
            Pass5(c);
            return;
        }
    }
    void Pass5(char16_t c) {
        if (afterGt5_) {
            afterGt5_ = false;
            if (c == u'<')
                for (int k = 0; k < breakLen_; ++k)
                    *out_++ = break_[k];
            *out_++ = c;
            return;
        }
        *out_++ = c;
        afterGt5_ = c == u'>';
    }

    char16_t break_[2];
    int breakLen_;
    Markup markup_ = Markup::Text;
    Kept tag_ = Kept::None; // the tag being read opens the content of a prop or note element
    char16_t quote_ = 0;
    char16_t last_ = 0;     // the last unit taken by the chain
    bool afterTag_ = false; // the last unit was the '>' that ended a tag
    Kept opened_ = Kept::None;
    // White space held in a tag, and a '/' held after it.
    enum class TagSpace : uint8_t { None, Space, Slash } tagSpace_ = TagSpace::None;
    char16_t held_[kMaxHeld];
    size_t heldLength_ = 0;
    bool lineStart1_ = false;
    bool inSpace3_ = false;
    int state4_ = 0;
    bool afterGt5_ = false;
    char16_t* out_ = nullptr;
};

// The whole rewrite over blocks of the input: the text outside element content runs through the chain; the content
// of segments, props and notes is copied with its line breaks written as "&#10;" (as spaces in inline tags).
class CLayoutRewriter {
  public:
    // The most units a block may leave for the next one.
    static constexpr size_t kMaxCarried = 6;

    explicit CLayoutRewriter(bool crlf) : chain_(crlf) {}

    // Processes s[0, len), appending at out (room for 5 units per input unit and CLayoutChain::kMaxHeld more);
    // returns how many units were processed. The rest (at most kMaxCarried units starting with a '<' or a CR whose
    // look-ahead is not complete) must come again with the next block; with final set everything is processed.
    // With a limit below len, processing stops at s[limit] (or up to 4 units after it, at the end of a "<seg>" that
    // began before it), the units after it only looked at.
    size_t Run(const char16_t* s, size_t len, bool final, char16_t*& out, size_t limit = SIZE_MAX) {
        const char16_t* const end = s + len;
        const char16_t* const stopAt = s + std::min(len, limit);
        const char16_t* p = s;
        char16_t* o = out;
        while (p < stopAt) {
            if (kept_ == Kept::None) {
                // Through the chain up to and including the next "<seg>" that has a unit after it, or up to the
                // start tag of a seg (with attributes), prop or note element that the chain finds first.
                const char16_t* q = p;
                bool wait = false, seg = false;
                for (;; ++q) {
                    q = tmx_scan::FindUnit(q, end, u'<');
                    if (q >= stopAt && stopAt < end) {
                        q = stopAt;
                        break;
                    }
                    if (end - q <= 5) {
                        wait = q < end && !final;
                        q = wait ? q : end;
                        break;
                    }
                    if (q[1] == u's' && q[2] == u'e' && q[3] == u'g' && q[4] == u'>') {
                        q += 5;
                        seg = true;
                        break;
                    }
                }
                Kept opened = Kept::None;
                p += chain_.Run(p, size_t(q - p), end, o, opened);
                if (opened != Kept::None || seg) {
                    kept_ = opened != Kept::None ? opened : Kept::Seg;
                    chain_.Reset();
                    continue;
                }
                if (wait)
                    break;
                continue;
            }
            const char16_t* q = inline_ == Inline::None ? tmx_scan::FindAnyOf(p, stopAt, u'<', u'\r', u'\n')
                                                        : InlineTagStop(p, stopAt);
            std::memcpy(o, p, size_t(q - p) * sizeof(char16_t));
            o += q - p;
            p = q;
            if (p == stopAt)
                break;
            if (*p == u'<') {
                // The element's end tag ("</seg" and '>' or white space) ends the content and goes through the
                // chain; a '<' with fewer units after it at the end of the text than "</seg>" has is no match.
                const std::u16string_view name = kEndTags[int(kept_)];
                const size_t length = name.size() + 1;
                if (size_t(end - p) < length && !final)
                    break;
                if (size_t(end - p) >= length && name.compare(0, name.size(), p, name.size()) == 0 &&
                    (p[name.size()] == u'>' || tmx_lines::IsXmlSpace(p[name.size()]))) {
                    kept_ = Kept::None;
                    inline_ = Inline::None;
                } else {
                    // A '<' that a name, '/', '!' or '?' follows starts an inline tag; any other is text.
                    if (p + 1 < end && StartsTag(p[1]))
                        inline_ = Inline::Tag;
                    *o++ = *p++;
                }
                continue;
            }
            if (*p == u'>' || *p == u'"' || *p == u'\'') {
                // In an inline tag: its end, or a quote that opens or closes an attribute value.
                if (*p == u'>')
                    inline_ = Inline::None;
                else if (inline_ == Inline::Tag)
                    inline_ = *p == u'"' ? Inline::Double : Inline::Single;
                else
                    inline_ = Inline::Tag;
                *o++ = *p++;
                continue;
            }
            if (*p == u'\r') {
                if (p + 1 == end && !final)
                    break;
                if (p + 1 < end && p[1] == u'\n')
                    ++p;
            }
            ++p;
            if (inline_ != Inline::None) {
                // In a tag a line break is white space, in an attribute value it reads as a space: a space keeps
                // the meaning, where a reference would break the tag or put a line break in the value.
                *o++ = u' ';
                continue;
            }
            std::memcpy(o, kLineBreakReference, sizeof kLineBreakReference);
            o += kLineBreakLength;
        }
        if (final && p == end && kept_ == Kept::None)
            chain_.Finish(o);
        out = o;
        return size_t(p - s);
    }

    // The rewrite as it stands right after it took the '<' at p that starts a tag outside element content.
    void StartAtTag(const char16_t* p, const char16_t* textEnd) {
        kept_ = Kept::None;
        inline_ = Inline::None;
        chain_.StartAtTag(p, textEnd);
    }
    bool AtTagStart() const { return kept_ == Kept::None && inline_ == Inline::None && chain_.AtTagStart(); }

  private:
    static constexpr char16_t kLineBreakReference[] = {u'&', u'#', u'1', u'0', u';'};
    static constexpr size_t kLineBreakLength = std::size(kLineBreakReference);
    static constexpr std::u16string_view kEndTags[] = {u"", u"</seg", u"</prop", u"</note"};

    // Where element content stands: in text, in an inline tag, or in one of its attribute values (in double or
    // single quotes).
    enum class Inline : uint8_t { None, Tag, Double, Single };

    static bool StartsTag(char16_t c) {
        return c == u'/' || c == u'!' || c == u'?' || c == u'_' || c == u':' || (c >= u'a' && c <= u'z') ||
               (c >= u'A' && c <= u'Z') || c > 0x7F;
    }
    // The first unit at or after p (before end) at which the inline tag being read changes state or a '<' or a line
    // break stands: in the tag '>' or a quote; in a value its closing quote.
    const char16_t* InlineTagStop(const char16_t* p, const char16_t* end) const {
        const char16_t a = inline_ == Inline::Tag ? u'>' : inline_ == Inline::Double ? u'"' : u'\'';
        const char16_t b = inline_ == Inline::Tag ? u'"' : a, c = inline_ == Inline::Tag ? u'\'' : a;
        return std::find_if(p, end, [&](char16_t u) {
            return u == a || u == b || u == c || u == u'<' || u == u'\r' || u == u'\n';
        });
    }

    CLayoutChain chain_;
    Kept kept_ = Kept::None;
    Inline inline_ = Inline::None;
};

} // namespace tmx_layout
