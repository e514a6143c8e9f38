#include "tools/recode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/tmpfs_folder.h"
#include "tests/xml_parsers.h"
#include "text/detect.h"
#include "text/encoding.h"

namespace fs = std::filesystem;

namespace {

class RecodeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/recode_test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_, fs::perms::owner_all, ec);
        fs::remove_all(dir_, ec);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Recodes bytes in the given direction and returns the target's bytes.
    std::string Recode(const std::string& bytes, int direction) {
        Write(Path("in"), bytes);
        last_ = RecodeFile(Path("in"), Path("out"), direction);
        EXPECT_TRUE(last_.ok) << last_.reason;
        return Read(Path("out"));
    }
    std::string dir_;
    RecodeResult last_; // the result of the last Recode
};

// UTF-16LE bytes of the whole input decoded at once by the library's codec: what a chunked run must equal.
std::string WholeUtf16(const std::string& utf8) {
    int units = 0;
    std::unique_ptr<char16_t[], void (*)(void*)> out(
        static_cast<char16_t*>(ConvertEncoding(utf8.data(), ConvUtf8ToUtf16, 0, static_cast<int>(utf8.size()),
                                               &units)),
        FreeConverted);
    return std::string("\xFF\xFE", 2) + std::string(reinterpret_cast<const char*>(out.get()), units * 2u);
}

std::string Utf16Bytes(const std::u16string& s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

} // namespace

TEST_F(RecodeTest, EmptySourceGivesOnlyTheMark) {
    EXPECT_EQ(Recode("", RecodeUtf8ToUtf16), std::string("\xFF\xFE", 2));
    EXPECT_EQ(Recode("", RecodeUtf16ToUtf8), "\xEF\xBB\xBF");
}

TEST_F(RecodeTest, Utf8MarkIsNotCopied) {
    EXPECT_EQ(Recode("\xEF\xBB\xBF<a>", RecodeUtf8ToUtf16), "\xFF\xFE" + Utf16Bytes(u"<a>"));
}

TEST_F(RecodeTest, ExactlyOneChunkRecodesCompletely) {
    std::string text(RecodeChunk - 1, 'x');
    text += '>';
    std::string out = Recode(text, RecodeUtf8ToUtf16);
    ASSERT_EQ(out.size(), 2u + 2u * RecodeChunk);
    EXPECT_EQ(out.substr(out.size() - 2), std::string(">\0", 2));
}

TEST_F(RecodeTest, ChunkBoundariesNeverChangeTheResult) {
    // Sequences, valid and broken, placed across the first chunk boundary; a chunked run must give
    // what decoding the whole input at once gives.
    const std::string tails[] = {
        "\xE2\x82\xAC",     // three-byte character
        "\xF0\x9F\x98\x80", // four-byte character
        "\xE2\x82",         // truncated sequence followed by ASCII
        "\x80\x80\x80\x80", // stray continuation bytes
        "\xC3",             // lone lead byte
        "\xED\xA0\x80",     // encoded surrogate
    };
    for (const std::string& tail : tails) {
        for (int shift = 1; shift <= 4; ++shift) {
            std::string text(RecodeChunk - shift, 'a');
            text += tail;
            text += "z\xC3\xA9";
            EXPECT_EQ(Recode(text, RecodeUtf8ToUtf16), WholeUtf16(text)) << "shift " << shift;
            // The invalid bytes are counted once, as decoding the whole input counts them.
            size_t invalid = 0;
            std::u16string units(text.size(), u'\0');
            Utf8ToUtf16(text.data(), text.size(), units.data(), &invalid);
            EXPECT_EQ(last_.invalidBytes, invalid) << "shift " << shift;
        }
    }
}

TEST_F(RecodeTest, HighByteRunsAreDecodedOnceWhole) {
    // 333,333 euro signs fill 999,999 bytes; the next one is cut after its lead byte.
    std::string text;
    for (int i = 0; i < 333334; ++i) text += "\xE2\x82\xAC";
    std::string out = Recode(text, RecodeUtf8ToUtf16);
    EXPECT_EQ(out, "\xFF\xFE" + Utf16Bytes(std::u16string(333334, u'\u20AC')));
}

TEST_F(RecodeTest, Latin1InputStaysBoundedAndMatchesWholeDecoding) {
    std::string text;
    for (int i = 0; i < 2 * RecodeChunk + 17; ++i) text += static_cast<char>(0xA0 + i % 64);
    EXPECT_EQ(Recode(text, RecodeUtf8ToUtf16), WholeUtf16(text));
}

