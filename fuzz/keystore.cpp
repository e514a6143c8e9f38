// Feeds arbitrary bytes to the key store's file parser, as they are and with a valid checksum
// appended (so that mutations reach the structure behind the checksum). Whatever the parser
// accepts must survive a write and a second read unchanged.
#include "platform/keystore.h"

#include <cstdlib>

namespace {

void ParseAndRoundTrip(std::string_view bytes) {
    keystore::Tree tree;
    if (!tree.Parse(bytes)) return;
    std::string again = tree.Serialize();
    keystore::Tree back;
    if (!back.Parse(again) || back.Serialize() != again) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ParseAndRoundTrip(bytes);
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a, the store file's checksum
    for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3ull;
    for (int i = 0; i < 8; ++i) bytes.push_back(char(h >> (8 * i)));
    ParseAndRoundTrip(bytes);
    return 0;
}
