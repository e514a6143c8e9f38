// The failures a user meets when opening files from the command line of the real quillon, and when saving one in
// a folder that cannot be written: each ends with a message or a question, and the file on disk stays as it was
// (or, after agreeing to recode it and opening it, is kept as a backup). Saved edits survive a killed program, and a file changed
// by another program is asked about before Save replaces it.
#include <pwd.h>
#include <sys/stat.h>

#include <memory>

#include "tests/e2e/e2e_fixture.h"
#include "tests/xml_parsers.h"

namespace {

class QuillonOpenFailures : public QuillonE2eTest {
  protected:
    // Starts quillon on file, answers each message box captioned "Quillon" with the next key, and expects the
    // main window to stay, empty (a refused command-line open leaves it open); Exit then ends the program.
    void OpenAndAnswer(const std::string& file, const std::vector<std::string>& answers) {
        const std::string frame = StartWithFile(file);
        ASSERT_FALSE(frame.empty()) << file << ": no main window";
        for (const std::string& key : answers) {
            const std::string box = WaitForWindow("Quillon", frame);
            ASSERT_FALSE(box.empty()) << file << ": no message before " << key;
            Keys(box, {key});
            ASSERT_TRUE(Closed(box)) << file;
        }
        ExpectEmptyWindowThenExit(frame);
    }
    void StorePair(const char16_t* target = u"de-DE") {
        ASSERT_EQ(Store().WriteDword(RootKey::CurrentUser, kSettings, u"Version", 9), keystore::Status::Ok);
        ASSERT_EQ(Store().WriteString(RootKey::CurrentUser, kSettings, u"SrcLang", u"en-US"), keystore::Status::Ok);
        ASSERT_EQ(Store().WriteString(RootKey::CurrentUser, kSettings, u"TgtLang", target), keystore::Status::Ok);
    }
};

std::string Memory(const std::string& languages) {
    return "<?xml version=\"1.0\"?>\n<tmx version=\"1.4\">\n<header srclang=\"en-US\"/>\n<body>\n"
           "<tu tuid=\"1\">\n" + languages + "</tu>\n</body>\n</tmx>\n";
}

std::string Utf16(const std::string& text, bool bigEndian) {
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : text)
        bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

TEST_F(QuillonOpenFailures, RefusedFilesStayAsTheyWere) {
    const std::string pair = "<tuv xml:lang=\"en-US\"><seg>Colour</seg></tuv>\n"
                             "<tuv xml:lang=\"de-DE\"><seg>Farbe</seg></tuv>\n";
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 7919 + 13) & 0xFF);
    const struct {
        const char* name;
        std::string content;
    } cases[] = {
        {"binary.tmx", binary},
        {"big-endian.tmx", Utf16(Memory(pair), true)},
    };
    for (const auto& c : cases) {
        const std::string file = folder_.Write(c.name, c.content);
        OpenAndAnswer(file, {"Return"});
        EXPECT_EQ(ReadFile(file), c.content) << c.name;
    }
    // A memory of one language is refused after the open put it into the loader's line layout: its text stays.
    const std::string one =
        folder_.Write("one-language.tmx", Utf16(Memory("<tuv xml:lang=\"en-US\"><seg>Colour</seg></tuv>\n"), false));
    OpenAndAnswer(one, {"Return"});
    EXPECT_NE(ReadFile(one).find(std::string("<\0s\0e\0g\0>\0C\0o\0l\0o\0u\0r\0<\0/\0s\0e\0g\0>\0", 30)), std::string::npos);
}