TEST_F(RecodeTest, SurrogatePairAcrossUnitChunks) {
    std::u16string text(RecodeChunk - 1, u'a');
    text += u"\U0001F600";
    text += u"b";
    std::string out = Recode("\xFF\xFE" + Utf16Bytes(text), RecodeUtf16ToUtf8);
    EXPECT_EQ(out, "\xEF\xBB\xBF" + std::string(RecodeChunk - 1, 'a') + "\xF0\x9F\x98\x80" + "b");
}

TEST_F(RecodeTest, OddByteCountDropsTheLastByte) {
    EXPECT_EQ(Recode("\xFF\xFE" + Utf16Bytes(u"ab") + "c", RecodeUtf16ToUtf8), "\xEF\xBB\xBF" "ab");
}

// A UTF-16 source that is cut short (an odd last byte, a surrogate pair cut after its first unit, also at the end of
// a full chunk) or holds lone surrogates is recoded, each lone surrogate as U+FFFD and the odd byte left out, and
// the run counts what it replaced or left out so that the user is told, as for invalid UTF-8 bytes.
TEST_F(RecodeTest, TruncatedOrBrokenUtf16IsRecodedAndReported) {
    const char16_t high = 0xD83D, low = 0xDE00;
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string oddNote = "The file ends in the middle of a UTF-16 unit: its last byte was left out.";
    const std::string oneNote =
        "1 unit that is not valid UTF-16 (a surrogate without its partner) was replaced by the character U+FFFD.";
    const struct {
        const char* name;
        std::string source; // after the mark
        std::string recoded; // after the mark
        uint64_t invalidUnits;
        bool droppedByte;
        std::string note;
    } cases[] = {
        {"whole pair", Utf16Bytes({u'a', high, low}), "a\xF0\x9F\x98\x80", 0, false, ""},
        {"odd last byte", Utf16Bytes(u"ab") + "c", "ab", 0, true, oddNote},
        {"only an odd byte", "c", "", 0, true, oddNote},
        {"pair cut after its first unit", Utf16Bytes({u'a', high}), "a" + fffd, 1, false, oneNote},
        {"pair cut inside its second unit", Utf16Bytes({u'a', high}) + std::string(1, '\0'), "a" + fffd, 1, true,
         oneNote + "\n" + oddNote},
        {"lone surrogates inside", Utf16Bytes({low, u'a', high, high, low, u'b'}),
         fffd + "a" + fffd + "\xF0\x9F\x98\x80" "b", 2, false,
         "2 units that are not valid UTF-16 (surrogates without their partners) were replaced by the character "
         "U+FFFD."},
        {"pair cut at the end of a full chunk", Utf16Bytes(std::u16string(RecodeChunk - 1, u'a') + high),
         std::string(RecodeChunk - 1, 'a') + fffd, 1, false, oneNote},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Recode("\xFF\xFE" + c.source, RecodeUtf16ToUtf8), "\xEF\xBB\xBF" + c.recoded);
        EXPECT_EQ(last_.invalidUnits, c.invalidUnits);
        EXPECT_EQ(last_.droppedByte, c.droppedByte);
        EXPECT_EQ(last_.invalidBytes, 0u);
        EXPECT_EQ(RecodeNote(last_), c.note);
    }
    // The other direction tells its invalid bytes alone.
    Recode("<seg>a\xFF</seg>", RecodeUtf8ToUtf16);
    EXPECT_EQ(RecodeNote(last_), "1 byte that is not valid UTF-8 was replaced by the character U+FFFD.");
}

