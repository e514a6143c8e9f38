#include <cstdlib>

#include <wx/app.h>

#include "platform/replacefile.h"
#include "text/globals.h"
#include "tools/no_memory.h"
#include "tools/tarnwick_dlg.h"
#include "tools/wx_assert_report.h"

class CTarnwickApp : public companion::App {
  public:
    CTarnwickApp() : companion::App("Tarnwick") {}
    bool OnInit() override {
        companion::App::OnInit();
        ReportWxAssertsOnStderr();
        LibraryStartup();
        platform::IgnoreFileSizeSignal();
        return true;
    }
    // The program lives as long as its dialog.
    int OnRun() override {
        companion::CatchNoMemory([] {
            CTarnwickDlg dialog(nullptr, keystore::KeyStore::Default(), TarnwickPorts::Desktop());
            dialog.ShowModal();
        });
        return 0;
    }
};

wxIMPLEMENT_APP_NO_MAIN(CTarnwickApp);

int main(int argc, char** argv) {
    wxDISABLE_DEBUG_SUPPORT();
    // File names are UTF-8 whatever the locale, as the recoding's paths are: the file dialog then shows and hands
    // over names that way (a byte that is not UTF-8 kept in the name wx gives).
    setenv("G_FILENAME_ENCODING", "UTF-8", 1);
    return wxEntry(argc, argv);
}
