// The failures a user meets when opening files from the command line of the real quillon: each ends with a
// message, and the file on disk stays as it was (or, after agreeing to recode it, is kept as a backup).
#include "tests/quillon_gui/quillon_fixture.h"

namespace {

class QuillonOpenFailures : public QuillonProcessTest {
  protected:
    // Starts quillon on file, answers each message box captioned "Quillon" with the next key, and expects the
    // program to end (a failed command-line open ends it).
    void OpenAndAnswer(const std::string& file, const std::vector<std::string>& answers) {
        StartQuillon({file});
        for (const std::string& key : answers) {
            const std::string box = WaitForWindow("Quillon");
            ASSERT_FALSE(box.empty()) << file << ": no message before " << key;
            Keys(box, {key});
            ASSERT_TRUE(Closed(box)) << file;
        }
        EXPECT_TRUE(quillon_->Wait(20s).has_value()) << file << ": the program did not end";
    }
    // Whether the window is no longer shown, waiting up to 20 seconds.
    bool Closed(const std::string& window) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto [code, out] = RunProgram({"xdotool", "search", "--onlyvisible", "--name", "^Quillon$"}, env_);
            std::istringstream ids(code == 0 ? out : std::string());
            bool shown = false;
            for (std::string id; ids >> id;)
                shown |= id == window;
            if (!shown)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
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

    // Yes: the file is recoded beside a backup of the original; cancelling the pair ends the open.
    StartQuillon({file});
    const std::string question = WaitForWindow("Quillon");
    ASSERT_FALSE(question.empty());
    Keys(question, {"Return"});
    const std::string dialog = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(dialog.empty()) << "the recoded file was not offered";
    Keys(dialog, {"Escape"});
    const std::string cancelled = WaitForWindow("Quillon");
    ASSERT_FALSE(cancelled.empty());
    Keys(cancelled, {"Return"});
    EXPECT_TRUE(quillon_->Wait(20s).has_value());
    EXPECT_EQ(ReadFile(file + ".bak"), text);
    const std::string recoded = ReadFile(file);
    EXPECT_EQ(recoded.substr(0, 4), std::string("<\0?\0", 4));
    // The Devanagari word as UTF-16LE units.
    EXPECT_NE(recoded.find(std::string("\x28\x09\x2E\x09\x38\x09\x4D\x09\x24\x09\x47\x09", 12)), std::string::npos);
}

} // namespace
