// RTF and XML tag scanners and removal passes on one text.
#include "tmx/tags.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "regex/rangealgebra.h"
#include "text/textutil.h"

namespace {

using View = std::u16string_view;
constexpr size_t npos = View::npos;

int Pos(size_t p) { return p == npos ? -1 : int(p); }

// First occurrence at or after x; -1 when x lies outside the text or nothing follows.
int FindFrom(View w, View needle, int x) { return x < 0 || size_t(x) >= w.size() ? -1 : Pos(w.find(needle, x)); }
int FindFrom(View w, char16_t c, int x) { return x < 0 || size_t(x) >= w.size() ? -1 : Pos(w.find(c, x)); }

constexpr View kGroupOpen = u"{\\";

// The group scanner over a text whose escapes are already masked. Appends the openings and closing braces of
// the groups it accepts to out. depth counts the groups the caller is inside.
int ScanGroups(View w, int from, std::vector<MatchRange>& out, int depth) {
    if (from == -1 || depth > kMaxRtfNesting)
        return -1;
    auto record = [&out](int open, int sp, int close) {
        out.push_back(MatchRange{open, sp + 1, MarkupRtfCode, 0});
        out.push_back(MatchRange{close, close + 1, MarkupRtfGroupEnd, 0});
    };
    int result = -1;
    int open = FindFrom(w, kGroupOpen, from);
    int s = from;
    while (open != -1) {
        int close = FindFrom(w, u'}', s);
        if (close == -1)
            return -1;
        if (open > close)
            return result;
        // The opening word must end in a space before the brace that closes it.
        const size_t sp = w.substr(0, size_t(close)).find(u' ', size_t(open) + 2);
        if (sp == npos)
            return -1;
        int next = FindFrom(w, kGroupOpen, open + 2);
        for (;;) {
            if (next == -1) {
                record(open, int(sp), close);
                return close;
            }
            if (next < int(sp))
                return -1;
            if (next > close) {
                record(open, int(sp), close);
                result = close;
                s = close + 1;
                // No group opens between open + 2 and next, so next is also the first one after the brace.
                open = next;
                break;
            }
            const int e = ScanGroups(w, next, out, depth + 1);
            if (e == -1)
                return -1;
            close = FindFrom(w, u'}', e + 1);
            if (close == -1)
                return -1;
            next = FindFrom(w, kGroupOpen, e + 1);
        }
    }
    return result;
}

// Every match of the lazy pattern open.*?close from the left, without overlap: an opener, then the shortest run
// of units other than CR and LF up to and including the next closer. Appends one range per match.
void FindLazySpans(View w, View open, View close, int group, std::vector<MatchRange>& out) {
    size_t p = 0;
    while ((p = w.find(open, p)) != npos) {
        const size_t body = p + open.size();
        size_t q = body;
        size_t end = npos;
        for (; q < w.size(); ++q) {
            const char16_t c = w[q];
            if (c == u'\n' || c == u'\r')
                break;
            if (c == close[0] && w.compare(q, close.size(), close) == 0) {
                end = q + close.size();
                break;
            }
        }
        if (end != npos) {
            out.push_back(MatchRange{int(p), int(end), group, 0});
            p = end;
        } else {
            // Every opener before q fails the same way: no closer before the line break or the end.
            p = std::max(q, p + 1);
        }
    }
}

// The working copy of the RTF scan: escaped backslashes and braces masked (so they neither open, close nor
// start a control word) and tabs turned into spaces. Positions stay those of the text.
std::u16string MaskRtfEscapes(View t) {
    std::u16string w(t);
    for (size_t i = 0; i < w.size(); ++i) {
        if (w[i] == u'\t') {
            w[i] = u' ';
        } else if (w[i] == u'\\' && i + 1 < w.size() &&
                   (w[i + 1] == u'\\' || w[i + 1] == u'{' || w[i + 1] == u'}')) {
            w[i] = w[i + 1] = 0;
            ++i;
        }
    }
    return w;
}

// The RTF codes of t, unmerged; false (out empty) when t counts as having no RTF.
bool ScanRtf(View t, std::vector<MatchRange>& out) {
    out.clear();
    if (t.size() < 2)
        return false;
    const size_t p = t.find(kGroupOpen);
    if (p == npos)
        return false;
    const std::u16string w = MaskRtfEscapes(t);
    size_t opens = 0;
    for (size_t i = w.find(kGroupOpen); i != npos; i = w.find(kGroupOpen, i + 2))
        ++opens;
    if (opens != size_t(std::count(w.begin(), w.end(), u'}')))
        return false;
    if (ScanGroups(w, int(p), out, 0) == -1) {
        out.clear();
        return false;
    }
    FindLazySpans(w, u"\\", u" ", MarkupRtfCode, out);
    return true;
}

View TextOf(const CStrW& s) { return View(s.GetBuffer(), size_t(s.GetLength())); }

void SetRanges(CMatchResultW& m, const std::vector<MatchRange>& ranges) {
    m.ranges.RemoveAll();
    for (const MatchRange& r : ranges)
        m.AddRange(r.start, r.end, r.group);
}

} // namespace

