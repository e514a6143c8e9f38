// Quillon's main window: the menus, the tool bar and the status bar, the ports the editor's logic talks to, the
// routing of every command id to its handler, the stored rectangle, dropped files and the close handler.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <wx/frame.h>

#include "editor/core/app_state.h"
#include "editor/core/command_states.h"
#include "editor/core/frame_rect.h"
#include "editor/ui/wx_ports.h"

class CProgStatusBar;
class DocumentHost;
class RecentFiles;
class wxMenu;
class wxToolBarToolBase;

class CMainFrame : public wxFrame {
  public:
    struct Setup {
        AppState* state = nullptr;
        RecentFiles* recent = nullptr;     // the recently-used files, shown under File
        ScreenRect rect;                   // where the frame starts
        std::function<void(int)> setExitCode; // called by File > Exit
        Prompts* prompts = nullptr;        // the frame's messages and questions; null: message boxes over it
    };

    explicit CMainFrame(const Setup& setup);

    // Whether messages from threads that may end at any time (the help viewer's reaping thread, which can end while
    // the program ends) reach the application: on while its main loop runs, off before the application goes.
    static void TakeThreadMessages(bool on);

    ~CMainFrame() override;

    AppState& State() { return state_; }
    Prompts& GetPrompts() { return prompts_; }
    FileDialogs& GetFileDialogs() { return fileDialogs_; }
    CProgStatusBar& ProgressBar() { return *statusBar_; }
    CommandStates& States();

    // The document behind the frame; may be null (then nothing is ever loaded).
    void SetDocumentHost(DocumentHost* host) { host_ = host; }
    DocumentHost* GetDocumentHost() const { return host_; }

    // The handler of a command (menu item, tool-bar button, accelerator). A command without a handler stays
    // disabled whatever its state says. The accelerator twins (Ctrl+F, Alt+S, Alt+L, Alt+D) reach the handler of
    // their menu item.
    void SetCommandHandler(int id, std::function<void()> handler);
    bool HasCommandHandler(int id) const;
    void RunCommand(int id);

    // The one open path of File > Open, the recently-used files, the command line and dropped files: opens
    // through the document and puts the file first in the recently-used list when it loads.
    bool OpenFile(const CStrW& path);
    // Dropped files (a "text/uri-list", as the drop hands it over): says the entries that name no file of this
    // computer, then opens the first file that is one.
    void OpenDroppedFiles(const std::string& uriList);
    // The document's word that a file opened (it goes first in the recently-used list) or cannot be opened (it
    // leaves the list). The spelling that OpenFile was given for that file (a stored entry's) leaves the list too.
    void AddRecentFile(const CStrW& path);
    void RemoveRecentFile(const CStrW& path);
    // File > Recent Files can be opened: the list holds a file (an empty list is greyed).
    bool RecentFilesEnabled() const;

    // Close the document (false when the user cancelled), then save the settings, the rectangle and the
    // recently-used files. File > Exit and the close box both end here.
    bool CloseAndSave();
    // The rectangle of the frame when it is neither maximised nor minimised.
    ScreenRect NormalRect() const { return normalRect_; }

    // Brings the language and row-range panes up to date with AppState.
    void UpdateStatusPanes();

  private:
    class MenuStates;
    void BuildMenus();
    void BuildToolBar();
    void BindStandardCommands();
    void OnCommandEvent(wxCommandEvent& event);
    void OnRecentFile(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnGeometry();
    void ShowHelp(bool general);
    void ShowRecentFilesState();
    void ForgetSpellingOfOpening(const CStrW& path);

    // The open under way: the full path that the document opens and the path as it was given.
    struct Opening {
        CStrW full, given;
    };

    AppState& state_;
    RecentFiles* recent_;
    std::function<void(int)> setExitCode_;
    DocumentHost* host_ = nullptr;
    WxPrompts boxes_;
    Prompts& prompts_;
    WxFileDialogs fileDialogs_;
    CProgStatusBar* statusBar_ = nullptr;
    std::unique_ptr<MenuStates> states_;
    wxMenu* recentMenu_ = nullptr;
    wxMenuItem* recentItem_ = nullptr;
    const Opening* opening_ = nullptr;
    std::map<int, std::function<void()>> handlers_;
    ScreenRect normalRect_;
};
