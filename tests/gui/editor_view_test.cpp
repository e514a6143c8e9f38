// Quillon's grid view in the test process: the wx grid over the page of a document's rows.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/menu.h>

#include <wx/textctrl.h>

#include "editor/core/command_ids.h"
#include "editor/core/document.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/quillon_view.h"
#include "editor/ui/search_commands.h"
#include "editor/ui/wx_ids.h"
#include "tests/editor_core/utf16_bytes.h"
#include "editor/ui/wxstr.h"
#include "tests/scratch_folder.h"
#include "tmx/model.h"

namespace {

class EditorViewTest : public ::testing::Test {
  protected:
    EditorViewTest() {
        frame_ = new wxFrame(nullptr, wxID_ANY, "view", wxDefaultPosition, wxSize(900, 600));
        view_ = new CQuillonView(frame_, state_, nullptr);
        doc_.SetView(view_);
        view_->SetDocument(&doc_);
        frame_->Show();
    }
    ~EditorViewTest() override {
        frame_->Destroy();
        wxTheApp->ProcessIdle();
    }
    // n inserted rows "s<k>" / "t<k>", then the first page.
    void Fill(int n) {
        for (int k = 0; k < n; ++k)
            doc_.Model().InsertRow(-2, CStrW{CStrA(("s" + std::to_string(k)).c_str())},
                                   CStrW{CStrA(("t" + std::to_string(k)).c_str())});
        view_->OnUpdate(ViewHint::Refill);
    }
    wxGridTableBase& Table() { return *view_->Grid()->GetTable(); }

    ScratchFolder folder_;
    AppState state_{keystore::KeyStore(folder_.Path("registry"))};
    CQuillonDoc doc_{state_, DocumentPorts{}};
    wxFrame* frame_ = nullptr;
    CQuillonView* view_ = nullptr;
};

TEST_F(EditorViewTest, ThePageAndItsCells) {
    EXPECT_EQ(view_->Grid()->GetNumberRows(), 0);
    EXPECT_EQ(view_->Grid()->GetNumberCols(), 3);
    Fill(2500);
    wxGrid& grid = *view_->Grid();
    EXPECT_EQ(grid.GetNumberRows(), 2000);
    EXPECT_EQ(grid.GetColLabelValue(1), "Source");
    EXPECT_EQ(grid.GetColLabelValue(2), "Translation");
    EXPECT_EQ(grid.GetCellValue(0, 0), "1");
    EXPECT_EQ(grid.GetCellValue(1999, 2), "t1999");
    EXPECT_TRUE(grid.IsReadOnly(0, 0));
    EXPECT_FALSE(grid.IsReadOnly(0, 1));
    // Inserted rows are edited on both sides: their number cell is orange.
    EXPECT_EQ(grid.GetCellBackgroundColour(0, 0), wxColour(245, 135, 79));
    // The two text columns share two thirds of the width.
    EXPECT_EQ(grid.GetColSize(1), view_->ClientWidth() / 3);
}

TEST_F(EditorViewTest, EditsKeepEveryUnitAndRowChangesReachTheGrid) {
    Fill(10);
    // A supplementary character, Hebrew and CJK through the wx string and back.
    const std::u16string text = u"\U0001F600 \u05E9\u05DC\u05D5\u05DD \u6F22\u5B57";
    Table().SetValue(3, 2, ToWx(CStrW(text.c_str())));
    CStrW stored;
    doc_.Model().GetRowTargetText(3, stored);
    EXPECT_EQ(std::u16string(stored.GetBuffer(), size_t(stored.GetLength())), text);
    EXPECT_EQ(ToU16(view_->Grid()->GetCellValue(3, 2)), text);
    EXPECT_EQ(state_.Modified, 1);

    PopupState popup;
    view_->Logic().OnRightClick(4, 1, popup);
    view_->Logic().OnRowDelete();
    EXPECT_EQ(view_->Grid()->GetNumberRows(), 9);
    EXPECT_EQ(view_->Grid()->GetCellValue(3, 1), "s4");
    EXPECT_EQ(view_->Grid()->GetGridCursorRow(), 3);
    EXPECT_EQ(view_->Grid()->GetGridCursorCol(), 1);
}

// The view in the program's frame with its detailed view, over a loaded file whose units carry a creationid.
class EditorPanesTest : public ::testing::Test {
  protected:
    EditorPanesTest() {
        CMainFrame::Setup setup;
        setup.state = &state_;
        setup.rect = {0, 0, 1000, 700};
        frame_ = new CMainFrame(setup);
        view_ = new CQuillonView(frame_, state_, &frame_->States());
        InstallViewCommands(*frame_, *view_);
        InstallDetailView(*frame_, *view_);
        doc_.SetView(view_);
        view_->SetDocument(&doc_);
        frame_->Show();
        wxTheApp->Yield();
    }
    ~EditorPanesTest() override {
        view_->SetDocument(nullptr);
        frame_->Destroy();
        wxTheApp->ProcessIdle();
    }
    void Load(int n) {
        std::u16string text = u"<body>\r\n";
        for (int k = 1; k <= n; ++k) {
            std::u16string num;
            for (char c : std::to_string(k))
                num += char16_t(c);
            text += u"<tu creationid=\"translator" + num + u"\">\r\n<tuv lang=\"en\">\r\n<seg>s" + num +
                    u"</seg>\r\n</tuv>\r\n<tuv lang=\"de\">\r\n<seg>t" + num + u"</seg>\r\n</tuv>\r\n</tu>\r\n";
        }
        text += u"</body>\r\n";
        const std::string path = folder_.Write("f.tmx", Utf16Bytes(text));
        ASSERT_EQ(doc_.Model().LoadTmx(CStrW{CStrA(path.c_str())}, CStrW(u"en"), CStrW(u"de")), 1);
        view_->OnUpdate(ViewHint::Refill);
        wxTheApp->Yield();
    }
    // The width a text takes in the grid's cell font.
    int Extent(const wxString& text) {
        const wxFont font = view_->Grid()->GetDefaultCellFont();
        int w = 0, h = 0;
        view_->Grid()->GetTextExtent(text, &w, &h, nullptr, nullptr, &font);
        return w;
    }
    std::vector<wxTextCtrl*> DetailFields() {
        std::vector<wxTextCtrl*> fields;
        std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
            for (wxWindow* child : w->GetChildren()) {
                if (auto* text = dynamic_cast<wxTextCtrl*>(child); text && text->IsMultiLine())
                    fields.push_back(text);
                walk(child);
            }
        };
        walk(view_);
        return fields;
    }

