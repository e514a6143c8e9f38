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

} // namespace
