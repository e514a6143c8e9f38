#include "editor/ui/main_frame.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/dcmemory.h>
#include <wx/dnd.h>
#include <wx/iconbndl.h>
#include <wx/menu.h>
#include <wx/toolbar.h>

#include <mutex>
#include <utility>

#include "editor/core/command_ids.h"
#include "editor/core/help.h"
#include "editor/core/profile.h"
#include "editor/core/prompts.h"
#include "editor/ui/dialogs.h"
#include "editor/ui/document_host.h"
#include "editor/ui/no_memory.h"
#include "editor/ui/recent_files.h"
#include "editor/ui/status_bar.h"
#include "editor/ui/wx_ids.h"
#include "editor/ui/wxstr.h"
#include "editor/core/status_text.h"
#include "resources/packed_texts.h"
#include "tools/wx_file_names.h"

namespace {

// Accelerator ids that run the handler of a menu item.
int PrimaryCommand(int id) {
    switch (id) {
    case cmd::kEditFindAccel:
        return cmd::kEditFind;
    case cmd::kViewScrollPagesAccel:
        return cmd::kViewScrollPages;
    case cmd::kViewGoToLineAccel:
        return cmd::kViewGoToLine;
    case cmd::kViewDetailedAccel:
        return cmd::kViewDetailed;
    default:
        return id;
    }
}

bool IsRecentFileCommand(int id) { return id >= cmd::kFileMru1 && id < cmd::kFileMru1 + cmd::kFileMruCount; }

// The tool-bar buttons that come and go, in their order on the bar.
constexpr int kHideableTools[] = {cmd::kFilterOff, cmd::kFilterStandard, cmd::kFilterCustom};

// A funnel, with a cross for "off" and a pen stroke for "custom".
wxBitmap FilterBitmap(wxSize size, int id) {
    wxBitmap bitmap(size, 32);
    bitmap.UseAlpha();
    {
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        const int w = size.x, h = size.y;
        wxPoint funnel[] = {{w / 8, h / 6}, {w - w / 8, h / 6}, {w / 2 + w / 12, h / 2}, {w / 2 + w / 12, h - h / 8},
                            {w / 2 - w / 12, h - h / 4}, {w / 2 - w / 12, h / 2}};
        dc.SetPen(wxPen(wxColour(0x1F, 0x6F, 0x8B)));
        dc.SetBrush(wxBrush(wxColour(0x5F, 0xA8, 0xC2)));
        dc.DrawPolygon(6, funnel);
        if (id == cmd::kFilterOff) {
            dc.SetPen(wxPen(wxColour(0xC0, 0x20, 0x20), std::max(2, w / 10)));
            dc.DrawLine(w / 2, h / 2, w - 1, h - 1);
            dc.DrawLine(w - 1, h / 2, w / 2, h - 1);
        } else if (id == cmd::kFilterCustom) {
            dc.SetPen(wxPen(wxColour(0x30, 0x30, 0x30), std::max(2, w / 10)));
            dc.DrawLine(w - w / 6, h / 2, w / 2 + w / 6, h - h / 8);
        }
    }
    // White is the background: make it transparent.
    wxImage image = bitmap.ConvertToImage();
    image.SetMaskColour(255, 255, 255);
    return wxBitmap(image);
}

// A drop's list of URIs as the toolkit hands it over: its bytes, which name each file as the system does (wx's own
// file drop gives names through its file-name conversion).
class UriListData : public wxDataObjectSimple {
  public:
    UriListData() : wxDataObjectSimple(wxDataFormat("text/uri-list")) {}
    size_t GetDataSize() const override { return list_.size(); }
    bool GetDataHere(void* buffer) const override {
        std::copy(list_.begin(), list_.end(), static_cast<char*>(buffer));
        return true;
    }
    bool SetData(size_t length, const void* buffer) override {
        list_.assign(static_cast<const char*>(buffer), length);
        return true;
    }
    std::string list_;
};

class DropTarget : public wxDropTarget {
  public:
    explicit DropTarget(CMainFrame* frame) : wxDropTarget(new UriListData), frame_(frame) {}
    // Called from the toolkit's drop callback: memory that runs out in reading the dropped names is said once the
    // drop has ended. The drop has to end before a modal dialog of the open can run.
    wxDragResult OnData(wxCoord, wxCoord, wxDragResult def) override {
        bool taken = false;
        if (!RunCatchingNoMemory([&] {
                if (!GetData())
                    return;
                std::string list = static_cast<UriListData*>(GetDataObject())->list_;
                frame_->CallAfter([frame = frame_, list = std::move(list)] {
                    CatchNoMemory([&] { frame->OpenDroppedFiles(list); });
                });
                taken = true;
            }))
            SayNoMemoryWhenIdle();
        return taken ? def : wxDragNone;
    }

