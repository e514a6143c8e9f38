// The filter dialogs in the test process: a custom filter created through New, the editor and the name dialog,
// saved, listed and applied; the standard-filter choice; both filter commands run through the main frame, with
// the rows the grid shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/odcombo.h>
#include <wx/grid.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/textctrl.h>
#include <wx/time.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include "editor/core/command_ids.h"
#include "editor/core/profile.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/filter_dlgs.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/quillon_document.h"
#include "editor/ui/quillon_view.h"
#include "editor/ui/wx_ids.h"
#include "editor/ui/wxstr.h"
#include "filters/filterfiles.h"
#include "tests/editor_core/fake_ports.h"
#include "tests/editor_core/filter_fixture.h"

namespace {

using namespace filter_fixture;

class FilterDialogsWindowTest : public ::testing::Test {
  protected:
    FilterDialogsWindowTest() : state_(keystore::KeyStore(folder_.Path("registry"))) {
        state_.LoadSettings();
        filters_ = folder_.Path("Filters") + "/";
        // A dialog that the steps of a test failed to close is closed after a minute, and the test fails,
        // instead of waiting for ever (the steps take a second or two, many more on a busy machine).
        watchdog_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            wxDialog* open = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                    open = d;
            if (!open)
                return;
            ADD_FAILURE() << "dialog left open: " << open->GetTitle();
            open->EndModal(wxID_CANCEL);
            watchdog_.StartOnce(100);
        });
        watchdog_.StartOnce(60000);
    }

    static void Click(wxWindow* dialog, int id) {
        wxWindow* button = dialog->FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }
    // The modal dialog of type T that is open now (the innermost one), or null.
    template <typename T> static T* OpenDialog() {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<T*>(w); d && d->IsModal())
                return d;
        return nullptr;
    }
    // Runs steps inside the modal loop of the next dialog that opens (after the current event).
    static void WhenOpen(std::function<void()> steps) { wxTheApp->CallAfter(std::move(steps)); }

    ScratchFolder folder_;
    AppState state_;
    std::string filters_;
    CTmxModel model_;
    wxTimer watchdog_;
};

