// The TMX writers, the workbench export and the text exports: byte-exact golden files for a small TMX file
// (unchanged, edited, with inserted and deleted rows, split, filtered), the loaded file refused by the exports, and a
// failed write that leaves its target alone.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/globals.h"
#include "text/system.h"
#include "tests/tmx/tmx_fixture.h"
#include "text/textutil.h"
#include "tmx/model.h"
#include "tmx/rewrite.h"
#include "tmx/writers.h"

using namespace tmx_test;

namespace {

std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string Utf8(const CStrW& s) { return ToUtf8(U(s)); }

// Whether text holds at at the form pattern, where '9' stands for any digit.
bool HoldsForm(const std::string& text, size_t at, std::string_view pattern) {
    if (at + pattern.size() > text.size())
        return false;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (pattern[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[at + i])) : text[at + i] != pattern[i])
            return false;
    return true;
}

// text with every time stamp from first to last (TMX forms "YYYYMMDDThhmmssZ") given as "{STAMP}" in the TMX form
// and as "{DATE}" in the display form ("DDMMYYYY, hh:mm:ss"); other dates stay as they are.
std::string MarkStamps(const std::string& text, const std::string& first, const std::string& last) {
    constexpr std::string_view kTmx = "99999999T999999Z", kDisplay = "99999999, 99:99:99";
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        std::string stamp;
        size_t length = 0;
        if (HoldsForm(text, i, kTmx)) {
            stamp = text.substr(i, kTmx.size());
            length = kTmx.size();
        } else if (HoldsForm(text, i, kDisplay)) {
            const std::string d = text.substr(i, kDisplay.size());
            stamp = d.substr(4, 4) + d.substr(2, 2) + d.substr(0, 2) + "T" + d.substr(10, 2) + d.substr(13, 2) +
                    d.substr(16, 2) + "Z";
            length = kDisplay.size();
        }
        if (length > 0 && stamp >= first && stamp <= last) {
            out += length == kTmx.size() ? "{STAMP}" : "{DATE}";
            i += length;
        } else {
            out += text[i++];
        }
    }
    return out;
}

class WriterTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { LibraryStartup(); }

    void SetUp() override { Load("writers/sample.tmx"); }

    // Loads a fixture (UTF-8 with LF line ends) as a UTF-16 file with CR LF line ends, for en-US and de-DE.
    void Load(const std::string& fixture) {
        model.Close();
        loaded = WriteUtf16(folder, "loaded.tmx", FromUtf8(Crlf(ReadFile(DataPath(fixture)))));
        ASSERT_EQ(model.LoadTmx(W(loaded), W(u"en-US"), W(u"de-DE")), 1);
    }

    // Loads a TMX text given as UTF-8 lines.
    void LoadText(const std::string& text) {
        model.Close();
        loaded = WriteUtf16(folder, "loaded.tmx", FromUtf8(Crlf(text)));
        ASSERT_EQ(model.LoadTmx(W(loaded), W(u"en-US"), W(u"de-DE")), 1);
    }

    CStrW OutPath(const std::string& name) const { return W(folder.Path(name)); }

    // Runs a writer into the file name; the file's text, checked to be UTF-16LE with a byte-order mark and CR LF
    // line ends, with the line ends given back as LF. The user name and the time stamps of the run read "{USER}",
    // "{STAMP}" (the TMX form) and "{DATE}" (the display form): every stamp from the second the run starts in to the
    // second it ends in, however long it takes. Inserted rows are given the run's first second as their creation
    // date, so that "{STAMP}" stands for them too.
    std::string Run(const std::string& name, const std::function<int(const CStrW&)>& writer, int expected = 1) {
        CStrW before, after;
        FormatTmxTimeStamp(before);
        for (int k = 0; k < model.InsertedTexts.GetCount(); ++k)
            if (model.InsertedTexts.ElementAt(k)->GetCount() > 2)
                *model.InsertedTexts.ElementAt(k)->ElementAt(2) = before;
        EXPECT_EQ(writer(OutPath(name)), expected) << name;
        FormatTmxTimeStamp(after);
        if (expected == 0)
            return {};
        if (!std::filesystem::exists(folder.Path(name))) {
            ADD_FAILURE() << name << ": no file written";
            return {};
        }
        const std::u16string units = ReadUnits(folder.Path(name));
        EXPECT_TRUE(!units.empty() && units[0] == u'\uFEFF') << name << ": no byte-order mark";
        std::string text = MarkStamps(ToUtf8(units.substr(units.empty() ? 0 : 1)), Utf8(before), Utf8(after));
        CStrW user;
        GetUserNameStringW(user);
        ReplaceAll(text, "\"" + Utf8(user) + "\"", "\"{USER}\"");
        ReplaceAll(text, "<CrU>" + Utf8(user) + "\r", "<CrU>{USER}\r");
        ReplaceAll(text, "\t" + Utf8(user) + "\t", "\t{USER}\t");
        const std::string lf = [&] {
            std::string out = text;
            ReplaceAll(out, "\r\n", "\n");
            return out;
        }();
        EXPECT_EQ(Crlf(lf), text) << name << ": a line end is not CR LF";
        return lf;
    }

    std::string Golden(const std::string& name) const { return ReadFile(DataPath("writers/" + name)); }

    ScratchFolder folder;
    std::string loaded;
    CTmxModel model;
};