// A target that exists and that the user may not write (a write-protected file, or one of another user, in a
// folder the user may write, also named through a link) is refused with the reason before anything is written,
// as the shell's ">" refuses it: the file keeps its bytes and its mode and nothing is left beside it. A file the
// user may write is replaced keeping its mode; root may replace a write-protected file.
TEST_F(RecodeTest, ATargetTheUserMayNotWriteIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    fs::permissions(dir_, fs::perms::all);
    Write(Path("src"), "<tmx/>");
    const struct {
        const char* name;
        mode_t mode;
        bool replaced;
    } cases[] = {{"read-only.tmx", 0444, false}, {"others.tmx", 0644, false}, {"open.tmx", 0666, true}};
    for (const auto& c : cases) {
        for (bool throughLink : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (throughLink ? " through a link" : ""));
            Write(Path(c.name), "keep me");
            chmod(Path(c.name).c_str(), c.mode);
            const std::string target = throughLink ? Path("link.tmx") : Path(c.name);
            if (throughLink) fs::create_symlink(Path(c.name), target);
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
                const RecodeResult r = RecodeFile(Path("src"), target, RecodeUtf8ToUtf16);
                if (r.ok) _exit(1);
                _exit(r.reason == "Cannot write \"" + target + "\": Permission denied" ? 0 : 2);
            }
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), c.replaced ? 1 : 0);
            EXPECT_EQ(Read(Path(c.name)), c.replaced ? "\xFF\xFE" + Utf16Bytes(u"<tmx/>") : "keep me");
            struct stat st {};
            ASSERT_EQ(lstat(Path(c.name).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
            EXPECT_EQ(fs::is_symlink(target), throughLink);
            EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), throughLink ? 3 : 2);
            if (throughLink) fs::remove(target);
            fs::remove(Path(c.name));
        }
    }
    Write(Path("read-only.tmx"), "keep me");
    chmod(Path("read-only.tmx").c_str(), 0444);
    EXPECT_TRUE(RecodeFile(Path("src"), Path("read-only.tmx"), RecodeUtf8ToUtf16).ok);
    EXPECT_EQ(Read(Path("read-only.tmx")), "\xFF\xFE" + Utf16Bytes(u"<tmx/>"));
}

// A source that starts with the mark of another encoding than the direction reads is refused with a message naming
// it: no target is made, an existing one keeps its bytes, and no temporary file is left.
TEST_F(RecodeTest, AForeignByteOrderMarkIsRefusedWritingNothing) {
    const std::string body = Utf16Bytes(u"<tmx/>");
    const struct {
        std::string bytes;
        int direction;
        const char* reason;
    } cases[] = {
        {"\xFE\xFF" + std::string("\0<\0t", 4), RecodeUtf8ToUtf16, "The file is UTF-16 big-endian, not UTF-8."},
        {"\xFF\xFE" + body, RecodeUtf8ToUtf16, "The file is UTF-16 little-endian, not UTF-8."},
        {"\xEF\xBB\xBF<tmx/>", RecodeUtf16ToUtf8, "The file is UTF-8, not UTF-16 little-endian."},
        {"\xFE\xFF" + std::string("\0<\0t", 4), RecodeUtf16ToUtf8,
         "The file is UTF-16 big-endian, not UTF-16 little-endian."},
        {std::string("\xFF\xFE\0\0<\0\0\0", 8), RecodeUtf8ToUtf16, "The file is UTF-32 little-endian, not UTF-8."},
        {std::string("\xFF\xFE\0\0<\0\0\0", 8), RecodeUtf16ToUtf8,
         "The file is UTF-32 little-endian, not UTF-16 little-endian."},
        {std::string("\0\0\xFE\xFF\0\0\0<", 8), RecodeUtf8ToUtf16, "The file is UTF-32 big-endian, not UTF-8."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Write(Path("in"), c.bytes);
        for (bool existing : {false, true}) {
            if (existing) Write(Path("out"), "keep me");
            RecodeResult r = RecodeFile(Path("in"), Path("out"), c.direction);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.reason, c.reason);
            EXPECT_EQ(fs::exists(Path("out")), existing);
            if (existing) {
                EXPECT_EQ(Read(Path("out")), "keep me");
            }
            EXPECT_EQ(Read(Path("in")), c.bytes);
            EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), existing ? 2 : 1);
        }
        fs::remove(Path("out"));
    }
    // The marks the direction reads, and texts too short to hold a mark, are recoded.
    EXPECT_EQ(Recode("\xFF\xFE" + body, RecodeUtf16ToUtf8), "\xEF\xBB\xBF<tmx/>");
    EXPECT_EQ(Recode("\xEF\xBB\xBF<tmx/>", RecodeUtf8ToUtf16), "\xFF\xFE" + body);
    EXPECT_EQ(Recode("\xFE", RecodeUtf8ToUtf16), "\xFF\xFE\xFD\xFF");
}

