// The open-time rewrite into the loader's line layout, in one streaming pass, and the language scan.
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
#include "tmx/rewrite.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/replacefile.h"
#include "text/detect.h"
#include "text/files.h"
#include "text/fingerprint.h"
#include "text/lineend.h"
#include "text/mappedfile.h"
#include "text/parallel.h"
#include "text/ptrarray.h"
#include "text/textutil.h"
#include "tmx/linematch.h"
#include "tmx/unitscan.h"

namespace {

// Positions in the model are 32-bit unit indexes: a file must stay below 2^31 units.
constexpr uint64_t kMaxUnits = uint64_t(1) << 31;
constexpr size_t kBlockUnits = size_t(1) << 18;

// Reads n bytes unless the file ends first; the number read, or -1 on an error.
ssize_t ReadFull(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, p + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += size_t(r);
    }
    return ssize_t(done);
}

// Reads the n bytes at offset at into data; false on an error or when the file ends first.
bool ReadAt(int fd, char* data, size_t n, uint64_t at) {
    for (size_t done = 0; done < n;) {
        const ssize_t r = ::pread(fd, data + done, n - done, off_t(at + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        done += size_t(r);
    }
    return true;
}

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

// Lower-case order, a text before any longer text it begins.
bool LessIgnoringCase(const CStrW& a, const CStrW& b) {
    const int n = std::min(a.GetLength(), b.GetLength());
    const char16_t* pa = a.GetBuffer();
    const char16_t* pb = b.GetBuffer();
    for (int i = 0; i < n; ++i) {
        const char16_t x = ToLowerUnit(pa[i]), y = ToLowerUnit(pb[i]);
        if (x != y)
            return x < y;
    }
    return a.GetLength() < b.GetLength();
}


// The distinct language codes of the tuv start tags of a text (as first spelled, compared ignoring case), read from
// unit 1 on (unit 0 is taken to be the byte-order mark). The text may arrive in pieces: each call reads the tags
// that begin in what is there, and a tag that may go on beyond it is read again by the next call.
class CLanguageCollector {
  public:
    // text holds `available` units, the same ones as at the last call and maybe more after them (it may have moved);
    // with final set they are the whole text. progress (when given) hears where the reading is, out of `available`.
    void Feed(const char16_t* text, uint64_t available, bool final, const TmxProgress* progress = nullptr) {
        if (!final && available < retryAt_)
            return;
        const char16_t* const end = text + available;
        const uint64_t s = uint64_t(GetProgressStep(int(std::min<uint64_t>(available, INT32_MAX))));
        for (;;) {
            if (progress && *progress && (pos_ % s == 0 || pos_ + 1 == available || pos_ >= lastReport_ + s)) {
                (*progress)(int(pos_ + 1), int(available), 1);
                lastReport_ = pos_;
            }
            // The next tuv start tag that carries a language; reading goes on where its tag ended.
            const char16_t* tag = text + pos_;
            tmx_lines::Span found;
            bool have = false;
            while (!have) {
                tag = tmx_scan::FindTuvStart(tag, end);
                // A tag whose reading may depend on units still to come waits for them.
                if (!final && end - tag < 5) {
                    pos_ = uint64_t(tag - text);
                    return;
                }
                if (end - tag < 4)
                    break;
                const char16_t* stop = tag + 1;
                have = tmx_lines::VariantLanguage(tag, end, found, &stop);
                if (!final && end - stop <= 1) {
                    pos_ = uint64_t(tag - text);
                    retryAt_ = available + (available - pos_); // again once there is twice as much to read
                    return;
                }
                tag = std::max(stop, tag + 1);
            }
            if (!have) {
                pos_ = available;
                return;
            }
            Add(found);
            pos_ = uint64_t(tag - text);
        }
    }

    // The reading goes on at unit `at` (a unit that starts no tag read before).
    void StartAt(uint64_t at) { pos_ = at; }
    // Where the reading stands: every tag that begins before it has been read.
    uint64_t Position() const { return pos_; }
    // Reads the tags that begin before unit `to`, from where the reading stands, in a text whose first `available`
    // units are at hand (all of it when final). A tag that begins before `to` is read whole, and the reading then
    // stands after it; one whose reading may depend on units not at hand waits for them.
    void FeedBefore(const char16_t* text, uint64_t available, bool final, uint64_t to) {
        const char16_t* const end = text + available;
        const char16_t* const searchEnd = text + std::min(available, to + 3); // a tag begins before `to`
        for (;;) {
            const char16_t* const tag = tmx_scan::FindTuvStart(text + pos_, searchEnd);
            if (tag >= text + to) {
                pos_ = to; // no tag begins in between
                return;
            }
            if ((!final && end - tag < 5) || end - tag < 4) {
                pos_ = uint64_t(tag - text); // none begins before tag
                return;
            }
            const char16_t* stop = tag + 1;
            tmx_lines::Span found;
            const bool have = tmx_lines::VariantLanguage(tag, end, found, &stop);
            if (!final && end - stop <= 1) {
                pos_ = uint64_t(tag - text); // read again with more at hand
                return;
            }
            pos_ = uint64_t(std::max(stop, tag + 1) - text);
            if (have)
                Add(found);
        }
    }
    // Takes in the codes that later read, as if it had read them here next.
    void Join(const CLanguageCollector& later) {
        for (int i = 0; i < later.codes_.GetCount(); ++i) {
            const CStrW& code = *later.codes_.ElementAt(i);
            Add(tmx_lines::Span{code.GetBuffer(), code.GetLength()});
        }
    }

    // The codes, sorted ignoring case with a prefix before longer texts, into languages; their number. None for a
    // text of fewer than 10 units.
    int Finish(CStrArrayW& languages, uint64_t units) {
        languages.RemoveAll();
        if (units < 10)
            return 0;
        std::vector<CStrW> sorted;
        sorted.reserve(size_t(codes_.GetCount()));
        for (int i = 0; i < codes_.GetCount(); ++i)
            sorted.push_back(*codes_.ElementAt(i));
        std::sort(sorted.begin(), sorted.end(), LessIgnoringCase);
        for (const CStrW& code : sorted)
            languages.Add(code);
        return languages.GetCount();
    }

  private:
    void Add(tmx_lines::Span code) {
        // Most tags repeat a code as it was first spelled: the first few codes are compared as they stand first.
        for (int k = 0; k < std::min(codes_.GetCount(), 8); ++k) {
            const CStrW& known = *codes_.ElementAt(k);
            if (known.GetLength() == code.n && std::equal(code.p, code.p + code.n, known.GetBuffer()))
                return;
        }
        lowered_.Assign(code.p, code.n);
        // Stored through GetAt: SetAt of a U+0000 (which a code may hold) would end the text there.
        for (int u = 0; u < code.n; ++u)
            lowered_.GetAt(u) = ToLowerUnit(code.p[u]);
        const TextFingerprint key = ComputeTextFingerprint(lowered_);
        // Codes are equal when their lower-case forms are: the fingerprint finds candidates, the texts decide.
        for (int e = seen_.Find(key); e >= 0 && e < seen_.GetCount(); ++e) {
            const FingerprintEntry* entry = seen_.ElementAt(e);
            if (entry->keyLow != key.crc32 || entry->keyHigh != key.adler32)
                break;
            if (codes_.ElementAt(entry->index)->EqualsNoCase(lowered_))
                return;
        }
        seen_.InsertSorted(FingerprintEntry(key, codes_.GetCount()));
        codes_.Add(code.p, code.n);
    }

    uint64_t pos_ = 1;
    uint64_t retryAt_ = 0;
    uint64_t lastReport_ = 0;
    CFingerprintArray seen_;
    CStrArrayW codes_;
    CStrW lowered_;
};

// The file that the rewrite replaces: the target of a symbolic link, so the link stays a link.
std::string ResolveTarget(const char* path) {
    struct stat lst {};
    if (::lstat(path, &lst) == 0 && S_ISLNK(lst.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(path, nullptr), &std::free);
        return real ? std::string(real.get()) : std::string();
    }
    return path;
}

class CFileDescriptor {
  public:
    explicit CFileDescriptor(int fd) : fd_(fd) {}
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    ~CFileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int Get() const { return fd_; }

  private:
    int fd_;
};

// Undecided: the reading in pieces could not tell, the one pass has to.
enum class Pass { Failed, Done, OtherStyle, Undecided };

// A thread that follows a text as it is produced: it runs step(from, to) over each new stretch [from, to) of units,
// in order, as Advance announces them, holding `text` shared while a step runs (the producer holds it alone to move
// the text). Where no thread can be had, Advance runs the steps itself.
class CTextFollower {
  public:
    using Step = std::function<bool(uint64_t from, uint64_t to)>; // false: a failure, no further steps
    CTextFollower(std::shared_mutex& text, Step step) : text_(text), step_(std::move(step)) {
        try {
            thread_ = CPooledThread([this] { Run(); });
        } catch (const std::system_error&) {
        }
    }
    CTextFollower(const CTextFollower&) = delete;
    CTextFollower& operator=(const CTextFollower&) = delete;
    // Drops the steps not yet run.
    ~CTextFollower() {
        {
            std::lock_guard<std::mutex> lock(m_);
            cancelled_ = ending_ = true;
        }
        Join();
    }

    // The units up to `to` are there (the producer does not hold the text when it calls).
    void Advance(uint64_t to) {
        if (!thread_.joinable()) {
            std::shared_lock<std::shared_mutex> lock(text_);
            RunStep(to);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            target_ = to;
        }
        cv_.notify_one();
    }
    // Waits for every step announced; false when one failed.
    bool Finish() {
        {
            std::lock_guard<std::mutex> lock(m_);
            ending_ = true;
        }
        Join();
        return ok_;
    }

  private:
    void Join() {
        cv_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }
    void RunStep(uint64_t to) {
        if (ok_ && to > done_)
            ok_ = step_(done_, to);
        done_ = std::max(done_, to);
    }
    void Run() {
        for (;;) {
            uint64_t to;
            bool ending;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [&] { return target_ > done_ || ending_; });
                if (cancelled_)
                    return;
                to = target_;
                ending = ending_;
            }
            if (to > done_) {
                std::shared_lock<std::shared_mutex> lock(text_);
                RunStep(to);
            } else if (ending) {
                return;
            }
        }
    }

    std::shared_mutex& text_;
    Step step_;
    std::mutex m_;
    std::condition_variable cv_;
    uint64_t target_ = 0; // guarded by m_
    bool ending_ = false, cancelled_ = false;
    uint64_t done_ = 0; // the follower's own
    bool ok_ = true;
    CPooledThread thread_;
};

