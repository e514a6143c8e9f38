#include "platform/replacefile.h"
#include "text/globals.h"
#include "tools/ostrel.h"

int main(int argc, char** argv) {
    LibraryStartup();
    platform::IgnoreFileSizeSignal();
    return RunOstrel(argc, argv, stdout, stderr);
}
