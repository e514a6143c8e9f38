// Quillon's command line, taken apart before the toolkit sees it: the toolkit's own options, which go to the
// toolkit, and the files, which do not (the toolkit decodes its arguments in the locale's character set, drops one
// that does not decode and takes "--" out, so a file name would not come back from it as given).
#pragma once

#include <string>
#include <vector>

struct CommandLine {
    // The program's name, then the toolkit's options (each with its value) as the toolkit takes them. A value that
    // is not UTF-8 shows each such byte as "\xE9": the toolkit needs a text, and an option left without its value
    // would take the next argument.
    std::vector<std::string> toolkit;
    // The file names, as given (bytes), in order: every argument after "--", and before it every argument that is
    // no option of the toolkit, also one that begins with "-". An empty argument names no file.
    std::vector<std::string> files;
};

CommandLine SplitCommandLine(int argc, const char* const* argv);