// Unmarked sources are classified by their head: text in the other encoding than the direction reads is refused
// like a foreign mark (nothing written, an existing target kept); text in the encoding read is recoded. The open
// path of the editor takes the same files the same way: what /U recodes it opens as UTF-16, and what the UTF-8
// direction recodes it offers to recode as UTF-8.
TEST_F(RecodeTest, UnmarkedTextInTheOtherEncodingIsRefused) {
    auto tmx = [](const std::string& seg) {
        std::string t = "<?xml version=\"1.0\"?>\n<tmx version=\"1.4\"><header/><body>\n";
        for (int i = 0; i < 400; ++i)
            t += "<tu><tuv xml:lang=\"xx\"><seg>" + seg + " " + std::to_string(i) + "</seg></tuv></tu>\n";
        return t + "</body></tmx>\n";
    };
    auto units = [](const std::string& utf8) {
        std::u16string u(utf8.size(), u'\0');
        u.resize(Utf8ToUtf16(utf8.data(), utf8.size(), u.data()));
        return u;
    };
    auto utf16 = [&](const std::string& utf8, bool bigEndian = false) {
        std::string bytes = Utf16Bytes(units(utf8));
        if (bigEndian)
            for (size_t i = 0; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
        return bytes;
    };
    auto utf32 = [](const std::string& ascii) {
        std::string bytes;
        for (char c : ascii) bytes += std::string(1, c) + std::string(3, '\0');
        return bytes;
    };
    const std::string ascii = tmx("Plain text"), cyrillic = tmx("Съешь же ещё этих мягких булок"),
                      cjk = tmx("翻訳メモリの単位");
    const char* const kUtf8 = "The file is UTF-8, not UTF-16 little-endian.";
    const char* const kUtf16 = "The file is UTF-16 little-endian, not UTF-8.";
    const struct {
        const char* name;
        std::string bytes;
        int direction;
        const char* reason; // nullptr: recoded
    } cases[] = {
        {"ascii utf-8 /U", ascii, RecodeUtf16ToUtf8, kUtf8},
        {"cyrillic utf-8 /U", cyrillic, RecodeUtf16ToUtf8, kUtf8},
        {"cjk utf-8 /U", cjk, RecodeUtf16ToUtf8, kUtf8},
        {"utf-8 longer than the head /U", ascii + ascii + ascii + ascii + ascii, RecodeUtf16ToUtf8, kUtf8},
        {"ascii utf-16le", utf16(ascii), RecodeUtf8ToUtf16, kUtf16},
        {"cyrillic utf-16le", utf16(cyrillic), RecodeUtf8ToUtf16, kUtf16},
        {"cjk utf-16le", utf16(cjk), RecodeUtf8ToUtf16, kUtf16},
        {"ascii utf-16be", utf16(ascii, true), RecodeUtf8ToUtf16, "The file is UTF-16 big-endian, not UTF-8."},
        {"utf-32le", utf32(ascii), RecodeUtf8ToUtf16, "The file is UTF-32 little-endian, not UTF-8."},
        {"utf-32le /U", utf32(ascii), RecodeUtf16ToUtf8, "The file is UTF-32 little-endian, not UTF-16 little-endian."},
        {"ascii utf-16le /U", utf16(ascii), RecodeUtf16ToUtf8, nullptr},
        {"cyrillic utf-16le /U", utf16(cyrillic), RecodeUtf16ToUtf8, nullptr},
        {"cjk utf-16le /U", utf16(cjk), RecodeUtf16ToUtf8, nullptr},
        {"ascii utf-8", ascii, RecodeUtf8ToUtf16, nullptr},
        {"cyrillic utf-8", cyrillic, RecodeUtf8ToUtf16, nullptr},
        {"cjk utf-8", cjk, RecodeUtf8ToUtf16, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Write(Path("in"), c.bytes);
        Write(Path("out"), "keep me");
        const RecodeResult r = RecodeFile(Path("in"), Path("out"), c.direction);
        EXPECT_EQ(r.reason, c.reason ? c.reason : "");
        EXPECT_EQ(r.ok, c.reason == nullptr);
        if (c.reason) {
            EXPECT_EQ(Read(Path("out")), "keep me");
        } else if (c.direction == RecodeUtf16ToUtf8) {
            EXPECT_EQ(utf16(Read(Path("out")).substr(3)), c.bytes);
        } else {
            EXPECT_EQ(Read(Path("out")), "\xFF\xFE" + utf16(c.bytes));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
        // The editor's classification of the whole file.
        int kind = 0, lineEnds = 0, order = 0, bom = 0;
        ClassifyTextFile(CStrW(units(Path("in")).c_str()), kind, lineEnds, order, bom);
        const bool plain = std::none_of(c.bytes.begin(), c.bytes.end(), [](char b) { return b & 0x80; });
        if (c.direction == RecodeUtf16ToUtf8)
            EXPECT_EQ(kind == EncodingUtf16 && order == ByteOrderLE, c.reason == nullptr) << kind;
        else
            EXPECT_EQ(kind == EncodingUtf8 || (kind == EncodingAnsi && plain), c.reason == nullptr) << kind;
    }
    // The byte frequencies of one accented letter repeated look like UTF-16 to the classification, but the text
    // holds no zero byte: it is UTF-8 and recoded.
    std::string accents = "<seg>";
    for (int i = 0; i < 20000; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(Recode(accents + "</seg>", RecodeUtf8ToUtf16), "\xFF\xFE" + utf16(accents + "</seg>"));
}

// Bytes that are not valid UTF-8 still become U+FFFD, and the run counts them.
TEST_F(RecodeTest, InvalidUtf8BytesAreReplacedAndCounted) {
    const std::string text = "<seg>a\xFF b\xC0 c\x80 \xC3\xA9</seg>";
    EXPECT_EQ(Recode(text, RecodeUtf8ToUtf16), "\xFF\xFE" + Utf16Bytes(u"<seg>a\uFFFD b\uFFFD c\uFFFD \u00E9</seg>"));
    EXPECT_EQ(last_.invalidBytes, 3u);
    EXPECT_EQ(InvalidBytesNote(last_.invalidBytes),
              "3 bytes that are not valid UTF-8 were replaced by the character U+FFFD.");
    Recode("<seg>\xE2\x82</seg>", RecodeUtf8ToUtf16); // a cut sequence: one replacement for its two bytes
    EXPECT_EQ(last_.invalidBytes, 2u);
    Recode("<seg>\xEF\xBF\xBD</seg>", RecodeUtf8ToUtf16); // U+FFFD itself is valid text
    EXPECT_EQ(last_.invalidBytes, 0u);
    EXPECT_EQ(InvalidBytesNote(0), "");
    EXPECT_EQ(InvalidBytesNote(1), "1 byte that is not valid UTF-8 was replaced by the character U+FFFD.");
}

TEST_F(RecodeTest, RoundTripKeepsTheText) {
    std::string text = "<seg>Größe 翻訳 \xF0\x9F\x98\x80 &amp;</seg>\r\n";
    std::string utf16 = Recode(text, RecodeUtf8ToUtf16);
    EXPECT_EQ(Recode(utf16, RecodeUtf16ToUtf8), "\xEF\xBB\xBF" + text);
}

// An XML declaration at the head of the text names the encoding written, keeping its quote character; nothing else
// changes, and a text without such a declaration is recoded as it stands. Both parsers read every output.
TEST_F(RecodeTest, XmlDeclarationNamesTheEncodingWritten) {
    const std::string body = "<tmx><body><seg>Gr\xC3\xB6\xC3\x9F" "e \xF0\x9F\x98\x80 &amp; \xE7\xBF\xBB</seg></body></tmx>\n";
    const std::string segment = "[\"Gr\xC3\xB6\xC3\x9F" "e \xF0\x9F\x98\x80 & \xE7\xBF\xBB\", \"Gr\xC3\xB6\xC3\x9F"
                                "e \xF0\x9F\x98\x80 &amp; \xE7\xBF\xBB\"]\n";
    const struct {
        const char* head;     // as read
        const char* recoded;  // as written, in the other encoding
        int direction;
        bool wellFormed = true; // whether the parsers read the output
    } cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n", RecodeUtf8ToUtf16},
        {"<?xml version='1.0' encoding='utf-8'?>", "<?xml version='1.0' encoding='UTF-16'?>", RecodeUtf8ToUtf16},
        {"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", RecodeUtf16ToUtf8},
        {"<?xml version='1.0' encoding='utf-16'?>", "<?xml version='1.0' encoding='UTF-8'?>", RecodeUtf16ToUtf8},
        {"<?xml version=\"1.0\"\n  encoding = \"ISO-8859-1\" standalone=\"yes\" ?>",
         "<?xml version=\"1.0\"\n  encoding = \"UTF-16\" standalone=\"yes\" ?>", RecodeUtf8ToUtf16},
        {"<?xml version=\"1.0\" encoding='UTF-16' standalone='no'?>",
         "<?xml version=\"1.0\" encoding='UTF-8' standalone='no'?>", RecodeUtf16ToUtf8},
        // No declaration, or one without an encoding: recoded as it stands.
        {"", "", RecodeUtf8ToUtf16},
        {"", "", RecodeUtf16ToUtf8},
        {"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>", RecodeUtf8ToUtf16},
        {"<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>", RecodeUtf16ToUtf8},
        // Not a declaration at the head of the text: left alone.
        {" <?xml version=\"1.0\" encoding=\"UTF-8\"?>", " <?xml version=\"1.0\" encoding=\"UTF-8\"?>", RecodeUtf8ToUtf16, false},
        {"<?xml-model encoding=\"UTF-8\"?>", "<?xml-model encoding=\"UTF-8\"?>", RecodeUtf8ToUtf16, false},
        {"<?xml version=\"1.0\"encoding=\"UTF-8\"?>", "<?xml version=\"1.0\"encoding=\"UTF-8\"?>", RecodeUtf8ToUtf16, false},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\">", "<?xml version=\"1.0\" encoding=\"UTF-8\">", RecodeUtf8ToUtf16, false},
    };
    auto utf16 = [](const std::string& utf8) {
        std::u16string units(utf8.size(), u'\0');
        units.resize(Utf8ToUtf16(utf8.data(), utf8.size(), units.data()));
        return std::string("\xFF\xFE", 2) + Utf16Bytes(units);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.head);
        const std::string in = std::string(c.head) + body, out = std::string(c.recoded) + body;
        const bool toUtf16 = c.direction == RecodeUtf8ToUtf16;
        EXPECT_EQ(Recode(toUtf16 ? in : utf16(in), c.direction), toUtf16 ? utf16(out) : "\xEF\xBB\xBF" + out);
        if (!c.wellFormed)
            continue;
        std::string output;
        EXPECT_EQ(xml_parsers::Xmllint(Path("out"), output), 0) << output;
        EXPECT_EQ(xml_parsers::PythonSegments(Path("out"), output), 0) << output;
        EXPECT_EQ(output, segment);
    }
}

TEST_F(RecodeTest, FailuresLeaveBothFilesAsTheyWere) {
    Write(Path("target"), "keep me");
    // A missing source is not created, and the target stays.
    RecodeResult r = RecodeFile(Path("missing"), Path("target"), RecodeUtf8ToUtf16);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.reason.empty());
    EXPECT_FALSE(fs::exists(Path("missing")));
    EXPECT_EQ(Read(Path("target")), "keep me");

    // The same file under two names is refused before anything is written, also through a folder yet to be made
    // (which the recoding does not make).
    Write(Path("src"), "abc");
    ASSERT_EQ(link(Path("src").c_str(), Path("alias").c_str()), 0);
    fs::create_symlink(Path("src"), Path("src-link"));
    fs::create_directory_symlink(dir_, Path("dir-link"));
    for (const char* target : {"src", "alias", "./src", "src-link", "dir-link/src", "new/../src", "/src"}) {
        const RecodeResult r = RecodeFile(Path("src"), Path(target), RecodeUtf8ToUtf16);
        EXPECT_FALSE(r.ok) << target;
        EXPECT_EQ(r.reason, "The source and the target are the same file.") << target;
        EXPECT_EQ(Read(Path("src")), "abc");
        EXPECT_FALSE(fs::exists(Path("new")));
    }

    // A source that is a folder.
    fs::create_directory(Path("folder"));
    EXPECT_FALSE(RecodeFile(Path("folder"), Path("target"), RecodeUtf8ToUtf16).ok);
    EXPECT_EQ(Read(Path("target")), "keep me");
}