// What an open keeps of the rewrite: the text as the file holds it afterwards, in private memory, with the file's
// stamp, and the languages and the line index of that text, both made as it is produced.
struct KeptText {
    CPrivateText text;
    uint64_t units = 0;
    FileStamp stamp;
    CLanguageCollector languages;
    CLineSpanArray lines;
    bool indexFailed = false;

    // The languages and the lines of the first `available` units of the text (the whole when final), as far as they
    // decide them.
    void Read(uint64_t available, bool final) {
        languages.Feed(text.GetUnits(), available, final);
        IndexLines(int64_t(available), final);
    }

  private:
    // The line index that CMappedLineReader makes: a leading U+FEFF is skipped, the lines are walked in the library's
    // style, taken as CR LF when that is LineEndNone and the text holds a CR LF pair.
    void IndexLines(int64_t available, bool final) {
        if (indexFailed || available == 0)
            return;
        const char16_t* const units = text.GetUnits();
        const int64_t first = units[0] == 0xFEFF ? 1 : 0;
        const char16_t* const walked = units + first;
        const int64_t n = available - first;
        if (walkStyle_ < 0) {
            if (LibraryLineEndStyle != LineEndNone || n < 2) {
                if (!final && LibraryLineEndStyle == LineEndNone)
                    return;
                walkStyle_ = LibraryLineEndStyle;
            } else if (lineend_detail::HasCRLF(walked + pairFrom_, walked + n)) {
                walkStyle_ = LineEndCRLF;
            } else if (final) {
                walkStyle_ = LibraryLineEndStyle;
            } else {
                pairFrom_ = n - 1; // a CR there may pair with the next unit
                return;
            }
        }
        walkFrom_ = WalkLinesFrom(walked, walkFrom_, n, final, walkStyle_, [&](const char16_t* start, int64_t length) {
            indexFailed |= !lines.Add(int32_t(start - units), int32_t(length));
        });
        if (final)
            lines.Shrink();
    }