// Golden outputs are compared byte for byte (UTF-16LE, FF FE, CR LF). QUILLON_DUMP_GOLDEN names a folder that
// receives every output as it was made.
#define EXPECT_GOLDEN(text, name)                                                                                 \
    do {                                                                                                          \
        const std::string actual_ = (text);                                                                       \
        if (const char* dump_ = std::getenv("QUILLON_DUMP_GOLDEN"))                                               \
            WriteFile(std::string(dump_) + "/" + (name), actual_);                                               \
        EXPECT_EQ(actual_, Golden(name));                                                                         \
    } while (0)

using Writer = int (*)(const CTmxModel&, const CStrW&, const TmxProgress&);
using SplitWriter = int (*)(const CTmxModel&, const CStrW&, TmxRowRange, const TmxProgress&);

TEST_F(WriterTest, UnchangedFileThroughEveryWriter) {
    const struct {
        Writer writer;
        const char* golden;
    } cases[] = {
        {SaveFullTmx, "full_unchanged.tmx"},   {SaveLangPairTmx, "pair_unchanged.tmx"},
        {SaveSourceLangTmx, "source_unchanged.tmx"}, {SaveTargetLangTmx, "target_unchanged.tmx"},
        {ExportTw4WinTxt, "tw4win_unchanged.txt"}, {ExportTabTxt, "tab_unchanged.txt"},
        {ExportSourceTxt, "source_unchanged.txt"}, {ExportTargetTxt, "target_unchanged.txt"},
    };
    for (const auto& c : cases)
        EXPECT_GOLDEN(Run(c.golden, [&](const CStrW& p) { return c.writer(model, p, {}); }), c.golden);
}

// The full TMX writer writes every row whatever the filter shows; the others write the rows the filter shows.
TEST_F(WriterTest, FilterLimitsEveryWriterButTheFullOne) {
    for (int r : {2, 0}) {
        TmxRowItem entry;
        entry.Ref = r;
        model.FilteredRows.Add(&entry);
    }
    model.FilterActive = 1;
    EXPECT_EQ(Run("full.tmx", [&](const CStrW& p) { return SaveFullTmx(model, p); }), Golden("full_unchanged.tmx"));
    EXPECT_EQ(Run("source.txt", [&](const CStrW& p) { return ExportSourceTxt(model, p); }), "Fourth\nHello world\n");
    const std::string pair = Run("pair.tmx", [&](const CStrW& p) { return SaveLangPairTmx(model, p); });
    EXPECT_NE(pair.find("tuid=\"4\">\n<tuv xml:lang=\"EN-us\">"), std::string::npos);
    EXPECT_LT(pair.find("tuid=\"4\""), pair.find("tuid=\"1\""));
    EXPECT_EQ(pair.find("tuid=\"3\""), std::string::npos);

    // A filter that shows nothing: nothing is written by the view writers.
    model.FilteredRows.RemoveAll();
    const Writer viewWriters[] = {SaveLangPairTmx, SaveSourceLangTmx, SaveTargetLangTmx, ExportTw4WinTxt,
                                  ExportTabTxt,    ExportSourceTxt,   ExportTargetTxt};
    for (Writer writer : viewWriters)
        EXPECT_EQ(writer(model, OutPath("none.txt"), {}), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("none.txt")));
    EXPECT_EQ(Run("full2.tmx", [&](const CStrW& p) { return SaveFullTmx(model, p); }), Golden("full_unchanged.tmx"));
}

// A split writer writes the marked rows of its range; every part is a complete file.
TEST_F(WriterTest, SplitWritersWriteTheMarkedRowsOfTheirRange) {
    model.MarkRowForSplit(1);
    model.MarkRowForSplit(2);
    const struct {
        SplitWriter writer;
        Writer whole;
    } cases[] = {
        {SaveSplitLangPairTmx, SaveLangPairTmx}, {SaveSplitSourceLangTmx, SaveSourceLangTmx},
        {SaveSplitTargetLangTmx, SaveTargetLangTmx}, {ExportSplitTabTxt, ExportTabTxt},
        {ExportSplitSourceTxt, ExportSourceTxt}, {ExportSplitTargetTxt, ExportTargetTxt},
    };
    for (const auto& c : cases) {
        // The whole-file twin over a view of the part's rows writes the same as the split writer.
        const std::string part = Run("part", [&](const CStrW& p) { return c.writer(model, p, {1, 2}, {}); });
        EXPECT_EQ(Run("all", [&](const CStrW& p) { return c.writer(model, p, {}, {}); }), part);
        for (int r : {1, 2}) {
            TmxRowItem entry;
            entry.Ref = r;
            model.FilteredRows.Add(&entry);
        }
        model.FilterActive = 1;
        EXPECT_EQ(Run("view", [&](const CStrW& p) { return c.whole(model, p, {}); }), part);
        model.FilteredRows.RemoveAll();
        model.FilterActive = 0;
        // Unmarked rows in the range are passed over.
        EXPECT_EQ(Run("none", [&](const CStrW& p) { return c.writer(model, p, {0, 1}, {}); }),
                  Run("none2", [&](const CStrW& p) { return c.writer(model, p, {3, 5}, {}); }));
    }
    model.ClearTuMarks();
    EXPECT_GOLDEN(Run("empty.tmx", [&](const CStrW& p) { return SaveSplitLangPairTmx(model, p, {}, {}); }),
                  "pair_split_empty.tmx");
}