  private:
    CMainFrame* frame_;
};

} // namespace

// Command states applied to the menu bar and the tool bar at once. A command without a handler is disabled.
class CMainFrame::MenuStates : public CommandStates {
  public:
    explicit MenuStates(CMainFrame* frame) : frame_(frame) {}
    using CommandStates::Enable;

    void Enable(int id, bool enabled) override {
        table_.Enable(id, enabled);
        Apply(id);
    }
    void Check(int id, bool checked) override {
        table_.Check(id, checked);
        if (wxMenuItem* item = frame_->GetMenuBar()->FindItem(WxId(id)); item && item->IsCheckable())
            item->Check(checked);
        if (wxToolBar* bar = frame_->GetToolBar()) {
            wxToolBarToolBase* tool = bar->FindById(WxId(id));
            if (tool && tool->CanBeToggled())
                bar->ToggleTool(WxId(id), checked);
        }
    }
    void Show(int id, bool shown) override {
        table_.Show(id, shown);
        wxToolBar* bar = frame_->GetToolBar();
        auto it = removed_.find(id);
        if (shown && it != removed_.end()) {
            // wx cannot hide one tool: put it back where it stood among the buttons that come and go.
            size_t pos = anchor_;
            for (int other : kHideableTools) {
                if (other == id)
                    break;
                if (!removed_.count(other))
                    ++pos;
            }
            bar->InsertTool(pos, it->second);
            removed_.erase(it);
            bar->Realize();
            Apply(id);
        } else if (!shown && !removed_.count(id) && bar->FindById(WxId(id))) {
            if (anchor_ == 0)
                anchor_ = static_cast<size_t>(bar->GetToolPos(WxId(kHideableTools[0])));
            removed_[id] = bar->RemoveTool(WxId(id));
            bar->Realize();
        }
    }
    // Applies the stored state of id after its handler came or went.
    void Apply(int id) {
        const bool on = table_.IsEnabled(id) && frame_->HasCommandHandler(id);
        if (wxMenuItem* item = frame_->GetMenuBar()->FindItem(WxId(id)))
            item->Enable(on);
        if (wxToolBar* bar = frame_->GetToolBar(); bar && bar->FindById(WxId(id)))
            bar->EnableTool(WxId(id), on);
    }
    // Applies every command of the menu bar, once they are all built.
    void ApplyAll() {
        std::function<void(wxMenu*)> walk = [&](wxMenu* menu) {
            for (wxMenuItem* item : menu->GetMenuItems()) {
                if (item->IsSubMenu())
                    walk(item->GetSubMenu());
                else if (!item->IsSeparator() && !IsRecentFileCommand(CommandOfWxId(item->GetId())))
                    Apply(CommandOfWxId(item->GetId()));
            }
        };
        wxMenuBar* bar = frame_->GetMenuBar();
        for (size_t i = 0; i < bar->GetMenuCount(); ++i)
            walk(bar->GetMenu(i));
    }
    bool IsEnabled(int id) const { return table_.IsEnabled(id); }
    void Forget() {
        for (auto& [id, tool] : removed_)
            delete tool;
        removed_.clear();
    }

  private:
    CMainFrame* frame_;
    CommandStateTable table_;
    std::map<int, wxToolBarToolBase*> removed_;
    size_t anchor_ = 0;
};

