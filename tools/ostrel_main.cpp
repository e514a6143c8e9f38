#include "text/globals.h"
#include "tools/ostrel.h"

int main(int argc, char** argv) {
    LibraryStartup();
    return RunOstrel(argc, argv, stdout, stderr);
}
