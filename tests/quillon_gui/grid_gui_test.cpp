// The grid of the real quillon under Xvfb: a file of 5,000 units shown page by page (the first drawn once, in its
// place), a cell edited and a row inserted on the third page, saved, and opened again.
#include <mutex>

#include "tests/quillon_gui/quillon_fixture.h"
#include "tests/quillon_gui/screen_watch.h"

namespace {

// 5,000 units in en-US and de-DE; the first source is Devanagari, the second target Japanese.
std::string GridTmx() {
    std::u16string text = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<tmx version=\"1.4\">\r\n"
                          u"<header creationtool=\"test\" srclang=\"en-US\" datatype=\"plaintext\">\r\n</header>\r\n"
                          u"<body>\r\n";
    for (int i = 1; i <= 5000; ++i) {
        std::u16string n;
        for (char c : std::to_string(i))
            n += char16_t(c);
        const std::u16string src = i == 1 ? u"\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E"
                                          : u"Row " + n + u" source";
        const std::u16string tgt = i == 2 ? u"\u7FFB\u8A33\u30E1\u30E2\u30EA\u306E\u7DE8\u96C6" : u"Zeile " + n + u" Ziel";
        text += u"<tu tuid=\"" + n + u"\">\r\n<tuv xml:lang=\"en-US\">\r\n<seg>" + src +
                u"</seg>\r\n</tuv>\r\n<tuv xml:lang=\"de-DE\">\r\n<seg>" + tgt + u"</seg>\r\n</tuv>\r\n</tu>\r\n";
    }
    text += u"</body>\r\n</tmx>\r\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t u : text) {
        bytes += char(u & 0xFF);
        bytes += char(u >> 8);
    }
    return bytes;
}

// The UTF-16LE file as UTF-16 units (the mark dropped).
std::u16string ReadUnits(const std::string& path) {
    const std::string bytes = ReadFile(path);
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        units += char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
    return units;
}

