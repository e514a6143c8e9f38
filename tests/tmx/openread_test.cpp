// The one reading of a file that opening makes: the rewrite, the language scan and the private copy the loader reads
// come out as the three separate steps give them, on the shapes where the steps meet block boundaries.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "text/globals.h"
#include "text/lineend.h"
#include "tests/tmx/tmx_fixture.h"
#include "tmx/langscan.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"

using namespace tmx_test;

namespace {

constexpr size_t kBlock = size_t(1) << 18; // the units the rewrite reads at a time

class OpenReadTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { LibraryStartup(); }
    ScratchFolder folder;
};

std::vector<std::u16string> Codes(const CStrArrayW& languages) {
    std::vector<std::u16string> codes;
    for (int i = 0; i < languages.GetCount(); ++i)
        codes.push_back(U(*languages.ElementAt(i)));
    return codes;
}

std::u16string Units(const CMappedFile& text) {
    const char16_t* p = static_cast<const char16_t*>(text.GetView());
    return p ? std::u16string(p, size_t(text.GetSize() / 2)) : std::u16string();
}

size_t EntryCount(const std::string& folder) {
    size_t n = 0;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            n += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        closedir(d);
    }
    return n;
}

// A unit in the loader's layout (CR LF breaks) whose variants carry the given codes.
std::u16string LaidUnit(const std::vector<std::u16string>& codes, const std::u16string& text = u"words of a unit") {
    std::u16string unit = u"<tu creationid=\"u\">\r\n<prop type=\"x-Domain\">d</prop>\r\n";
    for (const std::u16string& code : codes)
        unit += u"<tuv xml:lang=\"" + code + u"\">\r\n<seg>" + text + u"</seg>\r\n</tuv>\r\n";
    return unit + u"</tu>\r\n";
}

// A file in the layout: a header, units of en-US and de-DE up to at least `units` units of text, and the end.
std::u16string LaidFile(size_t units, const std::u16string& lateUnits = u"") {
    std::u16string text = u"\uFEFF<?xml version=\"1.0\"?>\r\n<tmx version=\"1.4\">\r\n<header srclang=\"en-US\">\r\n"
                          u"</header>\r\n<body>\r\n";
    while (text.size() < units)
        text += LaidUnit({u"en-US", u"de-DE"});
    return text + lateUnits + u"</body>\r\n</tmx>";
}

