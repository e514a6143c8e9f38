// File > Recent Files of the real quillon under Xvfb, after a restart with a stored list.
#include "tests/quillon_gui/quillon_fixture.h"

namespace {

class QuillonRecentFilesTest : public QuillonProcessTest {};

// Each item of Recent Files opens the file of its entry of the stored list, item for item, whatever the toolkit takes
// for equal: two spellings of one file ("rf/../rf/y.tmx" beside "rf/y.tmx") and two names that show alike (the byte
// E9 beside a name spelled "caf\xE9") keep an item each. Each item is picked by its number from a fresh start on
// the stored list; the title and the list stored at the exit tell which file opened: it stands first, under its
// full path, and once (the spelling it was picked by leaves the list).
TEST_F(QuillonRecentFilesTest, EachItemOpensTheFileItShowsAfterARestart) {
    std::filesystem::create_directory(folder_.Path("rf"));
    folder_.Write("rf/y.tmx", SampleTmx());
    folder_.Write("rf/z.tmx", SampleTmx());
    folder_.Write("caf\xE9.tmx", SampleTmx());
    folder_.Write("caf\\xE9.tmx", SampleTmx());
    const std::u16string base(folder_.Path().begin(), folder_.Path().end());
    const std::u16string dots = base + u"/rf/../rf/y.tmx", y = base + u"/rf/y.tmx", z = base + u"/rf/z.tmx";
    const std::u16string byte = base + u"/caf\xDCE9.tmx", spelled = base + u"/caf\\xE9.tmx";
    struct Pick {
        std::string title;                // the window title's pattern
        std::vector<std::u16string> after; // the list stored at the exit
    };
    const struct {
        std::vector<std::u16string> stored;
        std::vector<Pick> picks; // item k
    } lists[] = {
        {{dots, y, z},
         {{"y\\.tmx", {y, z}}, {"y\\.tmx", {y, dots, z}}, {"z\\.tmx", {z, dots, y}}}},
        {{byte, spelled},
         {{"caf\\\\xE9\\.tmx", {byte, spelled}}, {"caf\\\\xE9\\.tmx", {spelled, byte}}}},
    };
    for (const auto& list : lists) {
        for (size_t k = 0; k < list.picks.size(); ++k) {
            SCOPED_TRACE("item " + std::to_string(k + 1) + " of a list of " + std::to_string(list.stored.size()));
            StoreRecentFiles(list.stored);
            StoreEnglishGermanPair();
            StartQuillon();
            const std::string frame = WaitForWindow("Quillon");
            ASSERT_FALSE(frame.empty()) << "no main window";
            Keys(frame, {"alt+f", "f", std::to_string(k + 1)});
            const std::string pair = WaitForWindow("Select Language Pair");
            ASSERT_FALSE(pair.empty()) << "the item opened nothing";
            Keys(pair, {"Return"});
            EXPECT_FALSE(WaitForWindow(list.picks[k].title + " - Quillon").empty()) << "not the file of the entry";
            WaitUntilIdle();
            Keys(frame, {"alt+f", "x"});
            ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));
            EXPECT_EQ(StoredRecentFiles(), list.picks[k].after);
        }
    }
}

} // namespace
