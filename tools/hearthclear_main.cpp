#include <wx/app.h>

#include "text/globals.h"
#include "tools/hearthclear_dlg.h"
#include "tools/wx_assert_report.h"

class CHearthclearApp : public wxApp {
  public:
    bool OnInit() override {
        ReportWxAssertsOnStderr();
        LibraryStartup();
        return true;
    }
    // 1 when Yes could not reset the settings.
    int OnRun() override {
        bool failed = false;
        RunHearthclear(nullptr, keystore::KeyStore::Default(), ShowHearthclearMessage, &failed);
        return failed ? 1 : 0;
    }
};

wxIMPLEMENT_APP(CHearthclearApp);