    int walkStyle_ = -1; // not yet known
    int64_t pairFrom_ = 0;
    int64_t walkFrom_ = 0;
};

// One rewrite of the open file in (of status st) over target: the inserted breaks CR LF when crlf, else LF. With
// scan, every unit read is fed to it, and the new file replaces target only when the style the scan found agrees
// with crlf (else OtherStyle). A file already in the layout is left as it is (its folder need not be writable): the
// new file is made only once the output differs from the file, and it starts with the part that came out unchanged.
// A file that changes while it is read fails the pass. With keep, the text the file holds afterwards is kept there.
Pass RewritePass(int in, const std::string& target, const struct stat& st, bool crlf, CLineEndScanW* scan,
                 const TmxProgress& progress, KeptText* keep) {
    const uint64_t totalUnits = uint64_t(st.st_size) / 2;
    const size_t block = size_t(std::min<uint64_t>(kBlockUnits, totalUnits));
    // The buffers are not cleared: every unit is written before it is read, and only the pages used are touched
    // (the output room is five times the input, the output mostly about as long as it).
    // A block behind the undecided tail of the last one.
    const size_t inputUnits = block + CLayoutRewriter::kMaxCarried;
    const auto input = std::make_unique_for_overwrite<char16_t[]>(inputUnits);
    // At most five output units per input unit (a line break in element content becomes "&#10;"), and a run
    // between two tags that the chain held back in an earlier block. A kept text is itself the output buffer, with
    // room for a file about as long as this one from the start.
    const size_t outputUnits = 5 * inputUnits + CLayoutChain::kMaxHeld;
    const auto output = std::make_unique_for_overwrite<char16_t[]>(keep ? 0 : outputUnits);
    if (keep && !keep->text.Reserve((totalUnits + outputUnits) * sizeof(char16_t)))
        return Pass::Failed;
    CLayoutRewriter rewriter(crlf);

    std::optional<platform::ReplacementFile> replacement;
    // With a kept text, the languages and line index of the text and the writing of the new file follow the
    // rewrite on threads of their own, reading the kept text as it is produced.
    std::shared_mutex moving; // held alone to move the kept text
    std::optional<CTextFollower> keeper, writer;
    if (keep)
        keeper.emplace(moving, [keep](uint64_t, uint64_t to) {
            keep->Read(to, false);
            return true;
        });
    // The file's line ends are scanned on a thread of its own too, reading the file again as the rewrite goes.
    std::optional<CTextFollower> scanner;
    std::vector<char16_t> scanned(keep && scan ? block : 0);
    if (keep && scan)
        scanner.emplace(moving, [&](uint64_t from, uint64_t to) {
            for (uint64_t at = from; at < to;) {
                const size_t n = size_t(std::min<uint64_t>(block, to - at));
                if (!ReadAt(in, reinterpret_cast<char*>(scanned.data()), n * sizeof(char16_t), at * sizeof(char16_t)))
                    return false;
                scan->Feed(scanned.data(), int64_t(n));
                at += n;
            }
            return true;
        });
    const auto original = std::make_unique_for_overwrite<char16_t[]>(outputUnits);
    auto startReplacement = [&](uint64_t sameUnits) {
        replacement.emplace(target);
        if (keep) {
            // The units that came out unchanged are the kept text's first ones.
            writer.emplace(moving, [&](uint64_t from, uint64_t to) {
                return replacement->Write(keep->text.GetUnits() + from, (to - from) * sizeof(char16_t));
            });
            writer->Advance(sameUnits);
            return replacement->ok();
        }
        for (uint64_t at = 0; at < sameUnits && replacement->ok();) {
            const size_t n = size_t(std::min<uint64_t>(outputUnits, sameUnits - at));
            if (::pread(in, original.get(), n * sizeof(char16_t), off_t(at * sizeof(char16_t))) !=
                    ssize_t(n * sizeof(char16_t)) ||
                !replacement->Write(original.get(), n * sizeof(char16_t)))
                return false;
            at += n;
        }
        return replacement->ok();
    };
    // Whether the n units at out are the file's units from unit `at` on. Those still in the input block (the file's
    // units from inputStart on, inputLength of them) are compared there, the others read again.
    uint64_t inputStart = 0;
    size_t inputLength = 0;
    auto sameAsRead = [&](const char16_t* out, size_t n, uint64_t at) {
        return ::pread(in, original.get(), n * sizeof(char16_t), off_t(at * sizeof(char16_t))) ==
                   ssize_t(n * sizeof(char16_t)) &&
               std::memcmp(original.get(), out, n * sizeof(char16_t)) == 0;
    };
    auto sameAsFile = [&](const char16_t* out, size_t n, uint64_t at) {
        if (at + n > totalUnits)
            return false;
        if (at < inputStart) {
            const size_t k = size_t(std::min<uint64_t>(n, inputStart - at));
            if (!sameAsRead(out, k, at))
                return false;
            out += k;
            n -= k;
            at += k;
        }
        if (n > 0 && at < inputStart + inputLength) {
            const size_t k = size_t(std::min<uint64_t>(n, inputStart + inputLength - at));
            if (std::memcmp(out, input.get() + (at - inputStart), k * sizeof(char16_t)) != 0)
                return false;
            out += k;
            n -= k;
            at += k;
        }
        return n == 0 || sameAsRead(out, n, at);
    };

    uint64_t readUnits = 0, written = 0;
    size_t carried = 0;
    while (readUnits < totalUnits) {
        const size_t n = size_t(std::min<uint64_t>(block, totalUnits - readUnits));
        char16_t* const fresh = input.get() + carried;
        if (ReadFull(in, fresh, n * sizeof(char16_t)) != ssize_t(n * sizeof(char16_t)))
            return Pass::Failed; // a read error, or the file shrank while it was read
        if (readUnits == 0) {
            // Only little-endian text is read: a big-endian mark, or units that look byte-swapped, refuse the file.
            if (fresh[0] == 0xFFFE || (fresh[0] != 0xFEFF && GuessBigEndianUnits(fresh, uint32_t(n))))
                return Pass::Failed;
        }
        readUnits += n;
        if (scanner)
            scanner->Advance(readUnits);
        else if (scan)
            scan->Feed(fresh, int64_t(n));
        if (progress)
            progress(int(readUnits * 1000 / totalUnits), 1000, 1);
        const bool final = readUnits == totalUnits;
        const size_t len = carried + n;
        inputStart = readUnits - len;
        inputLength = len;
        if (keep && (written + outputUnits) * sizeof(char16_t) > keep->text.GetCapacity()) {
            std::unique_lock<std::shared_mutex> lock(moving);
            if (!keep->text.Reserve((written + outputUnits) * sizeof(char16_t)))
                return Pass::Failed;
        }
        char16_t* const out = keep ? keep->text.GetUnits() + written : output.get();
        char16_t* o = out;
        const size_t done = rewriter.Run(input.get(), len, final, o);
        const size_t produced = size_t(o - out);
        if (!replacement && !sameAsFile(out, produced, written) && !startReplacement(written))
            return Pass::Failed;
        written += produced;
        if (written >= kMaxUnits)
            return Pass::Failed;
        if (writer)
            writer->Advance(written);
        else if (replacement && !replacement->Write(out, produced * sizeof(char16_t)))
            return Pass::Failed;
        if (keeper)
            keeper->Advance(written);
        carried = len - done;
        std::memmove(input.get(), input.get() + done, carried * sizeof(char16_t));
    }
    // What was read is the file as it stood when the pass began, not a mix of it and what another program wrote.
    struct stat now {};
    if (::fstat(in, &now) != 0 || !(MakeFileStamp(now) == MakeFileStamp(st)))
        return Pass::Failed;
    if (scanner && !scanner->Finish())
        return Pass::Failed;
    if (scan && (scan->Result() == LineEndCRLF) != crlf)
        return Pass::OtherStyle;
    if (!replacement) {
        // The file is in the layout already, or is the layout followed by one final line break as the writers end
        // a file (the rewrite drops a break after the last tag).
        const char16_t lineBreak[2] = {crlf ? u'\r' : u'\n', u'\n'};
        const size_t breakUnits = crlf ? 2 : 1;
        const bool finalBreak = written + breakUnits == totalUnits && sameAsFile(lineBreak, breakUnits, written);
        if (written == totalUnits || finalBreak) {
            if (keep) {
                if (finalBreak) // kept as the file holds it
                    std::memcpy(keep->text.GetUnits() + written, lineBreak, breakUnits * sizeof(char16_t));
                keeper->Finish();
                keep->units = totalUnits;
                keep->stamp = MakeFileStamp(st);
                keep->Read(totalUnits, true);
            }
            return Pass::Done;
        }
        // The layout is the file cut short (trailing blanks dropped).
        if (!startReplacement(written))
            return Pass::Failed;
    }
    if (writer && !writer->Finish())
        return Pass::Failed;
    if (keep) {
        struct stat made {};
        if (::fstat(replacement->fd(), &made) != 0)
            return Pass::Failed;
        keeper->Finish();
        keep->units = written;
        keep->stamp = MakeFileStamp(made);
        keep->Read(written, true);
    }
    return replacement->Commit(st.st_mode & 07777) ? Pass::Done : Pass::Failed;
}

