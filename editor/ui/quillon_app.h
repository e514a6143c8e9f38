// Quillon's application: start-up, the settings record, the recently-used files and the exit code.
#pragma once

#include <memory>
#include <string>
#include <vector>
#include <wx/app.h>

class AppState;
class CMainFrame;
class DocumentHost;
class FilterDialogs;
class ImmediateDialogKeys;
class Prompts;
namespace profile {
class SettingsNotices;
}
class RecentFiles;

class CQuillonApp : public wxApp {
  public:
    CQuillonApp();
    ~CQuillonApp() override;

    // The files named on the command line (SplitCommandLine), as given; the first is opened once the window shows.
    static void SetCommandLineFiles(std::vector<std::string> files);

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;
    // Every event handler runs here: memory that cannot be had in one is said, and the program goes on.
    void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;
    // An exception that left the toolkit's dispatch of an event outside the handlers (an event filter, a call
    // after an event): memory that cannot be had is said and the program goes on; anything else ends the loop.
    bool OnExceptionInMainLoop() override;

  private:
    // Declared first: the settings store's notice uses them until the state goes.
    std::unique_ptr<Prompts> prompts_;
    std::unique_ptr<profile::SettingsNotices> notices_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<RecentFiles> recent_;
    std::unique_ptr<DocumentHost> document_;
    std::unique_ptr<FilterDialogs> filterDialogs_;
    std::unique_ptr<ImmediateDialogKeys> dialogKeys_;
    int exitCode_ = 0;
};
