// Quillon's grid view in the test process: the wx grid over the page of a document's rows.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/grid.h>

#include "editor/core/document.h"
#include "editor/ui/quillon_view.h"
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

} // namespace
