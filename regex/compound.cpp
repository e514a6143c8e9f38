// Compound search expressions.
//
// Literals are found on a masked copy of the text (same length; escaped backslashes, the inside of bracket
// classes and escaped delimiters replaced by '@'), so that a delimiter inside a class or after a backslash
// does not count. A literal is the shortest stretch from a '/' to the next '/' without a line break in
// between, the leftmost one first, each search going on after the literal before it: what the pattern
// "/(\/.*?\/)/" finds walking the text. A template separator is likewise the text between a ')' and the
// nearest '(' after it on the same line ("/\)(.*?)\(/", an empty one not counting). Both are found here in
// one pass over the masked copy.
#include "regex/compound.h"

#include <algorithm>
#include <climits>
#include <type_traits>
#include <utility>
#include <vector>

#include "regex/findall.h"
#include "regex/rangealgebra.h"

const CompoundOperator CompoundOperatorTable[kCompoundOperatorCount] = {
    {kCompoundNone, u' ', 1},
    {kCompoundIntersect, u'&', 1},
    {kCompoundEnclosed, u'<', 1},
    {kCompoundSubtract, u'!', 1},
    {kCompoundUnite, u'|', 1},
    {kCompoundXor, u'^', 1},
    {6, u'~', 0},
    {7, u'=', 0},
};

uint32_t CompoundOperatorCode(char32_t character) {
    for (const CompoundOperator& op : CompoundOperatorTable)
        if (char32_t(op.character) == character) return op.enabled == 1 ? op.opCode : kCompoundNone;
    return kCompoundNone;
}

