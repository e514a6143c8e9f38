#include "regex/findall.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "regex/regsearch.h"

namespace {

template <typename Unit> using EnginePtr = std::shared_ptr<CRegEngineT<Unit>>;

// The pattern an operation compiled last on this thread, with its text (read for the lead checks and the retry).
template <typename Unit> struct RememberedPattern {
    EnginePtr<Unit> engine;
    std::basic_string<Unit> text;
};

enum RememberingOp { kOpMerged, kOpGroups, kOpCaptures, kOpSegment };

template <typename Unit, int Op> RememberedPattern<Unit>& Remembered() {
    thread_local RememberedPattern<Unit> memory;
    return memory;
}

template <typename Unit> uint32_t U(Unit u) { return static_cast<uint32_t>(static_cast<std::make_unsigned_t<Unit>>(u)); }

// Compiles pattern (through the thread's cache) into memory; false, with the text forgotten, when it fails.
template <typename Unit> bool Remember(RememberedPattern<Unit>& memory, const Unit* pattern) {
    memory.engine = ThreadRegexCache<Unit>().Get(pattern);
    if (memory.engine->status != kCompileOk) {
        memory.text.clear();
        return false;
    }
    memory.text.assign(pattern);
    return true;
}

// Where a walk writes its ranges: a match result's range list, or a plain list.
class ArraySink {
  public:
    explicit ArraySink(CMatchRangeArray& a) : a_(a) {}
    bool IsEmpty() const { return a_.IsEmpty(); }
    MatchRange& Last() { return *a_.ElementAt(-1); }
    void Add(const MatchRange& r) { a_.Add(&r); }
    void Clear() { a_.RemoveAll(); }
    int Count() const { return a_.GetCount(); }

  private:
    CMatchRangeArray& a_;
};

class VectorSink {
  public:
    explicit VectorSink(std::vector<MatchRange>& v) : v_(v) {}
    bool IsEmpty() const { return v_.empty(); }
    MatchRange& Last() { return v_.back(); }
    void Add(const MatchRange& r) { v_.push_back(r); }
    void Clear() { v_.clear(); }
    int Count() const { return static_cast<int>(v_.size()); }

