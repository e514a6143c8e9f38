// Packed-text members of the UTF-16 and byte strings (definitions in text/packed.cpp).
#pragma once

template <> CStrT<char16_t>& CStrT<char16_t>::FromPackedText(const BlobHeader* blob);
template <> CStrT<char>& CStrT<char>::FromPackedText(const BlobHeader* blob);
