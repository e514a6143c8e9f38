// Command-line members of the UTF-16 string (definitions in text/system.cpp).
#pragma once

template <> int CStrT<char16_t>::NeedsQuoting() const;
template <> CStrT<char16_t>& CStrT<char16_t>::QuoteForCommandLine();
