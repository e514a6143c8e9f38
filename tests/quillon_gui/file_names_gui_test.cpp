// File names outside ASCII in the real quillon under Xvfb: a name on the command line is taken by its bytes whatever
// the locale (UTF-8 or not), and a filter file whose name is not UTF-8 says at Apply that it cannot be read.
#include "tests/quillon_gui/quillon_fixture.h"

namespace {

class QuillonFileNamesTest : public QuillonProcessTest {
  protected:
    // The environment of the C locale (no LANG, LC_ALL or LC_*), or of the locale given.
    void UseLocale(const std::string& locale) {
        std::vector<std::string> env;
        for (const std::string& entry : env_)
            if (entry.rfind("LANG=", 0) != 0 && entry.rfind("LANGUAGE=", 0) != 0 && entry.rfind("LC_", 0) != 0)
                env.push_back(entry);
        if (!locale.empty())
            env.push_back("LC_ALL=" + locale);
        env_ = env;
    }
};

// "café.tmx" named on the command line in the C locale (a minimal shell, a service) opens: its bytes are UTF-8.
TEST_F(QuillonFileNamesTest, AUtf8NameOpensInTheCLocale) {
    UseLocale("");
    const std::string file = folder_.Write("caf\xC3\xA9.tmx", SampleTmx());
    const std::string frame = OpenWithPair(file);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
    EXPECT_EQ(ReadFile(file), SampleTmx());
}

// A name that is not UTF-8 ("caf" E9, from an old archive) opens its own file by its bytes, in a UTF-8 locale
// (where the toolkit drops such an argument) and in the C locale (where it decodes it byte by byte); the look-alike
// "caf\uFFFD.tmx", what a decoder would make of the name, is no memory and is never read.
TEST_F(QuillonFileNamesTest, ANameThatIsNotUtf8OpensItsOwnFile) {
    const std::string file = folder_.Write("caf\xE9.tmx", SampleTmx());
    const std::string lookalike = folder_.Write("caf\xEF\xBF\xBD.tmx", "not a memory");
    for (const char* locale : {"C.UTF-8", ""}) {
        SCOPED_TRACE(*locale ? locale : "C");
        UseLocale(locale);
        StoreEnglishGermanPair();
        StartQuillon({file});
        const std::string pair = WaitForWindow("Select Language Pair");
        ASSERT_FALSE(pair.empty()) << "the file was not opened";
        Keys(pair, {"Return"});
        // The title shows the name's byte as "\xE9".
        const std::string frame = WaitForWindow("caf\\\\xE9\\.tmx - Quillon");
        ASSERT_FALSE(frame.empty()) << "the file did not load";
        WaitUntilIdle();
        Keys(frame, {"alt+f", "x"});
        EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
    }
    EXPECT_EQ(ReadFile(file), SampleTmx());
    EXPECT_EQ(ReadFile(lookalike), "not a memory");
}

// A custom filter whose file name is not UTF-8: Apply says that it cannot be read, and the rows stay as they were
// (before, the filter of another name was read, found missing, and every row was shown without a word).
TEST_F(QuillonFileNamesTest, AFilterWhoseNameIsNotUtf8SaysSoAtApply) {
    const std::string bin = folder_.Path("bin");
    std::filesystem::create_directories(bin + "/Filters");
    std::filesystem::copy_file(QUILLON_PROGRAM, bin + "/quillon");
    const std::u16string filter = u"\uFEFF<SrcContains>Source 1";
    std::ofstream(bin + "/Filters/caf\xE9.pat", std::ios::binary)
        .write(reinterpret_cast<const char*>(filter.data()), std::streamsize(filter.size() * 2));
    program_ = bin + "/quillon";
    UseLocale("C.UTF-8");
    const std::string frame = OpenWithPair(folder_.Write("memory.tmx", UnitsTmx(NumberedUnits(4))));
    ASSERT_FALSE(frame.empty()) << "the file did not load";

    Keys(frame, {"alt+a", "f", "c"});
    const std::string dialog = WaitForWindow("Custom Filter");
    ASSERT_FALSE(dialog.empty()) << "the dialog did not open";
    Keys(dialog, {"Return"});
    const std::string box = WaitForWindow("Quillon", frame);
    ASSERT_FALSE(box.empty()) << "Apply said nothing";
    EXPECT_EQ(MessageText(box), "The filter \"caf\\xE9\" could not be read: its file name is not valid UTF-8 (\\x "
                                "and two digits stand for each byte that is not). Rename the file to use the "
                                "filter.\n" + bin + "/Filters/caf\\xE9.pat");
    Keys(box, {"Return"});
    ASSERT_TRUE(Closed(box));
    std::u16string stored;
    Store().ReadString(RootKey::CurrentUser, kSettings, u"CustomFilterString", &stored);
    EXPECT_EQ(stored, u"");
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
}

} // namespace
