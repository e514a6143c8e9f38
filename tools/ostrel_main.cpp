#include <cstdio>
#include <new>
#include <stdexcept>

#include "platform/replacefile.h"
#include "text/globals.h"
#include "tools/ostrel.h"

int main(int argc, char** argv) {
    // RunOstrel says memory short in the run itself; this is for the start.
    try {
        LibraryStartup();
        platform::IgnoreFileSizeSignal();
        return RunOstrel(argc, argv, stdout, stderr);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    std::fflush(stdout);
    std::fputs("Ostrel: Not enough memory.\n", stderr);
    return 2;
}
