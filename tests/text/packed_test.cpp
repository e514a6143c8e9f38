#include "text/packed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>
#include <zlib.h>

#include "text/files.h"

namespace {

// A blob: the header, then the data (raw when stored == raw + 8).
std::vector<unsigned char> Blob(uint32_t rawSize, const std::string& data) {
    std::vector<unsigned char> b;
    uint32_t stored = uint32_t(data.size() + 8);
    for (uint32_t v : {rawSize, stored})
        for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

std::string Deflate(const std::string& raw) {
    uLongf n = compressBound(raw.size());
    std::string out(n, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(raw.data()),
                        raw.size(), 9),
              Z_OK);
    out.resize(n);
    return out;
}

const BlobHeader* H(const std::vector<unsigned char>& b) { return reinterpret_cast<const BlobHeader*>(b.data()); }

std::string Unpack(const std::vector<unsigned char>& b, uint32_t* size) {
    char* p = UnpackBlob(H(b), size);
    if (!p) return "<null>";
    std::string s(p, *size);
    std::free(p);
    return s;
}

TEST(UnpackBlob, RawAndInflated) {
    const std::string text = "A text that compresses well. A text that compresses well. A text that compresses well.";
    uint32_t size = 99;
    EXPECT_EQ(Unpack(Blob(uint32_t(text.size()), text), &size), text); // stored = raw + 8: copied
    EXPECT_EQ(size, text.size());
    EXPECT_EQ(Unpack(Blob(0, ""), &size), ""); // an empty raw blob gives an empty buffer
    EXPECT_EQ(size, 0u);

    const std::string z = Deflate(text);
    ASSERT_LT(z.size(), text.size());
    EXPECT_EQ(Unpack(Blob(uint32_t(text.size()), z), &size), text);
    EXPECT_EQ(size, text.size());

    // A stream longer than rawSize fails; a shorter one gives its own length.
    size = 99;
    EXPECT_EQ(Unpack(Blob(uint32_t(text.size() - 1), z), &size), "<null>");
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(Unpack(Blob(uint32_t(text.size() + 10), z), &size), text);
    EXPECT_EQ(size, text.size());

    // Not a zlib stream, a truncated one, a header only.
    size = 99;
    EXPECT_EQ(Unpack(Blob(100, "not a zlib stream"), &size), "<null>");
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(Unpack(Blob(uint32_t(text.size()), z.substr(0, z.size() / 2)), &size), "<null>");
    std::vector<unsigned char> tiny = Blob(10, "");
    tiny[4] = 3; // stored size below the header's own 8 bytes
    EXPECT_EQ(Unpack(tiny, &size), "<null>");

    char* p = UnpackBlob(H(Blob(uint32_t(text.size()), z)), nullptr); // outSize may be null
    ASSERT_NE(p, nullptr);
    std::free(p);
    EXPECT_EQ(UnpackBlob(nullptr, &size), nullptr);
}

std::u16string U(const CStrW& s) { return std::u16string(s.GetBuffer(), size_t(s.GetLength())); }

TEST(FromPackedText, Utf16MarksAndByteOrder) {
    const struct {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {std::string("\xFE\xFF\x00\x41\x00\x42", 6), u"AB"},         // big-endian mark: removed, swapped
        {std::string("\xFF\xFE\x41\x00", 4), u"A"},                  // little-endian mark: removed
        {std::string("\x41\x00\x42\x00", 4), u"AB"},                 // no mark
        {std::string("\x41\x00\x42\x00\x00\x00", 6), u"AB"},         // the final zero unit is a terminator
        {std::string("\x00\x41\x00\x42\x00\x43", 6), u"ABC"},        // no mark but plainly big-endian
        {std::string("\x41\x00\x42", 3), u"A"},                      // odd last byte dropped
        {std::string("\xFF\xFE", 2), u""},
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), u"\U0001F600"}, // a pair stays a pair
    };
    for (const auto& c : cases) {
        for (bool packed : {false, true}) {
            std::string data = packed ? Deflate(c.bytes) : c.bytes;
            CStrW s(u"old");
            EXPECT_EQ(U(s.FromPackedText(H(Blob(uint32_t(c.bytes.size()), data)))), c.text);
        }
    }
    // KeepByteOrder leaves big-endian text as it is (the mark still goes).
    KeepByteOrder = 1;
    CStrW kept;
    EXPECT_EQ(U(kept.FromPackedText(H(Blob(6, std::string("\xFE\xFF\x00\x41\x00\x42", 6))))), u"\x4100\x4200");
    KeepByteOrder = 0;
    // A blob that cannot be unpacked leaves the string unchanged.
    CStrW unchanged(u"old");
    EXPECT_EQ(U(unchanged.FromPackedText(H(Blob(50, "garbage")))), u"old");
}

TEST(FromPackedText, Bytes) {
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"\xEF\xBB\xBF\x61", "a"}, {std::string("a\0", 2), "a"}, {"abc", "abc"}, {"\xEF\xBB", "\xEF\xBB"}, {"", ""},
        {std::string("\xEF\xBB\xBF{\\rtf1}\0", 11), "{\\rtf1}"},
    };
    for (const auto& c : cases) {
        for (bool packed : {false, true}) {
            std::string data = packed ? Deflate(c.bytes) : c.bytes;
            CStrA s("old");
            s.FromPackedText(H(Blob(uint32_t(c.bytes.size()), data)));
            EXPECT_EQ(std::string(s.GetBuffer(), size_t(s.GetLength())), c.text);
        }
    }
    CStrA unchanged("old");
    unchanged.FromPackedText(H(Blob(50, "garbage")));
    EXPECT_STREQ(unchanged.GetBuffer(), "old");
}

} // namespace
