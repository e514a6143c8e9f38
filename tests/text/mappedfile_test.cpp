// Mapped files and the line-indexed reader.
#include "text/mappedfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <new>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/alloc_faults.h"
#include "tests/text/textfile_fixture.h"
#include "tests/text/unit_text.h"

namespace {

using Spans = std::vector<std::pair<int, int>>;

Spans SpansOf(const CMappedLineReader& r) {
    Spans out;
    for (int i = 0; i < r.GetLineCount(); ++i) out.emplace_back(r.GetLines().ElementAt(i).start, r.GetLines().ElementAt(i).length);
    return out;
}

struct ReaderCase {
    const char* name;
    std::string bytes;
    Spans spans;
};

TEST(MappedLineReader, IndexesLines) {
    const std::string bom = "\xFF\xFE";
    const ReaderCase cases[] = {
        {"bom crlf", bom + Utf16LE(u"a\r\nb"), {{1, 1}, {4, 1}}},
        {"bom crlf final break", bom + Utf16LE(u"a\r\nb\r\n"), {{1, 1}, {4, 1}}},
        {"empty line", Utf16LE(u"a\r\n\r\nb"), {{0, 1}, {3, 0}, {5, 1}}},
        {"lf only", Utf16LE(u"a\n\nb"), {{0, 1}, {2, 0}, {3, 1}}},
        {"lone lf at line start", Utf16LE(u"ab\r\n\nc\r\nd"), {{0, 2}, {4, 2}, {8, 1}}},
        {"lone lf inside", Utf16LE(u"a\nb\r\nc"), {{0, 3}, {5, 1}}},
        {"swapped units at line start", Utf16LE(u"a\r\n\x0D00z\r\nb"), {{0, 1}, {3, 2}, {7, 1}}},
        {"bom only", bom, {}},
        {"one byte", "a", {}},
        {"odd trailing byte", Utf16LE(u"ab\nc") + "x", {{0, 2}, {3, 1}}},
        {"big-endian mark is a unit", "\xFE\xFF" + Utf16LE(u"a"), {{0, 2}}},
    };
    ScratchFolder dir;
    for (const ReaderCase& c : cases) {
        const std::string path = dir.Write("f.txt", c.bytes);
        CMappedLineReader r;
        EXPECT_NE(r.Open(path.c_str()), nullptr) << c.name;
        EXPECT_EQ(SpansOf(r), c.spans) << c.name;
    }
}

TEST(MappedLineReader, GetLine) {
    ScratchFolder dir;
    const std::string path = dir.Write("f.txt", "\xFF\xFE" + Utf16LE(u"first\r\n\r\nlast\r\n"));
    CMappedLineReader r(path.c_str());
    ASSERT_EQ(r.GetLineCount(), 3);
    CStrW line(u"old");
    EXPECT_EQ(Text(r.GetLine(0, line)), u"first");
    EXPECT_EQ(Text(r.GetLine(1, line)), u"");
    EXPECT_EQ(Text(r.GetLine(-1, line)), u"last");
    EXPECT_EQ(Text(r.GetLine(3, line)), u"");
    EXPECT_EQ(Text(r.GetLine(-2, line)), u"");
    EXPECT_EQ(Text(r.GetLineCopy(-1)), u"last");
    EXPECT_EQ(Text(r.GetLineCopy(99)), u"");
    EXPECT_EQ(Text(r.GetFirstLine()), u"first");

    r.Close();
    EXPECT_EQ(r.GetLineCount(), 0);
    EXPECT_EQ(r.GetView(), nullptr);
    EXPECT_EQ(Text(r.GetLine(0, line)), u"");
    EXPECT_EQ(Text(r.GetLine(-1, line)), u"");
}

TEST(MappedLineReader, ReopenAndFailures) {
    ScratchFolder dir;
    const std::string two = dir.Write("two.txt", Utf16LE(u"a\nb"));
    const std::string empty = dir.Write("empty.txt", "");
    CMappedLineReader r;
    ASSERT_NE(r.Open(two.c_str()), nullptr);
    EXPECT_EQ(r.GetLineCount(), 2);
    EXPECT_EQ(r.Open(empty.c_str()), nullptr); // an empty file cannot be mapped
    EXPECT_EQ(r.GetLineCount(), 0);
    EXPECT_EQ(r.GetView(), nullptr);
    EXPECT_EQ(r.Open(dir.Path("missing").c_str()), nullptr);
    EXPECT_EQ(r.Open(dir.Path("").c_str()), nullptr); // a folder
    EXPECT_EQ(r.Open(static_cast<const char*>(nullptr)), nullptr);
    ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(r.Open(dir.Path("fifo").c_str()), nullptr); // refused without waiting for a writer
    ASSERT_NE(r.Open(two.c_str()), nullptr);
    EXPECT_EQ(r.GetLineCount(), 2);
}

// The reader holds its own copy of the text: the file rewritten in place with other text, shortened or emptied
// by another program changes no line it gives. Its stamp is the file's when it was read, and tells each change.
TEST(MappedLineReader, KeepsItsOwnCopyOfTheFile) {
    ScratchFolder dir;
    std::u16string text;
    for (int i = 0; i < 5000; ++i) text += u"line " + std::u16string(1, char16_t(u'a' + i % 26)) + u"\r\n";
    const std::string path = dir.Write("doc.txt", Utf16LE(text));
    CMappedLineReader r;
    ASSERT_NE(r.Open(path.c_str()), nullptr);
    FileStamp stamp;
    ASSERT_TRUE(ReadFileStamp(path.c_str(), stamp));
    EXPECT_EQ(r.GetStamp(), stamp);
    const std::pair<const char*, off_t> changes[] = {{"rewritten", -1}, {"shortened", 1000}, {"emptied", 0}};
    for (const auto& [name, size] : changes) {
        SCOPED_TRACE(name);
        if (size < 0)
            dir.Write("doc.txt", Utf16LE(std::u16string(text.size(), u'x')));
        else
            ASSERT_EQ(truncate(path.c_str(), size), 0);
        FileStamp now;
        ASSERT_TRUE(ReadFileStamp(path.c_str(), now));
        EXPECT_FALSE(now == r.GetStamp());
        ASSERT_EQ(r.GetLineCount(), 5000);
        CStrW line;
        EXPECT_EQ(std::u16string(r.GetLine(4999, line).GetBuffer()), u"line h"); // 4999 % 26 == 7
        EXPECT_EQ(std::u16string(r.GetLine(0, line).GetBuffer()), u"line a");
    }
}

TEST(MappedLineReader, WidePathAndTableSize) {
    ScratchFolder dir;
    std::u16string text;
    for (int i = 0; i < 20000; ++i) text += u"line\r\n";
    const std::string path = dir.Write("\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80.txt", Utf16LE(text));
    std::u16string wide;
    for (char c : dir.Path("")) wide += char16_t(static_cast<unsigned char>(c));
    wide += u"\u00E4\u20AC\U0001F600.txt";
    CMappedLineReader r;
    ASSERT_NE(r.Open(wide.c_str()), nullptr);
    EXPECT_EQ(r.GetLineCount(), 20000);
    EXPECT_EQ(r.GetLines().ElementAt(-1).start, 19999 * 6);
    // One span per line, rounded up to a page.
    EXPECT_LE(r.GetLines().GetCapacityBytes(), 20000 * sizeof(LineSpan) + size_t(sysconf(_SC_PAGESIZE)));
}

// Runs body in a child process whose address space is limited to what it holds and extra bytes more; body's exit
// code, or -1.
int InChildWithAddressSpace(uint64_t extra, const std::function<int()>& body) {
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
        _exit(alloc_faults::LimitAddressSpace(extra) ? body() : 90);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Memory that cannot be had for the copy of the file or for its line index throws std::bad_alloc, the reader
// closed: a load must not take it for a file without lines, as it takes the null of a missing or empty file.
TEST(MappedLineReader, MemoryShortForTheCopyOrTheIndexThrows) {
    ScratchFolder dir;
    std::u16string text;
    for (int i = 0; i < 200000; ++i) text += u"line\r\n"; // 2.4 MB of text, 1.6 MB of index
    const std::string path = dir.Write("doc.txt", Utf16LE(text));
    CMappedFile copy;
    ASSERT_NE(copy.OpenCopyA(path.c_str()), nullptr);
    const struct {
        const char* name;
        std::function<const void*(CMappedLineReader&)> open;
    } cases[] = {
        {"the copy", [&](CMappedLineReader& r) { return r.Open(path.c_str()); }},
        {"the index of a copy taken over", [&](CMappedLineReader& r) { return r.Open(copy); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int code = InChildWithAddressSpace(256 << 10, [&] {
            CMappedLineReader r;
            try {
                c.open(r);
            } catch (const std::bad_alloc&) {
                return r.GetView() == nullptr && r.GetLineCount() == 0 ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(code, 0);
    }
}

// Why a file cannot be mapped.
TEST(MappedFile, ErrorTellsWhyAFileCannotBeMapped) {
    ScratchFolder dir;
    const std::pair<std::string, int> cases[] = {
        {dir.Write("empty.txt", ""), CMappedFile::kEmpty},
        {dir.Path("missing"), ENOENT},
        {dir.Path(""), EISDIR},
    };
    CMappedFile f;
    for (const auto& [path, error] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(f.OpenA(path.c_str()), nullptr);
        EXPECT_EQ(f.Error(), error);
    }
    ASSERT_NE(f.OpenA(dir.Write("one.txt", "a").c_str()), nullptr);
    EXPECT_EQ(f.Error(), 0);
}

TEST(MappedFile, RefusesFilesOf2To31UnitsOrMore) {
    ScratchFolder dir;
    const std::string big = dir.Path("big");
    const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(CMappedFile::kMaxMappedBytes)), 0); // sparse: takes no disk space
    CMappedFile f;
    EXPECT_EQ(f.OpenA(big.c_str()), nullptr);
    EXPECT_EQ(f.Error(), EFBIG);
    EXPECT_EQ(f.GetSize(), 0u);
    CMappedLineReader r;
    EXPECT_EQ(r.Open(big.c_str()), nullptr);
    ASSERT_EQ(ftruncate(fd, off_t(CMappedFile::kMaxMappedBytes - 1)), 0); // 2^31 - 1 units and a byte
    close(fd);
    EXPECT_NE(f.OpenA(big.c_str()), nullptr);
    EXPECT_EQ(f.GetSize(), CMappedFile::kMaxMappedBytes - 1);
}

TEST(MappedFile, WriteTo) {
    ScratchFolder dir;
    const std::string src = dir.Write("src", "payload");
    const std::string dst = dir.Write("dst", "older and longer content");
    chmod(dst.c_str(), 0640);
    CMappedFile f;
    EXPECT_EQ(f.WriteToA(dst.c_str()), 0); // nothing mapped
    ASSERT_NE(f.OpenA(src.c_str()), nullptr);
    ASSERT_EQ(f.WriteToA(dst.c_str()), 1);
    std::ifstream in(dst, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "payload");
    struct stat st {};
    ASSERT_EQ(stat(dst.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the replaced file keeps its permissions

    std::u16string wide;
    for (char c : dir.Path("new")) wide += char16_t(c);
    EXPECT_EQ(f.WriteToW(wide.c_str()), 1);
    EXPECT_EQ(f.WriteToA(dir.Path("no/such/folder").c_str()), 0);
    EXPECT_EQ(f.WriteToA(dir.Path("").c_str()), 0); // a folder is not replaced
    // Nothing but the three files is left behind.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path(""))) files += e.is_regular_file();
    EXPECT_EQ(files, 3);
}

} // namespace
