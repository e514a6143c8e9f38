// A translator's session on the real quillon under a private Xvfb, driven only through its windows with xdotool:
// a memory of a few hundred units in three languages (inline tags, Japanese and Devanagari texts) is opened from
// the command line, edited, searched and replaced, filtered, saved and exported; then the files are read back with
// Python's XML parser and compared with the memory as it was.
#include <pwd.h>

#include <map>
#include <regex>
#include <set>

#include "tests/e2e/e2e_fixture.h"
#include "tests/xml_parsers.h"

namespace {

constexpr int kUnits = 300;

std::string Utf16Le(const std::u16string& text) {
    std::string bytes = "\xFF\xFE";
    for (char16_t u : text) {
        bytes += char(u & 0xFF);
        bytes += char(u >> 8);
    }
    return bytes;
}

std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Every 40th English source holds "colour" (the word replaced), every 5th an inline tag pair or a placeholder,
// every 7th a Devanagari word; the Japanese texts are CJK.
std::u16string SourceOf(int i) {
    std::u16string s = u"Unit " + Wide(std::to_string(i)) + u" text";
    if (i % 40 == 0)
        s += u" in colour";
    if (i % 7 == 0)
        s += u" \u0928\u092E\u0938\u094D\u0924\u0947";
    if (i % 5 == 0)
        s += i % 10 == 0 ? u" <bpt i=\"1\">&lt;b&gt;</bpt>bold<ept i=\"1\">&lt;/b&gt;</ept> &amp; more"
                         : u" <ph x=\"1\">&lt;br/&gt;</ph>end";
    return s;
}

std::string Fixture() {
    std::u16string t = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<tmx version=\"1.4\">\r\n"
                       u"<header creationtool=\"e2e\" srclang=\"en-US\" datatype=\"plaintext\">\r\n</header>\r\n"
                       u"<body>\r\n";
    for (int i = 1; i <= kUnits; ++i) {
        const std::u16string n = Wide(std::to_string(i));
        t += u"<tu tuid=\"" + n + u"\" creationdate=\"20240102T030405Z\" creationid=\"maker\">\r\n";
        t += u"<tuv xml:lang=\"en-US\">\r\n<seg>" + SourceOf(i) + u"</seg>\r\n</tuv>\r\n";
        t += u"<tuv xml:lang=\"de-DE\">\r\n<seg>Einheit " + n + u" Text" +
             (i % 5 == 0 ? u" <ph x=\"1\">&lt;br/&gt;</ph>" : u"") + u"</seg>\r\n</tuv>\r\n";
        t += u"<tuv xml:lang=\"ja-JP\">\r\n<seg>\u7FFB\u8A33\u30E1\u30E2\u30EA " + n + u"</seg>\r\n</tuv>\r\n";
        t += u"</tu>\r\n";
    }
    t += u"</body>\r\n</tmx>\r\n";
    return Utf16Le(t);
}

std::vector<std::string> TabFields(const std::string& line) {
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
        const size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab - at));
        if (tab == std::string::npos)
            return fields;
        at = tab + 1;
    }
}

// One unit as tmx_units.py prints it: its attributes and its segments by language (UTF-8, as in the file).
struct Unit {
    std::string tuid, created, creator;
    std::map<std::string, std::string> segs;
};

// The units of a TMX file, read with Python's XML parser; fails the test when the file does not parse.
std::vector<Unit> ReadUnits(const std::string& path) {
    std::string out;
    const int code = xml_parsers::Run({"python3", std::string(E2E_SCRIPT_DIR) + "/tmx_units.py", path}, out);
    EXPECT_EQ(code, 0) << path << ": " << out;
    std::vector<Unit> units;
    std::istringstream in(code == 0 ? out : std::string());
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = TabFields(line);
        if (f[0] == "U" && f.size() == 4)
            units.push_back({f[1], f[2], f[3], {}});
        else if (f[0] == "S" && f.size() == 3 && !units.empty())
            units.back().segs[f[1]] = f[2];
    }
    return units;
}