// ---- The one reading in pieces ----
//
// A file in the layout (every open after the first) is read whole into the kept text and cut into pieces at unit
// start tags; each piece is rewritten, compared with the text, indexed and scanned for its languages and line ends
// on a thread of its own. A piece's rewrite starts as the rewrite of the whole file stands right after the '<' of a
// tag that begins a line: the pieces join up when the piece before ended standing exactly so, and the result is then
// that of one pass. A file that is not in the layout, or pieces that do not join up, leave the decision to the one
// pass.

std::atomic<int> gPieceThreads{0};                       // 0: as many as the machine has, up to four
std::atomic<uint64_t> gMinPieceUnits{uint64_t(1) << 21}; // 4 MB

struct ReadingPiece {
    uint64_t lineFrom = 0; // its first line: the unit start tag that begins the piece (0 for the first piece)
    uint64_t from = 0;     // where its rewrite begins: after that tag's '<' (0 for the first piece)
    uint64_t to = 0;       // where its rewrite ends: after the '<' of the next piece (the end for the last one)
    bool last = false;
    bool same = false; // the rewrite gave the text as it stands, ending as the next piece begins
    CLineEndScanW scan;
    CLanguageCollector languages;
    uint64_t lineCount = 0; // its lines, counted as it is read and written into the index once all are counted
    uint64_t firstLine = 0; // the index of its first line in the file's
    std::atomic<uint64_t> done{0}; // units rewritten so far
};

