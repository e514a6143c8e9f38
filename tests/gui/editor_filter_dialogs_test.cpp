// The filter dialogs in the test process: a custom filter created through New, the editor and the name dialog,
// saved, listed and applied; the standard-filter choice.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/richtext/richtextctrl.h>
#include <wx/textctrl.h>
#include <wx/time.h>
#include <wx/uiaction.h>

#include "editor/core/profile.h"
#include "editor/ui/filter_dlgs.h"
#include "editor/ui/wxstr.h"
#include "tests/editor_core/fake_ports.h"
#include "tests/editor_core/filter_fixture.h"

namespace {

using namespace filter_fixture;

class FilterDialogsWindowTest : public ::testing::Test {
  protected:
    FilterDialogsWindowTest() : state_(keystore::KeyStore(folder_.Path("registry"))) {
        state_.LoadSettings();
        filters_ = folder_.Path("Filters") + "/";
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
};

TEST_F(FilterDialogsWindowTest, NewFilterIsEditedNamedSavedListedAndApplied) {
    ASSERT_NO_FATAL_FAILURE(LoadRows(folder_, model_));
    WriteFilter(filters_, "gone.pat", u"<SrcContains>gone");
    ScriptedPrompts prompts;
    prompts.Expect(PromptKind::Failure, u"A filter name cannot contain \"/\" or \"\\\".");
    RecordingProgress progress;
    SelCustomFilterDlg dialog(nullptr, state_, prompts, &progress, &model_, W(filters_));
    auto* list = dynamic_cast<wxListBox*>(dialog.FindWindow(SelCustomFilterDlg::kList));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1u);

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
    // TODO: open the dialog through the frame's Custom filter command and read the grid's rows once the grid view
    // is part of the program.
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
    wxString shown;
    bool returnKept = false;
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
            const wxLongLong until = wxGetLocalTimeMillis() + 3000;
            while (text->GetNumberOfLines() < 3 && wxGetLocalTimeMillis() < until)
                wxYield();
            returnKept = text->GetNumberOfLines() == 3 && editor->IsModal();
            Click(editor, wxID_CANCEL);
        });
        Click(&dialog, SelCustomFilterDlg::kEdit);
        Click(&dialog, wxID_OK); // no document: the dialog stays open
        Click(&dialog, wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(shown, "<SrcContains>a\n<TgtContains>b");
    EXPECT_TRUE(returnKept);
    EXPECT_EQ(ReadBytes(filters_ + "a.pat"), Utf16File(u"<SrcContains>a\r\n<TgtContains>b"));
    EXPECT_EQ(profile::ReadSettingString(state_.Store(), u"CustomFilterString", u""), u"a");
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

} // namespace