  private:
    std::vector<MatchRange>& v_;
};

// The walk over a text: the search loop with its lead checks, miss counting and retry, shared by the find-all
// operations and the segmenter, which differ only in what they record for a match.
template <typename Unit, typename Sink = ArraySink> class Walk {
  public:
    Walk(CMatchResultT<Unit>& result, const RememberedPattern<Unit>& memory)
        : Walk(ArraySink(result.ranges), result.text, memory) {}
    Walk(Sink out, const CStrT<Unit>& text, const RememberedPattern<Unit>& memory)
        : out_(out), text_(text.GetBuffer()), n_(text.GetLength()), engine_(memory.engine), pattern_(memory.text),
          budget_(kRegexWalkBudgetFactor * (RegexStepBudget() + kRegexStepsPerUnit * int64_t{n_})) {}

    const CRegEngineT<Unit>& Engine() const { return *engine_; }
    // A search of the walk ran out of its step budget (the rest of the text became a gap).
    bool TooComplex() const { return tooComplex_; }

    // Extends the last range when it is a gap, else appends the gap [from, to).
    void ExtendGap(int from, int to) {
        if (!out_.IsEmpty() && out_.Last().group < 0)
            out_.Last().end = to;
        else
            out_.Add(MatchRange{from, to, -1, 0});
    }
    // Appends [start, end) of group, or with merge extends the last range when it has that group.
    void Record(int start, int end, int group, bool merge) {
        if (merge && !out_.IsEmpty() && out_.Last().group == group)
            out_.Last().end = std::max(out_.Last().end, end);
        else
            out_.Add(MatchRange{start, end, group, 0});
    }

    // Runs the walk; onMatch(p) records the current match found from p and returns the next position (> p).
    // Returns the number of ranges left.
    template <typename OnMatch> int Run(OnMatch&& onMatch) {
        const uint32_t lead1 = LeadUnit(1), lead2 = LeadUnit(2), lead3 = LeadUnit(3);
        auto isRep = [](uint32_t u) { return u == '*' || u == '+'; };
        const bool anchored = lead1 == '^';
        const bool dotLed = !anchored && ((lead1 == '.' && isRep(lead2)) || (lead1 == '(' && lead2 == '.' && isRep(lead3)));
        const int limit = anchored ? std::min(n_, 1) : n_;
        const bool usable = engine_ && engine_->status == kCompileOk;
        int p = 0, misses = 0;
        while (p < limit) {
            const int r = usable ? Search(*engine_, p) : kRegexNoMatch;
            tooComplex_ = tooComplex_ || r == kRegexTooComplex;
            if (r == kRegexMatch && engine_->GroupStart(0) >= 0 && engine_->GroupStart(0) < engine_->GroupEnd(0)) {
                misses = 0;
                p = onMatch(p);
                continue;
            }
            if (anchored) {
                out_.Clear();
                return 0;
            }
            // Nothing matches from p on (no later start can match either, so stepping and the retry would only
            // extend the gap), the search or the walk ran out of budget, or a dot-led pattern missed: the rest is
            // a gap.
            if (r != kRegexMatch || dotLed) {
                ExtendGap(p, n_);
                break;
            }
            // An empty match: step over one unit, up to ten times in a row, then retry once with the skipped
            // text as a group of its own in front of the pattern.
            if (++misses <= 10) {
                ExtendGap(p, p + 1);
                ++p;
                continue;
            }
            misses = 0;
            int skipEnd;
            if (!Retry(p, skipEnd)) {
                ExtendGap(p, n_);
                break;
            }
            ExtendGap(p, skipEnd);
            p = skipEnd;
        }
        return out_.Count();
    }

  private:
    uint32_t LeadUnit(size_t i) const { return i < pattern_.size() ? U(pattern_[i]) : 0; }

    // Searches from p within what is left of the walk's budget.
    int Search(CRegEngineT<Unit>& engine, int p) {
        const int r = engine.Search(text_, n_, p, budget_);
        budget_ = std::max<int64_t>(0, budget_ - engine.StepsTaken());
        return r;
    }

    // Searches from p with "(.*?)" inserted after the pattern's opening slash; true with the end of the inserted
    // group (the text skipped before the match) when that group matched a non-empty stretch starting at p.
    bool Retry(int p, int& skipEnd) {
        if (pattern_.empty())
            return false;
        static constexpr char kSkip[] = "(.*?)";
        std::basic_string<Unit> retry = pattern_;
        retry.insert(retry.begin() + 1, std::begin(kSkip), std::end(kSkip) - 1);
        EnginePtr<Unit> e = ThreadRegexCache<Unit>().Get(retry.c_str());
        if (e->status != kCompileOk || Search(*e, p) != kRegexMatch || e->GroupStart(0) >= e->GroupEnd(0))
            return false;
        const int s = e->GroupStart(1), t = e->GroupEnd(1);
        if (s != p || t <= s)
            return false;
        skipEnd = t;
        return true;
    }

    Sink out_;
    const Unit* text_;
    int n_;
    EnginePtr<Unit> engine_;
    const std::basic_string<Unit>& pattern_;
    int64_t budget_; // steps left for the walk's searches
    bool tooComplex_ = false;
};

// Which groups are listed: a bit per group of the pattern.
class ListedGroups {
  public:
    ListedGroups(const CIntArray* groups, int groupCount) : all_(groups == nullptr) {
        if (all_ || groupCount <= 0)
            return;
        if (groupCount > 64)
            wide_.assign(static_cast<size_t>(groupCount), 0);
        for (int i = 0; i < groups->GetCount(); ++i) {
            const int g = *groups->ElementAt(i);
            if (g < 0 || g >= groupCount)
                continue;
            if (groupCount > 64)
                wide_[static_cast<size_t>(g)] = 1;
            else
                mask_ |= uint64_t(1) << g;
        }
    }
    bool Has(int g) const { return all_ || (wide_.empty() ? ((mask_ >> g) & 1) != 0 : wide_[static_cast<size_t>(g)] != 0); }

