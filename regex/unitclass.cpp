// Tables behind the engine's character tests, built once from glibc's C.UTF-8 locale (never the user's locale).
#include "regex/unitclass.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace regex_detail {
namespace {

// Holds one entry per UTF-16 unit: word, upper and lower flags, and the lower-case unit.
struct WideTable {
    UnitInfo e[0x10000];
    WideTable() {
        // If the C.UTF-8 locale cannot be created, loc is null and every test below falls back to
        // ASCII only.
        locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        for (uint32_t u = 0; u < 0x10000; ++u) {
            UnitInfo& x = e[u];
            x.lower = static_cast<uint16_t>(u);
            x.flags = 0;
            // Surrogate units keep no flags and lower to themselves.
            if (u >= 0xD800 && u <= 0xDFFF)
                continue;
            bool alpha = loc ? iswalpha_l(static_cast<wint_t>(u), loc) : (u < 0x80 && ((u | 0x20) - 'a') < 26);
            // The subtraction is unsigned, so units below 'A' wrap to large values and fail the "<
            // 26" test.
            bool upper = loc ? iswupper_l(static_cast<wint_t>(u), loc) : (u - 'A') < 26;
            bool lower = loc ? iswlower_l(static_cast<wint_t>(u), loc) : (u - 'a') < 26;
            // The class mask 0x103 is upper, lower or alpha.
            if (alpha || upper || lower || (u >= '0' && u <= '9') || u == '_')
                x.flags |= kWord;
            if (upper)
                x.flags |= kUpper;
            if (lower)
                x.flags |= kLower;
            wint_t l = loc ? towlower_l(static_cast<wint_t>(u), loc) : ((u - 'A') < 26 ? u + 32 : u);
            // A lower-case form beyond 16 bits cannot be stored, so the unit keeps itself.
            if (l < 0x10000)
                x.lower = static_cast<uint16_t>(l);
        }
        if (loc)
            freelocale(loc);
    }
};

// Code page 1252: bytes 0x80-0x9F; every other byte is its own code point.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// For example, byte 0x85 maps to kCp1252High[5], and byte 0x41 maps to itself.
uint16_t ByteToWide(unsigned b) { return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<uint16_t>(b); }

// This is the inverse of ByteToWide. A unit with no byte in the table gives 0.
int WideToByte(uint16_t w) {
    if (w < 0x80 || (w >= 0xA0 && w < 0x100))
        return w;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == w)
            return 0x80 + i;
    return 0;
}

struct ByteTable {
    UnitInfo e[256];
    ByteTable() {
        const UnitInfo* wide = WideUnitTable();
        // Byte 0 has no flags and lowers to 0. Every other byte copies the wide flags of its code
        // point, and its lower-case form is mapped back to a byte, or 0 if there is none.
        e[0] = UnitInfo{0, 0};
        for (unsigned b = 1; b < 256; ++b) {
            const UnitInfo& w = wide[ByteToWide(b)];
            e[b].flags = w.flags;
            e[b].lower = static_cast<uint16_t>(WideToByte(w.lower));
        }
    }
};

} // namespace

const UnitInfo* WideUnitTable() {
    static const WideTable* table = new WideTable; // built once, never written again
    return table->e;
}

// Built on the first call from WideUnitTable, so it follows the same locale or ASCII fallback.
const UnitInfo* ByteUnitTable() {
    static const ByteTable* table = new ByteTable;
    return table->e;
}

} // namespace regex_detail
