// Trim functions: runs of spaces or of a set of characters (trim_begin, trim_end, trim), one occurrence of a text
// (trim_str_begin, trim_str_end, trim_str) and runs of a character type (the _char_type forms).
#include "fnlib/funclist.h"

namespace {

// Which side a helper works on. Both applies the begin and the end operations.
enum class Ends { Begin, End, Both };

// With no argument, only spaces are trimmed. With one, every unit of argument 0 is a unit to trim,
// and argument 1 selects matching without case.
template <typename Unit> void TrimSet(CStrT<Unit>& item, const FoundItemArgs<Unit>& args, Ends ends) {
    if (!args.Given(0)) {
        ends == Ends::Begin ? item.TrimLeftSpaces() : ends == Ends::End ? item.TrimRightSpaces() : item.TrimSpaces();
        return;
    }
    const Unit* set = args[0].GetBuffer();
    if (args.Flag(1))
        ends == Ends::Begin ? item.TrimLeftCharsNoCase(set)
        : ends == Ends::End ? item.TrimRightCharsNoCase(set)
                            : item.TrimCharsNoCase(set);
    else
        ends == Ends::Begin ? item.TrimLeftChars(set) : ends == Ends::End ? item.TrimRightChars(set) : item.TrimChars(set);
}

// Removes at most one occurrence of the text from each chosen end, not runs of it. With no text
// given, the item is left unchanged.
template <typename Unit> void TrimText(CStrT<Unit>& item, const FoundItemArgs<Unit>& args, Ends ends) {
    if (!args.Given(0))
        return;
    const Unit* text = args[0].GetBuffer();
    const bool incase = args.Flag(1);
    // The prefix is removed before the suffix, so both can come from the same item. For example,
    // "aba" with text "a" becomes "ba" and then "b". An item equal to the text becomes empty at
    // the prefix step, and the suffix step then finds nothing.
    if (ends != Ends::End)
        incase ? item.RemovePrefixNoCase(text) : item.RemovePrefix(text);
    if (ends != Ends::Begin)
        incase ? item.RemoveSuffixNoCase(text) : item.RemoveSuffix(text);
}

// Has no presence check. CharType(0, 1) decides the mask, with argument 1 inverting the type.
template <typename Unit> void TrimType(CStrT<Unit>& item, const FoundItemArgs<Unit>& args, Ends ends) {
    const CharClassMask mask = args.CharType(0, 1);
    ends == Ends::Begin ? item.TrimLeftCharClass(mask) : ends == Ends::End ? item.TrimRightCharClass(mask) : item.TrimCharClass(mask);
}

} // namespace

// Each public function only fixes which end its helper works on.
template <typename Unit> void FnTrimBegin(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { TrimSet(item, args, Ends::Begin); }
template <typename Unit> void FnTrimEnd(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { TrimSet(item, args, Ends::End); }
template <typename Unit> void FnTrim(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { TrimSet(item, args, Ends::Both); }
template <typename Unit> void FnTrimStrBegin(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { TrimText(item, args, Ends::Begin); }
template <typename Unit> void FnTrimStrEnd(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { TrimText(item, args, Ends::End); }
template <typename Unit> void FnTrimStr(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { TrimText(item, args, Ends::Both); }
template <typename Unit> void FnTrimBeginCharType(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { TrimType(item, args, Ends::Begin); }
template <typename Unit> void FnTrimEndCharType(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { TrimType(item, args, Ends::End); }
template <typename Unit> void FnTrimCharType(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { TrimType(item, args, Ends::Both); }

FNLIB_INSTANTIATE(FnTrimBegin)
FNLIB_INSTANTIATE(FnTrimEnd)
FNLIB_INSTANTIATE(FnTrim)
FNLIB_INSTANTIATE(FnTrimStrBegin)
FNLIB_INSTANTIATE(FnTrimStrEnd)
FNLIB_INSTANTIATE(FnTrimStr)
FNLIB_INSTANTIATE(FnTrimBeginCharType)
FNLIB_INSTANTIATE(FnTrimEndCharType)
FNLIB_INSTANTIATE(FnTrimCharType)
