// Encoding, mark and line-end detection.
#include "text/detect.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/text/textfile_fixture.h"

namespace {

// One row of the decision list: the expected kind, and the byte order the detector must write
// back, which is 0 where the text is neither UTF-16 nor UTF-32.
struct EncodingCase {
    const char* name;
    std::string bytes;
    int kind;
    int order;
};

// Writes each code point as four bytes, most significant first when bigEndian; for example, 'a'
// gives 61 00 00 00 in little-endian order.
std::string Utf32(std::u32string_view text, bool bigEndian) {
    std::string out;
    for (char32_t c : text)
        for (int i = 0; i < 4; ++i) out += char((c >> (8 * (bigEndian ? 3 - i : i))) & 0xFF);
    return out;
}

// Widens each byte of a path, as it stands, to one UTF-16 unit for the file functions that take
// UTF-16 paths.
std::u16string Utf16Path(const std::string& path) {
    std::u16string out;
    for (char c : path) out += char16_t(static_cast<unsigned char>(c));
    return out;
}

TEST(DetectTextEncoding, DecisionList) {
    // At 43 bytes the declaration has odd length and detects as UTF-8; the even-length case adds
    // one space and expects ANSI instead.
    const std::string declared = "<?xml version=\"1.0\" encoding=\"utf-8\"?><tmx>"; // 43 bytes
    // Short inputs decide on little evidence: an unfinished UTF-8 character stays undetermined, a
    // mark decides before content, and control bytes make a text binary. Longer cases cover text
    // without a mark and a marked UTF-16 text whose odd trailing byte makes it binary.
    const EncodingCase cases[] = {
        {"empty", "", EncodingUndetermined, 0},
        {"one ascii byte", "A", EncodingAnsi, 0},
        {"one lead byte", "\xC3", EncodingUndetermined, 0},
        {"one continuation byte", "\x80", EncodingAnsi, 0},
        {"two ascii bytes", "AB", EncodingAnsi, 0},
        {"two bytes FF FF", "\xFF\xFF", EncodingAnsi, 0},
        {"two-byte mark FF FE", "\xFF\xFE", EncodingUtf16, ByteOrderLE},
        {"two-byte mark FE FF", "\xFE\xFF", EncodingUtf16, ByteOrderBE},
        {"UTF-32LE mark", std::string("\xFF\xFE\0\0", 4), EncodingUtf32, ByteOrderLE},
        {"UTF-32BE mark", std::string("\0\0\xFE\xFF", 4), EncodingUtf32, ByteOrderBE},
        {"UTF-16 mark, six bytes", std::string("\xFF\xFE\0\0\x41\0", 6), EncodingUtf16, ByteOrderLE},
        {"three ascii bytes", "abc", EncodingAnsi, 0},
        {"three bytes of one UTF-8 character", "\xE2\x82\xAC", EncodingUndetermined, 0},
        {"three invalid UTF-8 bytes", "\x80\x80\x80", EncodingAnsi, 0},
        {"three control bytes", "\x01\x02\x03", EncodingBinary, 0},
        {"UTF-8 mark alone", "\xEF\xBB\xBF", EncodingUtf8, 0},
        {"UTF-8 mark and invalid UTF-8", "\xEF\xBB\xBF\xFF", EncodingAnsi, 0},
        {"UTF-8 mark and text", "\xEF\xBB\xBF<a>\xC3\xA9</a>", EncodingUtf8, 0},
        {"four-byte UTF-8 character", "\xF0\x9F\x98\x80", EncodingUtf8, 0},
        {"declaration, odd length", declared, EncodingUtf8, 0},
        {"declaration, even length", declared + " ", EncodingAnsi, 0},
        {"ascii without declaration, odd length", "<tmx version=\"1.4\">", EncodingAnsi, 0},
        {"UTF-16LE without mark", Utf16LE(u"<tu><seg>Hello world</seg></tu>\r\n"), EncodingUtf16, ByteOrderLE},
        {"UTF-16BE without mark", Utf16BE(u"<tu><seg>Hello world</seg></tu>\r\n"), EncodingUtf16, ByteOrderBE},
        {"UTF-32LE without mark", Utf32(U"abcdef\r\n", false), EncodingUtf32, ByteOrderLE},
        {"UTF-32BE without mark", Utf32(U"abcdef\r\n", true), EncodingUtf32, ByteOrderBE},
        {"UTF-8 text", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, \xE2\x82\xAC 5 \xE2\x80\x93 sch\xC3\xB6n.\r\n", EncodingUtf8, 0},
        {"UTF-16 with an odd trailing byte", "\xFF\xFE" + Utf16LE(u"<tu><seg>Hello</seg></tu>") + "x", EncodingBinary, 0},
        {"controls in a non-candidate", "\x01\x02\xFF\xFF\x03\x04\x05\x06\x07\x08\xFF\xFF", EncodingBinary, 0},
        {"long UTF-16LE without mark", Utf16LE(std::u16string(6000, u'x') + u"\r\n"), EncodingUtf16, ByteOrderLE},
        {"long UTF-16BE without mark", Utf16BE(std::u16string(6000, u'x') + u"\r\n"), EncodingUtf16, ByteOrderBE},
        {"latin-1 text", "caf\xE9 cr\xE8me br\xFBl\xE9" "e!", EncodingAnsi, 0},
    };
    for (const EncodingCase& c : cases) {
        // Preset to a value the detector never returns, so each call is seen to write the order,
        // including 0 for kinds without one.
        int order = -7;
        EXPECT_EQ(DetectTextEncoding(order, c.bytes.data(), int64_t(c.bytes.size())), c.kind) << c.name;
        EXPECT_EQ(order, c.order) << c.name;
    }
    int order = -7;
    // A null buffer with a nonzero length is treated like empty input.
    EXPECT_EQ(DetectTextEncoding(order, nullptr, 10), EncodingUndetermined);
    EXPECT_EQ(order, 0);
}

// The facts are gathered in chunks of 64 KiB: state that spans a chunk boundary must carry over.
TEST(DetectTextEncoding, ChunkBoundaries) {
    const size_t kChunk = 64 * 1024;
    // Varied text with a CR LF cut by the first boundary and a UTF-8 character cut by the second one.
    std::string text;
    // Appends printable ASCII, cycling through 95 characters, until the text reaches the given
    // size.
    auto fill = [&](size_t upTo) {
        while (text.size() < upTo) text += char(0x20 + text.size() % 95);
    };
    // Stopping one byte short of the chunk size puts the CR in the last byte of the first chunk
    // and the LF in the first byte of the second.
    fill(kChunk - 1);
    text += "\r\n";
    fill(2 * kChunk - 1);
    // Likewise, the two-byte UTF-8 character starts at the last byte of the second chunk.
    text += "\xC3\xA9";
    fill(2 * kChunk + 101); // odd length: no UTF-16 or UTF-32 candidate
    int order = 0;
    EXPECT_EQ(DetectTextEncoding(order, text.data(), int64_t(text.size())), EncodingUtf8);
    ScratchFolder dir;
    const std::string path = dir.Write("chunks.txt", text);
    int style = 0;
    // Reading the same bytes from a file must give the same kind and must also report the CR LF
    // line ends.
    EXPECT_EQ(DetectFileEncoding(Utf16Path(path).c_str(), order, style), EncodingUtf8);
    EXPECT_EQ(style, LineEndCRLF);
    // A unit that only the direct reading refuses (0xFFFE) in a later chunk leaves the swapped reading.
    std::string units = Utf16BE(std::u16string(kChunk, u'\xE9E9')); // no UTF-8, no zero byte
    units += "\xFE\xFF";
    // Without a zero byte the text is not taken as UTF-16, and since it is not UTF-8 either, it
    // falls back to ANSI.
    EXPECT_EQ(DetectTextEncoding(order, units.data(), int64_t(units.size())), EncodingAnsi);
    units += std::string(2, '\0'); // a zero byte makes the candidate UTF-16
    EXPECT_EQ(DetectTextEncoding(order, units.data(), int64_t(units.size())), EncodingUtf16);
    // This byte is the FE of the pair appended earlier, which turns that unit into FF FF.
    units[units.size() - 4] = '\xFF'; // 0xFFFF: refused by both readings
    EXPECT_EQ(DetectTextEncoding(order, units.data(), int64_t(units.size())), EncodingAnsi);
}

TEST(DetectLineEndStyle, AllWidths) {
    const struct {
        std::u16string text;
        int style;
    } cases[] = {
        {u"a\nb\n", LineEndLF},     {u"\r\n\r\n", LineEndCRLF}, {u"\n\r", LineEndLFCR},
        {u"a\r\nb\n\rc", LineEndMixed}, {u"a\nb\rc\n", LineEndMixed}, {u"abc", LineEndNone},
        {u"a\rb", LineEndCR},       {u"", LineEndNone},         {u"\r\r\n", LineEndCRLF},
        {u"\n\n\r", LineEndLFCR},
    };
    for (const auto& c : cases) {
        std::string narrow;
        std::u16string swapped;
        std::u32string wide, wideSwapped;
        // Each ASCII text is also laid out as bytes, as byte-swapped 16-bit units, and as plain
        // and swapped 32-bit units. Shifting moves the ASCII value into the high byte, so '\n'
        // becomes 0x0A00 and 0x0A000000.
        for (char16_t u : c.text) {
            narrow += char(u);
            swapped += char16_t(u << 8);
            wide += char32_t(u);
            wideSwapped += char32_t(u) << 24;
        }
        const int64_t n = int64_t(c.text.size());
        EXPECT_EQ(DetectLineEndStyleA(narrow.data(), n), c.style);
        EXPECT_EQ(DetectLineEndStyleW(c.text.data(), n), c.style);
        EXPECT_EQ(DetectLineEndStyleW(swapped.data(), n), c.style);
        EXPECT_EQ(DetectLineEndStyle32(wide.data(), n), c.style);
        EXPECT_EQ(DetectLineEndStyle32(wideSwapped.data(), n), c.style);
    }
    // A CR in plain form followed by an LF in swapped form still counts as one CR LF pair.
    EXPECT_EQ(DetectLineEndStyleW(u"\r\x0A00", 2), LineEndCRLF); // the two forms pair up
}

TEST(DetectBom, Marks) {
    // FF FE 00 00 is the UTF-32LE mark only when all four bytes are present; with three, the same
    // bytes give the UTF-16LE mark.
    EXPECT_EQ(DetectBom("\xFF\xFE\0\0", 4), BomUtf32LE);
    EXPECT_EQ(DetectBom("\xFF\xFE\0", 3), BomUtf16LE);
    EXPECT_EQ(DetectBom("\0\0\xFE\xFF", 4), BomUtf32BE);
    EXPECT_EQ(DetectBom("\xEF\xBB\xBF", 3), BomUtf8);
    // An incomplete UTF-8 mark, a single byte and a null buffer all report no mark.
    EXPECT_EQ(DetectBom("\xEF\xBB", 2), BomNone);
    EXPECT_EQ(DetectBom("\xFE\xFF", 2), BomUtf16BE);
    EXPECT_EQ(DetectBom("\xFF", 1), BomNone);
    EXPECT_EQ(DetectBom(nullptr, 4), BomNone);
}

TEST(ValidityTests, Bytes) {
    // In these helpers the count comes first, and it bounds the scan.
    EXPECT_EQ(IsValidUtf8(4, "\xF0\x9F\x98\x80"), 1);
    EXPECT_EQ(IsValidUtf8(2, "\xF0\x9F"), 1); // cut off by the end
    EXPECT_EQ(IsValidUtf8(2, "\xC0\x80"), 1); // overlong forms are not examined
    // F8 cannot start any sequence, and in C3 41 the second byte is not a continuation byte, so
    // both fail.
    EXPECT_EQ(IsValidUtf8(1, "\xF8"), 0);
    EXPECT_EQ(IsValidUtf8(2, "\xC3\x41"), 0);
    EXPECT_EQ(IsValidUtf8(0, nullptr), 1);
    // Only the first count bytes are examined, so the high byte at index 2 is missed when the
    // count is 2.
    EXPECT_EQ(HasHighByte(3, "ab\x80"), 1);
    EXPECT_EQ(HasHighByte(2, "ab\x80"), 0);
    EXPECT_EQ(HasZeroByte(3, "a\0b"), 1);
    EXPECT_EQ(HasZeroByte(0, "\0"), 0);
    // A lone high surrogate passes the unit check, while the noncharacter FDD5 and the swapped
    // mark FFFE fail.
    EXPECT_EQ(IsValidUtf16Units(3, u"a\xD800z"), 1);
    EXPECT_EQ(IsValidUtf16Units(2, u"a\xFDD5"), 0);
    EXPECT_EQ(IsValidUtf16Units(1, u"\xFFFE"), 0);
    // For 32-bit units, 10FFFD passes, while the noncharacter 1FFFE and the surrogate DC00 fail.
    EXPECT_EQ(IsValidUtf32Units(2, U"a\x10FFFD"), 1);
    const char32_t bad[] = {0x41, 0x1FFFE};
    EXPECT_EQ(IsValidUtf32Units(2, bad), 0);
    const char32_t surrogate[] = {0xDC00};
    EXPECT_EQ(IsValidUtf32Units(1, surrogate), 0);
}

TEST(ClassifyTextFile, Files) {
    ScratchFolder dir;
    const struct {
        const char* name;
        std::string bytes;
        // Expected outputs use -1 for an order that does not apply and for the style of a binary
        // file.
        int kind, style, order, bom;
    } cases[] = {
        {"utf16.tmx", "\xFF\xFE" + Utf16LE(u"<tmx>\r\n</tmx>\r\n"), EncodingUtf16, LineEndCRLF, ByteOrderLE, BomUtf16LE},
        {"utf16be.txt", "\xFE\xFF" + Utf16BE(u"a\nb\n"), EncodingUtf16, LineEndLF, ByteOrderBE, BomUtf16BE},
        {"utf8.txt", "\xEF\xBB\xBFx\ny\n", EncodingUtf8, LineEndLF, -1, BomUtf8},
        {"ansi.txt", "plain\r\ntext\r\n", EncodingAnsi, LineEndCRLF, -1, BomNone},
        {"binary.bin", std::string(63, '\x01'), EncodingBinary, -1, -1, BomNone},
        {"utf32.txt", std::string("\xFF\xFE\0\0", 4) + Utf32(U"a\r\n", false), EncodingUtf32, LineEndCRLF, ByteOrderLE, BomUtf32LE},
        {"odd-length utf16.txt", "\xFF\xFE" + Utf16LE(u"<tmx>\r\n</tmx>\r\n") + "\n", EncodingBinary, -1, -1, BomNone},
        {"one.txt", "x", EncodingAnsi, LineEndNone, -1, BomNone},
        {"two.txt", "\n\n", EncodingAnsi, LineEndLF, -1, BomNone},
        {"three.txt", "\xE2\x82\xAC", EncodingUndetermined, LineEndNone, -1, BomNone},
        {"empty.txt", "", EncodingUndetermined, LineEndNone, -1, BomNone},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Write(c.name, c.bytes);
        // Every output is preset to 9, a value none of them takes, so the test sees that each call
        // writes all of its outputs.
        int kind = 9, style = 9, order = 9, bom = 9;
        ClassifyTextFile(CStrW(Utf16Path(path).c_str()), kind, style, order, bom);
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(style, c.style) << c.name;
        // ClassifyTextFile reports -1 as the order for kinds without one, where the Detect
        // functions write 0.
        EXPECT_EQ(order, c.order) << c.name;
        EXPECT_EQ(bom, c.bom) << c.name;
        int detectOrder = 9, detectStyle = 9;
        // DetectFileEncoding must agree with ClassifyTextFile on the kind for every file.
        EXPECT_EQ(DetectFileEncoding(Utf16Path(path).c_str(), detectOrder, detectStyle), c.kind) << c.name;
        // Without the line-end read, only a UTF-16 file with its mark leaves the style open.
        int kindOnly = 9, styleOnly = 9, orderOnly = 9, bomOnly = 9;
        ClassifyTextFileKind(CStrW(Utf16Path(path).c_str()), kindOnly, styleOnly, orderOnly, bomOnly);
        const bool marked16 = c.kind == EncodingUtf16 && (c.bom == BomUtf16LE || c.bom == BomUtf16BE);
        EXPECT_EQ(kindOnly, c.kind) << c.name;
        EXPECT_EQ(styleOnly, marked16 ? -1 : c.style) << c.name;
        EXPECT_EQ(orderOnly, c.order) << c.name;
        EXPECT_EQ(bomOnly, c.bom) << c.name;
        // The file's mark is read whatever the kind (ClassifyTextFile reports it for UTF-8, -16 and -32 only).
        EXPECT_EQ(DetectFileBom(CStrW(Utf16Path(path).c_str())), DetectBom(c.bytes.data(), int64_t(c.bytes.size()))) << c.name;
    }
    int kind = 9, style = 9, order = 9, bom = 9;
    // A missing file yields an undetermined kind, no line ends, order -1 and no mark.
    ClassifyTextFile(CStrW(Utf16Path(dir.Path("missing")).c_str()), kind, style, order, bom);
    EXPECT_EQ(kind, EncodingUndetermined);
    EXPECT_EQ(style, LineEndNone);
    EXPECT_EQ(order, -1);
    EXPECT_EQ(bom, BomNone);
    int detectOrder = 9, detectStyle = 9;
    EXPECT_EQ(DetectFileEncoding(Utf16Path(dir.Path("missing")).c_str(), detectOrder, detectStyle), EncodingUndetermined);
    // DetectFileEncoding writes order 0 and no line ends for the missing file, as it does for
    // other kinds without an order.
    EXPECT_EQ(detectOrder, 0);
    EXPECT_EQ(detectStyle, LineEndNone);
}

// Large marked files: the line ends of a pair cut by the pieces the file is read in (256 KiB) or by the
// 32-unit blocks of the scan count as in one reading of the whole text.
TEST(ClassifyTextFile, LineEndsAcrossPieces) {
    ScratchFolder dir;
    // 128 Ki units are 256 KiB of bytes, which is one read piece.
    constexpr size_t kPiece = 128 * 1024; // units
    const struct {
        std::vector<std::pair<size_t, std::u16string>> ends; // unit position, line end
        int style;
    } cases[] = {
        {{{kPiece - 1, u"\r\n"}}, LineEndCRLF},
        {{{kPiece - 1, u"\n\r"}}, LineEndLFCR},
        {{{kPiece - 1, u"\r\r\n"}, {2 * kPiece - 1, u"\n"}}, LineEndCRLF},
        {{{31, u"\r\n"}, {95, u"\n\r"}}, LineEndMixed},
        {{{63, u"\n"}, {64, u"\r"}, {500, u"\r\n"}}, LineEndMixed},
        {{{63, u"\n"}, {200, u"\n\n"}}, LineEndLF},
        {{{32, u"\r"}, {kPiece, u"\r"}}, LineEndCR},
        {{{40, u"\r\n"}, {kPiece + 7, u"\r"}}, LineEndCRLF},
        {{{40, u"\r\n"}, {kPiece + 7, u"\n"}}, LineEndCRLF},
        {{{40, u"\r"}, {kPiece + 7, u"\n"}}, LineEndMixed},
    };
    int n = 0;
    for (const auto& c : cases) {
        // The text is two pieces plus 100 units of 'a', with the first unit set to U+FEFF so that
        // both byte orders are written with a mark.
        std::u16string text(2 * kPiece + 100, u'a');
        text[0] = u'\xFEFF';
        // Each line end overwrites units at its position. For example, "\r\n" at kPiece - 1 puts
        // the CR in the last unit of the first piece and the LF in the first unit of the second,
        // and positions 31 and 63 do the same for the 32-unit blocks.
        for (const auto& [at, end] : c.ends) text.replace(at, end.size(), end);
        for (const bool bigEndian : {false, true}) {
            const std::string path =
                dir.Write("large" + std::to_string(n++) + ".txt", bigEndian ? Utf16BE(text) : Utf16LE(text));
            int kind = 9, style = 9, order = 9, bom = 9;
            ClassifyTextFile(CStrW(Utf16Path(path).c_str()), kind, style, order, bom);
            EXPECT_EQ(kind, EncodingUtf16) << n;
            EXPECT_EQ(style, c.style) << n;
            // The file result must also equal a single scan of the whole text in memory, mark
            // included.
            EXPECT_EQ(style, DetectLineEndStyleW(text.data(), int64_t(text.size()))) << n;
        }
        // The same text fed to the incremental scan in pieces of other sizes.
        for (const size_t piece : {size_t(7), size_t(1000), kPiece + 1}) {
            // Feed accumulates across calls, and Result gives the style of everything fed so far.
            CLineEndScanW scan;
            for (size_t at = 0; at < text.size(); at += piece)
                scan.Feed(text.data() + at, int64_t(std::min(piece, text.size() - at)));
            EXPECT_EQ(scan.Result(), c.style) << n << " " << piece;
        }
    }
}

// A file is classified as it is read, in pieces of 256 KiB: what ties bytes of two pieces (the declaration an ASCII
// text is told by, a UTF-8 character, a CR LF) and the byte counts of the last step come out as for the whole text.
TEST(ClassifyTextFile, PiecesGiveTheKindOfTheWholeText) {
    // Here a piece is 256 KiB of bytes.
    constexpr size_t kPiece = 256 * 1024;
    const std::string declaration = "encoding=\"utf-8\"";
    // Printable ASCII, varied, up to n bytes (odd lengths: no 16- or 32-bit candidate).
    auto ascii = [](size_t n) {
        std::string t;
        while (t.size() < n) t += char(0x20 + (t.size() * 7) % 95);
        return t;
    };
    // Overwrites bytes of a copy starting at at, keeping its length, so each case keeps the size
    // it was built with.
    auto with = [](std::string t, size_t at, const std::string& part) { return t.replace(at, part.size(), part); };
    std::string utf8;
    while (utf8.size() < 3 * kPiece) utf8 += "<seg>Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln \xE2\x82\xAC</seg>\r\n";
    utf8 += "x";
    // The declaration at kPiece - 7 straddles the first cut; at kPiece + 1 in a text of kPiece +
    // 17 bytes, it ends on the last byte. The UTF-8 character at kPiece - 1 is split one byte on
    // each side of the cut.
    const struct {
        const char* name;
        std::string bytes;
        int kind;
    } cases[] = {
        {"declaration across the first cut", with(ascii(kPiece + 1001), kPiece - 7, declaration), EncodingUtf8},
        {"declaration in the second piece", with(ascii(2 * kPiece + 3), kPiece + 100, declaration), EncodingUtf8},
        {"declaration at the very end", with(ascii(kPiece + 17), kPiece + 1, declaration), EncodingUtf8},
        {"no declaration", ascii(2 * kPiece + 5), EncodingAnsi},
        {"UTF-8 character across the first cut", with(ascii(kPiece + 9), kPiece - 1, "\xC3\xA9"), EncodingUtf8},
        {"UTF-8 text of three pieces and more", utf8, EncodingUtf8},
        {"UTF-16 without a mark", Utf16LE(std::u16string(kPiece, u'x') + u"\r\n"), EncodingUtf16},
    };
    ScratchFolder dir;
    for (const auto& c : cases) {
        const std::string path = dir.Write("large.txt", c.bytes);
        int order = 9, style = 9;
        // The in-memory detector, the file detector and ClassifyTextFile below must all give the
        // same kind.
        EXPECT_EQ(DetectTextEncoding(order, c.bytes.data(), int64_t(c.bytes.size())), c.kind) << c.name;
        EXPECT_EQ(DetectFileEncoding(Utf16Path(path).c_str(), order, style), c.kind) << c.name;
        int kind = 9, bom = 9, error = 9;
        // The optional error output is preset to 9 and must come back 0 for these readable files.
        ClassifyTextFile(CStrW(Utf16Path(path).c_str()), kind, style, order, bom, &error);
        EXPECT_EQ(kind, c.kind) << c.name;
        EXPECT_EQ(error, 0) << c.name;
        // The reported style is checked against a one-pass scan at the width of the kind: 16-bit
        // units for UTF-16, and bytes otherwise.
        const int bytesStyle = c.kind == EncodingUtf16 ? DetectLineEndStyleW(reinterpret_cast<const char16_t*>(c.bytes.data()), int64_t(c.bytes.size() / 2))
                                                       : DetectLineEndStyleA(c.bytes.data(), int64_t(c.bytes.size()));
        EXPECT_EQ(style, bytesStyle) << c.name;
    }
}

} // namespace