// No writer but the full one replaces the loaded file: not under its own name, another spelling of it, a link or
// a hard link.
TEST_F(WriterTest, LoadedFileIsNeverAnExportTarget) {
    namespace fs = std::filesystem;
    const std::string before = ReadFile(loaded);
    fs::create_symlink(loaded, folder.Path("link.tmx"));
    fs::create_hard_link(loaded, folder.Path("hard.tmx"));
    const std::string relative = fs::relative(loaded, fs::current_path()).string();
    const std::string targets[] = {loaded, folder.Path("./sub/../loaded.tmx"), relative, folder.Path("link.tmx"),
                                   folder.Path("hard.tmx")};
    const Writer writers[] = {SaveLangPairTmx, SaveSourceLangTmx, SaveTargetLangTmx, ExportTw4WinTxt,
                              ExportTabTxt,    ExportSourceTxt,   ExportTargetTxt};
    const SplitWriter splitWriters[] = {SaveSplitLangPairTmx, SaveSplitSourceLangTmx, SaveSplitTargetLangTmx,
                                        ExportSplitTabTxt,    ExportSplitSourceTxt,   ExportSplitTargetTxt};
    for (const std::string& target : targets) {
        for (Writer writer : writers)
            EXPECT_EQ(writer(model, W(target), {}), 0) << target;
        for (SplitWriter writer : splitWriters)
            EXPECT_EQ(writer(model, W(target), {}, {}), 0) << target;
    }
    EXPECT_EQ(ReadFile(loaded), before);
    EXPECT_TRUE(fs::is_symlink(folder.Path("link.tmx")));
    EXPECT_EQ(fs::hard_link_count(loaded), 2u);
}

// The full writer replaces the loaded file (through a link, which stays), and the model, which reads its own
// copy of the text, writes the same file again afterwards.
TEST_F(WriterTest, FullWriterReplacesTheLoadedFile) {
    namespace fs = std::filesystem;
    fs::create_symlink(loaded, folder.Path("link.tmx"));
    const std::string other = folder.Path("other.tmx");
    ASSERT_EQ(SaveFullTmx(model, W(other), {}), 1);
    ASSERT_EQ(SaveFullTmx(model, W(folder.Path("link.tmx")), {}), 1);
    EXPECT_TRUE(fs::is_symlink(folder.Path("link.tmx")));
    EXPECT_EQ(ReadFile(loaded), ReadFile(other));
    WriteFile(loaded, "changed by another program");
    ASSERT_EQ(SaveFullTmx(model, W(loaded), {}), 1);
    EXPECT_EQ(ReadFile(loaded), ReadFile(other));
}

// A write that fails part way (the file-size limit of a child process) returns 0 and leaves the target as it was,
// with no file left beside it.
TEST_F(WriterTest, FailedWriteKeepsTheTarget) {
    const std::string target = folder.Path("target.tmx");
    WriteFile(target, "old");
    const Writer writers[] = {SaveFullTmx, SaveLangPairTmx, ExportTw4WinTxt, ExportTabTxt, ExportSourceTxt};
    for (Writer writer : writers) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            struct rlimit limit = {100, 100};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::_exit(writer(model, W(target), {}));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(ReadFile(target), "old");
    }
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.Folder()))
        ++entries;
    EXPECT_EQ(entries, 2u); // the loaded file and the target
}

// Without a "</body>" line there is no trailer: the body runs to the end of the file.
TEST_F(WriterTest, FileWithoutBodyEndHasNoTrailer) {
    std::string text = ReadFile(DataPath("writers/sample.tmx"));
    ReplaceAll(text, "</body>\n", "");
    WriteFile(folder.Path("nobodyend.utf8"), text);
    model.Close();
    loaded = WriteUtf16(folder, "loaded.tmx", FromUtf8(Crlf(text)));
    ASSERT_EQ(model.LoadTmx(W(loaded), W(u"en-US"), W(u"de-DE")), 1);
    ASSERT_EQ(model.BodyEndLine, -1);
    std::string full = Golden("full_unchanged.tmx");
    ReplaceAll(full, "</body>\n", "");
    EXPECT_EQ(Run("full.tmx", [&](const CStrW& p) { return SaveFullTmx(model, p); }), full);
    std::string pair = Golden("pair_unchanged.tmx");
    ReplaceAll(pair, "</body>\n</tmx>\n", "");
    EXPECT_EQ(Run("pair.tmx", [&](const CStrW& p) { return SaveLangPairTmx(model, p); }), pair);
}