namespace {

struct Chunk {
    int start;
    int end;
};

template <typename Unit> char32_t UnitValue(Unit u) {
    if constexpr (std::is_same_v<Unit, char>)
        return static_cast<unsigned char>(u);
    else
        return static_cast<char32_t>(u);
}

template <typename Unit> bool IsLineBreak(Unit u) {
    return u == Unit('\n') || u == Unit('\r');
}

template <typename Unit> bool IsReleased(const CStrT<Unit>& s) {
    return s.GetCapacity() == 0;
}

// The masked copy: escaped backslashes, class contents and a backslash with the delimiter after it become
// '@'.
template <typename Unit>
std::vector<Unit> MaskedCopy(const CStrT<Unit>& text, Unit delimiter1, Unit delimiter2) {
    const Unit* t = text.GetBuffer();
    const int n = text.GetLength();
    std::vector<Unit> m(t, t + n);
    const Unit bs = Unit('\\'), at = Unit('@');
    for (int i = 0; i + 1 < n; ++i) {
        if (m[i] == bs && m[i + 1] == bs) {
            m[i] = m[i + 1] = at;
            ++i;
        }
    }
    bool inClass = false;
    for (int i = 0; i < n; ++i) {
        const bool afterBackslash = i > 0 && m[i - 1] == bs;
        if (!inClass) {
            if (m[i] == Unit('[') && !afterBackslash) inClass = true;
        } else if (m[i] == Unit(']')) {
            if (!afterBackslash) inClass = false;
        } else if (m[i] != bs) {
            m[i] = at;
        }
    }
    for (int i = 0; i + 1 < n; ++i) {
        if (m[i] == bs && (m[i + 1] == delimiter1 || m[i + 1] == delimiter2)) {
            m[i] = m[i + 1] = at;
            ++i;
        }
    }
    return m;
}

template <typename Unit> int CountUnit(const std::vector<Unit>& m, Unit u) {
    int n = 0;
    for (Unit c : m)
        n += c == u;
    return n;
}

// The literals of a masked expression and the text around them as chunks covering the text, and whether two
// literals touch (then the merged and the unmerged walks would count differently). No chunks when there is no
// literal.
template <typename Unit> std::vector<Chunk> LiteralChunks(const std::vector<Unit>& m, bool& touching) {
    const int n = static_cast<int>(m.size());
    std::vector<Chunk> chunks;
    touching = false;
    int p = 0, last = -1;
    while (p < n) {
        int i = p;
        while (i < n && m[i] != Unit('/'))
            ++i;
        if (i >= n) break;
        int j = i + 1;
        while (j < n && m[j] != Unit('/') && !IsLineBreak(m[j]))
            ++j;
        if (j >= n) break;
        if (m[j] != Unit('/')) { // a line break: no literal starts before it
            p = j + 1;
            continue;
        }
        touching |= i == last;
        chunks.push_back(Chunk{i, j + 1});
        last = p = j + 1;
    }
    if (chunks.empty()) return chunks;
    // Gap chunks between, before and after the literals.
    std::vector<Chunk> all;
    int pos = 0;
    for (const Chunk& c : chunks) {
        if (c.start > pos) all.push_back(Chunk{pos, c.start});
        all.push_back(c);
        pos = c.end;
    }
    if (pos < n) all.push_back(Chunk{pos, n});
    return all;
}

// The literals of text cut into chunks; false when the text is no compound expression (odd number of
// delimiters, touching literals, or no literal at all).
template <typename Unit> bool CutLiterals(const CStrT<Unit>& text, std::vector<Chunk>& chunks) {
    const std::vector<Unit> m = MaskedCopy(text, Unit('/'), Unit('/'));
    if (CountUnit(m, Unit('/')) % 2 != 0) return false;
    bool touching = false;
    chunks = LiteralChunks(m, touching);
    return !touching && !chunks.empty();
}

template <typename Unit> CStrT<Unit> ChunkText(const CStrT<Unit>& text, const Chunk& c) {
    return CStrT<Unit>(text.GetBuffer(), c.start, c.end - c.start);
}

template <typename Unit> int AppendWhole(const CStrT<Unit>& text, CItemListT<Unit>& out) {
    out.Reset();
    out.items.Add(text);
    out.items.SetLastTag(0);
    return 1;
}

template <typename Unit> int SplitPattern(const CMatchResultT<Unit>& expression, CItemListT<Unit>& out) {
    using Str = CStrT<Unit>;
    out.Reset();
    const Str& text = expression.text;
    if (IsReleased(text)) return 0;
    std::vector<Chunk> chunks;
    if (text.GetLength() == 0 || text.GetBuffer()[0] != Unit('/') || !text.ContainsChar(Unit('&')) ||
        !CutLiterals(text, chunks))
        return AppendWhole(text, out);
    const size_t last = chunks.size() - 1;
    uint32_t pending = kCompoundNone;
    for (size_t k = 0;; k += 2) {
        Str item = ChunkText(text, chunks[k]);
        if (k == last) {
            out.items.Add(item);
            out.items.SetLastTag(static_cast<int>(pending));
            break;
        }
        const Str options = ChunkText(text, chunks[k + 1]);
        const int amp = options.FindChar(Unit('&'));
        if (amp < 0) {
            if (k + 1 != last) return AppendWhole(text, out);
            item.Append(options);
            out.items.Add(item);
            out.items.SetLastTag(static_cast<int>(pending));
            break;
        }
        if (k + 1 == last || amp != options.GetLength() - 2) return AppendWhole(text, out);
        const uint32_t op = CompoundOperatorCode(UnitValue(options.GetBuffer()[amp + 1]));
        if (op == kCompoundNone) return AppendWhole(text, out);
        item.Append(options.Mid(0, amp));
        out.items.Add(item);
        out.items.SetLastTag(static_cast<int>(pending));
        pending = op;
    }
    return out.items.GetCount();
}

template <typename Unit> int SplitReplacement(const CMatchResultT<Unit>& replacement, CItemListT<Unit>& out) {
    using Str = CStrT<Unit>;
    out.Reset();
    const Str& text = replacement.text;
    if (IsReleased(text)) return 0;
    static constexpr Unit kCloseAmp[] = {Unit(')'), Unit('&'), Unit(0)};
    if (text.GetLength() == 0 || text.GetBuffer()[0] != Unit('(') || !text.Contains(kCloseAmp))
        return AppendWhole(text, out);
    const std::vector<Unit> m = MaskedCopy(text, Unit('('), Unit(')'));
    const int opens = CountUnit(m, Unit('('));
    if (opens != CountUnit(m, Unit(')')) || opens < 2) return AppendWhole(text, out);
    const int n = static_cast<int>(m.size());
    // Separators: the text between a ')' and the nearest '(' after it on the same line, not empty.
    std::vector<Chunk> separators;
    for (int p = 0; p < n;) {
        int i = p;
        while (i < n && m[i] != Unit(')'))
            ++i;
        int j = i + 1;
        while (j < n && m[j] != Unit('(') && !IsLineBreak(m[j]))
            ++j;
        if (j >= n) break;
        if (m[j] != Unit('(')) {
            p = j + 1;
        } else if (j == i + 1) {
            p = i + 1;
        } else {
            separators.push_back(Chunk{i + 1, j});
            p = j;
        }
    }
    // Each must be exactly ')', '&', one character of the line, '('.
    int exact = 0;
    for (int i = 0; i + 3 < n; ++i) {
        if (m[i] == Unit(')') && m[i + 1] == Unit('&') && !IsLineBreak(m[i + 2]) && m[i + 3] == Unit('(')) {
            ++exact;
            i += 2;
        }
    }
    if (separators.empty() || exact != static_cast<int>(separators.size())) return AppendWhole(text, out);
    // The templates are the stretches around the separators.
    int pos = 0;
    for (size_t s = 0; s <= separators.size(); ++s) {
        const int end = s < separators.size() ? separators[s].start : n;
        if (end > pos) {
            const Str piece = ChunkText(text, Chunk{pos, end});
            if (piece.GetBuffer()[0] != Unit('(') || piece.GetBuffer()[piece.GetLength() - 1] != Unit(')'))
                return AppendWhole(text, out);
            out.items.Add(piece);
            out.items.SetLastTag(0);
        }
        if (s < separators.size()) pos = separators[s].end;
    }
    return out.items.GetCount();
}

} // namespace

