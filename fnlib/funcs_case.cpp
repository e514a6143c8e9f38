// Case, extraction and deletion functions: this, clear, the case changes, head, tail, mid, the deletions,
// remove, set_at, set, reverse, fill, truncate_at and shrink_at.
#include <climits>

#include "fnlib/funclist.h"

template <typename Unit> void FnThis(CStrT<Unit>&, const FoundItemArgs<Unit>&) {}

template <typename Unit> void FnClear(CStrT<Unit>& item, const FoundItemArgs<Unit>&) { item.Empty(); }

template <typename Unit> void FnToLower(CStrT<Unit>& item, const FoundItemArgs<Unit>&) { item.MakeLower(); }

template <typename Unit> void FnToUpper(CStrT<Unit>& item, const FoundItemArgs<Unit>&) { item.MakeUpper(); }

template <typename Unit> void FnInvertCase(CStrT<Unit>& item, const FoundItemArgs<Unit>&) { item.InvertCase(); }

template <typename Unit> void FnChangeCase(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    static constexpr std::string_view kModes[] = {"CASE_MODE_SENTENCE", "CASE_MODE_LOWER", "CASE_MODE_UPPER",
                                                  "CASE_MODE_CAPITALWORD", "CASE_MODE_TOGGLE"};
    int mode = CASE_MODE_SENTENCE;
    for (int m = 0; m < 5; ++m)
        if (args.NameIs(0, kModes[m]))
            mode = m;
    item.ChangeCase(mode);
}

template <typename Unit> void FnHead(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { item.KeepHead(args.Int(0)); }

template <typename Unit> void FnTail(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { item.KeepTail(args.Int(0)); }

// KeepMid works in 64 bits: a position and length near the int32 limits keep the rest of the item.
template <typename Unit> void FnMid(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    item.KeepMid(args.Int(0), args.IsEnd(1) ? -1 : args.Int(1));
}

template <typename Unit> void FnDeleteChar(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    item.RemoveChar(args.Char(0), args.Flag(1));
}

template <typename Unit> void FnDeleteChars(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    item.RemoveChars(args[0].GetBuffer(), args.Flag(1), args.Flag(2));
}

template <typename Unit> void FnDeleteCharType(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    item.RemoveCharClass(args.CharType(0, 1));
}

template <typename Unit> void FnRemove(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    if (!args.Given(0))
        return;
    // Delete clips the count at the end of the item; "END" is everything from the position on.
    item.Delete(args.Int(0), args.IsEnd(1) ? INT_MAX : args.Int(1));
}

template <typename Unit> void FnSetAt(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    if (!args.Given(1))
        return;
    item.SetAt(args.Int(0), args.Char(1));
}

template <typename Unit> void FnSet(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { item = args[0]; }

// The library's reversal keeps each surrogate pair in order, so a character outside the BMP stays valid.
template <typename Unit> void FnReverse(CStrT<Unit>& item, const FoundItemArgs<Unit>&) { item.Reverse(); }

template <typename Unit> void FnFill(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    if (!args.Given(0))
        return;
    const int count = args.Int(1, 1);
    if (count < 0 || static_cast<uint64_t>(count) > kMaxFoundItemUnits)
        return;
    item.Fill(count, args.Char(0));
}

template <typename Unit> void FnTruncateAt(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    item.Truncate(args.Int(0));
}

template <typename Unit> void FnShrinkAt(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    item.DeleteHead(args.Int(0));
}

FNLIB_INSTANTIATE(FnThis)
FNLIB_INSTANTIATE(FnClear)
FNLIB_INSTANTIATE(FnToLower)
FNLIB_INSTANTIATE(FnToUpper)
FNLIB_INSTANTIATE(FnInvertCase)
FNLIB_INSTANTIATE(FnChangeCase)
FNLIB_INSTANTIATE(FnHead)
FNLIB_INSTANTIATE(FnTail)
FNLIB_INSTANTIATE(FnMid)
FNLIB_INSTANTIATE(FnDeleteChar)
FNLIB_INSTANTIATE(FnDeleteChars)
FNLIB_INSTANTIATE(FnDeleteCharType)
FNLIB_INSTANTIATE(FnRemove)
FNLIB_INSTANTIATE(FnSetAt)
FNLIB_INSTANTIATE(FnSet)
FNLIB_INSTANTIATE(FnReverse)
FNLIB_INSTANTIATE(FnFill)
FNLIB_INSTANTIATE(FnTruncateAt)
FNLIB_INSTANTIATE(FnShrinkAt)