// The workbench export takes the font table and the style sheet from the text of the header properties, over
// their lines; a property that is not closed gives the built-in table.
TEST_F(WriterTest, WorkbenchPreambleFromHeaderProperties) {
    const std::string unit = "<body>\n<tu>\n<tuv xml:lang=\"en-US\">\n<seg>a</seg>\n</tuv>\n"
                             "<tuv xml:lang=\"de-DE\">\n<seg>b</seg>\n</tuv>\n</tu>\n</body>\n</tmx>\n";
    const std::string records = "</RTF Preamble>\n<TrU>\n<Seg L=en-US>a\n<Seg L=de-DE>b\n</TrU>\n";
    const std::string head = "<TWBExportFile version=\"7.0\" generator=\"TW4Win\" build=\"8.3.0.863\">\n"
                             "<RTF Preamble>\n";
    const std::string defaultFonts = "<FontTable>\n{\\fonttbl\n{\\f1 \\fmodern\\fprq1 \\fcharset0 Courier New;}\n"
                                     "{\\f2 \\fswiss\\fprq2 \\fcharset0 Arial;}\n{\\f3 \\fcharset204 Arial Cyr;}}\n";
    const std::string defaultStyles = Golden("tw4win_default_styles.txt");
    const struct {
        const char* header;
        std::string preamble;
    } cases[] = {
        // No properties: both built-in tables.
        {"<header>\n</header>\n", defaultFonts + defaultStyles},
        // Properties spread over lines: the lines after the opening line, trimmed (empty lines kept), and the
        // closing line without its "</prop>".
        {"<header>\n<prop type=\"RTFFontTable\">\n  {\\fonttbl\n\n{\\f1 Arial;}}  </prop>\n"
         "<prop type=\"rtfstylesheet\">{\\stylesheet\n{\\s0 Normal;}}\n</prop>\n</header>\n",
         "<FontTable>\n{\\fonttbl\n\n{\\f1 Arial;}}\n<StyleSheet>\n{\\stylesheet\n{\\s0 Normal;}}\n"},
        // The same on one line, its line breaks written as "&#10;" (as the open-time rewrite keeps them).
        {"<header>\n<prop type=\"RTFFontTable\">&#10;  {\\fonttbl&#10;&#10;{\\f1 Arial;}}  </prop>\n"
         "<prop type=\"rtfstylesheet\">{\\stylesheet&#10;{\\s0 Normal;}}&#10;</prop>\n</header>\n",
         "<FontTable>\n{\\fonttbl\n\n{\\f1 Arial;}}\n<StyleSheet>\n{\\stylesheet\n{\\s0 Normal;}}\n"},
        // A one-line property followed by another property: only its own text.
        {"<header>\n<prop type=\"rtffonttable\">{\\fonttbl F}</prop>\n<prop type=\"x\">y</prop>\n</header>\n",
         "<FontTable>\n{\\fonttbl F}\n" + defaultStyles},
        // A property that is never closed: the built-in table.
        {"<header>\n<prop type=\"rtffonttable\">{\\fonttbl F}\n</header>\n", defaultFonts + defaultStyles},
    };
    for (const auto& c : cases) {
        LoadText(std::string("<tmx>\n") + c.header + unit);
        EXPECT_EQ(Run("tw.txt", [&](const CStrW& p) { return ExportTw4WinTxt(model, p); }),
                  head + c.preamble + records)
            << c.header;
    }
}

// Tab-delimited: texts normalised, rows without a letter left out, repeated lines (also the header line) written
// once, lines trimmed of spaces only, date columns in display form. The monolingual files keep one line per row.
TEST_F(WriterTest, TextExportsNormaliseAndRemoveRepeatedLines) {
    Load("writers/tab.tmx");
    EXPECT_EQ(Run("tab.txt", [&](const CStrW& p) { return ExportTabTxt(model, p); }),
              "Source\tTranslation\tcreationdate\tchangedate\tclient\n"
              "Hello world\tHallo Welt\t02012020, 03:04:05\t\tACME\n"
              "\tNur Ziel\t\t04032021, 05:06:07\t\n"
              "Caf\u00e9 &amp; more\tKaffee\t2020\tx\t\n");
    EXPECT_EQ(Run("source.txt", [&](const CStrW& p) { return ExportSourceTxt(model, p); }),
              "Hello world\nHello world\n Hello world\n123 - 456\n\nSource\nCaf\u00e9 &amp; more\n");
    EXPECT_EQ(Run("target.txt", [&](const CStrW& p) { return ExportTargetTxt(model, p); }),
              "Hallo Welt\nHallo Welt\nHallo Welt\n7.8\nNur Ziel\nTranslation\nKaffee\n");
}

// Thousands of rows repeating a few lines, with an edited row and inserted rows among them: each distinct line is
// written once, where it first stands. Without attribute columns an inserted row's line can repeat a unit row's
// line or another inserted row's, and is then left out too; a row whose line equals the header line is left out.
TEST_F(WriterTest, TabExportWritesEachDistinctLineOnce) {
    const std::string texts[][2] = {
        {"one", "eins"}, {"two", "zwei"}, {"three  ", "drei"}, {"Source", "Translation"}, {"four", "vier\tx"}};
    std::string tmx = "<tmx>\n<body>\n";
    for (int i = 0; i < 3000; ++i)
        tmx += "<tu>\n<tuv xml:lang=\"en-US\">\n<seg>" + texts[i % 5][0] +
               "</seg>\n</tuv>\n<tuv xml:lang=\"de-DE\">\n<seg>" + texts[i % 5][1] + "</seg>\n</tuv>\n</tu>\n";
    LoadText(tmx + "</body>\n</tmx>\n");
    ASSERT_EQ(model.GetRowCount(), 3000);
    ASSERT_EQ(model.InsertRow(0, W("five"), W("f\u00fcnf")), 1);
    ASSERT_EQ(model.SetRowSourceText(11, W("seven")), 1);
    ASSERT_EQ(model.InsertRow(-2, W("five"), W("f\u00fcnf")), 1);
    ASSERT_EQ(model.InsertRow(-2, W("one"), W("eins")), 1);
    ASSERT_EQ(model.InsertRow(-2, W("six"), W("sechs")), 1);
    EXPECT_EQ(Run("tab.txt", [&](const CStrW& p) { return ExportTabTxt(model, p); }),
              "Source\tTranslation\nfive\tf\u00fcnf\none\teins\ntwo\tzwei\nthree \tdrei\nfour\tvier x\n"
              "seven\teins\nsix\tsechs\n");
}

// A text longer than the output file's buffer is normalised and written whole.
TEST_F(WriterTest, MonolingualTextLongerThanTheOutputBuffer) {
    std::string text, expected;
    for (int i = 0; i < 300000; ++i) {
        text += "ab \t ";
        expected += "ab ";
    }
    ASSERT_EQ(model.SetRowSourceText(0, W(text)), 1);
    const std::string lines = Run("source.txt", [&](const CStrW& p) { return ExportSourceTxt(model, p); });
    EXPECT_EQ(lines.substr(0, lines.find('\n')), expected);
}

