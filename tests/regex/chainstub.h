// A small found-item chain interpreter for the tests: "&name{args}" calls, one directly after another, over a
// table of a few functions. Installed for the lifetime of a ChainStub object.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "regex/founditem.h"

namespace chainstub {

using Handler = std::function<void(CStrW& foundItem, const CStrW& args)>;

struct Entry {
    std::u16string name;
    Handler handler;
};

inline std::vector<Entry>& Table() {
    static std::vector<Entry> table;
    return table;
}

// The index of the first unit c at or after i that does not follow a backslash, or -1.
inline int FindUnescaped(const CStrW& t, int i, char16_t c) {
    const char16_t* s = t.GetBuffer();
    for (; i < t.GetLength(); ++i)
        if (s[i] == c && (i == 0 || s[i - 1] != u'\\'))
            return i;
    return -1;
}

// Resolves a backslash before one of \\ ( ) { }.
inline CStrW Unescape(const char16_t* p, int n) {
    std::u16string out;
    for (int i = 0; i < n; ++i) {
        if (p[i] == u'\\' && i + 1 < n && std::u16string_view(u"\\(){}").find(p[i + 1]) != std::u16string_view::npos)
            ++i;
        out.push_back(p[i]);
    }
    return CStrW(out.c_str());
}

inline int InterpretW(CStrW& foundItem, const CStrW& t, int position) {
    const int n = t.GetLength();
    const char16_t* s = t.GetBuffer();
    int pos = position;
    int lastClose = -1;
    while (pos < n && s[pos] == u'&') {
        const int open = FindUnescaped(t, pos + 1, u'{');
        if (open < 0 || open == pos + 1)
            return 0;
        const int close = FindUnescaped(t, open + 1, u'}');
        if (close < 0)
            return 0;
        const std::u16string name(s + pos + 1, s + open);
        const Handler* h = nullptr;
        for (const Entry& e : Table())
            if (e.name == name)
                h = &e.handler;
        if (!h)
            return 0;
        (*h)(foundItem, Unescape(s + open + 1, close - open - 1));
        lastClose = close;
        pos = close + 1;
    }
    return lastClose < 0 ? 0 : lastClose - position + 2;
}

// Installs the interpreter with the given table; the one installed before comes back at the end.
class ChainStub {
  public:
    explicit ChainStub(std::vector<Entry> table) {
        Table() = std::move(table);
        FoundItemInterpreters mine;
        mine.utf16 = &InterpretW;
        before_ = InstallFoundItemInterpreters(mine);
    }
    ~ChainStub() {
        InstallFoundItemInterpreters(before_);
        Table().clear();
    }

  private:
    FoundItemInterpreters before_;
};

inline std::vector<Entry> CaseTable() {
    return {
        {u"toupper", [](CStrW& f, const CStrW&) { f.MakeUpper(); }},
        {u"tolower", [](CStrW& f, const CStrW&) { f.MakeLower(); }},
        {u"append", [](CStrW& f, const CStrW& a) { f.Append(a); }},
    };
}

} // namespace chainstub