// A name that the system refuses is refused with the system's reason for it, before anything is written: the folder
// keeps its files, and a loop of links stays a link.
TEST_F(RecodeTest, ANameTheSystemRefusesSaysItsReason) {
    Write(Path("f.tmx"), "<tmx/>");
    fs::create_directory(Path("folder"));
    fs::create_symlink("loop", Path("loop"));
    const struct {
        const char* source;
        const char* target;
        const char* reason; // the verb and the name are the failing side's
    } cases[] = {
        {"f.tmx/", "out.tmx", "Cannot open \"f.tmx/\": Not a directory"},
        {"missing.tmx", "out.tmx", "Cannot open \"missing.tmx\": No such file or directory"},
        {"loop", "out.tmx", "Cannot open \"loop\": Too many levels of symbolic links"},
        {"folder", "out.tmx", "Cannot read \"folder\": Is a directory"},
        {"f.tmx", "f.tmx/", "Cannot write \"f.tmx/\": Not a directory"},
        {"f.tmx", "f.tmx/out.tmx", "Cannot write \"f.tmx/out.tmx\": Not a directory"},
        {"f.tmx", "out.tmx/", "Cannot write \"out.tmx/\": Is a directory"},
        {"f.tmx", "folder", "Cannot write \"folder\": Is a directory"},
        {"f.tmx", "loop", "Cannot write \"loop\": Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        std::string reason = c.reason;
        const size_t quote = reason.find('"') + 1;
        reason.insert(quote, dir_ + "/");
        const RecodeResult r = RecodeFile(Path(c.source), Path(c.target), RecodeUtf8ToUtf16);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.reason, reason);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"f.tmx", "folder", "loop"}));
        EXPECT_TRUE(fs::is_symlink(Path("loop")));
        EXPECT_EQ(Read(Path("f.tmx")), "<tmx/>");
        EXPECT_TRUE(fs::is_empty(Path("folder")));
    }
}