size_t Count(const std::u16string& text, const std::u16string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::u16string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class QuillonGridTest : public QuillonProcessTest {};

TEST_F(QuillonGridTest, PagesEditsInsertsAndSaves) {
    const std::string file = folder_.Write("grid.tmx", GridTmx());
    std::string frame = OpenWithPair(file);
    ASSERT_FALSE(frame.empty()) << "the file did not load";
    // The first page with its Devanagari and Japanese rows, kept beside the build for a person to look at.
    EXPECT_GT(PaintedScreenshot(frame, "grid.png", 30)[2], 30);
    std::filesystem::copy_file(folder_.Path("grid.png"), std::string(QUILLON_BUILD_DIR) + "/quillon_grid.png",
                               std::filesystem::copy_options::overwrite_existing);

    // Ctrl+End: the last page, the last row's Translation; Ctrl+Home: row 1's Source (never the row numbers, where
    // typing would be lost). Typing replaces the cell's text.
    Keys(frame, {"ctrl+End"});
    Type("EditedLast", frame);
    Keys(frame, {"Return", "ctrl+Home"});
    Type("EditedFirst", frame);
    Keys(frame, {"Return"});
    // A right click into the Source column and Insert before.
    ASSERT_TRUE(ChooseFromPopupMenu(frame, 200, 260, "b"));
    Keys(frame, {"ctrl+s"});
    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));

    std::u16string saved = ReadUnits(file);
    EXPECT_EQ(Count(saved, u"</tu>"), 5001u);
    EXPECT_EQ(Count(saved, u"<seg>EditedLast</seg>"), 1u);
    EXPECT_EQ(Count(saved, u"Zeile 5000 Ziel"), 0u);
    EXPECT_EQ(Count(saved, u"Row 5000 source"), 1u);
    EXPECT_EQ(Count(saved, u"<seg>EditedFirst</seg>"), 1u);
    EXPECT_EQ(Count(saved, u"\u0928\u092E\u0938\u094D\u0924\u0947"), 0u);
    EXPECT_EQ(Count(saved, u"Zeile 1 Ziel"), 1u);

    // Opened again, the edit and the row are there.
    frame = OpenWithPair(file);
    ASSERT_FALSE(frame.empty());
    Keys(frame, {"alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));
    saved = ReadUnits(file);
    EXPECT_EQ(Count(saved, u"</tu>"), 5001u);
    EXPECT_EQ(Count(saved, u"EditedLast"), 1u);
}

// The segments of a saved file as an independent XML parser reads them: "tuid|lang|text" lines.
std::string ParsedSegments(const std::vector<std::string>& env, const std::string& path) {
    const char* script = "import sys, xml.etree.ElementTree as E\n"
                         "lang = '{http://www.w3.org/XML/1998/namespace}lang'\n"
                         "for tu in E.parse(sys.argv[1]).getroot().iter('tu'):\n"
                         "    for tuv in tu.iter('tuv'):\n"
                         "        print('%s|%s|%s' % (tu.get('tuid'), tuv.get(lang), tuv.findtext('seg')))\n";
    auto [code, out] = RunProgram({"python3", "-c", script, path}, env, 20s);
    EXPECT_EQ(code, 0) << out;
    return out;
}

// Go to line while the detailed view's field has the focus: the keys typed next land in the grid's current cell.
TEST_F(QuillonGridTest, TypingAfterGoToLineLandsInTheGrid) {
    const std::string file = folder_.Write("memory.tmx", SampleTmx());
    const std::string frame = OpenWithPair(file);
    ASSERT_FALSE(frame.empty());

    Keys(frame, {"alt+d", "alt+l"}); // the detailed view takes the focus, then Go to line
    const std::string go = WaitForWindow("Go to line");
    ASSERT_FALSE(go.empty());
    Keys(go, {"ctrl+a"});
    Type("7");
    Keys(go, {"Return"});
    ASSERT_TRUE(WaitUntilGone("Go to line"));
    Type("Typed after go to line", frame);
    Keys(frame, {"Return", "ctrl+s", "alt+f", "x"});
    ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));

    const std::string segments = ParsedSegments(env_, file);
    EXPECT_NE(segments.find("7|en-US|Typed after go to line\n"), std::string::npos) << segments;
    for (const char* kept : {"6|en-US|Text number 6\n", "7|de-DE|Text Nummer 7\n", "8|en-US|Text number 8\n"})
        EXPECT_NE(segments.find(kept), std::string::npos) << kept;
}

// The first page of a file is drawn once, in its place: from the pair dialog's OK until the page has been drawn, the
// program is idle and the window has been still for a second, the band of the first rows shows the empty grid, then
// the page, and nothing between the two (such as the page drawn before the row numbers took their width, shifted
// sideways).
TEST_F(QuillonGridTest, TheFirstPageIsDrawnOnceInItsPlace) {
    const std::string file = folder_.Write("grid.tmx", GridTmx());
    StoreEnglishGermanPair();
    const std::string frame = StartWithFile(file);
    ASSERT_FALSE(frame.empty());
    const std::string pair = WaitForWindow("Select Language Pair");
    ASSERT_FALSE(pair.empty());

    std::mutex mutex;
    std::vector<std::vector<unsigned char>> pictures; // each one differs from the one before
    auto changed = std::chrono::steady_clock::now();
    ScreenWatch watch(DisplayName(), frame, [&](Display* display, Window window, const XWindowAttributes& a) {
        const int top = a.height / 7, height = a.height / 8; // below the header: rows 1 to 3
        XImage* image = XGetImage(display, window, 0, top, unsigned(a.width), unsigned(height), AllPlanes, ZPixmap);
        if (!image)
            return false;
        std::vector<unsigned char> rgb = RgbOf(image, a.width, height);
        XDestroyImage(image);
        std::lock_guard<std::mutex> lock(mutex);
        if (pictures.empty() || pictures.back() != rgb) {
            pictures.push_back(std::move(rgb));
            changed = std::chrono::steady_clock::now();
        }
        return pictures.size() > 10;
    });
    Keys(pair, {"Return"});
    ASSERT_EQ(WaitForWindow("grid.tmx - Quillon"), frame) << "the file did not load";
    // The page drawn (however long a busy machine takes), the program idle again, and then a second in which the
    // band stays as it is: what the open draws has been seen.
    EXPECT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return pictures.size() >= 2;
    })) << "the page was not drawn";
    WaitUntilIdle();
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    for (bool still = false; !still && std::chrono::steady_clock::now() < deadline;) {
        std::this_thread::sleep_for(100ms);
        std::lock_guard<std::mutex> lock(mutex);
        still = std::chrono::steady_clock::now() - changed > 1s;
    }
    watch.Stop();
    EXPECT_EQ(pictures.size(), 2u) << "the band of the first rows was drawn " << pictures.size() - 1
                                   << " times after the empty grid";
}

