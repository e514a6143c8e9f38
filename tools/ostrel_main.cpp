#include <csignal>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "platform/replacefile.h"
#include "text/globals.h"
#include "tools/ostrel.h"

int main(int argc, char** argv) {
    // RunOstrel says memory short in the run itself; this is for the start.
    try {
        // Output that cannot be written (a pipe whose reader has gone) is lost, and changes neither the recoding nor
        // the exit status, which tells what became of the target.
        std::signal(SIGPIPE, SIG_IGN);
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