// A source that another program cuts short and writes in place once the recoding has begun: the recoding says so
// and writes nothing, in either direction; the source stays as that program wrote it.
TEST_F(RecodeTest, ASourceChangedWhileItIsRecodedIsRefused) {
    std::string utf8;
    while (utf8.size() < 3 * size_t(RecodeChunk))
        utf8 += "<seg>Gr\xC3\xBC\xC3\x9F" "e</seg>\n";
    const std::string utf16 = WholeUtf16(utf8);
    const struct {
        int direction;
        std::string bytes, other;
    } cases[] = {
        {RecodeUtf8ToUtf16, utf8, "<tmx/>"},
        {RecodeUtf16ToUtf8, utf16, utf16.substr(0, 100)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        Write(Path("src"), c.bytes);
        Write(Path("target"), "keep me");
        RecodeHooks hooks;
        hooks.started = [&] { Write(Path("src"), c.other); };
        const RecodeResult r = RecodeFile(Path("src"), Path("target"), c.direction, hooks);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.reason, "\"" + Path("src") + "\" was changed by another program while it was recoded.");
        EXPECT_EQ(Read(Path("target")), "keep me");
        EXPECT_EQ(Read(Path("src")), c.other);
    }
}

// A target that another program changes (cuts short, rewrites in place at its size, renames another file over,
// or makes where there was none) while the recoding writes: the recoding says so and leaves that program's file,
// with nothing beside it.
TEST_F(RecodeTest, ATargetChangedWhileTheRecodingWritesIsLeftToTheOtherProgram) {
    std::string utf8;
    while (utf8.size() < 2 * size_t(RecodeChunk))
        utf8 += "<seg>Gr\xC3\xBC\xC3\x9F" "e</seg>\n";
    Write(Path("src"), utf8);
    const std::string target = Path("target");
    const struct {
        const char* name;
        bool existed;
        std::function<void()> change;
    } cases[] = {
        {"cut short", true, [&] { truncate(target.c_str(), 3); }},
        {"rewritten in place", true, [&] {
             std::fstream f(target, std::ios::in | std::ios::out | std::ios::binary);
             f << "THEIRS!";
         }},
        {"renamed over", true, [&] {
             Write(target + ".new", "theirs");
             fs::rename(target + ".new", target);
         }},
        {"made", false, [&] { Write(target, "theirs"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(target);
        if (c.existed) {
            Write(target, "keep me");
            // A change from now on dates the file anew (one within the clock's tick would keep its date).
            struct stat st {};
            ASSERT_EQ(stat(target.c_str(), &st), 0);
            for (timespec now{}; clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 &&
                                 (now.tv_sec < st.st_mtim.tv_sec ||
                                  (now.tv_sec == st.st_mtim.tv_sec && now.tv_nsec <= st.st_mtim.tv_nsec));)
                usleep(1000);
        }
        std::string theirs;
        RecodeHooks hooks;
        hooks.started = [&] {
            c.change();
            theirs = Read(target);
        };
        const RecodeResult r = RecodeFile(Path("src"), target, RecodeUtf8ToUtf16, hooks);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.reason, "\"" + target + "\" was changed by another program while the recoded file was written: it "
                            "is left as that program wrote it.");
        EXPECT_EQ(Read(target), theirs);
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_))
            ++files;
        EXPECT_EQ(files, 2u);
    }
}

