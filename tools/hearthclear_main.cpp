#include <wx/app.h>

#include "text/globals.h"
#include "tools/hearthclear_dlg.h"
#include "tools/no_memory.h"
#include "tools/wx_assert_report.h"

class CHearthclearApp : public companion::App {
  public:
    CHearthclearApp() : companion::App("Hearthclear") {}
    bool OnInit() override {
        companion::App::OnInit();
        ReportWxAssertsOnStderr();
        LibraryStartup();
        return true;
    }
    // 1 when Yes could not reset the settings, or memory ran short before it could.
    int OnRun() override {
        bool failed = true;
        companion::CatchNoMemory(
            [&] { RunHearthclear(nullptr, keystore::KeyStore::Default(), ShowHearthclearMessage, &failed); });
        return failed ? 1 : 0;
    }
};

wxIMPLEMENT_APP(CHearthclearApp);
