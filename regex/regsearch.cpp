/*
 * Runs patterns for callers through a per-thread cache of compiled engines. CRegexCache::Get
 * returns the engine for a pattern text, compiling it on a miss. CRegexSearcherT::Run fetches that
 * engine into engine_, where a later null pattern reuses it; Run then resolves the position and
 * searches. The three searcher operations call Run and then read group spans from engine_. The
 * free functions route each width to thread_local searchers.
 */
#include "regex/regsearch.h"

#include <algorithm>

namespace {
// Outcomes of CRegexSearcherT::Run besides kRegexMatch.
constexpr int kStopNoMatch = -2;  // nothing found, nothing to search, or no usable pattern
constexpr int kStopCompiled = -3; // S_COMPILE_ONLY with a usable or null pattern
} // namespace

template <typename Unit> std::shared_ptr<CRegEngineT<Unit>> CRegexCache<Unit>::Get(const Unit* pattern) {
    size_t n = 0;
    // Counting stops at kRegexMaxPatternLength + 1, so the rest of an over-long pattern is never
    // read; a null pattern counts as 0.
    if (pattern)
        while (pattern[n] != 0 && n <= static_cast<size_t>(kRegexMaxPatternLength))
            ++n;
    ++clock_;
    for (Entry& e : entries_) {
        // A null pattern arrives with n 0, compares no units and shares the empty pattern's entry.
        if (e.key.size() == n && std::equal(e.key.begin(), e.key.end(), pattern)) {
            e.used = clock_;
            return e.engine;
        }
    }
    auto engine = std::make_shared<CRegEngineT<Unit>>();
    engine->Compile(pattern, static_cast<int>(n));
    Entry entry{pattern ? std::basic_string<Unit>(pattern, n) : std::basic_string<Unit>(), engine, clock_};
    // clock_ rises on every call, hits included, so the smallest stamp marks the least recently
    // used entry; a searcher still holding an evicted engine keeps it alive through its
    // shared_ptr.
    if (entries_.size() < kCapacity) {
        entries_.push_back(std::move(entry));
    } else {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](const Entry& a, const Entry& b) { return a.used < b.used; });
        *oldest = std::move(entry);
    }
    return engine;
}

template <typename Unit> CRegexCache<Unit>& ThreadRegexCache() {
    thread_local CRegexCache<Unit> cache;
    return cache;
}

template <typename Unit> int CRegexSearcherT<Unit>::Run(const Str& text, const Unit* pattern, int& position) {
    tooComplex_ = false;
    if (pattern) {
        // engine_ is replaced even by a failed compilation, so later null-pattern calls stop too.
        engine_ = ThreadRegexCache<Unit>().Get(pattern);
        if (engine_->status != kCompileOk)
            return kStopNoMatch;
    }
    if (position == S_COMPILE_ONLY)
        return kStopCompiled;
    if (!engine_ || engine_->status != kCompileOk)
        return kStopNoMatch;
    const int n = text.GetLength();
    if (n == 0 || position < -1)
        return kStopNoMatch;
    // -1 is resolved after the check for values below -1 and before the check at n, e.g. length 5
    // gives 4, so the search start lies in [0, n).
    if (position == -1)
        position = n - 1;
    if (position >= n)
        return kStopNoMatch;
    int r = engine_->Search(text.GetBuffer(), n, position);
    // Early returns leave tooComplex_ false from the reset above.
    tooComplex_ = r == kRegexTooComplex;
    // An empty match counts as no match.
    if (r != kRegexMatch || engine_->GroupStart(0) < 0 || engine_->GroupStart(0) == engine_->GroupEnd(0))
        return kStopNoMatch;
    return kRegexMatch;
}

template <typename Unit> int CRegexSearcherT<Unit>::SearchFrom(Result& result, const Unit* pattern, int position) {
    result.ranges.RemoveAll();
    int r = Run(result.text, pattern, position);
    if (r != kRegexMatch)
        return r == kStopCompiled ? 1 : 0;
    // Group 0 is non-empty here, so it is added first; other groups with empty captures are
    // skipped.
    for (int k = 0; k < engine_->groupCount; ++k) {
        int s = engine_->GroupStart(k), e = engine_->GroupEnd(k);
        if (s != e) // groups that took no part have -1 for both
            result.AddRange(s, e, k);
    }
    return result.ranges.GetCount();
}

