#include <wx/app.h>

#include "text/globals.h"
#include "tools/hearthclear_dlg.h"

class CHearthclearApp : public wxApp {
  public:
    bool OnInit() override {
        LibraryStartup();
        return true;
    }
    int OnRun() override {
        RunHearthclear(nullptr, keystore::KeyStore::Default());
        return 0;
    }
};

wxIMPLEMENT_APP(CHearthclearApp);
