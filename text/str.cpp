/*
 * Measures zero-terminated texts, capping lengths at 0x7FFFFFFF so they fit a signed int.
 */
#include "text/str.h"

namespace {
int CapLength(size_t n) { return n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n); }
} // namespace

int StrLenW(const char16_t* s) { return CapLength(qtext_detail::UnitLength(s)); }
int StrLenA(const char* s) { return CapLength(qtext_detail::UnitLength(s)); }