int SplitCompoundPatternW(const CMatchResultW& expression, CItemList& out) {
    return SplitPattern(expression, out);
}
int SplitCompoundPatternA(const CMatchResultA& expression, CItemListA& out) {
    return SplitPattern(expression, out);
}
int SplitCompoundPattern32(const CMatchResult32& expression, CItemList32& out) {
    return SplitPattern(expression, out);
}

int SplitCompoundReplacementW(const CMatchResultW& replacement, CItemList& out) {
    return SplitReplacement(replacement, out);
}
int SplitCompoundReplacementA(const CMatchResultA& replacement, CItemListA& out) {
    return SplitReplacement(replacement, out);
}
int SplitCompoundReplacement32(const CMatchResult32& replacement, CItemList32& out) {
    return SplitReplacement(replacement, out);
}

CStrW& AddIgnoreCaseFlagW(CStrW& pattern) {
    if (IsReleased(pattern) || pattern.GetLength() == 0 || pattern.GetBuffer()[0] != u'/') return pattern;
    const int slashes = pattern.CountChar(u'/');
    if (slashes < 2) return pattern;
    const int lastSlash = pattern.FindChar(u'/', S_DEFAULT_OFFSET, true);
    bool hasI = false;
    for (int i = lastSlash + 1; i < pattern.GetLength(); ++i)
        hasI |= pattern.GetBuffer()[i] == u'i';
    if (!hasI) pattern.Append(u'i');
    std::vector<Chunk> chunks;
    if (slashes == 2 || !CutLiterals(pattern, chunks)) return pattern;
    CStrW rebuilt;
    const size_t last = chunks.size() - 1;
    for (size_t k = 0;; k += 2) {
        rebuilt.Append(ChunkText(pattern, chunks[k]));
        if (k == last) break;
        CStrW options = ChunkText(pattern, chunks[k + 1]);
        const int amp = options.FindChar(u'&');
        if (amp < 0) {
            if (k + 1 != last) return pattern;
            if (!options.ContainsChar(u'i')) options.Append(u'i');
            rebuilt.Append(options);
            break;
        }
        if (k + 1 == last || amp != options.GetLength() - 2) return pattern;
        if (!options.ContainsChar(u'i')) options.Insert(u'i', 0);
        rebuilt.Append(options);
    }
    pattern = rebuilt;
    return pattern;
}

template <typename Unit>
CMatchResultT<Unit>& ApplyCompoundOperator(CMatchResultT<Unit>& running, const CMatchResultT<Unit>& item,
                                           uint32_t opCode) {
    switch (opCode) {
    case kCompoundIntersect:
        return IntersectRanges(running, item, 0);
    case kCompoundEnclosed:
        return KeepEnclosedRanges(running, item);
    case kCompoundSubtract:
        return SubtractRanges(running, item);
    case kCompoundUnite:
        return UniteRanges(running, item);
    case kCompoundXor:
        return XorRanges(running, item);
    default:
        return running;
    }
}

template CMatchResultW& ApplyCompoundOperator<char16_t>(CMatchResultW&, const CMatchResultW&, uint32_t);
template CMatchResultA& ApplyCompoundOperator<char>(CMatchResultA&, const CMatchResultA&, uint32_t);
template CMatchResult32& ApplyCompoundOperator<char32_t>(CMatchResult32&, const CMatchResult32&, uint32_t);

