// The lower case of every UTF-16 unit, one table for the whole program (key names and text alike).
#pragma once

namespace platform {

// 65,536 entries, built once (thread-safe) from the C.UTF-8 locale, never the process locale. A surrogate, and a
// unit whose lower case lies outside the BMP or is a surrogate, maps to itself; without the locale only 'A'-'Z'
// change.
const char16_t* LowerUnits();

} // namespace platform
