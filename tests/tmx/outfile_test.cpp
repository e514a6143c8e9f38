#include "tmx/outfile.h"
#include "tests/text/unit_text.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The UTF-16LE bytes of an ASCII text, with the byte-order mark in front.
std::string Utf16File(const std::string& text) {
    std::string out = "\xFF\xFE";
    for (char c : text) {
        out += c;
        out += '\0';
    }
    return out;
}

class OutFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "outfile-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    size_t EntryCount() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    fs::path dir;
};

TEST_F(OutFileTest, WritesMarkLinesAndEscapes) {
    const fs::path target = dir / "out.txt";
    CUtf16OutFile out;
    ASSERT_EQ(out.Open(W(target.string())), 1);
    out.PutLiteral(u"<a>");
    out.NewLine();
    EXPECT_EQ(out.PutTrimmedLine(u" \t x y\t ", 8, true), 1);
    EXPECT_EQ(out.PutTrimmedLine(u" \t ", 3, true), 0);
    EXPECT_EQ(out.PutTrimmedLine(u" \t ", 3, false), 1);
    out.PutXmlEscaped(W("a&b<c>\"d\""), false);
    out.NewLine();
    out.PutXmlEscaped(W("a&b<c>\"d\""), true);
    out.NewLine();
    out.PutLine(nullptr, 0); // an empty text with no buffer behind it (an empty vector's data)
    EXPECT_FALSE(fs::exists(target)); // nothing is in place before Close
    ASSERT_EQ(out.Close(), 1);
    EXPECT_EQ(ReadBytes(target),
              Utf16File("<a>\r\nx y\r\n\r\na&amp;b&lt;c&gt;\"d\"\r\na&amp;b&lt;c&gt;&quot;d&quot;\r\n\r\n"));
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(OutFileTest, TextsLargerThanTheBufferArriveWhole) {
    const fs::path target = dir / "big.txt";
    CStrW big;
    big.Fill(3 << 20, u'x');
    big.SetAt(0, u'a');
    big.SetAt(-1, u'z');
    CUtf16OutFile out;
    ASSERT_EQ(out.Open(W(target.string())), 1);
    out.Put(u'<');
    out.Put(big);
    for (int i = 0; i < 100000; ++i)
        out.PutLiteral(u"0123456789");
    ASSERT_EQ(out.Close(), 1);
    const std::string bytes = ReadBytes(target);
    ASSERT_EQ(bytes.size(), 2u + 2u * (1u + (3u << 20) + 1000000u));
    EXPECT_EQ(bytes.substr(0, 6), std::string("\xFF\xFE<\0a\0", 6));
    EXPECT_EQ(bytes.substr(2 + 2 * (3 << 20), 4), std::string("z\0" "0\0", 4));
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string("8\0" "9\0", 4));
}

// Files written one after another, each by an output file that takes over the buffer of the one before: every
// size around the first buffer's arrives whole, one unit at a time or in pieces, and so does a second file of a
// writer whose buffer grew.
TEST_F(OutFileTest, FilesOneAfterAnotherArriveWhole) {
    const fs::path target = dir / "next.txt";
    auto expected = [](size_t units) {
        std::string text;
        for (size_t i = 0; i < units; ++i)
            text += char('a' + i % 26);
        return Utf16File(text);
    };
    auto write = [](CUtf16OutFile& out, const fs::path& path, size_t units, bool oneByOne) {
        ASSERT_EQ(out.Open(W(path.string())), 1);
        for (size_t i = 0; i < units; ++i) {
            const char16_t c = char16_t(u'a' + i % 26);
            if (oneByOne)
                out.Put(c);
            else
                out.Put(&c, 1);
        }
        ASSERT_EQ(out.Close(), 1);
    };
    for (const bool oneByOne : {true, false}) {
        for (const size_t units : {size_t(0), size_t(1), size_t(4094), size_t(4095), size_t(4096), size_t(8191),
                                   size_t(8192), size_t(40000)}) {
            SCOPED_TRACE(units);
            CUtf16OutFile out;
            write(out, target, units, oneByOne);
            EXPECT_EQ(ReadBytes(target), expected(units));
            write(out, target, 3, oneByOne);
            EXPECT_EQ(ReadBytes(target), expected(3));
        }
    }
}

// Room at the end of the buffer: made by writing the buffer out when too little is left, refused when larger than
// the buffer; only what Advance keeps of it is written.
TEST_F(OutFileTest, RoomAtTheEndOfTheBuffer) {
    const fs::path target = dir / "room.txt";
    CStrW fill;
    fill.Fill((1 << 20) - 5, u'x'); // with the byte-order mark, 4 units of the buffer are left
    CUtf16OutFile out;
    ASSERT_EQ(out.Open(W(target.string())), 1);
    out.Put(fill);
    char16_t* room = out.Room(8);
    ASSERT_NE(room, nullptr);
    std::copy_n(u"abcdefgh", 8, room);
    out.Advance(3);
    EXPECT_EQ(out.Room((size_t(1) << 20) + 1), nullptr);
    out.Put(u'z');
    ASSERT_EQ(out.Close(), 1);
    const std::string bytes = ReadBytes(target);
    ASSERT_EQ(bytes.size(), 2u * (1u + ((1u << 20) - 5u) + 4u));
    EXPECT_EQ(bytes.substr(bytes.size() - 10), std::string("x\0a\0b\0c\0z\0", 10));
}

TEST_F(OutFileTest, UnclosedOrDiscardedFileLeavesTargetAlone) {
    const fs::path target = dir / "keep.txt";
    std::ofstream(target, std::ios::binary) << "old";
    {
        CUtf16OutFile out;
        ASSERT_EQ(out.Open(W(target.string())), 1);
        out.PutLiteral(u"new");
    }
    CUtf16OutFile out;
    ASSERT_EQ(out.Open(W(target.string())), 1);
    out.PutLiteral(u"new");
    out.Discard();
    EXPECT_EQ(out.Close(), 0);
    EXPECT_EQ(ReadBytes(target), "old");
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(OutFileTest, FolderTargetIsRefused) {
    fs::create_directory(dir / "sub");
    CUtf16OutFile out;
    EXPECT_EQ(out.Open(W((dir / "sub").string())), 0);
    out.PutLiteral(u"x");
    EXPECT_EQ(out.Close(), 0);
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_EQ(EntryCount(), 1u);
}

// A write that fails part way (the file-size limit of a child process) gives 0 and leaves the target as it was.
TEST_F(OutFileTest, FailedWriteLeavesTargetAndRemovesTheNewFile) {
    const fs::path target = dir / "limited.txt";
    std::ofstream(target, std::ios::binary) << "old";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1 << 20, 1 << 20};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CUtf16OutFile out;
        if (!out.Open(W(target.string())))
            ::_exit(3);
        for (int i = 0; i < (1 << 20); ++i)
            out.PutLiteral(u"line\r\n");
        const int failedBeforeClose = out.Failed() ? 1 : 0;
        ::_exit(out.Close() == 0 && failedBeforeClose ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadBytes(target), "old");
    EXPECT_EQ(EntryCount(), 1u);
}

} // namespace
