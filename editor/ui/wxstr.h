// Text conversions between wxString and the library's UTF-16 strings.
#pragma once

#include "text/files.h"
#include "text/str.h"
#include "tools/wxtext.h"

inline wxString ToWx(const std::u16string& s) { return FromU16(s); }
inline wxString ToWx(const CStrW& s) { return FromU16(std::u16string(s.GetBuffer(), s.GetLength())); }

inline CStrW ToCStr(const wxString& s) {
    const std::u16string u = ToU16(s);
    CStrW out;
    out.Assign(u.data(), static_cast<int>(u.size()));
    return out;
}
