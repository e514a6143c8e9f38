// File names outside ASCII in the real quillon under Xvfb: a name on the command line is taken by its bytes whatever
// the locale (UTF-8 or not), and a filter file whose name is not UTF-8, in a program folder of such a name, is applied
// like any other.
#include "tests/quillon_gui/quillon_fixture.h"

#include <sys/stat.h>

#include <set>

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
    // The programs started from now on run in the folder given.
    void RunIn(const std::string& folder) { launcher_ = {"sh", "-c", "cd \"$0\" && exec \"$@\"", folder}; }
    // Starts quillon with the arguments and the pair en-US / de-DE stored, confirms the pair of the open that follows
    // and returns the frame once it shows the file's name (the name as a window title pattern); empty when a step
    // did not come.
    std::string OpenFromCommandLine(const std::vector<std::string>& args, const std::string& title) {
        StoreEnglishGermanPair();
        StartQuillon(args);
        return ConfirmPair(title);
    }
    // The same for a location typed into File > Open of the program started without a file.
    std::string OpenFromDialog(const std::string& location, const std::string& title) {
        StoreEnglishGermanPair();
        StartQuillon();
        const std::string empty = WaitForWindow("Quillon");
        if (empty.empty())
            return {};
        Keys(empty, {"ctrl+o"});
        const std::string open = WaitForWindow("Select a file");
        if (open.empty())
            return {};
        Keys(open, {"ctrl+l", "ctrl+a"});
        Type(location, open);
        return ConfirmFileDialog(open, "Select a file") ? ConfirmPair(title) : std::string();
    }
    // Confirms the pair of an open and returns the frame once it shows the title, empty when a step did not come.
    std::string ConfirmPair(const std::string& title) {
        const std::string pair = WaitForWindow("Select Language Pair");
        if (pair.empty())
            return {};
        Keys(pair, {"Return"});
        const std::string frame = WaitForWindow(title + " - Quillon");
        if (!frame.empty())
            WaitUntilIdle();
        return frame;
    }
    // The file: URI of a folder of the test (its name's bytes as "%XX" where they are not ASCII).
    std::string FolderUri(const std::string& name) {
        std::string uri = "file://" + folder_.Path();
        for (unsigned char c : "/" + name) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += c < 0x80 ? std::string(1, char(c)) : std::string(hex);
        }
        return uri + "/";
    }
    // A memory under doc/real beside a link to a folder, doc/link -> real/sub: "doc/link/.." is doc/real for the
    // system, and cutting "link/.." from the text would lead to doc instead, where a memory of the same name (another
    // file) stands. Returns the memory's path as the system resolves it.
    std::string MakeLinkTree() {
        std::filesystem::create_directories(folder_.Path("doc/real/sub"));
        std::filesystem::create_directory_symlink("real/sub", folder_.Path("doc/link"));
        folder_.Write("doc/real/x.tmx", SampleTmx());
        folder_.Write("doc/x.tmx", UnitsTmx({{"Another", "Datei"}}));
        return std::filesystem::canonical(folder_.Path("doc/real/x.tmx")).string();
    }
    // A file's device, inode, write time and bytes (by their hash): what any write of it changes.
    static std::string Identity(const std::string& path) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0)
            return "missing";
        return "device " + std::to_string(st.st_dev) + ", inode " + std::to_string(st.st_ino) + ", written " +
               std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + ", bytes #" +
               std::to_string(std::hash<std::string>{}(ReadFile(path)));
    }
    // The segments of each unit of a TMX file, read by Python's parser: "source|target" a line.
    std::vector<std::string> Units(const std::string& path) {
        return ScriptLines("import sys, xml.etree.ElementTree as ET\n"
                           "for tu in ET.parse(sys.argv[1]).getroot().iter('tu'):\n"
                           "    print('|'.join(''.join(s.itertext()) for s in tu.iter('seg')))\n",
                           path);
    }
    // SampleTmx's units as Units gives them, the first unit's translation replaced by `first`.
    static std::vector<std::string> SampleUnits(const std::string& first) {
        std::vector<std::string> units;
        for (int k = 1; k <= 12; ++k)
            units.push_back("Text number " + std::to_string(k) + "|" +
                            (k == 1 ? first : "Text Nummer " + std::to_string(k)));
        return units;
    }
    // Types text over the first row's translation and saves with Ctrl+S, once the file at path has changed.
    void EditAndSave(const std::string& frame, const std::string& path, const std::string& text) {
        const std::string before = ReadFile(path);
        Keys(frame, {"Right"});
        Type(text, frame);
        Keys(frame, {"Return", "ctrl+s"});
        WaitForChange(path, before);
        WaitUntilIdle();
    }
    // The real, effective, saved and file-system user of a running process, as /proc gives them.
    static std::string UserIds(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Uid:\t", 0) == 0)
                return line.substr(5);
        return {};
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

// The command line: "--" ends the options, and a name after it is a file even when it begins with "-"; before it, a
// name that begins with "-" and is no option of the toolkit is a file too; a toolkit option's value stays out of the
// files even when it is not UTF-8 (before, the toolkit took the next argument for the value, and the program that
// value for the file).
TEST_F(QuillonFileNamesTest, TheCommandLineNamesItsFilesWhateverTheirFirstCharacter) {
    folder_.Write("-x.tmx", SampleTmx());
    folder_.Write("b.tmx", SampleTmx());
    RunIn(folder_.Path());
    UseLocale("C.UTF-8");
    const struct {
        std::vector<std::string> args;
        std::string title;
    } cases[] = {
        {{"--", "-x.tmx"}, "-x\\.tmx"},
        {{"-x.tmx"}, "-x\\.tmx"},
        {{"--name", "caf\xE9", "b.tmx"}, "b\\.tmx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        const std::string frame = OpenFromCommandLine(c.args, c.title);
        ASSERT_FALSE(frame.empty()) << "the file was not opened";
        Keys(frame, {"alt+f", "x"});
        EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
    }
}

// Files chosen in the toolkit's own dialogs in a folder whose name is outside ASCII are read and written there by
// their names' bytes, in a UTF-8 locale and in the C locale: File > Open, Save As (full TMX, an export, the two
// monolingual files) and File > New. The folder is reached as a person reaches it, by its location typed into the
// dialog (a file: URI names its byte as "%E9"). Before, a name that is not UTF-8 came back from wx as an empty text:
// the files went into the current folder as ".tmx", ".txt" and the like. The look-alike folder "dir" U+FFFD beside
// it, what a decoder would make of the name, and the current folder are left alone, and Recent Files keep the bytes.
TEST_F(QuillonFileNamesTest, DialogsReadAndWriteInAFolderWhoseNameIsNotUtf8) {
    const std::string current = folder_.Path("current");
    std::filesystem::create_directory(current);
    std::filesystem::create_directory(folder_.Path("dir\xEF\xBF\xBD"));
    const std::string lookalike = folder_.Write("dir\xEF\xBF\xBD/x.tmx", SampleTmx(3));
    RunIn(current);
    const struct {
        std::string folder, locale;
        std::u16string path; // the folder as the library's path, after the test's folder
    } cases[] = {
        {"dir\xE9", "C.UTF-8", u"/dir\xDCE9"},
        {"dir\xE9", "", u"/dir\xDCE9"},
        {"dir\xC3\xA9", "", u"/dir\u00E9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(folder_.Path(c.folder) + (c.locale.empty() ? " in the C locale" : " in " + c.locale));
        UseLocale(c.locale);
        std::filesystem::remove_all(folder_.Path(c.folder));
        std::filesystem::create_directory(folder_.Path(c.folder));
        const std::string file = folder_.Write(c.folder + "/x.tmx", SampleTmx());
        const std::string uri = FolderUri(c.folder);
        const std::string frame = OpenFromDialog(uri + "x.tmx", "x\\.tmx");
        ASSERT_FALSE(frame.empty()) << "the file was not opened";
        // Save As: the full TMX, the tab-delimited text, the two monolingual texts.
        for (const auto& [name, entry] : {std::pair("out.tmx", 0), std::pair("out.txt", 8), std::pair("mono.txt", 10)}) {
            ASSERT_TRUE(SaveAs(frame, uri + name, entry)) << name;
            WaitUntilIdle();
        }
        ASSERT_FALSE(AskNew(frame, uri + "new.tmx").empty()) << "File > New did not ask the size";
        Keys(WaitForWindow("Number of Items in New file"), {"Return"});
        ASSERT_FALSE(WaitForWindow("new\\.tmx - Quillon").empty()) << "the new file did not open";
        WaitUntilIdle();
        Keys(frame, {"alt+f", "x"});
        EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));

        std::set<std::string> written;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.Path(c.folder)))
            written.insert(entry.path().filename().string());
        EXPECT_EQ(written, (std::set<std::string>{"x.tmx", "out.tmx", "out.txt", "mono_en-US.txt", "mono_de-DE.txt",
                                                  "new.tmx"}));
        EXPECT_EQ(ReadFile(file), SampleTmx());
        const std::vector<std::u16string> recent = StoredRecentFiles();
        const std::u16string base(folder_.Path().begin(), folder_.Path().end());
        EXPECT_NE(std::find(recent.begin(), recent.end(), base + c.path + u"/x.tmx"), recent.end());
        EXPECT_NE(std::find(recent.begin(), recent.end(), base + c.path + u"/new.tmx"), recent.end());
    }
    EXPECT_TRUE(std::filesystem::is_empty(current)) << "a file was written into the current folder";
    EXPECT_EQ(ReadFile(lookalike), SampleTmx(3));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.Path("dir\xEF\xBF\xBD")), {}), 1);
}

