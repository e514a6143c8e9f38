// Path-string members of CStrT.
#pragma once

#include <algorithm>

template <typename Unit> CStrT<Unit>& CStrT<Unit>::StripFolder() {
    const Unit* p = GetBuffer();
    const Unit* end = p + GetLength();
    const Unit* slash = std::find(std::reverse_iterator(end), std::reverse_iterator(p), Unit('/')).base();
    if (slash != p)
        DeleteHead(static_cast<int>(slash - p));
    return *this;
}

template <typename Unit> void CStrT<Unit>::StripFileName() {
    const Unit* p = GetBuffer();
    const Unit* end = p + GetLength();
    const Unit* slash = std::find(std::reverse_iterator(end), std::reverse_iterator(p), Unit('/')).base();
    if (slash != p && slash != end)
        Truncate(static_cast<int>(slash - p));
}

template <typename Unit> int CStrT<Unit>::CountChar(Unit c) const {
    const Unit* p = GetBuffer();
    return static_cast<int>(std::count(p, p + GetLength(), c));
}

template <typename Unit> void CStrT<Unit>::SwapByteOrder() requires(sizeof(Unit) == 2) {
    if (IsEmpty())
        return;
    Unit* p = &GetAt(0);
    for (int i = 0, n = GetLength(); i < n; ++i)
        p[i] = static_cast<Unit>((p[i] << 8 | p[i] >> 8) & 0xFFFF);
}
