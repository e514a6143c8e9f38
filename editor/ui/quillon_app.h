// Quillon's application: start-up, the settings record, the recently-used files and the exit code.
#pragma once

#include <memory>
#include <wx/app.h>

class AppState;
class CMainFrame;
class DocumentHost;
class FilterDialogs;
class wxFileHistory;

class CQuillonApp : public wxApp {
  public:
    CQuillonApp();
    ~CQuillonApp() override;

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

  private:
    std::unique_ptr<AppState> state_;
    std::unique_ptr<wxFileHistory> history_;
    std::unique_ptr<DocumentHost> document_;
    std::unique_ptr<FilterDialogs> filterDialogs_;
    int exitCode_ = 0;
};
