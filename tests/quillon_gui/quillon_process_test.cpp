// The real quillon program under a private Xvfb, driven with xdotool as a person would drive it.
#include <sys/stat.h>

#include "tests/quillon_gui/quillon_fixture.h"
#include "tests/tmpfs_folder.h"
#include "tests/xml_parsers.h"

namespace {

TEST_F(QuillonProcessTest, StartsShowsAboutAndExitsWithCodeOne) {
    StartQuillon();
    const std::string frame = WaitForWindow("Quillon");
    ASSERT_FALSE(frame.empty()) << "no main window";

    // The frame at its default size (on a fresh profile), with menus, tools and status bar drawn.
    const std::vector<long> shot = PaintedScreenshot(frame, "frame.png", 16);
    EXPECT_EQ(shot[0], 1000);
    EXPECT_EQ(shot[1], 700);
    EXPECT_GT(shot[2], 16) << "the window looks blank";

    Keys(frame, {"alt+h", "a"});
    const std::string about = WaitForWindow("About Quillon");
    ASSERT_FALSE(about.empty()) << "Help > About did not open";
    Keys(about, {"Return"});
    EXPECT_TRUE(WaitUntilGone("About Quillon"));

    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));

    // The start wrote the schema version; Exit saved the settings and the rectangle.
    uint32_t version = 0, right = 0;
    EXPECT_EQ(Store().ReadDword(RootKey::CurrentUser, kSettings, u"Version", &version), keystore::Status::Ok);
    EXPECT_EQ(version, 9u);
    std::u16string src;
    EXPECT_EQ(Store().ReadString(RootKey::CurrentUser, kSettings, u"SrcLang", &src), keystore::Status::Ok);
    EXPECT_EQ(src, u"EN-US");
    EXPECT_EQ(Store().ReadDword(RootKey::CurrentUser, kSettings, u"Right", &right), keystore::Status::Ok);
}

TEST_F(QuillonProcessTest, AFileArgumentAsksForTheLanguagePair) {
    const std::string file = folder_.Write("memory.tmx", SampleTmx());

    // Cancelling the pair ends the open with its message; the main window stays, empty.
    std::string frame = StartWithFile(file);
    ASSERT_FALSE(frame.empty()) << "no main window";
    std::string dialog = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(dialog.empty()) << "no language-pair dialog";
    EXPECT_GT(PaintedScreenshot(dialog, "pair.png", 8)[2], 8);
    Keys(dialog, {"Escape"});
    const std::string message = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(message.empty()) << "no cancel message";
    Keys(message, {"Return"});
    ASSERT_TRUE(Closed(message));
    ExpectEmptyWindowThenExit(frame);
    // A file that is not opened is left as it was.
    EXPECT_EQ(ReadFile(file), SampleTmx());
}