CMainFrame::CMainFrame(const Setup& setup)
    : wxFrame(nullptr, wxID_ANY, "Quillon", wxPoint(setup.rect.left, setup.rect.top),
              wxSize(setup.rect.Width(), setup.rect.Height())),
      state_(*setup.state), recent_(setup.recent), setExitCode_(setup.setExitCode), boxes_(this),
      prompts_(setup.prompts ? *setup.prompts : boxes_),
      fileDialogs_(this), states_(std::make_unique<MenuStates>(this)), normalRect_(setup.rect) {
    wxIconBundle icons;
    for (int size : {16, 32, 48}) {
        wxIcon icon;
        icon.CopyFromBitmap(QuillonBitmap(size));
        icons.AddIcon(icon);
    }
    SetIcons(icons);

    BuildMenus();
    BuildToolBar();
    statusBar_ = new CProgStatusBar(this);
    statusBar_->SetId(WxId(cmd::kStatusBar));
    SetStatusBar(statusBar_);
    UpdateStatusPanes();

    // Every key of the frame's accelerator table, in one table: wx consults it for a key that the focused
    // control of the frame (the grid, its cell editor, the track bar, a detailed-view field) leaves unhandled.
    // The menus show the keys only.
    const wxAcceleratorEntry keys[] = {
        {wxACCEL_CTRL, 'N', WxId(cmd::kFileNew)},
        {wxACCEL_CTRL, 'O', WxId(cmd::kFileOpen)},
        {wxACCEL_CTRL, 'S', WxId(cmd::kFileSave)},
        {wxACCEL_CTRL, 'Z', WxId(cmd::kEditUndo)},
        {wxACCEL_ALT, WXK_BACK, WxId(cmd::kEditUndo)},
        {wxACCEL_CTRL, 'X', WxId(cmd::kEditCut)},
        {wxACCEL_SHIFT, WXK_DELETE, WxId(cmd::kEditCut)},
        {wxACCEL_CTRL, 'C', WxId(cmd::kEditCopy)},
        {wxACCEL_CTRL, WXK_INSERT, WxId(cmd::kEditCopy)},
        {wxACCEL_CTRL, 'V', WxId(cmd::kEditPaste)},
        {wxACCEL_SHIFT, WXK_INSERT, WxId(cmd::kEditPaste)},
        {wxACCEL_CTRL, 'F', WxId(cmd::kEditFindAccel)},
        {wxACCEL_CTRL, 'H', WxId(cmd::kEditReplace)},
        {wxACCEL_ALT, 'S', WxId(cmd::kViewScrollPagesAccel)},
        {wxACCEL_ALT, 'L', WxId(cmd::kViewGoToLineAccel)},
        {wxACCEL_ALT, 'D', WxId(cmd::kViewDetailedAccel)},
        {wxACCEL_NORMAL, WXK_F6, WxId(cmd::kNextPane)},
        {wxACCEL_SHIFT, WXK_F6, WxId(cmd::kPrevPane)},
    };
    SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(std::size(keys)), keys));

    Bind(wxEVT_MENU, &CMainFrame::OnCommandEvent, this);
    Bind(wxEVT_MENU, &CMainFrame::OnRecentFile, this, WxId(cmd::kFileMru1), WxId(cmd::kFileMru1 + cmd::kFileMruCount - 1));
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) { e.Skip(); OnGeometry(); });
    Bind(wxEVT_MOVE, [this](wxMoveEvent& e) { e.Skip(); OnGeometry(); });
    Bind(wxEVT_IDLE, [this](wxIdleEvent& e) { e.Skip(); UpdateStatusPanes(); });
    SetDropTarget(new DropTarget(this));

    BindStandardCommands();
    SetNoDocumentStates(*states_);
    states_->ApplyAll();
}

CMainFrame::~CMainFrame() {
    states_->Forget();
    if (recent_ && recentMenu_)
        recent_->Forget(recentMenu_);
}

CommandStates& CMainFrame::States() { return *states_; }