// A window's picture as (red, green, blue) bytes, row by row.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    // The sum of a pixel's three channels, and whether it is exactly the colour 0xRRGGBB.
    int Sum(int x, int y) const {
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return rgb[at] + rgb[at + 1] + rgb[at + 2];
    }
    bool Is(int x, int y, uint32_t colour) const {
        const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return rgb[at] == (colour >> 16 & 0xFF) && rgb[at + 1] == (colour >> 8 & 0xFF) &&
               rgb[at + 2] == (colour & 0xFF);
    }
    // Written where a person can look at it (any format ImageMagick writes).
    void Save(const std::string& path, const std::vector<std::string>& env) const {
        const std::string ppm = path + ".ppm";
        std::ofstream(ppm, std::ios::binary) << "P6 " << width << " " << height << " 255\n"
                                             << std::string(rgb.begin(), rgb.end());
        RunProgram({"convert", ppm, path}, env);
        std::filesystem::remove(ppm);
    }
};

// The first and last column of a picture's area that hold ink: pixels a third or more of the way from the area's
// background to black (the text colour of the row numbers and of the cells).
struct InkColumns {
    int first = -1, last = -1;
    int Width() const { return first < 0 ? 0 : last - first + 1; }
};
InkColumns InkIn(const Picture& p, int left, int right, int top, int bottom, uint32_t background) {
    const int paper = int(background >> 16 & 0xFF) + int(background >> 8 & 0xFF) + int(background & 0xFF);
    InkColumns ink;
    for (int x = left; x <= right; ++x)
        for (int y = top; y <= bottom; ++y)
            if (3 * (paper - p.Sum(x, y)) >= paper) {
                if (ink.first < 0)
                    ink.first = x;
                ink.last = x;
                break;
            }
    return ink;
}

// A row of the grid as the picture shows it: the row-number cell (its columns and lines, inside the grid lines)
// with the ink of its number, and the ink of the row's Translation cell.
struct ShownRow {
    int left = 0, right = 0, top = 0, bottom = 0;
    InkColumns number, translation;
};
constexpr uint32_t kNumberBackground = 0xE6E2DC; // an unchanged row's number cell
constexpr uint32_t kCellBackground = 0xFFFFF0;   // the default GridFontBgColor

// The rows of the grid in a picture of the frame, top to bottom. The number cells are the columns where most
// pixels have their background colour; a row's cell is a run of lines down its left column between two grid
// lines. The Translation cell is the second run of the cells' background along the top line of the last row (the
// first is the Source cell, which in the first row is the selected one).
std::vector<ShownRow> ShownRows(const Picture& p) {
    std::vector<int> counts(size_t(p.width), 0);
    for (int x = 0; x < p.width; ++x)
        for (int y = 0; y < p.height; ++y)
            counts[size_t(x)] += p.Is(x, y, kNumberBackground);
    const int most = *std::max_element(counts.begin(), counts.end());
    if (most < 20)
        return {};
    int left = -1, right = -1;
    for (int x = 0; x < p.width; ++x)
        if (2 * counts[size_t(x)] >= most) {
            if (left < 0)
                left = x;
            right = x;
        }
    std::vector<ShownRow> rows;
    for (int y = 0; y < p.height; ++y) {
        if (!p.Is(left, y, kNumberBackground))
            continue;
        const int top = y;
        while (y + 1 < p.height && p.Is(left, y + 1, kNumberBackground))
            ++y;
        if (y - top >= 4)
            rows.push_back({left, right, top, y, {}, {}});
    }
    if (rows.empty())
        return rows;
    std::vector<std::pair<int, int>> cells; // runs of the cells' background along the last row's top line
    for (int x = right + 1, y = rows.back().top; x < p.width; ++x) {
        if (!p.Is(x, y, kCellBackground))
            continue;
        const int first = x;
        while (x + 1 < p.width && p.Is(x + 1, y, kCellBackground))
            ++x;
        if (x - first >= 20)
            cells.push_back({first, x});
    }
    for (ShownRow& row : rows) {
        row.number = InkIn(p, row.left, row.right, row.top, row.bottom, kNumberBackground);
        if (cells.size() >= 2)
            row.translation = InkIn(p, cells[1].first, cells[1].second, row.top, row.bottom, kCellBackground);
    }
    return rows;
}

