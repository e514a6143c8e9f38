// Truncate and shrink functions that search: truncate_at_char, truncate_at_str, truncate_at_char_type,
// shrink_at_char, shrink_at_str and shrink_at_char_type. Arguments: what to find, incase (or invert for the
// character types), offset (S_DEFAULT_OFFSET) and direction (S_FROM_BEGIN or S_FROM_END).
#include "fnlib/funclist.h"

// Nothing happens unless the character argument is given. The string method takes offset and
// direction before the case flag, although the flag is argument 1.
template <typename Unit> void FnTruncateAtChar(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    if (args.Given(0))
        item.TruncateAtChar(args.Char(0), args.Offset(2), args.Backward(3), args.Flag(1));
}

template <typename Unit> void FnTruncateAtStr(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    if (args.Given(0))
        item.TruncateAtStr(args[0], args.Offset(2), args.Backward(3), args.Flag(1));
}

// Unlike the other functions here, this one does the search itself and then truncates at the
// position it found. CharType(0, 1) builds one mask from the type name and the invert argument.
template <typename Unit> void FnTruncateAtCharType(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    if (!args.Given(0))
        return;
    const int p = item.FindCharType(args.CharType(0, 1), args.Offset(2), args.Backward(3));
    // A negative position means no unit of the type was found, so the item stays as it is.
    if (p >= 0)
        item.Truncate(p);
}

// Same gating and argument order as FnTruncateAtChar. Only the string operation differs.
template <typename Unit> void FnShrinkAtChar(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    if (args.Given(0))
        item.ShrinkAtChar(args.Char(0), args.Offset(2), args.Backward(3), args.Flag(1));
}

template <typename Unit> void FnShrinkAtStr(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    if (args.Given(0))
        item.ShrinkAtStr(args[0], args.Offset(2), args.Backward(3), args.Flag(1));
}

// The search is left to ShrinkAtCharType itself, so no position check is needed here.
template <typename Unit> void FnShrinkAtCharType(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    if (args.Given(0))
        item.ShrinkAtCharType(args.CharType(0, 1), args.Offset(2), args.Backward(3));
}

FNLIB_INSTANTIATE(FnTruncateAtChar)
FNLIB_INSTANTIATE(FnTruncateAtStr)
FNLIB_INSTANTIATE(FnTruncateAtCharType)
FNLIB_INSTANTIATE(FnShrinkAtChar)
FNLIB_INSTANTIATE(FnShrinkAtStr)
FNLIB_INSTANTIATE(FnShrinkAtCharType)
