// File names outside ASCII in the real quillon under Xvfb: a name on the command line is taken by its bytes whatever
// the locale (UTF-8 or not), and a filter file whose name is not UTF-8, in a program folder of such a name, is applied
// like any other.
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

// A program folder and a custom filter whose names are not UTF-8 ("bin" E9, "caf" E9) are taken by their bytes: the
// list holds the filter beside the one literally named "caf\xE9", and Apply runs the one chosen (before, the list
// was looked for under the look-alike "bin" U+FFFD, and such a filter could not be read).
TEST_F(QuillonFileNamesTest, AFilterWhoseNameIsNotUtf8IsAppliedByItsBytes) {
    const std::string bin = folder_.Path("bin\xE9");
    std::filesystem::create_directories(bin + "/Filters");
    std::filesystem::copy_file(QUILLON_PROGRAM, bin + "/quillon");
    // Started through a link of a UTF-8 name (its folder is the program's real one, bin E9): the toolkit leaves out
    // an argument 0 that is not UTF-8, and the memory named after it would then not be found among the arguments.
    std::filesystem::create_directories(folder_.Path("run"));
    std::filesystem::create_symlink(bin + "/quillon", folder_.Path("run/quillon"));
    const std::pair<const char*, std::u16string> filters[] = {{"caf\\xE9.pat", u"\uFEFF<SrcContains>Source 2"},
                                                              {"caf\xE9.pat", u"\uFEFF<SrcContains>Source 3"}};
    for (const auto& [file, text] : filters)
        std::ofstream(bin + "/Filters/" + file, std::ios::binary)
            .write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size() * 2));
    program_ = folder_.Path("run/quillon");
    UseLocale("C.UTF-8");
    const std::string file = folder_.Write("memory.tmx", UnitsTmx(NumberedUnits(4)));
    const std::string frame = OpenWithPair(file);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    const std::string before = ReadFile(file);

    Keys(frame, {"alt+a", "f", "c"});
    const std::string dialog = WaitForWindow("Custom Filter");
    ASSERT_FALSE(dialog.empty()) << "the dialog did not open";
    Keys(dialog, {"End", "Return"}); // the last entry: "caf" E9 sorts after "caf\"
    ASSERT_TRUE(WaitUntilGone("Custom Filter"));
    EXPECT_TRUE(WaitForWindow("Quillon", frame, 0ms).empty()) << "Apply said something";
    std::u16string stored;
    Store().ReadString(RootKey::CurrentUser, kSettings, u"CustomFilterString", &stored);
    EXPECT_EQ(stored, u"caf\xDCE9"); // the name's byte, kept as the list holds it

    // The one row left is unit 3: a text typed into it goes there.
    Keys(frame, {"Right"});
    Type("Filtered", frame);
    Keys(frame, {"Return", "ctrl+s"});
    WaitForChange(file, before);
    EXPECT_EQ(ScriptLines("import sys, xml.etree.ElementTree as ET\n"
                          "for tu in ET.parse(sys.argv[1]).getroot().iter('tu'):\n"
                          "    print('|'.join(''.join(s.itertext()) for s in tu.iter('seg')))\n",
                          file),
              (std::vector<std::string>{"Source 1|Ziel 1", "Source 2|Ziel 2", "Source 3|Filtered", "Source 4|Ziel 4"}));
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
}

} // namespace