// Whether a piece may begin at unit b: a unit start tag ("<tu " or "<tu>") at the start of a line of the walk's style
// s, after a tag's '>' and the rewrite's own break (CR LF when crlf, else LF).
bool PieceStart(const char16_t* a, uint64_t b, uint64_t total, bool crlf, int s) {
    const uint64_t breakUnits = crlf ? 2 : 1;
    if (b < breakUnits + 2 || b + 4 > total)
        return false;
    if (a[b] != u'<' || a[b + 1] != u't' || a[b + 2] != u'u' || (a[b + 3] != u' ' && a[b + 3] != u'>'))
        return false;
    if (a[b - 1] != u'\n' || (crlf && a[b - 2] != u'\r') || (!crlf && a[b - 2] == u'\r'))
        return false;
    if (s == LineEndCRLF && a[b - 2] != u'\r')
        return false;
    return a[b - breakUnits - 1] == u'>';
}

// The walk of the line index over a piece's lines: where it begins, and the units it may look at, as WalkLinesFrom
// takes them (counted from after a byte-order mark), once the piece's rewrite has come to unit pos.
struct PieceWalk {
    const char16_t* walked;
    uint64_t first; // a byte-order mark the index skips: 1, else 0
    int64_t from;
    uint64_t linesEnd; // where the next piece's lines begin, or the end
    PieceWalk(const char16_t* a, uint64_t total, const ReadingPiece& piece)
        : walked(a + (a[0] == 0xFEFF ? 1 : 0)), first(a[0] == 0xFEFF ? 1 : 0),
          from(int64_t(std::max(piece.lineFrom, first) - first)), linesEnd(piece.last ? total : piece.to - 1) {}
    // The units the walk may look at when the rewrite has come to pos: the lines of a piece's last units wait for
    // the break after them, which the two units after it (a '<' and a 't') show.
    int64_t Available(uint64_t pos, uint64_t total, const ReadingPiece& piece) const {
        const uint64_t upTo = pos >= piece.to && !piece.last ? std::min(total, linesEnd + 2) : std::min(pos, linesEnd);
        return upTo > first ? int64_t(upTo - first) : 0;
    }
};

// Writes the spans of a piece's lines at `at` (a piece read whole by ReadPiece); false when they are not the ones
// that were counted.
bool IndexPiece(const char16_t* a, uint64_t total, int walkStyle, const ReadingPiece& piece, LineSpan* at) {
    const PieceWalk walk(a, total, piece);
    // The spans are written in order: their pages are faulted in ahead, in one call.
    PrefaultBlock(at, piece.lineCount * sizeof(LineSpan));
    uint64_t n = 0;
    WalkLinesFrom(walk.walked, walk.from, walk.Available(piece.to, total, piece), piece.last, walkStyle,
                  [&](const char16_t* start, int64_t length) {
                      if (n < piece.lineCount)
                          at[n] = LineSpan{int32_t(start - a), int32_t(length)};
                      ++n;
                  });
    return n == piece.lineCount;
}