void CMainFrame::BuildMenus() {
    auto* file = new wxMenu;
    file->Append(WxId(cmd::kFileNew), "&New\tCtrl+N");
    file->Append(WxId(cmd::kFileOpen), "&Open...\tCtrl+O");
    file->Append(WxId(cmd::kFileSave), "&Save\tCtrl+S");
    file->Append(WxId(cmd::kFileSaveAs), "Save &As...");
    file->Append(WxId(cmd::kFileClose), "&Close");
    file->AppendSeparator();
    recentMenu_ = new wxMenu;
    recentItem_ = file->AppendSubMenu(recentMenu_, "Recent &Files");
    if (recent_)
        recent_->ShowIn(recentMenu_);
    ShowRecentFilesState();
    file->AppendSeparator();
    file->Append(WxId(cmd::kAppExit), "E&xit");

    auto* edit = new wxMenu;
    edit->Append(WxId(cmd::kEditUndo), "&Undo\tCtrl+Z");
    edit->AppendSeparator();
    edit->Append(WxId(cmd::kEditCut), "Cu&t\tCtrl+X");
    edit->Append(WxId(cmd::kEditCopy), "&Copy\tCtrl+C");
    edit->Append(WxId(cmd::kEditPaste), "&Paste\tCtrl+V");
    edit->AppendSeparator();
    edit->AppendCheckItem(WxId(cmd::kGlobalRemoveRtf), "Global remove &RTF tags");
    edit->AppendCheckItem(WxId(cmd::kGlobalRemoveXml1), "Global remove XML tags level &1");
    edit->AppendCheckItem(WxId(cmd::kGlobalRemoveXml2), "Global remove XML tags level &2");
    edit->Append(WxId(cmd::kGlobalRestoreOriginals), "Global restore &originals");
    edit->AppendSeparator();
    edit->Append(WxId(cmd::kEditFind), "&Find...\tCtrl+F");
    edit->Append(WxId(cmd::kEditReplace), "R&eplace...\tCtrl+H");

    auto* view = new wxMenu;
    view->AppendCheckItem(WxId(cmd::kViewScrollPages), "&Scroll pages\tAlt+S");
    view->Append(WxId(cmd::kViewGoToLine), "&Go to line...\tAlt+L");
    view->AppendCheckItem(WxId(cmd::kViewDetailed), "&Detailed view\tAlt+D");

    auto* format = new wxMenu;
    format->Append(WxId(cmd::kFormatFont), "&Font...");

    auto* filters = new wxMenu;
    filters->Append(WxId(cmd::kFilterOff), "&Off");
    filters->Append(WxId(cmd::kFilterStandard), "&Standard filter...");
    filters->Append(WxId(cmd::kFilterCustom), "&Custom filter...");
    auto* data = new wxMenu;
    data->AppendSubMenu(filters, "&Filters");

    auto* tools = new wxMenu;
    tools->Append(WxId(cmd::kSelectLangPair), "Select &language pair...");

    auto* help = new wxMenu;
    help->Append(WxId(cmd::kHelpGeneral), "&General help");
    help->Append(WxId(cmd::kHelpCustomFilterFormat), "Custom filter &format");
    help->AppendSeparator();
    help->Append(WxId(cmd::kAppAbout), "&About Quillon...");

    auto* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(edit, "&Edit");
    bar->Append(view, "&View");
    bar->Append(format, "F&ormat");
    bar->Append(data, "D&ata");
    bar->Append(tools, "&Tools");
    bar->Append(help, "&Help");
    SetMenuBar(bar);
}

void CMainFrame::BuildToolBar() {
    wxToolBar* bar = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT, WxId(cmd::kToolBar));
    const wxSize size = wxArtProvider::GetSizeHint(wxART_TOOLBAR);
    bar->SetToolBitmapSize(size);
    auto art = [size](const wxArtID& id) { return wxArtProvider::GetBitmap(id, wxART_TOOLBAR, size); };
    bar->AddTool(WxId(cmd::kFileNew), "New", art(wxART_NEW), "New");
    bar->AddTool(WxId(cmd::kFileOpen), "Open", art(wxART_FILE_OPEN), "Open");
    bar->AddTool(WxId(cmd::kFileSave), "Save", art(wxART_FILE_SAVE), "Save");
    bar->AddSeparator();
    bar->AddTool(WxId(cmd::kEditCut), "Cut", art(wxART_CUT), "Cut");
    bar->AddTool(WxId(cmd::kEditCopy), "Copy", art(wxART_COPY), "Copy");
    bar->AddTool(WxId(cmd::kEditPaste), "Paste", art(wxART_PASTE), "Paste");
    bar->AddSeparator();
    bar->AddTool(WxId(cmd::kEditFind), "Find", art(wxART_FIND), "Find");
    bar->AddSeparator();
    bar->AddTool(WxId(cmd::kAppAbout), "About", art(wxART_HELP), "About Quillon");
    bar->AddSeparator();
    bar->AddTool(WxId(cmd::kFilterOff), "Filters off", FilterBitmap(size, cmd::kFilterOff), "Filters off");
    bar->AddTool(WxId(cmd::kFilterStandard), "Standard filter", FilterBitmap(size, cmd::kFilterStandard),
                 "Standard filter");
    bar->AddTool(WxId(cmd::kFilterCustom), "Custom filter", FilterBitmap(size, cmd::kFilterCustom), "Custom filter");
    bar->Realize();
}

