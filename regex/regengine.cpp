// The pattern engine's three instantiations: bytes, UTF-16 units and code points.
#include "regex/regengine.h"
#include "text/matchresult.h"

#include <algorithm>
#include <atomic>
#include <limits>

using namespace regex_detail;

namespace {
// Process-wide fixed part of every search's step budget; relaxed atomics let threads read and set
// it concurrently without ordering any other memory.
std::atomic<int64_t> gStepBudget{kRegexStepBudget};
} // namespace

int64_t RegexStepBudget() { return gStepBudget.load(std::memory_order_relaxed); }
// Negative requests are clamped, so SetRegexStepBudget(-5) stores 0.
void SetRegexStepBudget(int64_t steps) { gStepBudget.store(std::max<int64_t>(steps, 0), std::memory_order_relaxed); }

#include "regex/regengine_compile.inl"
#include "regex/regengine_match.inl"

template <typename Unit> int CRegEngineT<Unit>::Search(const Unit* text, int length, CRegexGroups* groups) {
    int r = Search(text, length, 0);
    if (groups) {
        for (int k = 0; k < groupCount; ++k) {
            // Entries are appended, not replaced; when r is kRegexNoMatch or kRegexTooComplex each
            // group gets the pair -1, -1.
            int s = r == kRegexMatch ? GroupStart(k) : -1, e = r == kRegexMatch ? GroupEnd(k) : -1;
            groups->starts.Add(&s);
            groups->ends.Add(&e);
        }
        groups->count = groupCount;
    }
    return r;
}

template class CRegEngineT<char16_t>;
template class CRegEngineT<char>;
template class CRegEngineT<char32_t>;
