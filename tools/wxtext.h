// Text conversions between wxString and the UTF-16 and UTF-8 texts of the libraries.
#pragma once

#include <string>
#include <wx/string.h>

#include "text/files.h"

inline std::u16string ToU16(const wxString& s) {
    std::u16string out;
    for (wxUniChar c : s) {
        auto cp = static_cast<uint32_t>(c.GetValue());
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

inline wxString FromU16(const std::u16string& s) {
    wxString out;
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        out += wxUniChar(cp);
    }
    return out;
}

// A text typed into a field (a file name among others) as UTF-8: a typed name is text, whatever its characters.
inline std::string ToUtf8Text(const wxString& s) {
    const wxScopedCharBuffer bytes = s.utf8_str();
    return std::string(bytes.data(), bytes.length());
}

// A UTF-8 text of the libraries (a message that may hold a path) for a window: each byte that is not UTF-8 as
// "\xE9", where wxString::FromUTF8 would give an empty text.
inline wxString FromUtf8Text(const std::string& s) {
    const CStrW shown = ShownPath(PathFromNameBytes(s.data(), s.size()));
    return FromU16(std::u16string(shown.GetBuffer(), size_t(shown.GetLength())));
}