// Edits, tag removals and inserted rows: regenerated segment lines; a text whose XML tags were removed (its
// references decoded) is written escaped, every other text as the model keeps it (typed texts made well-formed:
// "Hallo & <i>Welt</i>" is kept as "Hallo &amp; <i>Welt</i>"); inserted units stand where their rows do.
TEST_F(WriterTest, EditedFileThroughEveryWriter) {
    ASSERT_EQ(model.SetRowTargetText(0, W("Hallo & <i>Welt</i>")), 1);
    model.RemoveRowSourceRtf(1);
    model.RemoveRowSourceXml(1, 1);
    model.RemoveRowTargetXml(1, 2);
    ASSERT_EQ(model.InsertRow(0, W("New <src> & co"), W("Neu")), 1);
    ASSERT_EQ(model.InsertRow(-2, W("Last"), W("Letzte")), 1);
    ASSERT_EQ(model.InsertRow(2, W("Middle"), W("Mitte &amp; <b>x</b>")), 1);
    model.RemoveRowTargetXml(2, 1);
    const struct {
        Writer writer;
        const char* golden;
    } cases[] = {
        {SaveFullTmx, "full_edited.tmx"},   {SaveLangPairTmx, "pair_edited.tmx"},
        {SaveSourceLangTmx, "source_edited.tmx"}, {SaveTargetLangTmx, "target_edited.tmx"},
        {ExportTw4WinTxt, "tw4win_edited.txt"}, {ExportTabTxt, "tab_edited.txt"},
        {ExportSourceTxt, "source_edited.txt"}, {ExportTargetTxt, "target_edited.txt"},
    };
    for (const auto& c : cases)
        EXPECT_GOLDEN(Run(c.golden, [&](const CStrW& p) { return c.writer(model, p, {}); }), c.golden);
}

// An inserted row's unit keeps the creation date and user it was given when the row was inserted, whenever and
// however often it is saved.
TEST_F(WriterTest, InsertedRowKeepsItsCreationDateAcrossSaves) {
    CStrW inserted, user;
    FormatTmxTimeStamp(inserted);
    ASSERT_EQ(model.InsertRow(1, W("New"), W("Neu")), 1);
    GetUserNameStringW(user);
    const TmxRowItem& row = *model.RowAt(1);
    ASSERT_NE(model.InsertedCreation(row, false), nullptr);
    const CStrW date = *model.InsertedCreation(row, false);
    ASSERT_GE(Utf8(date), Utf8(inserted));
    EXPECT_TRUE(*model.InsertedCreation(row, true) == user);
    EXPECT_EQ(model.InsertedCreation(*model.RowAt(0), false), nullptr); // a unit of the file

    const std::string expected = "<tu creationdate=\"" + Utf8(date) + "\" creationid=\"" + Utf8(user) + "\">";
    const auto holdsUnit = [&](const std::string& file) {
        return ToUtf8(ReadUnits(folder.Path(file))).find(expected) != std::string::npos;
    };
    ASSERT_EQ(SaveFullTmx(model, OutPath("first.tmx"), {}), 1);
    EXPECT_TRUE(holdsUnit("first.tmx"));
    // The next saves come a second later at least.
    for (CStrW now; FormatTmxTimeStamp(now) == date;)
        usleep(20000);
    for (Writer writer : {SaveFullTmx, SaveLangPairTmx, SaveSourceLangTmx}) {
        ASSERT_EQ(writer(model, OutPath("second.tmx"), {}), 1);
        EXPECT_TRUE(holdsUnit("second.tmx"));
    }
    CStrW display = date;
    FormatTmxDate(display, 1);
    for (Writer writer : {ExportTw4WinTxt, ExportTabTxt}) {
        ASSERT_EQ(writer(model, OutPath("second.txt"), {}), 1);
        EXPECT_NE(ToUtf8(ReadUnits(folder.Path("second.txt"))).find(Utf8(display)), std::string::npos);
    }
    // The grid's columns show the same.
    CStrW cell;
    ASSERT_GE(model.CreationDateAttr, 0);
    model.GetRowCellText(2 + model.CreationDateAttr, cell, 1);
    EXPECT_TRUE(cell == date);
    model.GetRowCellText(2 + model.CreationIdAttr, cell, 1);
    EXPECT_TRUE(cell == user);
}

