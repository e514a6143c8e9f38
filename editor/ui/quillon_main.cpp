#include <cstdlib>

#include "editor/ui/command_line.h"
#include "editor/ui/quillon_app.h"

wxIMPLEMENT_APP_NO_MAIN(CQuillonApp);

int main(int argc, char** argv) {
    wxDISABLE_DEBUG_SUPPORT();
    // File names are UTF-8 whatever the locale, as the library's paths are: the toolkit's file dialogs and drops
    // then show names that way (the program takes their bytes from the toolkit, not from wx's text).
    setenv("G_FILENAME_ENCODING", "UTF-8", 1);
    // The files named on the command line are taken from its bytes; the toolkit gets only its own options.
    CommandLine line = SplitCommandLine(argc, argv);
    CQuillonApp::SetCommandLineFiles(line.files);
    std::vector<char*> toolkitArgv;
    for (std::string& arg : line.toolkit)
        toolkitArgv.push_back(arg.data());
    toolkitArgv.push_back(nullptr);
    int toolkitArgc = int(line.toolkit.size());
    return wxEntry(toolkitArgc, toolkitArgv.data());
}
