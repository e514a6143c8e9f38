// Append, insert and replace functions, each with the new text from the argument itself, a special value
// (_special), an environment variable (_envvar) or a registry value (_regval); to_escaped and to_unescaped.
#include <algorithm>

#include "fnlib/funclist.h"
#include "fnlib/funcvalues.h"

namespace {

enum class Source { Text, Special, EnvVar, RegVal };

// The new text of argument k from its source; false leaves the item unchanged (a required argument not given,
// or a name that is no special value). Unset variables and unreadable registry paths give an empty text.
template <typename Unit> bool NewText(const FoundItemArgs<Unit>& args, int k, Source source, CStrT<Unit>& out) {
    switch (source) {
    case Source::Text:
        if (!args.Given(k))
            return false;
        out = args[k];
        return true;
    case Source::Special:
        return args.Given(k) && fnvalues::SpecialValue(args, k, out);
    case Source::EnvVar:
        out = fnvalues::EnvVarArg(args, k);
        return true;
    case Source::RegVal:
        if (!args.Given(k))
            return false;
        if (!fnvalues::RegistryValue(out, args[k]))
            out.Empty();
        return true;
    }
    return false;
}

bool Fits(uint64_t length) { return length <= kMaxFoundItemUnits; }

template <typename Unit> void Append(CStrT<Unit>& item, const FoundItemArgs<Unit>& args, Source source) {
    CStrT<Unit> text;
    if (NewText(args, 0, source, text) && Fits(uint64_t(item.GetLength()) + uint64_t(text.GetLength())))
        item.Append(text);
}

template <typename Unit> void Insert(CStrT<Unit>& item, const FoundItemArgs<Unit>& args, Source source) {
    CStrT<Unit> text;
    if (NewText(args, 0, source, text) && Fits(uint64_t(item.GetLength()) + uint64_t(text.GetLength())))
        item.Insert(text, args.Int(1)); // -1 appends; a position outside 0..length changes nothing
}

// The length of the item after replacing occurrences of needle by a text of m units, as ReplaceAll would.
template <typename Unit>
uint64_t ReplacedLength(const CStrT<Unit>& item, const CStrT<Unit>& needle, uint64_t m, int occur, bool incase,
                        int offset) {
    const uint64_t len = uint64_t(item.GetLength()), n = uint64_t(needle.GetLength());
    if (m <= n)
        return len;
    const uint64_t most = occur > 0 ? 1 : (len - uint64_t(offset)) / n;
    if (Fits(len + most * (m - n)))
        return len + most * (m - n);
    uint64_t count = 0;
    for (int p = offset; p >= 0 && p < item.GetLength() && (occur == 0 || count < 1);) {
        p = incase ? item.FindNoCase(needle, p) : item.Find(needle, p);
        if (p < 0)
            break;
        ++count;
        p += static_cast<int>(n);
    }
    return len + count * (m - n);
}

template <typename Unit> void Replace(CStrT<Unit>& item, const FoundItemArgs<Unit>& args, Source source) {
    CStrT<Unit> text;
    if (!args.Given(0) || !NewText(args, 1, source, text))
        return;
    const int occur = args.Int(2), offset = args.Int(4);
    const bool incase = args.Flag(3);
    if (occur < 0 || offset < 0 || offset >= item.GetLength())
        return;
    if (!Fits(ReplacedLength(item, args[0], uint64_t(text.GetLength()), occur, incase, offset)))
        return;
    item.ReplaceAll(args[0], text, occur, incase, offset);
}

// offset -1 is the last unit; an offset outside the item or a length below 1 changes nothing, and a range past
// the end stops at the end.
template <typename Unit> void ReplaceRange(CStrT<Unit>& item, const FoundItemArgs<Unit>& args, Source source) {
    CStrT<Unit> text;
    if (!args.Given(1) || !args.Given(2) || !NewText(args, 0, source, text))
        return;
    const int length = args.Int(2);
    int offset = args.Int(1);
    if (offset == -1)
        offset = item.GetLength() - 1;
    if (offset < 0 || offset >= item.GetLength() || length <= 0)
        return;
    const uint64_t removed = std::min<uint64_t>(uint64_t(length), uint64_t(item.GetLength() - offset));
    if (Fits(uint64_t(item.GetLength()) - removed + uint64_t(text.GetLength())))
        item.ReplaceRange(offset, length, text);
}

} // namespace