    ScratchFolder folder_;
    AppState state_{keystore::KeyStore(folder_.Path("registry"))};
    CQuillonDoc doc_{state_, DocumentPorts{}};
    CMainFrame* frame_ = nullptr;
    CQuillonView* view_ = nullptr;
};

TEST_F(EditorPanesTest, NumberColumnIsFrozenAndFollowsPagesAndFonts) {
    Load(12000);
    wxGrid& grid = *view_->Grid();
    // The attribute column is as wide as wx's own fitting of the page makes it, in each font.
    const auto expectFitted = [&grid] {
        const int fitted = grid.GetColSize(3);
        grid.AutoSizeColumn(3, false);
        EXPECT_EQ(grid.GetColSize(3), fitted);
    };
    expectFitted();
    EXPECT_EQ(grid.GetNumberFrozenCols(), 1);
    EXPECT_GE(grid.GetColSize(0), Extent("2000") + 2 * kNumberMargin);
    // The last page: 10001 to 12000, every number whole.
    view_->Logic().ShowViewRow(11999);
    EXPECT_EQ(grid.GetCellValue(grid.GetNumberRows() - 1, 0), "12000");
    const int lastPage = grid.GetColSize(0);
    EXPECT_GE(lastPage, Extent("12000") + 2 * kNumberMargin);

    // A larger font (Format > Font refills the page): the rows, the headers, the number column and the creationid
    // column grow with it.
    const int rowHeight = grid.GetRowSize(0), labels = grid.GetColLabelSize(), creation = grid.GetColSize(3);
    state_.GridFontSize = u"24";
    view_->Logic().FillGrid(false);
    EXPECT_GT(grid.GetRowSize(0), rowHeight);
    EXPECT_GT(grid.GetColLabelSize(), labels);
    EXPECT_GT(grid.GetColSize(0), lastPage);
    EXPECT_GE(grid.GetColSize(0), Extent("12000") + 2 * kNumberMargin);
    EXPECT_GT(grid.GetColSize(3), creation);
    expectFitted();
    EXPECT_EQ(grid.GetNumberFrozenCols(), 1);
}

// The columns of a picture that hold ink: pixels darker than its background by more than a third of the way to
// the text colour (black).
struct InkColumns {
    int left = -1, right = -1;
    int Width() const { return left < 0 ? 0 : right - left + 1; }
};
InkColumns InkOf(const wxBitmap& picture, const wxColour& background, int from = 0) {
    const wxImage image = picture.ConvertToImage();
    const int contrast = background.Red() + background.Green() + background.Blue();
    InkColumns ink;
    for (int x = from; x < image.GetWidth(); ++x)
        for (int y = 0; y < image.GetHeight(); ++y) {
            const int darker = contrast - image.GetRed(x, y) - image.GetGreen(x, y) - image.GetBlue(x, y);
            if (3 * darker > contrast) {
                if (ink.left < 0)
                    ink.left = x;
                ink.right = x;
                break;
            }
        }
    return ink;
}