// A language code holding U+0000 (no XML holds one, but a file may): a row inserted for it is written with the code
// unit for unit as the file's own variants spell it, so the saved file loads again for the same pair with the
// same rows, whether the code is the source's or the target's.
TEST_F(WriterTest, InsertedRowOfACodeHoldingNulLoadsAgain) {
    using namespace std::string_literals;
    const std::u16string code = u"x\0Y"s;
    const std::u16string file = u"\uFEFF<tmx>\r\n<body>\r\n<tu>\r\n<tuv xml:lang=\""s + code +
                                u"\">\r\n<seg>one</seg>\r\n</tuv>\r\n<tuv xml:lang=\"de\">\r\n<seg>eins</seg>\r\n</tuv>\r\n"
                                u"</tu>\r\n</body>\r\n</tmx>\r\n"s;
    const CStrW nul(code.data(), 0, int(code.size()));
    for (const bool nulIsSource : {true, false}) {
        SCOPED_TRACE(nulIsSource);
        model.Close();
        loaded = WriteUtf16(folder, "nul.tmx", file);
        CStrArrayW languages;
        ASSERT_EQ(CollectFileLanguages(W(loaded), languages), 2);
        const CStrW source = nulIsSource ? nul : W(u"de"), target = nulIsSource ? W(u"de") : nul;
        ASSERT_EQ(model.LoadTmx(W(loaded), source, target), 1);
        ASSERT_EQ(model.InsertRow(1, W("two"), W("zwei")), 1);
        ASSERT_EQ(SaveFullTmx(model, OutPath("saved.tmx"), {}), 1);
        const std::u16string saved = ReadUnits(folder.Path("saved.tmx"));
        size_t count = 0;
        for (size_t at = saved.find(u"<tuv xml:lang=\""s + code + u"\">"); at != std::u16string::npos;
             at = saved.find(u"<tuv xml:lang=\""s + code + u"\">", at + 1))
            ++count;
        EXPECT_EQ(count, 2u); // the file's variant and the inserted row's

        CTmxModel again;
        ASSERT_EQ(again.LoadTmx(OutPath("saved.tmx"), source, target), 1);
        ASSERT_EQ(again.GetRowCount(), 2);
        CStrW a, b;
        for (int r = 0; r < 2; ++r) {
            model.GetRowSourceText(r, a);
            again.GetRowSourceText(r, b);
            EXPECT_TRUE(a == b) << r;
            model.GetRowTargetText(r, a);
            again.GetRowTargetText(r, b);
            EXPECT_TRUE(a == b) << r;
        }
    }
}

// A deleted unit disappears from every file, except that the full file keeps a unit holding a third language,
// without its target-language variant; with every row deleted the full file is the whole file so treated.
TEST_F(WriterTest, DeletedUnits) {
    ASSERT_EQ(model.DeleteRow(1), 1); // tuid 3: en-US, fr-FR, de-DE
    ASSERT_EQ(model.DeleteRow(0), 1); // tuid 1: en-US, de-DE
    EXPECT_GOLDEN(Run("full.tmx", [&](const CStrW& p) { return SaveFullTmx(model, p); }), "full_deleted.tmx");
    const std::string pair = Run("pair.tmx", [&](const CStrW& p) { return SaveLangPairTmx(model, p); });
    EXPECT_EQ(pair.find("tuid=\"1\""), std::string::npos);
    EXPECT_EQ(pair.find("tuid=\"3\""), std::string::npos);
    EXPECT_NE(pair.find("tuid=\"4\""), std::string::npos);
    EXPECT_EQ(Run("source.txt", [&](const CStrW& p) { return ExportSourceTxt(model, p); }), "Fourth\n");
    ASSERT_EQ(model.DeleteRow(0), 1);
    EXPECT_EQ(model.GetRowCount(), 0);
    EXPECT_GOLDEN(Run("all.tmx", [&](const CStrW& p) { return SaveFullTmx(model, p); }), "full_all_deleted.tmx");
    EXPECT_EQ(SaveLangPairTmx(model, OutPath("none.tmx"), {}), 0);
}

// The workbench export escapes a text whose RTF was removed; a CR or LF inside a text is a space in the text
// exports.
TEST_F(WriterTest, EscapesAndLineBreaksInTexts) {
    ASSERT_EQ(model.InsertRow(0, W("C:\\dir {x}"), W("C:\\dir {x}")), 1);
    model.RowAt(0)->SourceFlags |= SegRtfRemoved;
    const std::string tw = Run("tw.txt", [&](const CStrW& p) { return ExportTw4WinTxt(model, p); });
    EXPECT_NE(tw.find("</RTF Preamble>\n<TrU>\n<CrD>{DATE}\n<CrU>{USER}\n<Seg L=en-US>C:\\\\dir \\{x\\}\n"
                      "<Seg L=de-DE>C:\\dir {x}\n</TrU>\n"),
              std::string::npos)
        << tw;
    ASSERT_EQ(model.SetRowSourceText(0, W("C:\\dir\r\n{x}\rnext\n\tend")), 1);
    EXPECT_EQ(Run("source.txt", [&](const CStrW& p) { return ExportSourceTxt(model, p); }),
              "C:\\dir {x} next end\nHello world\nSecond &amp; {\\b bold} more\nFourth\n");
    const std::string tab = Run("tab.txt", [&](const CStrW& p) { return ExportTabTxt(model, p); });
    EXPECT_NE(tab.find("\nC:\\dir {x} next end\tC:\\dir {x}\t{DATE}\t{USER}\t\t\n"), std::string::npos) << tab;

    // A language code put into an inserted unit is escaped as an attribute value.
    model.SourceLanguage = W("x<&\"y");
    ASSERT_EQ(model.SetRowSourceText(0, W("plain")), 1);
    const std::string full = Run("full.tmx", [&](const CStrW& p) { return SaveFullTmx(model, p); });
    EXPECT_NE(full.find("<tuv xml:lang=\"x&lt;&amp;&quot;y\">\n<seg>plain</seg>\n"),
              std::string::npos)
        << full;
}

