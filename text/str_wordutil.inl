// Word members of CStrT.
#pragma once

#include <algorithm>

// Word characters of the text utilities: '0' to '9', '_', letters and '&' (text/textutil.h).
bool IsTextWordUnit(char16_t c);

template <typename Unit> int CStrT<Unit>::WordCount() const requires(sizeof(Unit) == 2) {
    const Unit* p = GetBuffer();
    const Unit* const end = p + GetLength();
    int count = 0;
    while ((p = std::find_if(p, end, IsTextWordUnit)) != end) {
        ++count;
        p = std::find_if_not(p, end, IsTextWordUnit);
    }
    return count;
}
