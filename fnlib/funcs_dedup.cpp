// Duplicate-removal and sorting functions: nodup, nodup_chars, nodup_str, norepeat, norepeat_str, collapse,
// collapse_str, sort, sorti, sort_smart and sort_LCID.
#include <algorithm>

#include "fnlib/funclist.h"

// No argument is checked for presence in these functions. A missing argument reaches the string
// method as whatever Char(0) or args[0] return for it.
template <typename Unit> void FnNoDup(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    item.NoDup(args.Char(0), args.Flag(1));
}

template <typename Unit> void FnNoDupChars(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    item.NoDupChars(args[0], args.Flag(1));
}

template <typename Unit> void FnNoDupStr(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    item.NoDupStr(args[0], args.Flag(1));
}

// This one takes no text. Its case flag is argument 0, not 1.
template <typename Unit> void FnNoRepeat(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    item.NoRepeat(args.Flag(0));
}

template <typename Unit> void FnNoRepeatStr(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    item.NoRepeatStr(args[0], args.Flag(1));
}

template <typename Unit> void FnCollapse(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    const Unit c = args.Char(0);
    // A zero unit leaves the item unchanged instead of being passed to Collapse.
    if (c != Unit(0))
        item.Collapse(c, args.Flag(1));
}

template <typename Unit> void FnCollapseStr(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    item.CollapseStr(args[0], args.Flag(1));
}

// Sorts the item's units in place through a pointer to its first unit. Lengths 0 and 1 are
// skipped, since an empty item has no unit at 0 to address and one unit is already sorted.
// std::sort is not stable, so units that compare equal may come out in any order.
template <typename Unit, typename Less> void SortUnits(CStrT<Unit>& item, Less less) {
    if (item.GetLength() > 1) {
        Unit* p = &item.GetAt(0);
        std::sort(p, p + item.GetLength(), less);
    }
}

template <typename Unit> void FnSort(CStrT<Unit>& item, const FoundItemArgs<Unit>&) {
    // Compares the numeric values that Value gives for each unit, with no case folding.
    SortUnits(item, [](Unit a, Unit b) { return strunits::Value(a) < strunits::Value(b); });
}

template <typename Unit> void FnSortI(CStrT<Unit>& item, const FoundItemArgs<Unit>&) {
    using R = strunits::UnitRules<Unit>;
    // Units equal after Lower compare equal, so their order among themselves is unspecified.
    SortUnits(item, [](Unit a, Unit b) { return strunits::Value(R::Lower(a)) < strunits::Value(R::Lower(b)); });
}

template <typename Unit> void FnSortSmart(CStrT<Unit>& item, const FoundItemArgs<Unit>&) {
    using R = strunits::UnitRules<Unit>;
    // Lower values are the primary key and ties fall back to the raw values. This makes a total
    // order, so the result no longer depends on the unstable sort.
    SortUnits(item, [](Unit a, Unit b) {
        const uint32_t la = strunits::Value(R::Lower(a)), lb = strunits::Value(R::Lower(b));
        return la != lb ? la < lb : strunits::Value(a) < strunits::Value(b);
    });
}

// The first argument is not read: the locale is the second and the case mode the third. The units are ranked by
// the locale's collator once per distinct unit, then sorted by rank.
template <typename Unit> void FnSortLCID(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    // A negative argument wraps to a large unsigned locale number.
    const uint32_t lcid = static_cast<uint32_t>(args.Int(1));
    // Any other name in argument 2, or no argument at all, keeps this default.
    int mode = SORT_LCID_INVERT_CASE;
    if (args.NameIs(2, "SORT_LCID_NONE"))
        mode = SORT_LCID_NONE;
    else if (args.NameIs(2, "SORT_LCID_INCASE"))
        mode = SORT_LCID_INCASE;
    item.SortLCID(lcid, mode);
}

FNLIB_INSTANTIATE(FnNoDup)
FNLIB_INSTANTIATE(FnNoDupChars)
FNLIB_INSTANTIATE(FnNoDupStr)
FNLIB_INSTANTIATE(FnNoRepeat)
FNLIB_INSTANTIATE(FnNoRepeatStr)
FNLIB_INSTANTIATE(FnCollapse)
FNLIB_INSTANTIATE(FnCollapseStr)
FNLIB_INSTANTIATE(FnSort)
FNLIB_INSTANTIATE(FnSortI)
FNLIB_INSTANTIATE(FnSortSmart)
FNLIB_INSTANTIATE(FnSortLCID)
