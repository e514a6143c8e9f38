// Cached pattern search: the operations through which the rest of the system runs patterns on match results and
// strings, the pattern checks, and a small per-thread cache of compiled patterns keyed by their text.
//
// Each caller that hands a pattern over once and then searches with a null pattern owns a CRegexSearcherT: its
// "last compiled pattern" belongs to it alone, so a search nested inside another caller's walk (a replacement
// that runs a pattern of its own) never changes what the outer caller's null pattern means. The free functions
// below are the operations' shared forms; each keeps one searcher per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "regex/regengine.h"
#include "text/matchresult.h"
#include "text/str.h"

// Compiled patterns of one thread, keyed by pattern text; the least recently used one is dropped when full.
// A failed compilation is kept too (its status tells why). Engines are shared with the searchers that got them.
template <typename Unit> class CRegexCache {
  public:
    static constexpr size_t kCapacity = 32;

    // The engine compiled from the zero-terminated pattern (status 0 or the compile failure).
    std::shared_ptr<CRegEngineT<Unit>> Get(const Unit* pattern);

  private:
    struct Entry {
        std::basic_string<Unit> key;
        std::shared_ptr<CRegEngineT<Unit>> engine;
        uint64_t used = 0;
    };
    std::vector<Entry> entries_;
    uint64_t clock_ = 0;
};

// The calling thread's cache.
template <typename Unit> CRegexCache<Unit>& ThreadRegexCache();

// One caller of the cached searches. A searcher is used by one thread at a time.
template <typename Unit> class CRegexSearcherT {
  public:
    using Result = CMatchResultT<Unit>;
    using Str = CStrT<Unit>;

    // Empties result's ranges and, with a pattern, compiles it (through the cache). position S_COMPILE_ONLY
    // stops there (1, or 0 when the given pattern failed); -1 means the last unit. Otherwise searches the whole
    // text from position (the units before it count for "^", \b, \B, \c and look-behind) and records one range
    // per group that matched a non-empty span, group 0 first, in indices of the text. Returns the number of
    // ranges; 0 for no match, an empty match, a failed or missing pattern, or a search that ran out of budget.
    int SearchFrom(Result& result, const Unit* pattern, int position);
    // 1 when the first match found from position spans exactly from position to the end of text.
    int MatchesRest(const Str& text, int position, const Unit* pattern);
    // Start of the first match (its length in length), -1 when there is none; result keeps the ranges.
    int FindRegex(Result& result, const Unit* pattern, int& length);

    // The last search ran out of its step budget or stack: the pattern is too complex for that text.
    bool TooComplex() const { return tooComplex_; }
    // The engine of the pattern compiled last; null before the first pattern.
    const CRegEngineT<Unit>* Engine() const { return engine_.get(); }

  private:
    // Compiles pattern when given, resolves position and searches: kRegexMatch for a non-empty match, else a
    // negative outcome (regsearch.cpp).
    int Run(const Str& text, const Unit* pattern, int& position);

    std::shared_ptr<CRegEngineT<Unit>> engine_;
    bool tooComplex_ = false;
};

using CRegexSearcherW = CRegexSearcherT<char16_t>;
using CRegexSearcherA = CRegexSearcherT<char>;
using CRegexSearcher32 = CRegexSearcherT<char32_t>;

// The searcher behind the shared SearchFrom of the calling thread (for TooComplex after a shared search).
template <typename Unit> CRegexSearcherT<Unit>& ThreadSearcher();

// The shared search of a match result's text (one searcher per width and thread): see CRegexSearcherT.
int SearchFrom(CMatchResultW& result, const char16_t* pattern, int position);
int SearchFrom(CMatchResultA& result, const char* pattern, int position);
int SearchFrom(CMatchResult32& result, const char32_t* pattern, int position);
// The first match of the shared search from position 0; -1 when none.
int FindRegex(CMatchResultW& result, const char16_t* pattern, int& length);

// 1 when the pattern (null: the one this operation compiled last on this thread) matches text exactly from
// position to its end, judging the first match found only.
int RegexMatchesRestW(const CStrW& text, int position, const char16_t* pattern);
// 1 when text compiles as a pattern.
int IsValidRegexW(const CStrW& text);
// 0 when text has the shape of a pattern ("/", a non-empty body, "/", option letters i, s, x), else 1.
int IsPlainSearchTextW(const CStrW& text);
int IsPlainSearchTextA(const CStrA& text);
int IsPlainSearchText32(const CStr32& text);

// Number of ranges of group 1.
template <typename Unit> int CountRangesOfGroupOne(const CMatchResultT<Unit>& result) {
    int n = 0;
    for (int i = 0; i < result.ranges.GetCount(); ++i)
        n += result.ranges.ElementAt(i)->group == 1;
    return n;
}
