// The pattern engine's three instantiations: bytes, UTF-16 units and code points.
#include "regex/regengine.h"

#include <algorithm>
#include <limits>

using namespace regex_detail;

#include "regex/regengine_compile.inl"
#include "regex/regengine_match.inl"

template class CRegEngineT<char16_t>;
template class CRegEngineT<char>;
template class CRegEngineT<char32_t>;