// PrepareTmxFile on a file holding text gives the text RewriteTmxLayout leaves in a copy of that file, with the
// languages CollectFileLanguages lists for it, and the model loaded from the kept text equals the one loaded from
// the file.
TEST_F(OpenReadTest, GivesWhatTheSeparateStepsGive) {
    const std::u16string laid = LaidFile(3 * kBlock + 500);
    // A tuv tag whose reading a block boundary cuts: laid out, the output blocks end where the input blocks do. A
    // unit of one language pads the text so that the fr-FR tag begins 8 units before the first block ends.
    std::u16string cut = LaidFile(kBlock - 400);
    cut.resize(cut.rfind(u"</body>"));
    const std::u16string fr = LaidUnit({u"en-US", u"fr-FR"});
    const size_t frTag = fr.find(u"fr-FR") - std::u16string_view(u"<tuv xml:lang=\"").size();
    cut += LaidUnit({u"en-US"}, std::u16string(kBlock - 8 - cut.size() - frTag - LaidUnit({u"en-US"}, u"").size(), u'w'));
    ASSERT_EQ(cut.size() + frTag, kBlock - 8);
    cut += fr + u"</body>\r\n</tmx>";
    // A tuv tag longer than a block, read again once more of the text is there.
    const std::u16string longTag = u"<tu>\r\n<tuv x=\"" + std::u16string(kBlock + 7, u'a') +
                                   u"\" xml:lang=\"it-IT\">\r\n<seg>s</seg>\r\n</tuv>\r\n</tu>\r\n";
    std::mt19937 rng(34);
    std::u16string random = u"\uFEFF<tmx><body>\n";
    while (random.size() < 2 * kBlock) { // pretty-printed, codes in any case, some tags cut by the blocks
        random += u"  <tu>\n    <tuv  lang='";
        random += rng() % 2 ? u"EN-us" : u"en-US";
        random += u"'>\n      <seg>a\n b</seg>\n    </tuv>\n    <tuv xml:lang=\"ja-JP\" >";
        random += std::u16string(rng() % 300, u' ') + u"<seg>x</seg></tuv>\n  </tu>\n";
    }
    random += u"</body></tmx>\n";
    const struct {
        const char* name;
        std::u16string text;
        int style;
    } cases[] = {
        {"in the layout", laid, LineEndCRLF},
        {"in the layout with a final break", laid + u"\r\n", -1},
        {"in the layout but for its last line", laid.substr(0, laid.size() - 6) + u"  </tmx>", LineEndCRLF},
        {"in the layout but for a last line that makes its style mixed", laid + u"\n<x/>", -1},
        {"languages only late in the file", LaidFile(3 * kBlock, LaidUnit({u"pt-BR", u"en-US", u"PT-br"})), -1},
        {"a tuv tag cut by a block", cut, LineEndCRLF},
        {"a tuv tag longer than a block", LaidFile(kBlock / 2, longTag + LaidUnit({u"nl-NL", u"it-it"})), -1},
        {"pretty-printed", random, -1},
        {"a short file", u"\uFEFF<tmx><body><tu><tuv lang=\"en\"><seg>a</seg></tuv><tuv lang=\"de-DE\"><seg>b</seg>"
                         u"</tuv></tu></body></tmx>", LineEndLF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string original = folder.Path("original.tmx"), prepared = folder.Path("prepared.tmx");
        WriteFile(original, Bytes(c.text));
        WriteFile(prepared, Bytes(c.text));
        ASSERT_EQ(RewriteTmxLayout(original.c_str(), c.style), 1);
        CStrArrayW languages;
        CollectFileLanguages(W(FromUtf8(original)), languages);

        TmxOpenText open;
        ASSERT_EQ(PrepareTmxFile(prepared.c_str(), c.style, open), 1);
        const std::u16string file = ReadUnits(prepared);
        EXPECT_TRUE(file == ReadUnits(original));
        EXPECT_TRUE(Units(open.text) == file);
        EXPECT_EQ(Codes(open.languages), Codes(languages));
        FileStamp stamp;
        ASSERT_TRUE(ReadFileStamp(prepared.c_str(), stamp));
        EXPECT_TRUE(open.text.GetStamp() == stamp);

        CTmxModel fromFile, fromCopy;
        ASSERT_EQ(fromFile.LoadTmx(W(FromUtf8(prepared)), W(u"en-US"), W(u"de-DE")), 1);
        EXPECT_TRUE(open.indexed);
        EXPECT_EQ(fromCopy.LoadTmx(open, W(FromUtf8(prepared)), W(u"en-US"), W(u"de-DE")), 1);
        EXPECT_FALSE(open.text.IsOpen());
        ASSERT_EQ(fromCopy.File.GetLineCount(), fromFile.File.GetLineCount());
        for (int i = 0; i < fromFile.File.GetLineCount(); ++i) {
            const LineSpan a = fromFile.File.GetLines().ElementAt(i), b = fromCopy.File.GetLines().ElementAt(i);
            ASSERT_EQ(std::make_pair(a.start, a.length), std::make_pair(b.start, b.length)) << "line " << i;
        }
        EXPECT_TRUE(fromCopy.File.GetStamp() == stamp);
        ASSERT_EQ(fromCopy.Units.GetCount(), fromFile.Units.GetCount());
        for (int t = 0; t < fromFile.Units.GetCount(); ++t) {
            const TmxTuRecord& a = *fromFile.Units.ElementAt(t);
            const TmxTuRecord& b = *fromCopy.Units.ElementAt(t);
            ASSERT_EQ(std::make_tuple(a.TuLine, a.EndLine, a.SourceSegLine, a.TargetSegLine, a.PropBits),
                      std::make_tuple(b.TuLine, b.EndLine, b.SourceSegLine, b.TargetSegLine, b.PropBits));
        }
        EXPECT_EQ(EntryCount(folder.Folder()), 2u);
    }
}

// Another program writes the file while it is read: the open is refused and the file is left as that program
// wrote it, whether or not it was in the layout, and whether its line-end style is given or found as it is read
// (then the file is read again on a thread of its own, which may still be reading when the change is seen).
TEST_F(OpenReadTest, AFileChangedWhileItIsReadIsRefused) {
    const std::u16string laid = LaidFile(2 * kBlock);
    const struct {
        const char* name;
        std::u16string text;
        bool sameSize; // the other program writes over the start instead of adding to the end
    } cases[] = {
        {"in the layout, grown", laid, false},
        {"in the layout, written over", laid, true},
        {"to be rewritten, grown", laid + u"  <x>  <y>", false},
        {"to be rewritten, written over", laid + u"  <x>  <y>", true},
    };
    struct PiecesReset {
        ~PiecesReset() { SetTmxReadingPieces(0, uint64_t(1) << 21); }
    } reset;
    for (const auto& c : cases)
    for (const int style : {int(LineEndCRLF), -1}) // -1: the file's own style
    for (const int pieces : {1, 4}) {
        SCOPED_TRACE(std::string(c.name) + ", style " + std::to_string(style) + ", pieces " + std::to_string(pieces));
        SetTmxReadingPieces(pieces, 1024);
        const std::string path = folder.Path("file.tmx");
        WriteFile(path, Bytes(c.text));
        std::string changed;
        TmxOpenText open;
        const int result = PrepareTmxFile(path.c_str(), style, open, [&](int step, int, int) {
            if (!changed.empty() || step >= 1000)
                return;
            changed = Bytes(c.sameSize ? u"\uFEFF<tmx/>" + c.text.substr(7) : c.text + u"<tu/>");
            WriteFile(path, changed); // in place, as an editor saving over the file
        });
        ASSERT_FALSE(changed.empty());
        EXPECT_EQ(result, 0);
        EXPECT_EQ(open.error, kTmxChangedWhileRead);
        EXPECT_FALSE(open.text.IsOpen());
        EXPECT_EQ(open.languages.GetCount(), 0);
        EXPECT_TRUE(ReadFile(path) == changed);
        EXPECT_EQ(EntryCount(folder.Folder()), 1u);
    }
}

// The rewrite's new file cannot be written whole (a file-size limit): the file stays as it was and nothing is left
// beside it, whether the rewrite changes the file from its first line or only at its end. Without a pending rewrite
// the reading fails; with one, the rewritten text is given all the same, with the stamp of the file as it stands,
// and the pending rewrite holds no file but the reason, so that it is never put in place.
TEST_F(OpenReadTest, ANewFileThatCannotBeWrittenLeavesTheFile) {
    std::u16string pretty = u"\uFEFF<tmx>\n  <body>\n";
    while (pretty.size() < 2 * kBlock)
        pretty += u"    <tu>\n      <tuv lang=\"en\">\n        <seg>a</seg>\n      </tuv>\n    </tu>\n";
    pretty += u"  </body>\n</tmx>\n";
    const std::u16string laid = LaidFile(2 * kBlock);
    for (const std::u16string& text : {pretty, laid.substr(0, laid.size() - 6) + u"  </tmx>"})
    for (const bool withPending : {false, true}) {
        SCOPED_TRACE(withPending ? "pending" : "not pending");
        const std::string path = folder.Path("file.tmx"), bytes = Bytes(text);
        const std::string copy = folder.Path("copy.tmx");
        WriteFile(copy, bytes);
        ASSERT_EQ(RewriteTmxLayout(copy.c_str(), LineEndCRLF), 1);
        const std::u16string rewritten = ReadUnits(copy);
        unlink(copy.c_str());
        WriteFile(path, bytes);
        FileStamp before;
        ASSERT_TRUE(ReadFileStamp(path.c_str(), before));
        fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            struct rlimit limit {
                size_t(1) << 18, size_t(1) << 18
            };
            signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &limit);
            TmxOpenText open;
            TmxPendingRewrite pending;
            const int result = PrepareTmxFile(path.c_str(), LineEndCRLF, open, {}, withPending ? &pending : nullptr);
            if (!withPending)
                _exit(result == 0 && open.error == EFBIG && !open.text.IsOpen() ? 0 : 1);
            if (result != 1 || Units(open.text) != rewritten || !(open.text.GetStamp() == before))
                _exit(2);
            _exit(!pending.Pending() && pending.Error() == EFBIG && !pending.Commit() && pending.Error() == EFBIG
                      ? 0
                      : 3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
        EXPECT_TRUE(ReadFile(path) == bytes);
        FileStamp after;
        ASSERT_TRUE(ReadFileStamp(path.c_str(), after));
        EXPECT_TRUE(after == before);
        EXPECT_EQ(EntryCount(folder.Folder()), 1u);
    }
}

// A file the reading refuses tells why: the error of the step that failed, or what is wrong with the file.
TEST_F(OpenReadTest, ARefusedFileTellsWhy) {
    const std::string path = folder.Path("file.tmx");
    const struct {
        const char* name;
        std::string at;    // what is opened: path is first written with bytes
        std::string bytes;
        off_t size;        // -1, else path made this long (a sparse file)
        int error;
    } cases[] = {
        {"empty", path, "", -1, ENODATA},
        {"big-endian", path, std::string("\xFE\xFF\0<\0a\0>\0 \0 \0<\0b\0>", 18), -1, kTmxNotLittleEndian},
        {"2^31 units", path, "", off_t(1) << 32, EFBIG},
        {"missing", folder.Path("missing.tmx"), "", -1, ENOENT},
        {"a folder", folder.Folder(), "", -1, EISDIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.at == path) {
            WriteFile(path, c.bytes);
            if (c.size >= 0) {
                ASSERT_EQ(truncate(path.c_str(), c.size), 0);
            }
        }
        TmxOpenText open;
        TmxPendingRewrite pending;
        EXPECT_EQ(PrepareTmxFile(c.at.c_str(), -1, open, {}, &pending), 0);
        EXPECT_EQ(open.error, c.error);
        EXPECT_FALSE(pending.Pending());
    }
}

// What PrepareTmxFile gives for a file: its result, the file afterwards, the kept text, its languages and lines.
struct Prepared {
    int result = 0;
    std::u16string file, text;
    std::vector<std::u16string> codes;
    bool indexed = false;
    std::vector<std::pair<int32_t, int32_t>> lines;
    bool operator==(const Prepared&) const = default;
};

Prepared Prepare(const std::string& path, int style, const TmxProgress& progress = {}) {
    Prepared p;
    TmxOpenText open;
    p.result = PrepareTmxFile(path.c_str(), style, open, progress);
    p.file = ReadUnits(path);
    p.text = Units(open.text);
    p.codes = Codes(open.languages);
    p.indexed = open.indexed;
    for (int i = 0; i < open.lines.GetCount(); ++i)
        p.lines.emplace_back(open.lines.ElementAt(i).start, open.lines.ElementAt(i).length);
    FileStamp stamp;
    if (p.result && (!ReadFileStamp(path.c_str(), stamp) || !(open.text.GetStamp() == stamp)))
        p.result = -1; // the kept text must carry the stamp of the file as it is now
    return p;
}

// A large file is read in pieces at once, each rewritten as the whole file would be at that place: the pieces give
// what one pass gives, also where a piece begins at a place that only looks like a unit's start (inside an attribute
// value), where the file is not in the layout in one piece only, and under each line-end style of the walk.
TEST_F(OpenReadTest, ReadInPiecesGivesWhatOnePassGives) {
    struct PiecesReset {
        ~PiecesReset() { SetTmxReadingPieces(0, uint64_t(1) << 21); }
    } reset;
    const int savedStyle = LibraryLineEndStyle;
    const std::u16string laid = LaidFile(6000);
    auto lf = [](std::u16string text) {
        for (size_t at; (at = text.find(u"\r\n")) != std::u16string::npos;)
            text.erase(at, 1);
        return text;
    };
    // Where two pieces meet, a '>', the break, "<tu>" and a prop element inside an attribute value, the first place
    // after the file's middle that looks like a unit's start: a piece that began there would keep the prop's two
    // spaces, where the value they are in loses one. The file is not in the layout.
    std::u16string lookAlike = LaidFile(3000);
    lookAlike.resize(lookAlike.rfind(u"</body>"));
    const size_t half = lookAlike.size() + std::u16string_view(u"<tu>\r\n<prop type=\"a>\r\n").size();
    lookAlike += u"<tu>\r\n<prop type=\"a>\r\n<tu>\r\n<prop type='b'>x  y</prop>\r\n</tu>\">d</prop>\r\n</tu>\r\n";
    const std::u16string end = u"</body>\r\n</tmx>";
    const size_t padUnit = LaidUnit({u"en-US"}, u"").size();
    while (lookAlike.size() + LaidUnit({u"en-US", u"de-DE"}).size() + end.size() + padUnit < 2 * half)
        lookAlike += LaidUnit({u"en-US", u"de-DE"});
    lookAlike += LaidUnit({u"en-US"}, std::u16string(2 * half - lookAlike.size() - end.size() - padUnit, u'w'));
    lookAlike += end;
    ASSERT_EQ(lookAlike.size(), 2 * half); // two pieces: the second begins at the first start after `half`
    std::u16string spelled = LaidFile(6000, LaidUnit({u"PT-BR", u"sv-SE", u"IT-it"}));
    spelled.insert(spelled.find(u"<tu "), LaidUnit({u"pt-BR", u"it-IT"}));
    std::u16string middle = laid;
    middle.insert(middle.find(u"<tu ", laid.size() / 2), u"<x>  <y/>\r\n");
    // A quarter into the file, a tuv tag whose attribute value is never closed: one pass reads it to the end of the
    // file and so lists none of the fr-FR tags after it.
    std::u16string unclosed = LaidFile(1500);
    unclosed.resize(unclosed.rfind(u"</body>"));
    unclosed += u"<tu>\r\n<tuv x='a>\r\n</tu>\r\n";
    while (unclosed.size() < 6000)
        unclosed += LaidUnit({u"en-US", u"fr-FR"});
    unclosed += u"</body>\r\n</tmx>";
    const struct {
        const char* name;
        std::u16string text;
        int style;     // of the open
        int walkStyle; // the library's line-end style
    } cases[] = {
        {"in the layout", laid, LineEndCRLF, LineEndNone},
        {"in the layout with a final break, its own style", laid + u"\r\n", -1, LineEndNone},
        {"in the layout but for its last line", laid.substr(0, laid.size() - 6) + u"  </tmx>", LineEndCRLF,
         LineEndNone},
        {"in the layout but for one line in the middle", middle, -1, LineEndNone},
        {"in the layout but for its style", laid, LineEndLF, LineEndNone},
        {"with LF breaks and no mark", lf(laid.substr(1)), -1, LineEndNone},
        {"with LF breaks, a final one, walked as LF", lf(laid) + u"\n", LineEndLF, LineEndLF},
        {"walked as CR LF", laid, -1, LineEndCRLF},
        {"walked as CR", laid, -1, LineEndCR},
        {"walked as mixed", laid, -1, LineEndMixed},
        {"languages spelled first in an earlier piece, or only in the last", spelled, -1, LineEndNone},
        {"a unit's start inside an attribute value", lookAlike, -1, LineEndNone},
        {"a tuv tag that runs on to the end of the file", unclosed, -1, LineEndNone},
    };
    for (const auto& c : cases) {
        for (const int pieces : {2, 3, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", pieces " + std::to_string(pieces));
            LibraryLineEndStyle = c.walkStyle;
            const std::string once = folder.Path("once.tmx"), inPieces = folder.Path("pieces.tmx");
            WriteFile(once, Bytes(c.text));
            WriteFile(inPieces, Bytes(c.text));
            SetTmxReadingPieces(1, 64);
            const Prepared expected = Prepare(once, c.style);
            SetTmxReadingPieces(pieces, 64);
            const Prepared got = Prepare(inPieces, c.style);
            LibraryLineEndStyle = savedStyle;
            EXPECT_EQ(expected.result, 1);
            EXPECT_TRUE(got == expected);
            EXPECT_EQ(EntryCount(folder.Folder()), 2u);
        }
    }
}

// The language scan fed a text in steps, as each piece of the reading feeds it: a tuv tag that runs past the end of
// a step (an attribute value never closed) is read whole once, and the tags inside it are none, as for the text
// read at once.
TEST_F(OpenReadTest, TheLanguageScanInStepsListsWhatItListsAtOnce) {
    const std::u16string unit = u"<tu>\r\n<tuv xml:lang=\"en-US\">\r\n</tu>\r\n";
    const std::u16string after = u"<tu>\r\n<tuv xml:lang=\"fr-FR\">\r\n</tu>\r\n<tu>\r\n<tuv lang='de-DE'>\r\n</tu>\r\n";
    const struct {
        const char* name;
        std::u16string text;
        std::vector<std::u16string> codes;
    } cases[] = {
        {"a value never closed", u"\uFEFF" + unit + u"<tu>\r\n<tuv x='a>\r\n</tu>\r\n" + after, {u"en-US"}},
        {"a code never closed, read up to the next quote (its breaks read as spaces)",
         u"\uFEFF" + unit + u"<tuv xml:lang=\"it-IT>\r\n</tu>\r\n" + after,
         {u"de-DE", u"en-US", u"it-IT> </tu> <tu> <tuv xml:lang="}},
        {"well formed", u"\uFEFF" + unit + after, {u"de-DE", u"en-US", u"fr-FR"}},
    };
    for (const auto& c : cases) {
        tmx_langscan::CLanguageCollector once;
        once.Feed(c.text.data(), c.text.size(), true);
        CStrArrayW languages;
        once.Finish(languages, c.text.size());
        EXPECT_EQ(Codes(languages), c.codes) << c.name;
        for (const uint64_t step : {1, 3, 7, 16, 40}) {
            SCOPED_TRACE(std::string(c.name) + ", steps of " + std::to_string(step));
            tmx_langscan::CLanguageCollector steps;
            for (uint64_t to = step; to < c.text.size() + step; to += step)
                steps.FeedBefore(c.text.data(), c.text.size(), true, std::min<uint64_t>(to, c.text.size()));
            steps.Finish(languages, c.text.size());
            EXPECT_EQ(Codes(languages), c.codes);
        }
    }
}

// The reading tells how far it has come from its start to its end, on the calling thread only, and often: a first
// open (the file's breaks are not the layout's), which faults the kept text's memory in and then rewrites the file
// with the threads that follow the pass, and a later one, read in pieces. The result is the one without progress.
TEST_F(OpenReadTest, TellsHowFarTheReadingHasComeFromItsStartToItsEnd) {
    struct PiecesReset {
        ~PiecesReset() { SetTmxReadingPieces(0, uint64_t(1) << 21); }
    } reset;
    SetTmxReadingPieces(2, 64);
    std::u16string lf = LaidFile(3 * kBlock);
    lf.erase(std::remove(lf.begin(), lf.end(), u'\r'), lf.end());
    const std::string quiet = folder.Path("quiet.tmx"), told = folder.Path("told.tmx");
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first open" : "later open");
        if (first) {
            WriteFile(quiet, Bytes(lf));
            WriteFile(told, Bytes(lf));
        }
        const Prepared expected = Prepare(quiet, LineEndCRLF);
        const std::thread::id caller = std::this_thread::get_id();
        std::vector<int> steps;
        bool elsewhere = false;
        const Prepared got = Prepare(told, LineEndCRLF, [&](int step, int total, int flag) {
            EXPECT_EQ(total, 1000);
            EXPECT_EQ(flag, 1);
            elsewhere |= std::this_thread::get_id() != caller;
            steps.push_back(step);
        });
        EXPECT_EQ(got.result, 1);
        EXPECT_TRUE(got == expected);
        EXPECT_FALSE(elsewhere) << "progress told on another thread";
        ASSERT_GE(steps.size(), 3u);
        EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
        EXPECT_EQ(steps.back(), 1000);
        if (first) {
            // The gauge shows (1 %) from the first report, which tells of the memory faulted in.
            EXPECT_GE(steps.front(), 10);
            EXPECT_LE(steps.front(), 200);
        }
    }
}