void CMainFrame::BindStandardCommands() {
    SetCommandHandler(cmd::kFileOpen, [this] {
        FileDialogRequest request;
        request.filters = {{u"TMX files (*.tmx)", u"*.tmx"}, {u"All files (*)", u"*"}};
        const FileDialogResult chosen = fileDialogs_.Ask(request);
        if (chosen.accepted)
            OpenFile(chosen.path);
    });
    SetCommandHandler(cmd::kFileClose, [this] {
        if (host_)
            host_->CloseDocument();
    });
    SetCommandHandler(cmd::kAppExit, [this] {
        if (!CloseAndSave())
            return;
        if (setExitCode_)
            setExitCode_(1);
        Destroy();
    });
    SetCommandHandler(cmd::kAppAbout, [this] { CAboutDlg(this).ShowModal(); });
    SetCommandHandler(cmd::kHelpGeneral, [this] { ShowHelp(true); });
    SetCommandHandler(cmd::kHelpCustomFilterFormat, [this] { ShowHelp(false); });
    SetCommandHandler(cmd::kSelectLangPair, [this] {
        if (host_ && host_->IsLoaded()) {
            prompts_.Fail(u"Please Close current Document first");
            return;
        }
        if (SelectLangPairSimpleDlg(this, state_).ShowModal() == wxID_OK)
            UpdateStatusPanes();
    });
    SetCommandHandler(cmd::kFormatFont, [this] {
        if (SelFontDlg(this, state_).ShowModal() == wxID_OK)
            state_.SaveSettings();
        else
            state_.LoadSettings();
    });
}

namespace {
// Held while a thread's message is queued, so the application cannot go meanwhile. Neither has a destructor to run
// at the program's end, when such a thread may still be waiting.
std::mutex threadMessageLock;
bool threadMessagesTaken = false;
} // namespace

void CMainFrame::TakeThreadMessages(bool on) {
    std::lock_guard<std::mutex> lock(threadMessageLock);
    threadMessagesTaken = on;
}

void CMainFrame::ShowHelp(bool general) {
    // The opener may fail after it started, on its reaping thread: the message is shown on the main thread, by
    // whichever main frame there is then, and only while the application's main loop runs.
    const HelpFailure failed = [](const CStrW& message) {
        std::lock_guard<std::mutex> lock(threadMessageLock);
        if (threadMessagesTaken && wxTheApp)
            wxTheApp->CallAfter([message] {
                CatchNoMemory([&] {
                    if (auto* frame = dynamic_cast<CMainFrame*>(wxTheApp->GetTopWindow()))
                        frame->GetPrompts().Fail(message);
                });
            });
    };
    if (general)
        ShowHelpDocument(GeneralHelpBlob(), kGeneralHelpName, failed);
    else
        ShowHelpDocument(FilterFormatGuideBlob(), kFilterFormatGuideName, failed);
}

void CMainFrame::SetCommandHandler(int id, std::function<void()> handler) {
    if (handler)
        handlers_[id] = std::move(handler);
    else
        handlers_.erase(id);
    states_->Apply(id);
}

bool CMainFrame::HasCommandHandler(int id) const { return handlers_.count(PrimaryCommand(id)) != 0; }

void CMainFrame::RunCommand(int id) {
    auto it = handlers_.find(PrimaryCommand(id));
    if (it == handlers_.end())
        return;
    // The handler may replace itself: run a copy.
    std::function<void()> handler = it->second;
    handler();
}

void CMainFrame::OnCommandEvent(wxCommandEvent& event) {
    const int id = CommandOfWxId(event.GetId());
    if (!HasCommandHandler(id)) {
        event.Skip();
        return;
    }
    // The key of a greyed command does nothing, as its menu item does.
    if (states_->IsEnabled(PrimaryCommand(id)))
        RunCommand(id);
}

void CMainFrame::OnRecentFile(wxCommandEvent& event) {
    if (!recent_)
        return;
    const size_t index = static_cast<size_t>(CommandOfWxId(event.GetId()) - cmd::kFileMru1);
    if (index >= recent_->Paths().size())
        return;
    // A file that cannot be opened leaves the list through the document; a cancelled open keeps it.
    OpenFile(CStrW(recent_->Paths()[index]));
}