// ASCII text as UTF-16 little-endian bytes with a byte-order mark.
std::string AsciiUtf16(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

// Files that are not opened keep their bytes and their date, though the open's rewrite for the loader would change
// them, with the program run as an ordinary user: a UTF-16 text that is no TMX (refused with its message) and an
// indented TMX whose pair dialog is cancelled.
TEST_F(QuillonProcessTest, AFileThatIsNotOpenedStaysAsItWas) {
    RunAsNobody();
    std::string indented = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<tmx version=\"1.4\">\r\n  <header "
                           "srclang=\"en-US\">\r\n  </header>\r\n  <body>\r\n";
    for (int i = 1; i <= 12; ++i)
        indented += "    <tu>\r\n      <tuv xml:lang=\"en-US\"><seg>Text " + std::to_string(i) +
                    "</seg></tuv>\r\n      <tuv xml:lang=\"de-DE\"><seg>Text " + std::to_string(i) +
                    "</seg></tuv>\r\n    </tu>\r\n";
    indented += "  </body>\r\n</tmx>\r\n";
    const struct {
        const char* name;
        std::string bytes;
        const char* message; // null: the pair dialog comes, and is cancelled
    } cases[] = {
        {"notes.tmx", AsciiUtf16("This is a translation memory.\r\n  Second line.\r\n"),
         "The file does not contain at least one Language Pair"},
        {"indented.tmx", AsciiUtf16(indented), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder_.Write(c.name, c.bytes);
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
        const std::string frame = StartWithFile(file);
        ASSERT_FALSE(frame.empty()) << "no main window";
        if (!c.message) {
            const std::string dialog = WaitForWindow("Select Language Pair");
            ASSERT_FALSE(dialog.empty()) << "no language-pair dialog";
            Keys(dialog, {"Escape"});
        }
        const std::string box = WaitForWindow("Quillon", frame);
        ASSERT_FALSE(box.empty()) << "no message";
        if (c.message) {
            EXPECT_EQ(MessageText(box), c.message);
        }
        Keys(box, {"Return"});
        ASSERT_TRUE(Closed(box));
        ExpectEmptyWindowThenExit(frame);
        EXPECT_EQ(ReadFile(file), c.bytes);
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
        EXPECT_EQ(st.st_mtim.tv_nsec, 0);
    }
    // No temporary file is left beside them.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_.Path()))
        if (e.path().extension() == ".tmp")
            names.push_back(e.path().filename().string());
    EXPECT_TRUE(names.empty());
}

// A file in a folder the user may not write opens, though the open cannot put it into the loader's layout on disk:
// the file keeps its bytes and its date, and Save says that it cannot write there and asks for another name (here
// cancelled), without asking first whether another program changed the file. Run as an ordinary user.
TEST_F(QuillonProcessTest, AFileInAFolderTheUserMayNotWriteOpensAndStaysAsItWas) {
    RunAsNobody();
    std::string indented = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<tmx version=\"1.4\">\r\n  <header "
                           "srclang=\"en-US\">\r\n  </header>\r\n  <body>\r\n";
    for (int i = 1; i <= 3; ++i)
        indented += "    <tu>\r\n      <tuv xml:lang=\"en-US\"><seg>Text " + std::to_string(i) +
                    "</seg></tuv>\r\n      <tuv xml:lang=\"de-DE\"><seg>Ziel " + std::to_string(i) +
                    "</seg></tuv>\r\n    </tu>\r\n";
    indented += "  </body>\r\n</tmx>\r\n";
    const std::string bytes = AsciiUtf16(indented);
    std::filesystem::create_directory(folder_.Path("locked"));
    const std::string file = folder_.Write("locked/memory.tmx", bytes);
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
    ASSERT_EQ(chmod(folder_.Path("locked").c_str(), 0555), 0);

    const std::string frame = OpenWithPair(file);
    ASSERT_FALSE(frame.empty()) << "the file did not open";
    Type("Edited", frame);
    Keys(frame, {"ctrl+s"});
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty()) << "Save said nothing";
    EXPECT_EQ(MessageText(box),
              "The file " + file + " cannot be written (Permission denied). Choose another name to save the document.");
    Keys(box, {"Return"});
    const std::string save = WaitForWindow("Select a file");
    ASSERT_FALSE(save.empty()) << "no dialog for another name";
    ASSERT_TRUE(CloseWithKey(save, "Select a file", "Escape"));
    Keys(frame, {"alt+f", "x"});
    const std::string question = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(question.empty()) << "Exit asked nothing";
    EXPECT_EQ(MessageText(question), "Do you want to save changes to " + file + "?");
    Keys(question, {"alt+n"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));

    EXPECT_EQ(ReadFile(file), bytes);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 0);
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_.Path("locked")))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"memory.tmx"});
}

// A file named on the command line that does not exist: the main window shows first, the message names the file,
// and the window stays, empty, once it is answered (its picture: quillon_refused_open.png beside the build).
TEST_F(QuillonProcessTest, AMissingFileOnTheCommandLineLeavesTheWindowOpenAndEmpty) {
    const std::string file = folder_.Path("no such memory.tmx");
    const std::string frame = StartWithFile(file);
    ASSERT_FALSE(frame.empty()) << "no main window";
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty()) << "no message";
    EXPECT_EQ(MessageText(box), "The file " + file + " does not exist.");
    Keys(box, {"Return"});
    ASSERT_TRUE(Closed(box));
    // The window drawn whole (menus, tools, the grid's header, the status bar), kept beside the build for a person
    // to look at.
    EXPECT_GT(PaintedScreenshot(frame, "empty.png", 16)[2], 16);
    std::filesystem::copy_file(folder_.Path("empty.png"), std::string(QUILLON_BUILD_DIR) + "/quillon_refused_open.png",
                               std::filesystem::copy_options::overwrite_existing);
    ExpectEmptyWindowThenExit(frame);
    EXPECT_FALSE(std::filesystem::exists(file));
}

