// Quillon's dialogs, status bar and main frame in the test process.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <climits>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/odcombo.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include "editor/core/command_ids.h"
#include "editor/core/profile.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/document_host.h"
#include "editor/ui/main_frame.h"
#include "editor/ui/recent_files.h"
#include "editor/ui/status_bar.h"
#include "editor/ui/text_field.h"
#include "editor/ui/wx_ids.h"
#include "editor/ui/wxstr.h"
#include "tests/editor_core/fake_ports.h"
#include "tests/scratch_folder.h"

namespace {

class EditorWindowsTest : public ::testing::Test {
  protected:
    EditorWindowsTest() : state_(keystore::KeyStore(folder_.Path("registry"))) { state_.LoadSettings(); }

    static void Click(wxWindow* dialog, int id) {
        wxWindow* button = dialog->FindWindow(id);
        ASSERT_NE(button, nullptr) << id;
        wxCommandEvent event(wxEVT_BUTTON, id);
        event.SetEventObject(button);
        button->ProcessWindowEvent(event);
    }
    static wxString Text(wxWindow* dialog, int id) {
        auto* edit = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id));
        return edit ? edit->GetValue() : wxString("<missing>");
    }
    static int RunModal(wxDialog& dialog, std::function<void()> steps) {
        dialog.CallAfter(std::move(steps));
        return dialog.ShowModal();
    }

    ScratchFolder folder_;
    AppState state_;
};

TEST_F(EditorWindowsTest, SplitSizeDialogRefusesOutOfRangeCounts) {
    ScriptedPrompts prompts;
    prompts.Expect(PromptKind::Failure, u"Please enter an integer between 1 and 1000000.")
        .Expect(PromptKind::Failure, u"Please enter an integer between 1 and 1000000.");
    NumSplitItemsDlg dialog(nullptr, state_, prompts);
    EXPECT_EQ(dialog.GetTitle(), "Number of Items in Split files");
    EXPECT_EQ(dynamic_cast<wxStaticText*>(dialog.FindWindow(NumSplitItemsDlg::kLabel))->GetLabel(),
              "Num of Items in Split files:");
    EXPECT_EQ(Text(&dialog, NumSplitItemsDlg::kCount), "1000");
    bool openAfterRefusals = false;
    const int answer = RunModal(dialog, [&] {
        auto* count = dynamic_cast<wxTextCtrl*>(dialog.FindWindow(NumSplitItemsDlg::kCount));
        count->SetValue("0");
        Click(&dialog, wxID_OK);
        count->SetValue("1000001");
        Click(&dialog, wxID_OK);
        openAfterRefusals = dialog.IsModal();
        count->SetValue("1");
        Click(&dialog, wxID_OK);
    });
    EXPECT_TRUE(openAfterRefusals);
    EXPECT_EQ(answer, wxID_OK);
    EXPECT_EQ(state_.NumSplitItems, 1);
    EXPECT_EQ(profile::ReadSettingInt(state_.Store(), u"NumSplitItems", 0), 1);

    state_.NewFileMode = 1;
    NumSplitItemsDlg newFile(nullptr, state_, prompts);
    EXPECT_EQ(newFile.GetTitle(), "Number of Items in New file");
    EXPECT_EQ(dynamic_cast<wxStaticText*>(newFile.FindWindow(NumSplitItemsDlg::kLabel))->GetLabel(),
              "Num of Items in New file:");
}

TEST_F(EditorWindowsTest, LanguagePairDialogPreselectsAndSaves) {
    for (const char16_t* l : {u"DE-DE", u"EN-US", u"FR-FR"})
        state_.FileLanguages.Add(l);
    state_.SrcLang = u"en-us";
    state_.TgtLang = u"IT-IT";
    SelectLangPairDlg dialog(nullptr, state_);
    auto* source = dynamic_cast<wxOwnerDrawnComboBox*>(dialog.FindWindow(SelectLangPairDlg::kSourceList));
    auto* target = dynamic_cast<wxOwnerDrawnComboBox*>(dialog.FindWindow(SelectLangPairDlg::kTargetList));
    ASSERT_TRUE(source && target);
    EXPECT_EQ(source->GetCount(), 3u);
    EXPECT_EQ(source->GetSelection(), 1);
    EXPECT_EQ(target->GetSelection(), 0); // IT-IT is missing: the first entry that is not the source
    const int answer = RunModal(dialog, [&] {
        target->SetSelection(2);
        Click(&dialog, wxID_OK);
    });
    EXPECT_EQ(answer, wxID_OK);
    EXPECT_EQ(state_.SrcLang, u"EN-US");
    EXPECT_EQ(state_.TgtLang, u"FR-FR");
    EXPECT_EQ(profile::ReadSettingString(state_.Store(), u"TgtLang", u""), u"FR-FR");
}