bool CMainFrame::OpenFile(const CStrW& path) {
    if (!host_)
        return false;
    // The path keeps its bytes: the library makes it absolute (wx's file names would lose a byte that is not UTF-8).
    CStrW full = path;
    MakeAbsolutePath(full);
    // Recent Files may hold the file as it was given (a stored entry such as "/d/x/../x/a.tmx"): what the document
    // says of the full path (opened, cannot be opened) takes that spelling out of the list too.
    const Opening opening{full, path};
    struct Restore {
        const Opening*& slot;
        const Opening* outer;
        ~Restore() { slot = outer; }
    } restore{opening_, std::exchange(opening_, &opening)};
    if (!host_->OpenDocument(full))
        return false;
    AddRecentFile(full);
    UpdateStatusPanes();
    return true;
}

void CMainFrame::OpenDroppedFiles(const std::string& uriList) {
    std::vector<std::string> refused;
    const std::vector<std::string> files = FilesOfUriList(uriList, &refused);
    // The entries that name no file here are said first, also when a file of this computer opens after them.
    auto shown = [](const std::string& uri) { return ShownPath(PathFromNameBytes(uri.data(), uri.size())); };
    CStrW text;
    if (refused.size() == 1) {
        text.Format(u"%s cannot be opened: it is not a file of this computer's folders.", shown(refused[0]).GetBuffer());
    } else if (!refused.empty()) {
        text = u"These dropped items cannot be opened: they are not files of this computer's folders.";
        for (const std::string& uri : refused) {
            text.Append(u"\n");
            text.Append(shown(uri));
        }
    }
    if (!text.IsEmpty())
        prompts_.Fail(text);
    if (!files.empty())
        OpenFile(PathFromNameBytes(files[0].data(), files[0].size()));
}

void CMainFrame::AddRecentFile(const CStrW& path) {
    if (recent_)
        recent_->Add(path);
    ForgetSpellingOfOpening(path);
    ShowRecentFilesState();
}

void CMainFrame::RemoveRecentFile(const CStrW& path) {
    if (recent_)
        recent_->Remove(path);
    ForgetSpellingOfOpening(path);
    ShowRecentFilesState();
}

void CMainFrame::ForgetSpellingOfOpening(const CStrW& path) {
    if (recent_ && opening_ && path == opening_->full && opening_->given != path)
        recent_->Remove(opening_->given);
}

bool CMainFrame::RecentFilesEnabled() const { return recentItem_ && recentItem_->IsEnabled(); }

void CMainFrame::ShowRecentFilesState() {
    // An empty list is greyed, as a submenu with nothing to choose would open as a blank box.
    if (recentItem_)
        recentItem_->Enable(recent_ && !recent_->Paths().empty());
}

bool CMainFrame::CloseAndSave() {
    // The settings written here and by Close wait for a lock that another program holds once between them.
    const keystore::KeyStore::Batch batch(state_.Store());
    if (host_ && !host_->CloseDocument())
        return false;
    state_.SaveSettings();
    SaveFrameRect(state_.Store(), normalRect_);
    if (recent_) {
        std::vector<std::u16string> files;
        for (const CStrW& path : recent_->Paths())
            files.emplace_back(path.GetBuffer(), size_t(path.GetLength()));
        profile::SaveRecentFiles(state_.Store(), files);
    }
    return true;
}

void CMainFrame::OnClose(wxCloseEvent& event) {
    if (!CloseAndSave() && event.CanVeto()) {
        event.Veto();
        return;
    }
    Destroy();
}

void CMainFrame::OnGeometry() {
    if (IsMaximized() || IsIconized() || IsFullScreen())
        return;
    const wxRect r = GetRect();
    normalRect_ = {r.x, r.y, r.x + r.width, r.y + r.height};
}

void CMainFrame::UpdateStatusPanes() {
    if (!statusBar_)
        return;
    statusBar_->SetLanguageText(CProgStatusBar::kSrcLang, ToWx(state_.SrcLang));
    statusBar_->SetLanguageText(CProgStatusBar::kTgtLang, ToWx(state_.TgtLang));
    statusBar_->SetRowRangeText(ToWx(RowRangeText(state_)));
}
