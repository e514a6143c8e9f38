// Return in Quillon's dialogs with a list or a choice focused, in the real quillon under Xvfb: the key
// presses the dialog's default button (the choice made with the arrow keys is taken), as it does from a text
// field, instead of opening the list again.
#include "tests/quillon_gui/quillon_fixture.h"

namespace {

class QuillonDialogKeysTest : public QuillonProcessTest {};

TEST_F(QuillonDialogKeysTest, ReturnWithTheListFocusedPressesTheDefaultButton) {
    // A copy of the program with a Filters folder of its own beside it, holding two custom filters.
    const std::string bin = folder_.Path("bin");
    std::filesystem::create_directories(bin + "/Filters");
    std::filesystem::copy_file(QUILLON_PROGRAM, bin + "/quillon");
    for (const char* name : {"first", "second"}) {
        const std::u16string filter = u"\uFEFF<SrcContains>Source";
        std::ofstream(bin + "/Filters/" + name + ".pat", std::ios::binary)
            .write(reinterpret_cast<const char*>(filter.data()), std::streamsize(filter.size() * 2));
    }
    program_ = bin + "/quillon";
    const std::string frame = OpenWithPair(folder_.Write("memory.tmx", UnitsTmx(NumberedUnits(4))));
    ASSERT_FALSE(frame.empty()) << "the file did not load";

    struct Case {
        std::vector<std::string> menu; // opens the dialog from the frame
        const char* title;
        std::vector<std::string> keys; // in the dialog, before Return
        std::function<bool()> taken;   // whether the stored setting holds the choice
        std::string selected;          // when given: the focused field's text, which Ctrl+A selects
    };
    const auto storedNumber = [this] {
        uint32_t value = 0;
        Store().ReadDword(RootKey::CurrentUser, kSettings, u"StdFilterNum", &value);
        return value;
    };
    const auto storedName = [this] {
        std::u16string name;
        Store().ReadString(RootKey::CurrentUser, kSettings, u"CustomFilterString", &name);
        return name;
    };
    const Case cases[] = {
        // The choice has the focus when the dialog opens; Down picks "Changed" without opening the list.
        {{"alt+a", "f", "s"}, "Standard Filter", {"Down"}, [&] { return storedNumber() == 1; }, {}},
        // The list of names has the focus; End picks the last one.
        {{"alt+a", "f", "c"}, "Custom Filter", {"End"}, [&] { return storedName() == u"second"; }, {}},
        // The choice's list opened from the keyboard keeps its own Return: it picks the entry and closes the
        // list; the next Return applies.
        {{"alt+a", "f", "s"}, "Standard Filter", {"alt+Down", "Down", "Return"}, [&] { return storedNumber() == 2; },
         {}},
        // The font's sample, a read-only text of several lines (the fifth Tab reaches it), takes no line break.
        {{"alt+o", "f"}, "Font", {"Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+a"}, nullptr, "Sample Text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        const long windows = VisibleWindows();
        Keys(frame, c.menu);
        const std::string dialog = WaitForWindow(c.title);
        ASSERT_FALSE(dialog.empty()) << "the dialog did not open";
        Keys(dialog, c.keys);
        if (!c.selected.empty()) {
            ASSERT_EQ(SelectionText("primary", c.selected), c.selected) << "not the field meant";
        }
        ASSERT_EQ(WaitForWindow(c.title), dialog) << "the keys before Return closed the dialog";
        Keys(dialog, {"Return"});
        EXPECT_TRUE(WaitUntilGone(c.title)) << "Return did not press the default button";
        // Nothing else is left open either (a list's popup is a window of its own).
        WaitUntil([&] { return VisibleWindows() == windows; }, 20s, 100ms);
        EXPECT_EQ(VisibleWindows(), windows) << "a list or a box is open";
        if (c.taken) {
            EXPECT_TRUE(c.taken()) << "the choice was not taken";
        }
        if (WaitUntilGone(c.title, 0ms)) continue;
        Keys(dialog, {"Escape", "Escape"}); // leaves the list and the dialog for the next case
        WaitUntilGone(c.title);
    }
    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
}

// Esc in each of Quillon's own dialogs (and in a message box over one) cancels it: it closes that dialog alone,
// whatever the focused control (a choice, a list, a rich text, a text field) and leaves the choice made in it untaken.
TEST_F(QuillonDialogKeysTest, EscapeCancelsEachDialogAndOnlyIt) {
    const std::string bin = folder_.Path("bin");
    std::filesystem::create_directories(bin + "/Filters");
    std::filesystem::copy_file(QUILLON_PROGRAM, bin + "/quillon");
    program_ = bin + "/quillon";
    const auto filters = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(bin + "/Filters"))
            names.push_back(entry.path().filename().string());
        return names;
    };
    const auto storedNumber = [this](std::u16string_view name) {
        uint32_t value = 0;
        Store().ReadDword(RootKey::CurrentUser, kSettings, name, &value);
        return value;
    };
    const auto storedText = [this](std::u16string_view name) {
        std::u16string text;
        Store().ReadString(RootKey::CurrentUser, kSettings, name, &text);
        return text;
    };
    // What the dialogs could store: the standard filter, the custom filter's name, the pair, the split size, and the
    // filter files.
    const auto snapshot = [&] {
        std::ostringstream out;
        out << storedNumber(u"StdFilterNum") << '|' << storedNumber(u"NumSplitItems");
        for (std::u16string_view name : {u"CustomFilterString", u"SrcLang", u"TgtLang"})
            for (char16_t c : storedText(name))
                out << char(c);
        for (const std::string& name : filters())
            out << '|' << name;
        return out.str();
    };