int FindRtfGroups(CMatchResultW& w, int from) {
    std::vector<MatchRange> found;
    const int result = ScanGroups(TextOf(w.text), from, found, 0);
    for (const MatchRange& r : found)
        w.AddRange(r.start, r.end, r.group);
    return result;
}

int FindRtfSpans(CMatchResultW& m) {
    std::vector<MatchRange> found;
    m.ranges.RemoveAll();
    if (!ScanRtf(TextOf(m.text), found))
        return 0;
    m.text.ReplaceChar(u'\t', u' ', 0);
    SetRanges(m, found);
    return 1;
}

int FindMarkupRanges(CMatchResultW& m) {
    if (m.text.IsEmpty())
        return 0;
    m.ranges.RemoveAll();
    const View t = TextOf(m.text);
    std::vector<MatchRange> all;
    ScanRtf(t, all);
    if (HasBalancedTags(m.text))
        FindLazySpans(t, u"<", u">", MarkupTag, all);
    CStrW decoded(m.text);
    RemoveTags(decoded);
    DecodeCharacterReferences(decoded);
    if (HasBalancedTags(decoded))
        FindLazySpans(t, u"&lt;", u"&gt;", MarkupEscapedTag, all);
    SetRanges(m, all);
    MergeRanges(m);
    return m.ranges.GetCount();
}

int RemoveRtfCodes(CStrW& text) {
    if (text.Find(u"{\\") < 0)
        return 0;
    CMatchResultW m(text);
    if (!FindRtfSpans(m))
        return 0;
    for (int i = 0; i < m.ranges.GetCount(); ++i)
        m.SetRangeGroup(i, MarkupRtfCode);
    MergeRanges(m);
    // The merged ranges are disjoint and sorted: keep the stretches between them.
    const View t = TextOf(m.text);
    std::u16string kept;
    kept.reserve(t.size());
    size_t from = 0;
    for (int i = 0; i < m.ranges.GetCount(); ++i) {
        kept.append(t.substr(from, size_t(m.GetRangeStart(i)) - from));
        from = size_t(m.GetRangeEnd(i));
    }
    kept.append(t.substr(from));
    text.Assign(kept.data(), int(kept.size()));
    text.ReplaceAll(u"\\{", u"{");
    text.ReplaceAll(u"\\}", u"}");
    text.ReplaceAll(u"\\\\", u"\\");
    return 1;
}

void DecodeSegmentReferences(CStrW& text) {
    // A line break inside a segment stands in the file as "&#10;" (the open-time rewrite keeps each segment on one
    // line): it reads as the line break. Before the named references, so that "&amp;#10;" stays the text "&#10;".
    text.ReplaceAll(u"&#10;", u"\n");
    DecodeCharacterReferences(text);
}

void CleanXmlTags(CStrW& text) {
    RemoveTags(text);
    DecodeSegmentReferences(text);
    text.NoDup(u' ', false);
    text.ReplaceAll(u" .", u".");
}