// A segment line is regenerated from the text the model reads, whatever the case of its tags or what stands
// around and inside them.
TEST_F(WriterTest, SegmentLinesRegeneratedFromTheModelsText) {
    const struct {
        const char* line;
        const char* written;
    } cases[] = {
        {"<seg>plain</seg>", "<seg>plain</seg>"},       {"\t<SEG>Upper</SEG>  ", "<seg>Upper</seg>"},
        {"<seg>a<seg>b</seg>", "<seg>ab</seg>"},        {"<seg>y</Seg>", "<seg>y</seg>"},
        {"<seg>z</seg>tail", "<seg>ztail</seg>"},       {"<seg>c</SEG>d</seg>", "<seg>cd</seg>"},
        {"<seg></seg>", "<seg></seg>"},                 {"<seg>&lt;seg&gt;</seg>", "<seg>&lt;seg&gt;</seg>"},
    };
    for (const auto& c : cases) {
        LoadText(std::string("<tmx>\n<body>\n<tu>\n<tuv xml:lang=\"en-US\">\n") + c.line +
                 "\n</tuv>\n<tuv xml:lang=\"de-DE\">\n<seg>t</seg>\n</tuv>\n</tu>\n</body>\n</tmx>\n");
        CStrW text;
        ASSERT_EQ(model.GetUnitSourceText(0, text), 1);
        const std::string expected = std::string("<tuv xml:lang=\"en-US\">\n") + c.written + "\n</tuv>\n";
        EXPECT_EQ("<seg>" + Utf8(text) + "</seg>", c.written) << c.line;
        EXPECT_NE(Run("full.tmx", [&](const CStrW& p) { return SaveFullTmx(model, p); }).find(expected),
                  std::string::npos)
            << c.line;
    }
}

// An edited segment is written as the model reads it (GetUnitSourceText, escaped while its XML tags are removed),
// whatever tag removal followed the edit.
TEST_F(WriterTest, EditedSegmentsWrittenAsTheModelReadsThem) {
    const struct {
        const char* typed;
        std::function<void(CTmxModel&)> then;
    } cases[] = {
        {"Edited &amp; <b>bold</b> text", [](CTmxModel&) {}},
        {"{\\b rtf} and <i>tag</i>", [](CTmxModel& m) { m.RemoveRowSourceRtf(0); }},
        {"<b>x</b> &amp; y", [](CTmxModel& m) { m.RemoveRowSourceXml(0, 1); }},
        {"<ph x=\"1\"/>a &lt; b", [](CTmxModel& m) { m.RemoveRowSourceXml(0, 2); }},
        {"plain", [](CTmxModel& m) { m.RemoveRowSourceXml(0, 1); m.UndoRowSourceXml(0, 1); }},
    };
    for (const auto& c : cases) {
        LoadText("<tmx>\n<body>\n<tu>\n<tuv xml:lang=\"en-US\">\n<seg>old</seg>\n</tuv>\n<tuv xml:lang=\"de-DE\">\n"
                 "<seg>t</seg>\n</tuv>\n</tu>\n</body>\n</tmx>\n");
        ASSERT_EQ(model.SetRowSourceText(0, W(FromUtf8(c.typed))), 1) << c.typed;
        c.then(model);
        const int flags = model.GetRowSourceFlags(0);
        ASSERT_TRUE(flags & SegEdited) << c.typed;
        CStrW text;
        ASSERT_EQ(model.GetUnitSourceText(0, text), 1);
        std::string shown;
        for (const char ch : Utf8(text)) {
            const bool escape = (flags & (SegXml1Removed | SegXml2Removed)) != 0;
            shown += !escape ? std::string(1, ch)
                     : ch == '&' ? "&amp;"
                     : ch == '<' ? "&lt;"
                     : ch == '>' ? "&gt;"
                                 : std::string(1, ch);
        }
        const std::string line = "\n<seg>" + shown + "</seg>\n";
        EXPECT_NE(Run("full.tmx", [&](const CStrW& p) { return SaveFullTmx(model, p); }).find(line), std::string::npos)
            << c.typed << ": " << line;
        EXPECT_NE(Run("pair.tmx", [&](const CStrW& p) { return SaveLangPairTmx(model, p); }).find(line),
                  std::string::npos)
            << c.typed;
    }
}

// A unit whose "</tu>" is missing (or not alone on its line) before the next unit is not loaded and is written as
// the file holds it, also when the next unit's row is edited or deleted.
TEST_F(WriterTest, UnitWithoutEndIsKeptWhenTheNextUnitChanges) {
    const std::string broken[] = {
        "<tu tuid=\"1\">\n<tuv xml:lang=\"en-US\">\n<seg>one</seg>\n</tuv>\n<tuv xml:lang=\"de-DE\">\n"
        "<seg>eins</seg>\n</tuv>\n",
        "<TU tuid=\"1\">\n<tuv xml:lang=\"en-US\">\n<seg>one</seg>\n</tuv>\n</TU>\n",
        "<tu tuid=\"1\">\n<tuv xml:lang=\"en-US\">\n<seg>one</seg>\n</tuv>\n</tu> text\n",
    };
    const std::string next = "<tu tuid=\"2\">\n<tuv xml:lang=\"en-US\">\n<seg>two</seg>\n</tuv>\n"
                             "<tuv xml:lang=\"de-DE\">\n<seg>zwei</seg>\n</tuv>\n</tu>\n";
    for (const std::string& unit : broken) {
        LoadText("<tmx>\n<body>\n" + unit + next + "</body>\n</tmx>\n");
        ASSERT_EQ(model.GetRowCount(), 1) << unit;
        CStrW text;
        ASSERT_EQ(model.GetRowAttribute(0, W(u"tuid"), text), 1);
        EXPECT_EQ(Utf8(text), "2") << unit;
        ASSERT_EQ(model.SetRowTargetText(0, W("neu")), 1);
        std::string edited = next;
        ReplaceAll(edited, "zwei", "neu");
        EXPECT_EQ(Run("full.tmx", [&](const CStrW& p) { return SaveFullTmx(model, p); }),
                  "<tmx>\n<body>\n" + unit + edited + "</body>\n</tmx>\n");
        ASSERT_EQ(model.DeleteRow(0), 1);
        EXPECT_EQ(Run("full.tmx", [&](const CStrW& p) { return SaveFullTmx(model, p); }),
                  "<tmx>\n<body>\n" + unit + "</body>\n</tmx>\n");
    }
}