TEST_F(EditorWindowsTest, SimpleLanguagePairDialogTakesTypedCodes) {
    SelectLangPairSimpleDlg dialog(nullptr, state_);
    EXPECT_EQ(Text(&dialog, SelectLangPairSimpleDlg::kSourceEdit), "EN-US");
    const int answer = RunModal(dialog, [&] {
        dynamic_cast<wxTextCtrl*>(dialog.FindWindow(SelectLangPairSimpleDlg::kTargetEdit))->SetValue("ja-JP");
        Click(&dialog, wxID_OK);
    });
    EXPECT_EQ(answer, wxID_OK);
    EXPECT_EQ(profile::ReadSettingString(state_.Store(), u"TgtLang", u""), u"ja-JP");
}

// Texts longer than a one-line GTK entry holds (65,535 characters) reach the dialogs' results whole: a split count
// written with 69,998 leading zeros is 12 (a cut text would be 0, refused), a language code of 70,000 characters is
// stored with all of them.
TEST_F(EditorWindowsTest, OneLineFieldsKeepTextsLongerThanAnEntryHolds) {
    ScriptedPrompts prompts;
    NumSplitItemsDlg split(nullptr, state_, prompts);
    const int splitAnswer = RunModal(split, [&] {
        dynamic_cast<wxTextCtrl*>(split.FindWindow(NumSplitItemsDlg::kCount))->SetValue(wxString(69998, '0') + "12");
        Click(&split, wxID_OK);
        if (split.IsModal())
            split.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(splitAnswer, wxID_OK);
    EXPECT_EQ(state_.NumSplitItems, 12);

    const wxString code = "x-" + wxString(69998, 'q');
    SelectLangPairSimpleDlg pair(nullptr, state_);
    const int pairAnswer = RunModal(pair, [&] {
        dynamic_cast<wxTextCtrl*>(pair.FindWindow(SelectLangPairSimpleDlg::kSourceEdit))->SetValue(code);
        Click(&pair, wxID_OK);
    });
    EXPECT_EQ(pairAnswer, wxID_OK);
    EXPECT_EQ(state_.SrcLang.GetLength(), 70000);
    EXPECT_TRUE(ToWx(state_.SrcLang) == code); // not printed: 70,000 characters
}

// The long-text field keeps an entry's keys: Tab and Shift+Tab move the focus on and back, Return presses the
// default button; none of them puts a character into the text.
TEST_F(EditorWindowsTest, TheLongTextFieldKeepsAnEntrysKeys) {
    wxDialog dialog(nullptr, wxID_ANY, "Field");
    auto* field = new WholeTextField(&dialog, wxID_ANY, "abc", 200);
    auto* next = new WholeTextField(&dialog, wxID_ANY, "", 200);
    auto* ok = new wxButton(&dialog, wxID_OK, "OK");
    ok->SetDefault();
    auto* column = new wxBoxSizer(wxVERTICAL);
    for (wxWindow* w : std::initializer_list<wxWindow*>{field, next, ok})
        column->Add(w, 0, wxALL, 4);
    dialog.SetSizerAndFit(column);

    int pressed = 0;
    ok->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
        ++pressed;
        dialog.EndModal(wxID_OK);
    });
    const auto waitForFocus = [](wxWindow* want) {
        const wxLongLong until = wxGetLocalTimeMillis() + 10000;
        while (wxWindow::FindFocus() != want && wxGetLocalTimeMillis() < until)
            wxYield();
        return wxWindow::FindFocus() == want;
    };
    bool tabbedOn = false, tabbedBack = false;
    const int answer = RunModal(dialog, [&] {
        field->SetFocus();
        field->SetInsertionPointEnd();
        if (!waitForFocus(field))
            return dialog.EndModal(wxID_CANCEL);
        wxUIActionSimulator().Char(WXK_TAB);
        tabbedOn = waitForFocus(next);
        wxUIActionSimulator().Char(WXK_TAB, wxMOD_SHIFT);
        tabbedBack = waitForFocus(field);
        wxUIActionSimulator().Char(WXK_RETURN);
        const wxLongLong until = wxGetLocalTimeMillis() + 10000;
        while (dialog.IsModal() && wxGetLocalTimeMillis() < until)
            wxYield();
        if (dialog.IsModal())
            dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_TRUE(tabbedOn);
    EXPECT_TRUE(tabbedBack);
    EXPECT_EQ(answer, wxID_OK);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(field->GetValue(), "abc");
    EXPECT_EQ(next->GetValue(), "");
}

TEST_F(EditorWindowsTest, FontDialogShowsTheFields) {
    state_.GridBold = 600;
    state_.GridItalic = 1;
    state_.GridFontFace = u"DejaVu Sans";
    state_.GridFontSize = u"11";
    SelFontDlg dialog(nullptr, state_);
    EXPECT_EQ(Text(&dialog, SelFontDlg::kFace), "DejaVu Sans");
    EXPECT_EQ(Text(&dialog, SelFontDlg::kSize), "11");
    EXPECT_EQ(Text(&dialog, SelFontDlg::kBold), "No");
    EXPECT_EQ(Text(&dialog, SelFontDlg::kItalic), "Yes");
    EXPECT_EQ(Text(&dialog, SelFontDlg::kSample), "Sample Text");
    state_.GridBold = 700;
    dialog.ShowSettings();
    EXPECT_EQ(Text(&dialog, SelFontDlg::kBold), "Yes");
}

// A document that records the calls and answers Close as told.
class FakeDocument : public DocumentHost {
  public:
    bool OpenDocument(const CStrW& path) override {
        opened.emplace_back(path.GetBuffer(), size_t(path.GetLength()));
        if (onOpen)
            onOpen(path);
        return openResult;
    }
    bool CloseDocument() override {
        ++closes;
        return closeResult;
    }
    bool IsLoaded() const override { return false; }

    std::vector<std::u16string> opened;
    std::function<void(const CStrW&)> onOpen; // what the document tells the frame of the path it opens
    int closes = 0;
    bool openResult = true;
    bool closeResult = true;
};

class MainFrameTest : public EditorWindowsTest {
  protected:
    MainFrameTest() {
        CMainFrame::Setup setup;
        setup.state = &state_;
        setup.rect = {10, 20, 810, 620};
        setup.setExitCode = [this](int code) { exitCode_ = code; };
        setup.recent = &recent_;
        setup.prompts = &prompts_;
        frame_ = new CMainFrame(setup);
        frame_->SetDocumentHost(&document_);
    }
    ~MainFrameTest() override {
        if (frame_) {
            frame_->SetDocumentHost(nullptr);
            frame_->Destroy();
        }
        wxTheApp->ProcessIdle();
    }
    bool MenuEnabled(int id) { return frame_->GetMenuBar()->FindItem(WxId(id))->IsEnabled(); }
    bool OnToolBar(int id) { return frame_->GetToolBar()->FindById(WxId(id)) != nullptr; }
    // Empties the recently-used list, then adds the paths, the oldest first.
    void ListRecentFiles(const std::vector<std::u16string>& oldestFirst) {
        while (!recent_.Paths().empty())
            recent_.Remove(CStrW(recent_.Paths().front()));
        for (const std::u16string& path : oldestFirst)
            recent_.Add(CStrW(path.c_str()));
    }
    std::vector<std::u16string> RecentPaths() const {
        std::vector<std::u16string> paths;
        for (const CStrW& path : recent_.Paths())
            paths.emplace_back(path.GetBuffer(), size_t(path.GetLength()));
        return paths;
    }
    static std::u16string FullPath(const std::u16string& path) {
        CStrW full(path.c_str());
        MakeAbsolutePath(full);
        return std::u16string(full.GetBuffer(), size_t(full.GetLength()));
    }
    void PickRecentFile(int index) {
        wxCommandEvent pick(wxEVT_MENU, WxId(cmd::kFileMru1 + index));
        frame_->ProcessWindowEvent(pick);
    }

    FakeDocument document_;
    RecentFiles recent_;
    ScriptedPrompts prompts_;
    CMainFrame* frame_ = nullptr;
    int exitCode_ = 0;
};

TEST_F(MainFrameTest, CommandStatesReachMenusAndTools) {
    // No document: the document commands and the commands nobody handles yet are disabled.
    EXPECT_TRUE(MenuEnabled(cmd::kFileOpen));
    EXPECT_TRUE(MenuEnabled(cmd::kAppAbout));
    EXPECT_TRUE(MenuEnabled(cmd::kSelectLangPair));
    EXPECT_FALSE(MenuEnabled(cmd::kFileSave));
    EXPECT_FALSE(MenuEnabled(cmd::kFileNew)); // no handler
    EXPECT_FALSE(OnToolBar(cmd::kFilterOff));
    EXPECT_FALSE(OnToolBar(cmd::kFilterStandard));
    EXPECT_FALSE(OnToolBar(cmd::kFilterCustom));

    // A handler and an enabled state together enable the item.
    int saves = 0;
    frame_->SetCommandHandler(cmd::kFileSave, [&] { ++saves; });
    EXPECT_FALSE(MenuEnabled(cmd::kFileSave));
    frame_->States().Enable(cmd::kFileSave, true);
    EXPECT_TRUE(MenuEnabled(cmd::kFileSave));
    EXPECT_TRUE(frame_->GetToolBar()->GetToolEnabled(WxId(cmd::kFileSave)));
    frame_->RunCommand(cmd::kFileSave);
    EXPECT_EQ(saves, 1);

    // The filter buttons come back in their order.
    wxToolBar* bar = frame_->GetToolBar();
    frame_->States().Show(cmd::kFilterCustom, true);
    frame_->States().Show(cmd::kFilterOff, true);
    frame_->States().Show(cmd::kFilterStandard, true);
    EXPECT_EQ(bar->GetToolPos(WxId(cmd::kFilterStandard)), bar->GetToolPos(WxId(cmd::kFilterOff)) + 1);
    EXPECT_EQ(bar->GetToolPos(WxId(cmd::kFilterCustom)), bar->GetToolPos(WxId(cmd::kFilterOff)) + 2);
    frame_->States().Show(cmd::kFilterStandard, false);
    EXPECT_EQ(bar->GetToolPos(WxId(cmd::kFilterCustom)), bar->GetToolPos(WxId(cmd::kFilterOff)) + 1);

    frame_->States().Check(cmd::kGlobalRemoveXml1, true);
    EXPECT_TRUE(frame_->GetMenuBar()->FindItem(WxId(cmd::kGlobalRemoveXml1))->IsChecked());

    // The accelerator twin of Find runs Find's handler.
    int finds = 0;
    frame_->SetCommandHandler(cmd::kEditFind, [&] { ++finds; });
    frame_->RunCommand(cmd::kEditFindAccel);
    EXPECT_EQ(finds, 1);
}

TEST_F(MainFrameTest, StatusPanesAndGauge) {
    CProgStatusBar& bar = frame_->ProgressBar();
    state_.SrcLang = u"de-DE";
    state_.FirstRow = 2000;
    state_.PageRows = 2000;
    state_.TotalRows = 5000;
    frame_->UpdateStatusPanes();
    EXPECT_EQ(bar.GetStatusText(CProgStatusBar::kSrcLang), "de-DE");
    EXPECT_EQ(bar.GetStatusText(CProgStatusBar::kTgtLang), "RU-RU");
    EXPECT_EQ(bar.GetStatusText(CProgStatusBar::kRowRange), "2001 - 4000 of 5000");
    state_.TotalRows = 0;
    frame_->UpdateStatusPanes();
    EXPECT_EQ(bar.GetStatusText(CProgStatusBar::kRowRange), "");

    EXPECT_FALSE(bar.GaugeShown());
    ReportProgress(&bar, 50, 200, 1);
    EXPECT_TRUE(bar.GaugeShown());
    EXPECT_EQ(bar.GaugeValue(), 25);
    EXPECT_EQ(bar.GetStatusText(CProgStatusBar::kMessage), "");
    ReportProgress(&bar, -1, 0, 0);
    EXPECT_FALSE(bar.GaugeShown());
    EXPECT_EQ(bar.GetStatusText(CProgStatusBar::kMessage), "Ready");

    bar.AllowStop(true);
    EXPECT_FALSE(bar.StopRequested());
    wxWindow* stop = bar.FindWindow(wxID_STOP);
    ASSERT_NE(stop, nullptr);
    ReportProgress(&bar, 1, 20000, 1); // the first of many rows: the gauge and Stop show at once
    EXPECT_TRUE(bar.GaugeShown());
    EXPECT_EQ(bar.GaugeValue(), 1);
    EXPECT_TRUE(stop->IsShown());
    Click(&bar, wxID_STOP);
    EXPECT_TRUE(bar.StopRequested());
    bar.AllowStop(false);
    EXPECT_FALSE(stop->IsShown());
}

// A language pane grows to show a long code whole and shrinks back for a short one, never below the default codes'
// width; a code beyond about 24 characters is cut, so that it cannot take the message pane's room.
TEST_F(MainFrameTest, LanguagePanesFitTheirCodes) {
    CProgStatusBar& bar = frame_->ProgressBar();
    wxClientDC dc(&bar);
    dc.SetFont(bar.GetFont());
    auto paneWidth = [&bar](int pane) {
        wxRect r;
        bar.GetFieldRect(pane, r);
        return r.width;
    };
    const int defaultWidth = paneWidth(CProgStatusBar::kSrcLang);
    const wxString huge = "x-" + wxString('q', 120);
    for (const char16_t* c : {u"embeddings", u"zh-Hant-TW-x-private", u"de", u"EN-US"}) {
        state_.SrcLang = c;
        state_.TgtLang = c;
        frame_->UpdateStatusPanes();
        const wxString code = ToWx(std::u16string(c));
        EXPECT_EQ(bar.GetStatusText(CProgStatusBar::kSrcLang), code);
        // The status bar draws a pane's text 2 pixels in from each side and cuts what does not fit.
        for (int pane : {CProgStatusBar::kSrcLang, CProgStatusBar::kTgtLang}) {
            EXPECT_GE(paneWidth(pane), defaultWidth) << code;
            EXPECT_GE(paneWidth(pane) - 4, dc.GetTextExtent(code).x) << code;
        }
    }
    EXPECT_EQ(paneWidth(CProgStatusBar::kSrcLang), defaultWidth); // back to EN-US

    state_.SrcLang = ToCStr(huge);
    frame_->UpdateStatusPanes();
    EXPECT_LT(paneWidth(CProgStatusBar::kSrcLang), dc.GetTextExtent(huge).x);
    EXPECT_LE(paneWidth(CProgStatusBar::kSrcLang), bar.GetSize().x / 4);
}

// The row range pane shows a range of ten-digit numbers whole and goes back to its width for a million rows
// (which it never goes below) for a short one.
TEST_F(MainFrameTest, TheRowRangePaneFitsItsNumbers) {
    CProgStatusBar& bar = frame_->ProgressBar();
    wxClientDC dc(&bar);
    dc.SetFont(bar.GetFont());
    auto paneWidth = [&bar] {
        wxRect r;
        bar.GetFieldRect(CProgStatusBar::kRowRange, r);
        return r.width;
    };
    const int defaultWidth = paneWidth();
    const struct {
        int first, page, total;
        const char* shown;
    } ranges[] = {{0, 9, 9, "1 - 9 of 9"},
                  {10000000, 2000, 10002000, "10000001 - 10002000 of 10002000"},
                  {2147481647, 2000, 2147483647, "2147481648 - 2147483647 of 2147483647"},
                  {998000, 2000, 1000000, "998001 - 1000000 of 1000000"}};
    for (const auto& r : ranges) {
        state_.FirstRow = r.first;
        state_.PageRows = r.page;
        state_.TotalRows = r.total;
        frame_->UpdateStatusPanes();
        EXPECT_EQ(bar.GetStatusText(CProgStatusBar::kRowRange), r.shown);
        // The status bar draws a pane's text 2 pixels in from each side and cuts what does not fit.
        EXPECT_GE(paneWidth() - 4, dc.GetTextExtent(r.shown).x) << r.shown;
        EXPECT_GE(paneWidth(), defaultWidth) << r.shown;
    }
    EXPECT_EQ(paneWidth(), defaultWidth);
}

TEST_F(MainFrameTest, CloseAsksTheDocumentAndSavesOnlyWhenItProceeds) {
    document_.closeResult = false;
    EXPECT_FALSE(frame_->CloseAndSave());
    EXPECT_EQ(profile::ReadSettingInt(state_.Store(), u"Left", -1), -1);

    document_.closeResult = true;
    state_.SrcLang = u"fr-FR";
    frame_->RunCommand(cmd::kAppExit);
    frame_ = nullptr; // Exit destroyed it
    EXPECT_EQ(exitCode_, 1);
    EXPECT_EQ(document_.closes, 2);
    EXPECT_EQ(profile::ReadSettingString(state_.Store(), u"SrcLang", u""), u"fr-FR");
    EXPECT_EQ(profile::ReadSettingInt(state_.Store(), u"Right", -1), 810);
    EXPECT_EQ(profile::ReadSettingInt(state_.Store(), u"Bottom", -1), 620);
}

// A drop's list of URIs: the first file of this computer opens, by its bytes ("%E9" is a byte that is not UTF-8),
// also when the URI names this computer as its host ("localhost", or the computer's name in any ASCII case). A
// file: URI of another computer, which GLib reads as the file of the same path here, opens nothing and is said, as a
// URI of another scheme is, also beside a local file of the list, which opens.
TEST_F(MainFrameTest, OpenAndDroppedFilesGoThroughTheDocumentWithAFullPath) {
    EXPECT_TRUE(frame_->OpenFile(u"/tmp/memory.tmx"));
    document_.openResult = false;
    EXPECT_FALSE(frame_->OpenFile(u"/tmp/other.tmx"));
    EXPECT_EQ(document_.opened, (std::vector<std::u16string>{u"/tmp/memory.tmx", u"/tmp/other.tmx"}));

    ASSERT_NE(frame_->GetDropTarget(), nullptr);
    char name[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    std::string host = name; // in the other case
    for (char& c : host)
        c = std::isupper(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : char(std::toupper(c));
    const std::u16string notHere = u" cannot be opened: it is not a file of this computer's folders.";
    const struct {
        std::string list;
        std::u16string opened, said;
    } drops[] = {
        {"# dropped\r\nfile:///tmp/dropped.tmx\r\nfile:///tmp/second.tmx\r\n", u"/tmp/dropped.tmx", u""},
        {"file:///tmp/caf%E9%20x.tmx\r\n", u"/tmp/caf\xDCE9 x.tmx", u""},
        {"file://localhost/tmp/local.tmx\r\n", u"/tmp/local.tmx", u""},
        {"file://" + host + "/tmp/named.tmx\r\n", u"/tmp/named.tmx", u""},
        {"file://fileserver.example/tmp/a.tmx\r\n", u"", u"file://fileserver.example/tmp/a.tmx" + notHere},
        {"file://otherhost/tmp/caf%E9.tmx", u"", u"file://otherhost/tmp/caf%E9.tmx" + notHere},
        {"http://example.com/a.tmx\r\n", u"", u"http://example.com/a.tmx" + notHere},
        // A list with a local file: the refused entries are said, and the local file opens.
        {"file://fileserver.example/tmp/a.tmx\r\nfile:///tmp/b.tmx\r\n", u"/tmp/b.tmx",
         u"file://fileserver.example/tmp/a.tmx" + notHere},
        {"http://example.com/a.tmx\r\nfile:///tmp/b.tmx\r\nfile://otherhost/tmp/c.tmx\r\n", u"/tmp/b.tmx",
         u"These dropped items cannot be opened: they are not files of this computer's folders.\n"
         u"http://example.com/a.tmx\nfile://otherhost/tmp/c.tmx"},
    };
    for (const auto& d : drops) {
        SCOPED_TRACE(d.list);
        document_.opened.clear();
        const size_t saidBefore = prompts_.ShownPrompts().size();
        if (!d.said.empty())
            prompts_.Expect(PromptKind::Failure, d.said);
        frame_->OpenDroppedFiles(d.list);
        EXPECT_EQ(document_.opened, d.opened.empty() ? std::vector<std::u16string>{} : std::vector{d.opened});
        EXPECT_EQ(prompts_.ShownPrompts().size() - saidBefore, d.said.empty() ? 0u : 1u);
    }
}

// File > Recent Files shows the list item for item, each path whole as messages show it ("&" as typed, a tab as a
// space), and item k opens path k: two spellings of one file ("rf/../rf/y.tmx" beside "rf/y.tmx", which the
// toolkit's file history took for one entry) and two names that show alike (the byte E9 beside a name spelled
// "caf\xE9") keep an item each, and the list keeps the newest four.
TEST_F(MainFrameTest, RecentFilesShowAndOpenExactlyTheList) {
    struct Item {
        std::u16string path;
        const char* label;
    };
    const struct {
        std::vector<std::u16string> added; // the oldest first
        std::vector<Item> items;
    } cases[] = {
        {{u"/d/rf/z.tmx", u"/d/rf/../rf/y.tmx", u"/d/rf/y.tmx"},
         {{u"/d/rf/y.tmx", "1 /d/rf/y.tmx"}, {u"/d/rf/../rf/y.tmx", "2 /d/rf/../rf/y.tmx"},
          {u"/d/rf/z.tmx", "3 /d/rf/z.tmx"}}},
        {{u"/d/caf\\xE9.tmx", u"/d/caf\xDCE9.tmx"},
         {{u"/d/caf\xDCE9.tmx", "1 /d/caf\\xE9.tmx"}, {u"/d/caf\\xE9.tmx", "2 /d/caf\\xE9.tmx"}}},
        {{u"/d/1.tmx", u"/d/2.tmx", u"/d/3.tmx", u"/d/a&b_c.tmx", u"/d/t\tab.tmx", u"/d/2.tmx"},
         {{u"/d/2.tmx", "1 /d/2.tmx"}, {u"/d/t\tab.tmx", "2 /d/t ab.tmx"}, {u"/d/a&b_c.tmx", "3 /d/a&b_c.tmx"},
          {u"/d/3.tmx", "4 /d/3.tmx"}}},
    };
    document_.openResult = false; // a cancelled open: the list stays as it is
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(ShownPath(CStrW(c.added.back().c_str()))));
        ListRecentFiles(c.added);
        for (int k = 0; k < cmd::kFileMruCount; ++k) {
            SCOPED_TRACE(k + 1);
            wxMenuItem* item = frame_->GetMenuBar()->FindItem(WxId(cmd::kFileMru1 + k));
            if (size_t(k) >= c.items.size()) {
                EXPECT_EQ(item, nullptr);
                continue;
            }
            if (!item) {
                ADD_FAILURE() << "no item";
                continue;
            }
            EXPECT_EQ(item->GetItemLabelText(), wxString::FromUTF8(c.items[k].label));
            document_.opened.clear();
            PickRecentFile(k);
            EXPECT_EQ(document_.opened, std::vector{FullPath(c.items[k].path)});
        }
    }
}

// A stored entry may spell its file otherwise than the full path that the document opens and speaks of ("//",
// "/./"): a file that cannot be opened leaves the list whatever the spelling, an opened one stands once, under its
// full path, and a cancelled open keeps the entry.
TEST_F(MainFrameTest, RecentFilesFollowTheDocumentWhateverTheStoredSpelling) {
    const std::u16string base(folder_.Path().begin(), folder_.Path().end());
    const std::u16string other = base + u"/other.tmx";
    enum Answer { kRefused, kOpened, kCancelled };
    const struct {
        std::u16string stored;
        Answer answer;
        std::vector<std::u16string> after;
    } cases[] = {
        {base + u"//gone.tmx", kRefused, {other}},
        {base + u"/./a.tmx", kOpened, {base + u"/a.tmx", other}},
        {base + u"//./c.tmx", kCancelled, {base + u"//./c.tmx", other}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(CStrW(c.stored.c_str())));
        ListRecentFiles({other, c.stored});
        document_.openResult = c.answer == kOpened;
        document_.onOpen = [&](const CStrW& path) {
            if (c.answer == kRefused)
                frame_->RemoveRecentFile(path);
            else if (c.answer == kOpened)
                frame_->AddRecentFile(path);
        };
        document_.opened.clear();
        PickRecentFile(0);
        EXPECT_EQ(document_.opened, std::vector{FullPath(c.stored)});
        EXPECT_EQ(RecentPaths(), c.after);
    }
}

// A listed file whose open fails (a cancel) stays in the list; the document's word that a file cannot be opened
// takes it out.
TEST_F(EditorWindowsTest, RecentFilesLeaveTheListOnlyWhenTheDocumentSaysSo) {
    RecentFiles recent;
    recent.Add(u"/tmp/a.tmx");
    recent.Add(u"/tmp/b \"q\".tmx");
    FakeDocument document;
    document.openResult = false;
    {
        CMainFrame::Setup setup;
        setup.state = &state_;
        setup.recent = &recent;
        auto* frame = new CMainFrame(setup);
        frame->SetDocumentHost(&document);
        wxCommandEvent first(wxEVT_MENU, WxId(cmd::kFileMru1));
        frame->ProcessWindowEvent(first);
        EXPECT_EQ(document.opened, std::vector<std::u16string>{u"/tmp/b \"q\".tmx"});
        EXPECT_EQ(recent.Paths().size(), 2u);
        frame->RemoveRecentFile(u"/tmp/b \"q\".tmx");
        frame->RemoveRecentFile(u"/tmp/unlisted.tmx");
        EXPECT_EQ(recent.Paths(), std::vector<CStrW>{u"/tmp/a.tmx"});
        frame->SetDocumentHost(nullptr);
        frame->Destroy();
    }
    wxTheApp->ProcessIdle(); // the frame goes before the list it shows
}

// File > Recent Files is greyed while the list is empty (a submenu without items would open as a blank box), and
// follows the list as files come and go.
TEST_F(EditorWindowsTest, AnEmptyRecentFilesListIsGreyed) {
    RecentFiles recent;
    {
        CMainFrame::Setup setup;
        setup.state = &state_;
        setup.recent = &recent;
        auto* frame = new CMainFrame(setup);
        EXPECT_FALSE(frame->RecentFilesEnabled());
        frame->AddRecentFile(u"/tmp/a.tmx");
        EXPECT_TRUE(frame->RecentFilesEnabled());
        frame->AddRecentFile(u"/tmp/b.tmx");
        frame->RemoveRecentFile(u"/tmp/a.tmx");
        EXPECT_TRUE(frame->RecentFilesEnabled());
        frame->RemoveRecentFile(u"/tmp/b.tmx");
        EXPECT_FALSE(frame->RecentFilesEnabled());
        frame->Destroy();
    }
    wxTheApp->ProcessIdle();
    // A list loaded before the frame is built shows at once.
    recent.Add(u"/tmp/c.tmx");
    {
        CMainFrame::Setup setup;
        setup.state = &state_;
        setup.recent = &recent;
        auto* frame = new CMainFrame(setup);
        EXPECT_TRUE(frame->RecentFilesEnabled());
        frame->Destroy();
    }
    wxTheApp->ProcessIdle();
}

TEST_F(MainFrameTest, HelpCommandsWriteTheDocumentAndOpenIt) {
    std::filesystem::create_directories(folder_.Path("bin"));
    std::filesystem::create_directories(folder_.Path("home"));
    const std::string opener = folder_.Write("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> \"$(dirname \"$0\")/opened\"\n");
    chmod(opener.c_str(), 0755);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("PATH", (folder_.Path("bin") + ":/usr/bin:/bin").c_str(), 1);
    setenv("HOME", folder_.Path("home").c_str(), 1);
    frame_->RunCommand(cmd::kHelpGeneral);
    frame_->RunCommand(cmd::kHelpCustomFilterFormat);
    setenv("PATH", oldPath.c_str(), 1);
    setenv("HOME", oldHome.c_str(), 1);

    for (const char* name : {"Quillon_help.rtf", "template_syntax.rtf"}) {
        std::ifstream written(folder_.Path("home/") + name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(written)), {});
        EXPECT_EQ(text.rfind("{\\rtf1", 0), 0u) << name;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string opened;
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(folder_.Path("bin/opened"));
        opened.assign(std::istreambuf_iterator<char>(in), {});
        if (opened.find("template_syntax.rtf") != std::string::npos && opened.find("Quillon_help.rtf") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(opened.find(folder_.Path("home/Quillon_help.rtf")), std::string::npos) << opened;
    EXPECT_NE(opened.find(folder_.Path("home/template_syntax.rtf")), std::string::npos) << opened;
}

} // namespace