template <typename Unit> void FnAppend(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { Append(item, args, Source::Text); }
template <typename Unit> void FnAppendSpecial(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { Append(item, args, Source::Special); }
template <typename Unit> void FnAppendEnvVar(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { Append(item, args, Source::EnvVar); }
template <typename Unit> void FnAppendRegVal(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { Append(item, args, Source::RegVal); }
template <typename Unit> void FnInsert(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { Insert(item, args, Source::Text); }
template <typename Unit> void FnInsertSpecial(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { Insert(item, args, Source::Special); }
template <typename Unit> void FnInsertEnvVar(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { Insert(item, args, Source::EnvVar); }
template <typename Unit> void FnInsertRegVal(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { Insert(item, args, Source::RegVal); }
template <typename Unit> void FnReplace(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { Replace(item, args, Source::Text); }
template <typename Unit> void FnReplaceSpecial(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { Replace(item, args, Source::Special); }
template <typename Unit> void FnReplaceEnvVar(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { Replace(item, args, Source::EnvVar); }
template <typename Unit> void FnReplaceRegVal(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { Replace(item, args, Source::RegVal); }
template <typename Unit> void FnReplaceRange(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { ReplaceRange(item, args, Source::Text); }
template <typename Unit> void FnReplaceRangeSpecial(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { ReplaceRange(item, args, Source::Special); }
template <typename Unit> void FnReplaceRangeEnvVar(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { ReplaceRange(item, args, Source::EnvVar); }
template <typename Unit> void FnReplaceRangeRegVal(CStrT<Unit>& item, const FoundItemArgs<Unit>& args) { ReplaceRange(item, args, Source::RegVal); }

template <typename Unit> void FnToEscaped(CStrT<Unit>& item, const FoundItemArgs<Unit>&) {
    const Unit* p = item.GetBuffer();
    const uint64_t extra = static_cast<uint64_t>(std::count_if(p, p + item.GetLength(), [](Unit u) {
        return u == Unit('\\') || u == Unit(0) || u == Unit('\r') || u == Unit('\n') || u == Unit('\t');
    }));
    if (Fits(uint64_t(item.GetLength()) + extra))
        item.ToEscaped();
}

// One left-to-right pass: a backslash pair is one backslash and is never the start of another escape, and every
// other unit (U+FEFF included) stays as it is.
template <typename Unit> void FnToUnescaped(CStrT<Unit>& item, const FoundItemArgs<Unit>&) { item.ToUnescaped(); }

FNLIB_INSTANTIATE(FnAppend)
FNLIB_INSTANTIATE(FnAppendSpecial)
FNLIB_INSTANTIATE(FnAppendEnvVar)
FNLIB_INSTANTIATE(FnAppendRegVal)
FNLIB_INSTANTIATE(FnInsert)
FNLIB_INSTANTIATE(FnInsertSpecial)
FNLIB_INSTANTIATE(FnInsertEnvVar)
FNLIB_INSTANTIATE(FnInsertRegVal)
FNLIB_INSTANTIATE(FnReplace)
FNLIB_INSTANTIATE(FnReplaceSpecial)
FNLIB_INSTANTIATE(FnReplaceEnvVar)
FNLIB_INSTANTIATE(FnReplaceRegVal)
FNLIB_INSTANTIATE(FnReplaceRange)
FNLIB_INSTANTIATE(FnReplaceRangeSpecial)
FNLIB_INSTANTIATE(FnReplaceRangeEnvVar)
FNLIB_INSTANTIATE(FnReplaceRangeRegVal)
FNLIB_INSTANTIATE(FnToEscaped)
FNLIB_INSTANTIATE(FnToUnescaped)