// An edited segment whose variant has no seg line ("<seg/>", a seg element spread over lines, no seg element) is
// written as a seg line in place of the variant's seg element, or before its "</tuv>"; nothing else of the variant
// changes. A seg start tag with attributes is kept.
TEST_F(WriterTest, EditedSegmentWithoutSegLineIsWritten) {
    const struct {
        const char* inside;          // the variant's lines after its tuv line
        const char* kept;            // what the written variant keeps before its new seg line
        const char* start = "<seg>"; // the new seg line's start tag
    } cases[] = {
        {"<seg/>\n", ""},
        {"<seg type=\"x\">old</seg>\n", "", "<seg type=\"x\">"},
        {"<seg type=\"x\">\n<ph>1</ph>old</seg>\n", ""},
        {"", ""},
        {"<note>n</note>\n", "<note>n</note>\n"},
        {"<note>n</note>\n<seg/>\n", "<note>n</note>\n"},
    };
    for (const auto& c : cases) {
        LoadText(std::string("<tmx>\n<body>\n<tu>\n<tuv xml:lang=\"en-US\">\n") + c.inside +
                 "</tuv>\n<tuv xml:lang=\"fr-FR\">\n<seg>f</seg>\n</tuv>\n<tuv xml:lang=\"de-DE\">\n" + c.inside +
                 "</tuv>\n</tu>\n</body>\n</tmx>\n");
        ASSERT_EQ(model.GetRowCount(), 1) << c.inside;
        ASSERT_EQ(model.SetRowSourceText(0, W("new")), 1);
        ASSERT_EQ(model.SetRowTargetText(0, W("neu & <b>")), 1);
        const std::string source = std::string("<tuv xml:lang=\"en-US\">\n") + c.kept + c.start + "new</seg>\n</tuv>\n";
        const std::string target =
            std::string("<tuv xml:lang=\"de-DE\">\n") + c.kept + c.start + "neu &amp; &lt;b></seg>\n</tuv>\n";
        const std::string french = "<tuv xml:lang=\"fr-FR\">\n<seg>f</seg>\n</tuv>\n";
        EXPECT_EQ(Run("full.tmx", [&](const CStrW& p) { return SaveFullTmx(model, p); }),
                  "<tmx>\n<body>\n<tu>\n" + source + french + target + "</tu>\n</body>\n</tmx>\n")
            << c.inside;
        EXPECT_EQ(Run("pair.tmx", [&](const CStrW& p) { return SaveLangPairTmx(model, p); }),
                  "<tmx>\n<body>\n<tu>\n" + source + target + "</tu>\n</body>\n</tmx>\n")
            << c.inside;
        EXPECT_EQ(Run("target.tmx", [&](const CStrW& p) { return SaveTargetLangTmx(model, p); }),
                  "<tmx>\n<body>\n<tu>\n" + target + "</tu>\n</body>\n</tmx>\n")
            << c.inside;
    }
}

// A variant whose "</tuv>" is missing, or stands before other text on its line, takes no seg line of the next
// variant: each segment reads and is saved as its own, the new seg line before the line that ends the variant.
TEST_F(WriterTest, VariantWithoutEndKeepsToItsOwnSegment) {
    const std::string en = "<tuv xml:lang=\"en-US\">\n", de = "<tuv xml:lang=\"de-DE\">\n<seg>zwei</seg>\n</tuv>\n";
    const std::string deSaved = "<tuv xml:lang=\"de-DE\">\n<seg>two</seg>\n</tuv>\n", one = "<seg>one</seg>\n";
    const struct {
        std::string unit;
        std::string saved;
    } cases[] = {
        {en + de, en + one + deSaved},
        {de + en, deSaved + en + one},
        {en + "</tuv> tail\n" + de, en + one + "</tuv> tail\n" + deSaved},
    };
    for (const auto& c : cases) {
        LoadText("<tmx>\n<body>\n<tu>\n" + c.unit + "</tu>\n</body>\n</tmx>\n");
        ASSERT_EQ(model.GetRowCount(), 1);
        CStrW text;
        ASSERT_EQ(model.GetRowSourceText(0, text), 1);
        EXPECT_EQ(Utf8(text), "") << c.unit;
        ASSERT_EQ(model.GetRowTargetText(0, text), 1);
        EXPECT_EQ(Utf8(text), "zwei") << c.unit;
        ASSERT_EQ(model.SetRowSourceText(0, W("one")), 1);
        ASSERT_EQ(model.SetRowTargetText(0, W("two")), 1);
        EXPECT_EQ(Run("full.tmx", [&](const CStrW& p) { return SaveFullTmx(model, p); }),
                  "<tmx>\n<body>\n<tu>\n" + c.saved + "</tu>\n</body>\n</tmx>\n")
            << c.unit;
    }
}

// Writers report (row + 1, rows, 2) before every row at the progress interval and before the last one.
TEST_F(WriterTest, ProgressPerRow) {
    std::vector<std::string> calls;
    const TmxProgress progress = [&](int step, int total, int flag) {
        calls.push_back(std::to_string(step) + "/" + std::to_string(total) + "/" + std::to_string(flag));
    };
    ASSERT_EQ(SaveLangPairTmx(model, OutPath("p.tmx"), progress), 1);
    ASSERT_EQ(SaveFullTmx(model, OutPath("f.tmx"), progress), 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"1/3/2", "2/3/2", "3/3/2", "1/3/2", "2/3/2", "3/3/2"}));
}

} // namespace
