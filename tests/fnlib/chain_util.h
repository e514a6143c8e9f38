// Helpers of the found-item function tests: run a chain on an item through the interpreter.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "fnlib/founditemfuncs.h"

namespace fntest {

inline std::u16string U(const CStrW& s) { return std::u16string(s.GetBuffer(), size_t(s.GetLength())); }
inline CStrW W(std::u16string_view s) { return CStrW().Assign(s.data(), int(s.size())); }

inline std::string Show(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
            out += buf;
        }
    }
    return out;
}

// The item after "$" + chain ran on it; result receives what the interpreter returned.
inline std::u16string Chain(std::u16string_view item, std::u16string_view chain, int* result = nullptr) {
    CStrW it = W(item);
    const CStrW templ = W(u"$" + std::u16string(chain));
    const int r = RunFoundItemChainW(it, templ, 1);
    if (result)
        *result = r;
    return U(it);
}

struct Case {
    std::u16string_view item;
    std::u16string_view chain;
    std::u16string_view expected;
};

// Runs every case; a whole chain must be consumed (the interpreter returns the template's length).
inline void RunCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        int r = 0;
        const std::u16string got = Chain(c.item, c.chain, &r);
        EXPECT_EQ(Show(got), Show(c.expected)) << "item " << Show(c.item) << " chain " << Show(c.chain);
        EXPECT_EQ(r, int(c.chain.size()) + 1) << "chain " << Show(c.chain);
    }
}

} // namespace fntest