TEST_F(FilterDialogsWindowTest, NewFilterIsEditedNamedSavedListedAndApplied) {
    ASSERT_NO_FATAL_FAILURE(LoadRows(folder_, model_));
    WriteFilter(filters_, "gone.pat", u"<SrcContains>gone");
    ScriptedPrompts prompts;
    prompts.Expect(PromptKind::Failure, u"A filter name cannot contain \"/\" or \"\\\".");
    RecordingProgress progress;
    SelCustomFilterDlg dialog(nullptr, state_, prompts, &progress, &model_, W(filters_));
    auto* list = dynamic_cast<FilterNameList*>(dialog.FindWindow(SelCustomFilterDlg::kList));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 1u);

    wxString editorTitle, nameShown, editorText;
    bool nameOpenAfterRefusal = false;
    wxArrayString listed;
    int selected = -1;
    WhenOpen([&] {
        WhenOpen([&] { // the filter editor, opened by New
            auto* editor = OpenDialog<EditCustomFilterDlg>();
            ASSERT_NE(editor, nullptr);
            editorTitle = editor->GetTitle();
            auto* text = dynamic_cast<wxRichTextCtrl*>(editor->FindWindow(EditCustomFilterDlg::kText));
            ASSERT_NE(text, nullptr);
            editorText = text->GetValue();
            text->WriteText("<SrcContains>error");
            text->Newline();
            text->WriteText("<TgtContains>Fehler");
            WhenOpen([&] { // the name dialog, opened by Save
                auto* name = OpenDialog<NewFilterNameDlg>();
                ASSERT_NE(name, nullptr);
                auto* edit = dynamic_cast<wxTextCtrl*>(name->FindWindow(NewFilterNameDlg::kName));
                nameShown = edit->GetValue();
                edit->SetValue("bad/name");
                Click(name, wxID_OK);
                nameOpenAfterRefusal = name->IsModal();
                edit->SetValue("Errors");
                Click(name, wxID_OK);
            });
            Click(editor, EditCustomFilterDlg::kSave);
        });
        Click(&dialog, SelCustomFilterDlg::kNew);
        listed = list->GetStrings();
        selected = list->GetSelection();
        Click(&dialog, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);

    EXPECT_EQ(editorTitle, "Edit Custom Filter - Newfilter");
    EXPECT_EQ(editorText, "");
    EXPECT_EQ(nameShown, "Newfilter");
    EXPECT_TRUE(nameOpenAfterRefusal);
    EXPECT_EQ(ReadBytes(filters_ + "Errors.pat"), Utf16File(u"<SrcContains>error\r\n<TgtContains>Fehler"));
    EXPECT_EQ(listed, wxArrayString(2, std::array<wxString, 2>{"Errors", "gone"}.data()));
    EXPECT_EQ(selected, 0);

    // Applied: the model shows only the rows holding "error" (and "Fehler").
    EXPECT_EQ(profile::ReadSettingString(state_.Store(), u"CustomFilterString", u""), u"Errors");
    ASSERT_EQ(model_.GetViewRowCount(), 2);
    for (int v = 0; v < 2; ++v) {
        CStrW source;
        model_.GetViewRowSourceText(v, source);
        EXPECT_GE(source.Find(CStrW(u"error")), 0) << ToUtf8(source);
    }
    EXPECT_FALSE(progress.stopAllowed.empty());
}

TEST_F(FilterDialogsWindowTest, EditorOpensTheSelectedFileAndCancelKeepsIt) {
    WriteFilter(filters_, "a.pat", u"<SrcContains>a\r\n<TgtContains>b");
    state_.GridFontFace = u"DejaVu Sans";
    state_.GridFontSize = u"12";
    ScriptedPrompts prompts;
    SelCustomFilterDlg dialog(nullptr, state_, prompts, nullptr, nullptr, W(filters_));
    wxString shown, afterTabs;
    bool returnKept = false;
    int focusAfterTab = wxID_NONE;
    WhenOpen([&] {
        WhenOpen([&] {
            auto* editor = OpenDialog<EditCustomFilterDlg>();
            ASSERT_NE(editor, nullptr);
            auto* text = dynamic_cast<wxRichTextCtrl*>(editor->FindWindow(EditCustomFilterDlg::kText));
            shown = text->GetValue();
            // Return breaks the line in the editor instead of pressing Save.
            text->SetFocus();
            text->SetInsertionPointEnd();
            wxUIActionSimulator().Char(WXK_RETURN);
            const wxLongLong until = wxGetLocalTimeMillis() + 20000;
            while (text->GetNumberOfLines() < 3 && wxGetLocalTimeMillis() < until)
                wxYield();
            returnKept = text->GetNumberOfLines() == 3 && editor->IsModal();
            // Ctrl+Tab types a tab; Tab goes on to Save and leaves the text as it is.
            wxUIActionSimulator().Char(WXK_TAB, wxMOD_CONTROL);
            wxUIActionSimulator().Char(WXK_TAB);
            const wxLongLong tabUntil = wxGetLocalTimeMillis() + 20000;
            while (wxWindow::FindFocus() == text && wxGetLocalTimeMillis() < tabUntil)
                wxYield();
            focusAfterTab = wxWindow::FindFocus() ? wxWindow::FindFocus()->GetId() : wxID_NONE;
            afterTabs = text->GetValue();
            Click(editor, wxID_CANCEL);
        });
        Click(&dialog, SelCustomFilterDlg::kEdit);
        Click(&dialog, wxID_OK); // no document: the dialog stays open
        Click(&dialog, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(shown, "<SrcContains>a\n<TgtContains>b");
    EXPECT_TRUE(returnKept);
    EXPECT_EQ(afterTabs, "<SrcContains>a\n<TgtContains>b\n\t");
    EXPECT_EQ(focusAfterTab, int(EditCustomFilterDlg::kSave));
    EXPECT_EQ(ReadBytes(filters_ + "a.pat"), Utf16File(u"<SrcContains>a\r\n<TgtContains>b"));
    EXPECT_EQ(profile::ReadSettingString(state_.Store(), u"CustomFilterString", u""), u"a");
}

// The list shows "caf\xE9" in four letters and "caf" E9 alike, and Edit opens the file of the entry chosen; Edit of a
// file that the user may not read says so and opens no editor (run as "nobody": root reads any file).
TEST_F(FilterDialogsWindowTest, EditOpensTheFileOfTheEntryOrSaysWhyItCannot) {
    if (geteuid() != 0)
        GTEST_SKIP() << "acting as another user needs root";
    WriteFilter(filters_, "caf\\xE9.pat", u"<SrcContains>letters");
    WriteFilter(filters_, "caf\xE9.pat", u"<SrcContains>byte");
    WriteFilter(filters_, "locked.pat", u"<SrcContains>kept");
    chmod((filters_ + "locked.pat").c_str(), 0);
    chmod(folder_.Path().c_str(), 0755);
    ScriptedPrompts prompts;
    prompts.Expect(PromptKind::Failure,
                   u"The filter \"locked\" could not be read: Permission denied.\n" +
                       std::u16string(W(filters_ + "locked.pat").GetBuffer()));
    SelCustomFilterDlg dialog(nullptr, state_, prompts, nullptr, nullptr, W(filters_));
    auto* list = dynamic_cast<FilterNameList*>(dialog.FindWindow(SelCustomFilterDlg::kList));
    ASSERT_NE(list, nullptr);
    wxArrayString listed, opened; // the names listed; the title and text of each editor that opened
    const auto edit = [&](int entry) {
        WhenOpen([&] {
            if (auto* editor = OpenDialog<EditCustomFilterDlg>()) {
                auto* text = dynamic_cast<wxRichTextCtrl*>(editor->FindWindow(EditCustomFilterDlg::kText));
                opened.push_back(editor->GetTitle() + ": " + text->GetValue());
                Click(editor, wxID_CANCEL);
            }
        });
        list->SetSelection(entry);
        Click(&dialog, SelCustomFilterDlg::kEdit);
    };
    WhenOpen([&] {
        listed = list->GetStrings();
        edit(0);
        edit(1);
        // Only the effective user changes, so that the test takes root back afterwards.
        const bool nobody = setegid(65534) == 0 && seteuid(65534) == 0;
        edit(2);
        EXPECT_TRUE(nobody && seteuid(0) == 0 && setegid(0) == 0);
        Click(&dialog, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(listed, wxArrayString(3, std::array<wxString, 3>{"caf\\xE9", "caf\\xE9", "locked"}.data()));
    EXPECT_EQ(opened, wxArrayString(2, std::array<wxString, 2>{"Edit Custom Filter - caf\\xE9: <SrcContains>letters",
                                                               "Edit Custom Filter - caf\\xE9: <SrcContains>byte"}
                                           .data()));
    EXPECT_EQ(ReadBytes(filters_ + "locked.pat"), Utf16File(u"<SrcContains>kept"));
}

TEST_F(FilterDialogsWindowTest, StandardFilterDialogListsTheFiltersAndSavesTheChoice) {
    state_.StdFilterNum = 2;
    SelStandardFilterDlg dialog(nullptr, state_);
    auto* choice = dynamic_cast<wxChoice*>(dialog.FindWindow(SelStandardFilterDlg::kList));
    ASSERT_NE(choice, nullptr);
    ASSERT_EQ(choice->GetCount(), 7u);
    EXPECT_EQ(choice->GetString(6), "Not Modified");
    EXPECT_EQ(choice->GetSelection(), 2);
    WhenOpen([&] {
        choice->SetSelection(5);
        Click(&dialog, wxID_OK);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_OK);
    EXPECT_EQ(state_.StdFilterNum, 5);
    EXPECT_EQ(profile::ReadSettingInt(state_.Store(), u"StdFilterNum", 0), 5);
}

// The frame put together as the program does it (view, filter dialogs, view commands, document), with the
// fixture's four rows open; the filter commands run through the frame and the grid shows their rows.
class FrameFiltersTest : public FilterDialogsWindowTest {
  protected:
    FrameFiltersTest() {
        CMainFrame::Setup setup;
        setup.state = &state_;
        setup.rect = {10, 20, 910, 620};
        frame_ = new CMainFrame(setup);
        view_ = new CQuillonView(frame_, state_, &frame_->States());
        filterDialogs_ = std::make_unique<FrameFilterDialogs>(*frame_);
        view_->Logic().SetFilterDialogs(filterDialogs_.get());
        InstallViewCommands(*frame_, *view_);
        document_ = std::make_unique<QuillonDocument>(frame_);
        document_->Doc().SetView(view_);
        view_->SetDocument(&document_->Doc());
        frame_->SetDocumentHost(document_.get());
        frame_->Show();
        // The frame's filters live in the program's filter folder: whatever this test adds there goes again.
        programFilters_ = ToUtf8(GetFilterFolder());
        folderExisted_ = std::filesystem::exists(programFilters_);
        RemoveFilter();
    }
    ~FrameFiltersTest() override {
        RemoveFilter();
        std::error_code ignored;
        if (!folderExisted_)
            std::filesystem::remove(programFilters_, ignored);
        frame_->SetDocumentHost(nullptr);
        frame_->Destroy();
        wxTheApp->ProcessIdle();
        document_.reset();
    }
    // Opens the fixture through the frame, answering the language pair dialog with en-US to de-DE.
    void OpenRows() {
        const std::string path = WriteRowsFile(folder_);
        ASSERT_FALSE(path.empty());
        WhenOpen([] {
            auto* pair = OpenDialog<SelectLangPairDlg>();
            ASSERT_NE(pair, nullptr);
            auto* source = dynamic_cast<wxOwnerDrawnComboBox*>(pair->FindWindow(SelectLangPairDlg::kSourceList));
            auto* target = dynamic_cast<wxOwnerDrawnComboBox*>(pair->FindWindow(SelectLangPairDlg::kTargetList));
            source->SetSelection(source->FindString("en-US"));
            target->SetSelection(target->FindString("de-DE"));
            Click(pair, wxID_OK);
        });
        ASSERT_TRUE(frame_->OpenFile(W(path)));
    }
    void RemoveFilter() {
        std::error_code ignored;
        std::filesystem::remove(programFilters_ + kName + ".pat", ignored);
    }
    // The Source column of the grid's rows, in UTF-8.
    std::vector<std::string> Sources() const {
        std::vector<std::string> rows;
        for (int r = 0; r < view_->Grid()->GetNumberRows(); ++r)
            rows.push_back(view_->Grid()->GetCellValue(r, 1).utf8_string());
        return rows;
    }
    bool FilterOffEnabled() { return frame_->GetMenuBar()->FindItem(WxId(cmd::kFilterOff))->IsEnabled(); }

    static constexpr char kName[] = "FrameErrorsFilter";
    std::string programFilters_;
    bool folderExisted_ = false;
    CMainFrame* frame_ = nullptr;
    CQuillonView* view_ = nullptr;
    std::unique_ptr<FrameFilterDialogs> filterDialogs_;
    std::unique_ptr<QuillonDocument> document_;
};

using Rows = std::vector<std::string>;
const Rows kAllRows{"Press\tTAB here", "error in line", "gone", "second error"};

TEST_F(FrameFiltersTest, CustomFilterCreatedSavedAndAppliedThroughTheFrame) {
    ASSERT_NO_FATAL_FAILURE(OpenRows());
    ASSERT_EQ(Sources(), kAllRows);
    EXPECT_FALSE(FilterOffEnabled());

    wxString selected;
    WhenOpen([&] {
        auto* dialog = OpenDialog<SelCustomFilterDlg>();
        ASSERT_NE(dialog, nullptr);
        WhenOpen([&] { // the filter editor, opened by New
            auto* editor = OpenDialog<EditCustomFilterDlg>();
            ASSERT_NE(editor, nullptr);
            dynamic_cast<wxRichTextCtrl*>(editor->FindWindow(EditCustomFilterDlg::kText))
                ->WriteText("<SrcContains>error");
            WhenOpen([&] { // the name dialog, opened by Save
                auto* name = OpenDialog<NewFilterNameDlg>();
                ASSERT_NE(name, nullptr);
                dynamic_cast<wxTextCtrl*>(name->FindWindow(NewFilterNameDlg::kName))->SetValue(kName);
                Click(name, wxID_OK);
            });
            Click(editor, EditCustomFilterDlg::kSave);
        });
        Click(dialog, SelCustomFilterDlg::kNew);
        selected = dynamic_cast<FilterNameList*>(dialog->FindWindow(SelCustomFilterDlg::kList))->GetStringSelection();
        Click(dialog, wxID_OK);
    });
    frame_->RunCommand(cmd::kFilterCustom);

    EXPECT_EQ(selected, kName);
    EXPECT_EQ(ReadBytes(programFilters_ + kName + ".pat"), Utf16File(u"<SrcContains>error"));
    EXPECT_EQ(Sources(), (Rows{"error in line", "second error"}));
    EXPECT_TRUE(FilterOffEnabled());

    frame_->RunCommand(cmd::kFilterOff);
    EXPECT_EQ(Sources(), kAllRows);
    EXPECT_FALSE(FilterOffEnabled());
}

TEST_F(FrameFiltersTest, StandardFilterChangedShowsTheEditedRow) {
    ASSERT_NO_FATAL_FAILURE(OpenRows());
    // The translation of "gone" edited in the grid. The grid has no undo: Edit > Undo stays greyed.
    view_->Grid()->GetTable()->SetValue(2, 2, "verschwunden");
    wxTheApp->ProcessIdle();
    EXPECT_FALSE(frame_->GetMenuBar()->FindItem(WxId(cmd::kEditUndo))->IsEnabled());
    EXPECT_TRUE(frame_->GetMenuBar()->FindItem(WxId(cmd::kEditCut))->IsEnabled());

    WhenOpen([] {
        auto* dialog = OpenDialog<SelStandardFilterDlg>();
        ASSERT_NE(dialog, nullptr);
        dynamic_cast<wxChoice*>(dialog->FindWindow(SelStandardFilterDlg::kList))->SetStringSelection("Changed");
        Click(dialog, wxID_OK);
    });
    frame_->RunCommand(cmd::kFilterStandard);
    EXPECT_EQ(Sources(), Rows{"gone"});
    EXPECT_EQ(view_->Grid()->GetCellValue(0, 2), "verschwunden");
    EXPECT_TRUE(FilterOffEnabled());

    frame_->RunCommand(cmd::kFilterOff);
    EXPECT_EQ(Sources(), kAllRows);
}

} // namespace
