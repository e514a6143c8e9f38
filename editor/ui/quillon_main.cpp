#include <cstdlib>

#include "editor/ui/quillon_app.h"

wxIMPLEMENT_APP_NO_MAIN(CQuillonApp);

int main(int argc, char** argv) {
    wxDISABLE_DEBUG_SUPPORT();
    // File names are UTF-8 whatever the locale, as the library's paths are: the toolkit's file dialogs and drops
    // then show and hand over names that way (a byte that is not UTF-8 kept in the name wx gives).
    setenv("G_FILENAME_ENCODING", "UTF-8", 1);
    // The arguments' bytes as given, before the toolkit decodes them in the locale's character set.
    CQuillonApp::KeepRawArguments(argc, argv);
    return wxEntry(argc, argv);
}