// A file: URI typed as the location in the file dialogs names the file of its host: GIO reads it as the file of the
// same path on this computer whatever the host, and the dialog then chose that file. A URI of another computer is
// refused with the reason, in File > Open (nothing opens) and in Save As (nothing is written); one that names this
// computer ("localhost" in another case) opens its file.
TEST_F(QuillonFileNamesTest, ALocationOfAnotherComputerTypedIntoAFileDialogChoosesNoFile) {
    const std::string file = folder_.Write("a.tmx", SampleTmx());
    const std::string elsewhere = "file://fileserver.example" + folder_.Path();
    // The message box that refuses the location, answered; false when none came.
    auto refused = [&](const std::string& frame) {
        const std::string box = WaitForWindow("Quillon", frame);
        if (box.empty())
            return false;
        EXPECT_EQ(MessageText(box), "The chosen file cannot be used: it is not a file of this computer's folders.");
        Keys(box, {"Return"});
        return Closed(box);
    };
    // File > Open with the location typed; false when the dialog did not come or close.
    auto open = [&](const std::string& frame, const std::string& location) {
        Keys(frame, {"ctrl+o"});
        const std::string dialog = WaitForWindow("Select a file");
        if (dialog.empty())
            return false;
        Keys(dialog, {"ctrl+l", "ctrl+a"});
        Type(location, dialog);
        return ConfirmFileDialog(dialog, "Select a file");
    };
    StoreEnglishGermanPair();
    StartQuillon();
    const std::string frame = WaitForWindow("Quillon");
    ASSERT_FALSE(frame.empty()) << "no main window";
    ASSERT_TRUE(open(frame, elsewhere + "/a.tmx"));
    ASSERT_TRUE(refused(frame)) << "nothing was said (the pair dialog shows when the local file was opened)";
    WaitUntilIdle();
    EXPECT_TRUE(WaitForWindow("Select Language Pair", {}, 0ms).empty()) << "the file was opened";

    ASSERT_TRUE(open(frame, "file://LocalHost" + folder_.Path() + "/a.tmx"));
    const std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty()) << "the file of this computer was not opened";
    Keys(pair, {"Return"});
    ASSERT_FALSE(WaitForWindow("a\\.tmx - Quillon").empty()) << "the file did not load";
    WaitUntilIdle();
    ASSERT_TRUE(SaveAs(frame, elsewhere + "/b.tmx", 0));
    ASSERT_TRUE(refused(frame)) << "Save As did not refuse the other computer's location";
    WaitUntilIdle();
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
    EXPECT_FALSE(std::filesystem::exists(folder_.Path("b.tmx"))) << "Save As wrote the file of this computer";
    EXPECT_EQ(ReadFile(file), SampleTmx());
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