// Rewrites, compares, scans and counts the lines of one piece of the text a (total units); gives up early once
// failed is set, and sets it when the piece turns out otherwise than the text.
// readRange(from, to) waits until the units [from, to) are read, and is false when the reading failed.
void ReadPiece(const char16_t* a, uint64_t total, bool crlf, int walkStyle, bool scanStyle, ReadingPiece& piece,
               std::atomic<bool>& failed, const std::function<bool(uint64_t, uint64_t)>& readRange,
               const std::function<void()>& afterStep = {}) {
    constexpr size_t kStep = size_t(1) << 16;
    CLayoutRewriter rewriter(crlf);
    if (piece.from > 0)
        rewriter.StartAtTag(a + piece.lineFrom, a + total);
    const auto out = std::make_unique_for_overwrite<char16_t[]>(5 * (kStep + CLayoutRewriter::kMaxCarried) +
                                                                 CLayoutChain::kMaxHeld);
    PieceWalk walk(a, total, piece);
    const uint64_t linesEnd = walk.linesEnd;
    uint64_t pos = piece.from, outPos = piece.from, scanned = piece.lineFrom;
    piece.languages.StartAt(std::max<uint64_t>(piece.lineFrom, 1));
    auto fail = [&] { failed.store(true, std::memory_order_relaxed); };
    while (pos < piece.to) {
        if (failed.load(std::memory_order_relaxed))
            return;
        // The step's units and a few thousand after them, where a tag or line may go on.
        const uint64_t available = std::min(total, pos + kStep + 4096);
        if (!readRange(pos, available))
            return fail();
        const bool final = available == total;
        char16_t* o = out.get();
        const size_t done = rewriter.Run(a + pos, size_t(available - pos), piece.last && final, o,
                                         size_t(std::min<uint64_t>(kStep, piece.to - pos)));
        const size_t produced = size_t(o - out.get());
        if (done == 0 || produced > total - outPos ||
            std::memcmp(out.get(), a + outPos, produced * sizeof(char16_t)) != 0)
            return fail();
        pos += done;
        outPos += produced;
        piece.done.store(pos - piece.from, std::memory_order_relaxed);
        // The line ends, lines and languages of the units read so far.
        const uint64_t upTo = std::min(pos, linesEnd);
        if (scanStyle) {
            piece.scan.Feed(a + scanned, int64_t(upTo - scanned));
            scanned = upTo;
        }
        walk.from = WalkLinesFrom(walk.walked, walk.from, walk.Available(pos, total, piece), pos >= total, walkStyle,
                                  [&](const char16_t*, int64_t) { ++piece.lineCount; });
        piece.languages.FeedBefore(a, available, final, upTo);
        if (afterStep)
            afterStep();
    }
    if (piece.last) {
        // The layout is the file, or the file without the one break that ends it as the writers end a file.
        const uint64_t breakUnits = crlf ? 2 : 1;
        const bool finalBreak = outPos + breakUnits == total && a[outPos] == (crlf ? u'\r' : u'\n') &&
                                (!crlf || a[outPos + 1] == u'\n');
        if (pos != total || (outPos != total && !finalBreak))
            return fail();
    } else if (pos != piece.to || outPos != pos || !rewriter.AtTagStart() ||
               walk.from != int64_t(linesEnd - walk.first) || piece.languages.Position() > linesEnd) {
        return fail();
    }
    piece.same = true;
}

