// Whole-text string operations on arbitrary units: no crash, and the invariants that hold for every text.
#include "text/str.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Unit> CStrT<Unit> FromBytes(const uint8_t* data, size_t size) {
    CStrT<Unit> s;
    for (size_t i = 0; i + sizeof(Unit) <= size; i += sizeof(Unit)) {
        Unit u;
        std::memcpy(&u, data + i, sizeof(Unit));
        s.Append(u);
    }
    return s;
}

template <typename Unit> bool Same(const CStrT<Unit>& a, const CStrT<Unit>& b) {
    return a.GetLength() == b.GetLength() &&
           std::memcmp(a.GetBuffer(), b.GetBuffer(), static_cast<size_t>(a.GetLength()) * sizeof(Unit)) == 0;
}

template <typename Unit> void Exercise(const uint8_t* data, size_t size) {
    const CStrT<Unit> text = FromBytes<Unit>(data, size);
    const Unit first = text.GetLength() ? text.GetBuffer()[0] : Unit('a');
    const CStrT<Unit> needle = text.Mid(0, 2);
    const bool incase = size & 1;

    CStrT<Unit> s(text);
    s.ToEscaped().ToUnescaped();
    if (!Same(s, text))
        std::abort();

    s = text;
    s.NoRepeat(incase);
    CStrT<Unit> again(s);
    again.NoRepeat(incase);
    if (!Same(s, again) || s.GetLength() > text.GetLength())
        std::abort();

    // Reversing twice restores the text, except in UTF-16 where a lone low surrogate followed by a lone high one
    // comes out as a pair, which the second reversal keeps together.
    s = text;
    s.Reverse().Reverse();
    if (sizeof(Unit) != 2 && !Same(s, text))
        std::abort();

    s = text;
    s.NoDup(first, incase).NoDupChars(needle, incase).NoDupStr(needle, incase).NoRepeatStr(needle, incase);
    s.Collapse(first, incase).CollapseStr(needle, incase).RemoveChar(first, incase);
    s = text;
    s.TrimSpaces().TrimCharClass(SYM_SPACE | SYM_INVERT).TruncateAtChar(first, S_DEFAULT_OFFSET, true, incase);
    s = text;
    s.ShrinkAtStr(needle, S_DEFAULT_OFFSET, incase, incase).RemoveCharClass(SYM_ALPHA);
    s = text;
    for (int mode = 0; mode <= 5; ++mode)
        s.ChangeCase(mode);
    s.Shuffle();
    if (s.GetLength() != text.GetLength())
        std::abort();
    CStrT<Unit>::UnescapeText(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096)
        return 0;
    Exercise<char>(data, size);
    Exercise<char16_t>(data, size);
    Exercise<char32_t>(data, size);
    return 0;
}
