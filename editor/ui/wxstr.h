// Text conversions between wxString and the library's UTF-16 strings.
#pragma once

#include <string>
#include <wx/string.h>

#include "text/str.h"

inline wxString ToWx(const char16_t* p, int n) {
    wxString out;
    out.reserve(n);
    for (int i = 0; i < n; ++i) {
        uint32_t cp = p[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // a lone surrogate has no code point
        }
        out += wxUniChar(cp);
    }
    return out;
}
inline wxString ToWx(const CStrW& s) { return ToWx(s.GetBuffer(), s.GetLength()); }
inline wxString ToWx(const std::u16string& s) { return ToWx(s.data(), static_cast<int>(s.size())); }

inline std::u16string ToU16(const wxString& s) {
    std::u16string out;
    for (wxUniChar c : s) {
        uint32_t cp = c.GetValue();
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}
inline CStrW ToCStr(const wxString& s) {
    const std::u16string u = ToU16(s);
    CStrW out;
    out.Assign(u.data(), static_cast<int>(u.size()));
    return out;
}