// A file named with a trailing "/" (here after a link to a folder and "..") is no folder: the message gives the
// system's reason for the name instead of saying that the file does not exist, and the file stays as it was.
TEST_F(QuillonProcessTest, ANameTheSystemRefusesSaysTheSystemsReason) {
    std::filesystem::create_directories(folder_.Path("doc/real/sub"));
    std::filesystem::create_directory_symlink("real/sub", folder_.Path("doc/link"));
    const std::string file = folder_.Write("doc/real/x.tmx", SampleTmx());
    const std::string frame = StartWithFile(folder_.Path("doc/link/../x.tmx/"));
    ASSERT_FALSE(frame.empty()) << "no main window";
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty()) << "no message";
    EXPECT_EQ(MessageText(box), "The file " + file + "/ could not be opened (Not a directory).");
    Keys(box, {"Return"});
    ASSERT_TRUE(Closed(box));
    ExpectEmptyWindowThenExit(frame);
    EXPECT_EQ(ReadFile(file), SampleTmx());
}

// Open a file named on the command line, take the pair, write a tab-delimited export through Save As, close;
// then open a UTF-8 file through File > Open, agree to recode it and find the backup and the recoded file.
TEST_F(QuillonProcessTest, OpenExportCloseAndRecode) {
    const std::string file = folder_.Write("memory.tmx", SampleTmx());
    ASSERT_EQ(Store().WriteDword(RootKey::CurrentUser, kSettings, u"Version", 9), keystore::Status::Ok);
    ASSERT_EQ(Store().WriteString(RootKey::CurrentUser, kSettings, u"TgtLang", u"de-DE"), keystore::Status::Ok);
    StartQuillon({file});
    const std::string dialog = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(dialog.empty());
    Keys(dialog, {"Return"});
    const std::string frame = WaitForWindow("memory.tmx - Quillon");
    ASSERT_FALSE(frame.empty()) << "the file did not open";

    // Save As with the ninth type, "Lang Pair Tab Delimited Unicode TXT File", chosen and the name typed.
    Keys(frame, {"alt+f", "a"});
    const std::string save = WaitForWindow("Select a file");
    ASSERT_FALSE(save.empty()) << "no save dialog";
    // The type first: the name field's completion list would be taken for the type list.
    ChooseListEntry(save, 8);
    const std::string exported = folder_.Path("export.txt");
    Keys(save, {"alt+n", "ctrl+a"});
    RunProgram({"xdotool", "type", "--delay", "20", exported}, env_, 20s);
    Keys(save, {"alt+n", "End"});
    ASSERT_TRUE(ConfirmFileDialog(save, "Select a file"));
    WaitForFile(exported);
    const std::string tab = ReadFile(exported);
    auto utf16 = [](const std::string& s) {
        std::string b;
        for (char c : s)
            b += std::string{c, '\0'};
        return b;
    };
    EXPECT_EQ(tab.substr(0, 2), "\xFF\xFE");
    EXPECT_NE(tab.find(utf16("Text number 12\tText Nummer 12\t")), std::string::npos) << [&] {
        std::string narrow;
        for (size_t i = 2; i < tab.size(); i += 2)
            narrow += tab[i];
        return narrow;
    }();

    // Close, then open a UTF-8 file through File > Open and agree to recode it.
    Keys(frame, {"alt+f", "c"});
    ASSERT_FALSE(WaitForWindow("Quillon").empty()) << "the caption did not return to Quillon";
    std::string text;
    for (size_t i = 2; i < SampleTmx().size(); i += 2)
        text += SampleTmx()[i];
    // A character beyond ASCII makes it UTF-8 text.
    for (size_t at; (at = text.find("Nummer")) != std::string::npos;)
        text.replace(at, 6, "N\xC3\xBCmmer");
    const std::string utf8 = folder_.Write("utf8.tmx", text);
    Keys(frame, {"alt+f", "o"});
    const std::string open = WaitForWindow("Select a file");
    ASSERT_FALSE(open.empty()) << "no open dialog";
    Keys(open, {"ctrl+l"});
    RunProgram({"xdotool", "type", "--delay", "20", utf8}, env_, 20s);
    ASSERT_TRUE(ConfirmFileDialog(open, "Select a file"));
    const std::string question = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(question.empty());
    Keys(question, {"Return"}); // Yes
    const std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty()) << "the recoded file was not offered";
    Keys(pair, {"Return"});
    ASSERT_FALSE(WaitForWindow("utf8.tmx - Quillon").empty()) << "the recoded file did not open";
    EXPECT_EQ(ReadFile(utf8 + ".bak"), text);
    const std::string recoded = ReadFile(utf8);
    EXPECT_EQ(recoded.substr(0, 4), std::string("\xFF\xFE<\0", 4)); // the mark of UTF-16, though the UTF-8 file had none
    EXPECT_NE(recoded.find(std::string("<\0s\0e\0g\0>\0T\0e\0x\0t\0 \0N\0\xFC\0m\0", 20)), std::string::npos);

    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
}