  private:
    bool all_;
    uint64_t mask_ = 0;
    std::vector<uint8_t> wide_;
};

// The find-all walk with a compiled pattern: groups null lists every group of the pattern. Sets tooComplex when
// a search of the walk ran out of its budget.
template <typename Unit, typename Sink = ArraySink>
int FindAllWalkWith(Sink out, const CStrT<Unit>& text, const RememberedPattern<Unit>& memory,
                    const CIntArray* groups, bool merge, bool* tooComplex = nullptr) {
    if (text.IsEmpty() || (groups && groups->IsEmpty()))
        return 0;
    Walk<Unit, Sink> walk(out, text, memory);
    const int groupCount = memory.engine ? memory.engine->groupCount : 0;
    const ListedGroups listed(groups, groupCount);
    const int count = walk.Run([&](int p) {
        const CRegEngineT<Unit>& e = walk.Engine();
        auto usable = [&](int g) { return listed.Has(g) && e.GroupStart(g) >= 0 && e.GroupStart(g) < e.GroupEnd(g); };
        int lo = INT_MAX, hi = INT_MIN;
        for (int g = 0; g < e.groupCount; ++g) {
            if (usable(g)) {
                lo = std::min(lo, e.GroupStart(g));
                hi = std::max(hi, e.GroupEnd(g));
            }
        }
        if (lo == INT_MAX) {
            // No listed group took part. Every search from p up to the match's start finds this same match, so
            // stepping one unit at a time ends one unit after that start.
            const int next = e.GroupStart(0) + 1;
            walk.ExtendGap(p, next);
            return next;
        }
        if (lo > p)
            walk.ExtendGap(p, lo);
        int previousEnd = -1;
        for (int g = 0; g < e.groupCount; ++g) {
            if (!usable(g))
                continue;
            if (previousEnd >= 0 && e.GroupStart(g) > previousEnd)
                walk.ExtendGap(previousEnd, e.GroupStart(g));
            walk.Record(e.GroupStart(g), e.GroupEnd(g), g, merge);
            previousEnd = e.GroupEnd(g);
        }
        if (hi > p)
            return hi;
        // The listed groups all lie before p (captured behind the match): move on by one unit.
        walk.ExtendGap(p, p + 1);
        return p + 1;
    });
    if (tooComplex)
        *tooComplex = walk.TooComplex();
    return count;
}

// The find-all walk with the pattern this operation remembers (compiling pattern first when given).
template <typename Unit, int Op>
int FindAllWalk(CMatchResultT<Unit>& result, const Unit* pattern, const CIntArray* groups, bool merge) {
    result.ranges.RemoveAll();
    RememberedPattern<Unit>& memory = Remembered<Unit, Op>();
    if (pattern && !Remember(memory, pattern))
        return 0;
    return FindAllWalkWith(ArraySink(result.ranges), result.text, memory, groups, merge);
}

template <typename Unit> int FindAllFromText(CMatchResultT<Unit>& result, const Unit* pattern, const Unit* list, bool merge) {
    CIntArray groups;
    ReadGroupList(list, groups);
    return merge ? FindAllWalk<Unit, kOpMerged>(result, pattern, &groups, true)
                 : FindAllWalk<Unit, kOpGroups>(result, pattern, &groups, false);
}

constexpr char16_t kGroupOneW[] = u"1";
constexpr char kGroupOneA[] = "1";

} // namespace

template <typename Unit> void ReadGroupList(const Unit* text, CIntArray& groups) {
    groups.RemoveAll();
    static constexpr Unit kEmpty[1] = {0};
    const Unit* p = text ? text : kEmpty;
    size_t n = 0;
    while (p[n])
        ++n;
    size_t i = 0;
    for (;;) {
        size_t used = 0;
        const int value = qtext_detail::ParseInt32(p + i, n - i, &used);
        groups.Add(&value);
        i += used;
        if (i >= n)
            break;
        ++i; // the separator
    }
}

template void ReadGroupList<char16_t>(const char16_t*, CIntArray&);
template void ReadGroupList<char>(const char*, CIntArray&);
template void ReadGroupList<char32_t>(const char32_t*, CIntArray&);

int FindAllGroupsMerged(CMatchResultW& result, const char16_t* pattern, const CIntArray& groups) {
    return FindAllWalk<char16_t, kOpMerged>(result, pattern, &groups, true);
}
int FindAllGroupsMerged(CMatchResultA& result, const char* pattern, const CIntArray& groups) {
    return FindAllWalk<char, kOpMerged>(result, pattern, &groups, true);
}
int FindAllGroupsMerged(CMatchResult32& result, const char32_t* pattern, const CIntArray& groups) {
    return FindAllWalk<char32_t, kOpMerged>(result, pattern, &groups, true);
}
int FindAllGroups(CMatchResultW& result, const char16_t* pattern, const CIntArray& groups) {
    return FindAllWalk<char16_t, kOpGroups>(result, pattern, &groups, false);
}
int FindAllGroups(CMatchResultA& result, const char* pattern, const CIntArray& groups) {
    return FindAllWalk<char, kOpGroups>(result, pattern, &groups, false);
}
int FindAllGroups(CMatchResult32& result, const char32_t* pattern, const CIntArray& groups) {
    return FindAllWalk<char32_t, kOpGroups>(result, pattern, &groups, false);
}

int FindAllGroupsCompiled(CMatchResultW& result, const std::shared_ptr<CRegEngineW>& engine,
                          const char16_t* pattern, int patternLength, const CIntArray& groups, bool* tooComplex) {
    result.ranges.RemoveAll();
    if (tooComplex)
        *tooComplex = false;
    if (!engine || engine->status != kCompileOk)
        return 0;
    const RememberedPattern<char16_t> memory{engine, std::u16string(pattern, size_t(std::max(patternLength, 0)))};
    return FindAllWalkWith(ArraySink(result.ranges), result.text, memory, &groups, false, tooComplex);
}

