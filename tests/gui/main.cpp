// Runs the window tests inside a wx application (under Xvfb when there is no display).
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include "text/globals.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) // the build lists the cases, without a display
        return RUN_ALL_TESTS();
    LibraryStartup();
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "test_gui: cannot open a display\n");
        return 1;
    }
    int rc = RUN_ALL_TESTS();
    wxEntryCleanup();
    return rc;
}