// The sample memory as UTF-8 text without an XML declaration or a byte-order mark, its German texts with a
// letter beyond ASCII.
std::string Utf8Sample() {
    std::string text;
    for (size_t i = 2; i < SampleTmx().size(); i += 2)
        text += SampleTmx()[i];
    text = text.substr(text.find("<tmx"));
    for (size_t at; (at = text.find("Nummer")) != std::string::npos;)
        text.replace(at, 6, "N\xC3\xBCmmer");
    return text;
}

// The recoded Utf8Sample() at path, as other XML parsers read it.
void ExpectRecodedSample(const std::string& path) {
    EXPECT_EQ(ReadFile(path).substr(0, 4), std::string("\xFF\xFE<\0", 4));
    std::string parsed;
    EXPECT_EQ(xml_parsers::Xmllint(path, parsed), 0) << parsed;
    ASSERT_EQ(xml_parsers::PythonSegments(path, parsed), 0) << parsed;
    EXPECT_NE(parsed.find("[\"Text N\xC3\xBCmmer 12\", \"Text N\xC3\xBCmmer 12\"]"), std::string::npos) << parsed;
}

// A UTF-8 memory without an XML declaration or a byte-order mark, recoded on Yes. While the pair dialog is shown
// another program replaces the file; Escape keeps that program's file and the backup, and a message names the
// backup. The memory opened after Yes is UTF-16 with its mark, which other XML parsers read.
TEST_F(QuillonProcessTest, ARecodedFileKeepsAnotherProgramsFileAndStaysReadableXml) {
    const std::string text = Utf8Sample();
    const std::string file = folder_.Write("memory.tmx", text);
    std::string frame = StartWithFile(file);
    ASSERT_FALSE(frame.empty()) << "no main window";
    const std::string question = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(question.empty()) << "no recoding question";
    Keys(question, {"Return"}); // Yes
    const std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty()) << "the recoded file was not offered";
    const std::string other = SampleTmx(3);
    const std::string written = folder_.Write("other.tmx", other);
    ASSERT_EQ(rename(written.c_str(), file.c_str()), 0);
    ASSERT_NO_FATAL_FAILURE(CancelPair(pair, frame));
    const std::string kept = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(kept.empty()) << "no word of the kept original";
    EXPECT_EQ(MessageText(kept), "The file " + file +
                                     " was not opened. Another program has changed it since it was recoded, so it is "
                                     "left as that program wrote it.\nIts original UTF-8 form is kept as " +
                                     file + ".bak.");
    Keys(kept, {"Return"});
    ASSERT_TRUE(Closed(kept));
    ExpectEmptyWindowThenExit(frame);
    EXPECT_EQ(ReadFile(file), other);
    EXPECT_EQ(ReadFile(file + ".bak"), text);

    const std::string plain = folder_.Write("plain.tmx", text);
    frame = OpenWithPair(plain, true);
    ASSERT_FALSE(frame.empty()) << "the recoded file did not open";
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
    ExpectRecodedSample(plain);
}