// A memory of nine units whose Source and Translation texts are their row numbers: each row's Translation cell
// shows its number whole, in the grid's font, beside the row-number cell. The number cell shows as much ink as the
// Translation (no digit cut at the column's left), with background on both sides, in the default font and a large one.
TEST_F(QuillonGridTest, RowNumbersOfANineUnitMemoryShowWhole) {
    std::vector<UnitTexts> units;
    for (int k = 1; k <= 9; ++k)
        units.push_back({std::to_string(k), std::to_string(k)});
    const std::string file = folder_.Write("nine.tmx", UnitsTmx(units));
    for (const char16_t* size : {u"", u"22"}) {
        const std::string points = size[0] ? "22" : "8";
        SCOPED_TRACE(points + " pt");
        if (size[0]) {
            ASSERT_EQ(Store().WriteString(RootKey::CurrentUser, kSettings, u"GridFontSize", size),
                      keystore::Status::Ok);
        }
        const std::string frame = OpenWithPair(file);
        ASSERT_FALSE(frame.empty()) << "the file did not load";

        // Looks at the window until it shows the nine rows with their numbers and texts.
        std::mutex mutex;
        Picture picture;
        std::vector<ShownRow> rows;
        std::atomic<bool> shown{false};
        ScreenWatch watch(DisplayName(), frame, [&](Display* display, Window window, const XWindowAttributes& a) {
            XImage* image = XGetImage(display, window, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
            if (!image)
                return false;
            Picture look{a.width, a.height, RgbOf(image, a.width, a.height)};
            XDestroyImage(image);
            std::vector<ShownRow> found = ShownRows(look);
            const bool all = found.size() == 9 && std::all_of(found.begin(), found.end(), [](const ShownRow& r) {
                                 return r.number.Width() > 0 && r.translation.Width() > 0;
                             });
            std::lock_guard<std::mutex> lock(mutex);
            picture = std::move(look);
            rows = std::move(found);
            shown = all;
            return all;
        });
        WaitUntil([&] { return shown.load(); }, 60s);
        watch.Stop();

        const std::string kept = std::string(QUILLON_BUILD_DIR) + "/quillon_row_numbers_" + points + "pt.png";
        picture.Save(kept, env_);
        ASSERT_EQ(rows.size(), 9u) << "the nine rows did not show; the last look is " << kept;
        for (size_t k = 0; k < rows.size(); ++k) {
            const ShownRow& r = rows[k];
            SCOPED_TRACE(testing::Message() << "row " << k + 1 << ": number cell x " << r.left << "-" << r.right
                                            << ", y " << r.top << "-" << r.bottom << ", ink x " << r.number.first
                                            << "-" << r.number.last << "; see " << kept);
            EXPECT_EQ(r.number.Width(), r.translation.Width()) << "the number is cut";
            EXPECT_GT(r.number.first, r.left) << "the number touches the column's left";
            EXPECT_LT(r.number.last, r.right) << "the number touches the column's right";
        }
        Keys(frame, {"alt+f", "x"});
        ASSERT_EQ(WaitForExit(20s), std::optional<int>(1));
    }
}

} // namespace