TEST_F(QuillonOpenFailures, AUtf8FileIsRecodedOnlyWhenTheUserAgrees) {
    const std::string text = Memory("<tuv xml:lang=\"en-US\"><seg>Colour \xC3\xA9t\xC3\xA9</seg></tuv>\n"
                                    "<tuv xml:lang=\"hi-IN\"><seg>\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D"
                                    "\xE0\xA4\xA4\xE0\xA5\x87</seg></tuv>\n");
    const std::string file = folder_.Write("utf8.tmx", text);

    // No: the file is refused as it is.
    OpenAndAnswer(file, {"Escape", "Return"});
    EXPECT_EQ(ReadFile(file), text);
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));

    // Yes, then the pair cancelled: the file was recoded but not opened, so its original is put back and the backup
    // goes.
    std::string frame = StartWithFile(file);
    ASSERT_FALSE(frame.empty());
    std::string question = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(question.empty());
    Keys(question, {"Return"});
    std::string dialog = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(dialog.empty()) << "the recoded file was not offered";
    Keys(dialog, {"Escape"});
    const std::string cancelled = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(cancelled.empty());
    Keys(cancelled, {"Return"});
    ASSERT_TRUE(Closed(cancelled));
    ExpectEmptyWindowThenExit(frame);
    EXPECT_EQ(ReadFile(file), text);
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));

    // Yes and the pair chosen: the file is opened recoded, beside a backup of the original.
    StorePair(u"hi-IN");
    frame = StartWithFile(file);
    ASSERT_FALSE(frame.empty());
    question = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(question.empty());
    Keys(question, {"Return"});
    dialog = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(dialog.empty()) << "the recoded file was not offered";
    Keys(dialog, {"Return"});
    ASSERT_FALSE(WaitForWindow("utf8.tmx - Quillon").empty()) << "the recoded file was not opened";
    Keys(frame, {"alt+f", "x"});
    EXPECT_TRUE(WaitForExit(20s).has_value());
    EXPECT_EQ(ReadFile(file + ".bak"), text);
    const std::string recoded = ReadFile(file);
    EXPECT_EQ(recoded.substr(0, 4), std::string("\xFF\xFE<\0", 4));
    std::string parsed;
    EXPECT_EQ(xml_parsers::Xmllint(file, parsed), 0) << parsed;
    // The Devanagari word as UTF-16LE units.
    EXPECT_NE(recoded.find(std::string("\x28\x09\x2E\x09\x38\x09\x4D\x09\x24\x09\x47\x09", 12)), std::string::npos);
}