// Whether the row-number cell of grid row `row` (from 0), drawn by the grid's own renderer, shows as much ink as
// its number drawn alone in the same font, with background on both sides, in a column that holds the number and
// its margins (and the filter mark before them while a filter is on).
void ExpectNumberDrawnWhole(wxGrid& grid, int row, bool filterMark = false) {
    const int mark = filterMark ? kFilterMarkWidth : 0;
    const wxString number = grid.GetCellValue(row, 0);
    wxMemoryDC measure;
    measure.SetFont(grid.GetDefaultCellFont());
    const int extent = measure.GetTextExtent(number).x;
    SCOPED_TRACE(testing::Message() << "number " << number << " of " << extent << " px in "
                                    << grid.GetDefaultCellFont().GetNativeFontInfoUserDesc() << ", column "
                                    << grid.GetColSize(0) << " px");
    // The cell's own attributes over the grid's defaults, as the grid merges them when it paints.
    const wxGridCellAttrPtr defaults(new wxGridCellAttr(grid.GetDefaultCellTextColour(),
                                                        grid.GetDefaultCellBackgroundColour(),
                                                        grid.GetDefaultCellFont(), wxALIGN_LEFT, wxALIGN_CENTRE));
    const wxGridCellAttrPtr attr = grid.GetOrCreateCellAttrPtr(row, 0);
    attr->SetDefAttr(defaults.get());
    const wxColour background = attr->GetBackgroundColour();
    const wxRect cell = grid.CellToRect(row, 0);
    wxBitmap drawn(cell.width, cell.height, 24);
    {
        wxMemoryDC dc(drawn);
        attr->GetRendererPtr(&grid, row, 0)->Draw(grid, *attr, dc, wxRect(cell.GetSize()), row, 0, false);
    }
    wxBitmap alone(extent + 40, cell.height, 24);
    {
        wxMemoryDC dc(alone);
        dc.SetBackground(wxBrush(background));
        dc.Clear();
        dc.SetFont(grid.GetDefaultCellFont());
        dc.SetTextForeground(*wxBLACK);
        dc.DrawText(number, 20, 0);
    }
    const InkColumns cellInk = InkOf(drawn, background, mark), wholeInk = InkOf(alone, background);
    ASSERT_GT(wholeInk.Width(), 0);
    EXPECT_EQ(cellInk.Width(), wholeInk.Width());
    EXPECT_GT(cellInk.left, mark);
    EXPECT_LT(cellInk.right, cell.width - 1);
    EXPECT_GE(grid.GetColSize(0), mark + extent + 2 * kNumberMargin);
}

// The grid row (from 0) of the page whose number is the widest in the grid's font.
int WidestNumberRow(wxGrid& grid) {
    wxMemoryDC measure;
    measure.SetFont(grid.GetDefaultCellFont());
    int widest = 0;
    for (int row = 1; row < grid.GetNumberRows(); ++row)
        if (measure.GetTextExtent(grid.GetCellValue(row, 0)).x >
            measure.GetTextExtent(grid.GetCellValue(widest, 0)).x)
            widest = row;
    return widest;
}

// The row-number cells of the page's largest number and of its widest one (in a font whose digits differ in width,
// "10" is wider than "11") show their numbers whole, in small and large fonts and at every count of digits.
TEST_F(EditorPanesTest, EveryRowNumberIsDrawnWhole) {
    const struct {
        const char16_t* face;
        int size, weight, italic;
    } fonts[] = {{u"Tahoma", 8, 400, 0},
                 {u"DejaVu Sans", 14, 700, 0},
                 {u"DejaVu Serif", 30, 400, 1},
                 {u"Noto Serif CJK JP", 20, 400, 0}};
    for (const int count : {1, 9, 10, 11, 99, 100, 1111, 100000}) {
        Load(count);
        view_->Logic().ShowViewRow(count - 1); // the last page, whose last row has the largest number
        wxGrid& grid = *view_->Grid();
        const int last = grid.GetNumberRows() - 1;
        ASSERT_EQ(grid.GetCellValue(last, 0), wxString::Format("%d", count));
        for (const auto& f : fonts) {
            SCOPED_TRACE(testing::Message() << count << " rows");
            state_.GridFontFace = f.face;
            state_.GridFontSize.Format(u"%d", f.size);
            state_.GridBold = f.weight;
            state_.GridItalic = f.italic;
            view_->Logic().FillGrid(false);
            ExpectNumberDrawnWhole(grid, last);
            ExpectNumberDrawnWhole(grid, WidestNumberRow(grid));
        }
        state_.GridFontFace = u"Tahoma";
        state_.GridFontSize = u"8";
        state_.GridBold = 400;
        state_.GridItalic = 0;
    }
}