namespace {

// After the group priority of the listed groups, ranges of other groups may still overlap one another (a union
// of parts that find the same stretch): each such overlap is resolved by the same priority, the lower group first.
template <typename Unit> void ResolveUnlistedOverlaps(CMatchResultT<Unit>& target, const CIntArray& listed) {
    bool overlap = false;
    int reach = INT_MIN; // the ranges are sorted by start
    std::vector<int> others;
    for (int i = 0; i < target.ranges.GetCount(); ++i) {
        const MatchRange* r = target.ranges.ElementAt(i);
        if (r->group < 0)
            continue;
        overlap = overlap || r->start < reach;
        reach = std::max(reach, r->end);
        bool isListed = false;
        for (int k = 0; k < listed.GetCount() && !isListed; ++k)
            isListed = *listed.ElementAt(k) == r->group;
        if (!isListed)
            others.push_back(r->group);
    }
    if (!overlap)
        return;
    std::sort(others.begin(), others.end());
    others.erase(std::unique(others.begin(), others.end()), others.end());
    CIntArray all;
    for (int k = 0; k < listed.GetCount(); ++k)
        all.Add(listed.ElementAt(k));
    for (const int& g : others)
        all.Add(&g);
    ResolveGroupOverlaps(target, all);
}

} // namespace

template <typename Unit>
int FindCompoundRanges(CMatchResultT<Unit>& target, const CItemListT<Unit>& searchParts,
                       const CPtrArrayT<CIntArray>& groupLists) {
    const int parts = searchParts.items.GetCount();
    if (parts > kCompoundMaxParts) {
        target.ranges.RemoveAll();
        return 0;
    }
    CMatchResultT<Unit> running(target);
    if (parts > 0)
        FindAllGroups(running, searchParts.items.ElementAt(0)->text.GetBuffer(), *groupLists.ElementAt(0));
    if (parts == 0 || running.ranges.GetCount() == 0) {
        target.ranges.RemoveAll();
        return 0;
    }
    // Unions in a row are made as one: each later part's groups are first moved by the difference between the
    // block its own union would give them and the block the first union of the row gives, so that one union
    // leaves the same ranges as the unions one by one (normalising treats each group on its own, and no group
    // of the running result disappears in it), at the cost of one normalisation instead of one per part.
    CMatchResultT<Unit> united(target);
    united.ranges.RemoveAll();
    bool uniting = false;
    int64_t maxGroup = -2, firstOffset = 0;
    auto blockOffset = [](int64_t g) { return g <= -1 ? int64_t{1000} : (g / 1000 + 1) * 1000; };
    auto flush = [&] {
        if (uniting)
            UniteRanges(running, united);
        united.ranges.RemoveAll();
        uniting = false;
    };
    for (int p = 1; p < parts; ++p) {
        const CMatchResultT<Unit>* part = searchParts.items.ElementAt(p);
        CMatchResultT<Unit> item(target);
        FindAllGroups(item, part->text.GetBuffer(), *groupLists.ElementAt(p));
        const uint32_t op = static_cast<uint32_t>(part->Tag());
        if (op != kCompoundUnite) {
            flush();
            ApplyCompoundOperator(running, item, op);
            continue;
        }
        if (!uniting) {
            uniting = true;
            maxGroup = -2;
            for (int i = 0; i < running.ranges.GetCount(); ++i)
                maxGroup = std::max<int64_t>(maxGroup, running.ranges.ElementAt(i)->group);
            firstOffset = blockOffset(maxGroup);
        }
        const int64_t offset = blockOffset(maxGroup);
        for (int i = 0; i < item.ranges.GetCount(); ++i) {
            const MatchRange* r = item.ranges.ElementAt(i);
            if (r->group < 0)
                continue;
            united.AddRange(r->start, r->end, static_cast<int>(r->group + offset - firstOffset));
            maxGroup = std::max<int64_t>(maxGroup, r->group + offset);
        }
    }
    flush();
    target = std::move(running);
    if (target.ranges.GetCount() == 0) return 0;
    ResolveGroupOverlaps(target, *groupLists.ElementAt(0));
    ResolveUnlistedOverlaps(target, *groupLists.ElementAt(0));
    return target.ranges.GetCount();
}

template int FindCompoundRanges<char16_t>(CMatchResultW&, const CItemList&, const CPtrArrayT<CIntArray>&);
template int FindCompoundRanges<char>(CMatchResultA&, const CItemListA&, const CPtrArrayT<CIntArray>&);
template int FindCompoundRanges<char32_t>(CMatchResult32&, const CItemList32&, const CPtrArrayT<CIntArray>&);