// A memory of twelve units already in the loader's layout, as every file that was opened once: UTF-16LE with a
// mark, CR LF between the lines, none after the last.
std::string LaidOutMemory() {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<tmx version=\"1.4\">\r\n"
                       "<header srclang=\"en-US\">\r\n</header>\r\n<body>\r\n";
    for (int i = 1; i <= 12; ++i) {
        const std::string n = std::to_string(i);
        text += "<tu tuid=\"" + n + "\">\r\n<tuv xml:lang=\"en-US\">\r\n<seg>Text number " + n +
                "</seg>\r\n</tuv>\r\n<tuv xml:lang=\"de-DE\">\r\n<seg>Text Nummer " + n + "</seg>\r\n</tuv>\r\n</tu>\r\n";
    }
    return Utf16(text + "</body>\r\n</tmx>", false);
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The units of a TMX file as Python's XML parser reads them (tmx_units.py); fails the test when it does not parse.
std::string ParsedUnits(const std::string& path) {
    std::string out;
    EXPECT_EQ(xml_parsers::Run({"python3", std::string(E2E_SCRIPT_DIR) + "/tmx_units.py", path}, out), 0) << out;
    return out;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A memory in a folder its user cannot write opens; Save cannot replace it there, says so with the reason and asks
// for another name with the Save As dialog, and nothing in the folder changes; the edit goes to the other name, and Exit still asks
// about the unsaved changes of the document.
TEST_F(QuillonOpenFailures, SaveInAReadOnlyFolderLosesNothing) {
    const std::string readOnly = folder_.Path("read-only"), out = folder_.Path("out");
    std::filesystem::create_directory(readOnly);
    std::filesystem::create_directory(out);
    const std::string file = folder_.Write("read-only/memory.tmx", LaidOutMemory());
    ASSERT_NO_FATAL_FAILURE(StorePair());
    ASSERT_NO_FATAL_FAILURE(RunAsNobody({out}));
    chmod(file.c_str(), 0644);
    chmod(readOnly.c_str(), 0555);
    const std::shared_ptr<void> writableAgain(nullptr, [&](void*) { chmod(readOnly.c_str(), 0755); });
    const std::string before = ReadFile(file);
    written_ = {"read-only/memory.tmx", "out/saved.tmx"};

    StartQuillon({file});
    const std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty()) << "the memory did not open";
    Keys(pair, {"Return"});
    const std::string frame = WaitForWindow("memory.tmx - Quillon");
    ASSERT_FALSE(frame.empty()) << "the memory did not load";
    Shot("loaded");
    Keys(frame, {"ctrl+Home"}); // the first Source cell
    Type("Bearbeitet");
    Keys(frame, {"Return", "ctrl+s"});
    const std::string refusal = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(refusal.empty()) << "Save did not say why it cannot write the file";
    Shot("save-refused");
    EXPECT_EQ(MessageText(refusal), "The file " + file +
                                        " cannot be written (Permission denied). Choose another name to save the "
                                        "document.");
    Keys(refusal, {"Return"});
    const std::string save = WaitForWindow("Select a file");
    ASSERT_FALSE(save.empty()) << "Save did not ask for another name";
    Shot("save-asks-a-name");
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(Entries(readOnly), std::vector<std::string>{"memory.tmx"});

    const std::string saved = out + "/saved.tmx";
    Keys(save, {"alt+n", "ctrl+a"});
    Type(saved);
    ASSERT_TRUE(ConfirmFileDialog(save, "Select a file")) << "the Save As dialog did not close";
    WaitForFile(saved);
    Shot("saved-as");
    EXPECT_EQ(Count(ParsedUnits(saved), "\tBearbeitet\n"), 1u);

    Keys(frame, {"alt+f", "x"});
    const std::string question = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(question.empty()) << "Exit did not ask about the changes";
    Shot("exit-question");
    EXPECT_EQ(MessageText(question), "Do you want to save changes to " + file + "?");
    Keys(question, {"alt+n"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(Entries(readOnly), std::vector<std::string>{"memory.tmx"});
}

// Ctrl+S puts the edit into the file at once: the program killed right after, the file holds it, parses, and
// nothing else is left in the folder. Another program then copies another memory over the open file: the grid
// still shows the document, and Save asks before replacing the file; Yes writes the document's twelve units.
TEST_F(QuillonOpenFailures, SavedEditsSurviveAKillAndAChangedFileIsAskedAbout) {
    const std::string docs = folder_.Path("docs");
    std::filesystem::create_directory(docs);
    const std::string file = folder_.Write("docs/memory.tmx", LaidOutMemory());
    std::string other = LaidOutMemory();
    other.replace(other.find(Utf16("Text Nummer 1<", false).substr(2)), 28, Utf16("Fremder Text<", false).substr(2, 26));
    const std::string otherFile = folder_.Write("other.tmx", other);
    ASSERT_NO_FATAL_FAILURE(StorePair());
    ASSERT_NO_FATAL_FAILURE(RunAsNobody({docs}));
    written_ = {"docs/memory.tmx"};

    StartQuillon({file});
    std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty()) << "the memory did not open";
    Keys(pair, {"Return"});
    std::string frame = WaitForWindow("memory.tmx - Quillon");
    ASSERT_FALSE(frame.empty()) << "the memory did not load";
    Keys(frame, {"ctrl+Home"});
    Type("Gespeichert");
    Keys(frame, {"Return", "ctrl+s"});
    ASSERT_TRUE(WaitUntil([&] { return Count(ReadFile(file), Utf16("Gespeichert", false).substr(2)) > 0; }, 20s,
                          100ms))
        << "Ctrl+S did not save the edit";
    Shot("saved");
    quillon_->Kill(SIGKILL);
    ASSERT_TRUE(WaitForExit(20s).has_value());
    std::string units = ParsedUnits(file);
    EXPECT_EQ(Count(units, "U\t"), 12u);
    EXPECT_EQ(Count(units, "\tGespeichert\n"), 1u);
    EXPECT_EQ(Entries(docs), std::vector<std::string>{"memory.tmx"});

    StartQuillon({file});
    pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty()) << "the saved memory did not open";
    Keys(pair, {"Return"});
    frame = WaitForWindow("memory.tmx - Quillon");
    ASSERT_FALSE(frame.empty()) << "the saved memory did not load";
    ASSERT_EQ(RunProgram({"cp", otherFile, file}, env_).first, 0);
    Keys(frame, {"ctrl+Home", "Down"});
    Type("Zweite");
    Keys(frame, {"Return", "ctrl+s"});
    const std::string question = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(question.empty()) << "Save did not ask about the changed file";
    Shot("changed-file-question");
    EXPECT_EQ(MessageText(question), "The file " + file +
                                         " was changed by another program since it was opened. Replace it with this "
                                         "document?");
    Keys(question, {"alt+y"});
    EXPECT_TRUE(WaitUntil([&] { return Count(ReadFile(file), Utf16("Zweite", false).substr(2)) > 0; }, 20s, 100ms))
        << "Yes did not save the edit";
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1)) << "Exit asked after the Save";
    units = ParsedUnits(file);
    EXPECT_EQ(Count(units, "U\t"), 12u);
    EXPECT_EQ(Count(units, "\tGespeichert\n"), 1u);
    EXPECT_EQ(Count(units, "\tZweite\n"), 1u);
    EXPECT_EQ(Count(units, "Fremder Text"), 0u);
    EXPECT_EQ(Entries(docs), std::vector<std::string>{"memory.tmx"});
}

} // namespace
