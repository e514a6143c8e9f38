// A memory that quillon saved opens again as it is: a line break typed in the detailed view is saved as "&#10;" and
// the file ends as the writers end it, so the open finds it in the loader's layout and leaves its bytes and time
// alone, also in a folder its user cannot write.
#include <memory>

#include "tests/e2e/e2e_fixture.h"

namespace {

class QuillonReopen : public QuillonE2eTest {
  protected:
    // Starts quillon on file with the stored pair and returns the frame's id.
    std::string Open(const std::string& file) {
        StartQuillon({file});
        const std::string pair = WaitForWindow("Select Language Pair");
        if (pair.empty())
            return {};
        Keys(pair, {"Return"});
        return WaitForWindow(std::filesystem::path(file).filename().string() + " - Quillon");
    }
};

std::string Utf16(const std::string& text) {
    std::string bytes = "\xFF\xFE";
    for (char c : text)
        bytes += std::string{c, '\0'};
    return bytes;
}

TEST_F(QuillonReopen, ASavedFileWithALineBreakOpensUntouched) {
    const std::string docs = folder_.Path("docs");
    std::filesystem::create_directory(docs);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<tmx version=\"1.4\">\n"
                       "<header srclang=\"en-US\">\n\t<prop type=\"x-note\">two\n lines</prop>\n</header>\n<body>\n";
    for (int i = 1; i <= 3; ++i)
        text += "\t<tu tuid=\"" + std::to_string(i) + "\">\n\t\t<tuv xml:lang=\"en-US\" changeid=\"a\">\n"
                "\t\t\t<seg>Line " + std::to_string(i) + "</seg>\n\t\t</tuv>\n\t\t<tuv creationid=\"b\" "
                "xml:lang='de-DE'>\n\t\t\t<seg>Zeile " + std::to_string(i) + "</seg>\t\n\t\t</tuv>\n\t</tu>\n";
    const std::string file = folder_.Write("docs/memory.tmx", Utf16(text + "</body>\n</tmx>\n"));
    ASSERT_EQ(Store().WriteDword(RootKey::CurrentUser, kSettings, u"Version", 9), keystore::Status::Ok);
    ASSERT_EQ(Store().WriteString(RootKey::CurrentUser, kSettings, u"SrcLang", u"en-US"), keystore::Status::Ok);
    ASSERT_EQ(Store().WriteString(RootKey::CurrentUser, kSettings, u"TgtLang", u"de-DE"), keystore::Status::Ok);
    ASSERT_NO_FATAL_FAILURE(RunAsNobody({docs}));
    written_ = {"docs/memory.tmx"};

    // Open (the memory is put into the layout), type a line break into the first translation in the detailed view,
    // apply, save and exit.
    std::string frame = Open(file);
    ASSERT_FALSE(frame.empty()) << "the memory did not load";
    Keys(frame, {"alt+d", "ctrl+End"});
    Type(" eins");
    Keys(frame, {"Return"});
    Type("zwei");
    Shot("typed");
    Keys(frame, {"alt+p", "ctrl+s"});
    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1)) << "Exit did not end the program";
    const std::string saved = ReadFile(file);
    ASSERT_NE(saved.find(Utf16("<seg>Zeile 1 eins&#10;zwei</seg>\r\n").substr(2)), std::string::npos)
        << "the line break was not saved as a reference";

    // Opened again from the folder made read-only: the file keeps its bytes, inode and time.
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), old, 0), 0);
    struct stat before {};
    ASSERT_EQ(stat(file.c_str(), &before), 0);
    chmod(docs.c_str(), 0555);
    const std::shared_ptr<void> writableAgain(nullptr, [&](void*) { chmod(docs.c_str(), 0755); });
    frame = Open(file);
    ASSERT_FALSE(frame.empty()) << "the saved memory did not open again";
    Shot("reopened");
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
    struct stat after {};
    ASSERT_EQ(stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(ReadFile(file), saved);
}

} // namespace