// Reads ahead of the one pass: Done with keep filled for a file in the layout; Failed for a file that cannot be
// read, is big-endian or changes while it is read; else Undecided.
Pass ReadInPieces(int in, const struct stat& st, int lineEndStyle, const TmxProgress& progress, KeptText& keep) {
    const uint64_t total = uint64_t(st.st_size) / 2;
    const int wanted = gPieceThreads.load();
    const unsigned threads =
        wanted > 0 ? unsigned(wanted) : std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
    const uint64_t minPiece = std::max<uint64_t>(gMinPieceUnits.load(), 64);
    const int walkStyle = LibraryLineEndStyle;
    if (threads < 2 || total < 2 * minPiece || walkStyle == LineEndCR || walkStyle == LineEndLFCR ||
        !lineend_detail::IsKnownStyle(walkStyle))
        return Pass::Undecided;
    // Room for the one pass to use the same text when it has to; its memory is faulted in as it is read.
    const uint64_t block = std::min<uint64_t>(kBlockUnits, total);
    if (!keep.text.Reserve((total + 5 * (block + CLayoutRewriter::kMaxCarried) + CLayoutChain::kMaxHeld) *
                               sizeof(char16_t),
                           false))
        return Pass::Failed;
    char16_t* const a = keep.text.GetUnits();

    // A file whose first block the rewrite changes is left to the one pass at once (a first open, mostly).
    if (!ReadAt(in, reinterpret_cast<char*>(a), block * sizeof(char16_t), 0))
        return Pass::Failed;
    if (a[0] == 0xFFFE || (a[0] != 0xFEFF && GuessBigEndianUnits(a, uint32_t(block))))
        return Pass::Failed; // only little-endian text is read
    const bool scanStyle = lineEndStyle < 0;
    const bool crlf = scanStyle ? DetectLineEndStyleW(a, int64_t(block)) == LineEndCRLF : lineEndStyle == LineEndCRLF;
    {
        CLayoutRewriter rewriter(crlf);
        const auto out = std::make_unique_for_overwrite<char16_t[]>(5 * block + CLayoutChain::kMaxHeld);
        char16_t* o = out.get();
        rewriter.Run(a, block, false, o);
        if (std::memcmp(out.get(), a, size_t(o - out.get()) * sizeof(char16_t)) != 0)
            return Pass::Undecided;
    }

    // The walk's style: a text in the layout holds no CR when its breaks are LF (the rewrite makes every other CR a
    // space or a reference); with CR LF breaks the first block shows one, unless the file is no such text.
    const uint64_t first = a[0] == 0xFEFF ? 1 : 0;
    int style = walkStyle;
    if (walkStyle == LineEndNone && crlf) {
        if (!lineend_detail::HasCRLF(a + first, a + block))
            return Pass::Undecided;
        style = LineEndCRLF;
    }

    // The file is read in as many slices at once, each by a thread of its own that faults the memory in as it
    // goes (fresh memory can be slow to come by), and the pieces are read behind them.
    const uint64_t slice = (total + threads - 1) / threads;
    constexpr uint64_t kFillStep = uint64_t(1) << 21;
    std::vector<std::atomic<uint64_t>> filled(threads); // the units of each slice read so far
    filled[0].store(std::min(slice, block));            // the first block is there
    std::atomic<bool> failed{false};
    auto fill = [&](size_t k) {
        const uint64_t from = std::min(total, k * slice), to = std::min(total, from + slice);
        for (uint64_t at = from + filled[k].load(); at < to && !failed.load(std::memory_order_relaxed);) {
            const uint64_t n = std::min(kFillStep, to - at);
            PrefaultBlock(a + at, n * sizeof(char16_t));
            if (!ReadAt(in, reinterpret_cast<char*>(a + at), n * sizeof(char16_t), at * sizeof(char16_t))) {
                failed.store(true); // a read error, or the file shrank while it was read
                return;
            }
            at += n;
            filled[k].store(at - from, std::memory_order_release);
        }
    };
    // Waits until the units [from, to) are read; false once the reading failed.
    auto readRange = [&](uint64_t from, uint64_t to) {
        to = std::min(to, total);
        for (uint64_t j = from / slice; j * slice < to; ++j) {
            const uint64_t need = std::min(to, (j + 1) * slice) - j * slice;
            while (filled[j].load(std::memory_order_acquire) < need) {
                if (failed.load())
                    return false;
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        }
        return !failed.load();
    };
    std::vector<CPooledThread> fillers;
    struct JoinFillers {
        std::vector<CPooledThread>& threads;
        std::atomic<bool>& failed;
        void Join() {
            for (CPooledThread& t : threads)
                t.join();
            threads.clear();
        }
        ~JoinFillers() {
            failed.store(true); // a reading left early stops them
            Join();
        }
    } joinFillers{fillers, failed};
    try {
        for (size_t k = 0; k < threads; ++k)
            fillers.emplace_back(fill, k);
    } catch (const std::system_error&) {
        for (size_t k = fillers.size(); k < threads; ++k)
            fill(k);
    }
    if (progress)
        progress(0, 1000, 1);

    // The pieces, each beginning at the first unit start tag in the first units of its share of the file.
    std::vector<std::unique_ptr<ReadingPiece>> pieces;
    pieces.push_back(std::make_unique<ReadingPiece>());
    const uint64_t count = std::min<uint64_t>(threads, total / minPiece);
    for (uint64_t k = 1; k < count; ++k) {
        // At the start of a slice, where its thread reads first.
        uint64_t b = count == threads ? k * slice : k * total / count;
        b = std::max(b, pieces.back()->lineFrom + minPiece / 2);
        const uint64_t stop = std::min({total, b + total / count / 2, b + kFillStep / 2});
        if (!readRange(b, stop + 8))
            return Pass::Failed;
        while (b < stop && !PieceStart(a, b, total, crlf, style))
            b = uint64_t(tmx_scan::FindUnit(a + b + 1, a + stop, u'<') - a);
        if (b >= stop)
            continue;
        pieces.back()->to = b + 1;
        auto piece = std::make_unique<ReadingPiece>();
        piece->lineFrom = b;
        piece->from = b + 1;
        pieces.push_back(std::move(piece));
    }
    if (pieces.size() < 2)
        return Pass::Undecided;
    pieces.back()->to = total;
    pieces.back()->last = true;

    // The calling thread reads the first piece and tells how far all have come.
    int told = 0;
    auto tell = [&] {
        uint64_t done = 0;
        bool all = true;
        for (const auto& p : pieces) {
            const uint64_t d = p->done.load(std::memory_order_relaxed);
            done += d;
            all = all && d >= p->to - p->from;
        }
        const int now = int(done * 1000 / total);
        if (now > told) {
            progress(now, 1000, 1);
            told = now;
        }
        return all;
    };
    std::atomic<bool> differs{false};
    const std::function<bool(uint64_t, uint64_t)> readPart = readRange;
    RunInParallel(pieces.size(), [&](size_t k) {
        if (k > 0 || !progress)
            return ReadPiece(a, total, crlf, style, scanStyle, *pieces[k], differs, readPart);
        ReadPiece(a, total, crlf, style, scanStyle, *pieces[0], differs, readPart, tell);
        while (!tell() && !differs.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
    if (!differs.load())
        joinFillers.Join();
    if (failed.load())
        return Pass::Failed;
    if (differs.load())
        return Pass::Undecided;
    // What was read is the file as it stood when the reading began.
    struct stat now {};
    if (::fstat(in, &now) != 0 || !(MakeFileStamp(now) == MakeFileStamp(st)))
        return Pass::Failed;
    if (scanStyle) {
        for (size_t k = 1; k < pieces.size(); ++k)
            pieces[0]->scan.Join(pieces[k]->scan);
        if ((pieces[0]->scan.Result() == LineEndCRLF) != crlf)
            return Pass::Undecided;
    }
    // The line index: each piece writes the spans of its lines where they go.
    uint64_t lineCount = 0;
    for (const auto& p : pieces) {
        keep.languages.Join(p->languages);
        p->firstLine = lineCount;
        lineCount += p->lineCount;
    }
    keep.indexFailed = lineCount >= kMaxUnits || !keep.lines.Allocate(size_t(lineCount));
    if (!keep.indexFailed) {
        std::atomic<bool> wrong{false};
        RunInParallel(pieces.size(), [&](size_t k) {
            if (!IndexPiece(a, total, style, *pieces[k], keep.lines.GetSpans() + pieces[k]->firstLine))
                wrong.store(true);
        });
        keep.indexFailed = wrong.load();
        if (keep.indexFailed)
            keep.lines.RemoveAll();
    }
    keep.units = total;
    keep.stamp = MakeFileStamp(st);
    if (progress)
        progress(1000, 1000, 1);
    return Pass::Done;
}

} // namespace

namespace {

// The rewrite of RewriteTmxLayout; with keep, what the file holds afterwards is kept there.
int Rewrite(const char* path, int lineEndStyle, const TmxProgress& progress, std::unique_ptr<KeptText>& keep) {
    if (!path || !*path)
        return 0;
    const std::string target = ResolveTarget(path);
    if (target.empty())
        return 0;
    CFileDescriptor in(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (in.Get() < 0 || ::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const uint64_t totalUnits = uint64_t(st.st_size) / 2;
    if (totalUnits == 0 || totalUnits >= kMaxUnits)
        return 0;
    ::posix_fadvise(in.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    if (keep) {
        const Pass pass = ReadInPieces(in.Get(), st, lineEndStyle, progress, *keep);
        if (pass != Pass::Undecided)
            return pass == Pass::Done ? 1 : 0;
        // The one pass writes the kept text from its start: its memory is faulted in ahead, at once.
        PrefaultBlock(keep->text.GetUnits(), size_t(keep->text.GetCapacity()));
    }
    if (lineEndStyle >= 0) {
        const Pass pass = RewritePass(in.Get(), target, st, lineEndStyle == LineEndCRLF, nullptr, progress, keep.get());
        return pass == Pass::Done ? 1 : 0;
    }

    // The file's own style, found as the file is read: the pass takes the style of the first block, and a file
    // whose later line ends give another answer is rewritten once more with the style of the whole.
    const size_t headUnits = size_t(std::min<uint64_t>(kBlockUnits, totalUnits));
    auto head = std::make_unique_for_overwrite<char16_t[]>(headUnits);
    if (ReadFull(in.Get(), head.get(), headUnits * sizeof(char16_t)) != ssize_t(headUnits * sizeof(char16_t)) ||
        ::lseek(in.Get(), 0, SEEK_SET) != 0)
        return 0;
    const bool crlf = DetectLineEndStyleW(head.get(), int64_t(headUnits)) == LineEndCRLF;
    head.reset();
    CLineEndScanW scan;
    const Pass pass = RewritePass(in.Get(), target, st, crlf, &scan, progress, keep.get());
    if (pass != Pass::OtherStyle)
        return pass == Pass::Done ? 1 : 0;
    if (::lseek(in.Get(), 0, SEEK_SET) != 0)
        return 0;
    if (keep)
        keep = std::make_unique<KeptText>();
    return RewritePass(in.Get(), target, st, !crlf, nullptr, progress, keep.get()) == Pass::Done ? 1 : 0;
}

} // namespace

void SetTmxReadingPieces(int threads, uint64_t minPieceUnits) {
    gPieceThreads.store(threads);
    gMinPieceUnits.store(minPieceUnits);
}

int RewriteTmxLayout(const char* path, int lineEndStyle, const TmxProgress& progress) {
    std::unique_ptr<KeptText> none;
    return Rewrite(path, lineEndStyle, progress, none);
}

int PrepareTmxFile(const char* path, int lineEndStyle, TmxOpenText& out, const TmxProgress& progress) {
    out.text.Close();
    out.lines.RemoveAll();
    out.indexed = false;
    out.languages.RemoveAll();
    auto keep = std::make_unique<KeptText>();
    if (!Rewrite(path, lineEndStyle, progress, keep))
        return 0;
    if (out.text.Adopt(keep->text, keep->units * sizeof(char16_t), keep->stamp) && !keep->indexFailed) {
        out.lines.Take(keep->lines);
        out.indexed = true;
    }
    keep->languages.Finish(out.languages, keep->units);
    return 1;
}

// ---- Language scan ----

int FindInBufferW(const char16_t* buffer, int length, const char16_t* needle, int needleLength, int start) {
    if (!buffer || !needle)
        return -1;
    if (length == 0)
        length = StrLenW(buffer);
    if (needleLength == 0)
        needleLength = StrLenW(needle);
    if (start == S_DEFAULT_OFFSET)
        start = 0;
    if (start < 0 || start >= length || needleLength <= 0 || length < 0)
        return -1;
    const char16_t first = needle[0];
    const int last = length - needleLength;
    const char16_t* const stop = buffer + last + 1;
    for (int i = start; i <= last; ++i) {
        i = int(tmx_scan::FindUnit(buffer + i, stop, first) - buffer);
        if (i > last)
            break;
        int k = 1;
        while (k < needleLength && buffer[i + k] == needle[k])
            ++k;
        if (k == needleLength)
            return i;
    }
    return -1;
}


int CollectFileLanguages(const CStrW& path, CStrArrayW& languages, const TmxProgress& progress) {
    languages.RemoveAll();
    CMappedFile file;
    const char16_t* text = static_cast<const char16_t*>(file.OpenW(path.GetBuffer()));
    if (!text)
        return 0;
    const uint64_t units = file.GetSize() / 2;
    if (units < 10 || units >= kMaxUnits)
        return 0;
    CLanguageCollector collector;
    collector.Feed(text, units, true, &progress);
    file.Close();
    return collector.Finish(languages, units);
}