    struct Level {
        std::vector<std::string> open; // in the window below, open this dialog
        const char* title;
        std::vector<std::string> keys = {}; // in the dialog, before Esc
        std::string typed = {};             // typed after the keys
        bool endsBelow = false;             // the dialog below ends with this one (the filter editor after its name)
    };
    const auto run = [&](const std::string& frame, const std::vector<Level>& chain) {
        std::vector<std::string> shown;
        for (const Level& level : chain) {
            Keys(shown.empty() ? frame : shown.back(), level.open);
            const std::string dialog = WaitForWindow(level.title);
            ASSERT_FALSE(dialog.empty()) << level.title << " did not open";
            if (!level.keys.empty())
                Keys(dialog, level.keys);
            if (!level.typed.empty())
                Type(level.typed, dialog);
            shown.push_back(dialog);
        }
        for (size_t k = chain.size(); k-- > 0;) {
            SCOPED_TRACE(chain[k].title);
            Keys(shown[k], {"Escape"});
            ASSERT_TRUE(WaitUntilGone(chain[k].title)) << "Esc left the dialog open";
            if (chain[k].endsBelow) {
                ASSERT_TRUE(WaitUntilGone(chain[--k].title));
            }
            if (k > 0) {
                EXPECT_EQ(WaitForWindow(chain[k - 1].title, {}, 0ms), shown[k - 1]) << "Esc closed the dialog below";
            }
        }
        ASSERT_TRUE(WaitUntilIdle());
    };

    const std::string frame = OpenWithPair(folder_.Write("memory.tmx", UnitsTmx(NumberedUnits(4))));
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    const std::vector<std::string> newFilter = {"Tab", "Tab", "Tab", "space"}; // from the list to New
    const std::vector<Level> chains[] = {
        // A choice picked with the arrow keys; a name picked in the list.
        {{{"alt+a", "f", "s"}, "Standard Filter", {"Down"}}},
        {{{"alt+a", "f", "c"}, "Custom Filter", {"End"}}},
        // The filter editor (a rich text that keeps Return and Tab) over the list; its name dialog over both.
        {{{"alt+a", "f", "c"}, "Custom Filter"}, {newFilter, "Edit Custom Filter - Newfilter", {}, "<SrcContains>x"}},
        {{{"alt+a", "f", "c"}, "Custom Filter"},
         {newFilter, "Edit Custom Filter - Newfilter", {}, "<SrcContains>x"},
         {{"Tab", "space"}, "New Filter", {"ctrl+a"}, "Other", true}},
        // The font's sample text focused; the About box.
        {{{"alt+o", "f"}, "Font", {"Tab", "Tab", "Tab", "Tab", "Tab"}}},
        {{{"alt+h", "a"}, "About Quillon"}},
    };
    for (const std::vector<Level>& chain : chains) {
        SCOPED_TRACE(chain.front().title);
        const std::string before = snapshot();
        ASSERT_NO_FATAL_FAILURE(run(frame, chain));
        EXPECT_EQ(snapshot(), before);
    }
    // A message box over the find dialog (whose closing stores the search settings, as it should).
    ASSERT_NO_FATAL_FAILURE(
        run(frame, {{{"ctrl+f"}, "Find", {"ctrl+a"}, "nowhere to be found"}, {{"Return"}, "Quillon"}}));

    // Without a document: the default pair typed in, and the size of a new memory.
    Keys(frame, {"alt+f", "c"});
    ASSERT_EQ(WaitForWindow("Quillon"), frame) << "the document did not close";
    ASSERT_TRUE(WaitUntilIdle());
    const std::string before = snapshot();
    ASSERT_NO_FATAL_FAILURE(run(frame, {{{"alt+t", "l"}, "Select Language Pair", {"ctrl+a"}, "xx-XX"}}));
    const std::string created = folder_.Path("new.tmx");
    const std::string count = AskNew(frame, created);
    ASSERT_FALSE(count.empty()) << "New asked for no file or no size";
    Type("7", count);
    Keys(count, {"Escape"});
    ASSERT_TRUE(WaitUntilGone("Number of Items in New file")) << "Esc left the size dialog open";
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_FALSE(std::filesystem::exists(created));
    EXPECT_EQ(WaitForWindow("Quillon", {}, 0ms), frame) << "a document was made";
    EXPECT_EQ(snapshot(), before);

    Keys(frame, {"alt+f", "x"});
    EXPECT_EQ(WaitForExit(20s), std::optional<int>(1));
}

} // namespace