int FindAllGroupsCompiled(std::vector<MatchRange>& ranges, const CStrW& text,
                          const std::shared_ptr<CRegEngineW>& engine, const char16_t* pattern, int patternLength,
                          const CIntArray& groups, bool* tooComplex) {
    ranges.clear();
    if (tooComplex)
        *tooComplex = false;
    if (!engine || engine->status != kCompileOk)
        return 0;
    const RememberedPattern<char16_t> memory{engine, std::u16string(pattern, size_t(std::max(patternLength, 0)))};
    return FindAllWalkWith(VectorSink(ranges), text, memory, &groups, false, tooComplex);
}

int FindAllCaptures(CMatchResultW& result, const char16_t* pattern) {
    if (!pattern) {
        CIntArray wholeMatches;
        const int zero = 0;
        wholeMatches.Add(&zero);
        return FindAllWalk<char16_t, kOpCaptures>(result, nullptr, &wholeMatches, false);
    }
    if (ThreadRegexCache<char16_t>().Get(pattern)->status != kCompileOk) {
        result.ranges.RemoveAll();
        return 0;
    }
    return FindAllWalk<char16_t, kOpCaptures>(result, pattern, nullptr, false);
}

int FindAllMerged(CMatchResultW& result, const char16_t* pattern) {
    return FindAllFromText(result, pattern, kGroupOneW, true);
}
int FindAllMerged(CMatchResultA& result, const char* pattern) { return FindAllFromText(result, pattern, kGroupOneA, true); }
int FindAllMerged(CMatchResult32& result, const char32_t* pattern, const char32_t* groupList) {
    return FindAllFromText(result, pattern, groupList, true);
}
int FindAll(CMatchResultW& result, const char16_t* pattern, const char16_t* groupList) {
    return FindAllFromText(result, pattern, groupList, false);
}
int FindAll(CMatchResultA& result, const char* pattern) { return FindAllFromText(result, pattern, kGroupOneA, false); }
int FindAll(CMatchResult32& result, const char32_t* pattern, const char32_t* groupList) {
    return FindAllFromText(result, pattern, groupList, false);
}

template <typename Unit> CItemListT<Unit> RangesToItemList(const CMatchResultT<Unit>& result) {
    CItemListT<Unit> list;
    const int n = result.text.GetLength();
    for (int i = 0; i < result.ranges.GetCount(); ++i) {
        const MatchRange* r = result.ranges.ElementAt(i);
        const int start = std::clamp(r->start, 0, n);
        const int end = std::clamp(r->end, start, n);
        list.items.Add(result.text.GetBuffer() + start, end - start);
        list.items.ElementAt(-1)->SourceGroup() = r->group;
    }
    return list;
}

template CItemListT<char16_t> RangesToItemList<char16_t>(const CMatchResultT<char16_t>&);
template CItemListT<char> RangesToItemList<char>(const CMatchResultT<char>&);
template CItemListT<char32_t> RangesToItemList<char32_t>(const CMatchResultT<char32_t>&);

int CountRanges(const CMatchResultW& result, int group) {
    int count = 0;
    for (int i = 0; i < result.ranges.GetCount(); ++i) {
        const int g = result.ranges.ElementAt(i)->group;
        count += group == S_DEFAULT_OFFSET ? g >= 0 : g == group;
    }
    return count;
}

namespace {

int SegmentWalk(CMatchResultW& result, const RememberedPattern<char16_t>& memory, bool* tooComplex) {
    if (result.text.IsEmpty())
        return 0;
    Walk<char16_t> walk(result, memory);
    const int count = walk.Run([&](int p) {
        const CRegEngineW& e = walk.Engine();
        const int s = e.GroupStart(0), t = e.GroupEnd(0);
        int group = 0;
        for (int g = 1; g < e.groupCount; ++g) {
            if (e.GroupStart(g) == s && e.GroupEnd(g) == t) {
                group = g;
                break;
            }
        }
        if (s > p)
            walk.ExtendGap(p, s);
        walk.Record(s, t, group, true);
        return t;
    });
    if (tooComplex)
        *tooComplex = walk.TooComplex();
    return count;
}

} // namespace

int SegmentByPattern(CMatchResultW& result, const char16_t* pattern) {
    result.ranges.RemoveAll();
    RememberedPattern<char16_t>& memory = Remembered<char16_t, kOpSegment>();
    if (pattern && !Remember(memory, pattern))
        return 0;
    return SegmentWalk(result, memory, nullptr);
}

int SegmentByPatternCompiled(CMatchResultW& result, const std::shared_ptr<CRegEngineW>& engine,
                             const char16_t* pattern, int patternLength, bool* tooComplex) {
    result.ranges.RemoveAll();
    if (tooComplex)
        *tooComplex = false;
    if (!engine || engine->status != kCompileOk)
        return 0;
    const RememberedPattern<char16_t> memory{engine, std::u16string(pattern, size_t(std::max(patternLength, 0)))};
    return SegmentWalk(result, memory, tooComplex);
}
