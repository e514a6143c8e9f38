// Locale order of UTF-16 units through ICU collators, one cached per LCID.
#include "text/str.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uloc.h>

#include <memory>
#include <mutex>
#include <numeric>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Collators by LCID; a null entry remembers an LCID without one. Collators are not safe to share between threads
// and their strength is set per use, so every use holds the lock.
struct CollatorCache {
    std::mutex mutex;
    std::unordered_map<uint32_t, std::unique_ptr<icu::Collator>> byLcid;
};

CollatorCache& Collators() {
    static CollatorCache cache;
    return cache;
}

// The locale of an LCID, when its name maps back to the same LCID; then its collator.
std::unique_ptr<icu::Collator> MakeCollator(uint32_t lcid) {
    char name[ULOC_FULLNAME_CAPACITY];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t len = uloc_getLocaleForLCID(lcid, name, sizeof name, &status);
    if (U_FAILURE(status) || status == U_STRING_NOT_TERMINATED_WARNING || len <= 0 || uloc_getLCID(name) != lcid)
        return nullptr;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale(name), status));
    if (U_FAILURE(status))
        return nullptr;
    return collator;
}

// Calls use(collator) under the cache lock; false when the LCID (0: the user's default locale) has no collator.
template <typename Use> bool WithCollator(uint32_t lcid, Use use) {
    if (lcid == 0)
        lcid = uloc_getLCID(uloc_getDefault());
    if (lcid == 0)
        return false;
    CollatorCache& cache = Collators();
    std::lock_guard<std::mutex> lock(cache.mutex);
    auto it = cache.byLcid.find(lcid);
    if (it == cache.byLcid.end())
        it = cache.byLcid.emplace(lcid, MakeCollator(lcid)).first;
    if (!it->second)
        return false;
    use(*it->second);
    return true;
}

int Compare(icu::Collator& c, icu::Collator::ECollationStrength strength, char16_t a, char16_t b) {
    c.setStrength(strength);
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = c.compare(&a, 1, &b, 1, status);
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

std::string SortKey(icu::Collator& c, char16_t u) {
    uint8_t buf[64];
    int32_t n = c.getSortKey(&u, 1, buf, sizeof buf);
    if (n <= static_cast<int32_t>(sizeof buf))
        return std::string(reinterpret_cast<const char*>(buf), n > 0 ? n : 0);
    std::string key(static_cast<size_t>(n), '\0');
    n = c.getSortKey(&u, 1, reinterpret_cast<uint8_t*>(key.data()), n);
    key.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return key;
}

} // namespace

// Case-blind order is the secondary strength, the full order the tertiary one. SORT_LCID_INVERT_CASE orders by
// the case-blind key and, between units equal without case, by the full order turned round.
bool CompareUnitsLCID(uint32_t lcid, int caseMode, char16_t a, char16_t b, int& result) {
    return WithCollator(lcid, [&](icu::Collator& c) {
        if (caseMode == SORT_LCID_INCASE) {
            result = Compare(c, icu::Collator::SECONDARY, a, b);
        } else if (caseMode == SORT_LCID_INVERT_CASE) {
            const int full = Compare(c, icu::Collator::TERTIARY, a, b);
            result = Compare(c, icu::Collator::SECONDARY, a, b) != 0 ? full : -full;
        } else {
            result = Compare(c, icu::Collator::TERTIARY, a, b);
        }
    });
}

// The same order as CompareUnitsLCID, by sort keys made once per unit, so the sort sees one consistent order.
bool RankUnitsLCID(uint32_t lcid, int caseMode, const char16_t* units, size_t n, uint32_t* ranks) {
    return WithCollator(lcid, [&](icu::Collator& c) {
        // Keys left empty compare equal: SORT_LCID_INCASE uses only the case-blind key, NONE only the full one.
        std::vector<std::string> caseBlind(n), full(n);
        if (caseMode == SORT_LCID_INCASE || caseMode == SORT_LCID_INVERT_CASE) {
            c.setStrength(icu::Collator::SECONDARY);
            for (size_t i = 0; i < n; ++i)
                caseBlind[i] = SortKey(c, units[i]);
        }
        if (caseMode != SORT_LCID_INCASE) {
            c.setStrength(icu::Collator::TERTIARY);
            for (size_t i = 0; i < n; ++i)
                full[i] = SortKey(c, units[i]);
        }
        auto compare = [&](size_t x, size_t y) {
            if (const int r = caseBlind[x].compare(caseBlind[y]))
                return r;
            const int r = full[x].compare(full[y]);
            return caseMode == SORT_LCID_INVERT_CASE ? -r : r;
        };
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), size_t(0));
        std::sort(order.begin(), order.end(), [&](size_t x, size_t y) { return compare(x, y) < 0; });
        uint32_t rank = 0;
        for (size_t k = 0; k < n; ++k) {
            if (k > 0 && compare(order[k - 1], order[k]) != 0)
                ++rank;
            ranks[order[k]] = rank;
        }
    });
}

int SortLCIDCompareW(const void* a, const void* b) {
    int r;
    if (CompareUnitsLCID(SortLCIDLocale, SortLCIDCaseMode, strunits::At<char16_t>(a), strunits::At<char16_t>(b), r))
        return r;
    return SortSmartCompareW(a, b);
}

int SortLCIDCompare32(const void* a, const void* b) {
    const char16_t ua = strunits::LocaleUnit(strunits::At<char32_t>(a));
    const char16_t ub = strunits::LocaleUnit(strunits::At<char32_t>(b));
    int r;
    if (CompareUnitsLCID(SortLCIDLocale32, SortLCIDCaseMode32, ua, ub, r))
        return r;
    return SortSmartCompare32(a, b);
}