template <typename Unit> int CRegexSearcherT<Unit>::MatchesRest(const Str& text, int position, const Unit* pattern) {
    int r = Run(text, pattern, position);
    if (r != kRegexMatch)
        return r == kStopCompiled ? 1 : 0;
    // Run resolves position, so -1 compares as the last unit; length 5, position 2 and a match
    // from 2 to 5 give 1.
    return engine_->GroupStart(0) == position && engine_->GroupEnd(0) == text.GetLength();
}

template <typename Unit> int CRegexSearcherT<Unit>::FindRegex(Result& result, const Unit* pattern, int& length) {
    // length is written only when a group 0 range is found.
    if (SearchFrom(result, pattern, 0) <= 0)
        return -1;
    for (int i = 0; i < result.ranges.GetCount(); ++i) {
        const MatchRange* m = result.ranges.ElementAt(i);
        if (m->group == 0) {
            length = m->end - m->start;
            return m->start;
        }
    }
    return -1;
}

// The shared SearchFrom and FindRegex of a width use this one searcher, so a null pattern in
// either means the last pattern given to either.
template <typename Unit> CRegexSearcherT<Unit>& ThreadSearcher() {
    thread_local CRegexSearcherT<Unit> searcher;
    return searcher;
}

int SearchFrom(CMatchResultW& result, const char16_t* pattern, int position) {
    return ThreadSearcher<char16_t>().SearchFrom(result, pattern, position);
}
int SearchFrom(CMatchResultA& result, const char* pattern, int position) {
    return ThreadSearcher<char>().SearchFrom(result, pattern, position);
}
int SearchFrom(CMatchResult32& result, const char32_t* pattern, int position) {
    return ThreadSearcher<char32_t>().SearchFrom(result, pattern, position);
}

int FindRegex(CMatchResultW& result, const char16_t* pattern, int& length) {
    return ThreadSearcher<char16_t>().FindRegex(result, pattern, length);
}

int RegexMatchesRestW(const CStrW& text, int position, const char16_t* pattern) {
    thread_local CRegexSearcherW searcher;
    return searcher.MatchesRest(text, position, pattern);
}

int IsValidRegexW(const CStrW& text) {
    if (text.GetCapacity() == 0) // the released state: no buffer
        return 0;
    // Checking through the cache leaves the compiled engine there for a following search.
    return ThreadRegexCache<char16_t>().Get(text.GetBuffer())->status == kCompileOk;
}

template <typename Unit> static int IsPlainSearchText(const CStrT<Unit>& text) {
    const Unit* s = text.GetBuffer();
    const int n = text.GetLength();
    if (n < 3 || s[0] != '/' || (n == 3 && s[2] != '/'))
        return 1;
    int i = n - 1;
    // i >= 2 demands a body between the slashes: "/ab/i" gives 0, while "//ii" and "/a/g" give 1.
    while (i >= 0 && (s[i] == 'i' || s[i] == 's' || s[i] == 'x'))
        --i;
    return (i >= 2 && s[i] == '/') ? 0 : 1;
}

int IsPlainSearchTextW(const CStrW& text) { return IsPlainSearchText(text); }
int IsPlainSearchTextA(const CStrA& text) { return IsPlainSearchText(text); }
int IsPlainSearchText32(const CStr32& text) { return IsPlainSearchText(text); }

template class CRegexCache<char16_t>;
template class CRegexCache<char>;
template class CRegexCache<char32_t>;
template class CRegexSearcherT<char16_t>;
template class CRegexSearcherT<char>;
template class CRegexSearcherT<char32_t>;
template CRegexCache<char16_t>& ThreadRegexCache<char16_t>();
template CRegexCache<char>& ThreadRegexCache<char>();
template CRegexCache<char32_t>& ThreadRegexCache<char32_t>();
template CRegexSearcherT<char16_t>& ThreadSearcher<char16_t>();
template CRegexSearcherT<char>& ThreadSearcher<char>();
template CRegexSearcherT<char32_t>& ThreadSearcher<char32_t>();
