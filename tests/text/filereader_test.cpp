// Reading files in pieces, and the readings of other programs' files built on it, while another program cuts the
// file short and writes a little into it in place.
#include "text/filereader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cut_while_read.h"
#include "tests/text/textfile_fixture.h"
#include "text/detect.h"
#include "text/mappedfile.h"

namespace {

constexpr uint64_t kPiece = CFileReader::kPieceBytes;

CStrW Wide(const std::string& path) { return CStrW{CStrA(path.c_str())}; }

std::string ReadTestFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Varied bytes: no two pieces alike.
std::string Bytes(size_t n) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i)
        bytes[i] = char((i * 131 + i / 4093) & 0xFF);
    return bytes;
}

TEST(FileReader, ReadsInPiecesAndSaysWhenTheFileEndsEarly) {
    ScratchFolder dir;
    const std::string bytes = Bytes(2 * kPiece + 1000);
    const std::string path = dir.Write("file.bin", bytes);
    CFileReader reader;
    ASSERT_TRUE(reader.Open(path.c_str()));
    EXPECT_EQ(reader.GetSize(), bytes.size());
    std::string read;
    std::vector<uint64_t> offsets;
    EXPECT_TRUE(reader.ForEachPiece(0, reader.GetSize(), [&](const unsigned char* p, size_t n, uint64_t at) {
        offsets.push_back(at);
        read.append(reinterpret_cast<const char*>(p), n);
        return true;
    }));
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(offsets, (std::vector<uint64_t>{0, kPiece, 2 * kPiece}));
    EXPECT_TRUE(reader.EndsAt(bytes.size()));

    // Another program cuts the file to 100 bytes after the first piece was read: the second read finds it ended.
    {
        CutWhileRead cut(path, kPiece, bytes.substr(0, 100));
        read.clear();
        EXPECT_FALSE(reader.ForEachPiece(0, reader.GetSize(), [&](const unsigned char* p, size_t n, uint64_t) {
            read.append(reinterpret_cast<const char*>(p), n);
            return true;
        }));
        EXPECT_TRUE(cut.Done());
    }
    EXPECT_EQ(read, bytes.substr(0, kPiece));
    EXPECT_EQ(reader.Error(), CFileReader::kChanged);
    char one[2];
    EXPECT_FALSE(reader.ReadAt(one, 2, 99));
    EXPECT_EQ(reader.Error(), CFileReader::kChanged);

    // A file that goes on after the size it had is found too; folders and missing files are not opened.
    dir.Write("file.bin", bytes + "more");
    EXPECT_FALSE(reader.EndsAt(bytes.size()));
    EXPECT_EQ(reader.Error(), CFileReader::kChanged);
    EXPECT_FALSE(reader.Open(dir.Path().c_str()));
    EXPECT_EQ(reader.Error(), EINVAL);
    EXPECT_FALSE(reader.Open(dir.Path("missing").c_str()));
    EXPECT_EQ(reader.Error(), ENOENT);
}

// The encoding checks of a file that another program cuts short while they read it, before their first read and
// after their first piece: no fault, kind 0 and the change said, as for a file that cannot be read. The copy of a
// file made for a reader of its lines is refused.
TEST(FileReader, FileClassificationsOfAFileCutShortWhileItIsRead) {
    std::string utf8;
    while (utf8.size() < 2 * kPiece + 5000)
        utf8 += "<seg>Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln</seg>\n";
    std::string ascii;
    while (ascii.size() < 2 * kPiece + 5001)
        ascii += "<tu><seg>Plain text</seg></tu>\r\n";
    const std::string utf16 = Utf16LE(std::u16string(kPiece, u'x') + u"\r\n");
    const struct {
        const char* name;
        std::string bytes;
        int kind; // as read whole
    } files[] = {
        {"UTF-8", utf8, EncodingUtf8},
        {"ASCII", ascii, EncodingAnsi},
        {"UTF-16 without a mark", utf16, EncodingUtf16},
    };
    const std::string small = "<tmx version=\"1.4\"/>\n"; // what the other program writes
    ScratchFolder dir;
    for (const auto& f : files) {
        for (const uint64_t at : {uint64_t(0), kPiece}) {
            SCOPED_TRACE(std::string(f.name) + ", cut at " + std::to_string(at));
            const std::string path = dir.Write("cut.txt", f.bytes);
            int kind = 9, style = 9, order = 9, bom = 9, error = 9;
            ClassifyTextFile(Wide(path), kind, style, order, bom);
            ASSERT_EQ(kind, f.kind);
            {
                CutWhileRead cut(path, at, small);
                ClassifyTextFile(Wide(path), kind, style, order, bom, &error);
                EXPECT_TRUE(cut.Done());
            }
            EXPECT_EQ(kind, EncodingUndetermined);
            EXPECT_EQ(style, LineEndNone);
            EXPECT_EQ(error, CFileReader::kChanged);
            EXPECT_EQ(ReadTestFile(path), small);

            dir.Write("cut.txt", f.bytes);
            {
                CutWhileRead cut(path, at, small);
                ClassifyTextFileKind(Wide(path), kind, style, order, bom, &error);
            }
            EXPECT_EQ(kind, EncodingUndetermined);
            EXPECT_EQ(error, CFileReader::kChanged);

            dir.Write("cut.txt", f.bytes);
            {
                CutWhileRead cut(path, at, small);
                EXPECT_EQ(DetectFileEncoding(Wide(path).GetBuffer(), order, style), EncodingUndetermined);
            }
            EXPECT_EQ(order, ByteOrderNone);
            EXPECT_EQ(style, LineEndNone);

            if (at == 0) { // the copy is read in one read
                dir.Write("cut.txt", f.bytes);
                CutWhileRead cut(path, at, small);
                CMappedLineReader lines;
                EXPECT_EQ(lines.Open(path.c_str()), nullptr);
            }
        }
    }
    // The mark is read from the head alone: a file cut before it is read has none.
    const std::string path = dir.Write("marked.txt", "\xEF\xBB\xBF" + utf8);
    CutWhileRead cut(path, 0);
    EXPECT_EQ(DetectFileBom(Wide(path)), BomNone);
}

} // namespace
