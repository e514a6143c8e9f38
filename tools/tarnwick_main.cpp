#include <wx/app.h>

#include "platform/replacefile.h"
#include "text/globals.h"
#include "tools/tarnwick_dlg.h"
#include "tools/wx_assert_report.h"

class CTarnwickApp : public wxApp {
  public:
    bool OnInit() override {
        ReportWxAssertsOnStderr();
        LibraryStartup();
        platform::IgnoreFileSizeSignal();
        return true;
    }
    // The program lives as long as its dialog.
    int OnRun() override {
        CTarnwickDlg dialog(nullptr, keystore::KeyStore::Default(), TarnwickPorts::Desktop());
        dialog.ShowModal();
        return 0;
    }
};

wxIMPLEMENT_APP(CTarnwickApp);