// "quillon doc/link/../x.tmx", and "quillon link/../x.tmx" from doc, open and save doc/real/x.tmx, the file that every
// other program takes for the name, as a new user would run it: the unprivileged user "nobody" with a home and a
// settings store of its own, in C.UTF-8. Recent Files keep that file. Before, the program opened doc/x.tmx, another
// file, and Save wrote the edit into it.
TEST_F(QuillonFileNamesTest, TheCommandLineOpensAndSavesTheFileThatDotDotAfterALinkNames) {
    const std::string file = MakeLinkTree();
    const std::string other = Identity(folder_.Path("doc/x.tmx"));
    UseLocale("C.UTF-8");
    const struct {
        std::string from, name, edit;
    } cases[] = {
        {folder_.Path(), folder_.Path("doc/link/../x.tmx"), "Named"},
        {folder_.Path("doc"), "link/../x.tmx", "Relative"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " from " + c.from);
        // As "nobody", from the folder given; the test's folder is handed to that user as the program starts.
        launcher_ = {"sh", "-c",
                     "chown -R nobody:nogroup \"$0\" && cd \"$1\" && shift && exec setpriv --reuid=nobody "
                     "--regid=nogroup --clear-groups \"$@\"",
                     folder_.Path(), c.from};
        const std::string frame = OpenFromCommandLine({c.name}, "x\\.tmx");
        ASSERT_FALSE(frame.empty()) << "the file was not opened";
        EXPECT_EQ(UserIds(quillon_->Pid()), "65534\t65534\t65534\t65534");
        EditAndSave(frame, file, c.edit);
        Keys(frame, {"alt+f", "x"});
        EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
        EXPECT_EQ(Units(file), SampleUnits(c.edit));
        EXPECT_EQ(Identity(folder_.Path("doc/x.tmx")), other);
        const std::vector<std::u16string> recent = StoredRecentFiles();
        EXPECT_EQ(recent.empty() ? std::u16string() : recent[0], std::u16string(file.begin(), file.end()));
    }
}