// A UTF-8 memory on a tmpfs, opened through a link on the disk by an ordinary user: the question names the backup
// beside the memory, where it is made. Yes, then Escape in the pair dialog: the memory holds its original bytes
// again, no backup is left on either side, and no message but the cancel's shows. Yes, then the pair: the memory
// opens, recoded where it lies and readable XML, its original beside it, the link still a link.
TEST_F(QuillonProcessTest, AMemoryOnAnotherFileSystemOpenedThroughALinkIsPutBackWhenCancelled) {
    const TmpfsFolder tmpfs;
    if (tmpfs.Path().empty())
        GTEST_SKIP() << "no tmpfs apart from the temporary folder";
    RunAsNobody();
    const std::string text = Utf8Sample();
    const std::string real = tmpfs.Path() + "/memory.tmx";
    std::ofstream(real, std::ios::binary) << text;
    auto [owned, chown] = RunProgram({"chown", "-R", "nobody:nogroup", tmpfs.Path()}, env_);
    ASSERT_EQ(owned, std::optional<int>(0)) << chown;
    std::filesystem::create_directory(folder_.Path("doc"));
    const std::string link = folder_.Path("doc/link.tmx");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    const auto names = [](const std::string& folder) {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };

    std::string frame = StartWithFile(link);
    ASSERT_FALSE(frame.empty()) << "no main window";
    const std::string question = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(question.empty()) << "no recoding question";
    EXPECT_NE(MessageText(question).find("kept as " + real + ".bak)?"), std::string::npos);
    Keys(question, {"Return"}); // Yes
    const std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty()) << "the recoded file was not offered";
    ASSERT_NO_FATAL_FAILURE(CancelPair(pair, frame));
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(real) == text; })) << "the original was not put back";
    EXPECT_TRUE(WaitUntilIdle());
    ExpectEmptyWindowThenExit(frame);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(names(tmpfs.Path()), std::vector<std::string>{"memory.tmx"});
    EXPECT_EQ(names(folder_.Path("doc")), std::vector<std::string>{"link.tmx"});

    frame = OpenWithPair(link, true);
    ASSERT_FALSE(frame.empty()) << "the recoded file did not open";
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(names(folder_.Path("doc")), std::vector<std::string>{"link.tmx"});
    EXPECT_EQ(ReadFile(real + ".bak"), text);
    ExpectRecodedSample(real);
}

// A memory of ASCII bytes only named on the command line gets the UTF-8 question and opens after Yes; a memory cut
// short, opened through File > Open, is said to be cut after the pair is chosen and opens with what it holds.
TEST_F(QuillonProcessTest, AnAsciiFileIsRecodedOnYesAndACutFileIsSaid) {
    std::string ascii;
    for (size_t i = 2; i < SampleTmx().size(); i += 2)
        ascii += SampleTmx()[i];
    const std::string file = folder_.Write("ascii.tmx", ascii);
    ASSERT_EQ(Store().WriteDword(RootKey::CurrentUser, kSettings, u"Version", 9), keystore::Status::Ok);
    ASSERT_EQ(Store().WriteString(RootKey::CurrentUser, kSettings, u"TgtLang", u"de-DE"), keystore::Status::Ok);
    const std::string frame = StartWithFile(file);
    ASSERT_FALSE(frame.empty()) << "no main window";
    const std::string question = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(question.empty()) << "no question";
    EXPECT_NE(MessageText(question).find("The file is UTF-8 encoded."), std::string::npos);
    Keys(question, {"Return"}); // Yes
    std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty()) << "the recoded file was not offered";
    Keys(pair, {"Return"});
    ASSERT_EQ(WaitForWindow("ascii.tmx - Quillon"), frame) << "the recoded file did not open";
    EXPECT_EQ(ReadFile(file + ".bak"), ascii);
    EXPECT_NE(ReadFile(file).find(std::string("<\0s\0e\0g\0>\0T\0e\0x\0t\0", 18)), std::string::npos);

    const std::string whole = SampleTmx();
    const std::string cut = folder_.Write("cut.tmx", whole.substr(0, whole.find(std::string("1\0" "1\0\"", 5))));
    Keys(frame, {"alt+f", "o"});
    const std::string open = WaitForWindow("Select a file");
    ASSERT_FALSE(open.empty()) << "no open dialog";
    Keys(open, {"ctrl+l"});
    Type(cut);
    ASSERT_TRUE(ConfirmFileDialog(open, "Select a file"));
    pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty());
    Keys(pair, {"Return"});
    const std::string message = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(message.empty()) << "no word of the cut";
    EXPECT_EQ(MessageText(message), "The file " + cut +
                                        " seems cut short: it does not end with </tmx>. Units after the cut are "
                                        "missing.");
    Keys(message, {"Return"});
    ASSERT_FALSE(WaitForWindow("cut.tmx - Quillon").empty()) << "the cut file did not open";

    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
}

