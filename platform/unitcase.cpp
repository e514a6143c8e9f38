/*
 * Builds a 65,536-entry lower-case table for UTF-16 units on the first call of LowerUnits, from
 * its own C.UTF-8 locale, so the process locale never affects it.
 */
#include "platform/unitcase.h"

#include <cstdint>
#include <locale.h>
#include <wctype.h>

namespace platform {

namespace {

struct LowerTable {
    char16_t lower[65536];
    LowerTable() {
        for (uint32_t c = 0; c < 65536; ++c)
            lower[c] = static_cast<char16_t>(c);
        // Set before the locale is tried, so 'A'-'Z' still change when newlocale fails.
        for (uint32_t c = 'A'; c <= 'Z'; ++c)
            lower[c] = static_cast<char16_t>(c + 32);
        locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
        if (!loc)
            return;
        for (uint32_t c = 0x80; c < 65536; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            const wint_t l = towlower_l(static_cast<wint_t>(c), loc);
            // A lower case that needs a surrogate pair, or is itself a surrogate, cannot fit one
            // unit, so the identity entry stays.
            if (l < 0x10000 && !(l >= 0xD800 && l <= 0xDFFF))
                lower[c] = static_cast<char16_t>(l);
        }
        freelocale(loc);
    }
};

} // namespace

const char16_t* LowerUnits() {
    static const LowerTable table;
    return table.lower;
}

} // namespace platform