// Names typed into the toolkit's own dialogs with ".." after a link: File > Open of an absolute name, Save As of a
// name relative to the dialog's folder, File > New through a folder that does not exist yet. The toolkit cuts the
// part before a typed ".." from the text, so it hands over the file of the same name in doc; the program takes the
// name as typed and reads and writes the files that the system names, under doc/real. The files in doc stay as they
// were, and no folder is made for "new", which the name leaves again. Before, the three went to doc: the memory
// there was opened and saved, and Save As and New asked to overwrite the files there.
TEST_F(QuillonFileNamesTest, DialogsTakeATypedDotDotAfterALinkAsTheSystemDoes) {
    const std::string file = MakeLinkTree();
    const std::string real = std::filesystem::path(file).parent_path().string();
    folder_.Write("doc/out.tmx", "another file");
    folder_.Write("doc/new.tmx", "another file");
    std::map<std::string, std::string> others;
    for (const char* name : {"x.tmx", "out.tmx", "new.tmx"})
        others[name] = Identity(folder_.Path("doc/") + name);
    const std::string frame = OpenFromDialog(folder_.Path("doc/link/../x.tmx"), "x\\.tmx");
    ASSERT_FALSE(frame.empty()) << "the file was not opened";
    EditAndSave(frame, file, "Opened");

    // Save As starts in the memory's folder, doc/real: "../link/.." is that folder again.
    ASSERT_TRUE(SaveAs(frame, "../link/../out.tmx", 0));
    WaitForFile(real + "/out.tmx");
    WaitUntilIdle();
    ASSERT_FALSE(AskNew(frame, "file://" + folder_.Path("doc/link/new/../../new.tmx")).empty())
        << "File > New did not ask the size";
    Keys(WaitForWindow("Number of Items in New file"), {"Return"});
    ASSERT_FALSE(WaitForWindow("new\\.tmx - Quillon").empty()) << "the new file did not open";
    WaitUntilIdle();
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));

    EXPECT_EQ(Units(file), SampleUnits("Opened"));
    EXPECT_EQ(Units(real + "/out.tmx"), SampleUnits("Opened"));
    EXPECT_FALSE(Units(real + "/new.tmx").empty());
    for (const auto& [name, identity] : others)
        EXPECT_EQ(Identity(folder_.Path("doc/") + name), identity) << name;
    EXPECT_TRUE(std::filesystem::is_empty(real + "/sub"));
    const std::vector<std::u16string> recent = StoredRecentFiles();
    for (const std::string& path : {file, real + "/new.tmx"})
        EXPECT_NE(std::find(recent.begin(), recent.end(), std::u16string(path.begin(), path.end())), recent.end())
            << path;
}

} // namespace
