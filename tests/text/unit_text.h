// A library string's units as a standard string and back, for comparisons in the tests.
#pragma once

#include <string>

#include "text/str.h"

template <typename Unit> std::basic_string<Unit> Text(const CStrT<Unit>& s) {
    return std::basic_string<Unit>(s.GetBuffer(), static_cast<size_t>(s.GetLength()));
}

// Every unit appended, zero units included.
template <typename Unit> CStrT<Unit> Make(const std::basic_string<Unit>& t) {
    CStrT<Unit> s;
    for (Unit u : t)
        s.Append(u);
    return s;
}

inline CStrW W(const std::u16string& t) { return Make(t); }

// Each byte widened to one unit (ASCII and Latin-1 texts).
inline CStrW W(const std::string& t) {
    CStrW s;
    for (unsigned char c : t)
        s.Append(static_cast<char16_t>(c));
    return s;
}