// The loader's content flags of a segment line, read eight units at a time, against a plain reading of the line.
TEST_F(OpenReadTest, SegmentContentFlags) {
    std::mt19937 rng(3);
    const std::u16string alphabet = u"ab<>&;{\\ ";
    std::u16string text = u"\uFEFF<body>\r\n";
    std::vector<int32_t> expected;
    for (int u = 0; u < 400; ++u) {
        std::u16string inner(rng() % 40, u'a');
        for (char16_t& ch : inner)
            ch = rng() % 4 ? u'a' : alphabet[rng() % alphabet.size()];
        const std::u16string seg = u"<seg>" + inner + u"</seg>";
        bool rtf = false;
        unsigned seen = 0;
        for (size_t i = 0; i < seg.size(); ++i) {
            rtf |= seg[i] == u'{' && i + 1 < seg.size() && seg[i + 1] == u'\\';
            if (i >= 5 && i + 6 < seg.size())
                seen |= seg[i] == u'<' ? 1u : seg[i] == u'>' ? 2u : seg[i] == u'&' ? 4u : seg[i] == u';' ? 8u : 0u;
        }
        expected.push_back((rtf ? ContentRtf : 0) | ((seen & 3u) == 3u || (seen & 12u) == 12u ? ContentXml : 0));
        text += u"<tu>\r\n<tuv lang=\"en\">\r\n" + seg + u"\r\n</tuv>\r\n<tuv lang=\"de\">\r\n<seg>x</seg>\r\n</tuv>\r\n</tu>\r\n";
    }
    const std::string path = folder.Path("content.tmx");
    WriteFile(path, Bytes(text + u"</body>"));
    CTmxModel model;
    ASSERT_EQ(model.LoadTmx(W(FromUtf8(path)), W(u"en"), W(u"de")), 1);
    ASSERT_EQ(model.Units.GetCount(), int(expected.size()));
    for (int t = 0; t < model.Units.GetCount(); ++t)
        ASSERT_EQ(model.Units.ElementAt(t)->SourceContent, expected[size_t(t)]) << "unit " << t;
}

} // namespace
