// Line-end members of CStrT.
#pragma once

template <typename Unit> int CStrT<Unit>::ContainsCRLF() const {
    const Unit* p = GetBuffer();
    const int n = GetLength();
    bool afterCR = false;
    for (int i = 0; i < n; ++i) {
        if (afterCR && p[i] == Unit(0x0A)) return 1;
        afterCR = p[i] == Unit(0x0D);
    }
    return 0;
}

template <typename Unit>
void CStrT<Unit>::SwapBytes()
    requires(sizeof(Unit) == 4)
{
    for (uint32_t i = 0; i < length_; ++i) buffer_[i] = Unit(__builtin_bswap32(uint32_t(buffer_[i])));
}