// Tools > Select language pair with "en<GB&" and "fr-FR" typed, File > New with two units, a text typed and saved:
// an XML parser reads the file, with the codes as typed in the header and in every variant and the typed text.
TEST_F(QuillonProcessTest, NewWritesTypedCodesThatAnXmlParserReadsAsTyped) {
    StartQuillon();
    const std::string frame = WaitForWindow("Quillon");
    ASSERT_FALSE(frame.empty()) << "no main window";
    Keys(frame, {"alt+t", "l"});
    const std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty()) << "Tools > Select language pair did not open";
    Keys(pair, {"ctrl+a"});
    Type("en<GB&", pair);
    Keys(pair, {"Tab", "ctrl+a"});
    Type("fr-FR", pair);
    Keys(pair, {"Return"});
    ASSERT_TRUE(WaitUntilGone("Select Language Pair"));

    const std::string path = folder_.Path("new.tmx");
    const std::string count = AskNew(frame, path);
    ASSERT_FALSE(count.empty()) << "File > New asked for no name or no unit count";
    Type("2", count);
    Keys(count, {"Return"});
    const std::string loaded = WaitForWindow("new.tmx - Quillon");
    ASSERT_FALSE(loaded.empty()) << "the new file did not open: "
                                 << MessageText(WaitForWindow("Quillon", frame, 0ms));
    std::string read;
    EXPECT_EQ(xml_parsers::PythonLanguages(path, read), 0) << read;
    EXPECT_EQ(read, "[\"en<GB&\", \"en<GB&\", \"fr-FR\", \"en<GB&\", \"fr-FR\"]\n");

    const std::string before = ReadFile(path);
    Type("Bonjour", loaded);
    Keys(loaded, {"Return", "ctrl+s", "alt+f", "c"});
    ASSERT_FALSE(WaitForWindow("Quillon").empty()) << "Close did not end the document";
    WaitForChange(path, before);
    EXPECT_EQ(xml_parsers::PythonLanguages(path, read), 0) << read;
    EXPECT_EQ(read, "[\"en<GB&\", \"en<GB&\", \"fr-FR\", \"en<GB&\", \"fr-FR\"]\n");
    EXPECT_EQ(xml_parsers::PythonSegments(path, read), 0) << read;
    EXPECT_NE(read.find("[\"Bonjour\", \"Bonjour\"]"), std::string::npos) << read;
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
}

// File > New by "nobody" under the umask 0477, which makes new files write-only for their owner: the new file is
// written, and the reading of it that follows is refused with the reason, in the words of an open; the window stays
// empty.
TEST_F(QuillonProcessTest, ANewFileThatItsOwnerMayNotReadIsRefusedWithTheReason) {
    // The settings store is there before, readable: a store that the umask made would be refused when it is saved.
    StoreEnglishGermanPair();
    RunAsNobody("0477");
    StartQuillon();
    const std::string frame = WaitForWindow("Quillon");
    ASSERT_FALSE(frame.empty()) << "no main window";
    const std::string path = folder_.Path("new.tmx");
    const std::string count = AskNew(frame, path);
    ASSERT_FALSE(count.empty()) << "File > New asked for no name or no unit count";
    Type("3", count);
    Keys(count, {"Return"});
    const std::string message = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(message.empty()) << "no message";
    EXPECT_EQ(MessageText(message), "The file " + path + " could not be opened (Permission denied).");
    Keys(message, {"Return"});
    ASSERT_TRUE(Closed(message));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0) << "no new file";
    EXPECT_EQ(st.st_mode & 07777, 0200u);
    EXPECT_GT(st.st_size, 0);
    ExpectEmptyWindowThenExit(frame);
}

// A help viewer that fails after it started is told in a message box of the running program, naming the written
// document: the message comes from the thread that waits for the viewer, while the main loop runs.
TEST_F(QuillonProcessTest, AHelpViewerThatFailsIsToldInTheWindow) {
    std::filesystem::create_directories(folder_.Path("bin"));
    std::filesystem::create_directories(folder_.Path("home"));
    const std::string opener = folder_.Write("bin/xdg-open", "#!/bin/sh\nexit 3\n");
    chmod(opener.c_str(), 0755);
    for (std::string& entry : env_)
        if (entry.rfind("PATH=", 0) == 0)
            entry = "PATH=" + folder_.Path("bin") + ":/usr/bin:/bin";
    StartQuillon();
    const std::string frame = WaitForWindow("Quillon");
    ASSERT_FALSE(frame.empty()) << "no main window";
    Keys(frame, {"alt+h", "g"});
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty()) << "the viewer's failure was not told";
    EXPECT_EQ(MessageText(box), "No viewer could be started for the help file " + folder_.Path("home/Quillon_help.rtf") +
                                    " (xdg-open ended with status 3).");
    Keys(box, {"Return"});
    EXPECT_TRUE(Closed(box));
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
}

} // namespace