// The UTF-16LE file (its mark dropped) as UTF-8.
std::string Utf8OfUtf16File(const std::string& path) {
    const std::string bytes = ReadFile(path);
    std::string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        uint32_t c = uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8;
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + ((uint8_t(bytes[i + 2]) | uint8_t(bytes[i + 3]) << 8) - 0xDC00);
            i += 2;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The custom filter the session makes: typed in the filter editor (a Return at each line break), saved under
// kFilterName.
constexpr char kFilterName[] = "E2eColourRows";
constexpr char kFilterText[] = "<SrcContains>COLOUR\n<TgtContains>Einheit 1\n**\n<SrcContains>Unit 33 text";

class QuillonEndToEnd : public QuillonE2eTest {
  protected:
    // The program keeps its filters beside itself, or in the private HOME when its folder cannot be written: the
    // session's filter is removed before and after the run.
    std::vector<std::string> FilterFiles() const {
        const std::string file = std::string("/") + kFilterName + ".pat";
        return {std::filesystem::path(QUILLON_PROGRAM).parent_path().string() + "/Filters" + file,
                folder_.Path("home") + "/.local/share/Quillon/Filters" + file};
    }
    void RemoveFilterFiles() {
        std::error_code ignored;
        for (const std::string& file : FilterFiles()) {
            std::filesystem::remove(file, ignored);
            std::filesystem::remove(std::filesystem::path(file).parent_path(), ignored); // when empty
        }
    }
    void SetUp() override {
        QuillonE2eTest::SetUp();
        written_ = {"memory.tmx", "export.txt", "filtered.txt"};
        RemoveFilterFiles();
    }
    void TearDown() override {
        QuillonE2eTest::TearDown();
        RemoveFilterFiles();
    }
};

TEST_F(QuillonEndToEnd, ATranslatorsSession) {
    const std::string file = folder_.Write("memory.tmx", Fixture());
    const std::vector<Unit> before = ReadUnits(file);
    ASSERT_EQ(before.size(), size_t(kUnits));
    ASSERT_EQ(Store().WriteDword(RootKey::CurrentUser, kSettings, u"Version", 9), keystore::Status::Ok);
    ASSERT_EQ(Store().WriteString(RootKey::CurrentUser, kSettings, u"SrcLang", u"en-US"), keystore::Status::Ok);
    ASSERT_EQ(Store().WriteString(RootKey::CurrentUser, kSettings, u"TgtLang", u"de-DE"), keystore::Status::Ok);
    ASSERT_EQ(Store().WriteDword(RootKey::CurrentUser, kSettings, u"StdFilterNum", 1), keystore::Status::Ok);

    // Open from the command line and take the stored pair.
    StartQuillon({file});
    const std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty()) << "no language-pair dialog";
    Shot("pair");
    Keys(pair, {"Return"});
    const std::string frame = WaitForWindow("memory.tmx - Quillon");
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    Shot("loaded");

    // XML tags level 1 removed from every row and restored.
    Keys(frame, {"alt+e", "1"});
    Shot("xml1-on");
    Keys(frame, {"alt+e", "1"});
    Shot("xml1-off");

    // Page down and back; the first unit's source is typed over (Ctrl+Home lands on row 1's Source).
    Keys(frame, {"Next", "Next", "ctrl+Home"});
    Type("Bearbeitet eins");
    Keys(frame, {"Return"});
    Shot("edited");

    // The row under the mouse is deleted; a new row is inserted before the row now there.
    ASSERT_TRUE(ChooseFromPopupMenu(frame, 200, 260, "d")) << "no popup menu";
    ASSERT_TRUE(ChooseFromPopupMenu(frame, 200, 260, "b")) << "no popup menu";
    Shot("rows");

    // Ctrl+H from a source cell: every "colour" of the source column in capitals through a function chain on the
    // whole match.
    RunProgram({"xdotool", "mousemove", "--window", frame, "200", "320", "click", "1"}, env_, 10s);
    Shot("clicked");
    Keys(frame, {"ctrl+h"});
    const std::string replace = WaitForWindow("Replace");
    ASSERT_FALSE(replace.empty()) << "Ctrl+H opened no dialog";
    Keys(replace, {"ctrl+a"});
    Type("/colour/");
    Keys(replace, {"Tab", "ctrl+a"});
    Type("(?0$&toupper{})");
    Keys(replace, {"alt+r", "alt+a"});
    Shot("replace-all");
    ASSERT_TRUE(Answer(frame, "Return")) << "no message after Replace all";
    ASSERT_TRUE(WaitUntilGone("Quillon"));
    Keys(replace, {"alt+c"});
    ASSERT_TRUE(WaitUntilGone("Replace"));

    // The standard filter "Changed" (the stored choice), then the filter off.
    Keys(frame, {"alt+a", "f", "s"});
    const std::string standard = WaitForWindow("Standard Filter");
    ASSERT_FALSE(standard.empty()) << "no standard-filter dialog";
    Keys(standard, {"Return"}); // Apply, from the list
    ASSERT_TRUE(WaitUntilGone("Standard Filter"));
    Shot("filter-changed");
    Keys(frame, {"alt+a", "f", "o"});
    Shot("filter-off");

    // A custom filter made through the program's dialogs: New, two groups typed in the editor, Save, a name,
    // Apply. The first group keeps the rows whose source holds the replaced "COLOUR" and whose target holds
    // "Einheit 1" (units 120 and 160), the second unit 33. A tab-delimited export while it is on holds its rows.
    Keys(frame, {"alt+a", "f", "c"});
    const std::string chooser = WaitForWindow("Custom Filter");
    ASSERT_FALSE(chooser.empty()) << "no custom-filter dialog";
    Keys(chooser, {"Tab", "Tab", "Tab", "space"}); // New (the list has the focus, then Apply, Edit, New)
    const std::string editor = WaitForWindow("Edit Custom Filter - Newfilter");
    ASSERT_FALSE(editor.empty()) << "New opened no filter editor";
    Type(kFilterText);
    Shot("filter-typed");
    Keys(editor, {"Tab", "space"}); // Save (Return breaks the line in the editor)
    const std::string name = WaitForWindow("New Filter");
    ASSERT_FALSE(name.empty()) << "Save asked no filter name";
    Keys(name, {"ctrl+a"});
    Type(kFilterName);
    Keys(name, {"Return"});
    ASSERT_TRUE(WaitUntilGone("New Filter"));
    ASSERT_TRUE(WaitUntilGone("Edit Custom Filter - Newfilter"));
    Shot("filter-listed");
    Keys(chooser, {"Tab", "space"}); // Apply the new filter, selected in the refilled list
    ASSERT_TRUE(WaitUntilGone("Custom Filter")) << "Apply did not close the dialog";
    Shot("filter-custom");
    const std::string filtered = folder_.Path("filtered.txt");
    ASSERT_TRUE(SaveAs(frame, filtered, 8)) << "the filtered export did not end";
    WaitForFile(filtered);
    Keys(frame, {"alt+a", "f", "o"});
    Shot("custom-off");

    Keys(frame, {"ctrl+s"});
    Shot("saved");
    const std::string tab = folder_.Path("export.txt");
    ASSERT_TRUE(SaveAs(frame, tab, 8)) << "the tab-delimited export did not end";
    WaitForFile(tab);
    Shot("tab-export");
    const std::string split = folder_.Path("split.tmx");
    ASSERT_TRUE(SaveAs(frame, split, 2)) << "the split export did not end";
    const std::string count = WaitForWindow("Number of Items in Split files");
    ASSERT_FALSE(count.empty()) << "no split-size dialog";
    Keys(count, {"ctrl+a"});
    Type("100");
    Keys(count, {"Return"});
    ASSERT_TRUE(WaitUntilGone("Number of Items in Split files"));
    WaitForFile(folder_.Path("split_0002.tmx"));
    Shot("split-export");
    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1)) << "Exit did not end the program";

    // The saved memory parses; the new unit has its date and user; the replaced rows changed their source only;
    // every unit that no step touched has its three texts byte for byte as before.
    const std::vector<Unit> after = ReadUnits(file);
    EXPECT_GE(after.size(), size_t(kUnits));
    std::set<std::string> seen;
    int inserted = 0;
    for (const Unit& u : after) {
        if (u.tuid == "-") {
            ++inserted;
            EXPECT_TRUE(std::regex_match(u.created, std::regex("\\d{8}T\\d{6}Z"))) << u.created;
            EXPECT_NE(u.creator, "-");
            EXPECT_NE(u.creator, "");
            continue;
        }
        EXPECT_TRUE(seen.insert(u.tuid).second) << "unit " << u.tuid << " written twice";
        const int i = std::stoi(u.tuid);
        const Unit& old = before[size_t(i - 1)];
        ASSERT_EQ(old.tuid, u.tuid);
        EXPECT_EQ(u.created, old.created);
        if (i == 1) {
            EXPECT_EQ(u.segs.at("en-US"), "Bearbeitet eins");
            EXPECT_EQ(u.segs.at("de-DE"), old.segs.at("de-DE"));
            continue;
        }
        if (i == 7) {
            // The deleted row's unit holds a third language: only its target variant goes.
            EXPECT_EQ(u.segs.count("de-DE"), 0u);
            EXPECT_EQ(u.segs.at("en-US"), old.segs.at("en-US"));
            EXPECT_EQ(u.segs.at("ja-JP"), old.segs.at("ja-JP"));
            continue;
        }
        if (i % 40 == 0) {
            std::string expected = old.segs.at("en-US");
            expected.replace(expected.find("colour"), 6, "COLOUR");
            EXPECT_EQ(u.segs.at("en-US"), expected) << "unit " << i;
            EXPECT_EQ(u.segs.at("de-DE"), old.segs.at("de-DE")) << "unit " << i;
            EXPECT_EQ(u.segs.at("ja-JP"), old.segs.at("ja-JP")) << "unit " << i;
            continue;
        }
        EXPECT_EQ(u.segs, old.segs) << "unit " << i;
    }
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(seen.size(), size_t(kUnits));

    // The tab-delimited export: a line per row as the grid showed it, the deleted row left out.
    const std::string exported = Utf8OfUtf16File(tab);
    EXPECT_NE(exported.find("\nUnit 2 text\tEinheit 2 Text\t2\t"), std::string::npos);
    EXPECT_NE(exported.find("\nUnit 14 text \u0928\u092E\u0938\u094D\u0924\u0947\tEinheit 14 Text\t14\t"),
              std::string::npos);
    EXPECT_EQ(exported.find("\nUnit 7 text"), std::string::npos);

    // The split language-pair memory: three files of 100, 100 and 100 units, en-US and de-DE only.
    size_t splitUnits = 0;
    for (const char* part : {"split_0000.tmx", "split_0001.tmx", "split_0002.tmx"}) {
        const std::vector<Unit> units = ReadUnits(folder_.Path(part));
        EXPECT_EQ(units.size(), 100u) << part;
        splitUnits += units.size();
        for (const Unit& u : units) {
            EXPECT_EQ(u.segs.count("ja-JP"), 0u);
            if (u.tuid == "3") {
                EXPECT_EQ(u.segs.at("en-US"), before[2].segs.at("en-US"));
                EXPECT_EQ(u.segs.at("de-DE"), before[2].segs.at("de-DE"));
            }
        }
    }
    EXPECT_EQ(splitUnits, size_t(kUnits));
    EXPECT_FALSE(std::filesystem::exists(folder_.Path("split_0003.tmx")));

    // The custom filter: its file as the editor saved it, and the export made while it was on holds its rows only
    // (by their tuid column), the replaced text included.
    const std::vector<std::string> filterFiles = FilterFiles();
    const std::string filterFile = std::filesystem::exists(filterFiles[0]) ? filterFiles[0] : filterFiles[1];
    EXPECT_EQ(ReadFile(filterFile),
              Utf16Le(u"<SrcContains>COLOUR\r\n<TgtContains>Einheit 1\r\n**\r\n<SrcContains>Unit 33 text"));
    const std::string filteredRows = Utf8OfUtf16File(filtered);
    std::vector<std::string> tuids;
    std::istringstream lines(filteredRows);
    for (std::string line; std::getline(lines, line);) {
        const std::vector<std::string> fields = TabFields(line.substr(0, line.find('\r')));
        if (fields.size() > 3 && fields[0] != "Source")
            tuids.push_back(fields[2]);
    }
    EXPECT_EQ(tuids, (std::vector<std::string>{"33", "120", "160"}));
    EXPECT_NE(filteredRows.find("\nUnit 120 text in COLOUR"), std::string::npos);

    // The key store: the search and replacement texts, the split size, the pair and the custom filter the run used.
    std::u16string search, replacement, src, customFilter;
    uint32_t splitSize = 0;
    Store().ReadString(RootKey::CurrentUser, kSettings, u"SearchString", &search);
    Store().ReadString(RootKey::CurrentUser, kSettings, u"ReplaceString", &replacement);
    Store().ReadString(RootKey::CurrentUser, kSettings, u"SrcLang", &src);
    Store().ReadDword(RootKey::CurrentUser, kSettings, u"NumSplitItems", &splitSize);
    Store().ReadString(RootKey::CurrentUser, kSettings, u"CustomFilterString", &customFilter);
    EXPECT_EQ(search, u"/colour/");
    EXPECT_EQ(replacement, u"(?0$&toupper{})");
    EXPECT_EQ(src, u"en-US");
    EXPECT_EQ(splitSize, 100u);
    EXPECT_EQ(customFilter, Wide(kFilterName));
}

} // namespace