// The column follows the page's rows: nine rows, a row inserted after the last (10) and deleted again (9), and a
// filter on.
TEST_F(EditorPanesTest, TheNumberColumnGrowsAndShrinksWithTheRows) {
    Load(9);
    wxGrid& grid = *view_->Grid();
    const int nine = grid.GetColSize(0);
    PopupState popup;
    view_->Logic().OnRightClick(9, 1, popup);
    view_->Logic().OnRowInsertAfter();
    ASSERT_EQ(grid.GetNumberRows(), 10);
    EXPECT_GT(grid.GetColSize(0), nine);
    ExpectNumberDrawnWhole(grid, 9);
    view_->Logic().OnRightClick(10, 1, popup);
    view_->Logic().OnRowDelete(); // an inserted row goes
    ASSERT_EQ(grid.GetNumberRows(), 9);
    EXPECT_EQ(grid.GetColSize(0), nine);
    ExpectNumberDrawnWhole(grid, 8);

    // A filter puts its mark before the numbers: the column grows by the mark, the numbers stay whole.
    ASSERT_EQ(doc_.Model().ApplyStandardFilter(StdFilterNotChanged), 1);
    view_->Logic().FilterTurnedOn();
    ASSERT_EQ(grid.GetNumberRows(), 9);
    EXPECT_EQ(grid.GetColSize(0), nine + kFilterMarkWidth);
    ExpectNumberDrawnWhole(grid, 8, true);
}

TEST_F(EditorPanesTest, DetailedViewTakesTheGridsFontAndColours) {
    Load(5);
    frame_->RunCommand(cmd::kViewDetailed);
    const std::vector<wxTextCtrl*> fields = DetailFields();
    ASSERT_EQ(fields.size(), 2u);
    for (const int size : {14, 9}) {
        state_.GridFontSize.Format(u"%d", size);
        state_.GridFontFace = u"DejaVu Serif";
        state_.GridBold = 700;
        state_.GridFontColor = 0x00203040;   // 0x00BBGGRR
        state_.GridFontBgColor = 0x00E0F0FF;
        view_->Logic().FillGrid(false);
        for (wxTextCtrl* field : fields) {
            const wxFont font = field->GetFont();
            EXPECT_EQ(font.GetPointSize(), size);
            EXPECT_EQ(font.GetFaceName(), "DejaVu Serif");
            EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);
            EXPECT_EQ(field->GetBackgroundColour(), wxColour(0xFF, 0xF0, 0xE0));
            wxTextAttr style;
            ASSERT_TRUE(field->GetStyle(0, style));
            EXPECT_EQ(style.GetTextColour(), wxColour(0x40, 0x30, 0x20));
            EXPECT_EQ(style.GetFont().GetPointSize(), size);
        }
    }
}

// Right after the detailed view opens (its fields get the grid's font then, which makes the toolkit rewrite their
// texts), there is nothing to undo: Undo is greyed and changes nothing. A typed change is undone to the row's text
// and no further.
TEST_F(EditorPanesTest, DetailedViewUndoGivesBackOnlyTypedChanges) {
    Load(5);
    frame_->RunCommand(cmd::kViewDetailed);
    const std::vector<wxTextCtrl*> fields = DetailFields();
    ASSERT_EQ(fields.size(), 2u);
    ASSERT_EQ(wxWindow::FindFocus(), fields[1]);
    const auto undoEnabled = [this] {
        wxTheApp->ProcessIdle();
        return frame_->GetMenuBar()->FindItem(WxId(cmd::kEditUndo))->IsEnabled();
    };
    EXPECT_FALSE(undoEnabled());
    frame_->RunCommand(cmd::kEditUndo);
    EXPECT_EQ(fields[1]->GetValue(), "t1");
    fields[1]->AppendText("x");
    EXPECT_TRUE(undoEnabled());
    frame_->RunCommand(cmd::kEditUndo);
    EXPECT_EQ(fields[1]->GetValue(), "t1");
    EXPECT_FALSE(undoEnabled());
    frame_->RunCommand(cmd::kEditUndo);
    EXPECT_EQ(fields[1]->GetValue(), "t1");
    EXPECT_EQ(fields[0]->GetValue(), "s1");
}

} // namespace