TEST_F(RecodeTest, TargetFolderThatCannotHoldTheFileIsReported) {
    Write(Path("src"), "abc");
    for (const char* target : {"missing/out.tmx", "src/out.tmx"}) {
        RecodeResult r = RecodeFile(Path("src"), Path(target), RecodeUtf8ToUtf16);
        EXPECT_FALSE(r.ok) << target;
        EXPECT_NE(r.reason.find(target), std::string::npos) << r.reason;
    }
    EXPECT_EQ(Read(Path("src")), "abc");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(RecodeTest, FullDiskLeavesTargetAsItWas) {
    // /dev/full accepts no data: a target folder cannot be on it, but a replaced target's write failure
    // is simulated through a size limit.
    Write(Path("target"), "keep me");
    Write(Path("src"), std::string(3 * RecodeChunk, 'x'));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit limit = {1 << 20, 1 << 20};
        signal(SIGXFSZ, SIG_IGN);
        setrlimit(RLIMIT_FSIZE, &limit);
        RecodeResult r = RecodeFile(Path("src"), Path("target"), RecodeUtf8ToUtf16);
        _exit(r.ok ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Read(Path("target")), "keep me");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST(IsValidUtf8Run, Sequences) {
    struct Case {
        const char* bytes;
        int expected;
    } cases[] = {
        {"", 1}, {"abc", 1}, {"\xC3\xA9", 1}, {"\xE2\x82\xAC", 1}, {"\xF0\x9F\x98\x80", 1},
        {"\xE2\x82", 0}, {"\x80", 0}, {"\xF8\x80\x80\x80\x80", 0}, {"\xC3\x41", 0},
        {"\xC0\x80", 1}, // overlong forms are not examined
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8Run(c.bytes, std::strlen(c.bytes)), c.expected) << c.bytes;
}

TEST_F(RecodeTest, ReadHelpersAppendWholeUnitsOrNothing) {
    Write(Path("bytes"), std::string("ab\0c\xE9", 5));
    int fd = open(Path("bytes").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    CStrA bytes("x");
    EXPECT_EQ(ReadBytesAppend(bytes, fd, 3), 3);
    EXPECT_EQ(ReadBytesAppend(bytes, fd, 10), 2);
    EXPECT_EQ(ReadBytesAppend(bytes, fd, 10), 0); // end of the file: the text stays
    EXPECT_EQ(std::string(bytes.GetBuffer(), bytes.GetLength()), std::string("xab\0c\xE9", 6));
    close(fd);

    Write(Path("units"), std::string("a\0b\0c", 5)); // two units and an odd byte
    fd = open(Path("units").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    CStrW units;
    EXPECT_EQ(ReadWideAppend(units, fd, 1), 1);
    EXPECT_EQ(ReadWideAppend(units, fd, 5), 1); // the odd last byte is dropped
    EXPECT_EQ(ReadWideAppend(units, fd, 5), 0);
    EXPECT_TRUE(units == u"ab");
    close(fd);
    EXPECT_EQ(ReadBytesAppend(bytes, -1, 10), 0); // a failed read leaves the text as it was
    EXPECT_EQ(bytes.GetLength(), 6);
}

namespace {

// A target that is a symbolic link: the file it names gets the recoded text with its mode, and the link stays. The
// new file is written beside that file, so a link to another file system (here through a chain of links) is
// followed to it without a rename across file systems.
TEST_F(RecodeTest, TargetThroughALinkReplacesTheFileItNames) {
    const TmpfsFolder tmpfs;
    Write(Path("src"), "<tmx/>");
    const struct {
        const char* name;
        bool onTmpfs;
        std::string real;
        std::vector<std::pair<std::string, std::string>> links; // each link and what it holds, the target first
        long beside; // the names in real's folder afterwards, the links removed
    } cases[] = {
        {"relative link", false, Path("real"), {{Path("link"), "real"}}, 2},
        {"chain to another file system",
         true,
         tmpfs.Path() + "/real",
         {{Path("chain"), "middle"}, {Path("middle"), tmpfs.Path() + "/real"}},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.onTmpfs && tmpfs.Path().empty()) continue;
        Write(c.real, "old");
        chmod(c.real.c_str(), 0640);
        for (const auto& [link, to] : c.links)
            fs::create_symlink(to, link);
        RecodeResult r = RecodeFile(Path("src"), c.links.front().first, RecodeUtf8ToUtf16);
        ASSERT_TRUE(r.ok) << r.reason;
        for (const auto& [link, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(link));
            fs::remove(link);
        }
        EXPECT_EQ(Read(c.real), std::string("\xFF\xFE<\0t\0m\0x\0/\0>\0", 14));
        EXPECT_EQ(fs::status(c.real).permissions(), fs::perms(0640));
        EXPECT_EQ(std::distance(fs::directory_iterator(fs::path(c.real).parent_path()), fs::directory_iterator()),
                  c.beside); // nothing is left beside it
        fs::remove(c.real);
    }
}

} // namespace
