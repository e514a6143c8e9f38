// Value-setting, shuffling and enclosed-substring functions: set_special, set_envvar, set_regval, mix, swap,
// repeat, substring_enclosed and substringi_enclosed.
#include "fnlib/funclist.h"
#include "fnlib/funcvalues.h"

// The item is replaced only when SpecialValue recognizes the name. Any other name, or no argument,
// leaves it unchanged.
template <typename Unit> void FnSetSpecial(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    CStrT<Unit> value;
    if (fnvalues::SpecialValue(args, 0, value))
        item = value;
}

// Always overwrites the item, even when the variable has no value. A missing argument reads the
// default variable name.
template <typename Unit> void FnSetEnvVar(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    item = fnvalues::EnvVarArg(args, 0);
}

// When the path cannot be read, RegistryValue returns false and the item keeps its text.
template <typename Unit> void FnSetRegVal(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    CStrT<Unit> value;
    if (args.Given(0) && fnvalues::RegistryValue(value, args[0]))
        item = value;
}

// Shuffle leaves an item whose units are all equal as it is (no other order exists).
template <typename Unit> void FnMix(CStrT<Unit>& item, const FoundItemArgs<Unit>&) { item.Shuffle(); }

// Both positions are required.
template <typename Unit> void FnSwap(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    if (args.Given(0) && args.Given(1))
        item.SwapChars(args.Int(0), args.Int(1));
}

template <typename Unit> void FnRepeat(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    if (!args.Given(0))
        return;
    const int count = args.Int(0);
    // A count below 2 changes nothing. The product is taken in 64 bits, so a large length times a
    // large count cannot overflow before it is compared with the limit.
    if (count < 2 || static_cast<uint64_t>(item.GetLength()) * static_cast<uint64_t>(count) > kMaxFoundItemUnits)
        return;
    item.Repeat(count);
}

template <typename Unit> void Enclosed(CStrT<Unit>& item, const FoundItemArgs<Unit>& args, bool incase) {
    if (!args.Given(0) || !args.Given(1))
        return;
    const int offset = args.Offset(2);
    const bool backward = args.Backward(3);
    // The result is assigned whether or not the delimiters were found, so what SubstringEnclosed
    // returns then becomes the item.
    item = incase ? item.SubstringEnclosedNoCase(args[0], args[1], offset, backward)
                  : item.SubstringEnclosed(args[0], args[1], offset, backward);
}

template <typename Unit> void FnSubstringEnclosed(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    Enclosed(item, args, false);
}

template <typename Unit> void FnSubstringIEnclosed(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) {
    Enclosed(item, args, true);
}

FNLIB_INSTANTIATE(FnSetSpecial)
FNLIB_INSTANTIATE(FnSetEnvVar)
FNLIB_INSTANTIATE(FnSetRegVal)
FNLIB_INSTANTIATE(FnMix)
FNLIB_INSTANTIATE(FnSwap)
FNLIB_INSTANTIATE(FnRepeat)
FNLIB_INSTANTIATE(FnSubstringEnclosed)
FNLIB_INSTANTIATE(FnSubstringIEnclosed)
